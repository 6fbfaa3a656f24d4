/*
 * Carries a game callback into the movie as a function object: call passes the event on to the
 * owned callback, and member lookup tries the built-in function members before the base class.
 */
#include "game/ui/flash_callback.h"

#include <cinttypes>
#include <cstdio>

#include "libs/flinta/builtin_tables.h"

// The bound object's address goes to the base class as the listener's identity; a null callback
// gives 0.
FlashCallbackFunction::FlashCallbackFunction(flinta::Player* player, FlashCallback* callback)
    : ASHostCallback(player, reinterpret_cast<uintptr_t>(callback != nullptr ? callback->BoundObject() : nullptr)),
      callback_(callback) {}

FlashCallbackFunction::~FlashCallbackFunction() { delete callback_; }

bool FlashCallbackFunction::is(int classId) const {
  return classId == flinta::kClassHostCallback || classId == flinta::kClassObject || classId == flinta::kClassFunction ||
         classId == flinta::kClassCppFunction;
}

flinta::String FlashCallbackFunction::toString() {
  // Shared by all instances, so the text is copied into a String before returning.
  static char text[50];
  std::snprintf(text, sizeof(text), "<function 0x%" PRIxPTR ">", reinterpret_cast<uintptr_t>(this));
  return flinta::String(text);
}

bool FlashCallbackFunction::getMember(const flinta::StringI& name, flinta::ASValue* out) {
  if (flinta::getBuiltinMember(flinta::kBuiltinCppFunction, name, out)) return true;
  return ASHostCallback::getMember(name, out);
}

void FlashCallbackFunction::call(const flinta::FunctionCall& call) {
  if (callback_ != nullptr) callback_->Invoke(call);
}
