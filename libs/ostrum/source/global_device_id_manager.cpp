#include "libs/ostrum/source/global_device_id_manager.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "libs/ostrum/source/global_device_id.h"
#include "libs/ostrum/source/ostrum.h"

namespace ostrum {
namespace {

uint64_t MonotonicMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

int32_t AssignThroughTheClient(OstrumRequest& request) {
  return Ostrum::GetInstance()->GetGlobalDeviceIdApi().AssignGlobalId(request);
}

uint32_t StopLimitSetting() {
  const char* text = std::getenv(kGlobalIdStopVariable);
  if (text == nullptr || *text == '\0') return kDefaultGlobalIdStopMs;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  return end != nullptr && *end == '\0' && value <= 600000 ? static_cast<uint32_t>(value) : kDefaultGlobalIdStopMs;
}

}  // namespace

GlobalDeviceIDManager::GlobalDeviceIDManager() : GlobalDeviceIDManager(&AssignThroughTheClient, &MonotonicMs) {}

GlobalDeviceIDManager::GlobalDeviceIDManager(Assign assign, Clock clock)
    : assign_(std::move(assign)), clock_(std::move(clock)), lastTimeMs_(clock_()), stopLimitMs_(StopLimitSetting()) {}

GlobalDeviceIDManager::~GlobalDeviceIDManager() { Stop(); }

int32_t GlobalDeviceIDManager::Start() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  FillDeviceIdentifiers(identifiers_);
  started_ = true;
  return 0;
}

void GlobalDeviceIDManager::Update() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (!started_) return;
  const uint64_t now = clock_();
  const float elapsed = static_cast<float>(static_cast<double>(now - lastTimeMs_) / 1000.0);
  lastTimeMs_ = now;
  switch (state_) {
    case kInitial:
      state_ = kSend;
      break;
    case kSend: {
      request_ = OstrumRequest();
      const std::pair<const char*, const std::string*> texts[] = {
          {gdid::kSourceVersion, &sourceVersion_},     {gdid::kDeviceType, &identifiers_.device_type},
          {gdid::kDeviceVersion, &identifiers_.device_version}, {gdid::kIdfa, &identifiers_.idfa},
          {gdid::kIdfv, &identifiers_.idfv},           {gdid::kHdidfv, &identifiers_.hdidfv},
          {gdid::kMac, &identifiers_.mac},             {gdid::kMacw32, &identifiers_.macw32},
          {gdid::kImei, &identifiers_.imei},           {gdid::kSn, &identifiers_.sn},
          {gdid::kAid, &identifiers_.aid},             {gdid::kUdid, &identifiers_.udid},
          {gdid::kPhid, &identifiers_.phid}};
      for (const auto& [name, text] : texts) request_[name] = *text;
      inFlight_ = true;
      request_.SetRequestCallback(&GlobalDeviceIDManager::OnRequestDone, this);
      // Waiting before the request is handed over: its completion may come at once.
      state_ = kWaiting;
      OstrumRequest handed = request_;
      if (assign_(handed) != 0) {
        inFlight_ = false;
        pause_ = backoff_;
        state_ = kPausing;
      }
      break;
    }
    case kAnswered: {
      const int32_t code = request_.GetResponseCode();
      if (code == 0) {
        request_.GetResponse(identifiers_.gdid);
        success_ = true;
        state_ = kFinished;
      } else if (code >= 400 && code <= 499) {
        state_ = kFinished;
      } else if (code == kErrorNotLocated || code == 606) {
        success_ = false;
        state_ = kFinished;
      } else if (code >= 500 && code <= 599) {
        pause_ = backoff_;
        backoff_ = std::min(backoff_ + 5.0f, 300.0f);
        state_ = kPausing;
      } else {
        pause_ = 120.0f;
        state_ = kPausing;
      }
      break;
    }
    case kPausing:
      pause_ -= elapsed;
      if (pause_ <= 0.0f) state_ = kSend;
      break;
    default:
      break;
  }
}

void GlobalDeviceIDManager::OnRequestDone(OstrumRequest request) {
  auto* self = static_cast<GlobalDeviceIDManager*>(request.GetUserData());
  if (self == nullptr) return;
  {
    std::lock_guard<std::recursive_mutex> lock(self->lock_);
    // A completion of an earlier attempt, after Stop gave up on it, changes nothing.
    if (request.GetBodyAddress() != self->request_.GetBodyAddress() || !self->inFlight_) return;
    self->state_ = kAnswered;
    self->inFlight_ = false;
  }
  std::lock_guard<std::mutex> lock(self->doneMutex_);
  self->done_.notify_all();
}

int32_t GlobalDeviceIDManager::GetDeviceIdentifiers(DeviceIdentifiers& out) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  out = identifiers_;
  return state_ == kFinished && success_ ? 0 : kErrorNoIdentifiers;
}

void GlobalDeviceIDManager::Stop() {
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (!inFlight_) return;
    request_.Cancel();
  }
  // A request still queued completes at once (606); one in an exchange when its call is cancelled.
  ServiceThreadPool::GetInstance()->CancelRequests(kGlobalIdRange);
  std::unique_lock<std::mutex> wait(doneMutex_);
  const bool completed =
      done_.wait_for(wait, std::chrono::milliseconds(stopLimitMs_), [this] { return !IsInFlight(); });
  if (!completed) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    inFlight_ = false;
    success_ = false;
    state_ = kFinished;
  }
}

void GlobalDeviceIDManager::SetClock(Clock clock) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  clock_ = std::move(clock);
  lastTimeMs_ = clock_();
}

void GlobalDeviceIDManager::SetStopLimitMs(uint32_t milliseconds) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  stopLimitMs_ = milliseconds;
}

int32_t GlobalDeviceIDManager::GetState() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return state_;
}

float GlobalDeviceIDManager::GetPause() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return pause_;
}

float GlobalDeviceIDManager::GetBackoff() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return backoff_;
}

bool GlobalDeviceIDManager::IsInFlight() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return inFlight_;
}

}  // namespace ostrum
