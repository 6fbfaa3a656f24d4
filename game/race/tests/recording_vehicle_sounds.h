/*
 * One recorder serves as the backend behind VehicleSounds: Create hands out synthesisers that make
 * no sound and write each call as a short text into the recorder's shared list. Calls of several
 * synthesisers therefore stand in one sequence, without a mark of which one made them. The results
 * of Init and Update come from the recorder's public fields, read at the time of the call.
 */
#pragma once

// A vehicle-sound backend that records every call its synthesisers receive, for the tests of the
// car sound code. Installed while it lives.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "libs/wux1.1/Plugins/VehicleSounds/vehicle_sounds.h"

namespace race_test {

class RecordingVehicleSounds : public wux::vs::VehicleSounds::Backend {
 public:
  RecordingVehicleSounds() { wux::vs::VehicleSounds::SetBackend(this); }
  // Leaves no backend set instead of restoring an earlier one, so recorders should not be nested.
  ~RecordingVehicleSounds() override { wux::vs::VehicleSounds::SetBackend(nullptr); }

  std::unique_ptr<wux::vs::VehicleSounds> Create() override {
    calls.push_back("create");
    // The synthesiser keeps a reference to this recorder and logs even from its destructor, so it
    // must be destroyed before the recorder.
    return std::make_unique<Synth>(*this);
  }
  void ReleaseSharedBuffers() override { calls.push_back("release"); }

  std::vector<std::string> calls;
  bool initResult = true;
  int32_t updateStatus = 0;

 private:
  class Synth : public wux::vs::VehicleSounds {
   public:
    explicit Synth(RecordingVehicleSounds& owner) : VehicleSounds(nullptr), owner_(owner) {}
    ~Synth() override { Log("delete"); }
    bool Init(const char* package, const char* configuration, const wux::vs::PositionalBlock* position,
              const wux::vs::BufferOptions* options) override {
      // Package and configuration are joined as C strings and must not be null. The two pointers
      // only leave a mark when they are set, so a call with both reads "init <package>
      // <configuration> at options".
      Log(std::string("init ") + package + " " + configuration + (position ? " at" : "") + (options ? " options" : ""));
      return owner_.initResult;
    }
    void Play(bool start) override { Log(start ? "play 1" : "play 0"); }
    void Stop() override { Log("stop"); }
    void Pause() override { Log("pause"); }
    void Resume() override { Log("resume"); }
    void SetVolume(float volume) override { Log("volume " + Number(volume)); }
    void SetLevel(float level) override { Log("level " + Number(level)); }
    // The vehicle state is not recorded; only the fact and the order of the update are.
    int32_t Update(const wux::vs::VehicleState*) override {
      Log("update");
      return owner_.updateStatus;
    }

   private:
    static std::string Number(float value) {
      char text[32];
      // %g drops trailing zeros, so 1.0f is logged as "volume 1" and 0.5f as "volume 0.5". It
      // keeps six significant digits, so closer values look alike.
      std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
      return text;
    }
    void Log(const std::string& call) { owner_.calls.push_back(call); }
    RecordingVehicleSounds& owner_;
  };
};

}  // namespace race_test
