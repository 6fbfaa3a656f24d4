#pragma once

// The per-player ActionScript 3 runtime. Here it interns and numbers names and keeps the one
// reusable event the player dispatches for its own notifications; packages, classes and objects
// come with the bytecode classes, and until then their look-ups answer null.

#include <cstdint>

#include "libs/flinta/array.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_object.h"
#include "libs/flinta/hash.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {

class ASEvent;
class ASMouseEvent;
class ASKeyboardEvent;
class ASTextEvent;
class ASTimerEvent;
class ASNetStatusEvent;
class ASFocusEvent;
class ASModel3DEvent;
class ASLoaderInfo;
class abc_def;
class ASObject;
class Player;

// A package: its classes and package-level values by name.
class ASPackage : public ASObject {
 public:
  ASPackage(Player* player, const String& name) : ASObject(player), name_(name) {}
  bool is(int classId) const override { return classId == kClassPackage || ASObject::is(classId); }
  // "[package name]", owned.
  String toString() override;
  // A class of that name (initialised) as an object value, else a package-level value.
  bool getMember(const StringI& name, ASValue* out) override;
  const String& name() const { return name_; }
  // The class of that name; with initialize set a bytecode class whose initialisation is
  // pending is initialised first. Null when missing.
  ASClass* getClass(const String& name, bool initialize);
  // A class of a name already held replaces it (the replaced class leaves the package); false for
  // a null class or when memory ran out.
  bool addClass(ASClass* cls);
  // A conversion class (String, Number ...): called as a function it converts its argument.
  bool addConversionClass(ASClass* cls);
  // Takes the class out again (a refused bytecode block's classes); false when it is not there.
  bool removeClass(ASClass* cls);
  // A value the package holds under that name (functions, constants; not its classes).
  bool hasValue(const String& name) const { return values_.contains(name); }
  bool getValue(const String& name, ASValue* out) const { return values_.get(name, out); }
  bool setValue(const String& name, const ASValue& value) { return values_.set(name, value); }
  void markReferences() override;

 private:
  String name_;
  hash<String, smart_ptr<ASClass>, string_hash_functor<String>> classes_;
  hash<String, ASValue, string_hash_functor<String>> values_;
};

// Splits "a.b.C" at the last dot into the package "a.b" and the name "C"; without a dot the
// package is empty.
void splitQualifiedName(const String& qualified, String* package, String* name);

class AS3Engine {
 public:
  // Calls nest at most this deep; the native stack may stop them earlier (below).
  static constexpr int kMaxCallDepth = 20000;
  // The native stack nested calls leave free, counted from the thread's stack size: room for
  // the host below the outermost call and for native code above the last one (an eighth of the
  // stack, at least this much).
  static constexpr size_t kStackReserve = size_t{1} << 20;
  // The message of the error a call past either bound throws.
  static constexpr const char* kStackOverflowMessage = "Error #1023: Stack overflow occurred.";

  explicit AS3Engine(Player* player);
  ~AS3Engine();
  AS3Engine(const AS3Engine&) = delete;
  AS3Engine& operator=(const AS3Engine&) = delete;

  // Builds the core package (Class, Object, Function, Error, the conversion classes, Array,
  // Math and the functions trace, int and isNaN); the player calls it once it is complete.
  void init();
  // Registers the library packages (flash.events, flash.utils, flash.geom) and makes the cached
  // events; init runs it after the core package.
  void initLibrary();
  // Stores the package under its name, replacing (and releasing) one stored before.
  bool addPackage(ASPackage* package);
  // Counts a nested call; false beyond kMaxCallDepth or past the native stack's share, logged
  // once per call from the host with the method's name. The caller then throws
  // stackOverflowError() in the script instead of running the method.
  bool enterCall(const char* name) {
    if (callDepth_ > 0 && callDepth_ < kMaxCallDepth && stackRoom()) {
      ++callDepth_;
      return true;
    }
    return enterCallSlow(name);
  }
  void leaveCall() { --callDepth_; }
  int callDepth() const { return callDepth_; }
  // A new Error object with kStackOverflowMessage, for the script to catch; a string of the
  // message when no Error can be made.
  ASValue stackOverflowError();

  // The instructions a script may run from one call of the host into it, nested calls included:
  // a script that loops for ever stops (logged once, with the method it stopped) instead of
  // freezing the game. A billion is some seconds of a tight loop, far past what a frame's
  // scripts run (a loop of 5 million iterations takes about 50 million).
  static constexpr int64_t kDefaultInstructionBudget = 1000000000;
  void setInstructionBudget(int64_t instructions) { instructionBudget_ = instructions; }
  // The counter the interpreter decrements once per instruction: the outermost call's budget,
  // or, outside any counted call, one that never runs out.
  int64_t* instructionCounter() {
    if (callDepth_ > 0) return &instructionsLeft_;
    unlimited_ = INT64_MAX;
    return &unlimited_;
  }
  // The counter ran out in that method (name as called, index in its block): logged once per
  // call from the host.
  void budgetSpent(const char* name, int methodIndex);

