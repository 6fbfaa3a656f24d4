#pragma once

// "Online.Utils"."Dialog": the game's dialog as a movie shows it. It holds the message, up to three
// button texts (empty for buttons not used) and one functor per button; the movie reads the texts
// as "message", "button1" ... "button3" (or GetMessage, GetOk, GetCancel, GetOther) and calls
// "press" with the button's number (1 to 3), or OnOk, OnCancel, OnOther, when the player presses
// it, which runs that button's functor. The first press answers the dialog: a double tap runs
// nothing more.

#include <string>

#include "libs/flinta/as_object.h"
#include "libs/flinta/ref_counted.h"

class AlertFunctor;

namespace flinta {
class ASClass;
class Player;
}  // namespace flinta

class OnlineDialog : public flinta::ASObject {
 public:
  static constexpr int kClassId = 0x4F44;
  static constexpr int kButtonCount = 3;

  explicit OnlineDialog(flinta::Player* player) : ASObject(player) {}
  bool is(int classId) const override { return classId == kClassId || ASObject::is(classId); }
  bool getMember(const flinta::StringI& name, flinta::ASValue* out) override;

  void SetMessage(std::string message) { message_ = std::move(message); }
  // Button index 0 to 2; the functor is not owned (the dialog's caller keeps it alive).
  void SetButton(int index, std::string text, AlertFunctor* functor);
  const std::string& GetMessage() const { return message_; }
  const std::string& GetButtonText(int index) const;
  // Runs the functor of button 1 to 3 unless the dialog was answered already; false for another
  // number, a button without functor or an answered dialog.
  bool Press(int button);
  bool IsAnswered() const { return answered_; }

 private:
  std::string message_;
  std::string buttons_[kButtonCount];
  AlertFunctor* functors_[kButtonCount] = {};
  bool answered_ = false;
};

flinta::smart_ptr<flinta::ASClass> CreateOnlineDialogClass(flinta::Player* player);

// A dialog of the player's "Online.Utils"."Dialog" class, with one reference held by the caller;
// null when the player lacks the class or is null.
OnlineDialog* NewOnlineDialog(flinta::Player* player);
