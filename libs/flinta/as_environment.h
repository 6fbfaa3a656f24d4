#pragma once

// The execution context of one call: the value stack, registers, the current target, local
// variables, the with-stack and the player the call runs in.

#include "libs/flinta/array.h"
#include "libs/flinta/as_value.h"

namespace flinta {

// One object of a with-stack and the end of the block it covers.
struct WithStackEntry {
  smart_ptr<ASObject> object;
  int blockEnd = 0;
};

class ASEnvironment {
 public:
  static constexpr int kGlobalRegisters = 4;

  struct LocalVariable {
    String name;  // an empty name starts a function frame
    ASValue value;
  };

  // expectedValues: the stack entries the caller needs; 8 or fewer use the inline entries.
  explicit ASEnvironment(Player* player, int expectedValues = 0);
  ~ASEnvironment() = default;
  ASEnvironment(const ASEnvironment&) = delete;
  ASEnvironment& operator=(const ASEnvironment&) = delete;

  Player* getPlayer() const { return player_.get(); }

  // Pushes a value; false when the stack cannot grow.
  bool push(const ASValue& value) { return stack_.push_back(value); }
  void drop(int count);
  ASValue& top(int distance = 0) { return stack_[stack_.size() - 1 - distance]; }
  // The index of the top entry (-1 when empty), the first-argument index of a call.
  int topIndex() const { return stack_.size() - 1; }
  int stackSize() const { return stack_.size(); }
  ASValue& bottom(int index) { return stack_[index]; }
  const ASValue& bottom(int index) const { return stack_[index]; }

  ASValue& globalRegister(int index) { return globalRegisters_[index]; }
  array<ASValue>& localRegisters() { return localRegisters_; }
  array<LocalVariable>& localVariables() { return localVariables_; }
  array<WithStackEntry>& withStack() { return withStack_; }
  ASValue& pendingException() { return exception_; }

  ASObject* getTarget() const { return target_.get(); }
  void setTarget(ASObject* target) { target_ = target; }

 private:
  stack_array<ASValue, 8> stack_;
  ASValue globalRegisters_[kGlobalRegisters];
  array<ASValue> localRegisters_;
  // The current target: a display character (held as its object base).
  smart_ptr<ASObject> target_;
  ASValue exception_;
  array<LocalVariable> localVariables_;
  array<WithStackEntry> withStack_;
  weak_ptr<Player> player_;
};

}  // namespace flinta
