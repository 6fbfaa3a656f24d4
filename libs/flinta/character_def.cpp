#include "libs/flinta/character_def.h"

#include "libs/flinta/player.h"

namespace flinta {

CharacterDef::CharacterDef(Player* player) : player_(player) {}

Character* CharacterDef::createCharacterInstance(Character* parent, int id) {
  Player* player = getPlayer();
  return player ? player->createGenericCharacter(this, parent, id) : nullptr;
}

}  // namespace flinta
