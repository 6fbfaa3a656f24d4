/*
 * Sets up and tears down the process-wide player state, and runs each Player from its globals to
 * the end of its object heap. A collection raises the stamp, relies on marking to restamp what is
 * reachable, then sweeps stale entries in batches, with a clearing pass if some were still
 * referenced. Movies are read once and shared through a definition cache, from which createRoot
 * makes the running instance. initialize has to come before anything that needs the context or the
 * built-in tables, and shutdown undoes it.
 */
#include "libs/flinta/player.h"

#include <cstdio>
#include <utility>

#include "libs/flinta/as2_globals.h"
#include "libs/flinta/builtin_tables.h"
#include "libs/flinta/edit_text.h"
#include "libs/flinta/generic_character.h"
#include "libs/flinta/glyph_provider.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/file.h"
#include "libs/flinta/log.h"
#include "libs/flinta/movie_def_impl.h"
#include "libs/flinta/render_handler.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/sprite_definition.h"
#include "libs/flinta/standard_members.h"
#include "libs/flinta/style_sheet.h"
#include "libs/flinta/system.h"
#include "libs/flinta/tag_loaders.h"

namespace flinta {
namespace {

// Shared by all players of the process, not kept per player.
bool cacheEnabled = true;
bool started = false;
// Set only when initialize made the handler through the factory; shutdown deletes this one and
// leaves alone a handler the host installed itself.
RenderHandler* ownedRenderHandler = nullptr;
smart_ptr<PlayerContext>& contextHolder() {
  static smart_ptr<PlayerContext> context;
  return context;
}

}  // namespace

as_stage::as_stage(Player* player) : ASObject(player) {
  // Placeholder sizes, seen only while the player has no root; with one, getStandardMember answers
  // from the movie's size in pixels.
  setMember(StringI("width"), ASValue(1.0));
  setMember(StringI("height"), ASValue(1.0));
}

bool as_stage::getStandardMember(int memberId, ASValue* out) {
  if (memberId != kMemberWidth && memberId != kMemberHeight) return false;
  // Without a root there is no movie to measure: the stored members answer.
  Root* root = getRoot();
  if (!root) return false;
  out->setNumber(memberId == kMemberWidth ? root->getWidthPixels() : root->getHeightPixels());
  return true;
}

Player::Player(PlayerContext* context) : context_(context), as3_(this) {
  global_ = new ASObject(this);
  stage_ = new as_stage(this);
  smart_ptr<ASObject> plain = new ASObject(this);
  plainObjectValue_.setObject(plain.get());
  setUpGlobal();
  as3_.init();
  registerStyleSheetClass(this);
  registerTextFieldClass(this);
  registerTextFormatClass(this);
  if (context_) context_->players().push_back(this);
  // Throws away between 0 and 255 random numbers depending on the clock, so that players do not
  // all start at the same point of the sequence.
  discardRandom(static_cast<int>(currentTime() % 256));
}

// The order matters: the player's own references go first, then the heap is finalized, and only
// then are the definitions checked, because characters still alive would hold definitions and be
// reported as leaks.
Player::~Player() {
  root_ = nullptr;
  stage_ = nullptr;
  global_ = nullptr;
  as3_.releaseObjects();
  timers_.clear();
  if (context_) {
    array<Player*>& players = context_->players();
    for (int i = players.size() - 1; i >= 0; --i) {
      if (players[i] == this) {
        players.remove(i);
        break;
      }
    }
  }
  finalizeHeap();
  reportDefinitionLeaks();
  // The movie's characters are gone: the handler may let go of what it kept for them.
  if (RenderHandler* handler = getRenderHandler()) handler->releaseResources();
}

void Player::setUpGlobal() {
  startTime_ = tickMilliseconds();
  global_->setStamp(stamp_);
  installAS2Globals(this, global_.get());
  // The player keeps the MovieClip constructor for the clips scripts make.
  global_->getMember(StringI("MovieClip"), &movieClipConstructor_);
}

void Player::registerObject(ASObject* object) {
  // An object made while a collection runs gets the current stamp, so the sweep takes it for
  // reachable and leaves it.
  object->setStamp(stamp_);
  // The heap's reference is taken only once its entry exists: a reference taken and dropped again
  // would free the object inside its own constructor.
  if (!heap_.resize(heap_.size() + 1)) {
    logError("flinta: the object heap cannot grow; an object stays outside the collector\n");
    return;
  }
  heap_.back() = object;
  if (Root* root = getRoot()) root->noteNewObject();
}

void Player::unregisterObject(ASObject* object) {
  for (int i = heap_.size() - 1; i >= 0; --i) {
    if (heap_[i].get() != object) continue;
    // The reference moves into a local so that it is dropped only on return, when the heap is
    // consistent again; dropping it may destroy the object and run code that uses the heap. The
    // last entry fills the hole, so the order of the heap is not kept.
    smart_ptr<ASObject> removed = std::move(heap_[i]);
    if (i != heap_.size() - 1) heap_[i] = std::move(heap_.back());
    heap_.pop_back();
    return;
  }
}

bool Player::isRegistered(const ASObject* object) const {
  for (int i = heap_.size() - 1; i >= 0; --i) {
    if (heap_[i].get() == object) return true;
  }
  return false;
}

void Player::startCollection() {
  while (state_ != kIdle) advanceCollection(kNoDeadline);
  // From here on every object already in the heap is stale until marking gives it the new stamp.
  // This call does not mark, so marking has to happen before the first advanceCollection, or the
  // sweep drops objects still in use.
  ++stamp_;
  state_ = kSweeping;
  // The sweep goes from the end downwards, so an entry moved from the end into a hole has already
  // been visited.
  cursor_ = heap_.size() - 1;
  cyclesFound_ = false;
}

void Player::markRoots() {
  if (global_) global_->markReachable();
  if (stage_) stage_->markReachable();
  plainObjectValue_.markReachable();
  movieClipConstructor_.markReachable();
  as3_.markReachable();
  timers_.markAll();
}

// Turns recursion into a loop: for a chain A, B, C the outer call takes A from the queue, A's
// references queue B, and B's queue C, each inner call returning at once because marking_ is set.
// Nothing here notices an object queued twice, so the caller must queue it once per collection, or
// a cycle would never end.
void Player::queueForMarking(ASObject* object) {
  if (!markQueue_.push_back(object)) {
    // Without room in the queue the object is marked directly, at the cost of deeper recursion,
    // because skipping it would let the sweep drop what it refers to.
    object->markReferences();
    return;
  }
  if (marking_) return;
  marking_ = true;
  while (!markQueue_.empty()) {
    ASObject* next = markQueue_.back();
    markQueue_.pop_back();
    next->markReferences();
  }
  marking_ = false;
}

void Player::advanceCollection(uint64_t deadline) {
  while (state_ != kIdle) {
    if (state_ == kSweeping) {
      sweepBatch();
    } else {
      clearBatch();
    }
    // The time is checked only after a batch, so each call makes some progress even when the
    // deadline has passed already.
    if (deadline != kNoDeadline && tickMilliseconds() > deadline) return;
  }
}

bool Player::sweepBatch() {
  for (int n = 0; n < kCollectionBatch && cursor_ >= 0; ++n, --cursor_) {
    // Destructors run by the sweep may have shrunk the heap.
    if (cursor_ >= heap_.size()) continue;
    ASObject* object = heap_[cursor_].get();
    // Stamps at or above the current one belong to objects that were marked or newly made.
    if (!object || object->stamp() >= stamp_) continue;
    object->clearRefs(stamp_);
    // One reference is the heap's own. More means that something else still holds the object, so
    // the sweep is followed by a clearing pass.
    if (object->refCount() > 1) {
      cyclesFound_ = true;
      // Held from outside while the player goes: it must not keep pointing into the player.
      if (finalizing_) object->detachFromPlayer();
    }
    // The last entry (already visited) fills the hole; the heap's reference goes last.
    smart_ptr<ASObject> removed = std::move(heap_[cursor_]);
    if (cursor_ != heap_.size() - 1) heap_[cursor_] = std::move(heap_.back());
    heap_.pop_back();
  }
  if (cursor_ >= 0) return true;
  // An empty heap starts with the cursor at -1 and comes straight here, going idle. Otherwise the
  // clearing pass starts again from the end, over the entries that are left.
  if (cyclesFound_) {
    state_ = kClearing;
    cursor_ = heap_.size() - 1;
  } else {
    state_ = kIdle;
  }
  return false;
}

bool Player::clearBatch() {
  // The pass ends on the call after its last batch: that batch leaves the cursor below 0, and this
  // test then makes the collector idle.
  if (cursor_ < 0) {
    state_ = kIdle;
    return false;
  }
  for (int n = 0; n < kCollectionBatch && cursor_ >= 0; ++n, --cursor_) {
    if (cursor_ >= heap_.size()) continue;
    if (ASObject* object = heap_[cursor_].get()) object->clearRefs(stamp_);
  }
  return true;
}

// Runs a full collection in which nothing counts as reachable. startCollection comes first, since
// it completes a collection still under way by the normal rules before finalizing_ changes them.
void Player::finalizeHeap() {
  startCollection();
  finalizing_ = true;
  // Every object counts as unreached.
  for (smart_ptr<ASObject>& entry : heap_) {
    if (entry) entry->setStamp(-1);
  }
  advanceCollection(kNoDeadline);
  // Forces a clearing pass even if the sweep found nothing held from outside, because objects
  // registered during the sweep carry the current stamp and are still in the heap.
  state_ = kClearing;
  cursor_ = heap_.size() - 1;
  advanceCollection(kNoDeadline);
  for (smart_ptr<ASObject>& entry : heap_) {
    if (entry) entry->detachFromPlayer();
  }
  heap_.release_buffer();
}

void Player::reportDefinitionLeaks() {
  for (auto it = definitions_.begin(); it != definitions_.end(); ++it) {
    CharacterDef* definition = it.value().get();
    // A count of 1 is the cache's own reference; anything above it is a holder that outlived the
    // heap.
    if (!definition || definition->refCount() <= 1) continue;
    std::printf("memory leaks is found out: on exit MovieDefinitionSub ref_count > 1\n");
    std::printf("this = 0x%p, ref_count = %d\n", static_cast<void*>(definition), definition->refCount());
  }
  // Only the cache's own references go: the holders keep theirs.
  definitions_.clear();
}

smart_ptr<CharacterDef> Player::createMovie(const char* fileName) {
  if (!hostInterface()) {
    logError("error: no host interface; can't create movie,\n");
    return nullptr;
  }
  if (!fileName) return nullptr;
  // The cached entry is returned as another reference to the same definition; an entry of the
  // wrong class gives null and is not read again.
  if (CharacterDef* cached = findCachedDefinition(fileName)) return cached->is(kClassCharacterDef) ? cached : nullptr;
  String opened(fileName);
  // The name as given first, then in the working folder: a miss of the first is no failure yet.
  File* file = new File(fileName, "rb", "", true);
  if (!file->isOpen()) {
    delete file;
    // The folder and the name are joined without adding a separator. With the folder "ui/" and the
    // name "menu.swf" the key becomes "ui/menu.swf".
    opened = workingFolder_;
    opened += fileName;
    file = new File(fileName, "rb", workingFolder_.c_str());
  }
  if (!file->isOpen()) {
    logError("error: file opener can't open '%s'\n", fileName);
    delete file;
    return nullptr;
  }
  // A movie found in the working folder is cached under the joined name, so asking for "menu.swf"
  // again misses the first lookup, opens the file and finds the definition here.
  if (CharacterDef* cached = findCachedDefinition(opened.c_str())) {
    delete file;
    return cached->is(kClassCharacterDef) ? cached : nullptr;
  }
  const StringI key(opened);
  for (const StringI& reading : moviesBeingRead_) {
    if (reading == key) {
      logError("error: '%s' is still being read; it is not read again\n", opened.c_str());
      delete file;
      return nullptr;
    }
  }
  registerTagLoaders();
  smart_ptr<MovieDefImpl> definition = new MovieDefImpl(this, false, false, opened.c_str());
  // The name stays on this list while the movie is read, because reading may ask for further
  // movies. The definition enters the cache only afterwards, so without the list a movie that
  // leads back to itself would be read without end.
  moviesBeingRead_.push_back(key);
  definition->read(file);
  moviesBeingRead_.pop_back();
  cacheDefinition(opened.c_str(), definition.get());
  return smart_ptr<CharacterDef>(definition.get());
}

// The result is a borrowed pointer: the local reference ends here, and the cache's own keeps the
// definition alive until definitions_ is cleared.
CharacterDef* Player::findCachedDefinition(const char* fileName) const {
  if (!cacheEnabled || !fileName) return nullptr;
  smart_ptr<CharacterDef> found;
  if (!definitions_.get(StringI(fileName), &found)) return nullptr;
  return found.get();
}

bool Player::cacheDefinition(const char* fileName, CharacterDef* definition) {
  if (!cacheEnabled || !fileName || !definition) return false;
  return definitions_.set(StringI(fileName), smart_ptr<CharacterDef>(definition));
}

void Player::setDefinitionsCacheEnabled(bool enabled) { cacheEnabled = enabled; }
bool Player::definitionsCacheEnabled() { return cacheEnabled; }

Root* Player::createRoot(const char* fileName) {
  smart_ptr<CharacterDef> definition = createMovie(fileName);
  if (!definition) {
    std::fprintf(stderr, "error: can't create a movie from '%s'\n", fileName ? fileName : "");
    return nullptr;
  }
  // The root holds the definition from here on.
  Root* root = definition->is(kClassMovieDefImpl) ? static_cast<MovieDefImpl*>(definition.get())->createInstance() : nullptr;
  if (!root) {
    std::fprintf(stderr, "error: can't create movie instance\n");
    return nullptr;
  }
  installStageClip();
  return root;
}

// For an AS3 movie the stage made in the constructor gives way to a flash.display.Stage object. If
// that cannot be made, the first one stays in use.
void Player::installStageClip() {
  if (!isAS3()) return;
  if (ASObject* stage = as3_.createObject(String("flash.display"), String("Stage"))) stage_ = stage;
}

Sprite* Player::createSpriteInstance() {
  smart_ptr<SpriteDefinition> empty = new SpriteDefinition(this, nullptr);
  return createSpriteInstance(empty.get(), nullptr, nullptr, -1);
}

Sprite* Player::createSpriteInstance(MovieDefinitionSub* definition, Sprite* rootClip, Character* parent, int id) {
  return new Sprite(this, definition, rootClip, parent, id);
}

Character* Player::createGenericCharacter(CharacterDef* definition, Character* parent, int id) {
  Character* character = new GenericCharacter(this, definition, parent, id);
  // What it shows has no frames of its own.
  character->setNeedsAdvance(false);
  return character;
}

EditTextCharacter* Player::createEditTextInstance() { return createEditTextInstance(nullptr, nullptr, 0); }

EditTextCharacter* Player::createEditTextInstance(EditTextCharacterDef* definition, Character* parent, int id) {
  return new EditTextCharacter(this, parent, definition, id);
}

bool initialize(const InitParams& params) {
  // A second call fails and changes nothing until shutdown has run.
  if (started) return false;
  setHostInterface(params.host);
  if (params.createRenderHandler) {
    RenderHandler* handler = params.createRenderHandler();
    if (handler == nullptr) {
      logError("error: the render handler factory made no render handler; the player is not started\n");
      // Takes back the host set above, so that a failed start leaves no host behind and started
      // stays false; the call can then be repeated.
      setHostInterface(nullptr);
      return false;
    }
    setRenderHandler(handler);
    ownedRenderHandler = handler;
    handler->startUp();
  }
  started = true;
  fillBuiltinTables();
  fillStandardMembers();
  makeEventNames();
  contextHolder() = new PlayerContext(params.options);
  GlyphProviderParams glyphs;
  glyphs.firstSize = {params.glyphTextureWidth, params.glyphTextureHeight};
  // A null table means no extra sizes, whatever the count says.
  for (int i = 0; params.moreGlyphTextureSizes != nullptr && i < params.moreGlyphTextureSizeCount; ++i) {
    glyphs.extraSizes.push_back({params.moreGlyphTextureSizes[i][0], params.moreGlyphTextureSizes[i][1]});
  }
  glyphs.scale = params.glyphScale;
  glyphs.bitmapWidth = params.bitmapGlyphTextureWidth;
  glyphs.bitmapHeight = params.bitmapGlyphTextureHeight;
  setUpGlyphProviders(contextHolder().get(), glyphs);
  return true;
}

bool initialize(HostInterface* host, uint32_t startFlags, RenderHandlerFactory createRenderHandler) {
  InitParams params;
  params.options = startFlags;
  params.host = host;
  params.createRenderHandler = createRenderHandler;
  return initialize(params);
}

HostInterface* getHostInterface() { return hostInterface(); }

const char* getPlatformName() { return "IPHONE"; }

void setRenderHandlerMode(int mode) {
  if (RenderHandler* handler = getRenderHandler()) handler->setHostMode(mode);
}

namespace {

// Every glyph atlas of a context (null: the started one).
template <typename Visit>
void forEachGlyphAtlas(PlayerContext* context, Visit visit) {
  if (context == nullptr) context = playerContext();
  if (context == nullptr) return;
  if (GlyphProvider* faces = context->deviceGlyphProvider) {
    for (int i = 0; i < faces->cacheCount(); ++i) {
      if (TextureCache* atlas = faces->cache(i)) visit(atlas);
    }
  }
  if (context->bitmapFonts != nullptr) {
    if (TextureCache* atlas = context->bitmapFonts->cache()) visit(atlas);
  }
}

}  // namespace

void clearGlyphTextureCaches(PlayerContext* context) {
  forEachGlyphAtlas(context, [](TextureCache* atlas) { atlas->reset(); });
}

void unlockGlyphTextureCaches(PlayerContext* context) {
  forEachGlyphAtlas(context, [](TextureCache* atlas) {
    // Only locked atlases are flushed; the others keep their state, unlike
    // clearGlyphTextureCaches, which resets all of them.
    if (atlas->locked()) atlas->flush();
  });
}

void shutdown() {
  // The context is let go first, while the render handler and the host are still there for
  // whatever its end sets off.
  contextHolder() = nullptr;
  if (ownedRenderHandler) {
    // The handler is uninstalled only if it is still the current one, since the host may have set
    // another since. The one made at the start is deleted in either case, after it can no longer
    // be reached as the current handler.
    if (getRenderHandler() == ownedRenderHandler) setRenderHandler(nullptr);
    delete ownedRenderHandler;
    ownedRenderHandler = nullptr;
  }
  clearBuiltinTables();
  clearStandardMembers();
  clearEventNames();
  clearTagLoaders();
  setHostInterface(nullptr);
  started = false;
}

// Null before initialize and again after shutdown.
PlayerContext* playerContext() { return contextHolder().get(); }

}  // namespace flinta
