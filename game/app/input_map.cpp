/*
 * Turns raw touches and motion readings into game actions, and filters the characters typed into a
 * text field. Queue copies each touch event into two sets; Update tracks both, works out the tilt,
 * makes gesture events from the gesture set and matches them against the active scheme's
 * conditions, then tells the listeners. With two sets, a recognised gesture can clear its touches
 * while listeners still see theirs. The current map, motion source and text settings are
 * process-wide, and the text filter works without a map.
 */
#include "game/app/input_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/text/text_input.h"

namespace {

// Indexed by action, so the order has to follow the action constants; the last name belongs to
// kGameInputCount itself.
const char* const kGameInputNames[] = {
    "GAME_INPUT_EVENT_UPDATE",      "GAME_INPUT_KEY_PRESSED",       "GAME_INPUT_KEY_RELEASED",
    "GAME_INPUT_CHANGE_LANE_LEFT",  "GAME_INPUT_CHANGE_LANE_RIGHT", "GAME_INPUT_STUNT_BARREL_ROLL",
    "GAME_INPUT_STUNT_360",         "GAME_INPUT_STUNT_STABILIZE",   "GAME_INPUT_STUNT_TWISTER",
    "GAME_INPUT_NITRO",             "GAME_INPUT_STUNT_TILT",        "GAME_INPUT_COUNT",
};

// Action masks by lock level; bit (action + 1) lets the action through.
const int32_t kLockMasks[] = {-1, -2033, -2017, -2001, -1969, -1009, -1025};

constexpr float kHalfPi = 1.5707964f;
constexpr uint32_t kBackspace = 8;
constexpr uint32_t kLineFeed = 10;
constexpr uint32_t kCarriageReturn = 13;

InputMap* g_inputMap = nullptr;
MotionSource g_motionSource = nullptr;
void (*g_menuCursorReset)() = nullptr;

// The text-entry filter's process-wide values.
TextInputBridge* g_textBridge = nullptr;
// A negative length means no limit.
int g_textMaxLength = 8;
bool g_textSingleLine = true;
// While this is empty the built-in scripts apply; the first range added replaces them altogether.
std::vector<std::pair<uint32_t, uint32_t>> g_textRanges;

struct CodeRange {
  uint32_t lowest;
  uint32_t highest;
};

// Scripts the game's fonts carry, besides Latin-1 and the Turkish letters.
const CodeRange kDefaultRanges[] = {
    {0x0400, 0x04FF}, {0x0600, 0x06FF}, {0x0E00, 0x0E7F}, {0x1100, 0x11FF}, {0x2500, 0x266F}, {0x3000, 0x318F},
    {0x3200, 0x32FF}, {0x4E00, 0x9FFF}, {0xA960, 0xA97F}, {0xAC00, 0xD7FF}, {0xFF00, 0xFFEF},
};
// These lie above 255, so the Latin-1 test does not let them through.
const uint32_t kTurkishLetters[] = {286, 287, 304, 305, 350, 351};

bool IsControlCharacter(uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// Decodes one code point of well-formed UTF-8 at text; the bytes used, or 0 when malformed.
int DecodeUtf8(const unsigned char* text, uint32_t* codePoint) {
  const unsigned char lead = text[0];
  int length = 0;
  uint32_t cp = 0;
  // The smallest code point that needs this many bytes. The bytes C0 AF decode to 0x2F, below
  // 0x80, and are refused as overlong.
  uint32_t minimum = 0;
  if (lead < 0x80) {
    *codePoint = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  for (int i = 1; i < length; ++i) {
    // The terminating zero is no continuation byte either, so a sequence cut off by the end of the
    // string stops here and nothing past it is read.
    if ((text[i] & 0xC0) != 0x80) return 0;
    // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (text[i] & 0x3F);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  *codePoint = cp;
  return length;
}

size_t CountCodePoints(const std::string& text) {
  size_t count = 0;
  for (unsigned char byte : text) {
    // Counts the bytes that start a character, so a two-byte letter counts once. The text is not
    // checked for being well formed.
    if ((byte & 0xC0) != 0x80) ++count;
  }
  return count;
}

bool IsLineBreak(uint32_t cp) { return cp == kLineFeed || cp == kCarriageReturn; }

bool TestHolds(int test, float v, float t) {
  switch (test) {
    case kTestAny: return true;
    case kTestEqual: return v == t;
    case kTestGreater: return v > t;
    case kTestLess: return v < t;
    case kTestAbsGreater: return std::fabs(v) > std::fabs(t);
    case kTestAbsLess: return std::fabs(v) < std::fabs(t);
    default: return false;
  }
}

GestureRecord Condition(int kind, int test, float threshold, int x0, int y0, int x1, int y1, bool reset,
                        int windowMs) {
  GestureRecord record;
  record.kind = kind;
  record.test = test;
  record.value = threshold;
  record.x0 = x0, record.y0 = y0, record.x1 = x1, record.y1 = y1;
  record.resetGestureTouches = reset;
  record.windowMs = windowMs;
  return record;
}

// In an event, x0 and y0 are where the touch started and x1 and y1 where it is now; in a condition
// the same four fields bound a screen area.
GestureRecord EventOf(int kind, float value, const TouchSlot* slot) {
  GestureRecord record;
  record.kind = kind;
  record.test = kTestEqual;
  record.value = value;
  if (slot != nullptr) {
    record.x0 = static_cast<int>(slot->startX), record.y0 = static_cast<int>(slot->startY);
    record.x1 = static_cast<int>(slot->curX), record.y1 = static_cast<int>(slot->curY);
  }
  return record;
}

// The position fields keep their old values; they are overwritten when a new touch begins in the
// slot.
void FreeSlot(TouchSlot& slot) {
  slot.id = -1;
  slot.state = kTouchNone;
  slot.changed = false;
  slot.holdMs = 0;
}

// The quaternion is ordered x, y, z, w and must have unit length. A quarter turn about z, (0, 0,
// 0.7071, 0.7071), takes (1, 0, 0) to (0, 1, 0).
std::array<float, 3> Rotate(const std::array<float, 4>& q, const std::array<float, 3>& v) {
  // v' = v + 2w (u x v) + 2 u x (u x v), with u the quaternion's vector part.
  const float ux = q[0], uy = q[1], uz = q[2], w = q[3];
  const float cx = uy * v[2] - uz * v[1];
  const float cy = uz * v[0] - ux * v[2];
  const float cz = ux * v[1] - uy * v[0];
  const float ccx = uy * cz - uz * cy;
  const float ccy = uz * cx - ux * cz;
  const float ccz = ux * cy - uy * cx;
  return {v[0] + 2.0f * (w * cx + ccx), v[1] + 2.0f * (w * cy + ccy), v[2] + 2.0f * (w * cz + ccz)};
}

}  // namespace

const char* GetGameInputName(int action) {
  return action >= 0 && action <= kGameInputCount ? kGameInputNames[action] : nullptr;
}

int GetGameInputByName(const char* name) {
  if (name == nullptr) return kGameInputCount;
  for (int action = 0; action < kGameInputCount; ++action) {
    if (std::strcmp(kGameInputNames[action], name) == 0) return action;
  }
  // Also the answer for the count's own name, since the loop stops before it.
  return kGameInputCount;
}

InputMap::InputMap() {
  // The map constructed last becomes the current one.
  g_inputMap = this;
  FreeSlots(m_listenerSet);
  FreeSlots(m_gestureSet);
  if (g_textBridge != nullptr) g_textBridge->Hide(true);
}

InputMap::~InputMap() {
  // A newer map may have taken the pointer over; destroying the older one must then leave it
  // alone.
  if (g_inputMap == this) g_inputMap = nullptr;
}

InputMap* InputMap::Get() { return g_inputMap; }

void InputMap::SetMotionSource(MotionSource source) { g_motionSource = source; }
void InputMap::SetMenuCursorReset(void (*reset)()) { g_menuCursorReset = reset; }

void InputMap::BuildRules(int screenDensity, int width, int height, int schemeIndex) {
  for (auto& scheme : m_schemes) scheme.clear();
  // Scaling by density makes the threshold the same finger travel on screens of different density.
  const float t = static_cast<float>(screenDensity) * kThresholdInches;
  const int w = width;
  const int h = height;
  auto full = [&](int kind, int test, float threshold, bool reset, int windowMs) {
    return Condition(kind, test, threshold, 0, 0, w, h, reset, windowMs);
  };
  // With no conditions this action is satisfied on each update, so listeners get it every time
  // unless the lock mask holds it back.
  const InputAction update{kGameInputUpdate, {}};
  // Each condition needs a tap of its own. The first tap satisfies the first condition, which
  // stays satisfied for kDoubleTapWindowMs; a second tap within that time satisfies the other and
  // the action fires.
  const InputAction nitro{kGameInputNitro,
                          {full(kGestureTap, kTestLess, t, true, kDoubleTapWindowMs),
                           full(kGestureTap, kTestLess, t, true, kDoubleTapWindowMs)}};
  const InputAction tilt{kGameInputStuntTilt, {full(kGestureTilt, kTestAny, 0.0f, false, 0)}};
  const InputAction spin{kGameInputStunt360, {full(kGestureHorizontalSwipe, kTestAbsGreater, t, true, 0)}};
  const InputAction roll{kGameInputStuntBarrelRoll, {full(kGestureVerticalSwipe, kTestGreater, t, true, 0)}};
  const InputAction twister{kGameInputStuntTwister, {full(kGestureHorizontalSwipe, kTestAbsGreater, t, true, 0)}};
  const InputAction stabilize{kGameInputStuntStabilize,
                              {full(kGestureHeld, kTestGreater, static_cast<float>(kHoldForStabilizeMs), false, 0)}};

  m_schemes[0] = {update};
  // Lanes change by the touched half. The hold time is still 0 on the update in which a touch
  // begins, which is what the equal test catches. On a width of 1000, x = 500 lies in both halves,
  // and the left action takes the event because it is listed first.
  m_schemes[1] = {update,
                  {kGameInputChangeLaneLeft, {Condition(kGestureHeld, kTestEqual, 0.0f, 0, 0, w / 2, h, false, 0)}},
                  {kGameInputChangeLaneRight, {Condition(kGestureHeld, kTestEqual, 0.0f, w / 2, 0, w, h, false, 0)}},
                  nitro, tilt, spin, roll, twister, stabilize};
  // Swipe values are start minus current, so a finger going from 100 to 160 gives -60. That is why
  // right tests below -t and left above t.
  m_schemes[2] = {update,
                  {kGameInputChangeLaneRight, {full(kGestureHorizontalSwipe, kTestLess, -t, true, 0)}},
                  {kGameInputChangeLaneLeft, {full(kGestureHorizontalSwipe, kTestGreater, t, true, 0)}},
                  nitro, tilt, spin, roll, twister, stabilize};
  SetScheme(schemeIndex);
}

// An index out of range selects scheme 0, which holds just the update action.
void InputMap::SetScheme(int index) { m_scheme = index >= 0 && index < kSchemeCount ? index : 0; }

void InputMap::Queue(const RawTouchEvent& event) {
  m_listenerSet.queue.push_back(event);
  m_gestureSet.queue.push_back(event);
}

bool InputMap::Update(int elapsedMs) {
  // The order matters: gestures are made from the tracked slots, and matching works on this
  // update's gestures.
  TrackTouches(m_listenerSet, elapsedMs);
  TrackTouches(m_gestureSet, elapsedMs);
  UpdateTilt();
  MakeGestureEvents(elapsedMs);
  MatchAndDeliver(elapsedMs);
  return true;
}

void InputMap::FreeSlots(TouchSet& set) {
  for (TouchSlot& slot : set.slots) slot = TouchSlot{};
  // Queued events go too. Later moves of a touch cleared here are ignored until it begins again.
  set.queue.clear();
}

void InputMap::Reset() {
  FreeSlots(m_listenerSet);
  FreeSlots(m_gestureSet);
  if (g_menuCursorReset != nullptr) g_menuCursorReset();
}

// A finger that made a gesture has to lift and touch again before it can make another.
void InputMap::ResetGestureTouches() { FreeSlots(m_gestureSet); }

void InputMap::TrackTouches(TouchSet& set, int elapsedMs) {
  for (TouchSlot& slot : set.slots) {
    slot.changed = false;
    slot.prevX = slot.curX;
    slot.prevY = slot.curY;
  }
  // Taken up front because postponed events go to the back of this same queue; a loop until empty
  // would not end.
  const size_t queued = set.queue.size();
  for (size_t i = 0; i < queued; ++i) {
    const RawTouchEvent event = set.queue.front();
    set.queue.pop_front();
    TouchSlot* slot = nullptr;
    for (TouchSlot& candidate : set.slots) {
      if (candidate.id != -1 && candidate.id == event.id) {
        slot = &candidate;
        break;
      }
    }
    if (slot == nullptr) {
      // A move or end without a slot belongs to a touch that was cleared or found no room, so it
      // is dropped.
      if (event.kind != kTouchBegan) continue;
      for (TouchSlot& candidate : set.slots) {
        if (candidate.id == -1) {
          slot = &candidate;
          slot->id = event.id;
          break;
        }
      }
      if (slot == nullptr) continue;
    }
    // One state transition per slot and update; the rest waits for the next update.
    if (slot->changed) {
      // Once one event is postponed, the later ones of that touch are too, so their order holds.
      // Began, moved and ended arriving together are spread over three updates, and a quick tap is
      // not lost.
      set.queue.push_back(event);
      continue;
    }
    if (event.kind == kTouchBegan) {
      // Start, previous and current all begin at the same point, so a reused slot shows no travel
      // from its last touch.
      slot->startX = slot->prevX = slot->curX = event.x;
      slot->startY = slot->prevY = slot->curY = event.y;
    } else {
      slot->curX = event.x;
      slot->curY = event.y;
    }
    // Repeated moves leave the state as it is, so several of them in one update fold into the last
    // position.
    slot->changed = slot->state != event.kind;
    slot->state = event.kind;
  }
  for (TouchSlot& slot : set.slots) {
    // A slot that has just ended is kept for this update, so gestures and listeners can see the
    // end; the next update frees it.
    if (slot.id == -1 || slot.changed) continue;
    if (slot.state == kTouchEnded || slot.state == kTouchCancelled) {
      FreeSlot(slot);
    } else if (slot.state != kTouchNone) {
      // Time is not counted on an update that changes the state, so a new touch starts at 0.
      slot.holdMs += elapsedMs;
    }
  }
}

void InputMap::UpdateTilt() {
  MotionReading reading;
  // Stays zero without a source or sensor, which gives a tilt of 0.
  std::array<float, 3> vector{0.0f, 0.0f, 0.0f};
  if (g_motionSource != nullptr && g_motionSource(&reading)) {
    if (reading.hasGyroscope) {
      const auto& g = reading.gravityReference;
      vector = Rotate(reading.attitude, {-g[0], -g[1], -g[2]});
    } else if (reading.hasAccelerometer) {
      vector = reading.accelerometer;
    }
  }
  const auto& axis = reading.referenceAxis;
  // asin gives NaN outside -1 to 1, which a reading stronger than the unit axis would otherwise
  // cause.
  const float d = std::clamp(vector[0] * axis[0] + vector[1] * axis[1] + vector[2] * axis[2], -1.0f, 1.0f);
  // Scales the angle to -1 to 1: a component of 0.5 is 30 degrees, or about 0.333 of a quarter
  // turn.
  const float tilt = std::asin(d) / kHalfPi;
  m_listenerSet.tilt = tilt;
  m_gestureSet.tilt = tilt;
}

void InputMap::MakeGestureEvents(int elapsedMs) {
  m_gestures.clear();
  MotionReading reading;
  if (g_motionSource != nullptr && g_motionSource(&reading) && reading.enabledByGame && reading.allowedByPlayer &&
      (reading.hasAccelerometer || reading.hasGyroscope)) {
    // The value 0 is just a marker; listeners find the tilt in the touch set passed with the
    // event.
    m_gestures.push_back(EventOf(kGestureTilt, 0.0f, nullptr));
  }
  const auto& slots = m_gestureSet.slots;
  for (const TouchSlot& slot : slots) {
    if (slot.id != -1 && slot.state != kTouchNone) {
      // One held event per update, from the first slot in use, so further fingers make none.
      m_gestures.push_back(EventOf(kGestureHeld, static_cast<float>(slot.holdMs), &slot));
      break;
    }
  }
  for (const TouchSlot& slot : slots) {
    if (slot.id != -1 && slot.state == kTouchEnded) {
      if (slot.holdMs < kTapMaxHoldMs) {
        const float dx = slot.curX - slot.startX;
        const float dy = slot.curY - slot.startY;
        // The value is the distance between start and end: 3 across and 4 down give 5.
        m_gestures.push_back(EventOf(kGestureTap, std::sqrt(dx * dx + dy * dy), &slot));
      }
      // Stops at the first ended slot even when it was held too long for a tap, so one update
      // yields at most one tap.
      break;
    }
  }
  const TouchSlot* moving = nullptr;
  for (const TouchSlot& slot : slots) {
    if (slot.id != -1 && slot.state == kTouchMoved) {
      moving = &slot;
      break;
    }
  }
  if (moving == nullptr) {
    // The time adds up over consecutive updates with a moving touch and starts again once none
    // moves.
    m_swipeTimeMs = 0;
    return;
  }
  m_swipeTimeMs += elapsedMs;
  const float dx = moving->startX - moving->curX;
  const float dy = moving->startY - moving->curY;
  // Compares whole units, and a tie counts as horizontal: 60 across and 25 down make a horizontal
  // swipe.
  const bool vertical = std::abs(static_cast<int>(dy)) > std::abs(static_cast<int>(dx));
  m_gestures.push_back(EventOf(vertical ? kGestureVerticalSwipe : kGestureHorizontalSwipe, vertical ? dy : dx, moving));
}

bool InputMap::TakeMatchingEvent(GestureRecord& condition, int* value) {
  for (auto it = m_gestures.begin(); it != m_gestures.end(); ++it) {
    const GestureRecord& event = *it;
    if (event.kind != condition.kind || !TestHolds(condition.test, event.value, condition.value)) continue;
    // The event's current position has to lie in the area, edges included. kTestAny skips this
    // because a tilt event has no position.
    if (condition.test != kTestAny && (event.x1 < condition.x0 || event.x1 > condition.x1 ||
                                       event.y1 < condition.y0 || event.y1 > condition.y1)) {
      continue;
    }
    condition.satisfied = true;
    // The window starts afresh here; MatchAndDeliver counts it down while the action's other
    // conditions wait.
    condition.remainingMs = condition.windowMs;
    *value = static_cast<int>(event.value);
    // One event serves one condition. The erase invalidates the iterator and the event reference,
    // so the value is copied out first and the loop is left at once.
    m_gestures.erase(it);
    if (condition.resetGestureTouches) ResetGestureTouches();
    return true;
  }
  return false;
}

void InputMap::MatchAndDeliver(int elapsedMs) {
  // The order of actions sets priority: where two accept the same gesture, the earlier one takes
  // it.
  for (InputAction& action : m_schemes[m_scheme]) {
    int value = 0;
    bool allSatisfied = true;
    for (GestureRecord& condition : action.conditions) {
      if (condition.satisfied) {
        condition.remainingMs -= elapsedMs;
        // A window of 0 falls to -16 on the next update of 16 ms, so the condition lapses and is
        // tested again straight away.
        if (condition.remainingMs >= 0) continue;
        condition.satisfied = false;
        condition.remainingMs = 0;
      }
      if (!TakeMatchingEvent(condition, &value)) allSatisfied = false;
    }
    if (!allSatisfied) continue;
    // Cleared even if the mask then holds the action back, so a locked action still uses up its
    // gestures and does not fire late when the lock is lifted.
    for (GestureRecord& condition : action.conditions) condition.satisfied = false;
    const InputActionEvent event{action.action, &m_listenerSet, value};
    // The & 31 keeps the shift below the mask's 32 bits, since a larger shift is undefined.
    if ((m_mask >> ((action.action + 1) & 31)) & 1u) {
      // A listener may remove itself while it is told.
      const std::vector<InputListener*> listeners = m_listeners;
      // A listener removed by another one during this loop is still told this time, so it has to
      // stay alive until the loop ends.
      for (InputListener* listener : listeners) listener->OnInputEvent(event);
    }
    if ((action.action == kGameInputChangeLaneLeft || action.action == kGameInputChangeLaneRight) &&
        kovo::log::IsDebugShown()) {
      char line[64];
      std::snprintf(line, sizeof(line), "SwipeTime: %d\n", m_swipeTimeMs);
      std::fputs(line, stdout);
      kovo::PlatformLog(line);
    }
  }
}

void InputMap::SetInputLock(uint32_t level) {
  const size_t count = sizeof(kLockMasks) / sizeof(kLockMasks[0]);
  // Level 6 gives -1025, which has all bits set but bit 10 and so holds back action 9. A level
  // beyond the table lets all actions through.
  m_mask = static_cast<uint32_t>(level < count ? kLockMasks[level] : -1);
}

void InputMap::AddListener(InputListener* listener) {
  // The pointer is borrowed. A listener added twice is told twice, and RemoveListener takes out
  // both entries.
  if (listener != nullptr) m_listeners.push_back(listener);
}

void InputMap::RemoveListener(InputListener* listener) {
  m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

const TouchSlot* InputMap::FindTouch(const TouchSet& set, int stateMask) {
  for (const TouchSlot& slot : set.slots) {
    // States are tested as bits, so one mask can ask for several of them.
    if (slot.id != -1 && (slot.state & stateMask) != 0) return &slot;
  }
  return nullptr;
}

void InputMap::CollectTouches(std::vector<const TouchSlot*>* out, const TouchSet& set) {
  out->clear();
  for (const TouchSlot& slot : set.slots) {
    // The pointers refer to the set's own slots, whose contents change with the next update.
    if (slot.id != -1 && slot.state != kTouchNone) out->push_back(&slot);
  }
}

void InputMap::SetTextInputBridge(TextInputBridge* bridge) { g_textBridge = bridge; }
void InputMap::SetTextMaxLength(int maxLength) { g_textMaxLength = maxLength; }
int InputMap::GetTextMaxLength() { return g_textMaxLength; }
void InputMap::SetTextSingleLine(bool singleLine) { g_textSingleLine = singleLine; }
bool InputMap::IsTextSingleLine() { return g_textSingleLine; }
void InputMap::ClearTextRanges() { g_textRanges.clear(); }
void InputMap::AddTextRange(uint32_t lowest, uint32_t highest) { g_textRanges.emplace_back(lowest, highest); }

bool InputMap::IsTextAllowed(const char* utf8) {
  // Null counts as allowed, just as an empty string does.
  if (utf8 == nullptr) return true;
  const auto* text = reinterpret_cast<const unsigned char*>(utf8);
  while (*text != 0) {
    uint32_t cp = 0;
    const int used = DecodeUtf8(text, &cp);
    if (used == 0) return false;
    // Line breaks are control characters, which the default test refuses, so a multi-line field
    // has to let them through here.
    const bool lineBreakAllowed = !g_textSingleLine && IsLineBreak(cp);
    if (!lineBreakAllowed && !IsCharAllowed(cp)) return false;
    text += used;
  }
  return true;
}

bool IsCharAllowed(uint32_t cp) {
  // With ranges set they alone decide, including for control characters; both ends of a range
  // count as inside.
  if (!g_textRanges.empty()) {
    for (const auto& range : g_textRanges) {
      if (range.first <= cp && cp <= range.second) return true;
    }
    return false;
  }
  // Has to come before the Latin-1 test, which would accept control characters as well.
  if (IsControlCharacter(cp)) return false;
  if (cp < 256) return true;
  for (uint32_t letter : kTurkishLetters) {
    if (cp == letter) return true;
  }
  for (const CodeRange& range : kDefaultRanges) {
    if (range.lowest <= cp && cp <= range.highest) return true;
  }
  return false;
}

bool TextInputCharFilter(uint32_t cp) {
  if (cp == kBackspace) {
    if (g_textBridge != nullptr) g_textBridge->RemoveLast();
    // The key has done its work on the field, so the character itself is refused.
    return false;
  }
  if (g_textSingleLine && IsLineBreak(cp)) {
    if (g_textBridge != nullptr) g_textBridge->Hide(true);
    return false;
  }
  if (g_textMaxLength >= 0 && g_textBridge != nullptr) {
    std::string text;
    g_textBridge->GetText(&text);
    // The limit counts characters rather than bytes: at a limit of 8, a field with eight letters
    // refuses the ninth however many bytes they take.
    if (CountCodePoints(text) >= static_cast<size_t>(g_textMaxLength)) return false;
  }
  if (IsLineBreak(cp)) return true;  // a multi-line field takes line breaks
  return IsCharAllowed(cp);
}

namespace {

// The engine's text input as the filter's view of the field.
class EngineTextInputBridge : public TextInputBridge {
 public:
  explicit EngineTextInputBridge(kovo::text::TextInput* input) : m_input(input) {}
  kovo::text::TextInput* GetInput() const { return m_input; }
  void RemoveLast() override { m_input->RemoveLast(); }
  void GetText(std::string* text) override { *text = m_input->GetText().ToStdString(); }
  void Hide(bool force) override { m_input->Hide(force); }

 private:
  // Borrowed: the input has to outlive the bridge or be uninstalled first.
  kovo::text::TextInput* m_input;
};

std::unique_ptr<EngineTextInputBridge> g_engineBridge;

}  // namespace

void InstallTextInputFilter(kovo::text::TextInput* input) {
  if (input == nullptr) {
    if (g_engineBridge == nullptr) return;
    // A bridge set by SetTextInputBridge in the meantime is left in place.
    if (g_textBridge == g_engineBridge.get()) g_textBridge = nullptr;
    // An input that outlives the game (the shell's) keeps no filter of a game that is gone.
    if (kovo::text::TextInput::GetInstance() == g_engineBridge->GetInput()) g_engineBridge->GetInput()->SetFilter(nullptr);
    g_engineBridge.reset();
    return;
  }
  g_engineBridge = std::make_unique<EngineTextInputBridge>(input);
  // Set right after the assignment above, which deleted any earlier bridge that g_textBridge may
  // still point to.
  g_textBridge = g_engineBridge.get();
  input->SetFilter(&TextInputCharFilter);
  input->Hide(true);
}
