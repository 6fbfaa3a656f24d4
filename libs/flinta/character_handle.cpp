/*
 * Gives code outside the movie a lasting way to reach its characters. A handle keeps a character,
 * optionally its target path, and the controller that owns its player; its operations start at
 * getCharacter, which looks the path up again once the kept character has left its place.
 * Controllers enter themselves in a shared list under a serial, and a handle checks that list
 * before it follows its owner pointer. With no character found, an operation does nothing or
 * returns a default.
 */
#include <cmath>

#include "libs/flinta/array.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/character.h"
#include "libs/flinta/edit_text.h"
#include "libs/flinta/event_dispatcher.h"
#include "libs/flinta/player.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/target_path.h"
#include "libs/flinta/vistelle.h"

namespace flinta {
namespace {

constexpr int kClassSpriteId = 2;
constexpr int kClassMovieClipId = 4;
constexpr int kMemberEnabledId = 41;
constexpr int kMemberTextId = 22;

// The address alone would not do, since a new controller may be built where an old one was. If
// serial 1 is destroyed and serial 2 takes its address, a handle that recorded 1 still finds its
// owner gone.
struct LiveController {
  const Vistelle* controller;
  uint64_t serial;
};

// Built on the first call, so a controller constructed during static initialization finds it
// ready.
array<LiveController>& liveControllers() {
  static array<LiveController> list;
  return list;
}

// Counts from 1, because 0 is what a handle without an owner carries.
uint64_t nextSerial = 1;
MovieOpener* g_opener = nullptr;

// The cast needs both the class id and the kind to agree; null gives null.
Sprite* asSprite(Character* character) {
  return character && character->is(kClassSpriteId) && character->kind() == Character::kKindSprite
             ? static_cast<Sprite*>(character)
             : nullptr;
}

}  // namespace

void setMovieOpener(MovieOpener* opener) { g_opener = opener; }
MovieOpener* movieOpener() { return g_opener; }

Vistelle::Vistelle() : serial_(nextSerial++) { liveControllers().push_back({this, serial_}); }

Vistelle::~Vistelle() {
  array<LiveController>& list = liveControllers();
  // Walks from the back, so that a removal does not shift entries still to be looked at.
  for (int i = list.size() - 1; i >= 0; --i) {
    if (list[i].controller == this) list.remove(i);
  }
}

// Compares the address without following it, so it may be asked about a controller that is already
// destroyed.
bool Vistelle::isLive(const Vistelle* controller, uint64_t serial) {
  if (!controller) return false;
  for (const LiveController& entry : liveControllers()) {
    if (entry.controller == controller && entry.serial == serial) return true;
  }
  return false;
}

// Without a start the path is resolved from the root movie. A target that is not a character
// counts as not found.
Character* Vistelle::findCharacter(const char* path, Character* start) {
  Player* player = getPlayer();
  if (!player || !path) return nullptr;
  ASObject* from = start;
  if (!from) {
    Root* root = player->getRoot();
    from = root ? root->getRootMovie() : nullptr;
  }
  ASObject* found = from ? findTarget(from, String(path)) : nullptr;
  return found && found->is(kClassCharacter) ? static_cast<Character*>(found) : nullptr;
}

CharacterHandle::CharacterHandle(Character* character) { setCharacter(character); }

// keepPath is copied here because copyFrom leaves it out: an assigned handle keeps its own
// setting.
CharacterHandle::CharacterHandle(const CharacterHandle& other) : keepPath(other.keepPath) { copyFrom(other); }

CharacterHandle& CharacterHandle::operator=(const CharacterHandle& other) {
  if (this != &other) copyFrom(other);
  return *this;
}

CharacterHandle::~CharacterHandle() = default;

void CharacterHandle::copyFrom(const CharacterHandle& other) {
  target_ = other.target_;
  owner_ = other.owner_;
  ownerSerial_ = other.ownerSerial_;
  // Resolves the source first, so the copy starts with the character found again rather than one
  // that was removed.
  character_ = other.getCharacter();
  path_ = other.path_;
}

void CharacterHandle::setCharacter(Character* character) {
  // Setting the same character again keeps the recorded path and owner. Null does not stop here,
  // so it clears everything.
  if (character && character_.get() == character) return;
  owner_ = nullptr;
  ownerSerial_ = 0;
  Player* player = character ? character->getPlayer() : nullptr;
  if (player && player->owner) {
    owner_ = static_cast<Vistelle*>(player->owner);
    ownerSerial_ = owner_->serial();
  }
  character_ = character;
  // Without keepPath the path stays empty, and the character cannot be looked up again later.
  path_ = character && keepPath ? character->getTarget() : String();
}

Character* CharacterHandle::getCharacter() const {
  Character* held = character_.get();
  // Removal from a display list sets the depth to 0 and the parent to null, so a nonzero depth
  // means the character is still placed. A character with no parent and id -1 is accepted at depth
  // 0 too.
  if (held && (held->getDepth() != 0 || (!held->getParent() && held->getId() == -1))) return held;
  if (path_.length() > 0) {
    // A controller that has gone finds nothing: its movie and characters went with it.
    Vistelle* owner = Vistelle::isLive(owner_, ownerSerial_) ? owner_ : nullptr;
    // A failed lookup drops the kept character but not the path, so a later call can find one that
    // appears there.
    character_ = owner ? owner->findCharacter(path_.c_str(), nullptr) : nullptr;
  }
  return character_.get();
}

bool CharacterHandle::invokeMethod(const char* name, const ASValue* arguments, int count, ASValue* result) const {
  Character* character = getCharacter();
  if (!character || !name) return false;
  return character->callMethod(result, name, arguments, count);
}

// Returns a reference, so the missing case needs a string that outlives the call.
const String& CharacterHandle::getName() const {
  Character* character = getCharacter();
  return character ? character->getName() : Character::emptyName();
}

void CharacterHandle::getChildren(array<CharacterHandle>& children) const {
  // Cleared before the check, so a character that is not a sprite leaves no old entries behind.
  children.clear();
  Sprite* clip = asSprite(getCharacter());
  if (!clip) return;
  DisplayList& list = clip->displayList();
  for (int i = 0; i < list.size(); ++i) children.push_back(CharacterHandle(list.at(i)));
}

void CharacterHandle::setMember(const String& name, const ASValue& value) const {
  Character* character = getCharacter();
  if (!character) return;
  const StringI key(name);
  character->setMemberBySlot(character->getTraitIdByName(key), key, value);
}

ASValue CharacterHandle::getMember(const String& name) const {
  ASValue value;
  Character* character = getCharacter();
  if (!character) return value;
  const StringI key(name);
  character->getMemberBySlot(character->getTraitIdByName(key), key, &value);
  return value;
}

bool CharacterHandle::gotoAndPlay(const char* label) const {
  Sprite* clip = asSprite(getCharacter());
  // The play state changes only after the jump succeeds; an unknown label leaves it as it was.
  if (!clip || !label || !clip->gotoLabel(String(label))) return false;
  clip->setPlayState(Sprite::kPlaying);
  return true;
}

bool CharacterHandle::gotoAndStop(const char* label) const {
  Sprite* clip = asSprite(getCharacter());
  if (!clip || !label || !clip->gotoLabel(String(label))) return false;
  clip->setPlayState(Sprite::kStopped);
  return true;
}

void CharacterHandle::setVisible(bool visible) const {
  if (Character* character = getCharacter()) character->setVisible(visible);
}

bool CharacterHandle::isEnabled() const {
  Character* character = getCharacter();
  return character && character->isEnabled();
}

// Acts on sprites only, while isEnabled asks whatever character is found.
void CharacterHandle::setEnabled(bool enabled) const {
  if (Sprite* clip = asSprite(getCharacter())) clip->setStandardMember(kMemberEnabledId, ASValue(enabled));
}

void CharacterHandle::setMatrix(const Matrix& matrix) const {
  if (Character* character = getCharacter()) character->setMatrix(matrix);
}

void CharacterHandle::setPosition(const Point& position) const {
  Character* character = getCharacter();
  if (!character) return;
  const Matrix& current = character->getMatrix();
  Matrix placed;
  // Rebuilt from scale and rotation alone, then given the new translation.
  placed.setScaleRotation(current.xScale(), current.yScale(), current.rotation());
  // A coordinate that is NaN or infinite becomes 0: (NaN, 20) places the character at (0, 20).
  placed.m[0][2] = std::isfinite(position.x) ? position.x : 0;
  placed.m[1][2] = std::isfinite(position.y) ? position.y : 0;
  character->setMatrix(placed);
}

void CharacterHandle::dispatchEvent(const String& type, const NamedValue* values, int count) const {
  Character* character = getCharacter();
  Player* player = character ? character->getPlayer() : nullptr;
  if (!player) return;
  ASObject* prepared = player->as3Engine().prepareEvent(type);
  if (!prepared || !prepared->is(kClassEvent)) return;
  // Keeps the event alive through the listeners, since it is still used after they return.
  smart_ptr<ASEvent> event(static_cast<ASEvent*>(prepared));
  // A negative count reads up to the first entry with an empty name. Such an entry also ends a
  // counted list: with count 5 and the third name empty, two values are set.
  for (int i = 0; values && (count < 0 || i < count); ++i) {
    const NamedValue& entry = values[i];
    if (entry.name.length() == 0) break;
    const StringI name(entry.name);
    // A name that is not a standard member of the event is stored as an ordinary member.
    if (!setStandardMemberByName(event.get(), name, entry.value)) event->setMember(name, entry.value);
  }
  character->dispatchEvent(event.get());
  // The event object is shared by every notification: the next one starts without these.
  event->clearMembers();
}

void CharacterHandle::setText(const String& text) const {
  Character* character = getCharacter();
  if (!character || !character->is(kClassTextField)) return;
  ASValue value;
  value.setString(text);
  character->setStandardMember(kMemberTextId, value);
}

void CharacterHandle::preloadGlyphs() const {
  Character* character = getCharacter();
  if (character && character->is(kClassTextField)) character->preloadGlyphs();
}

Matrix4 CharacterHandle::get3DMatrix() const {
  Character* character = getCharacter();
  if (!character || !character->is(kClassMovieClipId)) return Matrix4::identity();
  return character->getConcatenated3DMatrix();
}

Matrix CharacterHandle::getMatrix() const {
  Character* character = getCharacter();
  return character ? character->getWorldMatrix() : Matrix();
}

// Reads the world matrix, whereas setPosition writes the character's own. Under an unscaled,
// unrotated parent at x 100, a child set to x 10 reads back as 110.
Point CharacterHandle::getPosition() const {
  const Matrix world = getMatrix();
  return Point{world.m[0][2], world.m[1][2]};
}

Rect CharacterHandle::getBounds() const {
  Character* character = getCharacter();
  if (!character) return Rect{0, 0, 0, 0};
  Rect bounds;
  character->getScreenBounds(&bounds);
  return bounds;
}

Rect CharacterHandle::getWorldBounds() const {
  Character* character = getCharacter();
  if (!character) return Rect{0, 0, 0, 0};
  Rect bounds;
  character->getScreenBounds(&bounds);
  // The bounds come in the parent's space, and its world matrix carries them to the stage: 10 to
  // 30 under a parent merely shifted by 100 becomes 110 to 130. Without a parent they equal
  // getBounds.
  if (Character* parent = character->getParent()) bounds = bounds.transformedBounds(parent->getWorldMatrix());
  return bounds;
}

}  // namespace flinta
