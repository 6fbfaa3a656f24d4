// The queue processor's state files: sessions, tokens, game time and the device description.
// Each file holds one record and is replaced by one atomic commit.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "libs/zkotv3/src/event_file.h"
#include "libs/zkotv3/src/library_events.h"
#include "libs/zkotv3/src/messages.h"
#include "libs/zkotv3/src/porting.h"
#include "libs/zkotv3/src/queue_processor.h"
#include "libs/zkotv3/src/state_records.h"
#include "libs/zkotv3/src/tracking_manager.h"
#include "libs/zkotv3/src/utils.h"

namespace zkotv3 {
namespace {

constexpr char kSessionsFile[] = "Sessions.bin";
constexpr char kTokenFile[] = "Token.bin";
constexpr char kTimerFile[] = "Timer.bin";
constexpr char kDeviceFile[] = "Device.bin";
constexpr char kLegacyMarkers[] = "tracking_markers.dat";
constexpr double kForwardsTolerance = 300;
// A state file holds the file header and one record; the legacy marker file one 32-bit counter.
constexpr int64_t kStateFileBound = kRecordFileHeaderSize + kRecordHeaderSize + kMaxRecordLength;
constexpr int64_t kLegacyMarkersBound = 4;

// An error event waiting until the caller's state lock is released.
struct PendingError {
  int code = 0;
  const char* reason = nullptr;
};

// Whether the state file holds a readable first record; a missing file answers false with absent.
bool ReadStateFile(const std::string& path, const EventPtr& record, bool& absent) {
  absent = !Fs::Exists(path) || Fs::IsEmptyFile(path);
  if (absent) return false;
  const std::string bytes = Fs::ReadFile(path, kStateFileBound);
  return ReadSingleRecord(std::vector<uint8_t>(bytes.begin(), bytes.end()), record);
}

bool CommitRecord(std::unique_ptr<EventFileWriter>& writer, const std::string& path, const EventPtr& record) {
  if (!writer) writer = std::make_unique<EventFileWriter>(path);
  if (!writer->IsGood() && !writer->Open(path)) return false;
  return writer->Rewrite(record);
}

}  // namespace

unsigned SingletonMutexedProcessor::DetectCurrentSession() {
  PendingError error;
  unsigned session;
  {
    std::lock_guard<std::mutex> lock(sessionLock_);
    const std::string path = dataFolder_ + kSessionsFile;
    EventPtr record = NewEvent();
    if (!record) {
      Log(std::string(msg::kManagerOutOfMemory) + "unsigned int zkotv3::SingletonMutexedProcessor::DetectCurrentSession()");
      return manager_.sessionId_;
    }
    // After a failed commit the file still holds an older count: the count in memory is the right
    // one for this process, so a number is never handed out twice.
    bool absent = false;
    if (sessionUnwritten_) {
      // Counting on from memory.
    } else if (ReadStateFile(path, record, absent)) {
      manager_.sessionId_ = ReadSessionRecord(record);
    } else if (!absent) {
      manager_.sessionId_ = 0;
      error = {error_codes::kSessionReset, msg::kManagerSessionReset};
    }
    session = ++manager_.sessionId_;
    EventPtr next = NewEvent();
    std::unique_ptr<EventFileWriter> writer;
    if (next) next->SetDataUint("ses_id", session);
    sessionUnwritten_ = !next || !CommitRecord(writer, path, next);
    if (sessionUnwritten_) error = {error_codes::kSessionUnwritable, msg::kManagerSessionUnwritable};
  }
  if (error.reason != nullptr) PushError(error.code, error.reason);
  return session;
}

unsigned SingletonMutexedProcessor::NextTokenLocked() {
  if (!tokenLoaded_) {
    tokenLoaded_ = true;
    const std::string path = dataFolder_ + kTokenFile;
    EventPtr record = NewEvent();
    bool absent = false;
    if (record && ReadStateFile(path, record, absent)) {
      manager_.tokenCounter_ = record->GetDataUint("token");
    } else if (absent) {
      // The older library kept its counter in a bare 32-bit marker file.
      const std::string legacy = Porting::GetDocumentsDirectory() + "/" + kLegacyMarkers;
      if (!Fs::Exists(legacy)) {
        Log(msg::kManagerNoV2Recovery);
      } else {
        const std::string bytes = Fs::ReadFile(legacy, kLegacyMarkersBound);
        if (bytes.size() >= 4) {
          uint32_t value = 0;
          std::memcpy(&value, bytes.data(), 4);
          manager_.tokenCounter_ = value;
          Log(msg::kManagerV2Token + Utils::toString(value));
        }
      }
    } else if (record) {
      manager_.tokenCounter_ = 0;
      tokenResetError_ = MakeError(error_codes::kTokenReset, msg::kManagerTokenReset);
    }
  }
  tokenDirty_ = true;
  return ++manager_.tokenCounter_;
}

bool SingletonMutexedProcessor::CommitTokenLocked() {
  if (!tokenDirty_) return true;
  EventPtr record = NewEvent();
  if (!record) return false;
  record->SetDataUint("token", manager_.tokenCounter_);
  if (!CommitRecord(tokenWriter_, dataFolder_ + kTokenFile, record)) {
    if (!tokenFailing_) {
      tokenFailing_ = true;
      if (const std::shared_ptr<EventOfError> error =
              MakeError(error_codes::kTokenUnwritable, msg::kManagerTokenUnwritable)) {
        error->SetStorageClass(kClassPriority);
        pending_[kClassPriority].push_back(error);
      }
    }
    return false;
  }
  tokenFailing_ = false;
  tokenDirty_ = false;
  return true;
}

unsigned SingletonMutexedProcessor::DetectCurrentToken() {
  unsigned token;
  {
    std::lock_guard<std::mutex> lock(tokenLock_);
    token = NextTokenLocked();
  }
  std::lock_guard<std::mutex> pendingLock(pendingLock_);
  CommitStampStateLocked();
  CommitPendingLocked();
  return token;
}

double SingletonMutexedProcessor::GameTimeLocked() {
  TrackingManager& manager = manager_;
  const Environment& environment = manager.environment_;
  const int64_t now = environment.wallSeconds();
  const double mono = environment.bootSeconds();
  manager.lastLocalTimeStamp_ = static_cast<uint32_t>(now);
  if (!timerLoaded_) {
    timerLoaded_ = true;
    const std::string path = dataFolder_ + kTimerFile;
    EventPtr record = NewEvent();
    bool absent = false;
    if (record && ReadStateFile(path, record, absent)) {
      timer_.present = true;
      timer_.sessionSeconds = record->GetDataDouble("ses_t");
      timer_.gameTime = record->GetDataDouble("gt");
      timer_.previousTime = record->GetDataUint("previous_time");
      timer_.monotonic = record->GetDataDouble("monotonic");
    } else if (!absent && record) {
      manager.gameTimeBase_ = 0;
      manager.lastForegroundReading_ = 0;
      manager.previousSessionValue_ = 0;
      manager.secondsBetweenSessions_ = 0;
      timerResetError_ = MakeError(error_codes::kGameTimeReset, msg::kManagerGameTimeReset);
    }
  }
  if (timer_.present) {
    const int64_t previous = timer_.previousTime;
    if (now < previous) {
      manager.timeDirection_ = TrackingManager::kTimeBackwards;
      Log(msg::kManagerBackwards);
    } else if (!manager.serverTimeKnown_) {
      char text[96];
      std::snprintf(text, sizeof(text), "%f # %f", timer_.monotonic, mono);
      Log(msg::kManagerMonotonic + std::string(text));
      if (timer_.monotonic > 0 && mono > 0) {
        if (mono > timer_.monotonic) {
          const double elapsed = mono - timer_.monotonic;
          if (elapsed > 0 && static_cast<double>(now - previous) - elapsed > kForwardsTolerance) {
            manager.timeDirection_ = TrackingManager::kTimeForwards;
            Log(msg::kManagerForwardsMonotonic);
          }
        } else if (mono < timer_.monotonic) {
          // The boot clock restarted (a reboot); an equal reading is no restart.
          manager.timeAnomaly_ = true;
        }
      }
    }
    const double seconds = manager.ForegroundSeconds();
    manager.gameTimeBase_ = timer_.gameTime + (seconds - manager.lastForegroundReading_);
    manager.lastForegroundReading_ = seconds;
    if (!manager.previousSessionCaptured_ && !manager.freshDataFolder_) {
      manager.previousSessionCaptured_ = true;
      manager.previousSessionValue_ = static_cast<uint32_t>(timer_.sessionSeconds);
    }
    if (!manager.betweenSessionsCaptured_ && !manager.freshDataFolder_) {
      manager.betweenSessionsCaptured_ = true;
      manager.secondsBetweenSessions_ = static_cast<uint32_t>(now - previous);
    }
  }
  const double seconds = manager.ForegroundSeconds();
  timer_.present = true;
  timer_.sessionSeconds = seconds;
  timer_.gameTime = seconds + manager.gameTimeBase_ - manager.lastForegroundReading_;
  timer_.previousTime = now;
  timer_.monotonic = mono;
  manager.lastForegroundReading_ = seconds;
  manager.gameTimeBase_ = timer_.gameTime;
  timerDirty_ = true;
  return manager.gameTimeBase_;
}

bool SingletonMutexedProcessor::CommitTimerLocked() {
  if (!timerDirty_) return true;
  EventPtr record = NewEvent();
  if (!record) return false;
  record->SetDataDouble("ses_t", timer_.sessionSeconds);
  record->SetDataDouble("gt", timer_.gameTime);
  record->SetDataUint("previous_time", static_cast<uint32_t>(timer_.previousTime));
  record->SetDataDouble("monotonic", timer_.monotonic);
  if (!CommitRecord(timerWriter_, dataFolder_ + kTimerFile, record)) {
    if (!timerFailing_) {
      timerFailing_ = true;
      if (const std::shared_ptr<EventOfError> error =
              MakeError(error_codes::kGameTimeUnwritable, msg::kManagerGameTimeUnwritable)) {
        error->SetStorageClass(kClassPriority);
        pending_[kClassPriority].push_back(error);
      }
    }
    return false;
  }
  timerFailing_ = false;
  timerDirty_ = false;
  return true;
}

bool SingletonMutexedProcessor::CommitStampStateLocked() {
  bool committed;
  {
    std::lock_guard<std::mutex> tokenLock(tokenLock_);
    if (tokenResetError_) {
      tokenResetError_->SetStorageClass(kClassPriority);
      pending_[kClassPriority].push_back(std::move(tokenResetError_));
    }
    committed = CommitTokenLocked();
  }
  std::lock_guard<std::mutex> timeLock(gameTimeLock_);
  if (timerResetError_) {
    timerResetError_->SetStorageClass(kClassPriority);
    pending_[kClassPriority].push_back(std::move(timerResetError_));
  }
  return CommitTimerLocked() && committed;
}

double SingletonMutexedProcessor::DetectGameTime() {
  double gameTime;
  {
    std::lock_guard<std::mutex> lock(gameTimeLock_);
    gameTime = GameTimeLocked();
  }
  std::lock_guard<std::mutex> pendingLock(pendingLock_);
  CommitStampStateLocked();
  CommitPendingLocked();
  return gameTime;
}

void SingletonMutexedProcessor::StartForeground() {
  std::lock_guard<std::mutex> lock(gameTimeLock_);
  manager_.foregroundStart_ = manager_.environment_.steadySeconds();
  manager_.lastForegroundReading_ = 0;
}

void SingletonMutexedProcessor::StampEvent(const EventPtr& event) {
  TrackingManager& manager = manager_;
  const int connectivity = Porting::GetConnectionType();
  const double seconds = manager.ForegroundSeconds();
  uint32_t sts = static_cast<uint32_t>(manager.environment_.wallSeconds());
  if (const uint32_t serverTime = manager.serverTime_) {
    const uint32_t last = manager.lastForegroundSeconds_;
    sts = serverTime + static_cast<uint32_t>(std::ceil(seconds)) - manager.foregroundSecondsAtServerTime_ +
          (last != 0 ? last + manager.secondsBetweenSessions_ : 0);
  }
  if (!event->HasDataMember("ses_t")) event->SetDataDouble("ses_t", seconds);
  if (!event->HasDataMember("sts")) event->SetDataUint("sts", sts);
  if (!event->HasConnectivity()) event->SetConnectivity(connectivity);
  if (!event->HasToken()) {
    std::lock_guard<std::mutex> lock(tokenLock_);
    event->SetToken(NextTokenLocked());
  }
  if (!event->HasGameTime()) {
    std::lock_guard<std::mutex> lock(gameTimeLock_);
    event->SetDataDouble("gt", GameTimeLocked());
  }
  if (!event->HasDataMember("ses_id")) event->SetDataUint("ses_id", manager.sessionId_);
  if (!event->HasDataMember("ver")) event->SetDataMember("ver", manager.GetGameVersion());
}

void SingletonMutexedProcessor::DetectDevice() {
  PendingError error;
  PendingError writeError;
  std::shared_ptr<EventOfUserDevice> device;
  {
    std::lock_guard<std::mutex> lock(deviceLock_);
    const std::string path = dataFolder_ + kDeviceFile;
    device = event_new_delete::New<EventOfUserDevice>();
    if (!device) {
      Log(std::string(msg::kManagerOutOfMemory) + "void zkotv3::SingletonMutexedProcessor::DetectDevice()");
      return;
    }
    const DeviceDescription description = manager_.environment_.deviceDescription();
    device->SetDataMember(keys::kCarrier, description.carrier);
    device->SetDataMember(keys::kDeviceCountry, description.country);
    device->SetDataMember(keys::kDeviceLanguage, description.language);
    device->SetDataMember(keys::kDeviceName, description.model);
    device->SetDataMember(keys::kFirmware, description.firmware);
    bool changed = true;
    EventPtr stored = NewEvent();
    bool absent = false;
    if (stored && ReadStateFile(path, stored, absent)) {
      changed = DeviceDiffers(stored, device);
    } else if (!absent) {
      error = {error_codes::kDeviceReset, msg::kManagerDeviceReset};
    }
    if (changed) {
      std::unique_ptr<EventFileWriter> writer;
      if (!CommitRecord(writer, path, device)) {
        writeError = {error_codes::kDeviceUnwritable, msg::kManagerDeviceUnwritable};
      }
    }
    if (!changed) device.reset();
  }
  if (error.reason != nullptr) PushError(error.code, error.reason);
  if (writeError.reason != nullptr) PushError(writeError.code, writeError.reason);
  // Queued like every library event once the description is kept.
  if (device) manager_.PushEvent(device, 0);
}

}  // namespace zkotv3
