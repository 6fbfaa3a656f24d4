/*
 * Makes a native dialog usable from a movie's script, with the native side filling in texts and
 * functors and the movie reading them and pressing. The movie has two ways in, the names answered
 * by getMember and the methods that CreateOnlineDialogClass puts on the class, and both end in
 * Press, which lets one functor run per dialog. Buttons are stored under 0 to 2 but pressed as 1
 * to 3. The class must be known to the player before NewOnlineDialog can find it.
 */
#include "game/online/online_dialog.h"

#include <cstring>

#include "game/app/alert_functor.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_value.h"
#include "libs/flinta/player.h"
#include "libs/flinta/player_string.h"

namespace {

// GetButtonText returns a reference, so its empty answer needs an object that outlives the call.
const std::string kNoText;

// Compares with strcmp, so case counts: "Message" does not match "message".
bool Is(const flinta::StringI& name, const char* expected) {
  return std::strcmp(static_cast<const flinta::String&>(name).c_str(), expected) == 0;
}

void PressNative(const flinta::FunctionCall& call) {
  bool pressed = false;
  if (call.thisObject != nullptr && call.thisObject->is(OnlineDialog::kClassId)) {
    pressed = static_cast<OnlineDialog*>(call.thisObject)->Press(call.arg(0).toInt());
  }
  call.result->setBool(pressed);
}

// A script may call a method on another object, so the class id is checked before the downcast;
// null tells the callers to do nothing.
OnlineDialog* ThisDialog(const flinta::FunctionCall& call) {
  if (call.thisObject == nullptr || !call.thisObject->is(OnlineDialog::kClassId)) return nullptr;
  return static_cast<OnlineDialog*>(call.thisObject);
}

void GetMessageNative(const flinta::FunctionCall& call) {
  if (OnlineDialog* dialog = ThisDialog(call)) call.result->setString(dialog->GetMessage().c_str());
}
template <int kIndex>
void GetButtonNative(const flinta::FunctionCall& call) {
  if (OnlineDialog* dialog = ThisDialog(call)) call.result->setString(dialog->GetButtonText(kIndex).c_str());
}
// Takes the pressed number, not the stored index: OnOk is button 1, whose text GetOk reads at
// index 0. Unlike "press", it gives the movie no result.
template <int kButton>
void OnButtonNative(const flinta::FunctionCall& call) {
  if (OnlineDialog* dialog = ThisDialog(call)) dialog->Press(kButton);
}

flinta::ASObject* NewDialogObject(flinta::Player* player) { return new OnlineDialog(player); }

}  // namespace

void OnlineDialog::SetButton(int index, std::string text, AlertFunctor* functor) {
  // An index out of range is ignored. A button given a text but a null functor shows its text, yet
  // Press refuses it.
  if (index < 0 || index >= kButtonCount) return;
  buttons_[index] = std::move(text);
  functors_[index] = functor;
}

const std::string& OnlineDialog::GetButtonText(int index) const {
  return index >= 0 && index < kButtonCount ? buttons_[index] : kNoText;
}

bool OnlineDialog::Press(int button) {
  if (answered_ || button < 1 || button > kButtonCount || functors_[button - 1] == nullptr) return false;
  // Set before the functor runs, so a functor that leads back into Press finds the dialog
  // answered. A refused press returns earlier and leaves the dialog open.
  answered_ = true;
  functors_[button - 1]->Invoke();
  return true;
}

bool OnlineDialog::getMember(const flinta::StringI& name, flinta::ASValue* out) {
  if (Is(name, "message")) {
    out->setString(message_.c_str());
    return true;
  }
  static constexpr const char* kButtonNames[kButtonCount] = {"button1", "button2", "button3"};
  for (int i = 0; i < kButtonCount; ++i) {
    if (!Is(name, kButtonNames[i])) continue;
    out->setString(buttons_[i].c_str());
    return true;
  }
  if (Is(name, "press")) {
    out->setCppFunction(PressNative);
    return true;
  }
  // Names not served here, such as GetMessage or OnOk, are left to the base class.
  return ASObject::getMember(name, out);
}

flinta::smart_ptr<flinta::ASClass> CreateOnlineDialogClass(flinta::Player* player) {
  flinta::smart_ptr<flinta::ASClass> cls =
      new flinta::ASClass(player, flinta::String("Dialog"), NewDialogObject, flinta::ASValue(0.0), false);
  static constexpr struct {
    const char* name;
    flinta::NativeCallback callback;
  } kMethods[] = {
      {"GetMessage", GetMessageNative}, {"GetOk", GetButtonNative<0>},  {"GetCancel", GetButtonNative<1>},
      {"GetOther", GetButtonNative<2>}, {"OnOk", OnButtonNative<1>},    {"OnCancel", OnButtonNative<2>},
      {"OnOther", OnButtonNative<3>},
  };
  for (const auto& method : kMethods) {
    flinta::ASValue function;
    function.setCppFunction(method.callback);
    cls->addMember(flinta::String(method.name), function);
  }
  return cls;
}

OnlineDialog* NewOnlineDialog(flinta::Player* player) {
  if (player == nullptr) return nullptr;
  flinta::ASClass* cls = player->as3Engine().getClass(flinta::String("Online.Utils"), flinta::String("Dialog"), true);
  flinta::ASObject* object = cls != nullptr ? cls->createInstance(player) : nullptr;
  if (object == nullptr) return nullptr;
  // Taken before initialisation, so that references taken and dropped meanwhile cannot free the
  // new object; this same reference is then passed to the caller.
  object->addRef();
  cls->initializeInstance(object);
  // The name alone does not prove the native type. An object that is no OnlineDialog gives its
  // reference back instead of being cast.
  if (!object->is(OnlineDialog::kClassId)) {
    object->dropRef();
    return nullptr;
  }
  return static_cast<OnlineDialog*>(object);
}
