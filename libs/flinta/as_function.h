#pragma once

// Function objects of the ActionScript 2 side: native functions that wrap a callback (every
// built-in method and every function the game registers) and script functions that hold a block
// of action bytecode, which this player keeps but does not run.

#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_object.h"
#include "libs/flinta/membuf.h"

namespace flinta {

// Every callable object: class 5, with the call operation after the object's own.
class ASFunction : public ASObject {
 public:
  using ASObject::ASObject;
  bool is(int classId) const override { return classId == kClassFunction || ASObject::is(classId); }
  const char* typeOf() const override { return "function"; }
  virtual void call(const FunctionCall& call) = 0;
};

// A native function (class 6): the callback and the user value handed to it.
class ASCppFunction : public ASFunction {
 public:
  ASCppFunction(Player* player, NativeCallback callback, void* userData = nullptr)
      : ASFunction(player), callback_(callback), userData_(userData) {}

  bool is(int classId) const override { return classId == kClassCppFunction || ASFunction::is(classId); }
  // Built-in table 5 first, then the object rule.
  bool getMember(const StringI& name, ASValue* out) override;
  // Runs the callback (when set) with the user value stored in the call record.
  void call(const FunctionCall& call) override;

  NativeCallback callback() const { return callback_; }
  void* userData() const { return userData_; }

 private:
  NativeCallback callback_;
  void* userData_;
};

// An ActionScript 2 function (class 7): its code inside a shared action buffer.
class ASScriptFunction : public ASFunction {
 public:
  struct arg_spec {
    int registerIndex = 0;
    String name;
  };

  ASScriptFunction(Player* player, const smart_ptr_counted_buffer& actions, int startOffset,
                   const array<WithStackEntry>& withStack);

  bool is(int classId) const override { return classId == kClassScriptFunction || ASFunction::is(classId); }
  // Built-in table 6 first, then the object rule.
  bool getMember(const StringI& name, ASValue* out) override;
  // Action bytecode is not executed: the result stays as it is.
  void call(const FunctionCall& call) override { (void)call; }

  const smart_ptr_counted_buffer& actions() const { return actions_; }
  const array<WithStackEntry>& withStack() const { return withStack_; }
  int startOffset() const { return startOffset_; }
  int length() const { return length_; }
  void setLength(int length) { length_ = length; }
  array<arg_spec>& args() { return args_; }
  // Register settings of functions defined with registers.
  uint32_t registerFlags = 0;
  uint32_t registerCount = 0;
  uint8_t registerPreload = 255;
  uint16_t registerSuppress = 0;
  void setDefinedIn(ASObject* object) { definedIn_ = object; }
  ASObject* definedIn() const { return definedIn_.get(); }

 private:
  smart_ptr_counted_buffer actions_;
  array<WithStackEntry> withStack_;
  int startOffset_;
  int length_ = 0;
  array<arg_spec> args_;
  weak_ptr<ASObject> definedIn_;
};

// "call" of native functions: argument 0 becomes this, the others the arguments.
void nativeFunctionCall(const FunctionCall& call);
// "call" of script functions: does nothing.
void scriptFunctionCall(const FunctionCall& call);

}  // namespace flinta
