#include "libs/flinta/as3_engine.h"

#include "libs/flinta/player.h"

namespace flinta {

int AS3Engine::getStringId(const String& text, bool share) {
  const String* interned = player_->permanentStrings().get(text);
  if (!interned) return -1;
  int id = -1;
  if (share && idByString_.get(StringPointer{interned}, &id)) return id;
  id = strings_.size();
  if (!strings_.push_back(interned)) return -1;
  // The first id of a text is the one shared look-ups find.
  if (!idByString_.contains(StringPointer{interned})) idByString_.add(StringPointer{interned}, id);
  return id;
}

const String* AS3Engine::stringById(int id) const {
  return id >= 0 && id < strings_.size() ? strings_[id] : nullptr;
}

ASObject* AS3Engine::getPackage(const String& name, bool create) {
  (void)name;
  (void)create;
  return nullptr;
}

ASClass* AS3Engine::getClass(const String& package, const String& name, bool initialize) {
  (void)package;
  (void)name;
  (void)initialize;
  return nullptr;
}

ASObject* AS3Engine::createObject(const String& package, const String& name) {
  (void)package;
  (void)name;
  return nullptr;
}

ASObject* AS3Engine::createEvent(const String& type) {
  (void)type;
  return nullptr;
}

ASObject* AS3Engine::prepareEvent(const String& type) {
  (void)type;
  return nullptr;
}

}  // namespace flinta
