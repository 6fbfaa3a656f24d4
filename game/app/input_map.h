#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace kovo::text {
class TextInput;
}  // namespace kovo::text

// Game input actions; the number of an action is its place in the name table.
enum GameInput : int {
  kGameInputUpdate = 0,
  kGameInputKeyPressed = 1,
  kGameInputKeyReleased = 2,
  kGameInputChangeLaneLeft = 3,
  kGameInputChangeLaneRight = 4,
  kGameInputStuntBarrelRoll = 5,
  kGameInputStunt360 = 6,
  kGameInputStuntStabilize = 7,
  kGameInputStuntTwister = 8,
  kGameInputNitro = 9,
  kGameInputStuntTilt = 10,
  kGameInputCount = 11,
};

// "GAME_INPUT_EVENT_UPDATE" ... "GAME_INPUT_COUNT"; null outside 0 to 11.
const char* GetGameInputName(int action);
// The action of exactly that name among 0 to 10; kGameInputCount when none.
int GetGameInputByName(const char* name);

// Kinds of raw touch events and touch slot states.
enum TouchKind : int { kTouchNone = 0, kTouchBegan = 1, kTouchMoved = 2, kTouchEnded = 4, kTouchCancelled = 8 };

// One tracked finger.
struct TouchSlot {
  int32_t id = -1;  // -1: free
  int state = kTouchNone;
  float startX = 0.0f, startY = 0.0f;
  float prevX = 0.0f, prevY = 0.0f;
  float curX = 0.0f, curY = 0.0f;
  bool changed = false;
  int holdMs = 0;
};

struct RawTouchEvent {
  int32_t id = 0;
  int kind = kTouchBegan;
  float x = 0.0f;
  float y = 0.0f;
};

// Ten finger slots, the tilt (-1 to 1) and the raw events not applied yet.
struct TouchSet {
  static constexpr int kSlotCount = 10;
  std::array<TouchSlot, kSlotCount> slots{};
  float tilt = 0.0f;
  std::deque<RawTouchEvent> queue;
};

// What a listener receives for each delivered action.
struct InputActionEvent {
  int action = kGameInputUpdate;
  const TouchSet* touches = nullptr;
  int value = 0;
};

// Receives the input map's actions.
class InputListener {
 public:
  virtual ~InputListener() = default;
  // True when consumed; the input map ignores the answer.
  virtual bool OnInputEvent(const InputActionEvent& event) = 0;
};

// Gesture kinds and comparisons of a gesture record.
enum GestureKind : int { kGestureHeld = 0, kGestureTap = 1, kGestureVerticalSwipe = 2, kGestureHorizontalSwipe = 3,
                         kGestureTilt = 5 };
enum GestureTest : int { kTestAny = 0, kTestEqual = 1, kTestGreater = 2, kTestLess = 3, kTestAbsGreater = 4,
                         kTestAbsLess = 5 };

// A gesture event of one update, or a condition of an action (rectangle bounds included).
struct GestureRecord {
  int kind = kGestureHeld;
  int test = kTestEqual;
  float value = 0.0f;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool resetGestureTouches = false;
  int windowMs = 0;
  bool satisfied = false;
  int remainingMs = 0;
};

struct InputAction {
  int action = kGameInputUpdate;
  std::vector<GestureRecord> conditions;
};

// The device motion as the tilt reads it (from the device-motion filter).
struct MotionReading {
  bool hasAccelerometer = false;
  bool hasGyroscope = false;
  bool enabledByGame = false;
  bool allowedByPlayer = false;
  std::array<float, 3> gravityReference{0.0f, 0.0f, 1.0f};
  std::array<float, 4> attitude{0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
  std::array<float, 3> referenceAxis{1.0f, 0.0f, 0.0f};
  std::array<float, 3> accelerometer{0.0f, 0.0f, 0.0f};  // in the screen's orientation
};
// Fills the reading; false when there is no device-motion filter.
using MotionSource = bool (*)(MotionReading* reading);

// The native text field behind text input, as the keyboard filter drives it.
class TextInputBridge {
 public:
  virtual ~TextInputBridge() = default;
  virtual void RemoveLast() = 0;
  virtual void GetText(std::string* text) = 0;
  virtual void Hide(bool force) = 0;
};

// Turns touches and tilt into game actions by the current control scheme and hands each action,
// with the touch state, to the listeners. One per process; main thread only.
class InputMap {
 public:
  static constexpr int kSchemeCount = 3;
  static constexpr int kHoldForStabilizeMs = 300;
  static constexpr int kTapMaxHoldMs = 1000;
  static constexpr int kDoubleTapWindowMs = 500;
  // 2.5 mm in inches.
  static constexpr float kThresholdInches = 0.098425195f;