  // Interns the text in the player's string cache and gives its engine-wide id; with share set,
  // text already numbered keeps its id, else a new id is appended. -1 when memory ran out.
  int getStringId(const String& text, bool share);
  // The interned string of an id, null outside the table.
  const String* stringById(int id) const;
  int stringCount() const { return strings_.size(); }

  // The package of that name ("" is the top level), made when missing and create is set; null
  // when missing.
  ASPackage* getPackage(const String& name, bool create);
  // The class of that name in that package (not created); with initialize set a pending
  // bytecode class is initialised first. Null when the package or the class is missing.
  ASClass* getClass(const String& package, const String& name, bool initialize);
  // Registers a class in a package (made when missing), replacing a class of the same name.
  bool addClass(const String& package, ASClass* cls);
  // A new instance of the class (initialised first when pending) made by its creation
  // function and bound to it; null when the class is unknown or makes no instances.
  ASObject* createObject(const String& package, const String& name);
  // A new event of a flash.events class ("Event", "TimerEvent" ...); null for other names.
  ASEvent* createEvent(const String& className);
  // The cached event objects the host fills and dispatches, one per kind, in creation order.
  enum CachedEvent {
    kCachedEvent,
    kCachedMouseEvent,
    kCachedKeyboardEvent,
    kCachedTextEvent,
    kCachedTimerEvent,
    kCachedNetStatusEvent,
    kCachedFocusEvent,
    kCachedModel3DEvent,
    kCachedEventCount
  };
  // The cached event of a kind with its type set, its phase at target, its flags, target and
  // current target cleared, and bubbles on for the mouse, text and focus kinds; for the caller to
  // dispatch at once. While that object is still being delivered (a listener causes another
  // event of its kind) a fresh object of the class is handed out, so the outer delivery keeps its
  // fields. Null when the kind's class is missing or memory ran out.
  ASEvent* getCachedEvent(CachedEvent kind, const String& type);
  ASEvent* getEvent(const String& type) { return getCachedEvent(kCachedEvent, type); }
  ASMouseEvent* getMouseEvent(const String& type);
  ASKeyboardEvent* getKeyboardEvent(const String& type);
  ASTextEvent* getTextEvent(const String& type);
  ASTimerEvent* getTimerEvent(const String& type);
  ASNetStatusEvent* getNetStatusEvent(const String& type);
  ASFocusEvent* getFocusEvent(const String& type);
  ASModel3DEvent* getModel3DEvent(const String& type);
  // The plain cached event ("added", "removedFromStage", "enterFrame" ...), as getEvent.
  ASObject* prepareEvent(const String& type);
  // The main movie's loader info, made after the cached events; null when its class is missing.
  ASLoaderInfo* loaderInfo() const { return loaderInfo_.get(); }
  // The host's hook through which it binds natives to the classes movies define: told about
  // each bytecode class once it is complete (after its static initialiser ran). Null clears it.
  using ClassListener = void (*)(void* userData, ASClass* cls);
  void setClassListener(ClassListener listener, void* userData) {
    classListener_ = listener;
    classListenerData_ = userData;
  }
  void notifyClassInitialized(ASClass* cls) {
    if (classListener_ && cls) classListener_(classListenerData_, cls);
  }
  // Keeps a bytecode block that was read, weakly: the movie definition owns it.
  bool addDefinition(abc_def* definition);
  int definitionCount() const { return definitions_.size(); }
  // Marks the engine's definitions, packages and objects for the collector.
  void markReachable();
  // Drops the engine's objects before the player's heap is finalized.
  void releaseObjects();

 private:
  Player* player_;
  void createCachedEvents();
  smart_ptr<ASEvent> cached_[kCachedEventCount];
  smart_ptr<ASLoaderInfo> loaderInfo_;
  hash<String, smart_ptr<ASPackage>, string_hash_functor<String>> packages_;
  array<weak_ptr<abc_def>> definitions_;
  ClassListener classListener_ = nullptr;
  void* classListenerData_ = nullptr;
  bool enterCallSlow(const char* name);
  // Whether the native stack has room for one more nested call.
  bool stackRoom() const {
    const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    return here > stackFloor_;
  }

  int callDepth_ = 0;
  bool depthLogged_ = false;
  // The lowest native stack address nested calls may reach (stacks grow down), set at the
  // outermost call.
  uintptr_t stackFloor_ = 0;
  int64_t instructionBudget_ = kDefaultInstructionBudget;
  int64_t instructionsLeft_ = kDefaultInstructionBudget;
  int64_t unlimited_ = INT64_MAX;
  bool budgetLogged_ = false;
  array<const String*> strings_;
  hash<StringPointer, int, string_pointer_hash_functor> idByString_;
};

}  // namespace flinta
