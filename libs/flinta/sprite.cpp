/*
 * Runs a movie clip: it steps a playhead over the definition's frames, executes each frame's tags
 * against the display list and calls the scripts and events that belong to them. advance() drives
 * ordinary playback, while gotoFrame() jumps by undoing frames backwards or applying skipped ones
 * for their state only. Frame scripts are not called where they are found; they wait in two slots,
 * current and pending, which advance() empties at fixed points. Children arrive from timeline
 * tags, script calls or loaded movies and are owned by the display list, so methods that can run
 * scripts or replace the clip first take a reference to it. The rest answers script members, draws
 * the clip and its reflection, and takes part in the collector's marking and clearing.
 */
#include "libs/flinta/sprite.h"

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "libs/flinta/abc_def.h"
#include "libs/flinta/action_buffer.h"
#include "libs/flinta/as3_function.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/edit_text.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/as_display_objects.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/bitmap_character_def.h"
#include "libs/flinta/canvas.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/builtin_tables.h"
#include "libs/flinta/drag.h"
#include "libs/flinta/log.h"
#include "libs/flinta/movie_def_impl.h"
#include "libs/flinta/number_text.h"
#include "libs/flinta/place_object.h"
#include "libs/flinta/player.h"
#include "libs/flinta/render_handler.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sound.h"
#include "libs/flinta/sprite_definition.h"
#include "libs/flinta/standard_members.h"
#include "libs/flinta/target_path.h"

