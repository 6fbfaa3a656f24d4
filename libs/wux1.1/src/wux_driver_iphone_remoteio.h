#pragma once

// The audio engine's output driver on the host's audio device: renders the engine's 44100 Hz
// 16-bit stereo output in the device's callback, converts it to the device's rate, fades around
// suspend and resume, retries failed starts and survives a removed device, and keeps the voices
// advancing with throwaway renders while the device does not play.

#include <memory>

#include "libs/wux1.1/src/wux_driver_callback_template.h"

namespace kovo::host {
class AudioDevice;
}

namespace wux {

// The output driver on the machine's default audio device (SDL2), started; null when it cannot be
// made. A device that fails to open is retried by the engine's updates.
DriverCallback* CreateDriver();
// The same on a given device (tests, offline renders); the driver owns it.
DriverCallback* CreateDriver(std::unique_ptr<kovo::host::AudioDevice> device);
// Destroys a driver from CreateDriver (device closed first); null is ignored.
void DestroyDriver(DriverCallback* driver);

}  // namespace wux
