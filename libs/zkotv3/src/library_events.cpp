/*
 * Builds the library's own events, with each constructor marking the event internal, setting its
 * type and storing its data under fixed keys. Device and application values are read from Porting
 * while the constructor runs, so an event is a snapshot of that moment. The launch event and the
 * referral event can be completed after construction through their setters and Fill. Error events
 * also write to the log, and MakeError takes them from the event pool.
 */
#include "libs/zkotv3/src/library_events.h"

#include "libs/zkotv3/src/messages.h"
#include "libs/zkotv3/src/porting.h"
#include "libs/zkotv3/src/utils.h"

namespace zkotv3 {
namespace {

// Every library event is internal and typed.
void MarkLibraryEvent(Event& event, uint32_t type) {
  event.SetInternal(1);
  event.SetType(type);
}

struct ErrorReason {
  int code;
  const char* reason;
};

// Pairs each queue processor code with its text. A new code in error_codes needs a row here, or
// ProcessorErrorReason answers with an empty text.
constexpr ErrorReason kErrorReasons[] = {
    {error_codes::kPriorityUnwritable, msg::kManagerPriorityUnwritable},
    {error_codes::kStreamedUnwritable, msg::kManagerStreamedUnwritable},
    {error_codes::kBatchingUnwritable, msg::kManagerBatchingUnwritable},
    {error_codes::kSessionReset, msg::kManagerSessionReset},
    {error_codes::kTokenReset, msg::kManagerTokenReset},
    {error_codes::kDeviceReset, msg::kManagerDeviceReset},
    {error_codes::kGameTimeReset, msg::kManagerGameTimeReset},
    {error_codes::kSessionUnwritable, msg::kManagerSessionUnwritable},
    {error_codes::kTokenUnwritable, msg::kManagerTokenUnwritable},
    {error_codes::kDeviceUnwritable, msg::kManagerDeviceUnwritable},
    {error_codes::kGameTimeUnwritable, msg::kManagerGameTimeUnwritable},
};

}  // namespace

// Scans the table from the top and returns the first match: 131756 gives the token reset text,
// while 5 gives an empty string and not null. The pointer refers to static text, so the caller
// must not free it.
const char* ProcessorErrorReason(int code) {
  for (const ErrorReason& entry : kErrorReasons) {
    if (entry.code == code) return entry.reason;
  }
  return "";
}

EventOfTimerFired::EventOfTimerFired() { MarkLibraryEvent(*this, event_types::kTimerFired); }
EventOfEraseEverything::EventOfEraseEverything() { MarkLibraryEvent(*this, event_types::kEraseEverything); }
EventOfDataBuffered::EventOfDataBuffered() { MarkLibraryEvent(*this, event_types::kDataBuffered); }
EventOfReinstall::EventOfReinstall() { MarkLibraryEvent(*this, event_types::kReinstall); }
EventOfInstallFromIAD::EventOfInstallFromIAD() { MarkLibraryEvent(*this, event_types::kInstallFromIAD); }
// Sets only the type; the utm values are stored when Fill is called.
EventOfInstallReferral::EventOfInstallReferral() { MarkLibraryEvent(*this, event_types::kInstallReferral); }

EventOfSpyConfirmSending::EventOfSpyConfirmSending(const std::string& uuid) {
  MarkLibraryEvent(*this, event_types::kSpyConfirmSending);
  SetDataMember("for_uuid", uuid);
}

EventOfSpyConfirmReceived::EventOfSpyConfirmReceived(const std::string& uuid) {
  MarkLibraryEvent(*this, event_types::kSpyConfirmReceived);
  SetDataMember("for_uuid", uuid);
}

EventOfSpyConfirmFailed::EventOfSpyConfirmFailed(const std::string& uuid, const std::string& message) {
  MarkLibraryEvent(*this, event_types::kSpyConfirmFailed);
  SetDataMember("for_uuid", uuid);
  SetDataMember("with_message", message);
}

EventOfLibraryLog::EventOfLibraryLog(const std::string& library, const std::string& text, int kind) {
  MarkLibraryEvent(*this, event_types::kLibraryLog);
  SetDataMember("from_library", library);
  SetDataMember("has_logged", text);
  // This "type" is a data value holding the kind of log line. It is separate from the event type
  // set two steps earlier.
  SetDataInt("type", kind);
}

EventOfGameLaunchResume::EventOfGameLaunchResume(bool freshInstall, bool returnedFromBackground, bool crashDetected,
                                                 double previousSessionSeconds, unsigned minutesBetweenSessions) {
  MarkLibraryEvent(*this, event_types::kGameLaunchResume);
  SetDataDouble(keys::kTimeSpent, previousSessionSeconds);
  uint32_t launchType = launch_codes::kTimeAnomaly;
  if (!freshInstall && !returnedFromBackground) launchType = launch_codes::kColdStart;
  if (returnedFromBackground) launchType = launch_codes::kFromBackground;
  // The later tests win, so a fresh install overrides a return from the background: both flags
  // true give 100002, only the second gives 100004, neither gives 100003. One of the three tests
  // matches for any input, so the starting anomaly value does not survive the constructor.
  if (freshInstall) launchType = launch_codes::kFreshInstall;
  SetDataUint(keys::kLaunchType, launchType);
  // A fresh install has no earlier session to measure from, so minutesBetweenSessions is ignored:
  // 45 passed with freshInstall set is stored as 0. The crash flag below is masked in the same
  // way.
  SetDataUint(keys::kTimeBetweenSessions, freshInstall ? 0 : minutesBetweenSessions);
  SetDataUint(keys::kCrashDetection, crashDetected && !freshInstall ? launch_codes::kCrashed : launch_codes::kNoCrash);
  SetDataUint("previous_time", static_cast<uint32_t>(Utils::GetUtcSeconds()));
}

void EventOfGameLaunchResume::SetTimeDirection(int32_t direction) { SetDataInt(keys::kTimeDirection, direction); }

void EventOfGameLaunchResume::SetTimeAnomaly(bool anomaly) {
  // Runs after the constructor and writes the launch type key again. Passing false does nothing,
  // so it does not undo an earlier true.
  if (anomaly) SetDataUint(keys::kLaunchType, launch_codes::kTimeAnomaly);
}

void EventOfGameLaunchResume::SetChannelId(uint32_t channel) { SetDataUint(keys::kChannelId, channel); }

EventOfUserDevice::EventOfUserDevice() {
  MarkLibraryEvent(*this, event_types::kUserDevice);
  SetDataMember(keys::kCarrier, Porting::GetCarrier());
  SetDataMember(keys::kDeviceCountry, Porting::GetCountry());
  SetDataMember(keys::kDeviceLanguage, Porting::GetLanguage());
  SetDataMember(keys::kDeviceName, Porting::GetDeviceModel());
  SetDataMember(keys::kFirmware, Porting::GetFirmware());
  // The same revision number goes out as "zkot_rev" here and as "zkot_revision" in EventOfError,
  // so the two keys are not interchangeable.
  SetDataUint(keys::kZkotRev, kLibraryRevision);
}

EventOfZkotAppDetails::EventOfZkotAppDetails() {
  MarkLibraryEvent(*this, event_types::kZkotAppDetails);
  SetDataMember("igp_code", Porting::GetXpnCode());
  SetDataMember("injected_igp", Porting::GetInjectedXpnCode());
  SetDataMember("download_code", Porting::GetDownloadCode());
}

void EventOfInstallReferral::Fill(const std::map<std::string, std::string>& referral) {
  for (const char* key : {keys::kUtmSource, keys::kUtmMedium, keys::kUtmTerm, keys::kUtmContent, keys::kUtmCampaign}) {
    const auto found = referral.find(key);
    // All five keys are stored whatever the map holds. A map with utm_source "mail" and an empty
    // utm_term gives "mail" for the source and "0" for the other four; keys outside the list are
    // ignored.
    SetDataMember(key, found == referral.end() || found->second.empty() ? std::string("0") : found->second);
  }
}

EventOfError::EventOfError(int code, const std::string& reason) {
  MarkLibraryEvent(*this, event_types::kError);
  SetDataInt(keys::kErrorTrackerId, code);
  SetDataUint(keys::kZkotRevision, kLibraryRevision);
  SetDataMember(keys::kReason, reason);
  // Logging belongs to construction, so the line appears even if the event is later discarded.
  Log(reason);
}

EventOfUserIdentifiersChanged::EventOfUserIdentifiersChanged(const std::string& oldAdvertising,
                                                             const std::string& newAdvertising,
                                                             const std::string& oldVendor,
                                                             const std::string& newVendor, unsigned reinstall) {
  MarkLibraryEvent(*this, event_types::kUserIdentifiersChanged);
  // The four identifiers share one type, so the compiler cannot catch swapped arguments: the order
  // is old then new, advertising before vendor.
  SetDataMember(keys::kIdfaOld, oldAdvertising);
  SetDataMember(keys::kIdfaNew, newAdvertising);
  SetDataMember(keys::kIdfvOld, oldVendor);
  SetDataMember(keys::kIdfvNew, newVendor);
  SetDataUint(keys::kReinstall, reinstall);
}

std::shared_ptr<EventOfError> MakeError(int code, const std::string& reason) {
  // The pool can run out, so callers have to test the result before using it.
  return event_new_delete::New<EventOfError>(code, reason);
}

}  // namespace zkotv3
