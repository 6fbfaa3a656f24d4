/*
 * Fills the gaps in a set of clock and device callbacks with functions that ask the machine.
 * Completed works on a copy, so callbacks that were given stay as they are and the source object
 * is not changed.
 */
#include "libs/zkotv3/src/environment.h"

#include <time.h>

#include <thread>

#include "libs/zkotv3/src/porting.h"
#include "libs/zkotv3/src/utils.h"

namespace zkotv3 {
namespace {

double ClockSeconds(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  // 5 s and 250000000 ns give 5.25.
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

Environment Environment::Completed() const {
  Environment done = *this;
  // An empty std::function tests false and throws when called; after these checks callers can use
  // each member without testing it.
  if (!done.wallSeconds) done.wallSeconds = [] { return Utils::GetUtcSeconds(); };
  if (!done.steadySeconds) done.steadySeconds = [] { return ClockSeconds(CLOCK_MONOTONIC); };
  if (!done.bootSeconds) done.bootSeconds = [] { return Utils::GetMonotonicSeconds(); };
  if (!done.processorCount) done.processorCount = [] { return static_cast<int>(std::thread::hardware_concurrency()); };
  if (!done.freeSpaceMb) done.freeSpaceMb = [] { return Porting::GetFreeSpaceMB(); };
  if (!done.vendorIdentifier) done.vendorIdentifier = [] { return Porting::GetIdentifierForVendor(); };
  if (!done.advertisingIdentifier) done.advertisingIdentifier = [] { return Porting::GetAdvertisingIdentifier(); };
  if (!done.deviceDescription) {
    done.deviceDescription = [] {
      return DeviceDescription{Porting::GetCarrier(), Porting::GetCountry(), Porting::GetLanguage(),
                               Porting::GetDeviceModel(), Porting::GetFirmware()};
    };
  }
  return done;
}

}  // namespace zkotv3
