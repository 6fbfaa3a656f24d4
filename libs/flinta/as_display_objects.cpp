#include "libs/flinta/as_display_objects.h"

#include "libs/flinta/canvas.h"
#include "libs/flinta/character.h"
#include "libs/flinta/sprite.h"

namespace flinta {

ASGraphics::ASGraphics(Player* player, Sprite* owner) : ASObject(player), canvas_(new Canvas(player)) {
  if (!owner) return;
  const int depth = owner->getNextHighestDepth();
  if (depth < 0) return;
  character_ = canvas_->createCharacterInstance(owner, 0);
  if (character_ && !owner->displayList().add(character_.get(), depth, true, nullptr, nullptr, nullptr, 0, 0)) {
    character_ = nullptr;
  }
}

ASGraphics::~ASGraphics() = default;

void ASGraphics::clearRefs(int32_t stamp) {
  ASObject::clearRefs(stamp);
  if (character_ && character_->stamp() < stamp) character_ = nullptr;
}

void ASGraphics::markReferences() {
  ASObject::markReferences();
  if (character_) character_->markReachable();
}

}  // namespace flinta
