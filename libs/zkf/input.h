#pragma once

// Input devices: the device type tree, device records and collections, the input manager, the
// keyboard's key table, and the posting of touch and accelerometer events.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "libs/zkf/event.h"

namespace zkf {

// A node of the device type tree.
struct InputDeviceType {
  char tag[4];  // "ittr"
  const InputDeviceType* parent;
  const char* name;
};

// The type called name, or null.
const InputDeviceType* FindInputDeviceType(const char* name);
// True when type is base or descends from it.
bool IsInputDeviceKind(const InputDeviceType* type, const InputDeviceType* base);

class InputDevice {
 public:
  InputDevice(const InputDeviceType* type, std::string name) : type_(type), name_(std::move(name)) {}
  const InputDeviceType* GetType() const { return type_; }
  const std::string& GetName() const { return name_; }
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }

 private:
  const InputDeviceType* type_;
  std::string name_;
  bool enabled_ = true;
};

// Devices of one kind, indexed from 0.
class InputDeviceCollection {
 public:
  void Add(InputDevice* device) { devices_.push_back(device); }
  uint32_t GetCount() const { return static_cast<uint32_t>(devices_.size()); }
  // The device at the index, or null past the count (reported once per process).
  InputDevice* At(uint32_t index) const;

 private:
  std::vector<InputDevice*> devices_;
};

// Key codes of text input besides the key table's indexes.
inline constexpr int32_t kKeyErase = 54;
inline constexpr int32_t kKeyReturn = 55;
inline constexpr uint32_t kKeyTableSize = 103;
// The keyboard's key table: the characters of its keys, the printable ASCII characters in code
// order; 0 marks an unused entry.
inline constexpr std::array<uint32_t, kKeyTableSize> kKeyTable = [] {
  std::array<uint32_t, kKeyTableSize> keys{};
  for (uint32_t i = 0; i < kKeyTableSize && 0x20 + i < 0x7F; ++i) keys[i] = 0x20 + i;
  return keys;
}();
// The index of the character in the key table, or -1.
int32_t FindKeyCode(uint32_t character);

// What the touch position is converted with: the application's content scale, orientation
// mask and screen size.
struct TouchSpace {
  float scale = 1.0f;
  uint32_t orientationMask = 0;
  float width = 0.0f;
  float height = 0.0f;
};

// Flags of PostTouchEvent.
inline constexpr uint32_t kTouchConvert = 1u << 0;       // scale and rotate the point
inline constexpr uint32_t kTouchInController = 1u << 1;  // the view's controller rotates: no rotation

// The packed position of a point: y in the high 16 bits, x in the low, each clamped to 0..65535.
uint32_t PackTouchPosition(float x, float y, uint32_t flags, const TouchSpace& space);

// The source of event time stamps, in milliseconds; the framework clock unless a test sets one.
using MillisecondClock = uint64_t (*)();
void SetEventClock(MillisecondClock clock);
uint64_t GetEventTime();

// The process's devices: one keyboard, one accelerometer (off until switched on) and the touch
// screens.
class InputManager {
 public:
  InputManager();
  InputDevice& GetKeyboard() { return keyboard_; }
  InputDevice& GetAccelerometer() { return accelerometer_; }
  InputDeviceCollection& GetTouchScreens() { return touchScreens_; }

 private:
  InputDevice keyboard_;
  InputDevice accelerometer_;
  InputDevice touchScreen_;
  InputDeviceCollection touchScreens_;
};

// Posts a touch event (type 216, 217 or 218) for the device at the index; false when the index
// is past the count or the event could not be queued.
bool PostTouchEvent(EventManager& manager, const InputDeviceCollection& devices, uint32_t index,
                    uint16_t type, int32_t touchIndex, uintptr_t touch, float x, float y,
                    uint32_t flags, const TouchSpace& space);
bool PostAccelerometerEvent(EventManager& manager, InputDevice* device, float x, float y, float z);

// The accelerometer's delegate: each sample of the platform's accelerometer becomes a 214 event
// while the input manager's accelerometer device is switched on.
class InputDelegate {
 public:
  InputDelegate(EventManager& events, InputManager& input) : events_(events), input_(input) {}
  // A sample in g, narrowed to float; false when the device is off or nothing was queued.
  bool DidAccelerate(double x, double y, double z);

 private:
  EventManager& events_;
  InputManager& input_;
};

}  // namespace zkf
