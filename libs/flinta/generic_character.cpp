/*
 * Places one shared definition on the display list: drawing and hit tests go to the definition,
 * while the character supplies position and visibility. Without a definition it draws nothing and
 * is not hit.
 */
#include "libs/flinta/generic_character.h"

namespace flinta {

GenericCharacter::GenericCharacter(Player* player, CharacterDef* definition, Character* parent, int id)
    : Character(player, parent, id, kKindGeneric), definition_(definition) {}

GenericCharacter::~GenericCharacter() = default;

Character* GenericCharacter::hitTestEntity(float x, float y) {
  if (!definition_) return nullptr;
  Matrix inverse;
  // The point arrives in the parent's space; the inverse takes it into the definition's.
  inverse.setInverse(getMatrix());
  const Point local = inverse.transform(Point{x, y});
  return definition_->pointTestLocal(local.x, local.y) ? this : nullptr;
}

void GenericCharacter::display() {
  if (!isVisible() || !definition_) return;
  updateMatrices();
  definition_->display(this);
  runDisplayCallback();
}

CharacterDef* GenericCharacter::getDefinition() { return definition_.get(); }

void GenericCharacter::advance(float seconds) {
  (void)seconds;
  // Nothing here changes with time, so the character asks for no further advances.
  setNeedsAdvance(false);
}

}  // namespace flinta
