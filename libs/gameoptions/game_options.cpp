/*
 * Drives a per-frame state machine that registers the device once per installation and then
 * refreshes a saved options document by entity tag. Update takes at most one request, compare or
 * save step per call, while answers come back through a static completion that finds its instance
 * by id and hands the text to Answer. The two sides meet in the atomic state: Answer stores the
 * text before it publishes the next state, and Update reads the state before the text. A failed
 * request or save ends in kStateDone, so nothing is tried again until a new instance runs.
 */
#include "libs/gameoptions/game_options.h"

#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "engine/core/clock.h"
#include "libs/gameoptions/device_specs_event.h"
#include "libs/gameoptions/file_manager.h"
#include "libs/zkotv3/src/tracking_manager.h"

namespace gameoptions {

namespace {

// A plain function, so it fits the Clock pointer type; the signed result keeps the retry
// subtraction in Update signed too.
int64_t SteadyMs() { return static_cast<int64_t>(kovo::GetTickMs()); }

// Live instances by id: a completion may arrive after its instance is gone, so it names the
// instance by an id that is never reused and finds it here under the lock, which the destructor
// takes too.
std::mutex gRegistryLock;
// Holds plain pointers and owns nothing: the constructor adds an entry and the destructor removes
// it.
std::unordered_map<uintptr_t, CGameOptions*> gRegistry;
// Starts at 1, so the user data made from an id is not a null pointer.
uintptr_t gNextId = 1;

}  // namespace

// The effects and the reporter are built on optionValues_, so that member must stay declared
// before them. A null tracking source or clock is replaced here, which lets the other methods call
// both without a test.
CGameOptions::CGameOptions(std::string dataFolder, std::string debugFolder, AssetService* assets,
                           TrackingSource tracking, Clock clock)
    : effects_(optionValues_),
      debugReporter_(std::make_unique<CDebugReporter>(optionValues_, &effects_, debugFolder + "/")),
      dataFolder_(std::move(dataFolder)),
      assets_(assets),
      tracking_(tracking != nullptr ? std::move(tracking) : TrackingSource(&zkotv3::TrackingManager::GetInstance)),
      clock_(clock != nullptr ? clock : &SteadyMs) {
  // Registration comes last, when every member is initialised, so a lookup cannot find a
  // half-built instance.
  std::lock_guard<std::mutex> lock(gRegistryLock);
  registryId_ = gNextId++;
  gRegistry[registryId_] = this;
}

CGameOptions::~CGameOptions() {
  // Waits for an answer already being delivered, because the completion keeps this lock while it
  // runs Answer. Once the id is erased, later answers find nothing and the members can go.
  std::lock_guard<std::mutex> lock(gRegistryLock);
  gRegistry.erase(registryId_);
}

VariableAnyType CGameOptions::GetSpec(const std::string& key) const {
  const auto found = specs_.find(key);
  return found != specs_.end() ? found->second : VariableAnyType();
}

void CGameOptions::OnAssetRequestDone(int32_t operationCode, int32_t resultCode, const std::string& response,
                                      void* userData) {
  std::lock_guard<std::mutex> lock(gRegistryLock);
  // The user data is an id in pointer form and is never dereferenced.
  const auto found = gRegistry.find(reinterpret_cast<uintptr_t>(userData));
  if (found == gRegistry.end()) return;
  // Called with the registry lock still held, so the instance cannot be destroyed halfway. Answer
  // must therefore not create or destroy a CGameOptions, as both take the same non-recursive lock.
  found->second->Answer(operationCode, resultCode, response);
}

// Accepts an answer only when its operation fits the current waiting state. A second tag answer
// that arrives in kStateCompare, for example, matches neither branch and is dropped, so it cannot
// overwrite text that Update is reading.
void CGameOptions::Answer(int32_t operationCode, int32_t resultCode, const std::string& response) {
  const int32_t state = state_.load(std::memory_order_acquire);
  if (operationCode == AssetService::kOpGetAssetETag && state == kStateETagWaiting) {
    if (resultCode == 0) {
      receivedETag_ = response;
      state_.store(kStateCompare, std::memory_order_release);
    } else {
      std::printf("Problem obtaining ETag for '%s'\n", kAssetName);
      // Without a tag there is nothing to compare, so the run ends and the saved files stay as
      // they were.
      state_.store(kStateDone, std::memory_order_release);
    }
  } else if (operationCode == AssetService::kOpGetAsset && state == kStateDownloadWaiting) {
    if (resultCode == 0) {
      receivedOptions_ = response;
      state_.store(kStateSave, std::memory_order_release);
    } else {
      std::printf("Problem downloading asset for '%s'\n", kAssetName);
      state_.store(kStateDone, std::memory_order_release);
    }
  }
}

// A false result leaves specsSent_ unset, and Update calls again after kSpecsRetryMs. Both fields
// set at the top count for failed tries as well, which is what spaces the retries.
bool CGameOptions::RegisterDeviceSpecs() {
  specsTried_ = true;
  lastSpecsTryMs_ = clock_();
  const std::shared_ptr<zkotv3::TrackingManager> tracking = tracking_();
  if (tracking == nullptr) return false;
  // Printed once per instance, although the registration may be tried many times.
  if (!specsAnnounced_) {
    std::printf("TRACKING: Registering Device Specs\n");
    specsAnnounced_ = true;
  }
  const std::shared_ptr<zkotv3::Event> event = MakeDeviceSpecsEvent(specs_);
  if (event == nullptr || tracking->PushEvent(event, 0) != zkotv3::TrackingManager::kQueued) return false;
  std::string reason;
  // A failed marker write still counts as sent for this run, since the event is already queued.
  // The next run finds no marker and registers again.
  if (!FileManager::SaveFile(Path(kSpecsMarkerName), "sent", &reason)) {
    std::printf("The device specs marker was not written: %s\n", reason.c_str());
  }
  SendReport(CDebugReporter::kReportDeviceSpecs);
  return true;
}

void CGameOptions::StartRequest(bool etag) {
  std::printf(etag ? "Downloading latest GameOptions JSON etag.\n" : "Downloading latest GameOptions JSON.\n");
  void* userData = reinterpret_cast<void*>(registryId_);
  // The waiting state goes first: the answer may come before the start call returns.
  state_.store(etag ? kStateETagWaiting : kStateDownloadWaiting, std::memory_order_release);
  const int32_t started = etag ? assets_->GetAssetETag(kAssetName, &OnAssetRequestDone, userData)
                               : assets_->GetAsset(kAssetName, &OnAssetRequestDone, userData);
  // No completion is awaited after a refused start, so the waiting state is left here; otherwise
  // the machine would stay in it.
  if (started != 0) {
    std::printf(etag ? "Error starting GetAssetETag task for %s\n" : "Error starting GetAsset task for %s\n",
                kAssetName);
    state_.store(kStateDone, std::memory_order_release);
  }
}

void CGameOptions::Update() {
  // Read once, so the whole call works from one view of the state; an answer that lands during the
  // call is handled in the next frame.
  int32_t state = state_.load(std::memory_order_acquire);
  if (state == kStateWaitingForStart && startFlag_) {
    state_.store(kStateDeviceSpecs, std::memory_order_release);
  } else if (state == kStateDeviceSpecs) {
    if (FileManager::FileExists(Path(kSpecsMarkerName))) {
      specsSent_ = true;
    } else {
      specsSent_ = RegisterDeviceSpecs();
    }
    state_.store(kStateETagRequest, std::memory_order_release);
    // The local copy moves on too, so the tag request can start in this same call. A failed
    // registration does not hold up the download.
    state = kStateETagRequest;
  } else if (!specsSent_ && specsTried_ && clock_() - lastSpecsTryMs_ >= kSpecsRetryMs) {
    // The tracking library refused the event (too early, or not there yet): offer it again.
    specsSent_ = RegisterDeviceSpecs();
  }

  if (state == kStateETagRequest || state == kStateDownload) {
    // While the service is absent or not initialised the state stays put, and the request is tried
    // again next frame.
    if (assets_ != nullptr && assets_->IsInitialized()) StartRequest(state == kStateETagRequest);
  } else if (state == kStateCompare) {
    std::printf("Checking GameOptions JSON etag version.\n");
    // An exact comparison with the tag saved by an earlier run; on a difference the document is
    // requested in the next frame.
    if (FileManager::ReadFile(Path(kETagFileName)) != receivedETag_) {
      std::printf("JSON etag NOT up to date.\n");
      state_.store(kStateDownload, std::memory_order_release);
    } else {
      std::printf("JSON etag up to date.\n");
      state_.store(kStateDone, std::memory_order_release);
    }
  } else if (state == kStateSave) {
    std::printf("Saving new GameOptions JSON file.\n");
    std::string reason;
    // The tag only follows a committed document, so a failed save downloads again next run.
    if (!FileManager::SaveFile(Path(kSavedDocumentName), receivedOptions_, &reason)) {
      std::printf("The options document was not saved: %s\n", reason.c_str());
    } else if (!FileManager::SaveFile(Path(kETagFileName), receivedETag_, &reason)) {
      std::printf("The options entity tag was not saved: %s\n", reason.c_str());
    }
    receivedETag_.clear();
    receivedOptions_.clear();
    state_.store(kStateDone, std::memory_order_release);
  }

  // Both run in every state, even before the start flag is set and after the update is done.
  if (fpsTracker_ != nullptr) fpsTracker_->Tick();
  debugReporter_->Update();
}

bool CGameOptions::SendReport(int32_t kind, const CDebugReporter::FpsReport* fps) {
  // Points at this instance's own members and lives only for this call.
  CDebugReporter::ReportSource source;
  source.specs = &specs_;
  source.profiles = &profileNames_;
  source.version = version_;
  return debugReporter_->SendReport(kind, fps, source);
}

void CGameOptions::OnEnterBackground() {
  if (fpsTracker_ != nullptr) fpsTracker_->Pause();
}

void CGameOptions::OnEnterForeground() {
  if (fpsTracker_ != nullptr) fpsTracker_->Resume();
}

}  // namespace gameoptions
