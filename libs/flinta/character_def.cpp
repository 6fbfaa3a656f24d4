/*
 * Creates characters from a definition and runs the class construction of new instances. Both
 * steps go through the player, which may be gone, so each checks it first.
 */
#include "libs/flinta/character_def.h"

#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/character.h"
#include "libs/flinta/movie_definition.h"
#include "libs/flinta/player.h"
#include "libs/flinta/sprite_definition.h"

namespace flinta {

CharacterDef::CharacterDef(Player* player) : player_(player) {}

Character* CharacterDef::createCharacterInstance(Character* parent, int id) {
  Player* player = getPlayer();
  return player ? player->createGenericCharacter(this, parent, id) : nullptr;
}

bool CharacterDef::constructInstance(Character* instance) {
  Player* player = getPlayer();
  if (!player || !instance) return false;
  if (player->isAS3()) {
    CharacterDef* movie = nullptr;
    if (is(kClassMovieDefImpl)) {
      movie = this;
    } else if (is(kClassSpriteDefinition)) {
      // A sprite's owner counts only when it is itself a full movie definition; otherwise no class
      // is bound.
      MovieDefinitionSub* owner = static_cast<SpriteDefinition*>(this)->owner();
      if (owner && owner->is(kClassMovieDefImpl)) movie = owner;
    }
    if (movie) movie->initClassInstance(instance);
    return true;
  }
  ASObject* cls = registeredClass();
  if (!cls || !cls->is(kClassFunction)) return false;
  ASEnvironment env(player);
  ASValue result;
  // The constructor gets no arguments, and whatever it leaves in result is dropped.
  static_cast<ASFunction*>(cls)->call(FunctionCall(&result, instance, &env, 0, env.topIndex(), "<constructor>"));
  return true;
}

}  // namespace flinta
