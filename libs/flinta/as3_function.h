#pragma once

// A method of an ActionScript 3 bytecode block: what its method info and body say, the class
// that owns it and an optional native replacement. Calling it copies the arguments into
// registers and runs the interpreter over its code.

#include <cstdint>
#include <memory>
#include <vector>

#include "libs/flinta/abc_def.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_function.h"

namespace flinta {

// The scopes a function made inside another method sees below its own: its maker's, outermost first.
using ScopeChain = std::vector<smart_ptr<ASObject>>;

class AS3Function : public ASFunction {
 public:
  static constexpr uint8_t kNeedArguments = 0x01;
  static constexpr uint8_t kNeedActivation = 0x02;
  static constexpr uint8_t kNeedRest = 0x04;
  static constexpr uint8_t kHasOptional = 0x08;
  static constexpr uint8_t kSetDxns = 0x40;
  static constexpr uint8_t kHasParamNames = 0x80;

  AS3Function(Player* player, abc_def* abc, int methodIndex);

  bool is(int classId) const override {
    return classId == kClassAS3Function || ASFunction::is(classId);
  }
  // The built-in function members ("call" ...) first, then the object rule.
  bool getMember(const StringI& name, ASValue* out) override;
  void call(const FunctionCall& call) override;
  // The call with an outer scope chain that name lookups search after the method's own scope stack.
  void callInScope(const FunctionCall& call, const ScopeChain* outer);
  // Arguments where the calling method keeps them, in order: argument i at first[i].
  struct StackArgs {
    const ASValue* first;
    int count;
  };
  // Runs the bytecode (never the native replacement) without an environment: an exception no
  // handler takes goes to *exception (when given); name is the name the method was called by.
  void invoke(ASObject* self, StackArgs args, ASValue* result, ASValue* exception, const ScopeChain* outer,
              const char* name);

  abc_def* abc() const { return abc_.get(); }
  int methodIndex() const { return methodIndex_; }
  ASClass* ownerClass() const { return owner_.get(); }
  void setOwnerClass(ASClass* cls) { owner_ = cls; }
  // A native function run instead of the bytecode.
  ASObject* nativeReplacement() const { return native_.get(); }
  void setNativeReplacement(ASObject* function) { native_ = function; }

  // Method info.
  int paramCount = 0;
  int returnType = 0;
  int nameIndex = 0;
  uint8_t flags = 0;
  std::vector<option_detail> options;
  std::vector<int> paramNames;
  // Method body.
  bool hasBody = false;
  int maxStack = 0;
  int localCount = 0;
  int maxScopeDepth = 0;
  std::vector<uint8_t> code;
  std::vector<except_info> exceptions;
  // The slots an activation of the method needs: the largest slot id of the body's traits + 1.
  int activationSlots = 0;
  // The body's traits: the names of its activation's slots.
  std::vector<traits_info> activationTraits;
  // The registers a call gets: this, the locals, and room for every parameter and the rest array
  // even when the body counts fewer.
  int registerCount() const {
    const int forParameters = paramCount + 1 + ((flags & kNeedRest) ? 1 : 0);
    return localCount + 1 > forParameters ? localCount + 1 : forParameters;
  }
  // The layout an activation of the method takes (its traits by name), made on first use.
  ObjectInfo* activationLayout();

  // The code as the interpreter runs it: made on the first run, defined with the interpreter.
  struct Prepared;
  struct PreparedDeleter {
    void operator()(Prepared* prepared) const;
  };
  Prepared* prepared();

 private:
  template <class ArgAt>
  void run(ASObject* self, int argCount, const ArgAt& argAt, ASValue* result, ASValue* exception,
           const ScopeChain* outer, const char* name);

  std::unique_ptr<ObjectInfo> activationLayout_;
  std::unique_ptr<Prepared, PreparedDeleter> prepared_;
  // The block owns its methods: the way back is weak.
  weak_ptr<abc_def> abc_;
  int methodIndex_;
  weak_ptr<ASClass> owner_;
  smart_ptr<ASObject> native_;
};

// A function made by newfunction: its method with the scope chain it was made in and the object
// whose method made it. Called on a receiver, that receiver is `this`; called on none, the maker.
class AS3Closure : public ASFunction {
 public:
  AS3Closure(Player* player, AS3Function* method, ASObject* maker, ScopeChain scopes);

  AS3Function* method() const { return method_.get(); }
  const ScopeChain& scopes() const { return scopes_; }
  void call(const FunctionCall& call) override;
  void markReferences() override;
  void clearRefs(int32_t stamp) override;

 private:
  smart_ptr<AS3Function> method_;
  smart_ptr<ASObject> maker_;
  ScopeChain scopes_;
};

// Calls any function value: a bound method on its object, a function object with thisObject.
// The result starts undefined; a value that is not a function logs and leaves it so. Calls nest
// up to the engine's depth limit. thisValue is the receiver when it is a boolean, number or
// string, for the built-in methods of those values.
void call_method(ASValue* result, const ASValue& function, ASEnvironment* env, ASObject* thisObject, int argCount,
                 int firstArgIndex, const char* name, const ASValue* thisValue = nullptr);

// "call" of ActionScript 3 functions (the built-in function members): when this is a bound
// method, its function runs on the bound object with the arguments after the first (the would-be
// this); any other this does nothing.
void as3FunctionCall(const FunctionCall& call);

// The instance test of casts, type tests and exception handlers.
bool isInstance(const ASValue& value, ASClass* cls);

}  // namespace flinta
