#pragma once

#include <map>
#include <memory>
#include <string>

#include "libs/zkotv3/src/event.h"

// The tracking library's own events: each class only sets its type, marks itself internal and fills
// its data. Types 0 to 6 steer the queue processor and never reach the server.
namespace zkotv3 {

namespace event_types {
inline constexpr uint32_t kTimerFired = 0;
inline constexpr uint32_t kEraseEverything = 1;
inline constexpr uint32_t kSpyConfirmSending = 2;
inline constexpr uint32_t kSpyConfirmReceived = 3;
inline constexpr uint32_t kSpyConfirmFailed = 4;
inline constexpr uint32_t kLibraryLog = 5;
inline constexpr uint32_t kDataBuffered = 6;
inline constexpr uint32_t kGameLaunchResume = 51856;
inline constexpr uint32_t kUserDevice = 51905;
inline constexpr uint32_t kZkotAppDetails = 51922;
inline constexpr uint32_t kReinstall = 51933;
inline constexpr uint32_t kInstallReferral = 51936;
// "[Ostrum] PN Tracking": a push endpoint registered with the online client.
inline constexpr uint32_t kPushEndpointTracking = 51935;
inline constexpr uint32_t kError = 51885;
inline constexpr uint32_t kUserIdentifiersChanged = 165409;
inline constexpr uint32_t kInstallFromIAD = 169656;
}  // namespace event_types

// Launch types and crash codes of the launch/resume event.
namespace launch_codes {
inline constexpr uint32_t kTimeAnomaly = 106370;
inline constexpr uint32_t kFreshInstall = 100002;
inline constexpr uint32_t kColdStart = 100003;
inline constexpr uint32_t kFromBackground = 100004;
inline constexpr uint32_t kCrashed = 100005;
inline constexpr uint32_t kNoCrash = 100006;
}  // namespace launch_codes

// Error codes of the queue processor; the reasons are the messages of the same name.
namespace error_codes {
inline constexpr int kPriorityUnwritable = 0;
inline constexpr int kStreamedUnwritable = 1;
inline constexpr int kBatchingUnwritable = 2;
inline constexpr int kSessionReset = 131755;
inline constexpr int kTokenReset = 131756;
inline constexpr int kDeviceReset = 131757;
inline constexpr int kGameTimeReset = 131758;
inline constexpr int kSessionUnwritable = 131759;
inline constexpr int kTokenUnwritable = 131760;
inline constexpr int kDeviceUnwritable = 131761;
inline constexpr int kGameTimeUnwritable = 131762;
}  // namespace error_codes
// The reason text of a queue processor error code; empty for another code.
const char* ProcessorErrorReason(int code);

class EventOfTimerFired : public Event {
 public:
  EventOfTimerFired();
};

class EventOfEraseEverything : public Event {
 public:
  EventOfEraseEverything();
};

class EventOfSpyConfirmSending : public Event {
 public:
  explicit EventOfSpyConfirmSending(const std::string& uuid);
};

class EventOfSpyConfirmReceived : public Event {
 public:
  explicit EventOfSpyConfirmReceived(const std::string& uuid);
};

class EventOfSpyConfirmFailed : public Event {
 public:
  EventOfSpyConfirmFailed(const std::string& uuid, const std::string& message);
};

class EventOfLibraryLog : public Event {
 public:
  EventOfLibraryLog(const std::string& library, const std::string& text, int kind);
};
// The name another part of the program knows the library log event by.
using EventOfLog = EventOfLibraryLog;

class EventOfDataBuffered : public Event {
 public:
  EventOfDataBuffered();
};

class EventOfGameLaunchResume : public Event {
 public:
  EventOfGameLaunchResume(bool freshInstall, bool returnedFromBackground, bool crashDetected, double previousSessionSeconds,
                          unsigned minutesBetweenSessions);
  void SetTimeDirection(int32_t direction);
  // A time anomaly marks the launch type as such.
  void SetTimeAnomaly(bool anomaly);
  void SetChannelId(uint32_t channel);
};

class EventOfUserDevice : public Event {
 public:
  EventOfUserDevice();
};

class EventOfZkotAppDetails : public Event {
 public:
  EventOfZkotAppDetails();
};

class EventOfReinstall : public Event {
 public:
  EventOfReinstall();
};

class EventOfInstallReferral : public Event {
 public:
  EventOfInstallReferral();
  // Each utm key from the map, "0" when missing or empty.
  void Fill(const std::map<std::string, std::string>& referral);
};

class EventOfError : public Event {
 public:
  // Also writes the reason to the library log.
  EventOfError(int code, const std::string& reason);
};

class EventOfUserIdentifiersChanged : public Event {
 public:
  EventOfUserIdentifiersChanged(const std::string& oldAdvertising, const std::string& newAdvertising,
                                const std::string& oldVendor, const std::string& newVendor, unsigned reinstall);
};

class EventOfInstallFromIAD : public Event {
 public:
  EventOfInstallFromIAD();
};

// An error event from the event pool; null when the pool has none.
std::shared_ptr<EventOfError> MakeError(int code, const std::string& reason);

}  // namespace zkotv3
