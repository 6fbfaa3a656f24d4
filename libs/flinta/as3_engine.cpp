/*
 * Holds the engine's registry and its limits on running scripts. Packages are found by name and
 * hold classes and plain values; createObject goes from package to class to initialized instance,
 * and the cached events are made that way once and then handed out again by getCachedEvent.
 * enterCallSlow counts nested calls and renews the stack floor and instruction budget at each
 * outermost call. What the engine holds by strong reference is marked in markReachable and dropped
 * in releaseObjects, so a newly added cached object belongs in both.
 */
#include "libs/flinta/as3_engine.h"

#include <pthread.h>

#include <algorithm>

#include "libs/flinta/abc_def.h"
#include "libs/flinta/as_events.h"
#include "libs/flinta/as_loader.h"
#include "libs/flinta/log.h"
#include "libs/flinta/player.h"

namespace flinta {

AS3Engine::AS3Engine(Player* player) : player_(player) {}

AS3Engine::~AS3Engine() = default;

// The text is interned first, so one pointer stands for one text. Without share a new id is made
// each time: on an empty table two unshared requests for "a" give 0 and 1, and a shared one then
// gives 0. A failure gives -1.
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
  // Any id out of range gives null, including the -1 that getStringId returns on failure.
  return id >= 0 && id < strings_.size() ? strings_[id] : nullptr;
}

ASClass* ASPackage::getClass(const String& name, bool initialize) {
  smart_ptr<ASClass> found;
  if (!classes_.get(name, &found)) return nullptr;
  // Initialization is put off until a look-up asks for it. The local reference holds the class
  // while it runs; the pointer returned is not owned by the caller.
  if (initialize && found->hasInstanceInfo() && found->initializationPending()) found->initialize();
  return found.get();
}

bool ASPackage::addClass(ASClass* cls) {
  // Held from here on, so that a refused class nobody else holds is freed.
  smart_ptr<ASClass> held(cls);
  if (!cls) return false;
  // A class of a name already held replaces the one before, which leaves the package.
  smart_ptr<ASClass> before;
  // Adding the same class again must not clear its package, hence the comparison with cls.
  if (classes_.get(cls->name(), &before) && before.get() != cls) before->setPackage(nullptr);
  if (!classes_.set(cls->name(), held)) return false;
  cls->setPackage(this);
  return true;
}

bool ASPackage::removeClass(ASClass* cls) {
  smart_ptr<ASClass> found;
  // A different class that has taken over the name is left alone; only the very object passed in
  // is removed.
  if (!cls || !classes_.get(cls->name(), &found) || found.get() != cls) return false;
  // Done before the erase, which may drop the last reference and free the class.
  cls->setPackage(nullptr);
  return classes_.erase(cls->name());
}

void ASPackage::markReferences() {
  ASObject::markReferences();
  // Values and classes sit in tables of their own, outside the members the base class marks.
  // Without these loops a collection could miss objects reachable only through the package.
  for (auto it = values_.begin(); it != values_.end(); ++it) it.value().markReachable();
  for (auto it = classes_.begin(); it != classes_.end(); ++it) it.value()->markReachable();
}

String ASPackage::toString() {
  String text("[package ");
  text += name_;
  text += "]";
  return text;
}

bool ASPackage::getMember(const StringI& name, ASValue* out) {
  // Classes come before values, so a name held as both, such as int in the core package, gives the
  // class. This look-up also runs a pending initialization.
  if (ASClass* cls = getClass(name, true)) {
    out->setObject(cls);
    return true;
  }
  if (values_.get(name, out)) return true;
  return ASObject::getMember(name, out);
}

bool ASPackage::addConversionClass(ASClass* cls) {
  // The flag is set before the class can be found by name; a null is left for addClass to refuse.
  if (cls) cls->setConversion(true);
  return addClass(cls);
}

// Splits at the last dot: "flash.display.Sprite" gives "flash.display" and "Sprite", and "trace"
// gives an empty package and "trace". Neither output may be the qualified string itself, since its
// characters are still read after the package is written.
void splitQualifiedName(const String& qualified, String* package, String* name) {
  const char* text = qualified.c_str();
  const int length = qualified.length();
  int dot = -1;
  for (int i = length - 1; i >= 0; --i) {
    if (text[i] == '.') {
      dot = i;
      break;
    }
  }
  if (dot < 0) {
    *package = String();
    *name = qualified;
    return;
  }
  *package = String(text, dot);
  *name = String(text + dot + 1, length - dot - 1);
}

bool AS3Engine::addPackage(ASPackage* package) {
  smart_ptr<ASPackage> held(package);
  if (!package) return false;
  // An existing package of this name is replaced, whereas getPackage returns the one already
  // there.
  return packages_.set(package->name(), held);
}