  InputMap();
  ~InputMap();
  InputMap(const InputMap&) = delete;
  InputMap& operator=(const InputMap&) = delete;
  // The process's input map, or null.
  static InputMap* Get();

  // Builds the three schemes for the screen density (dots per inch) and the render window's size,
  // then selects the scheme.
  void BuildRules(int screenDensity, int width, int height, int schemeIndex);
  void SetScheme(int index);
  int GetScheme() const { return m_scheme; }

  void OnTouchBegan(int32_t id, float x, float y) { Queue({id, kTouchBegan, x, y}); }
  void OnTouchMoved(int32_t id, float x, float y) { Queue({id, kTouchMoved, x, y}); }
  void OnTouchEnded(int32_t id, float x, float y) { Queue({id, kTouchEnded, x, y}); }
  void OnTouchCancelled(int32_t id, float x, float y) { Queue({id, kTouchCancelled, x, y}); }

  // One input step of elapsedMs; returns true.
  bool Update(int elapsedMs);
  // Frees every slot of both sets and empties their queues; then the menus reset their cursors.
  void Reset();
  void ResetGestureTouches();
  // Masks the actions by the lock table; a level above 6 lets everything through.
  void SetInputLock(uint32_t level);
  uint32_t GetActionMask() const { return m_mask; }

  void AddListener(InputListener* listener);
  void RemoveListener(InputListener* listener);

  static const TouchSlot* FindTouch(const TouchSet& set, int stateMask);
  static void CollectTouches(std::vector<const TouchSlot*>* out, const TouchSet& set);

  const TouchSet& GetListenerTouches() const { return m_listenerSet; }
  const TouchSet& GetGestureTouches() const { return m_gestureSet; }
  const std::vector<InputAction>& GetSchemeActions(int index) const { return m_schemes[index]; }
  const std::vector<GestureRecord>& GetGestureEvents() const { return m_gestures; }

  // Hooks of the neighbouring layers; null is none.
  static void SetMotionSource(MotionSource source);
  static void SetMenuCursorReset(void (*reset)());

  // The text-entry filter of the on-screen keyboard (process-wide values).
  static void SetTextInputBridge(TextInputBridge* bridge);
  static void SetTextMaxLength(int maxLength);  // negative: no limit
  static int GetTextMaxLength();
  static void SetTextSingleLine(bool singleLine);
  static bool IsTextSingleLine();
  static void ClearTextRanges();
  static void AddTextRange(uint32_t lowest, uint32_t highest);
  // Every code point of the UTF-8 text passes the filter (line breaks too when the field is not
  // single line); false for text that is not UTF-8.
  static bool IsTextAllowed(const char* utf8);

 private:
  void Queue(const RawTouchEvent& event);
  static void TrackTouches(TouchSet& set, int elapsedMs);
  static void FreeSlots(TouchSet& set);
  void UpdateTilt();
  void MakeGestureEvents(int elapsedMs);
  void MatchAndDeliver(int elapsedMs);
  bool TakeMatchingEvent(GestureRecord& condition, int* value);

  std::vector<InputListener*> m_listeners;
  TouchSet m_listenerSet;
  TouchSet m_gestureSet;
  std::array<std::vector<InputAction>, kSchemeCount> m_schemes;
  int m_scheme = 0;
  std::vector<GestureRecord> m_gestures;
  uint32_t m_mask = 0xFFFFFFFFu;
  int m_swipeTimeMs = 0;
};

// Whether the keyboard may type the code point: in one of the allowed ranges when any are set;
// otherwise the printable characters (no control characters) of the scripts the game's fonts carry.
bool IsCharAllowed(uint32_t codePoint);
// Asked by the text field before it inserts a typed character; true to insert it.
bool TextInputCharFilter(uint32_t codePoint);
// Puts the text-entry filter on the engine's text input: TextInputCharFilter becomes its
// character filter and the input itself the filter's bridge; then hides it with force. Null
// removes the bridge (a caller's own bridge stays until then).
void InstallTextInputFilter(kovo::text::TextInput* input);
