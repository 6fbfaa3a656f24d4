#include "libs/flinta/as3_types.h"

#include "libs/flinta/as_object.h"
#include "libs/flinta/character_def.h"

namespace flinta {

bool ASClass::derivesFrom(const ASClass* cls) const {
  for (const ASClass* c = this; c; c = c->base()) {
    if (c == cls) return true;
  }
  return false;
}

void ASClass::bindDefinition(int id, CharacterDef* definition) {
  definitionId_ = id;
  definition_ = definition;
}

void ASClass::initializeInstance(ASObject* object) {
  if (!object || object->hasSlotLayout()) return;
  // The slots of a bytecode class's instance traits are laid out by its instance description,
  // which the bytecode reader supplies; native classes have none.
  object->setClass(this);
}

int ObjectInfo::getSlotIndex(int traitId) const {
  int index = -1;
  return slotByTrait_.get(traitId, &index) ? index : -1;
}

int ObjectInfo::getTraitIdByName(const StringI& name) const {
  int id = -1;
  return traitByName_.get(name, &id) ? id : -1;
}

void ObjectInfo::addSlot(int traitId, const StringI& name) {
  slotByTrait_.set(traitId, slotCount_++);
  if (!name.empty()) traitByName_.set(name, traitId);
}

void ObjectInfo::addTraitName(int traitId, const StringI& name) {
  if (!name.empty()) traitByName_.set(name, traitId);
}

int instance_info::getSharedSlotIndex(int traitId) const {
  int index = -1;
  return sharedByTrait_.get(traitId, &index) ? index : -1;
}

const ASValue* instance_info::sharedSlot(int index) const {
  return index >= 0 && index < shared_.size() ? &shared_[index] : nullptr;
}

void instance_info::addSharedSlot(int traitId, const StringI& name, const ASValue& value) {
  sharedByTrait_.set(traitId, shared_.size());
  shared_.push_back(value);
  addTraitName(traitId, name);
}

}  // namespace flinta
