#pragma once

// How game code listens to the events of a movie's elements: a FlashCallback binds one object and
// one of its member functions; a FlashCallbackFunction is the native function object that carries
// it into the movie's event dispatcher. Two callback functions count as the same listener when they
// are bound to the same object, so a game object that listens again replaces its earlier listener
// and different objects listening to one element coexist.

#include <cstdint>

#include "libs/flinta/event_dispatcher.h"

class FlashCallback {
 public:
  virtual ~FlashCallback() = default;
  virtual void Invoke(const flinta::FunctionCall& call) = 0;
  // The object the callback is bound to; what tells two listeners apart.
  virtual const void* BoundObject() const = 0;
};

// A callback to a member function of an object.
template <typename T>
class FlashMemberCallback : public FlashCallback {
 public:
  using Method = void (T::*)(const flinta::FunctionCall& call);
  FlashMemberCallback(T* object, Method method) : object_(object), method_(method) {}
  void Invoke(const flinta::FunctionCall& call) override { (object_->*method_)(call); }
  const void* BoundObject() const override { return object_; }

 private:
  T* object_;
  Method method_;
};

// The function object a movie calls for an event; it owns its callback and deletes it with itself.
class FlashCallbackFunction : public flinta::ASHostCallback {
 public:
  FlashCallbackFunction(flinta::Player* player, FlashCallback* callback);
  ~FlashCallbackFunction() override;
  FlashCallbackFunction(const FlashCallbackFunction&) = delete;
  FlashCallbackFunction& operator=(const FlashCallbackFunction&) = delete;

  // Its own type, object, function and native function.
  bool is(int classId) const override;
  // "<function 0x...>", in one shared buffer.
  flinta::String toString() override;
  const char* typeOf() const override { return "function"; }
  // The built-in function members first, then the object's own.
  bool getMember(const flinta::StringI& name, flinta::ASValue* out) override;
  // Invokes the callback; nothing without one.
  void call(const flinta::FunctionCall& call) override;

  FlashCallback* GetCallback() const { return callback_; }

 private:
  FlashCallback* callback_;
};
