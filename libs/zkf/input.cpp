/*
 * Turns raw touches and accelerometer samples into time-stamped events and posts them to an
 * EventManager. PostTouchEvent looks the device up in a collection, reads GetEventTime and packs
 * the point into one word; DidAccelerate checks the device's switch and hands over to
 * PostAccelerometerEvent. Device types are nodes of one static table and are compared by address,
 * so a type pointer has to come from that table to be recognised.
 */
#include "libs/zkf/input.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "libs/zkf/clock.h"
#include "libs/zkf/log.h"

namespace zkf {

namespace {

// Parents point into the table itself: 0 InputDevice, 3 Gamepad, 4 WiiExtension.
extern const InputDeviceType kTypes[];
// Parents and the InputManager constructor refer to entries by position, so new types belong at
// the end. WiiNunchuk, for one, leads through entry 4 to 3 to 0.
const InputDeviceType kTypes[] = {
    {{'i', 't', 't', 'r'}, nullptr, "InputDevice"},
    {{'i', 't', 't', 'r'}, &kTypes[0], "Keyboard"},
    {{'i', 't', 't', 'r'}, &kTypes[0], "Mouse"},
    {{'i', 't', 't', 'r'}, &kTypes[0], "Gamepad"},
    {{'i', 't', 't', 'r'}, &kTypes[3], "WiiExtension"},
    {{'i', 't', 't', 'r'}, &kTypes[3], "Ps3Controller"},
    {{'i', 't', 't', 'r'}, &kTypes[3], "XboxController"},
    {{'i', 't', 't', 'r'}, &kTypes[3], "OpenKodeController"},
    {{'i', 't', 't', 'r'}, &kTypes[3], "WiiRemote"},
    {{'i', 't', 't', 'r'}, &kTypes[3], "DsController"},
    {{'i', 't', 't', 'r'}, &kTypes[3], "IPhoneController"},
    {{'i', 't', 't', 'r'}, &kTypes[3], "AndroidGenericController"},
    {{'i', 't', 't', 'r'}, &kTypes[3], "OspController"},
    {{'i', 't', 't', 'r'}, &kTypes[3], "GameCubeController"},
    {{'i', 't', 't', 'r'}, &kTypes[3], "PlaybookController"},
    {{'i', 't', 't', 'r'}, &kTypes[3], "SdlController"},
    {{'i', 't', 't', 'r'}, &kTypes[3], "CTRController"},
    {{'i', 't', 't', 'r'}, &kTypes[3], "PSP2Controller"},
    {{'i', 't', 't', 'r'}, &kTypes[3], "DuoController"},
    {{'i', 't', 't', 'r'}, &kTypes[3], "IOSGameController"},
    {{'i', 't', 't', 'r'}, &kTypes[4], "WiiNunchuk"},
    {{'i', 't', 't', 'r'}, &kTypes[4], "WiiClassicController"},
};

std::atomic<MillisecondClock> g_clock{nullptr};
std::atomic<bool> g_indexReported{false};

// The bounds come before the cast because converting an out-of-range float to an integer is
// undefined; 12.9 becomes 12.
uint32_t ClampCoordinate(float value) {
  if (!(value > 0.0f)) return 0;  // negatives and NaN
  if (value >= 65535.0f) return 65535;
  return static_cast<uint32_t>(value);
}

}  // namespace


const InputDeviceType* FindInputDeviceType(const char* name) {
  if (name == nullptr) return nullptr;
  for (const InputDeviceType& type : kTypes) {
    if (std::strcmp(type.name, name) == 0) return &type;
  }
  return nullptr;
}

bool IsInputDeviceKind(const InputDeviceType* type, const InputDeviceType* base) {
  if (base == nullptr) return false;
  for (; type != nullptr; type = type->parent) {
    if (type == base) return true;
  }
  return false;
}

InputDevice* InputDeviceCollection::At(uint32_t index) const {
  if (index >= devices_.size()) {
    // exchange returns the old flag, so a single report is made even when threads race here.
    if (!g_indexReported.exchange(true)) {
      Report("%s(%d): %s - %s", "../../include/zkf/input/inputDevice", 242, "operator[]", "idx >= mNum");
    }
    return nullptr;
  }
  return devices_[index];
}

int32_t FindKeyCode(uint32_t character) {
  // 0 marks unused entries and would otherwise match entry 95, the first after '~'. The table
  // starts at the space, so 'A' (0x41) is 33.
  if (character == 0) return -1;
  for (uint32_t i = 0; i < kKeyTableSize; ++i) {
    if (kKeyTable[i] == character) return static_cast<int32_t>(i);
  }
  return -1;
}

// Scales before turning, so space.width and space.height have to be in scaled units. With scale 2,
// mask 8 and height 640, the point (100, 50) becomes (200, 100), then (540, 200), packed as
// 0x00C8021C. Masks other than 8, 4 and 2 leave the point unturned.
uint32_t PackTouchPosition(float x, float y, uint32_t flags, const TouchSpace& space) {
  if ((flags & kTouchConvert) != 0) {
    x *= space.scale;
    y *= space.scale;
    if ((flags & kTouchInController) == 0) {
      float rx = x, ry = y;
      switch (space.orientationMask) {
        case 8: rx = space.height - y; ry = x; break;
        case 4: rx = y; ry = space.width - x; break;
        case 2: rx = space.width - x; ry = space.height - y; break;
        default: break;
      }
      x = rx;
      y = ry;
    }
  }
  return ClampCoordinate(y) << 16 | ClampCoordinate(x);
}

void SetEventClock(MillisecondClock clock) { g_clock.store(clock); }

uint64_t GetEventTime() {
  // One load, so that a clock reset to null on another thread cannot slip between test and call.
  MillisecondClock clock = g_clock.load();
  return clock != nullptr ? clock() : GetMilliseconds();
}

InputManager::InputManager()
    : keyboard_(&kTypes[1], "Keyboard"),
      accelerometer_(FindInputDeviceType("IPhoneController"), "Accelerometer"),
      touchScreen_(&kTypes[0], "TouchScreen") {
  accelerometer_.SetEnabled(false);
  // The collection keeps a pointer to a member, so the manager has to stay where it is: a copy's
  // collection would still point at the original's touch screen.
  touchScreens_.Add(&touchScreen_);
}

bool PostTouchEvent(EventManager& manager, const InputDeviceCollection& devices, uint32_t index,
                    uint16_t type, int32_t touchIndex, uintptr_t touch, float x, float y,
                    uint32_t flags, const TouchSpace& space) {
  // Checked before At, so a bad index ends here without a report or an event that has no device.
  if (index >= devices.GetCount()) return false;
  TouchEvent event{};
  event.type = type;
  event.device = devices.At(index);
  event.timeMs = GetEventTime();
  event.index = touchIndex;
  event.identity = touch;
  event.position = PackTouchPosition(x, y, flags, space);
  return manager.PostEvent(MakeEvent(event));
}

bool PostAccelerometerEvent(EventManager& manager, InputDevice* device, float x, float y, float z) {
  AccelerometerEvent event{};
  event.type = kEventAccelerometer;
  event.device = device;
  event.timeMs = GetEventTime();
  event.x = x;
  event.y = y;
  event.z = z;
  return manager.PostEvent(MakeEvent(event));
}

bool InputDelegate::DidAccelerate(double x, double y, double z) {
  InputDevice& accelerometer = input_.GetAccelerometer();
  // The switch is tested here and not in PostAccelerometerEvent, which posts even for a disabled
  // device.
  if (!accelerometer.IsEnabled()) return false;
  return PostAccelerometerEvent(events_, &accelerometer, static_cast<float>(x), static_cast<float>(y),
                                static_cast<float>(z));
}

}  // namespace zkf
