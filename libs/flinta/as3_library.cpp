/*
 * Builds native classes and their members out of C++ callbacks, each wrapped in a new
 * ASCppFunction. A package builder can make a class with makeNativeClass and then hang constants
 * and methods on it. At start-up initLibrary runs the four builders and registers what they
 * return.
 */
#include "libs/flinta/as3_library.h"

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/player.h"

namespace flinta {

ASClass* makeNativeClass(Player* player, const char* name, ASClass::NewOp newOp, NativeCallback constructor,
                         ASClass* base, bool pooled) {
  // Stays undefined when there is no constructor callback; the path without a base passes it on
  // even so.
  ASValue body;
  if (constructor) body.setObject(new ASCppFunction(nullptr, constructor));
  if (!base) return new ASClass(player, String(name), newOp, body, pooled);
  ASClass* cls = new ASClass(String(name), base, player);
  cls->setNewOp(newOp);
  cls->setNative(true);
  if (ASFunction* function = body.toFunction()) cls->setConstructor(function);
  return cls;
}

void addStringConstant(ASClass* cls, const char* name, const char* text) {
  Player* player = cls->getPlayer();
  // Null without a player or when the lookup gives nothing; the constant then takes the plain
  // text.
  const String* interned = player ? player->permanentStrings().get(String(text)) : nullptr;
  ASValue value;
  if (interned) {
    value.setString(*interned);
  } else {
    value.setString(text);
  }
  value.setFlags(kNotEnumerated | kReadOnly);
  cls->setMember(StringI(name), value);
}

void addNumberConstant(ASClass* cls, const char* name, double number) {
  ASValue value(number);
  value.setFlags(kNotEnumerated | kReadOnly);
  cls->setMember(StringI(name), value);
}

void addMethod(ASClass* cls, const char* name, NativeCallback callback) {
  ASValue function;
  function.setObject(new ASCppFunction(nullptr, callback));
  cls->addMember(String(name), function);
}

// The caller's count bounds the table, which needs no end marker; zero installs nothing.
void installMethods(ASObject* object, const NativeMethod* methods, int count) {
  for (int i = 0; i < count; ++i) {
    ASValue function;
    function.setObject(new ASCppFunction(nullptr, methods[i].callback));
    function.setFlags(kNotEnumerated);
    object->setMember(StringI(methods[i].name), function);
  }
}

// Each package is added before the next is built, so order matters to a builder that looks up
// earlier classes.
void AS3Engine::initLibrary() {
  addPackage(buildEventsPackage(player_));
  addPackage(buildDisplayPackage(player_));
  addPackage(buildUtilsPackage(player_));
  addPackage(buildGeomPackage(player_));
}

}  // namespace flinta
