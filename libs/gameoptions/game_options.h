#pragma once

// The options instance: its data folder, device specifications, option values, profile names and
// debug reporter, and the per-frame update that registers the device once per installation and
// keeps the "GameOptions" document fresh by entity tag.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "libs/gameoptions/asset_service.h"
#include "libs/gameoptions/color_matrix.h"
#include "libs/gameoptions/content_provider.h"
#include "libs/gameoptions/debug_reporter.h"
#include "libs/gameoptions/device_info.h"
#include "libs/gameoptions/fps_tracker.h"

namespace zkotv3 {
class TrackingManager;
}  // namespace zkotv3

namespace gameoptions {

class CGameOptions {
 public:
  static constexpr const char* kAssetName = "GameOptions";
  static constexpr const char* kSpecsMarkerName = "dyanmicSpecs.t";
  static constexpr const char* kETagFileName = "GameOptionsEtag.t";
  static constexpr const char* kSavedDocumentName = "GameOptions_saved.json";
  // A refused device-specs event is offered again after this many milliseconds.
  static constexpr int64_t kSpecsRetryMs = 1000;

  enum State : int32_t {
    kStateWaitingForStart = 0,
    kStateDeviceSpecs = 1,
    kStateETagRequest = 2,
    kStateETagWaiting = 4,
    kStateCompare = 5,
    kStateDownload = 6,
    kStateDownloadWaiting = 7,
    kStateSave = 8,
    kStateDone = 9,
  };

  using TrackingSource = std::function<std::shared_ptr<zkotv3::TrackingManager>()>;
  using Clock = int64_t (*)();  // monotonic milliseconds

  // dataFolder and debugFolder without a trailing slash. A null tracking source is the tracking
  // library's instance; a null clock the steady clock.
  CGameOptions(std::string dataFolder, std::string debugFolder, AssetService* assets,
               TrackingSource tracking = nullptr, Clock clock = nullptr);
  ~CGameOptions();
  CGameOptions(const CGameOptions&) = delete;
  CGameOptions& operator=(const CGameOptions&) = delete;

  // Filled by the owner before the start flag is set.
  DeviceSpecs& Specs() { return specs_; }
  CContentProvider& OptionValues() { return optionValues_; }
  std::map<std::string, std::string>& ProfileNames() { return profileNames_; }
  CDebugReporter& GetDebugReporter() { return *debugReporter_; }
  Utils::CColorMatrixManager& GetEffects() { return effects_; }
  void SetVersion(int32_t version) { version_ = version; }
  int32_t GetVersion() const { return version_; }
  // The tracker ticked every frame; null for none.
  void SetFpsTracker(std::unique_ptr<CFpsTracker> tracker) { fpsTracker_ = std::move(tracker); }
  CFpsTracker* GetFpsTracker() { return fpsTracker_.get(); }
  void SetStartFlag(bool start) { startFlag_ = start; }
  const std::string& GetDataFolder() const { return dataFolder_; }

  // The option value of that name, or the default when the name is absent in that type's table.
  int32_t GetInt(const std::string& name, int32_t defaultValue) const {
    return optionValues_.GetInt(name, defaultValue);
  }
  float GetFloat(const std::string& name, float defaultValue) const {
    return optionValues_.GetFloat(name, defaultValue);
  }
  // A copy of the specification; a default value when the key is absent.
  VariableAnyType GetSpec(const std::string& key) const;

  // One step of the update machine, then the tracker's tick and the tuning port's poll.
  void Update();
  int32_t GetState() const { return state_.load(std::memory_order_acquire); }

  // The asset service's completion, on any thread: finds the instance the user data names in the
  // registry of live instances; an answer for an instance that is gone does nothing.
  static void OnAssetRequestDone(int32_t operationCode, int32_t resultCode, const std::string& response,
                                 void* userData);

  // Posts the device report of that kind (0 to 3) with the instance's specifications, profiles
  // and version; false when the switches forbid it or it could not be started.
  bool SendReport(int32_t kind, const CDebugReporter::FpsReport* fps = nullptr);

  // Pause and resume the tracker when the application leaves or returns to the foreground.
  void OnEnterBackground();
  void OnEnterForeground();

 private:
  // State 1: the device-specs event, its marker and the report; false when the event still waits.
  bool RegisterDeviceSpecs();
  void StartRequest(bool etag);
  void Answer(int32_t operationCode, int32_t resultCode, const std::string& response);
  std::string Path(const char* name) const { return dataFolder_ + "/" + name; }

  std::map<std::string, std::string> profileNames_;
  CContentProvider optionValues_;
  Utils::CColorMatrixManager effects_;
  std::unique_ptr<CDebugReporter> debugReporter_;
  int32_t version_ = 0;
  std::string dataFolder_;
  bool startFlag_ = false;
  // Written by the completion after its text (release), read by Update before the text (acquire).
  std::atomic<int32_t> state_{kStateWaitingForStart};
  std::string receivedETag_;
  std::string receivedOptions_;
  DeviceSpecs specs_;
  std::unique_ptr<CFpsTracker> fpsTracker_;
  AssetService* assets_;
  TrackingSource tracking_;
  Clock clock_;
  int64_t lastSpecsTryMs_ = 0;
  bool specsTried_ = false;
  bool specsSent_ = false;
  bool specsAnnounced_ = false;  // the registration's log line, once a tracking manager takes it
  uintptr_t registryId_ = 0;
};

}  // namespace gameoptions