namespace {

// The native stack of the calling thread in bytes; 512 KiB (a small secondary thread's) when
// the system does not say.
size_t threadStackSize() {
  size_t size = 0;
#if defined(__APPLE__)
  size = pthread_get_stacksize_np(pthread_self());
#else
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    if (pthread_attr_getstacksize(&attributes, &size) != 0) size = 0;
    // The attributes were filled in successfully, so they must be released even when reading the
    // size failed.
    pthread_attr_destroy(&attributes);
  }
#endif
  // An unlimited main-thread stack reports its whole mapping; calls take no more than 64 MiB.
  constexpr size_t kMost = size_t{64} << 20;
  if (size == 0) size = size_t{512} << 10;
  return size < kMost ? size : kMost;
}

}  // namespace

bool AS3Engine::enterCallSlow(const char* name) {
  // This path makes no limit check, so the outermost call is always let in.
  if (callDepth_ == 0) {
    // The outermost call from the host: the budget, the logs and the stack floor start afresh.
    static thread_local const size_t stackShare = [] {
      const size_t size = threadStackSize();
      // Part of the stack is kept back for native code below the last script call. With 8 MiB an
      // eighth is 1 MiB, leaving 7 MiB unless kStackReserve is larger; a stack too small for twice
      // the reserve is split in half.
      const size_t reserve = std::max(size / 8, kStackReserve);
      return size > 2 * reserve ? size - reserve : size / 2;
    }();
    const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    // Stacks grow downwards, so the floor lies below the current frame, not below the top of the
    // stack. The comparison keeps the unsigned subtraction from wrapping.
    stackFloor_ = here > stackShare ? here - stackShare : 0;
    depthLogged_ = false;
    budgetLogged_ = false;
    // Refilled only here: nested calls all draw on the budget of their outermost call.
    instructionsLeft_ = instructionBudget_;
    callDepth_ = 1;
    return true;
  }
  // Both limits are needed, because a few calls with large native frames can use up the stack long
  // before the count is reached. A refused call leaves callDepth_ unchanged.
  if (callDepth_ < kMaxCallDepth && stackRoom()) {
    ++callDepth_;
    return true;
  }
  // One line for each outermost call, or a runaway recursion that catches its errors would flood
  // the log.
  if (!depthLogged_) {
    logError("AS3 engine: calls nest deeper than %s allows (%d calls); the call to '%s' throws a stack overflow\n",
             callDepth_ >= kMaxCallDepth ? "the limit" : "the native stack", callDepth_, name ? name : "");
  }
  depthLogged_ = true;
  return false;
}

// Only reports, and only once until the next outermost call; stopping the method is up to the
// caller.
void AS3Engine::budgetSpent(const char* name, int methodIndex) {
  if (budgetLogged_) return;
  budgetLogged_ = true;
  logError("AS3 engine: a script ran more than %lld instructions; method '%s' (method %d) is stopped\n",
           static_cast<long long>(instructionBudget_), name ? name : "", methodIndex);
}

ASPackage* AS3Engine::getPackage(const String& name, bool create) {
  smart_ptr<ASPackage> found;
  if (packages_.get(name, &found)) return found.get();
  if (!create) return nullptr;
  smart_ptr<ASPackage> made(new ASPackage(player_, name));
  if (!packages_.add(name, made)) return nullptr;
  return made.get();
}

// Never creates a package, so asking for an unknown class leaves the registry as it was.
ASClass* AS3Engine::getClass(const String& package, const String& name, bool initialize) {
  ASPackage* found = getPackage(package, false);
  return found ? found->getClass(name, initialize) : nullptr;
}

bool AS3Engine::addClass(const String& package, ASClass* cls) {
  ASPackage* target = getPackage(package, true);
  return target && target->addClass(cls);
}

ASObject* AS3Engine::createObject(const String& package, const String& name) {
  ASClass* cls = getClass(package, name, true);
  if (!cls) return nullptr;
  ASObject* object = cls->createInstance(player_);
  // The instance is made first and initialized second. It is returned without a reference held on
  // it, so the caller must take one to keep it.
  if (object) cls->initializeInstance(object);
  return object;
}

namespace {

// A row's position is its CachedEvent value, so the table and the enumeration must change
// together. classId guards the casts of the typed getters, and bubbles is applied afresh at each
// use.
struct CachedKind {
  const char* package;
  const char* className;
  int classId;
  bool bubbles;
};

// In creation order; the display classes' package brings Model3DEvent.
constexpr CachedKind kCachedKinds[AS3Engine::kCachedEventCount] = {
    {"flash.events", "Event", kClassEvent, false},
    {"flash.events", "MouseEvent", kClassMouseEvent, true},
    {"flash.events", "KeyboardEvent", kClassKeyboardEvent, false},
    {"flash.events", "TextEvent", kClassTextEvent, true},
    {"flash.events", "TimerEvent", kClassTimerEvent, false},
    {"flash.events", "NetStatusEvent", kClassNetStatusEvent, false},
    {"flash.events", "FocusEvent", kClassFocusEvent, true},
    {"zkuic.extensions", "Model3DEvent", kClassModel3DEvent, false},
};

}  // namespace

ASEvent* AS3Engine::createEvent(const String& className) {
  ASObject* made = createObject(String("flash.events"), className);
  return made && made->is(kClassEvent) ? static_cast<ASEvent*>(made) : nullptr;
}

