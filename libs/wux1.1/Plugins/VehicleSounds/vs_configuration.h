#pragma once

// One configuration of a vehicle-sound package as parsed: its constants, segments, layers and
// event sounds with their voices, and the reader the voices stream from.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libs/wux1.1/Plugins/VehicleSounds/vs_package_reader.h"
#include "libs/wux1.1/Plugins/VehicleSounds/vs_sounds.h"
#include "libs/wux1.1/Plugins/VehicleSounds/vs_voice.h"

namespace wux::vs {

struct BufferOptions;

struct VSConfiguration {
  // Declared first so that it outlives the voices that read through it.
  std::unique_ptr<VSPackageReader> reader;
  std::vector<VSAudioSegment> segments;
  int32_t id = -1;
  int32_t rpmMinimum = 0;
  int32_t rpmMaximum = 0;
  int32_t reservedRpm = 0;
  int32_t neutralGear = 0;
  int32_t firstGear = 1;
  float reservedLoad = 0.0f;
  float loadSmoothing = 0.0f;
  float loadSensitivity = 1400.0f;  // RPM per second that moves the load by 1
  std::vector<std::unique_ptr<VSEventSound>> sounds;
  std::vector<std::unique_ptr<VSLayer>> layers;
  bool hasTurboDump = false;
  bool hasStartSound = false;
  // 'Cfgx' values.
  bool hasWobbleStep = false;
  float wobblePhaseStep = 0.0f;  // radians per audio callback
  float wobbleDepth = 0.0f;
  bool hasInitialVolume = false;
  float initialVolume = 1.0f;
};

// Parses the package's configuration of that name; null (and a log line) when the package cannot
// be used. The ring of every voice is sized for `timing`; `options` may be null.
std::unique_ptr<VSConfiguration> ParseSoundPackage(const char* package, const char* configuration,
                                                   const BufferOptions* options, const VSTiming& timing,
                                                   uint32_t seed);

}  // namespace wux::vs