namespace flinta {
namespace {

constexpr int kClassSprite = 2;
constexpr int kEventOnLoad = 10;
constexpr int kEventEnterFrame = 12;
constexpr int kEventConstruct = 19;

// Standard members the clip answers itself.
enum SpriteMember : int {
  // These share the numbering of flinta::getStandardMember, whose result onEvent passes straight
  // to Sprite::getStandardMember, so the values must agree with that table.
  kMemberCurrentFrame = 4,
  kMemberTotalFrames = 5,
  kMemberFramesLoaded = 12,
  kMemberEnabled = 41,
  kMemberTransform = 42,
  kMemberGraphics = 49,
  kMemberFilters = 50,
  kMemberCurrentLabel = 53,
  kMemberCurrentLabels = 54,
  kMemberCurrentFrameLabel = 55,
  kMemberFieldOfView = 110,
  kMemberCameraDistanceSort = 111,
  kMemberReflectionDistance = 112,
  kMemberReflectionAlpha = 113,
};

// ActionScript 2 handler names that make a clip take pointer events.
constexpr const char* kMouseHandlerNames[] = {"onKeyPress", "onRelease",        "onDragOver", "onDragOut",
                                              "onPress",    "onReleaseOutside", "onRollOut",  "onRollOver"};

bool startsWith(const String& text, const char* prefix) {
  const int n = static_cast<int>(std::strlen(prefix));
  return text.length() >= n && std::strncmp(text.c_str(), prefix, static_cast<size_t>(n)) == 0;
}

// The label entries of a definition as (name, frame) through its labels object.
struct LabelEntry {
  ASValue name;
  int frame = 0;
};
// Entries keep the order of the label array. Elements that are not objects, or that lack a name or
// a frame, are left out, and a definition without a label array gives an empty result.
array<LabelEntry> labelEntries(MovieDefinitionSub* definition) {
  array<LabelEntry> entries;
  ASObject* labels = definition ? definition->getFrameLabels() : nullptr;
  if (!labels || !labels->is(kClassArray)) return entries;
  const ASArray* list = static_cast<const ASArray*>(labels);
  for (int i = 0; i < list->size(); ++i) {
    ASValue entryValue;
    if (!list->getAt(i, &entryValue) || !entryValue.toObject()) continue;
    // The label objects give the frame number; the clip works with the 0-based index.
    LabelEntry entry;
    ASValue frame;
    ASObject* label = entryValue.toObject();
    if (!label->getStandardMember(kMemberName, &entry.name) || !label->getStandardMember(kMemberFrame, &frame)) continue;
    entry.frame = frame.toInt() - 1;
    entries.push_back(entry);
  }
  return entries;
}

}  // namespace

Sprite::Sprite(Player* player, MovieDefinitionSub* definition, Sprite* rootClip, Character* parent, int id)
    : ASDisplayObjectContainer(player, parent, id, kKindSprite), definition_(definition), rootClip_(rootClip) {
  // An ActionScript 3 clip takes pointer events from the start. Other clips do so only once
  // onMemberSet sees one of the mouse handler names.
  if (player && player->isAS3()) {
    setWantsMouse(true);
    if (ASClass* cls = player->as3Engine().getClass(String("flash.display"), String("MovieClip"), true)) setClass(cls);
  }
}

Sprite::~Sprite() {
  // The table is a plain owned pointer, created by the first addFrameScript call, so it has to be
  // deleted by hand.
  delete frameScripts_;
  frameScripts_ = nullptr;
  currentFrameScript_.setUndefined();
  pendingFrameScript_.setUndefined();
  filters_ = nullptr;
  displayList_.clear();
}

bool Sprite::is(int classId) const {
  return classId == kClassSprite || ASDisplayObjectContainer::is(classId);
}

Sprite* Sprite::rootClip() const {
  // A clip made without a root clip is its own root, so callers need not test for null.
  Sprite* root = rootClip_.get();
  return root ? root : const_cast<Sprite*>(this);
}

Root* Sprite::root() const { return getRoot(); }

// Construction and events.

void Sprite::construct() {
  Player* player = getPlayer();
  // ActionScript 3 clips are set up by constructAS3 instead. The flag is set before any work so
  // that a nested call cannot construct the clip twice.
  if (constructed_ || !player || player->isAS3()) return;
  constructed_ = true;
  // Constructing the clip or its children can run code that drops it from its parent, so it keeps
  // itself alive until the end.
  smart_ptr<Sprite> hold(this);
  if (definition_) definition_->constructInstance(this);
  // The size is read again on each turn because constructing a child may change this list.
  for (int i = 0; i < displayList_.size(); ++i) {
    smart_ptr<Character> child(displayList_.at(i));
    // The child is on the player's character stack only while it is being constructed. Each push
    // needs its pop, or later children would be constructed on top of a stale entry.
    player->characterStack().push_back(smart_ptr<ASObject>(child.get()));
    child->construct();
    player->characterStack().pop_back();
  }
}

void Sprite::constructAS3() {
  if (definition_) definition_->constructInstance(this);
  Character::constructAS3();
}

void Sprite::runEntryScripts() {
  // Every script initialiser of every block runs once, in order: Haxe initialises a class's
  // statics in that class's own script, so running only the last script would skip them.
  Player* player = getPlayer();
  // Only a whole movie carries script blocks. A clip made from a sprite definition returns here.
  if (!player || !player->isAS3() || !definition_ || !definition_->is(kClassMovieDefImpl)) return;
  smart_ptr<MovieDefImpl> movie(static_cast<MovieDefImpl*>(definition_.get()));
  smart_ptr<Sprite> hold(this);
  for (int b = 0; b < movie->abcCount(); ++b) {
    smart_ptr<abc_def> block(movie->getAbc(b));
    if (!block) continue;
    for (int s = 0; s < block->scriptCount(); ++s) {
      AS3Function* init = block->method(block->scriptInit(s));
      if (!init) continue;
      ASEnvironment env(player);
      ASValue result;
      call_method(&result, ASValue(static_cast<ASObject*>(init)), &env, this, 0, env.topIndex(), "<Entry Script>");
    }
    // The initialisers are released only after the block's last script has run, since the loop
    // above still fetches them from the block.
    block->releaseScriptInitializers();
  }
}

bool Sprite::onEvent(const EventId& event) {
  Player* player = getPlayer();
  if (!player) return false;
  // In ActionScript 3 only the enter-frame event is dispatched, through the event system, and the
  // answer is false even then. True means that an ActionScript 2 handler function was called.
  if (player->isAS3()) {
    if (event.id != kEventEnterFrame) return false;
    ASObject* prepared = player->as3Engine().prepareEvent(String("enterFrame"));
    if (prepared && prepared->is(kClassEvent)) dispatchEvent(static_cast<ASEvent*>(prepared));
    return false;
  }
  const StringI& name = eventFunctionName(event.id);
  if (name.empty()) return false;
  ASValue handler;
  const int id = flinta::getStandardMember(name);
  // The lookup uses ASObject::getMember and not the clip's own getMember, which would put a child
  // of the same name before the handler.
  if (!(id >= 0 && getStandardMember(id, &handler)) && !ASObject::getMember(name, &handler)) return false;
  ASFunction* function = handler.toFunction();
  if (!function) return false;
  smart_ptr<Sprite> hold(this);
  // A sprite has no environment of its own: the handler runs on a fresh one of the player.
  ASEnvironment env(player, event.argCount);
  // Arguments go on in reverse, so the first one ends up on top, where topIndex() points.
  for (int i = event.argCount - 1; i >= 0; --i) env.push(event.args[i]);
  ASValue result;
  function->call(FunctionCall(&result, this, &env, event.argCount, env.topIndex(), name.c_str()));
  return true;
}

// Watches member names for handlers that change how the clip is driven. advance() sends the
// enter-frame event only when hasEnterFrameHandler_ is set, and a clip that has gone idle needs
// requestAdvance() to be visited again.
void Sprite::onMemberSet(const StringI& name, const ASValue& value) {
  (void)value;
  Player* player = getPlayer();
  if (player && player->isAS3()) {
    if (name == StringI("enterFrame")) {
      hasEnterFrameHandler_ = true;
      requestAdvance();
    } else if (startsWith(name, "mouse")) {
      setWantsMouse(true);
    }
    return;
  }
  // Handler names compare case-sensitively.
  if (std::strcmp(name.c_str(), "onEnterFrame") == 0) {
    hasEnterFrameHandler_ = true;
    requestAdvance();
    return;
  }
  for (const char* mouseName : kMouseHandlerNames) {
    if (std::strcmp(name.c_str(), mouseName) == 0) {
      setWantsMouse(true);
      return;
    }
  }
}

bool Sprite::hasKeyPressHandler() {
  ASValue handler;
  return getMember(StringI("onKeyPress"), &handler);
}

// A name that starts with "btn" is enough to count as a button, even when the clip has no mouse
// handler.
bool Sprite::isButtonLike() { return isEnabled() && (wantsMouse() || startsWith(getName(), "btn")); }

// Disabling a clip also disables everything below it. The script member "enabled" reads only the
// clip's own flag.
bool Sprite::isEnabled() {
  if (!enabled_) return false;
  Character* parent = getParent();
  return parent ? parent->isEnabled() : true;
}

// The untyped pointer must be an array<ActionBuffer>, as nothing here can check it. The buffers
// run in order and share one environment, so what one leaves there is seen by the next.
void Sprite::executeActionBuffers(void* list) {
  if (!list || !getPlayer()) return;
  // The player's environment stands in for the clip's own, which it does not have.
  ASEnvironment env(getPlayer());
  for (const ActionBuffer& buffer : *static_cast<const array<ActionBuffer>*>(list)) buffer.execute(&env);
}

// The timeline.

int Sprite::getFrameCount() { return definition_ ? definition_->getFrameCount() : 0; }

int Sprite::frameQuery84() { return definition_ ? definition_->loadingFrame() : 0; }

// Takes the script out of its slot before calling it. It therefore runs once per scheduling, and a
// script that jumps to another frame can fill the same slot without having its entry wiped
// afterwards.
void Sprite::callFrameScript(ASValue* script) {
  ASValue function = *script;
  script->setUndefined();
  Player* player = getPlayer();
  ASFunction* callable = function.toFunction();
  if (!player || !callable) return;
  ASEnvironment env(player);
  ASValue result;
  callable->call(FunctionCall(&result, this, &env, 0, env.topIndex(), "<Frame Script>"));
}

// One step runs in a fixed order: load event, drag, pending script, playhead and frame tags,
// enter-frame event, current frame script, children. The first call does the loading part and
// leaves the playhead where it is, because advanced_ is set only at the very end.
void Sprite::advance(float seconds) {
  smart_ptr<Sprite> hold(this);
  if (!advanced_) {
    construct();
    EventId load;
    load.id = kEventOnLoad;
    onEvent(load);
  }
  // A hidden clip still gets its first advance. After that it returns before the needs-advance
  // flag is cleared, so its wish to be advanced is kept for when it is shown again.
  if (!isVisible() && advanced_) return;
  // Cleared before any script runs, so that a request made during this step carries over to the
  // next one.
  setNeedsAdvance(false);
  dragUpdate(this);
  // This is the script a jump left behind. It has to run before the playhead moves, and since it
  // may stop, play or jump, the play state is tested only afterwards.
  if (!pendingFrameScript_.isUndefined()) callFrameScript(&pendingFrameScript_);

  if (playState_ == kPlaying) {
    const int frameCount = getFrameCount();
    if (frameCount > 1) setNeedsAdvance(true);
    if (advanced_) {
      // With 3 frames, frame 2 is followed by frame 0. A clip with a single frame comes back to
      // the frame it is on and does not execute its tags again.
      int next = currentFrame_ + 1;
      if (next >= frameCount) next = 0;
      if (next != currentFrame_) {
        // Two or more frames also prove that definition_ is not null, which the playlist call
        // below relies on.
        if (next == 0 && frameCount >= 2) {
          // Script-made children survive the wrap; timeline children not placed in frame 0 go.
          stack_array<int, 32> depths;
          if (const array<ExecuteTag*>* frame0 = definition_->getPlaylist(0)) {
            for (ExecuteTag* tag : *frame0) {
              const int64_t depthId = tag->getDepthIdOfReplaceOrAddTag();
              // The value holds the depth above 16 bits of character id: depth 5 with id 7 is
              // 327687, and shifting right by 16 gives 5 again. Tags that place nothing answer a
              // negative number.
              if (depthId >= 0) depths.push_back(static_cast<int>(depthId >> 16));
            }
          }
          if (depths.size() > 0) {
            array<int> keep;
            for (int i = 0; i < depths.size(); ++i) keep.push_back(depths[i]);
            displayList_.removeTimelineCharacters(keep);
          } else {
            displayList_.removeAllTimelineCharacters();
          }
        }
        // The frame is updated before its tags run, so that anything they call already sees the
        // new number.
        currentFrame_ = next;
        executeFrameTags(next, false);
        setNeedsAdvance(true);
      }
    }
  }

  if (hasEnterFrameHandler_) {
    // The enter-frame event is not sent in the step that sent the load event.
    if (advanced_) {
      EventId enterFrame;
      enterFrame.id = kEventEnterFrame;
      onEvent(enterFrame);
    }
    setNeedsAdvance(true);
  }
  runCurrentFrameScript();
  // Children advance after the clip's own scripts, so changes those scripts make to them take
  // effect in the same step. One child that wants another step keeps this clip awake too.
  if (displayList_.advanceAll(seconds)) setNeedsAdvance(true);
  advanced_ = true;
}

// With stateOnly the tags only bring the display list up to date, as for frames a jump passes
// over, and the streamed sound is left alone. In both modes the frame's script is scheduled and
// not called.
void Sprite::executeFrameTags(int frame, bool stateOnly) {
  smart_ptr<Sprite> hold(this);
  if (!definition_) return;
  const array<ExecuteTag*>* playlist = definition_->getPlaylist(frame);
  if (!playlist) return;
  for (int i = 0; i < playlist->size(); ++i) {
    ExecuteTag* tag = (*playlist)[i];
    if (stateOnly) {
      tag->executeState(this);
    } else {
      tag->execute(this);
    }
  }
  SoundHandler* sound = soundHandler();
  if (!stateOnly && sound && frame == definition_->streamSoundStartFrame && definition_->streamSoundHandle >= 0) {
    // Stopping first makes a stream that still plays from an earlier pass begin again from its
    // start.
    sound->stopSound(definition_->streamSoundHandle);
    sound->playSound(definition_->streamSoundHandle, 0);
  }
  scheduleFrameScript(frame);
}

// Tags are undone last to first, since a later tag in a frame may depend on what an earlier one
// placed.
void Sprite::undoFrame(int frame) {
  if (!definition_) return;
  const array<ExecuteTag*>* playlist = definition_->getPlaylist(frame);
  if (!playlist) return;
  for (int i = playlist->size() - 1; i >= 0; --i) (*playlist)[i]->executeStateReverse(this, frame);
}

void Sprite::restoreUndoneDepths(int target, int lastUndone) {
  if (!definition_) return;
  // Undoing a remove or a replace re-runs the depth's earlier place or replace, and undoing a
  // move takes the transforms last placed at the depth when the movie was read: the characters
  // are the right ones, but moves made since and ratios may be lost. The timeline up to the
  // target tells what each depth held.
  struct Restored {
    int depth;
    DepthState state;
  };
  array<Restored> depths;
  // Gathers each depth touched by the undone frames once. After a jump from frame 10 to frame 4
  // these are the depths used in frames 5 to 10.
  for (int frame = target + 1; frame <= lastUndone; ++frame) {
    const array<ExecuteTag*>* playlist = definition_->getPlaylist(frame);
    if (!playlist) continue;
    for (const ExecuteTag* tag : *playlist) {
      const int depth = tag->getDepth();
      if (depth < 0) continue;
      bool known = false;
      for (const Restored& r : depths) known = known || r.depth == depth;
      if (!known) depths.push_back(Restored{depth, DepthState()});
    }
  }
  if (depths.empty()) return;
  // Replays the tags from frame 0 up to the target on the small state records only, without
  // touching any character. In the example above, frames 0 to 4 are folded.
  for (int frame = 0; frame <= target; ++frame) {
    const array<ExecuteTag*>* playlist = definition_->getPlaylist(frame);
    if (!playlist) continue;
    for (const ExecuteTag* tag : *playlist) {
      const int depth = tag->getDepth();
      if (depth < 0) continue;
      for (Restored& r : depths) {
        if (r.depth == depth) tag->foldDepthState(&r.state);
      }
    }
  }
  for (const Restored& r : depths) {
    Character* child = displayList_.getCharacterAtDepth(r.depth);
    // The transform is applied only if the timeline expects a character at that depth and the one
    // there has the same id. Another character in its place keeps its own transform.
    if (!r.state.occupied || !child || child->getId() != r.state.id) continue;
    displayList_.move(r.depth, r.state.cxform, r.state.matrix, r.state.effect, r.state.ratio, 0);
  }
}

// Takes a 0-based frame and leaves the clip stopped on every path, even when it refuses the target
// or is already there. A caller that wants playback must set the play state after this call.
bool Sprite::gotoFrame(int target) {
  smart_ptr<Sprite> hold(this);
  if (target < 0 || target >= getFrameCount()) {
    playState_ = kStopped;
    return false;
  }
  if (target == currentFrame_) {
    playState_ = kStopped;
    return true;
  }
  // Keeps a script that was scheduled for the frame being left but has not run yet. It stays
  // pending only if the target brings no script of its own.
  pendingFrameScript_ = currentFrameScript_;
  currentFrameScript_.setUndefined();
  if (target < currentFrame_) {
    // From frame 5 to frame 2 this undoes 5, 4 and 3. currentFrame_ must keep its old value until
    // the work is done, since both calls here read it.
    for (int frame = currentFrame_; frame > target; --frame) undoFrame(frame);
    restoreUndoneDepths(target, currentFrame_);
  } else {
    // From frame 2 to frame 5 this applies the state of 3 and 4 only. The target itself is
    // executed in full below, in either direction.
    for (int frame = currentFrame_ + 1; frame < target; ++frame) executeFrameTags(frame, true);
  }
  executeFrameTags(target, false);
  currentFrame_ = target;
  playState_ = kStopped;
  if (!currentFrameScript_.isUndefined()) {
    // The target's script moves to the pending slot because advance() runs that slot before it
    // moves the playhead. Left in the current slot, it would be overwritten by the next frame's
    // script if the clip were set playing, and would not run at all.
    pendingFrameScript_ = currentFrameScript_;
    currentFrameScript_.setUndefined();
  }
  Player* player = getPlayer();
  // Children placed by the jump are constructed now, so a script that called it finds them ready.
  if (player && player->isAS3()) displayList_.constructAll();
  requestAdvance();
  setBoundsChanged(true);
  invalidateParents();
  return true;
}

// The result tells whether the label exists, not whether the jump did anything.
bool Sprite::gotoLabel(const String& label) {
  int frame = 0;
  if (!definition_ || !definition_->getLabeledFrame(label.c_str(), &frame)) return false;
  gotoFrame(frame);
  return true;
}

// Numbers in text count from 1, so "3" goes to index 2. Text that is not a finite whole number is
// looked up as a label, which means a label made of digits alone cannot be reached this way.
bool Sprite::gotoFrameString(const String& text) {
  double number = 0;
  if (parseWholeNumber(text.c_str(), &number) && std::isfinite(number)) return gotoFrame(saturatingInt(number) - 1);
  return gotoLabel(text);
}

// Frames count from 0, and one outside the timeline is ignored. A second script for a frame takes
// the place of the first.
void Sprite::addFrameScript(int frame, const ASValue& function) {
  if (frame < 0 || frame >= getFrameCount()) return;
  if (!frameScripts_) frameScripts_ = new hash<int, ASValue>();
  frameScripts_->set(frame, function);
  // The playhead is already on this frame and may not enter it again, so the script is scheduled
  // right away.
  if (frame == currentFrame_) scheduleFrameScript(frame);
}

// The slot is emptied first, so a frame without a script cancels one left from an earlier frame.
void Sprite::scheduleFrameScript(int frame) {
  currentFrameScript_.setUndefined();
  ASValue script;
  if (frameScripts_ && frameScripts_->get(frame, &script)) currentFrameScript_ = script;
  requestAdvance();
}

void Sprite::runCurrentFrameScript() {
  if (!currentFrameScript_.isUndefined()) callFrameScript(&currentFrameScript_);
}

// Searches backwards from frameCount - 1, and backwards within each frame, so the result is the
// latest tag that placed this id at this depth.
ExecuteTag* Sprite::findPlaceTag(int frameCount, int depth, int id) {
  if (!definition_) return nullptr;
  // Masking the id keeps a negative one from spreading its sign bits over the depth. Depth 5 and
  // id 7 give 327687, the form the tags answer with.
  const int64_t wanted = (static_cast<int64_t>(depth) << 16) | (id & 0xFFFF);
  for (int frame = frameCount - 1; frame >= 0; --frame) {
    const array<ExecuteTag*>* playlist = definition_->getPlaylist(frame);
    if (!playlist) continue;
    for (int i = playlist->size() - 1; i >= 0; --i) {
      if ((*playlist)[i]->getDepthIdOfReplaceOrAddTag() == wanted) return (*playlist)[i];
    }
  }
  return nullptr;
}

void Sprite::setPlayState(int state) {
  SoundHandler* sound = soundHandler();
  if (sound && definition_ && definition_->streamSoundHandle >= 0) {
    sound->setStreamState(definition_->streamSoundHandle, playState_ == kPlaying);
  }
  playState_ = static_cast<int8_t>(state);
  requestAdvance();
}

// Children.

CharacterDef* Sprite::findDefinition(int id) {
  if (!definition_) return nullptr;
  if (CharacterDef* found = definition_->getCharacterDef(id)) return found;
  // Bitmaps are asked last, so a character with the same id comes before a bitmap.
  if (CharacterDef* bitmap = definition_->getBitmapCharacter(id)) return bitmap;
  return nullptr;
}

namespace {

// Placements under way on this thread (see Sprite::kMaxPlacementNesting).
thread_local int placementsUnderWay = 0;

// Counts one placement for as long as it is in scope, so that each early return of
// placeDisplayObject gives its count back. It cannot be copied, because a copy would count down a
// second time.
struct PlacementScope {
  PlacementScope() { ++placementsUnderWay; }
  ~PlacementScope() { --placementsUnderWay; }
  PlacementScope(const PlacementScope&) = delete;
  PlacementScope& operator=(const PlacementScope&) = delete;
};

}  // namespace

// Looks for the definition by id, then by class name in the owning movie, then through an
// ActionScript 3 class. A null result is not always a failure: it is also returned when the same
// character was already at the depth and was only moved.
Character* Sprite::placeDisplayObject(const PlaceArgs& args) {
  Player* player = getPlayer();
  if (!player) return nullptr;
  // Creating a clip may place its children through this same method, so a definition that contains
  // itself would otherwise recurse until the stack runs out.
  if (placementsUnderWay >= kMaxPlacementNesting) {
    logError("sprite::addDisplayObject(): clips nested deeper than %d, cid = %d not placed\n", kMaxPlacementNesting,
             args.id);
    return nullptr;
  }
  const PlacementScope scope;
  CharacterDef* found = findDefinition(args.id);
  if (!found && args.className && args.className->length() > 0 && definition_) {
    found = definition_->getOwnerMovie() ? definition_->getOwnerMovie()->getSpriteDefByClassName(*args.className)
                                         : nullptr;
  }
  // Last, an ActionScript 3 class of that name whose symbol another movie of the player bound.
  String package;
  String className;
  bool throughClass = false;
  if (!found && player->isAS3() && args.className && args.className->length() > 0) {
    splitClassName(*args.className, &package, &className);
    if (ASClass* cls = player->as3Engine().getClass(package, className, true)) {
      found = cls->definition();
      // Remembers that the class supplied the definition, because the instance must then be made
      // by the class and not by the definition.
      throughClass = found != nullptr;
    }
  }
  if (!found) {
    logError("sprite::addDisplayObject(): unknown cid = %d\n", args.id);
    return nullptr;
  }
  const String& name = args.name ? *args.name : Character::emptyName();
  const int index = displayList_.getIndexOfDepth(args.depth);
  if (index >= 0) {
    Character* existing = displayList_.at(index);
    // The same id and name at this depth mean the timeline is placing a character that is already
    // there, for example when frame 0 runs again after a wrap. Moving it keeps its state.
    if (existing->getId() == args.id && existing->getName() == name) {
      moveDisplayObject(args.depth, args.cxform, args.matrix, args.effect, args.ratio, args.clipDepth);
      return nullptr;
    }
  }
  smart_ptr<Character> child;
  if (throughClass) {
    // The class makes its own instance; anything but a display object is dropped.
    smart_ptr<ASObject> made(player->as3Engine().createObject(package, className));
    if (!made || !made->is(kClassCharacter)) return nullptr;
    child = static_cast<Character*>(made.get());
    // An instance made by its class knows nothing of this movie, so the root clip is handed on
    // here. The other branch gives the parent to the creating call.
    if (child->kind() == kKindSprite) static_cast<Sprite*>(child.get())->setRootClip(rootClip());
  } else {
    child = found->createCharacterInstance(this, args.id);
  }
  if (!child) return nullptr;
  child->setParent(this);
  // This mark lets the wrap to frame 0 tell timeline children from those made by scripts.
  child->setTimelineRemovable(true);
  if (name.length() > 0) child->setName(name);
  // Handlers are attached before the construct event below is sent, so that the event can already
  // find its own.
  if (args.clipEvents) {
    for (const swf_event* event : *args.clipEvents) {
      const StringI& handlerName = eventFunctionName(event->event.id);
      if (!handlerName.empty()) child->setMember(handlerName, event->handler);
    }
  }
  if (!displayList_.add(child.get(), args.depth, args.replace, args.cxform, args.matrix, args.effect, args.ratio,
                        args.clipDepth)) {
    return nullptr;
  }
  EventId constructEvent;
  // Sent once the child is in the display list, so the handler runs with the child in its place.
  constructEvent.id = kEventConstruct;
  child->onEvent(constructEvent);
  if (player->isAS3() && child->kind() == kKindSprite) child->constructAS3();
  setBoundsChanged(true);
  invalidateParents();
  return child.get();
}

Character* Sprite::addDisplayObject(int id, const String* name, int depth, const CxForm* cxform, const Matrix* matrix,
                                    const Effect* effect, float ratio, uint16_t clipDepth) {
  PlaceArgs args;
  args.id = id;
  args.name = name;
  args.depth = depth;
  args.cxform = cxform;
  args.matrix = matrix;
  args.effect = effect;
  args.ratio = ratio;
  args.clipDepth = clipDepth;
  return placeDisplayObject(args);
}

void Sprite::moveDisplayObject(int depth, const CxForm* cxform, const Matrix* matrix, const Effect* effect,
                               float ratio, uint16_t clipDepth) {
  displayList_.move(depth, cxform, matrix, effect, ratio, clipDepth);
  setBoundsChanged(true);
  invalidateParents();
}

// Unlike placeDisplayObject this looks up the id alone, without falling back to a class name. The
// new child is marked as removable by the timeline before the other overload puts it in place.
void Sprite::replaceDisplayObject(int id, const String* name, int depth, const CxForm* cxform, const Matrix* matrix,
                                  const Effect* effect, float ratio, uint16_t clipDepth) {
  CharacterDef* found = findDefinition(id);
  if (!found) {
    logError("sprite::replaceDisplayObject(): unknown cid = %d\n", id);
    return;
  }
  smart_ptr<Character> child(found->createCharacterInstance(this, id));
  if (!child) return;
  child->setTimelineRemovable(true);
  replaceDisplayObject(child.get(), name, depth, cxform, matrix, effect, ratio, clipDepth);
}

// Does not mark the character as a timeline child, so characters that scripts or loaded movies put
// in place keep whatever mark they have. A null or empty name leaves the character's own name.
void Sprite::replaceDisplayObject(Character* character, const String* name, int depth, const CxForm* cxform,
                                  const Matrix* matrix, const Effect* effect, float ratio, uint16_t clipDepth) {
  if (!character) return;
  // Takes a reference first, so the character stays alive through the calls below whatever the
  // display list does with it.
  smart_ptr<Character> child(character);
  if (name && name->length() > 0) child->setName(*name);
  displayList_.replace(child.get(), depth, cxform, matrix, effect, ratio, clipDepth);
  Player* player = getPlayer();
  if (player && player->isAS3() && child->kind() == kKindSprite) child->constructAS3();
  setBoundsChanged(true);
  invalidateParents();
}

void Sprite::removeDisplayObject(int depth, int id) {
  displayList_.remove(depth, id);
  setBoundsChanged(true);
  invalidateParents();
}

void Sprite::removeDisplayObject(Character* character) {
  displayList_.remove(character);
  setBoundsChanged(true);
  invalidateParents();
}

void Sprite::removeDisplayObjectByName(const String& name) {
  Character* child = displayList_.getCharacterByName(name);
  // Depth and id are passed together, so the removal is aimed at the very child that was found.
  if (child) removeDisplayObject(child->getDepth(), child->getId());
}

void Sprite::clearDisplayList() {
  displayList_.clear();
  setBoundsChanged(true);
}

// Puts a new instance in this clip's place and keeps its id, name, depth, ratio and clip depth.
// The colour and matrix start as identities and the effect is not passed on.
Character* Sprite::replaceWithDefinition(CharacterDef* newDefinition) {
  Character* parent = getParent();
  if (!parent) {
    logError("character can't replace _root\n");
    return nullptr;
  }
  if (!newDefinition) return nullptr;
  // The parent lets go of this clip during the call, while the name passed to it still lives in
  // the clip. Without this reference the name could be destroyed while in use.
  smart_ptr<Sprite> hold(this);
  smart_ptr<Character> replacement(newDefinition->createCharacterInstance(parent, getId()));
  if (!replacement) return nullptr;
  parent->replaceDisplayObject(replacement.get(), &getName(), getDepth(), &Character::identityCxForm(),
                               &Character::identityMatrix(), nullptr, getRatio(), getClipDepth());
  return replacement.get();
}

Character* Sprite::replaceWithMovie(CharacterDef* movieDefinition) {
  if (!movieDefinition || !movieDefinition->is(kClassMovieDefImpl)) return nullptr;
  auto* movie = static_cast<MovieDefImpl*>(movieDefinition);
  Player* player = getPlayer();
  if (!player) return nullptr;
  Character* parent = getParent();
  // The root clip has no parent to replace it in. The running root is given a successor instead,
  // and the new root's clip is returned at once.
  if (!parent) {
    Root* previous = player->getRoot();
    if (!previous) return nullptr;
    smart_ptr<Root> newRoot(movie->createInstance());
    if (!newRoot) return nullptr;
    previous->setSuccessor(newRoot.get());
    return newRoot->getRootMovie();
  }
  smart_ptr<Sprite> hold(this);
  Root* current = player->getRoot();
  smart_ptr<Sprite> replacement(new Sprite(player, movie, current ? current->getRootMovie() : nullptr, parent, -1));
  // The loaded movie keeps the replaced clip's matrix (its position, scale and rotation), as an
  // image loaded into a clip does; its colour starts plain.
  parent->replaceDisplayObject(replacement.get(), &getName(), getDepth(), &Character::identityCxForm(), nullptr,
                               nullptr, getRatio(), getClipDepth());
  // The entry scripts run only after the clip is in its parent's display list, so they already
  // find it in place.
  replacement->runEntryScripts();
  replacement->setBoundsChanged(true);
  return replacement.get();
}

// The clip gets a fresh definition of its own with no movie behind it. It is not marked as a
// timeline child, so it survives the wrap to frame 0. The returned pointer is kept alive by the
// display list.
Sprite* Sprite::createEmptyMovieClip(const String& name, int depth) {
  Player* player = getPlayer();
  if (!player) return nullptr;
  smart_ptr<SpriteDefinition> empty = new SpriteDefinition(player, nullptr);
  smart_ptr<Sprite> clip(new Sprite(player, empty.get(), rootClip(), this, 0));
  clip->setName(name);
  if (!displayList_.add(clip.get(), depth, true, nullptr, nullptr, nullptr, 0, 0)) return nullptr;
  return clip.get();
}

EditTextCharacter* Sprite::createTextField(const String& name, int depth, float x, float y, float width,
                                           float height) {
  Player* player = getPlayer();
  if (!player) return nullptr;
  smart_ptr<EditTextCharacterDef> definition = new EditTextCharacterDef(player, nullptr);
  // The rectangle takes the x range first and then the y range. It starts at 0, 0 because the
  // position goes into the matrix below.
  definition->bounds = Rect{0, width, 0, height};
  smart_ptr<EditTextCharacter> field(player->createEditTextInstance(definition.get(), this, 0));
  field->setName(name);
  if (!displayList_.add(field.get(), depth, true, nullptr, nullptr, nullptr, 0, 0)) return nullptr;
  Matrix at;
  at.m[0][2] = x;
  at.m[1][2] = y;
  field->setMatrix(at);
  return field.get();
}

// Only an exported sprite definition can be attached; another kind of resource gives null.
Sprite* Sprite::attachMovie(const String& exportName, const String& newName, int depth) {
  Player* player = getPlayer();
  CharacterDef* exported = findExportedResource(exportName);
  if (!player || !exported || !exported->is(kClassSpriteDefinition)) return nullptr;
  smart_ptr<Sprite> clip(
      new Sprite(player, static_cast<MovieDefinitionSub*>(exported), rootClip(), this, -1));
  clip->setName(newName);
  if (!displayList_.add(clip.get(), depth, true, &getCxForm(), &getMatrix(), &getEffect(), 0, 0)) return nullptr;
  // The first advance is done at once, so the clip has been constructed and has had its load event
  // before the calling script goes on.
  clip->advance(1.0f);
  return clip.get();
}

// The copy becomes a sibling, added to the parent's list and not to this clip's. That is why a
// clip without a sprite as its parent cannot be cloned.
Character* Sprite::cloneDisplayObject(const String& name, int depth) {
  Character* parent = getParent();
  Player* player = getPlayer();
  if (!parent || parent->kind() != kKindSprite || !player) {
    logError("can't clone _root\n");
    return nullptr;
  }
  auto* parentClip = static_cast<Sprite*>(parent);
  // Definitions never change after loading, so the copy shares this clip's, whatever made it.
  smart_ptr<Sprite> copy(new Sprite(player, definition_.get(), rootClip(), parent, getId()));
  copy->setName(name);
  if (!parentClip->displayList().add(copy.get(), depth, true, nullptr, nullptr, nullptr, getRatio(), getClipDepth())) {
    return nullptr;
  }
  // The transforms are set once the copy has joined the list, which was given none of its own to
  // apply.
  copy->setCxForm(getCxForm());
  copy->setMatrix(getMatrix());
  copy->setEffect(getEffect());
  // The copy draws what this clip drew.
  if (graphics_) copy->graphics()->canvas()->copyFrom(*graphics_->canvas());
  // Script members are copied last, onto a copy that already has its name, parent and drawing.
  copyMembersTo(copy.get());
  return copy.get();
}

// Walks from this clip up to the root and asks each whole movie on the way, so the nearest movie's
// export wins. Clips made from sprite definitions are passed over.
CharacterDef* Sprite::findExportedResource(const String& name) {
  for (Character* c = this; c; c = c->getParent()) {
    if (c->kind() != kKindSprite) continue;
    MovieDefinitionSub* definition = static_cast<Sprite*>(c)->definition();
    if (!definition || !definition->is(kClassMovieDefImpl)) continue;
    if (CharacterDef* found = definition->getExportedResource(StringI(name))) return found;
  }
  return nullptr;
}

int Sprite::getBytesLoaded() {
  return definition_ && definition_->is(kClassMovieDefImpl) ? definition_->loadedBytes() : 0;
}

// Equal to the loaded count, so a script that compares the two finds the loading complete.
int Sprite::getBytesTotal() { return getBytesLoaded(); }

// Members.

bool Sprite::getMember(const StringI& name, ASValue* out) {
  // A child's name comes before a member of the same name, and the built-in movie clip methods
  // come last.
  if (Character* child = displayList_.getCharacterByName(name)) {
    out->setObject(child);
    return true;
  }
  if (ASObject::getMember(name, out)) return true;
  return getBuiltinMember(kBuiltinMovieClip, name, out);
}

void Sprite::enumerateMembers(array<ASValue>* names) {
  ASObject::enumerateMembers(names);
  for (int i = 0; i < displayList_.size(); ++i) {
    const String& name = displayList_.at(i)->getName();
    // A child without a name cannot be reached through getMember, so it is not listed.
    if (name.length() == 0) continue;
    ASValue value;
    value.setString(name);
    names->push_back(value);
  }
}

bool Sprite::getStandardMember(int memberId, ASValue* out) {
  switch (memberId) {
    case kMemberTransform:
      // The same transform object is handed out each time and bound to the clip again, so scripts
      // keep one identity for it.
      if (transform_) {
        transform_->bind(this);
      } else {
        transform_ = new ASTransform(getPlayer(), this);
      }
      out->setObject(transform_.get());
      return true;
    case kMemberGraphics:
      out->setObject(graphics());
      return true;
    case kMemberFilters:
      if (filters_) {
        out->setObject(filters_.get());
      } else {
        out->setObject(nullptr);
      }
      return true;
    case kMemberCurrentFrame:
      // A negative frame means that no frame has been entered. Scripts count frames from 1, so
      // index 0 reads as 1.
      if (currentFrame_ < 0) {
        out->setUndefined();
      } else {
        out->setNumber(currentFrame_ + 1);
      }
      return true;
    case kMemberTotalFrames:
      out->setNumber(getFrameCount());
      return true;
    case kMemberFramesLoaded:
      out->setNumber(frameQuery84());
      return true;
    case kMemberEnabled:
      out->setBool(enabled_);
      return true;
    case kMemberCurrentLabel:
    case kMemberCurrentFrameLabel: {
      const array<LabelEntry> labels = labelEntries(definition_.get());
      // No label there reads null, as scripts compare it.
      out->setObject(nullptr);
      if (labels.empty()) return true;
      if (memberId == kMemberCurrentFrameLabel) {
        for (const LabelEntry& entry : labels) {
          // The search goes on after a match, so the last of several labels on one frame is the
          // one reported.
          if (entry.frame == currentFrame_) *out = entry.name;
        }
        return true;
      }
      *out = labels.back().name;
      for (const LabelEntry& entry : labels) {
        if (entry.frame >= currentFrame_) {
          *out = entry.name;
          break;
        }
      }
      return true;
    }
    case kMemberCurrentLabels:
      if (ASObject* labels = definition_ ? definition_->getFrameLabels() : nullptr) {
        out->setObject(labels);
      } else {
        out->setUndefined();
      }
      return true;
    case kMemberFieldOfView:
      if (Root* r = root()) {
        out->setNumber(r->getFieldOfView());
        return true;
      }
      // Without a root there is no field of view to report, and the member counts as not found.
      return false;
    default:
      return ASDisplayObjectContainer::getStandardMember(memberId, out);
  }
}

// The drawing object is created on first use, so clips that are never drawn on from a script carry
// none. cloneDisplayObject tests the field itself for that reason.
ASGraphics* Sprite::graphics() {
  if (!graphics_) graphics_ = new ASGraphics(getPlayer(), this);
  return graphics_.get();
}

void Sprite::releaseGraphics() {
  if (!graphics_) return;
  // The local reference keeps the drawing object alive until its canvas has left the display list.
  smart_ptr<ASGraphics> released = std::move(graphics_);
  if (Character* canvas = released->canvasCharacter()) displayList_.remove(canvas);
}

// Copies over only the parts of the object that are present and of the right type. Anything else
// leaves that part of the clip's placement unchanged.
void Sprite::applyTransform(ASTransform* transform) {
  ASValue member;
  if (transform->getMember(StringI("matrix"), &member) && member.toObject() && member.toObject()->is(kClassMatrix)) {
    setMatrix(static_cast<ASMatrix*>(member.toObject())->matrix);
  }
  struct Placement {
    const char* name;
    float OwnData::*field;
  };
  static const Placement kPlacements[] = {
      {"_z", &OwnData::z}, {"_xrotation", &OwnData::xRotation}, {"_yrotation", &OwnData::yRotation}};
  for (const Placement& p : kPlacements) {
    // Values that are not numbers are skipped before switchTo3D, so a plain 2D transform does not
    // turn the clip into a 3D one.
    if (!transform->getMember(StringI(p.name), &member) || !member.isNumber()) continue;
    switchTo3D();
    const double number = member.toNumber();
    ensureOwnData()->*p.field = std::isfinite(number) ? static_cast<float>(number) : 0.0f;
  }
  if (transform->getMember(StringI("colorTransform"), &member) && member.toObject() &&
      member.toObject()->is(kClassColorTransform)) {
    setCxForm(static_cast<ASColorTransform*>(member.toObject())->cxform);
  }
  // Bound only after its values were taken, since from here on it is the clip's live transform,
  // which the transform member returns.
  transform->bind(this);
  transform_ = transform;
}

bool Sprite::setStandardMember(int memberId, const ASValue& value) {
  // Cases that return true are finished here, even when a value of the wrong type was ignored.
  // Cases that break store their value and then pass the member on to the container as well.
  switch (memberId) {
    case kMemberTransform: {
      ASObject* object = value.toObject();
      if (object && object->is(kClassTransform)) applyTransform(static_cast<ASTransform*>(object));
      return true;
    }
    case kMemberFilters: {
      // Only an array is taken: its filter objects become the clip's effect, in order.
      ASObject* object = value.toObject();
      if (!object || !object->is(kClassArray)) return true;
      const ASArray* list = static_cast<const ASArray*>(object);
      Effect effect;
      // setEffect replaces the effect as a whole, so the blend mode has to be carried over or
      // assigning filters would reset it.
      effect.blendMode = getEffect().blendMode;
      for (int i = 0; i < list->size(); ++i) {
        ASValue element;
        list->getAt(i, &element);
        ASObject* filter = element.toObject();
        if (filter && filter->is(kClassFilter)) effect.filters.push_back(static_cast<ASFilter*>(filter)->filter);
      }
      setEffect(effect);
      // The script's own array is kept so that reading the member gives it back. Adding to that
      // array later does not change the effect until it is assigned again.
      filters_ = object;
      return true;
    }
    case kMemberEnabled:
      enabled_ = value.toBool();
      return true;
    case kMemberFieldOfView:
      if (Root* r = root()) r->setFieldOfView(static_cast<float>(value.toNumber()));
      return true;
    case kMemberCameraDistanceSort:
      switchTo3D();
      ensureOwnData()->cameraDistanceSort = value.toBool();
      break;
    case kMemberReflectionDistance:
      // Setting either the distance or the alpha turns the reflection on, and display() then draws
      // the mirrored copy.
      ensureOwnData()->reflection = true;
      ownData()->reflectionDistance = static_cast<float>(value.toNumber());
      break;
    case kMemberReflectionAlpha:
      ensureOwnData()->reflection = true;
      ownData()->reflectionAlpha = static_cast<float>(value.toNumber());
      break;
    default:
      break;
  }
  return ASDisplayObjectContainer::setStandardMember(memberId, value);
}

// Drag and the root's settings.

void Sprite::getDragState(DragState* out) {
  // Leaves the caller's state as it was when the clip has no root.
  if (Root* r = root()) *out = r->dragState();
}

void Sprite::setDragState(const DragState& state) {
  Root* r = root();
  if (!r) return;
  r->dragState() = state;
  // Drag updates happen in advance(), so the dragged character and its ancestors are all flagged
  // to make sure the next step reaches it.
  for (Character* c = state.character.get(); c; c = c->getParent()) c->setNeedsAdvance(true);
}

void Sprite::stopDrag() {
  if (Root* r = root()) r->stopDrag();
}

void Sprite::setBackgroundColor(const RGBA& color) {
  if (Root* r = root()) r->setBackgroundColor(color);
}

float Sprite::getBackgroundAlpha() {
  Root* r = root();
  return r ? r->getBackgroundAlpha() : 1.0f;
}

void Sprite::setFrameRate(float fps) {
  if (Root* r = root()) r->setFrameRate(fps);
}

void Sprite::setDisplayCallbackByPath(const String& path, DisplayCallback callback, void* userValue) {
  // An ActionScript 2 path from this clip ("a.b", "/a/b", "../c"); only a display character
  // takes the callback.
  ASObject* found = findTarget(this, path);
  if (found && found->is(kClassCharacter)) static_cast<Character*>(found)->setDisplayCallback(callback, userValue);
}

// Display.

void Sprite::display() {
  if (!isVisible()) return;
  smart_ptr<Sprite> hold(this);
  // A clip can be shown before its first step, for instance right after a script made it.
  // Advancing it here constructs it and sends its load event before anything is drawn.
  if (!advanced_) advance(1.0f);
  // Both flags are read before updateMatrices() brings the world transforms up to date. The
  // children need to know whether their inherited transforms have changed.
  const bool matrixDirty = worldMatrixDirty();
  const bool cxformDirty = worldCxFormDirty();
  updateMatrices();
  OwnData* own = ownData();
  // A depth-sorting clip draws its farthest 3D child first; the new order stays.
  if (own && own->is3D && own->cameraDistanceSort) sortChildrenByDistance(getConcatenated3DMatrix());
  displayList_.display(matrixDirty, cxformDirty);
  if (own && own->reflection) {
    if (RenderHandler* handler = getRenderHandler()) handler->flush();
    const Matrix savedMatrix = getMatrix();
    const CxForm savedCxForm = getCxForm();
    // The mirror (x, y) -> (x, 2d - y) in the clip's own space, then the clip's placement.
    Matrix mirror;
    mirror.m[1][1] = -1;
    // With a distance of 100, a point at y = 30 is drawn at y = 170, and points at y = 100 stay
    // where they are.
    mirror.m[1][2] = 2 * own->reflectionDistance;
    Matrix reflected = savedMatrix;
    reflected.concatenate(mirror);
    CxForm faded = savedCxForm;
    // Only the alpha multiplier is scaled, so the reflection fades without a change of colour.
    faded.m[3][0] *= own->reflectionAlpha;
    setMatrix(reflected);
    setCxForm(faded);
    updateMatrices();
    // Both dirty flags are forced, because the children's world transforms from the first pass do
    // not match the mirrored placement.
    displayList_.display(true, true);
    // The real placement must come back before returning, or the next display would start from the
    // mirrored one and fade it further.
    setMatrix(savedMatrix);
    setCxForm(savedCxForm);
  }
  runDisplayCallback();
}

CharacterDef* Sprite::getDefinition() { return definition_.get(); }

CharacterDef* Sprite::getMovieDefinition() {
  if (definition_ && definition_->is(kClassMovieDefImpl)) return definition_.get();
  return Character::getMovieDefinition();
}

Character* Sprite::getRootMovie() { return rootClip(); }

Character* SpriteDefinition::createCharacterInstance(Character* parent, int id) {
  Player* player = getPlayer();
  if (!player) return nullptr;
  Character* parentRoot = parent ? parent->getRootMovie() : nullptr;
  // The new clip takes its root from the parent. If the parent has no sprite as its root movie,
  // null is passed and rootClip() makes the clip its own root.
  Sprite* rootClip =
      parentRoot && parentRoot->kind() == Character::kKindSprite ? static_cast<Sprite*>(parentRoot) : nullptr;
  return player->createSpriteInstance(this, rootClip, parent, id);
}

void Sprite::dump(String* indent) {
  *indent += "  ";
  std::printf("%s*** movieclip 0x%p ***\n", indent->c_str(), static_cast<void*>(this));
  ASObject::dump(indent);
  displayList_.dump(indent);
  // Only what was added comes off again, so nested dumps keep their indent.
  indent->resize(indent->length() - 2);
}

// Collection.

void Sprite::clearRefs(int32_t stamp) {
  ASDisplayObjectContainer::clearRefs(stamp);
  if (filters_ && filters_->stamp() < stamp) filters_ = nullptr;
  if (graphics_ && graphics_->stamp() < stamp) graphics_ = nullptr;
  if (transform_ && transform_->stamp() < stamp) transform_ = nullptr;
  if (frameScripts_) {
    for (auto it = frameScripts_->begin(); it != frameScripts_->end(); ++it) {
      ASObject* object = it.value().toObject();
      // The entry is set to undefined and not erased, so the table does not change shape while it
      // is being walked.
      if (object && object->stamp() < stamp) it.value().setUndefined();
    }
  }
  for (ASValue* script : {&currentFrameScript_, &pendingFrameScript_}) {
    ASObject* object = script->toObject();
    if (object && object->stamp() < stamp) script->setUndefined();
  }
}

// Marks what scripts can reach through this clip. The two script slots are included because a
// function waiting there may have no other reference.
void Sprite::markReferences() {
  ASDisplayObjectContainer::markReferences();
  if (filters_) filters_->markReachable();
  if (graphics_) graphics_->markReachable();
  if (transform_) transform_->markReachable();
  if (frameScripts_) {
    for (auto it = frameScripts_->begin(); it != frameScripts_->end(); ++it) it.value().markReachable();
  }
  currentFrameScript_.markReachable();
  pendingFrameScript_.markReachable();
}

}  // namespace flinta