void AS3Engine::createCachedEvents() {
  for (int kind = 0; kind < kCachedEventCount; ++kind) {
    const CachedKind& k = kCachedKinds[kind];
    ASObject* made = createObject(String(k.package), String(k.className));
    // A missing class or an object of the wrong type leaves the slot null; getCachedEvent then
    // returns null for that kind, except for the plain event.
    cached_[kind] = made && made->is(k.classId) ? static_cast<ASEvent*>(made) : nullptr;
  }
  ASObject* info = createObject(String("flash.display"), String("LoaderInfo"));
  loaderInfo_ = info && info->is(kClassLoaderInfo) ? static_cast<ASLoaderInfo*>(info) : nullptr;
}

ASEvent* AS3Engine::getCachedEvent(CachedEvent kind, const String& type) {
  if (kind < 0 || kind >= kCachedEventCount) return nullptr;
  const String* interned = player_->permanentStrings().get(type);
  if (!interned) return nullptr;
  const CachedKind& k = kCachedKinds[kind];
  ASEvent* event = cached_[kind].get();
  if (!event) {
    // The plain kind never fails, so that the player's own notifications work before (and
    // without) the library.
    if (kind != kCachedEvent) return nullptr;
    cached_[kind] = new ASEvent(player_, *interned, false);
    event = cached_[kind].get();
  }
  // This happens when a listener causes another event of the same kind. Outside delivery the same
  // object is returned each time, so two events of one kind fetched before either is delivered are
  // one object, and the second fetch resets the first.
  if (event->inDelivery()) {
    // Nested use: the outer delivery keeps its object; the fresh one lives on the heap.
    ASObject* fresh = createObject(String(k.package), String(k.className));
    if (!fresh && kind == kCachedEvent) fresh = new ASEvent(player_, *interned, false);
    if (!fresh || !fresh->is(k.classId)) return nullptr;
    event = static_cast<ASEvent*>(fresh);
  }
  // The reset wipes the earlier use, so callers must fill in details such as coordinates after
  // fetching the event, not before.
  event->reset(*interned, k.bubbles);
  return event;
}

ASObject* AS3Engine::prepareEvent(const String& type) { return getEvent(type); }

ASMouseEvent* AS3Engine::getMouseEvent(const String& type) {
  // The cast holds because both the cached and the fresh object have passed the class id test of
  // their row; null passes through. The getters below rely on the same rule.
  return static_cast<ASMouseEvent*>(getCachedEvent(kCachedMouseEvent, type));
}
ASKeyboardEvent* AS3Engine::getKeyboardEvent(const String& type) {
  return static_cast<ASKeyboardEvent*>(getCachedEvent(kCachedKeyboardEvent, type));
}
ASTextEvent* AS3Engine::getTextEvent(const String& type) {
  return static_cast<ASTextEvent*>(getCachedEvent(kCachedTextEvent, type));
}
ASTimerEvent* AS3Engine::getTimerEvent(const String& type) {
  return static_cast<ASTimerEvent*>(getCachedEvent(kCachedTimerEvent, type));
}
ASNetStatusEvent* AS3Engine::getNetStatusEvent(const String& type) {
  return static_cast<ASNetStatusEvent*>(getCachedEvent(kCachedNetStatusEvent, type));
}
ASFocusEvent* AS3Engine::getFocusEvent(const String& type) {
  return static_cast<ASFocusEvent*>(getCachedEvent(kCachedFocusEvent, type));
}
ASModel3DEvent* AS3Engine::getModel3DEvent(const String& type) {
  return static_cast<ASModel3DEvent*>(getCachedEvent(kCachedModel3DEvent, type));
}

bool AS3Engine::addDefinition(abc_def* definition) {
  // Definitions gone with their movies leave their entries first.
  for (int i = definitions_.size() - 1; i >= 0; --i) {
    // Walking from the end keeps the indexes still to be visited right when an entry is removed.
    if (!definitions_[i].get()) definitions_.remove(i);
  }
  return definitions_.push_back(weak_ptr<abc_def>(definition));
}

void AS3Engine::markReachable() {
  // Every cached object: the engine hands them out again after the collection.
  for (const smart_ptr<ASEvent>& cached : cached_) {
    if (cached) cached->markReachable();
  }
  if (loaderInfo_) loaderInfo_->markReachable();
  for (const weak_ptr<abc_def>& definition : definitions_) {
    // The references are weak: a definition still alive is marked, but the engine does not keep it
    // alive.
    if (abc_def* alive = definition.get()) alive->markReachable();
  }
  for (auto it = packages_.begin(); it != packages_.end(); ++it) it.value()->markReachable();
}

// String ids and the list of definitions stay. After this only the plain cached event can be made
// again on demand, as the other kinds need their packages.
void AS3Engine::releaseObjects() {
  for (smart_ptr<ASEvent>& cached : cached_) cached = nullptr;
  loaderInfo_ = nullptr;
  packages_.clear();
}

}  // namespace flinta
