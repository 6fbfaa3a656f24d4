#include "game/online/bindings/binding_helpers.h"

#include "libs/flinta/as_environment.h"
#include "libs/flinta/player.h"
#include "libs/flinta/player_string.h"

namespace kovo::online_bindings {

flinta::smart_ptr<flinta::ASClass> BuildClass(flinta::Player* player, const char* name, flinta::ASClass* base,
                                              flinta::ASClass::NewOp newOp, std::initializer_list<Method> methods) {
  flinta::smart_ptr<flinta::ASClass> cls = new flinta::ASClass(flinta::String(name), base, player);
  cls->setNewOp(newOp);
  cls->setNative(true);
  for (const Method& method : methods) {
    flinta::ASValue value;
    value.setCppFunction(method.callback);
    cls->addMember(flinta::String(method.name), value);
    cls->setMember(flinta::StringI(flinta::String(method.name)), value);
  }
  return cls;
}

flinta::smart_ptr<flinta::ASPackage> BuildPackage(flinta::Player* player, const char* name,
                                                  std::initializer_list<ClassMaker> classes) {
  flinta::smart_ptr<flinta::ASPackage> package = new flinta::ASPackage(player, flinta::String(name));
  for (ClassMaker function : classes) {
    flinta::smart_ptr<flinta::ASClass> cls = function(player);
    if (cls) package->addClass(cls.get());
  }
  return package;
}

flinta::ASClass* FindClass(flinta::Player* player, const char* package, const char* name) {
  if (player == nullptr) return nullptr;
  return player->as3Engine().getClass(flinta::String(package), flinta::String(name), true);
}

flinta::Player* PlayerOf(const flinta::FunctionCall& call) {
  if (call.env != nullptr && call.env->getPlayer() != nullptr) return call.env->getPlayer();
  return call.thisObject != nullptr ? call.thisObject->getPlayer() : nullptr;
}

std::string Text(const flinta::FunctionCall& call, int index) {
  if (index >= call.argCount) return std::string();
  return std::string(call.arg(index).convertToString().c_str());
}

flinta::smart_ptr<flinta::ASObject> NewObject(flinta::Player* player, const char* package, const char* name) {
  flinta::ASClass* cls = FindClass(player, package, name);
  if (cls == nullptr) return nullptr;
  flinta::smart_ptr<flinta::ASObject> object = cls->createInstance(player);
  if (object == nullptr) return nullptr;
  cls->initializeInstance(object.get());
  return object;
}

}  // namespace kovo::online_bindings
