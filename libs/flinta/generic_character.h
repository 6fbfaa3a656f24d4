#pragma once

#include "libs/flinta/character.h"
#include "libs/flinta/character_def.h"

namespace flinta {

// A character that shows one definition (a shape, static text or a bitmap). Final: a display list
// calls its display directly, without its table of virtual functions (Character::kKindGeneric).
class GenericCharacter final : public Character {
 public:
  GenericCharacter(Player* player, CharacterDef* definition, Character* parent, int id);
  ~GenericCharacter() override;

  bool is(int classId) const override { return classId == kClassGenericCharacter || Character::is(classId); }
  Character* hitTestEntity(float x, float y) override;
  bool hitTest(float x, float y) override { return hitTestEntity(x, y) != nullptr; }
  void display() override;
  CharacterDef* getDefinition() override;
  void advance(float seconds) override;

 private:
  smart_ptr<CharacterDef> definition_;
};

}  // namespace flinta
