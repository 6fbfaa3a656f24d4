/*
 * Answers and sets the stage's computed members by passing them to the movie's root or to the
 * player's controller, and leaves the rest to Sprite. Sizes, scale mode and alignment go through
 * the root, while focus goes through cursor 0 of the controller. Either may be absent, so each
 * path checks for null first.
 */
#include "libs/flinta/stage_clip.h"

#include <cstring>

#include "libs/flinta/movie_controller.h"
#include "libs/flinta/player.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite_definition.h"
#include "libs/flinta/standard_members.h"

namespace flinta {

namespace {

// These values must equal the ids that the standard member table gives the same names, for example
// "stageWidth" 64 and "focus" 100.
enum StageMember : int {
  kMemberStageWidth = 64,
  kMemberStageHeight = 65,
  kMemberScaleMode = 66,
  kMemberAlign = 67,
  kMemberFocus = 100,
};

// The controller playing the stage's movie, null for a player without one.
MovieController* controllerOf(Player* player) {
  if (player == nullptr || player->owner == nullptr) return nullptr;
  // The static_cast relies on the owner being a Vistelle; the dynamic_cast then yields null when
  // that object is not a MovieController.
  return dynamic_cast<MovieController*>(static_cast<Vistelle*>(player->owner));
}

}  // namespace

// Looks for capital letters anywhere in the text, with B winning over T and L over R. "TL" gives 2
// | 0x10 = 0x12, and "BR" gives 1 | 0x20 = 0x21.
uint32_t stageAlignFlags(const String& text) {
  const char* chars = text.c_str();
  uint32_t flags = 0;
  if (std::strchr(chars, 'B')) {
    flags = 1;
  } else if (std::strchr(chars, 'T')) {
    flags = 2;
  }
  if (std::strchr(chars, 'L')) {
    flags |= 0x10;
  } else if (std::strchr(chars, 'R')) {
    flags |= 0x20;
  }
  return flags;
}

ASStage::ASStage(Player* player)
    : Sprite(player, smart_ptr<SpriteDefinition>(new SpriteDefinition(player, nullptr)).get(), nullptr, nullptr, -1) {
  setName(String("stage"));
  // The qualified call runs Character's own version, bypassing any override.
  Character::setOnStage(true);
}

ASObject* ASStage::create(Player* player) { return new ASStage(player); }

bool ASStage::is(int classId) const { return classId == kClassStage || Sprite::is(classId); }

bool ASStage::getStandardMember(int memberId, ASValue* out) {
  Root* root = getRoot();
  switch (memberId) {
    case kMemberWidth:
    case kMemberHeight:
    case kMemberStageWidth:
    case kMemberStageHeight: {
      if (!root) return false;
      const bool wide = memberId == kMemberWidth || memberId == kMemberStageWidth;
      // Just the two stage sizes follow the viewport, and only in the no-scale mode; width and
      // height give the movie's frame size in every mode.
      const bool viewport = (memberId == kMemberStageWidth || memberId == kMemberStageHeight) &&
                            root->scaleMode() == Root::kNoScale;
      if (viewport) {
        out->setNumber(wide ? root->displayViewport().width : root->displayViewport().height);
      } else {
        out->setNumber(wide ? root->getWidthPixels() : root->getHeightPixels());
      }
      return true;
    }
    case kMemberScaleMode: {
      const int mode = root ? root->scaleMode() : 0;
      const char* name = mode == Root::kFit ? "SHOW_ALL" : mode == Root::kFill ? "NO_BORDER" : "EXACT_FIT";
      out->setString(name);
      return true;
    }
    case kMemberFocus: {
      MovieController* controller = controllerOf(getPlayer());
      const MovieController::Cursor* cursor = controller ? controller->getCursor(0) : nullptr;
      // Without a controller or a cursor 0 the answer is a null object, and the member still
      // counts as found.
      out->setObject(cursor ? cursor->focus.get() : nullptr);
      return true;
    }
    default:
      return Sprite::getStandardMember(memberId, out);
  }
}

const StandardAccessor* ASStage::standardAccessor(int memberId) const {
  if (memberId == kMemberWidth || memberId == kMemberHeight) return nullptr;
  return Sprite::standardAccessor(memberId);
}

bool ASStage::setStandardMember(int memberId, const ASValue& value) {
  switch (memberId) {
    case kMemberAlign:
      // The root gets the flags, then Sprite also receives the original value and decides the
      // result.
      if (Root* root = getRoot()) root->setAlign(stageAlignFlags(value.convertToString()));
      return Sprite::setStandardMember(memberId, value);
    case kMemberFocus: {
      ASObject* object = value.toObject();
      // A value that is not a character becomes null, which is passed on as the new focus rather
      // than ignored.
      Character* character = object && object->is(kClassCharacter) ? static_cast<Character*>(object) : nullptr;
      if (MovieController* controller = controllerOf(getPlayer())) controller->setCursorFocus(0, character);
      return true;
    }
    default:
      return Sprite::setStandardMember(memberId, value);
  }
}

}  // namespace flinta
