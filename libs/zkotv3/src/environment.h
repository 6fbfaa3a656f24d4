#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// What the tracking library reads of the world around it: its folders and default host, its
// clocks and the device's answers. The game gives the settings once; tests also replace the
// clocks and the device's answers.
namespace zkotv3 {

// The time limits of one delivery's steps and of the whole exchange, in seconds, and the caps on
// what a reply may hold.
struct PosterLimits {
  double resolve = 15;
  double connect = 60;
  double write = 60;
  double status = 30;
  double headers = 10;
  double body = 10;
  double exchange = 120;
  size_t headerBytes = 16u << 10;
  size_t bodyBytes = 64u << 10;
};

// The library's setting block, given before the first TrackingManager::GetInstance.
struct Settings {
  // Empty: the host's documents folder and its resources folder + "/cfg".
  std::string documentsFolder;
  std::string configurationFolder;
  // The tracking host used until the online client names one.
  std::string defaultTrackingScheme = "http";
  std::string defaultTrackingHost = "ets.kovo.invalid";
  uint16_t defaultTrackingPort = 80;
  // The CA file TLS verifies the tracking server with; empty: the system's store.
  std::string caFile;
  // The inspection port's listen address and port ("server_address" of the application).
  std::string inspectionAddress = "127.0.0.1";
  uint16_t inspectionPort = 7946;
  PosterLimits posterLimits;
  // The period of the processor's timer; 0: not armed (ticks are driven by hand).
  double timerPeriodSeconds = 1;
};

// The device description the device event reports.
struct DeviceDescription {
  std::string carrier;
  std::string country;
  std::string language;
  std::string model;
  std::string firmware;
};

// The clocks and device answers; each empty member falls back to the machine's own.
struct Environment {
  // UTC seconds since 1970: compared on purpose ("ts", "previous_time", the direction tests).
  std::function<int64_t()> wallSeconds;
  // Seconds that never go back and ignore clock changes: every duration is measured on it.
  std::function<double()> steadySeconds;
  // Seconds that count suspended time and restart at a reboot ("Timer.bin"'s "monotonic").
  std::function<double()> bootSeconds;
  // Processors the system reports, 0 when it cannot tell.
  std::function<int()> processorCount;
  // Whole MiB free on the documents volume; Porting::kFreeSpaceUnknown when unreadable.
  std::function<uint64_t()> freeSpaceMb;
  std::function<std::string()> vendorIdentifier;
  // "Undefined" while the user limits ad tracking.
  std::function<std::string()> advertisingIdentifier;
  std::function<DeviceDescription()> deviceDescription;

  // The same environment with every empty member set to the machine's own answer.
  Environment Completed() const;
};

}  // namespace zkotv3
