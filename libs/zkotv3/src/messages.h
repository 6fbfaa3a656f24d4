/*
 * Holds the texts and fixed values the library shares as compile-time constants, and declares the
 * log functions that messages.cpp defines. Event constructors take data keys from here, the error
 * table in library_events.cpp points at the message texts, and callers of Log append values to the
 * labels. As inline constexpr arrays the texts have one copy in the program and live until it
 * ends, so pointers to them may be kept. Key texts go out as event data: renaming a constant is
 * harmless, changing its text alters the data.
 */
#pragma once

#include <cstdint>
#include <string>

// The tracking library's wire keys, default identifiers and message texts, and its log line.
namespace zkotv3 {

// Data keys of the library's own events.
namespace keys {
// Carries 100005 for a crash and 100006 for none, so the value is not a true or false flag and
// both outcomes are nonzero.
inline constexpr char kCrashDetection[] = "crash_detection";
// Written by the launch event's constructor and once more by SetTimeAnomaly when an anomaly is
// reported.
inline constexpr char kLaunchType[] = "launch_type";
// Counted in whole minutes, unlike kTimeSpent, which carries seconds as a double.
inline constexpr char kTimeBetweenSessions[] = "time_between_sessions";
inline constexpr char kTimeSpent[] = "time_spent";
// Signed, and present only after SetTimeDirection has been called; the constructor does not store
// it.
inline constexpr char kTimeDirection[] = "time_direction";
// Like the time direction, this is stored by its own setter and not by the launch event's
// constructor.
inline constexpr char kChannelId[] = "channel_id";
inline constexpr char kXpnCode[] = "xpn_code";
inline constexpr char kInjectedXpn[] = "injected_xpn";
inline constexpr char kDownloadCode[] = "download_code";
inline constexpr char kCarrier[] = "carrier";
// The device keys are abbreviated on the wire, so look for "d_country" and not "device_country"
// when matching sent data to code.
inline constexpr char kDeviceCountry[] = "d_country";
inline constexpr char kDeviceLanguage[] = "d_lang";
inline constexpr char kDeviceName[] = "d_name";
inline constexpr char kFirmware[] = "fw";
// Used by the device event; the error event sends the same number under kZkotRevision.
inline constexpr char kZkotRev[] = "zkot_rev";
// The old and new keys form pairs, first for the advertising identifier and then for the vendor
// one. EventOfUserIdentifiersChanged stores all four, including values that did not change.
inline constexpr char kIdfaOld[] = "idfa_old";
inline constexpr char kIdfaNew[] = "idfa_new";
inline constexpr char kIdfvOld[] = "idfv_old";
inline constexpr char kIdfvNew[] = "idfv_new";
inline constexpr char kReinstall[] = "reinstall";
// Carries the code given to EventOfError, for example 131755 for a session reset.
inline constexpr char kErrorTrackerId[] = "error_tracker_id";
inline constexpr char kZkotRevision[] = "zkot_revision";
// Holds the same text that EventOfError writes to the log, so a sent error can be matched with its
// log line.
inline constexpr char kReason[] = "reason";
// The utm texts serve twice in EventOfInstallReferral::Fill: as the names looked up in the
// referral map and as the keys stored in the event. Changing one changes both sides.
inline constexpr char kUtmSource[] = "utm_source";
inline constexpr char kUtmMedium[] = "utm_medium";
inline constexpr char kUtmTerm[] = "utm_term";
inline constexpr char kUtmContent[] = "utm_content";
inline constexpr char kUtmCampaign[] = "utm_campaign";
}  // namespace keys

// Default identifier values; an identifier equal to its default is left out of packages.
namespace defaults {
inline constexpr char kGameVersion[] = "";
inline constexpr char kMacAddress[] = "00:00:00:00:00:00";
// Equality depends on the exact spelling: "undefined" in lower case would not equal this default.
inline constexpr char kAdvertisingIdentifier[] = "Undefined";
inline constexpr char kPhoneIdentifier[] = "Undefined";
// Twelve digits without separators, so it does not equal the colon-separated MAC default even
// though both stand for a missing value.
inline constexpr char kDeviceIdentifier[] = "000000000000";
// Follows the UUID layout of 8-4-4-4-12 digits, hyphens included.
inline constexpr char kHdVendorIdentifier[] = "00000000-0000-0000-0000-000000000000";
inline constexpr char kOtherPlatformIdentifier[] = "Undefined";
}  // namespace defaults

// The library revision sent with device and error events.
inline constexpr uint32_t kLibraryRevision = 732;

// Message texts, fixed (misspellings included). A text ending in ": " or "# " is followed by a value.
namespace msg {
// A complete message. Texts like this one can go straight to Log, which takes a std::string and
// adds the prefix and the line break itself.
inline constexpr char kUtilsZlibMemory[] = "[Utils]: Failed to acquire ZLib buffer memory!";
inline constexpr char kUtilsZlibStream[] = "[Utils]: Exception thrown on ZLib stream, of type: ";

// The statvfs call returns only -1 on failure and leaves the cause in errno. Later calls may
// overwrite errno, so it has to be read before the log line is put together.
inline constexpr char kFsFreeSpaceFailed[] = "[Fs]: Free space detection failed - statvfs failed with error code: ";

inline constexpr char kManagerRule[] = "[Manager]: -------------------";
// Turn the label into a std::string and the number into text before joining them. Adding an
// integer to the bare array moves the pointer: adding 10 would skip "[Manager]:" and start the
// message at " Using (in MB)".
inline constexpr char kManagerFreeSpace[] = "[Manager]: Using (in MB) free space: ";
inline constexpr char kManagerSerializer[] = "[Manager]: Using serializer: ";
inline constexpr char kManagerTimerType[] = "[Manager]: Using timer of type: ";
inline constexpr char kManagerNki[] = "[Manager]: Using game nki: ";
inline constexpr char kManagerGameVersion[] = "[Manager]: Using game version: ";
// The count needs converting to text first, as HandleAccept does with Utils::toString for the
// inspector limit.
inline constexpr char kManagerWorkers[] = "[Manager]: Using (count of) network workers: ";
inline constexpr char kManagerDependency[] = "[Manager]: Using dependency: ";
inline constexpr char kManagerMac[] = "[Manager]: Using device mac: ";
inline constexpr char kManagerDevice[] = "[Manager]: Using device: ";
inline constexpr char kManagerFirmware[] = "[Manager]: Using firmware: ";
inline constexpr char kManagerRevision[] = "[Manager]: Using revision: ";
// Log adds the message unchanged, so an identifier appended here appears in full on standard
// output and in the log file.
inline constexpr char kManagerUdid[] = "[Manager]: Using device identifier (UDID): ";
inline constexpr char kManagerIdfv[] = "[Manager]: Using device identifier for vendor (IDFV): ";
inline constexpr char kManagerHdIdfv[] = "[Manager]: Using HD device identifier for vendor (HDIDFV): ";
inline constexpr char kManagerXpnCode[] = "[Manager]: Using XPN Code: ";
inline constexpr char kManagerInjectedXpn[] = "[Manager]: Using Injected XPN Code: ";
inline constexpr char kManagerDownloadCode[] = "[Manager]: Using Download Code: ";
inline constexpr char kManagerReactor[] = "[Manager]: Using network reactor: ";
inline constexpr char kManagerThreadsFrom[] = "[Manager]: Using threads from: ";
inline constexpr char kManagerDataDirectory[] = "[Manager]: Using data directory: ";
inline constexpr char kManagerEtsEncryption[] = "[Manager]: Using ETS encryption: ";
inline constexpr char kManagerSessionId[] = "[Manager]: Session identifier (ses_id): ";
inline constexpr char kManagerEtsVersion[] = "[Manager]: Using ETS version: ";
// The label announces two values, so they need a separator: 950 and 1200 joined directly would
// read as 9501200.
inline constexpr char kManagerMonotonic[] = "[Manager]: Detected previous and current monotonic time: ";
inline constexpr char kManagerStartWorker[] = "[Manager]: Start ASIO worker thread: ";
inline constexpr char kManagerBadDescriptor[] =
    "[Manager]: (!) Events descriptor could not be aquired! Game provided invalid EventsJson parameter!";
inline constexpr char kManagerNoV2Recovery[] = "[Manager]: Recovery of previous (v2) markers cannot be done!";
inline constexpr char kManagerV2Token[] = "[Manager]: Recovered previous (v2) token as: ";
// The source line is broken only for its length; the text is a single line that ends ready for the
// event type.
inline constexpr char kManagerTooEarly[] =
    "[Manager]: (!) Too early for tracking. Invoke [OnResume] as early as possible. Ignored event type: ";
// Too many, too few and unknown are three separate texts, so the log tells a wrong parameter count
// from a type that the descriptor lacks.
inline constexpr char kManagerTooManyParameters[] = "[Manager]: (!) Too many parameters for event type: ";
inline constexpr char kManagerTooFewParameters[] = "[Manager]: (!) Too few parameters for event type: ";
inline constexpr char kManagerUnknownType[] = "[Manager]: (!) Cannot find in descriptor (events.json), event type: ";
// This text and the next three belong to codes 131755 to 131758. ProcessorErrorReason returns them
// as they stand with nothing appended, so they must remain complete sentences.
inline constexpr char kManagerSessionReset[] = "[Manager]: (!) Session identifier was reset due to broken file!";
inline constexpr char kManagerTokenReset[] = "[Manager]: (!) Token was reset due to broken file!";
inline constexpr char kManagerDeviceReset[] = "[Manager]: (!) Device (identifiers) were reset due to broken file!";
inline constexpr char kManagerGameTimeReset[] =
    "[Manager]: (!) Entire time in game flag has been reset due to broken file!";
// This text and the next three belong to codes 131759 to 131762. They report a failed write, while
// the reset texts above report a file that was found broken.
inline constexpr char kManagerSessionUnwritable[] = "[Manager]: (!) Session cannot be written to file!";
inline constexpr char kManagerTokenUnwritable[] = "[Manager]: (!) Token cannot be written to file!";
inline constexpr char kManagerDeviceUnwritable[] = "[Manager]: (!) Device (identifiers) cannot be written to file!";
inline constexpr char kManagerGameTimeUnwritable[] =
    "[Manager]: (!) Entire time in game flag cannot be written to file!";
// Priority, Streamed and Batching map to codes 0, 1 and 2. As 0 is a real code here, it cannot be
// used to mean "no error".
inline constexpr char kManagerPriorityUnwritable[] = "[Manager]: (!) Cannot write to events file of type: Priority!";
inline constexpr char kManagerStreamedUnwritable[] = "[Manager]: (!) Cannot write to events file of type: Streamed!";
inline constexpr char kManagerBatchingUnwritable[] = "[Manager]: (!) Cannot write to events file of type: Batching!";
inline constexpr char kManagerCannotStore[] = "[Manager]: Events cannot be stored, lack of space or device issues!";
// The spelling is part of the fixed text, so a log search for "enough space" will not find this
// line.
inline constexpr char kManagerNoSpace[] = "[Manager]: (!) Not enouhg space on device!";
inline constexpr char kManagerEtsResponseType[] =
    "[Manager]: (!) Ostrum ETS request : invalid response type, expected string, got: ";
// Two codes follow one label. Without a separator, operation 12 and response 3 would read as 123.
inline constexpr char kManagerOstrumFailed[] = "[Manager]: (!) Ostrum request failed, operation code and response code: ";
inline constexpr char kManagerEtsFailed[] = "[Manager]: (!) Ostrum ETS request has failed with error code: ";
// The four time texts differ in direction, and three of them name the clock that gave it away,
// network or monotonic. The last one names no source.
inline constexpr char kManagerForwardsNetwork[] = "[Manager]: Detected time moved > forwards from network!";
inline constexpr char kManagerBackwardsNetwork[] = "[Manager]: Detected time moved < bacwards from network!";
inline constexpr char kManagerForwardsMonotonic[] = "[Manager]: Detected time moved > forwards from monotonic!";
inline constexpr char kManagerBackwards[] = "[Manager]: Detected time moved < backwards!";
// Forms a pair with the next text: the first marks the point where timers stop firing, the second
// where they are enabled again.
inline constexpr char kManagerOverwhelmed[] = "[Manager]: Overwhelmed network, no timers will fire!";
inline constexpr char kManagerOverwhelmedEnded[] =
    "[Manager]: Overwhelmed network, one client has finished, enabling timers!";
inline constexpr char kManagerTimerBlocked[] = "[Manager]: Timer has fired but is blocked at: ";
inline constexpr char kManagerTimerNetwork[] = "[Manager]: Timer has fired for network!";
inline constexpr char kManagerTimerNotNetwork[] = "[Manager]: Timer has not fired for network!";
inline constexpr char kManagerTimerBuffer[] = "[Manager]: Timer has fired for buffer!";
inline constexpr char kManagerTimerResync[] = "[Manager]: Timer has fired for resync with Ostrum!";
inline constexpr char kManagerFirstTimerRecovery[] = "[Manager]: First timer enters recovery mode!";
inline constexpr char kManagerOutOfMemory[] = "[Manager]: (!) Out of memory! On: ";
inline constexpr char kManagerHasConnectivity[] = "[Manager]: Detected has connectivity: ";
// The label is worded as a negative, so the value must answer the whole sentence: true means the
// network still has room. The labels for recovery and its timer below work the same way.
inline constexpr char kManagerNotOverwhelmed[] = "[Manager]: Detected network is not overwhelmed: ";
inline constexpr char kManagerEtsRetrieved[] = "[Manager]: Detected ETS was retrieved from Ostrum library: ";
inline constexpr char kManagerNotRecovering[] = "[Manager]: Detected not currently recovering: ";
inline constexpr char kManagerRecoveryTimerPending[] = "[Manager]: Detected timer for recovery not yet fired: ";
// The lifecycle texts cover pause, resume and launch. Each has one text for a proper call and at
// least one for a call out of order; resume has two, for a missing pause and for a missing launch.
inline constexpr char kManagerPaused[] = "[Manager]: --- AUT has paused properly! ---";
inline constexpr char kManagerResumed[] = "[Manager]: --- AUT has resumed properly! ---";
inline constexpr char kManagerPausedNotResumed[] =
    "[Manager]: --- AUT has paused but not previously resumed! Application implementation bug! ---";
inline constexpr char kManagerResumedNotPaused[] =
    "[Manager]: --- AUT has resumed but not previously paused! Application implementation bug! ---";
inline constexpr char kManagerResumedNotLaunched[] =
    "[Manager]: --- AUT has resumed but not previously launched! Application implementation bug! ---";
inline constexpr char kManagerLaunched[] = "[Manager]: --- AUT has launched properly! ---";
inline constexpr char kManagerLaunchedTwice[] =
    "[Manager]: --- AUT has called OnLaunch but was previously launched! Application implementation bug! ---";
// The two lock texts differ by little more than one phrase, so search for "properly acquired" to
// find the successes alone.
inline constexpr char kManagerTimerLock[] = "[Manager]: Timer properly acquired LOCK on network!";
inline constexpr char kManagerTimerNoLock[] = "[Manager]: Timer failed to properly acquire LOCK on network!";
inline constexpr char kManagerUninstallKeyFailed[] = "[Manager]: (!) Failed to store application uninstall persistent key";
// Expects the key, then " # ", then the value, in the order the label names them.
inline constexpr char kManagerPersistentIdFailed[] =
    "[Manager]: (!) Failed to set identifier persistent at uninstall with key # value: ";
inline constexpr char kManagerEtsDelayEnded[] = "[Manager]: ETS delay of sending events has ended";
// Names the delay as the cause, whereas kManagerSendingBlocked gives no cause;
// kManagerEtsDelayEnded marks the end of the delay.
inline constexpr char kManagerEtsDelayBlocks[] = "[Manager]: Sending of events is blocked by ETS delay!";
inline constexpr char kManagerSendingBlocked[] = "[Manager]: Sending of events is blocked!";

// The recovery texts differ only in the word in capitals, which tells where the package was pushed
// back from. The UUID after it lets one package be followed through the log.
inline constexpr char kRecoverLeftover[] = "[Recover]: Pushing back from: LEFTOVER. UUID: ";
inline constexpr char kRecoverResume[] = "[Recover]: Pushing back from: RESUME. UUID: ";
inline constexpr char kRecoverClient[] = "[Recover]: Pushing back from: CLIENT. UUID: ";
inline constexpr char kRecoverCrash[] = "[Recover]: Pushing back from: CRASH. UUID: ";

inline constexpr char kDeserializerParse[] = "[Deserializer]: (!) Cannot parse pre-serialized ZLib data!";

inline constexpr char kReaderNotGood[] = "[Reader]: (!) Input stream is not in a good state!";
// In standard streams fail() is true for badbit as well as failbit. Code that chooses between this
// text and the next has to test bad() first, or a bad stream is reported as a plain failure.
inline constexpr char kReaderBadbit[] = "[Reader]: (!) Caught badbit on I/O operation, due to underyling hardware!";
inline constexpr char kReaderFailbit[] = "[Reader]: (!) Caught I/O failure from underlying hardware!";
inline constexpr char kReaderUnzip[] = "[Reader]: (!) Failed through unzipping operation on buffer!";
inline constexpr char kReaderBorked[] = "[Reader]: (!) Failed before read, stream was already borked!";
// Reading past the end of a standard stream sets failbit together with eofbit, so a failed read
// alone does not prove damage. That is why this text and the next two say the stream was not at
// its end.
inline constexpr char kReaderSize[] = "[Reader]: (!) Failed on size of data, and not at EOF!";
inline constexpr char kReaderData[] = "[Reader]: (!) Failed through data read and not at EOF!";
inline constexpr char kReaderChecksumRead[] = "[Reader]: (!) Failed to read checksum and not at EOF!";
inline constexpr char kReaderChecksum[] = "[Reader]: (!) Failed to match checksums, data was mangled!";
// The standard tellg reports failure by returning -1, which must not be used as an offset.
inline constexpr char kReaderPosition[] = "[Reader]: (!) Failed on getting the stream offset position!";
inline constexpr char kReaderEmpty[] = "[Reader]: (!) Failed on data vector, as it's empty!";
// Magic number and version each have two texts: one for a value that could not be read, one for a
// value that was read but did not match. A file cut off at its start and a file of another format
// thus leave different lines.
inline constexpr char kReaderMagicRead[] = "[Reader]: (!) Failed on magic number. Stream didn't even start!";
inline constexpr char kReaderVersionRead[] = "[Reader]: (!) Failed on reading of binary version number!";
inline constexpr char kReaderMagic[] = "[Reader]: (!) Failed on unmatched magic number!";
inline constexpr char kReaderVersion[] = "[Reader]: (!) Failed on unmatched binary version!";

// The writer texts largely mirror the reader's, so the tag in brackets is what tells a failed save
// from a failed load.
inline constexpr char kWriterNotGood[] = "[Writer]: (!) Output stream is not in a good state!";
inline constexpr char kWriterBadbit[] = "[Writer]: (!) Caught badbit on I/O operation, due to underyling hardware!";
inline constexpr char kWriterFailbit[] = "[Writer]: (!) Caught I/O failure from underlying hardware!";
inline constexpr char kWriterBeforeWrite[] = "[Writer]: (!) Failed before write, data should be valid!";
inline constexpr char kWriterZipEmpty[] = "[Writer]: (!) Zip operation returned empty buffer!";
inline constexpr char kWriterZip[] = "[Writer]: (!) Failed through zipping operation on buffer!";
// Separates a write that broke off partway from kWriterData, after which the state of the stored
// event is unknown.
inline constexpr char kWriterHalfway[] = "[Writer]: (!) Failed halfway on a write!";
inline constexpr char kWriterData[] = "[Writer]: (!) Failed through the write! State of serialized event unknown!";
inline constexpr char kWriterChecksum[] = "[Writer]: (!) Failed through checksum write!";
inline constexpr char kWriterMagic[] = "[Writer]: (!) Failed on magic number. Stream didn't even start!";
inline constexpr char kWriterVersion[] = "[Writer]: (!) Failed on writing of binary version number!";
// The counterpart of kReaderPosition for output, where the standard tellp also returns -1 on
// failure.
inline constexpr char kWriterPosition[] = "[Writer]: (!) Failed on getting the stream offset position!";

inline constexpr char kNetworkInvalidResponse[] = "[Network]: (!) Received invalid HTTP response from server!";
inline constexpr char kNetworkNon200Package[] = "[Network]: (!) Recieved non-200 HTTP Status code for package UUID:";
// Followed by the status code, while the next two texts cover a status that is a number but
// unknown and one that is no number at all.
inline constexpr char kNetworkNon200[] = "[Network]: (!) Received non-200 HTTP status code! Code was: ";
inline constexpr char kNetworkUnknownStatus[] = "[Network]: (!) Received unknown numeric status code!";
inline constexpr char kNetworkNonNumericStatus[] = "[Network]: (!) Received non-numeric HTTP status code!";
inline constexpr char kNetworkSent[] = "[Network]: Properly sent with SHA1 and reply 200, package with UUID: ";
// From here to kNetworkBody the texts follow the stages of an HTTP exchange: resolve, connect,
// write, status, headers, body. The last one logged shows how far the request got, and the
// appended message gives the reason.
inline constexpr char kNetworkResolve[] = "[Network]: (!) Failed hostname resolve, with message: ";
inline constexpr char kNetworkConnect[] = "[Network]: (!) Failed on connect to endpoint, with message: ";
inline constexpr char kNetworkWrite[] = "[Network]: (!) Failed on write to socket, with message: ";
inline constexpr char kNetworkStatus[] = "[Network]: (!) Failed on HTTP status, with message: ";
inline constexpr char kNetworkHeaders[] = "[Network]: (!) Failed on HTTP headers, with message: ";
inline constexpr char kNetworkBody[] = "[Network]: (!) Failed on content body, with message: ";
inline constexpr char kNetworkBackup[] = "[Network]: (!) Failed to ensure backup of events for client!";
inline constexpr char kNetworkBatchingUuid[] = "[Network]: Batching UUID # ";
inline constexpr char kNetworkPackageUuid[] = "[Network]: Package with event UUID # ";
// Only Priority and Streamed have a text for joining a package; Batching has its own label above.
inline constexpr char kNetworkAddPriority[] = "[Network]: Adding Priority events to package with UUID: ";
inline constexpr char kNetworkAddStreamed[] = "[Network]: Adding Streamed events to package with UUID: ";
// The server's answers up to kNetworkBlockedDisable are complete sentences with no value after
// them, so the text alone must identify the answer.
inline constexpr char kNetworkTruncated[] = "[Network]: (!) Input truncated was reported by ETS server!";
inline constexpr char kNetworkContentType[] = "[Network]: (!) Input content type not supported!";
inline constexpr char kNetworkDecodeJson[] = "[Network]: (!) Could not decode JSON request!";
inline constexpr char kNetworkRequestFormat[] = "[Network]: (!) Invalid request format!";
inline constexpr char kNetworkNotRegistered[] = "[Network]: (!) Game is not registered for tracking!";
inline constexpr char kNetworkDisabled[] = "[Network]: (!) Game tracking is disabled!";
inline constexpr char kNetworkUdid[] = "[Network]: (!) Invalid UDID format!";
inline constexpr char kNetworkTooMany[] = "[Network]: (!) Too many events sent!";
inline constexpr char kNetworkTooMuchData[] = "[Network]: (!) Event contains too much data!";
inline constexpr char kNetworkMac[] = "[Network]: (!) MAC address is invalid!";
inline constexpr char kNetworkZkdid[] = "[Network]: (!) ZKDID is invalid!";
inline constexpr char kNetworkEtsUnknown[] = "[Network]: (!) ETS - Unknown reason!";
// Distinguishes a database that could not be reached from kNetworkEtsDatabase, an error in the
// database itself.
inline constexpr char kNetworkEtsDatabaseConnect[] = "[Network]: (!) ETS - Could not connect to database!";
inline constexpr char kNetworkEtsDatabase[] = "[Network]: (!) ETS - Database error!";
inline constexpr char kNetworkEtsCsv[] = "[Network]: (!) ETS - CSV write failed!";
inline constexpr char kNetworkUnreachable[] = "[Network]: (!) Host unreachable!";
inline constexpr char kNetworkBeta[] = "[Network]: (!) Problem reading response from beta!";
// The rejection texts grow in severity: rejected, stop sending, also erase from the device, and
// finally also disable tracking. Logging one of them does none of this, since Log only writes
// text.
inline constexpr char kNetworkRejected[] = "[Network]: (!) ETS - NKI/Version rejected by admin!";
inline constexpr char kNetworkBlockedStop[] = "[Network]: (!) ETS - NKI/Version blocked by admin! Stop sending.";
inline constexpr char kNetworkBlockedErase[] =
    "[Network]: (!) ETS - NKI/Version blocked by admin! Stop sending, erase from device!";
inline constexpr char kNetworkBlockedDisable[] =
    "[Network]: (!) ETS - NKI/Version blocked by admin! Disable tracking, stop, erase!";
inline constexpr char kNetworkEtsFromOstrum[] = "[Network]: Retrieved ETS from OSTRUM as: ";
inline constexpr char kNetworkStsFromOstrum[] = "[Network]: Retrieved STS from OSTRUM as: ";
inline constexpr char kNetworkInspectionPort[] = "[Network]: TCP port for VovOru was opened on: ";
// The error text from TCPServer::Open fits after this label: given "localhost", it reads "not an
// IP address: localhost".
inline constexpr char kNetworkInspectionUnavailable[] = "[Network]: (!) TCP port for VovOru is off: ";
// HandleAccept logs this with the system's message and then waits one second before the next
// accept, so a lasting failure adds roughly one line per second.
inline constexpr char kNetworkInspectionAccept[] = "[Network]: (!) TCP port for VovOru failed to accept: ";
// HandleAccept appends kInspectorLimit, so the line ends in "limit: 8".
inline constexpr char kNetworkInspectionFull[] = "[Network]: (!) TCP port for VovOru refused an inspector, limit: ";
inline constexpr char kNetworkEmptyData[] = "[Network]: (!) Empty data passed to network client!";
inline constexpr char kNetworkCompactionTimer[] = "[Network]: Timer has fired for compaction!";

// The three pushing labels end in "# " and take a UUID directly; the queue name before it shows
// which kind of event was stored.
inline constexpr char kPushingPriority[] = "[Pushing]: Priority UUID # ";
inline constexpr char kPushingStreamed[] = "[Pushing]: Streamed UUID # ";
inline constexpr char kPushingBatching[] = "[Pushing]: Batching UUID # ";

// Needs both parts, the key and the rejected value, separated by " # " as the label shows.
inline constexpr char kEventListValidation[] = "[EventList]: (!) Validation failed for key # value: ";

// The value that follows is a numeric error, so it has to be converted to text before it is joined
// to the label.
inline constexpr char kPortingSecureStorage[] =
    "[Porting]: (!) Failed in Ostrum SecureStorageManager with StorageErrors value: ";
}  // namespace msg

// The QA log file in the documents folder.
inline constexpr char kLogFileName[] = "QADEBUG_LOG.txt";
// Beyond this size the QA log file takes no more lines (standard output still does).
inline constexpr uint64_t kDefaultLogFileCap = 16u << 20;

// Writes "[ZKOTv3] LOG ## At: <UTC seconds> # <message>" when the log switch is on: one write to
// standard output and one appending write to the QA log file, so lines of several threads never
// mix. Never fails towards its caller.
void Log(const std::string& message);
// Sets the process-wide log switch (off at start).
void SetLogEnabled(bool enabled);
// Lets a caller skip building a costly message while logging is off. Log makes the same test
// itself, so calling this first is optional, and another thread may change the switch right after
// the answer.
bool IsLogEnabled();
// The size beyond which the QA log file is no longer appended to.
void SetLogFileCap(uint64_t bytes);

}  // namespace zkotv3
