#pragma once

// Buttons: the definition read from DefineButton, DefineButton2 and DefineButtonSound (the
// records of what shows in which state, the condition actions and four transition sounds), and
// the placed button, which makes one child per record, shows those of its state, is hit through
// its hit records, and on pointer and key events changes state, plays its transition sound and
// hands the matching action blocks to its parent.

#include <cstdint>

#include "libs/flinta/action_buffer.h"
#include "libs/flinta/array.h"
#include "libs/flinta/character.h"
#include "libs/flinta/character_def.h"
#include "libs/flinta/filters.h"
#include "libs/flinta/sound.h"

namespace flinta {

class MovieDefinitionSub;
class Stream;

inline constexpr int kClassButtonDefinition = 9;

struct button_record {
  bool hasBlendMode = false;
  bool hasFilterList = false;
  bool hitState = false;
  bool downState = false;
  bool overState = false;
  bool upState = false;
  int32_t characterId = 0;
  // Resolved on first use.
  CharacterDef* characterDef = nullptr;
  int32_t depth = 0;
  Matrix matrix;
  CxForm cxform;
  Effect effect;
  int32_t blendMode = 0;

  // False at the end record (a flags byte of 0).
  bool read(Stream* stream, int tagType);
  // Whether the record shows in a button state (0 up, 1 down, 2 over).
  bool showsIn(int state) const;
};

struct button_action {
  // Condition bits of the pointer events, and the key code in bits 9 to 15.
  enum Condition : uint32_t {
    kRollOver = 1,
    kRollOut = 2,
    kPress = 4,
    kRelease = 8,
    kDragOut = 16,
    kDragOver = 32,
    kReleaseOutside = 64,
  };
  uint32_t conditions = 0;
  array<ActionBuffer> actions;

  int keyCode() const { return static_cast<int>((conditions >> 9) & 0x7F); }
};

struct button_sound_info {
  uint16_t soundId = 0;
  SoundSample* sample = nullptr;
  bool noMultiple = false;
  bool stop = false;
  bool hasEnvelope = false;
  bool hasLoops = false;
  bool hasOutPoint = false;
  bool hasInPoint = false;
  uint32_t inPoint = 0;
  uint32_t outPoint = 0;
  uint16_t loopCount = 0;
  array<sound_envelope> envelope;
};

class button_character_definition : public CharacterDef {
 public:
  // The transitions of the four sound records, in the tag's order.
  enum Sound { kOverToUp = 0, kUpToOver = 1, kOverToDown = 2, kDownToOver = 3, kSoundCount = 4 };

  explicit button_character_definition(Player* player);
  ~button_character_definition() override;

  bool is(int classId) const override { return classId == kClassButtonDefinition || CharacterDef::is(classId); }
  Character* createCharacterInstance(Character* parent, int id) override;
  // Reads tag 7, 34 (the whole button) or 17 (its sounds) after the id.
  void read(Stream* stream, int tagType, MovieDefinitionSub* movie);

  bool trackAsMenu = false;
  array<button_record> records;
  array<button_action> buttonActions;
  // Null until a DefineButtonSound arrives.
  button_sound_info* sounds = nullptr;

 private:
  void readSounds(Stream* stream, MovieDefinitionSub* movie);
};

// The player's key code for a button's key condition code; -1 for codes that never match.
int buttonKeyCode(int conditionCode);

class button_character_instance : public Character {
 public:
  enum State { kUp = 0, kDown = 1, kOver = 2 };

  button_character_instance(Player* player, button_character_definition* definition, Character* parent, int id);
  ~button_character_instance() override;

  bool onEvent(const EventId& event) override;
  void advance(float seconds) override;
  Character* hitTestEntity(float x, float y) override;
  bool hitTest(float x, float y) override { return hitTestEntity(x, y) != nullptr; }
  void executeFrameTags(int frame, bool stateOnly) override;
  void display() override;
  void getBounds(Rect* out) override;
  CharacterDef* getDefinition() override;
  bool hasKeyPressHandler() override;
  bool isButtonLike() override { return true; }
  void markReferences() override;

  int state() const { return state_; }
  // The child of each record (null where the record was skipped).
  const array<smart_ptr<Character>>& recordCharacters() const { return characters_; }

 private:
  // Hands every action matching the predicate to the parent; true when any was.
  template <class Matches>
  bool runActions(Character* parent, Matches matches);
  void playTransitionSound(int eventId);

  smart_ptr<button_character_definition> definition_;
  array<smart_ptr<Character>> characters_;
  int32_t state_ = kUp;
};

}  // namespace flinta
