#include "libs/flinta/as3_types.h"

#include "libs/flinta/abc_def.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as_object.h"
#include "libs/flinta/character_def.h"
#include "libs/flinta/log.h"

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

ASClass::ASClass(const String& name, ASClass* base) : name_(name), base_(base) {}

ASClass::~ASClass() = default;

void ASClass::setInstanceInfo(std::unique_ptr<instance_info> info) {
  hasInstanceInfo_ = info != nullptr;
  ownedInfo_ = std::move(info);
  instanceInfo_ = ownedInfo_.get();
}

ASPackage* ASClass::package() const { return package_.get(); }

void ASClass::setPackage(ASPackage* package) { package_ = package; }

void ASClass::setAbc(abc_def* abc, int instanceIndex) {
  abc_ = abc;
  instanceIndex_ = instanceIndex;
  instanceInfo_ = abc ? abc->instance(instanceIndex) : nullptr;
  hasInstanceInfo_ = instanceInfo_ != nullptr;
}

bool ASClass::addInstanceTrait(const StringI& name, const ASValue& initialValue) {
  return instanceTraits_.push_back(InstanceTrait{name, initialValue});
}

void ASClass::initializeInstance(ASObject* object) {
  if (!object || object->hasSlotLayout()) return;
  object->setClass(this);
  if (!instanceInfo_) return;
  // The slots are sized once, by this class's layout; the bases' traits land in the same layout.
  if (!object->setSlotLayout(instanceInfo_, instanceInfo_->slotCount())) {
    logError("initializeInstance: no slots for an instance of %s\n", name_.c_str());
    return;
  }
  array<const ASClass*> chain;
  for (const ASClass* c = this; c; c = c->base()) {
    if (!chain.push_back(c)) return;
  }
  for (int i = chain.size() - 1; i >= 0; --i) {
    for (const InstanceTrait& trait : chain[i]->instanceTraits_) {
      const int traitId = instanceInfo_->getTraitIdByName(trait.name);
      const int slot = traitId >= 0 ? instanceInfo_->getSlotIndex(traitId) : -1;
      if (slot < 0 || !object->setSlotValue(slot, trait.initialValue)) object->setMember(trait.name, trait.initialValue);
    }
  }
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
