// The flash.events package: EventPhase, Event and its subclasses, EventDispatcher.

#include "libs/flinta/as_events.h"

#include <cmath>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_library.h"
#include "libs/flinta/player.h"

namespace flinta {
namespace {

constexpr int kMemberText = 22;
constexpr int kMemberButtonDown = 75;
constexpr int kMemberLocalX = 76;
constexpr int kMemberLocalY = 77;
constexpr int kMemberStageX = 78;
constexpr int kMemberStageY = 79;
// ASKeyboardEvent's setter tests the ids from here to kMemberShiftKey as one range, so these five
// must stay consecutive.
constexpr int kMemberCharCode = 92;
constexpr int kMemberKeyCode = 93;
constexpr int kMemberAltKey = 94;
constexpr int kMemberCtrlKey = 95;
constexpr int kMemberShiftKey = 96;
constexpr int kMemberRelatedObject = 99;
constexpr int kMemberControllerId = 116;

// Coordinates are stored as floats and read as whole numbers, cut towards zero.
double wholeNumber(float value) { return std::trunc(static_cast<double>(value)); }

}  // namespace

bool ASMouseEvent::getStandardMember(int memberId, ASValue* out) {
  switch (memberId) {
    case kMemberButtonDown: out->setBool(buttonDown); return true;
    // The field keeps its fraction, which is dropped only on reading: 12.75 reads as 12, and -3.5
    // as -3.
    case kMemberLocalX: out->setNumber(wholeNumber(localX)); return true;
    case kMemberLocalY: out->setNumber(wholeNumber(localY)); return true;
    case kMemberStageX: out->setNumber(wholeNumber(stageX)); return true;
    case kMemberStageY: out->setNumber(wholeNumber(stageY)); return true;
    case kMemberControllerId: out->setNumber(controllerID); return true;
    default: return ASEvent::getStandardMember(memberId, out);
  }
}

// Answering true reports the write as handled, so a script's assignment is dropped quietly and
// does not reach the base class. The fields are public for native code to set.
bool ASMouseEvent::setStandardMember(int memberId, const ASValue& value) {
  switch (memberId) {
    case kMemberButtonDown:
    case kMemberLocalX:
    case kMemberLocalY:
    case kMemberStageX:
    case kMemberStageY:
    case kMemberControllerId:
      return true;  // read only
    default:
      return ASEvent::setStandardMember(memberId, value);
  }
}

bool ASKeyboardEvent::getStandardMember(int memberId, ASValue* out) {
  switch (memberId) {
    case kMemberCharCode: out->setNumber(charCode); return true;
    case kMemberKeyCode: out->setNumber(keyCode); return true;
    case kMemberAltKey: out->setNumber(altKey ? 1 : 0); return true;
    case kMemberCtrlKey: out->setNumber(ctrlKey ? 1 : 0); return true;
    case kMemberShiftKey: out->setNumber(shiftKey ? 1 : 0); return true;
    default: return ASEvent::getStandardMember(memberId, out);
  }
}

bool ASKeyboardEvent::setStandardMember(int memberId, const ASValue& value) {
  if (memberId >= kMemberCharCode && memberId <= kMemberShiftKey) return true;  // read only
  return ASEvent::setStandardMember(memberId, value);
}

bool ASTextEvent::getStandardMember(int memberId, ASValue* out) {
  if (memberId != kMemberText) return ASEvent::getStandardMember(memberId, out);
  out->setString(text);
  return true;
}

// A write to text is accepted and dropped; the || passes other ids on to the base class.
bool ASTextEvent::setStandardMember(int memberId, const ASValue& value) {
  return memberId == kMemberText || ASEvent::setStandardMember(memberId, value);
}

bool ASFocusEvent::getStandardMember(int memberId, ASValue* out) {
  if (memberId != kMemberRelatedObject) return ASEvent::getStandardMember(memberId, out);
  // The reference is weak, so it does not keep the object alive, and the pointer handed over is
  // null once the object has gone.
  out->setObject(relatedObject.get());
  return true;
}

bool ASFocusEvent::setStandardMember(int memberId, const ASValue& value) {
  return memberId == kMemberRelatedObject || ASEvent::setStandardMember(memberId, value);
}

namespace {

// Null when the method was called on something that is not an event, which the callers below take
// as a reason to do nothing.
ASEvent* eventOf(const FunctionCall& call) {
  return call.thisObject && call.thisObject->is(kClassEvent) ? static_cast<ASEvent*>(call.thisObject) : nullptr;
}

ASEventDispatcher* dispatcherOf(const FunctionCall& call) {
  ASObject* self = call.thisObject;
  return self && self->is(kClassEventDispatcher) ? static_cast<ASEventDispatcher*>(self) : nullptr;
}

// A type argument that is not a string is the empty type.
String typeArgument(const FunctionCall& call) {
  const ASValue& type = call.arg(0);
  return type.isString() ? type.toString() : String();
}

// This constructor body reads no arguments and so adds nothing to the values the creation function
// set.
void nothing(const FunctionCall&) {}

// Fills in an object that its creation function has already made with an empty type. Argument 0 is
// the type and argument 1 the bubbling flag, which replaces the one given at creation.
void eventConstructor(const FunctionCall& call) {
  ASEvent* event = eventOf(call);
  if (!event) return;
  event->type = typeArgument(call);
  event->bubbles = call.arg(1).toBool();
  // Cleared along with the other fields, so the event starts out unstopped.
  event->stopImmediate = false;
}

void mouseEventConstructor(const FunctionCall& call) {
  eventConstructor(call);
  // eventConstructor returns silently on a wrong object, so the class is checked again here before
  // the cast.
  if (!call.thisObject || !call.thisObject->is(kClassMouseEvent)) return;
  auto* mouse = static_cast<ASMouseEvent*>(call.thisObject);
  (void)call.arg(2).toBool();
  // The script's value loses its fraction here, before it becomes a float: 12.9 is stored as 12.
  // The stage coordinates and buttonDown are not set from the arguments.
  mouse->localX = static_cast<float>(call.arg(3).toInt());
  mouse->localY = static_cast<float>(call.arg(4).toInt());
}

void stopPropagation(const FunctionCall& call) {
  if (ASEvent* event = eventOf(call)) event->stopPropagation();
}

void stopImmediatePropagation(const FunctionCall& call) {
  if (ASEvent* event = eventOf(call)) event->stopImmediatePropagation();
}

// Arguments follow ActionScript 3: type, listener, capture, priority, weak reference. A type that
// is not a string is passed on as the empty type.
void addEventListenerMethod(const FunctionCall& call) {
  ASEventDispatcher* dispatcher = dispatcherOf(call);
  if (!dispatcher) return;
  dispatcher->addEventListener(typeArgument(call), call.arg(1), call.arg(2).toBool(), call.arg(3).toInt(),
                               call.arg(4).toBool());
}

// The capture flag is passed on as well because ActionScript 3 keeps capture listeners apart from
// the others; the priority plays no part in removal.
void removeEventListenerMethod(const FunctionCall& call) {
  ASEventDispatcher* dispatcher = dispatcherOf(call);
  if (!dispatcher) return;
  dispatcher->removeEventListener(typeArgument(call), call.arg(1), call.arg(2).toBool());
}

void hasEventListenerMethod(const FunctionCall& call) {
  ASEventDispatcher* dispatcher = dispatcherOf(call);
  // Also answers false for a this object that is no dispatcher, where adding and removing simply
  // return.
  call.result->setBool(dispatcher && dispatcher->hasEventListener(typeArgument(call)));
}

// Sends a script's event on its way and answers whether it was sent. False means that there was no
// dispatcher or that argument 0 is not an event; true says nothing about a listener having run.
void dispatchEventMethod(const FunctionCall& call) {
  ASEventDispatcher* dispatcher = dispatcherOf(call);
  ASObject* argument = call.arg(0).toObject();
  if (!dispatcher || !argument || !argument->is(kClassEvent)) {
    call.result->setBool(false);
    return;
  }
  // Held: a listener may drop the last reference to a script-made event.
  smart_ptr<ASEvent> event(static_cast<ASEvent*>(argument));
  // Only a bubbling event takes the static dispatchEvent route; any other is handed to this
  // dispatcher's own dispatchHere.
  if (event->bubbles) {
    ASEventDispatcher::dispatchEvent(dispatcher, event.get());
  } else {
    dispatcher->dispatchHere(event.get());
  }
  call.result->setBool(true);
}

// Creation function for event classes whose constructor needs only the player; each instantiation
// gives makeNativeClass a plain function to call.
template <class T>
ASObject* newEvent(Player* player) {
  return new T(player);
}
// Outside the template because ASEvent's constructor also wants a type and a bubbling flag.
ASObject* newPlainEvent(Player* player) { return new ASEvent(player, String(), false); }
ASObject* newDispatcher(Player* player) { return new ASEventDispatcher(player); }

// The name is what scripts write after the class name, the text is the event type behind it:
// MouseEvent.CLICK is "click".
struct Constant {
  const char* name;
  const char* text;
};

void addConstants(ASClass* cls, std::initializer_list<Constant> constants) {
  for (const Constant& c : constants) addStringConstant(cls, c.name, c.text);
}

}  // namespace

// Defined outside the unnamed namespace because the 3D display classes' package, not this one,
// registers the class.
ASObject* newModel3DEvent(Player* player) { return new ASModel3DEvent(player); }

// Builds flash.events class by class: a class is made, gets its constants or methods and is then
// added to the package. Event must be built before MouseEvent, KeyboardEvent and FocusEvent
// because they take it as their last argument, the base class.
ASPackage* buildEventsPackage(Player* player) {
  smart_ptr<ASPackage> package(new ASPackage(player, String("flash.events")));
  // EventPhase only carries constants, so it has neither a creation function nor a constructor
  // body.
  smart_ptr<ASClass> phase(makeNativeClass(player, "EventPhase", nullptr, nullptr));
  addNumberConstant(phase.get(), "CAPTURING_PHASE", 1);
  addNumberConstant(phase.get(), "AT_TARGET", 2);
  addNumberConstant(phase.get(), "BUBBLING_PHASE", 3);
  package->addClass(phase.get());

  smart_ptr<ASClass> event(makeNativeClass(player, "Event", newPlainEvent, eventConstructor));
  addConstants(event.get(), {{"ENTER_FRAME", "enterFrame"},
                             {"ADDED", "added"},
                             {"ADDED_TO_STAGE", "addedToStage"},
                             {"REMOVED", "removed"},
                             {"REMOVED_FROM_STAGE", "removedFromStage"},
                             {"COMPLETE", "complete"},
                             {"RESIZE", "resize"}});
  addMethod(event.get(), "stopPropagation", stopPropagation);
  addMethod(event.get(), "stopImmediatePropagation", stopImmediatePropagation);
  package->addClass(event.get());

  smart_ptr<ASClass> mouse(
      makeNativeClass(player, "MouseEvent", newEvent<ASMouseEvent>, mouseEventConstructor, event.get()));
  addConstants(mouse.get(), {{"MOUSE_DOWN", "mouseDown"},
                             {"MOUSE_UP", "mouseUp"},
                             {"MOUSE_OUT", "mouseOut"},
                             {"MOUSE_OVER", "mouseOver"},
                             {"MOUSE_MOVE", "mouseMove"},
                             {"CLICK", "click"}});
  package->addClass(mouse.get());

  smart_ptr<ASClass> keyboard(makeNativeClass(player, "KeyboardEvent", newEvent<ASKeyboardEvent>, nothing, event.get()));
  addConstants(keyboard.get(), {{"KEY_DOWN", "keyDown"}, {"KEY_UP", "keyUp"}});
  package->addClass(keyboard.get());

  smart_ptr<ASClass> text(makeNativeClass(player, "TextEvent", newEvent<ASTextEvent>, nothing));
  addConstants(text.get(), {{"LINK", "link"}});
  package->addClass(text.get());

  smart_ptr<ASClass> timer(makeNativeClass(player, "TimerEvent", newEvent<ASTimerEvent>, nothing));
  addConstants(timer.get(), {{"TIMER", "timer"}, {"TIMER_COMPLETE", "timerComplete"}});
  package->addClass(timer.get());

  smart_ptr<ASClass> dispatcher(makeNativeClass(player, "EventDispatcher", newDispatcher, nothing));
  addMethod(dispatcher.get(), "addEventListener", addEventListenerMethod);
  addMethod(dispatcher.get(), "removeEventListener", removeEventListenerMethod);
  addMethod(dispatcher.get(), "hasEventListener", hasEventListenerMethod);
  addMethod(dispatcher.get(), "dispatchEvent", dispatchEventMethod);
  package->addClass(dispatcher.get());

  smart_ptr<ASClass> netStatus(makeNativeClass(player, "NetStatusEvent", newEvent<ASNetStatusEvent>, nothing));
  addConstants(netStatus.get(), {{"NET_STATUS", "netStatus"}});
  package->addClass(netStatus.get());

  smart_ptr<ASClass> focus(makeNativeClass(player, "FocusEvent", newEvent<ASFocusEvent>, nothing, event.get()));
  addConstants(focus.get(), {{"FOCUS_IN", "focusIn"}, {"FOCUS_OUT", "focusOut"}});
  package->addClass(focus.get());
  return package.get();
}

}  // namespace flinta
