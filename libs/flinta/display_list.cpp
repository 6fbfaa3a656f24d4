#include "libs/flinta/display_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "libs/flinta/generic_character.h"
#include "libs/flinta/log.h"
#include "libs/flinta/player.h"
#include "libs/flinta/render_handler.h"

namespace flinta {

namespace {

// How many characters ahead a pass over the list asks for their memory: about a memory latency
// of work in the display pass; in advanceAll, which reads one flag of a character that does not
// ask (a nanosecond or two), many more.
constexpr int kPrefetchDistance = 16;
constexpr int kAdvancePrefetchDistance = 256;

constexpr int kEventKillFocus = 21;
constexpr int kEventUnload = 11;

void dispatchPrepared(Character* character, const char* type) {
  Player* player = character->getPlayer();
  if (!player) return;
  ASObject* event = player->as3Engine().prepareEvent(String(type));
  if (event && event->is(kClassEvent)) character->dispatchEvent(static_cast<ASEvent*>(event));
}

// A list whose owner carries filters is drawn as a pass of its own: what was queued before is
// drawn first, and the handler filters what the list drew once it is drawn.
class FilterPass {
 public:
  FilterPass(RenderHandler* handler, Character* owner) {
    if (!handler || !owner || owner->getEffect().filters.empty()) return;
    handler_ = handler;
    owner_ = owner;
    effect_ = owner->getEffect();
    handler->flush();
    handler->beginFilterPass();
  }
  ~FilterPass() {
    if (!handler_) return;
    handler_->flush();
    // The owner's bounds on the stage cover everything its list drew.
    Rect drawn;
    owner_->getScreenBounds(&drawn);
    if (Character* parent = owner_->getParent(); parent && !(drawn.x_max < drawn.x_min)) {
      drawn = drawn.transformedBounds(parent->getWorldMatrix());
    }
    handler_->applyFilters(effect_, drawn);
  }
  FilterPass(const FilterPass&) = delete;
  FilterPass& operator=(const FilterPass&) = delete;

