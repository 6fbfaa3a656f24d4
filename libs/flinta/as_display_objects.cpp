#include "libs/flinta/as_display_objects.h"

#include "libs/flinta/as3_library.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/canvas.h"
#include "libs/flinta/character.h"
#include "libs/flinta/sprite.h"

namespace flinta {
namespace {

constexpr int kMemberMatrix = 43;
constexpr int kMemberConcatenatedMatrix = 44;
constexpr int kMemberColorTransform = 45;
constexpr int kMemberConcatenatedColorTransform = 46;
constexpr int kClassSpriteId = 2;

}  // namespace

ASTransform::ASTransform(Player* player, Character* target) : ASObject(player) { bind(target); }

void ASTransform::bind(Character* target) {
  target_ = target;
  if (!target) return;
  Player* player = getPlayer();
  ASObject::setMember(StringI("colorTransform"), ASValue(new ASColorTransform(player, target->getCxForm())));
  ASObject::setMember(StringI("concatenatedColorTransform"),
                      ASValue(new ASColorTransform(player, target->getWorldCxForm())));
  ASObject::setMember(StringI("matrix"), ASValue(new ASMatrix(player, target->getMatrix())));
  ASObject::setMember(StringI("concatenatedMatrix"), ASValue(new ASMatrix(player, target->getWorldMatrix())));
  const OwnData* own = target->ownData();
  if (target->is(kClassSpriteId) && own && own->is3D) {
    ASObject::setMember(StringI("_z"), ASValue(static_cast<double>(own->z)));
    ASObject::setMember(StringI("_xrotation"), ASValue(static_cast<double>(own->xRotation)));
    ASObject::setMember(StringI("_yrotation"), ASValue(static_cast<double>(own->yRotation)));
  }
}

bool ASTransform::setStandardMember(int memberId, const ASValue& value) {
  Character* target = target_.get();
  ASObject* object = value.toObject();
  switch (memberId) {
    case kMemberMatrix:
      if (target && object && object->is(kClassMatrix)) {
        ASObject::setMember(StringI("matrix"), value);
        target->setMatrix(static_cast<ASMatrix*>(object)->matrix);
        if (Character* parent = target->getParent()) parent->setBoundsChanged(true);
      }
      return true;
    case kMemberColorTransform:
      if (target && object && object->is(kClassColorTransform)) {
        ASObject::setMember(StringI("colorTransform"), value);
        target->setCxForm(static_cast<ASColorTransform*>(object)->cxform);
        if (Character* parent = target->getParent()) parent->setBoundsChanged(true);
      }
      return true;
    case kMemberConcatenatedMatrix:
    case kMemberConcatenatedColorTransform:
      return true;  // read only
    default:
      return false;
  }
}

bool ASTransform::getStandardMember(int memberId, ASValue* out) {
  if (memberId == kMemberConcatenatedMatrix) return ASObject::getMember(StringI("concatenatedMatrix"), out);
  if (memberId != kMemberConcatenatedColorTransform) return false;
  if (!ASObject::getMember(StringI("concatenatedColorTransform"), out)) return false;
  ASObject* object = out->toObject();
  Character* target = target_.get();
  if (target && object && object->is(kClassColorTransform)) {
    static_cast<ASColorTransform*>(object)->cxform = target->getWorldCxForm();
  }
  return true;
}

void ASTransform::as2Constructor(const FunctionCall& call) {
  if (call.argCount != 1) return;
  ASObject* target = call.arg(0).toObject();
  Player* player = call.env ? call.env->getPlayer() : nullptr;
  if (!player || !target || !target->is(kClassCharacter)) {
    call.result->setObject(nullptr);
    return;
  }
  call.result->setObject(new ASTransform(player, static_cast<Character*>(target)));
}

namespace {

ASObject* newTransform(Player* player) { return new ASTransform(player, nullptr); }

void transformConstructor(const FunctionCall& call) {
  ASObject* self = call.thisObject;
  ASObject* target = call.arg(0).toObject();
  if (!self || !self->is(kClassTransform) || call.argCount != 1 || !target || !target->is(kClassCharacter)) return;
  static_cast<ASTransform*>(self)->bind(static_cast<Character*>(target));
}

}  // namespace

ASClass* buildTransformClass(Player* player) {
  return makeNativeClass(player, "Transform", newTransform, transformConstructor);
}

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
