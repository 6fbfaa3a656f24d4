/*
 * Turns button tags into definitions and runs the buttons placed from them. The loaders read
 * records, condition actions and transition sounds into a definition that its instances then
 * share. Building an instance fills a child list with the same indexes as the records, so a state
 * can be matched to its children when advancing, drawing and measuring. A pointer event first sets
 * the state, then plays the sound, then runs the matching actions in the parent. Hit testing uses
 * the definition's hit records instead of the children, and relies on the character definitions
 * looked up while an instance was built.
 */
#include "libs/flinta/button.h"

#include <algorithm>
#include <new>

#include "libs/flinta/drag.h"
#include "libs/flinta/log.h"
#include "libs/flinta/movie_definition.h"
#include "libs/flinta/stream.h"
#include "libs/flinta/tag_loaders.h"

namespace flinta {
namespace {

// Event ids, not condition bits: press is 3 lower here than button_action::kPress, which is 4.
// onEvent translates between the two numberings.
enum ButtonEvent {
  kEventPress = 1,
  kEventRelease = 2,
  kEventReleaseOutside = 3,
  kEventRollOver = 4,
  kEventRollOut = 5,
  kEventDragOver = 6,
  kEventDragOut = 7,
  kEventKeyPress = 8,
};

// DefineButton's one action runs on release.
constexpr uint32_t kDefineButtonConditions = button_action::kRelease;

// The button definitions whose instances are being built, innermost last: a record naming one of
// them would build without end.
array<const button_character_definition*>& instantiationChain() {
  // One list for the whole process, shared by nested constructor calls. The instance constructor
  // pushes its definition before building children and pops it afterwards, so any new way out
  // between the two must pop as well.
  static array<const button_character_definition*> chain;
  return chain;
}

bool onChain(const CharacterDef* definition) {
  for (const button_character_definition* d : instantiationChain()) {
    if (d == definition) return true;
  }
  return false;
}

}  // namespace

// Codes from 32 to 127 pass unchanged, so 65 stays 65; lower ones go through the table, so 1
// becomes 37. Codes outside 0 to 127 and the table's unused places give -1.
int buttonKeyCode(int code) {
  // Condition codes below 32 name special keys.
  static constexpr int kSpecialKeys[32] = {-1, 37, 39, 36, 35, 45, 46, -1, 8,  -1, -1, -1, -1, 13, 38, 40,
                                           34, 33, 9,  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  if (code < 0 || code > 127) return -1;
  return code < 32 ? kSpecialKeys[code] : code;
}

// Fields are read in tag order, since each read moves the stream. Flags of 0x09, for example, mean
// a record that is both hit area and up state. For DefineButton the colour transform, filters and
// blend mode keep their defaults, even when their flag bits are set.
bool button_record::read(Stream* stream, int tagType) {
  const uint8_t flags = stream->readU8();
  if (flags == 0) return false;
  hasBlendMode = flags & 0x20;
  hasFilterList = flags & 0x10;
  hitState = flags & 0x08;
  downState = flags & 0x04;
  overState = flags & 0x02;
  upState = flags & 0x01;
  characterId = stream->readU16();
  characterDef = nullptr;
  depth = stream->readU16();
  stream->readMatrix(&matrix);
  if (tagType == kTagDefineButton2) {
    stream->readCxForm(&cxform, true);
    if (hasFilterList) readFilterList(stream, &effect);
    if (hasBlendMode) blendMode = stream->readU8();
  }
  return true;
}

// The hit state has no case here: a record with that flag alone is not drawn and serves
// hitTestEntity only.
bool button_record::showsIn(int state) const {
  switch (state) {
    case button_character_instance::kUp:
      return upState;
    case button_character_instance::kDown:
      return downState;
    case button_character_instance::kOver:
      return overState;
    default:
      return false;
  }
}

button_character_definition::button_character_definition(Player* player) : CharacterDef(player) {}

button_character_definition::~button_character_definition() {
  // The sound array is a raw block filled by placement new in readSounds, so its elements are
  // destroyed one by one before the block is freed; delete[] would not match the allocation.
  if (sounds) {
    for (int i = 0; i < kSoundCount; ++i) sounds[i].~button_sound_info();
    freeMemory(sounds);
  }
}

Character* button_character_definition::createCharacterInstance(Character* parent, int id) {
  // Without a player the result is null, which the instance constructor treats like any other
  // child that could not be made.
  Player* player = getPlayer();
  return player ? new button_character_instance(player, this, parent, id) : nullptr;
}

void button_character_definition::read(Stream* stream, int tagType, MovieDefinitionSub* movie) {
  if (tagType == kTagDefineButtonSound) {
    readSounds(stream, movie);
    return;
  }
  const int end = stream->getTagEndPosition();
  int offsetField = 0;
  int actionOffset = 0;
  if (tagType == kTagDefineButton2) {
    trackAsMenu = stream->readU8() != 0;
    // The action offset counts from the offset field itself, so the field's position is noted
    // before it is read. A field at 100 holding 40 puts the first action at 140.
    offsetField = stream->getPosition();
    actionOffset = stream->readU16();
  }
  // The end record normally stops the loop; the position test stops it when a tag ends without
  // one.
  while (stream->getPosition() < end) {
    button_record record;
    if (!record.read(stream, tagType)) break;
    if (!records.push_back(record)) return;
  }
  // DefineButton has neither offset nor conditions: its one action block follows the end record
  // directly, where the loop above left the stream.
  if (tagType == kTagDefineButton) {
    button_action action;
    action.conditions = kDefineButtonConditions;
    ActionBuffer block;
    block.read(stream);
    action.actions.push_back(block);
    buttonActions.push_back(action);
    return;
  }
  if (actionOffset == 0) return;
  stream->setPosition(offsetField + actionOffset);
  while (stream->getPosition() < end) {
    const int start = stream->getPosition();
    const int size = stream->readU16();
    button_action action;
    action.conditions = stream->readU16();
    ActionBuffer block;
    block.read(stream);
    action.actions.push_back(block);
    if (!buttonActions.push_back(action)) return;
    // The size leads from the start of this action to the next: start 140 and size 30 continue at
    // 170. A size of 0 marks the last action, and would otherwise read the same one again.
    if (size == 0 || stream->getPosition() >= end) break;
    stream->setPosition(start + size);
  }
}

// The array is made at the first sound tag and reused by a later one. When the allocation fails,
// sounds stays null and the button is silent.
void button_character_definition::readSounds(Stream* stream, MovieDefinitionSub* movie) {
  if (!sounds) {
    sounds = static_cast<button_sound_info*>(allocMemory(sizeof(button_sound_info) * kSoundCount));
    if (!sounds) return;
    for (int i = 0; i < kSoundCount; ++i) new (sounds + i) button_sound_info();
  }
  for (int i = 0; i < kSoundCount; ++i) {
    button_sound_info& info = sounds[i];
    info.soundId = stream->readU16();
    // A sound id of 0 is stored as two bytes with no sound info after it, so nothing more may be
    // read for this transition.
    if (info.soundId == 0) continue;
    info.sample = movie ? movie->getSoundSample(info.soundId) : nullptr;
    // The 2 skipped bits and the 6 flags fill one byte, which leaves the stream aligned for the
    // whole-byte reads that follow. The flags name the out point before the in point, but the
    // values come in the opposite order.
    stream->readUInt(2);
    info.stop = stream->readUInt(1);
    info.noMultiple = stream->readUInt(1);
    info.hasEnvelope = stream->readUInt(1);
    info.hasLoops = stream->readUInt(1);
    info.hasOutPoint = stream->readUInt(1);
    info.hasInPoint = stream->readUInt(1);
    if (info.hasInPoint) info.inPoint = stream->readS32();
    if (info.hasOutPoint) info.outPoint = stream->readS32();
    if (info.hasLoops) info.loopCount = stream->readU16();
    if (info.hasEnvelope) {
      const int count = stream->readU8();
      // The tag end bounds the loop as well as the count, so a count too large for the tag does
      // not read on into the next one.
      for (int k = 0; k < count && stream->getPosition() < stream->getTagEndPosition(); ++k) {
        sound_envelope point;
        point.mark44 = stream->readS32();
        point.level0 = stream->readU16();
        point.level1 = stream->readU16();
        info.envelope.push_back(point);
      }
    }
  }
}

// Instances.

button_character_instance::button_character_instance(Player* player, button_character_definition* definition,
                                                     Character* parent, int id)
    : Character(player, parent, id, kKindButton), definition_(definition) {
  // The list gets its full length first, so that child i belongs to record i even when records are
  // skipped. If that fails it may be shorter than the records, which is why the loops that use
  // both test both sizes.
  const array<button_record>& records = definition->records;
  if (!characters_.resize(records.size())) return;
  CharacterDef* dictionaryDef = getMovieDefinition();
  MovieDefinitionSub* dictionary = dictionaryDef && dictionaryDef->is(kClassMovieDefinitionSub)
                                       ? static_cast<MovieDefinitionSub*>(dictionaryDef)
                                       : nullptr;
  if (!instantiationChain().push_back(definition)) return;
  for (int i = 0; i < records.size(); ++i) {
    button_record& record = definition->records[i];
    // The found definition is kept in the shared record, so later instances skip the search;
    // hitTestEntity depends on it too. A failed search leaves null and is tried again by the next
    // instance.
    if (!record.characterDef && dictionary) record.characterDef = dictionary->getCharacterDef(record.characterId);
    CharacterDef* shown = record.characterDef;
    // A record without a definition, or naming a button being built on this chain, is skipped.
    if (!shown || onChain(shown)) continue;
    smart_ptr<Character> child = shown->createCharacterInstance(this, id);
    if (!child) continue;
    child->setMatrix(record.matrix);
    child->setCxForm(record.cxform);
    characters_[i] = child;
  }
  instantiationChain().pop_back();
}

button_character_instance::~button_character_instance() = default;

CharacterDef* button_character_instance::getDefinition() { return definition_.get(); }

// Runs the matching blocks in definition order, in the parent's context. The result tells whether
// any action matched, not what its script did.
template <class Matches>
bool button_character_instance::runActions(Character* parent, Matches matches) {
  bool ran = false;
  for (button_action& action : definition_->buttonActions) {
    if (!matches(action)) continue;
    parent->executeActionBuffers(&action.actions);
    ran = true;
  }
  return ran;
}

// Press, release, roll over and roll out each have a sound; the remaining events change the state
// silently. The stop flag makes the record end the sound's playback instead of starting it.
void button_character_instance::playTransitionSound(int eventId) {
  SoundHandler* handler = enabledSoundHandler();
  if (!definition_->sounds || !handler) return;
  int record = -1;
  switch (eventId) {
    case kEventPress:
      record = button_character_definition::kOverToDown;
      break;
    case kEventRelease:
      record = button_character_definition::kDownToOver;
      break;
    case kEventRollOver:
      record = button_character_definition::kUpToOver;
      break;
    case kEventRollOut:
      record = button_character_definition::kOverToUp;
      break;
    default:
      return;
  }
  const button_sound_info& info = definition_->sounds[record];
  // A sound id whose sample is missing plays nothing.
  if (info.soundId == 0 || !info.sample) return;
  if (info.stop) {
    handler->stopSound(info.sample->handle());
  } else {
    handler->playSound(info.sample->handle(), info.loopCount);
  }
}

bool button_character_instance::onEvent(const EventId& event) {
  // The scripts run below may remove this button or its parent from the tree. These three
  // references keep the objects, and the action array being walked, alive until the method
  // returns.
  smart_ptr<button_character_instance> self(this);
  smart_ptr<Character> parent(getParent());
  smart_ptr<button_character_definition> definition(definition_);
  if (!parent || !definition) return false;

  // A key press changes no state and plays no sound. One action can carry both kinds of condition:
  // 0x0208 has the release bit 8 and key code 1, so it runs on release and on key 37.
  if (event.id == kEventKeyPress) {
    return runActions(parent.get(), [&event](const button_action& action) {
      return action.keyCode() != 0 && buttonKeyCode(action.keyCode()) == event.keyCode;
    });
  }
  uint32_t condition = 0;
  switch (event.id) {
    case kEventPress:
      state_ = kDown;
      condition = button_action::kPress;
      break;
    case kEventRelease:
      state_ = kOver;
      condition = button_action::kRelease;
      break;
    case kEventReleaseOutside:
      state_ = kUp;
      condition = button_action::kReleaseOutside;
      break;
    case kEventRollOver:
      state_ = kOver;
      condition = button_action::kRollOver;
      break;
    case kEventRollOut:
      state_ = kUp;
      condition = button_action::kRollOut;
      break;
    case kEventDragOver:
      state_ = kDown;
      condition = button_action::kDragOver;
      break;
    case kEventDragOut:
      state_ = kOver;
      condition = button_action::kDragOut;
      break;
    default:
      return false;
  }
  // The new state is already stored here, so a script that looks at the button sees the state
  // after the event.
  playTransitionSound(event.id);
  return runActions(parent.get(), [condition](const button_action& action) { return (action.conditions & condition) != 0; });
}

void button_character_instance::advance(float seconds) {
  // The drag comes first because it may move the button; the world values are refreshed from the
  // new placement before the children advance.
  dragUpdate(this);
  updateMatrices();
  const array<button_record>& records = definition_->records;
  for (int i = 0; i < characters_.size() && i < records.size(); ++i) {
    Character* child = characters_[i].get();
    if (!child) continue;
    if (records[i].showsIn(state_)) {
      // The button's own: no display list holds it.
      child->runAdvance(seconds);
    } else {
      // A hidden child is not advanced, but must still be marked, or the collector could take it
      // before its state is shown again.
      child->markReachable();
    }
  }
}

// Children are drawn in record order; the depth of a record is not consulted. The callback runs
// last, on top of them, and is skipped with an invisible button.
void button_character_instance::display() {
  if (!isVisible()) return;
  const array<button_record>& records = definition_->records;
  for (int i = 0; i < characters_.size() && i < records.size(); ++i) {
    Character* child = characters_[i].get();
    if (child && records[i].showsIn(state_)) child->display();
  }
  runDisplayCallback();
}

// The point goes from the parent's space into the button's, then into each record's: with a record
// placed at x 100, a local x of 130 is tested as 30. The button itself is returned, whichever
// record was hit and whatever the current state.
Character* button_character_instance::hitTestEntity(float x, float y) {
  if (!isVisible()) return nullptr;
  Matrix inverse;
  inverse.setInverse(getMatrix());
  const Point local = inverse.transform(Point{x, y});
  for (button_record& record : definition_->records) {
    if (record.characterId < 0 || !record.hitState || !record.characterDef) continue;
    Matrix recordInverse;
    recordInverse.setInverse(record.matrix);
    const Point p = recordInverse.transform(local);
    if (record.characterDef->pointTestLocal(p.x, p.y)) return this;
  }
  return nullptr;
}

// Every child gets the call, including those hidden in the current state.
void button_character_instance::executeFrameTags(int frame, bool stateOnly) {
  for (const smart_ptr<Character>& child : characters_) {
    if (child) child->executeFrameTags(frame, stateOnly);
  }
}

// Joins the children shown in the current state, then applies the button's own matrix. With no
// records the caller's rectangle is left untouched; with no measurable child the inverted start
// values go out untransformed, as empty bounds.
void button_character_instance::getBounds(Rect* out) {
  const array<button_record>& records = definition_->records;
  if (records.empty()) return;
  Rect all{3.4028235e38f, -3.4028235e38f, 3.4028235e38f, -3.4028235e38f};
  for (int i = 0; i < characters_.size() && i < records.size(); ++i) {
    Character* child = characters_[i].get();
    if (!child || !records[i].showsIn(state_)) continue;
    Rect r;
    child->getScreenBounds(&r);
    if (r.x_max < r.x_min || r.y_max < r.y_min) continue;
    all.x_min = std::min(all.x_min, r.x_min);
    all.x_max = std::max(all.x_max, r.x_max);
    all.y_min = std::min(all.y_min, r.y_min);
    all.y_max = std::max(all.y_max, r.y_max);
  }
  *out = all.x_max < all.x_min ? all : all.transformedBounds(getMatrix());
}

bool button_character_instance::hasKeyPressHandler() {
  for (const button_action& action : definition_->buttonActions) {
    if (action.keyCode() != 0) return true;
  }
  return false;
}

void button_character_instance::markReferences() {
  Character::markReferences();
  for (const smart_ptr<Character>& child : characters_) {
    if (child) child->markReachable();
  }
}

void defineButtonLoader(Stream* stream, int tagType, MovieDefinitionSub* definition) {
  const int id = stream->readU16();
  // The reference owns the new definition while it is read; addCharacter then receives it filled.
  smart_ptr<button_character_definition> button = new button_character_definition(definition->getPlayer());
  button->read(stream, tagType, definition);
  definition->addCharacter(id, button.get());
}

void defineButtonSoundLoader(Stream* stream, int tagType, MovieDefinitionSub* definition) {
  const int id = stream->readU16();
  // The button must already be in the dictionary, so its own tag has to come before this one.
  CharacterDef* found = definition->getCharacterDef(id);
  // Only a button takes button sounds.
  if (!found || !found->is(kClassButtonDefinition)) {
    logError("DefineButtonSound: character %d is not a button; the tag is skipped\n", id);
    return;
  }
  static_cast<button_character_definition*>(found)->read(stream, tagType, definition);
}

}  // namespace flinta