 private:
  RenderHandler* handler_ = nullptr;
  Character* owner_ = nullptr;
  Effect effect_;
};

}  // namespace

struct DisplayList::Walk {
  // The list walked; null once it went away during the walk.
  DisplayList* list = nullptr;
  // A display: it holds the character it is drawing only once the list changes, since until then
  // the list holds it.
  bool draws = false;
  Character* drawing = nullptr;
  smart_ptr<Character> held;
  // The next index to look at while the walk reads the list itself.
  int next = 0;
  // Set once the list changed: the walk goes on over rest from restNext.
  bool detached = false;
  array<smart_ptr<Character>> rest;
  int restNext = 0;
  Walk* outer = nullptr;
};

thread_local DisplayList::Walk* DisplayList::walks_ = nullptr;

DisplayList::~DisplayList() {
  detachWalks();
  for (Walk* w = walks_; w; w = w->outer) {
    if (w->list == this) w->list = nullptr;
  }
  for (DisplayObjectInfo& info : characters_) {
    if (info.character && info.character->getParent() == owner_) info.character->setParent(nullptr);
  }
}

Player* DisplayList::player() const {
  if (owner_) return owner_->getPlayer();
  return characters_.empty() ? nullptr : characters_[0].character->getPlayer();
}

int DisplayList::findIndex(int depth) const {
  int low = 0;
  int high = characters_.size();
  while (low < high) {
    const int mid = (low + high) / 2;
    if (characters_[mid].character->getDepth() < depth) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

int DisplayList::getIndexOfDepth(int depth) const {
  const int index = findIndex(depth);
  return index < characters_.size() && characters_[index].character->getDepth() == depth ? index : -1;
}

Character* DisplayList::getCharacterAtDepth(int depth) const {
  const int index = getIndexOfDepth(depth);
  return index < 0 ? nullptr : at(index);
}

int DisplayList::getIndexOf(const Character* character) const {
  for (int i = 0; i < characters_.size(); ++i) {
    if (characters_[i].character.get() == character) return i;
  }
  return -1;
}

void DisplayList::rebuildNameIndex() {
  nameIndex_.clear();
  nameIndex_.set_capacity(characters_.size());
  for (const DisplayObjectInfo& info : characters_) {
    const String& name = info.character->getName();
    if (name.length() == 0) continue;
    const StringIPointer key{&name};
    if (!nameIndex_.contains(key)) nameIndex_.add(key, info.character.get());
  }
  nameIndexValid_ = true;
  nameIndexGeneration_ = Character::nameGeneration();
  ++nameIndexBuilds_;
}

Character* DisplayList::getCharacterByName(const String& name) {
  if (!nameIndexValid_ || nameIndexGeneration_ != Character::nameGeneration()) rebuildNameIndex();
  Character* found = nullptr;
  nameIndex_.get(StringIPointer{&name}, &found);
  return found;
}

Character* DisplayList::findByNameExact(const String& name) const {
  for (const DisplayObjectInfo& info : characters_) {
    const String& own = info.character->getName();
    if (own.length() == name.length() && std::memcmp(own.c_str(), name.c_str(), name.length()) == 0) {
      return info.character.get();
    }
  }
  return nullptr;
}

bool DisplayList::refuses(const Character* character) const {
  if (!character) return true;
  // The owner or one of its ancestors as a child would make the tree a cycle.
  if (owner_ && owner_->isAncestorOrSelf(character)) {
    logError("displayList: refusing to add '%s' below itself\n", const_cast<Character*>(character)->getTarget().c_str());
    return true;
  }
  return false;
}

bool DisplayList::add(Character* character, int depth, bool replace, const CxForm* cxform, const Matrix* matrix,
                      const Effect* effect, float ratio, uint16_t clipDepth) {
  if (refuses(character)) return false;
  smart_ptr<Character> keep(character);
  int index = findIndex(depth);
  if (replace && index < characters_.size() && characters_[index].character->getDepth() == depth) removeAt(index);
  // Re-adding a character that is in the list already moves it.
  if (const int existing = getIndexOf(character); existing >= 0) {
    detachWalks();
    characters_.remove(existing);
  }
  index = findIndex(depth);

  character->setDepth(static_cast<uint16_t>(depth));
  character->setConstCxForm(cxform ? cxform : &Character::identityCxForm());
  character->setConstMatrix(matrix ? matrix : &Character::identityMatrix());
  character->setRatio(ratio);
  character->setClipDepth(clipDepth);
  character->setConstEffect(effect ? effect : &Character::emptyEffect());
  if (owner_) character->setParent(owner_);

  DisplayObjectInfo info;
  info.character = character;
  detachWalks();
  if (!characters_.insert(index, info)) return false;
  nameIndexValid_ = false;

  Player* p = player();
  if (p && p->isAS3()) {
    if (owner_) {
      const StringI name(character->getName());
      const int trait = owner_->getTraitIdByName(name);
      if (trait >= 0) owner_->setMemberBySlot(trait, name, ASValue(static_cast<ASObject*>(character)));
    }
    dispatchPrepared(character, "added");
    character->setOnStage(owner_ ? owner_->onStage() : false);
  } else {
    character->executeFrameTags(0, false);
  }
  return true;
}

void DisplayList::move(int depth, const CxForm* cxform, const Matrix* matrix, const Effect* effect, float ratio,
                       uint16_t clipDepth) {
  if (characters_.empty()) {
    logError("error: moveDisplayObject() -- no objects on display list\n");
    return;
  }
  const int index = findIndex(depth);
  if (index >= characters_.size()) return;
  Character* character = at(index);
  if (character->getDepth() != depth) {
    logError("error: moveDisplayObject() -- no object at depth %d\n", depth);
    return;
  }
  if (!character->acceptsTimelineMove()) return;
  if (cxform) character->setConstCxForm(cxform);
  if (matrix) character->setConstMatrix(matrix);
  if (effect) character->setConstEffect(effect);
  character->setRatio(ratio);
  if (clipDepth != 0) character->setClipDepth(clipDepth);
}

bool DisplayList::replace(Character* character, int depth, const CxForm* cxform, const Matrix* matrix,
                          const Effect* effect, float ratio, uint16_t clipDepth) {
  if (refuses(character)) return false;
  const int index = findIndex(depth);
  if (index >= characters_.size()) return add(character, depth, true, cxform, matrix, effect, ratio, clipDepth);

  // The character at the lower bound lends its transforms, whatever its depth.
  smart_ptr<Character> old(at(index));
  const Matrix oldMatrix = old->getMatrix();
  const CxForm oldCxForm = old->getCxForm();
  const Effect oldEffect = old->getEffect();
  const Matrix* sharedMatrix = old->ownsMatrix() ? nullptr : &old->getMatrix();
  const CxForm* sharedCxForm = old->ownsCxForm() ? nullptr : &old->getCxForm();
  const Effect* sharedEffect = old->ownsEffect() ? nullptr : &old->getEffect();

  if (!add(character, depth, true, cxform, matrix, effect, ratio, clipDepth)) return false;
  if (!cxform) {
    if (sharedCxForm) {
      character->setConstCxForm(sharedCxForm);
    } else {
      character->setCxForm(oldCxForm);
    }
  }
  if (!matrix) {
    if (sharedMatrix) {
      character->setConstMatrix(sharedMatrix);
    } else {
      character->setMatrix(oldMatrix);
    }
  }
  if (!effect) {
    if (sharedEffect) {
      character->setConstEffect(sharedEffect);
    } else {
      character->setEffect(oldEffect);
    }
  }
  return true;
}

void DisplayList::removeAt(int index) {
  if (index < 0 || index >= characters_.size()) return;
  smart_ptr<Character> removed(at(index));
  Player* p = removed->getPlayer();
  const bool as3 = p && p->isAS3();
  if (!as3) removed->clearDisplayList();
  // The walk above may have changed the list.
  index = getIndexOf(removed.get());
  if (index < 0) return;
  detachWalks();
  characters_.remove(index);
  nameIndexValid_ = false;
  if (as3) {
    dispatchPrepared(removed.get(), "removed");
    removed->setOnStage(false);
  }
  EventId killFocus;
  killFocus.id = kEventKillFocus;
  removed->onEvent(killFocus);
  EventId unload;
  unload.id = kEventUnload;
  removed->onEvent(unload);
  removed->setDepth(0);
  if (owner_ && as3) {
    const StringI name(removed->getName());
    const int trait = owner_->getTraitIdByName(name);
    if (trait >= 0) owner_->setMemberBySlot(trait, name, ASValue());
  }
  removed->setParent(nullptr);
  nameIndex_.clear();
}

void DisplayList::remove(Character* character) { removeAt(getIndexOf(character)); }

void DisplayList::remove(int depth, int id) {
  if (characters_.empty()) return;
  int index = getIndexOfDepth(depth);
  if (index < 0) return;
  if (id == -1) {
    removeAt(index);
    return;
  }
  for (; index < characters_.size() && at(index)->getDepth() == depth; ++index) {
    if (at(index)->getId() == id) {
      removeAt(index);
      return;
    }
  }
  logError("removeDisplayObject: no character at depth %d with id %d\n", depth, id);
}

void DisplayList::clear() {
  // A character's unload handler may add again; the walk ends once nothing is left.
  int guard = characters_.size() * 4 + 16;
  while (!characters_.empty() && guard-- > 0) removeAt(0);
}

void DisplayList::constructAll() {
  Player* p = player();
  if (!p) {
    for (int i = 0; i < characters_.size(); ++i) at(i)->construct();
    return;
  }
  array<smart_ptr<ASObject>>& stack = p->characterStack();
  const int base = stack.size();
  for (int i = characters_.size() - 1; i >= 0; --i) stack.push_back(smart_ptr<ASObject>(at(i)));
  while (stack.size() > base) {
    smart_ptr<ASObject> object = stack.back();
    stack.pop_back();
    static_cast<Character*>(object.get())->construct();
  }
}

bool DisplayList::advanceAll(float seconds) {
  if (advanceQuiet_ && advanceQuietRequests_ == Character::advanceRequests()) return false;
  advanceQuiet_ = false;
  Player* p = player();
  bool stillAsks = false;
  if (!p) {
    ++advanceWalksRun_;
    for (int i = 0; i < characters_.size(); ++i) {
      smart_ptr<Character> c(at(i));
      if (!c->needsAdvance()) continue;
      c->advance(seconds);
      stillAsks = stillAsks || c->needsAdvance();
    }
    return stillAsks;
  }
  // The walk reads the entries in place, so that a character that does not ask costs one read of
  // its flag. It visits the characters the list held when it began, in order: when a callback
  // changes the list, the walk first takes the ones it has still to visit (detachWalks) and goes
  // on over those. A flag set during the walk is seen when the walk reaches its character.
  //
  // An outermost walk that was not detached, saw no character asked to advance while it ran and
  // leaves none asking has seen every flag clear: the walks after it are skipped until the count
  // of requests or the entries change. An inner walk over the same list (from a callback) does
  // not judge, since the outer one may still have characters to visit.
  const uint64_t requestsBefore = Character::advanceRequests();
  const bool outermost = advanceDepth_++ == 0;
  ++advanceWalksRun_;
  Walk walk;
  walk.list = this;
  walk.outer = walks_;
  walks_ = &walk;
  for (;;) {
    smart_ptr<Character> c;
    if (!walk.detached) {
      const int count = characters_.size();
      int i = walk.next;
      for (; i < count; ++i) {
        if (i + kAdvancePrefetchDistance < count) at(i + kAdvancePrefetchDistance)->prefetchAdvanceFields();
        if (at(i)->needsAdvance()) break;
      }
      if (i >= count) break;
      walk.next = i + 1;
      c = at(i);
    } else {
      if (walk.restNext >= walk.rest.size()) break;
      c = std::move(walk.rest[walk.restNext++]);
      if (!c->needsAdvance()) continue;
    }
    c->runAdvance(seconds);
    stillAsks = stillAsks || c->needsAdvance();
  }
  walks_ = walk.outer;
  // A list destroyed during the walk has cleared its list.
  if (walk.list) {
    --advanceDepth_;
    if (outermost && !walk.detached && !stillAsks && Character::advanceRequests() == requestsBefore) {
      advanceQuiet_ = true;
      advanceQuietRequests_ = requestsBefore;
    }
  }
  return stillAsks;
}

void DisplayList::detachWalks() {
  advanceQuiet_ = false;
  for (Walk* w = walks_; w; w = w->outer) {
    if (w->list != this) continue;
    if (w->draws) {
      if (w->drawing && !w->held) w->held = w->drawing;
      continue;
    }
    if (w->detached) continue;
    w->detached = true;
    w->rest.reserve(characters_.size() - w->next);
    for (int i = w->next; i < characters_.size(); ++i) w->rest.push_back(characters_[i].character);
  }
}

void DisplayList::drawCharacter(Character* character) {
  RenderHandler* handler = getRenderHandler();
  const bool caching = handler && handler->bitmapCachingAllowed();
  Character* mask = character->getMask();
  if (mask && handler) {
    smart_ptr<Character> keepMask(mask);
    if (character->cacheAsBitmap() && mask->cacheAsBitmap() && caching && character->updateBitmapCache() &&
        mask->updateBitmapCache()) {
      character->drawBitmapCache(1);
      return;
    }
    handler->beginMask();
    mask->display();
    handler->endMask();
    character->display();
    handler->endMasked();
    return;
  }
  if (character->cacheAsBitmap() && caching && character->updateBitmapCache()) {
    character->drawBitmapCache(0);
    return;
  }
  // A generic character's display is called directly: a long list of shapes is drawn without
  // reading the first line (the table of virtual functions) of each.
  if (character->kind() == Character::kKindGeneric) {
    static_cast<GenericCharacter*>(character)->display();
    return;
  }
  character->display();
}

void DisplayList::display(bool worldMatrixDirty, bool worldCxFormDirty) {
  RenderHandler* handler = getRenderHandler();
  const FilterPass filterPass(handler, owner_);
  bool maskActive = false;
  int activeClipDepth = 0;
  // A character is held only if a callback changes the list while it draws (detachWalks), so that
  // the pass writes nothing to the characters it only reads.
  Walk walk;
  walk.list = this;
  walk.draws = true;
  walk.outer = walks_;
  walks_ = &walk;
  for (int i = 0; i < characters_.size(); ++i) {
    walk.held = nullptr;
    // The characters a few places on are fetched while this one draws; what needs their fields
    // first (the first line of one whose display is virtual, their own data) when they come nearer.
    if (i + kPrefetchDistance < characters_.size()) at(i + kPrefetchDistance)->prefetchFields();
    if (i + kPrefetchDistance / 2 < characters_.size()) at(i + kPrefetchDistance / 2)->prefetchDependentLines();
    Character* character = at(i);
    walk.drawing = character;
    if (worldMatrixDirty) character->setWorldMatrixDirty();
    if (worldCxFormDirty) character->setWorldCxFormDirty();
    const CxForm& cx = character->getCxForm();
    if (!character->isVisible() || (cx.m[3][0] == 0 && cx.m[3][1] == 0) || character->isMask()) continue;

    if (maskActive && character->getDepth() > activeClipDepth) {
      if (handler) handler->endMasked();
      maskActive = false;
    }
    const int clipDepth = character->getClipDepth();
    int rememberedBlend = 0;
    if (clipDepth != 0 && handler) {
      // A mask layer inside another's range ends the outer one first: every begin has its end.
      if (maskActive) {
        handler->endMasked();
        maskActive = false;
      }
      rememberedBlend = handler->topBlendMode();
      handler->beginMask();
    }
    drawCharacter(character);
    if (clipDepth != 0 && handler) {
      handler->endMask();
      if (rememberedBlend != 0) handler->state().blendMode = rememberedBlend;
      activeClipDepth = clipDepth;
      maskActive = true;
    }
    // Drawing may have removed characters; go on after this one.
    if (i >= characters_.size() || at(i) != character) {
      const int now = getIndexOf(character);
      i = now >= 0 ? now : i - 1;
    }
  }
  walks_ = walk.outer;
  walk.held = nullptr;
  if (maskActive && handler) handler->endMasked();
}

void DisplayList::removeTimelineCharacters(const array<int>& keep) {
  for (int i = 0; i < characters_.size();) {
    Character* c = at(i);
    bool kept = !c->timelineRemovable();
    for (int k = 0; !kept && k < keep.size(); ++k) kept = keep[k] == c->getDepth();
    if (kept) {
      ++i;
    } else {
      removeAt(i);
    }
  }
}

void DisplayList::removeAllTimelineCharacters() {
  for (int i = characters_.size() - 1; i >= 0; --i) {
    if (i < characters_.size() && at(i)->timelineRemovable()) removeAt(i);
  }
}

void DisplayList::swap(Character* a, Character* b) {
  if (a == b) return;
  const int ia = getIndexOf(a);
  const int ib = getIndexOf(b);
  if (ia < 0 || ib < 0) return;
  detachWalks();
  std::swap(characters_[ia].character, characters_[ib].character);
}

void DisplayList::moveToIndex(int from, int to) {
  const int count = characters_.size();
  if (from < 0 || to < 0 || from >= count || to >= count || from == to) return;
  array<int> order;
  order.reserve(count);
  for (int i = 0; i < count; ++i) order.push_back(i);
  const int moved = order[from];
  order.remove(from);
  order.insert(to, moved);
  arrange(order);
}

void DisplayList::arrange(const array<int>& order) {
  const int count = characters_.size();
  if (order.size() != count) return;
  array<DisplayObjectInfo> arranged;
  arranged.reserve(count);
  for (int i = 0; i < count; ++i) {
    const int from = order[i];
    if (from < 0 || from >= count) return;
    arranged.push_back(characters_[from]);
  }
  array<uint16_t> depths;
  depths.reserve(count);
  for (int i = 0; i < count; ++i) depths.push_back(characters_[i].character->getDepth());
  detachWalks();
  for (int i = 0; i < count; ++i) {
    arranged[i].character->setDepth(depths[i]);
    characters_[i] = arranged[i];
  }
}

void DisplayList::changeDepth(Character* character, int depth) {
  const int index = getIndexOf(character);
  if (index < 0) return;
  smart_ptr<Character> keep(character);
  character->setDepth(static_cast<uint16_t>(depth));
  detachWalks();
  characters_.remove(index);
  DisplayObjectInfo info;
  info.character = character;
  characters_.insert(findIndex(depth), info);
}

int DisplayList::getNextHighestDepth() const {
  if (characters_.empty()) return kScriptDepthOffset;
  int deepest = kScriptDepthOffset - 1;
  for (const DisplayObjectInfo& info : characters_) deepest = std::max(deepest, int{info.character->getDepth()});
  return deepest >= 0xFFFF ? -1 : deepest + 1;
}

void DisplayList::dump(String* indent) const {
  *indent += "  ";
  std::printf("%s*** displaylist ***\n", indent->c_str());
  for (const DisplayObjectInfo& info : characters_) {
    const String& name = info.character->getName();
    if (name.length() == 0) {
      std::printf("%s<noname>\n", indent->c_str());
    } else {
      std::printf("%s%s\n", indent->c_str(), name.c_str());
    }
  }
  indent->resize(indent->length() - 2);
}

void DisplayList::updateWorldMatrices() {
  for (int i = 0; i < characters_.size(); ++i) at(i)->updateWorldMatrix();
}

void DisplayList::updateWorldCxForms() {
  for (int i = 0; i < characters_.size(); ++i) at(i)->updateWorldCxForm();
}

void DisplayList::markReachable() const {
  for (const DisplayObjectInfo& info : characters_) info.character->markReachable();
}

void DisplayList::setOnStage(bool onStage) {
  for (int i = 0; i < characters_.size(); ++i) at(i)->setOnStage(onStage);
}

}  // namespace flinta
