#pragma once

// The event classes that carry host data to scripts: mouse, keyboard, text link, timer, net
// status, focus and 3D timeline events. All share the event layout and answer the event class
// id; the host fills their fields and dispatches them.

#include <cstdint>

#include "libs/flinta/event_dispatcher.h"

namespace flinta {

inline constexpr int kClassMouseEvent = 51;
inline constexpr int kClassKeyboardEvent = 52;
inline constexpr int kClassTimerEvent = 53;
inline constexpr int kClassTextEvent = 54;
inline constexpr int kClassNetStatusEvent = 55;
inline constexpr int kClassFocusEvent = 56;
inline constexpr int kClassModel3DEvent = 69;

template <int Id>
class ASEventOf : public ASEvent {
 public:
  ASEventOf(Player* player, bool bubbles) : ASEvent(player, String(), bubbles) {}
  bool is(int classId) const override { return classId == Id || ASEvent::is(classId); }
};

// Coordinates read with the fraction cut off; buttonDown reads as a boolean.
class ASMouseEvent : public ASEventOf<kClassMouseEvent> {
 public:
  explicit ASMouseEvent(Player* player) : ASEventOf(player, true) {}
  bool getStandardMember(int memberId, ASValue* out) override;
  bool setStandardMember(int memberId, const ASValue& value) override;
  float localX = 0, localY = 0, stageX = 0, stageY = 0;
  bool buttonDown = false;
  int32_t controllerID = 0;
};

// The modifier flags read as the numbers 0 and 1.
class ASKeyboardEvent : public ASEventOf<kClassKeyboardEvent> {
 public:
  explicit ASKeyboardEvent(Player* player) : ASEventOf(player, true) {}
  bool getStandardMember(int memberId, ASValue* out) override;
  bool setStandardMember(int memberId, const ASValue& value) override;
  int32_t charCode = 0, keyCode = 0;
  bool altKey = false, ctrlKey = false, shiftKey = false;
};

class ASTextEvent : public ASEventOf<kClassTextEvent> {
 public:
  explicit ASTextEvent(Player* player) : ASEventOf(player, false) {}
  bool getStandardMember(int memberId, ASValue* out) override;
  bool setStandardMember(int memberId, const ASValue& value) override;
  String text;
};

class ASTimerEvent : public ASEventOf<kClassTimerEvent> {
 public:
  explicit ASTimerEvent(Player* player) : ASEventOf(player, false) {}
};

// Its status object is the ordinary member "info", stored by the net stream that dispatches it.
class ASNetStatusEvent : public ASEventOf<kClassNetStatusEvent> {
 public:
  explicit ASNetStatusEvent(Player* player) : ASEventOf(player, false) {}
};

class ASFocusEvent : public ASEventOf<kClassFocusEvent> {
 public:
  explicit ASFocusEvent(Player* player) : ASEventOf(player, true) {}
  bool getStandardMember(int memberId, ASValue* out) override;
  bool setStandardMember(int memberId, const ASValue& value) override;
  weak_ptr<ASObject> relatedObject;
};

// Its class is registered with the 3D display classes (zkuic.extensions).
class ASModel3DEvent : public ASEventOf<kClassModel3DEvent> {
 public:
  explicit ASModel3DEvent(Player* player) : ASEventOf(player, false) {}
};

// The creation function of Model3DEvent's class, for the 3D display classes' package.
ASObject* newModel3DEvent(Player* player);

}  // namespace flinta
