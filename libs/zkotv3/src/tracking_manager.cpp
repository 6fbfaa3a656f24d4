/*
 * Owns the life of the tracking library: it picks the data folder, reads the QA switches, runs the
 * worker threads and passes events to the processor. GetInstance and Create build a manager first
 * and start its workers afterwards, and StopWorkers ends them before anything they use is
 * released. The host calls OnLaunch once, then OnResume and OnPause in turn; calls out of this
 * order are logged and ignored. Events enter through AddEvent, are checked against the descriptors
 * and go through PushEvent to the processor's queue. The QA switches are shared by all managers of
 * the process, while the other state belongs to one manager.
 */
#include "libs/zkotv3/src/tracking_manager.h"

#include <sys/stat.h>

#include <boost/asio/post.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "libs/zkotv3/src/json.h"
#include "libs/zkotv3/src/library_events.h"
#include "libs/zkotv3/src/messages.h"
#include "libs/zkotv3/src/porting.h"
#include "libs/zkotv3/src/inspection_port.h"
#include "libs/zkotv3/src/utils.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_kesslin.h"
#include "host/atomic_write.h"
#include "host/regular_file.h"

namespace zkotv3 {
namespace {

constexpr char kDataFolderName[] = "zv3";
constexpr char kQaFile[] = "QADEBUG.txt";
// Present between OnResume and OnPause; finding it at a resume means the last run ended without
// pausing.
constexpr char kResumeMarker[] = "Resume.bin";
constexpr int kMaxWorkers = 4;
constexpr int kMinWorkers = 3;
// The files whose killed commits may have left temporaries beside them.
constexpr const char* kLibraryFiles[] = {"Priority.bin", "Stream.bin", "Batched.bin", "Sessions.bin",
                                         "Token.bin",    "Timer.bin",  "Device.bin"};

// Lets GetInstance skip construction once the instance exists. Shutdown does not clear it, so no
// second instance is built.
std::atomic<bool> g_constructed{false};
std::atomic<bool> g_shutDown{false};
std::atomic<bool> g_now{false};
std::atomic<bool> g_log{false};
std::atomic<bool> g_tcp{false};
std::mutex g_instanceLock;
std::shared_ptr<TrackingManager> g_instance;
// Guarded by g_instanceLock, like g_instance.
Settings g_settings;
// The manager the online client's endpoint registrations go to: the last one built.
std::mutex g_endpointLock;
std::weak_ptr<TrackingManager> g_endpointManager;

// An endpoint registration of the online client: the endpoint text, then the transport's tracking
// id. A manager that has stopped (after Shutdown) takes nothing.
void ReportEndpointRegistration(const ostrum::EndpointTrackingValues& values) {
  std::shared_ptr<TrackingManager> manager;
  {
    std::lock_guard<std::mutex> lock(g_endpointLock);
    // Only the promotion to a shared pointer needs the lock; AddEvent runs after it is released
    // and so cannot hold up the registration of a new manager.
    manager = g_endpointManager.lock();
  }
  if (manager && !manager->stopped()) {
    manager->AddEvent(static_cast<int>(event_types::kPushEndpointTracking), EventValue(values.endpoint),
                      EventValue(static_cast<int>(values.trackingId)));
  }
}

// The manager is stored before the sink is set, so the first report already finds it. Storing a
// weak pointer leaves the manager's lifetime to its owners.
void ReceiveEndpointRegistrations(const std::shared_ptr<TrackingManager>& manager) {
  {
    std::lock_guard<std::mutex> lock(g_endpointLock);
    g_endpointManager = manager;
  }
  ostrum::SetEndpointTrackingSink(&ReportEndpointRegistration);
}

std::string WithoutTrailingSlashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // "/data//" becomes "/data", and a lone "/" stays, since the loop stops at one character.
  return folder;
}

// A QA switch is on only for the integer 1.
bool SwitchValue(const JsonValue& object, const char* name) {
  const auto member = object.FindMember(name);
  return !IsMemberEnd(member, object) && member->value.IsInt() && member->value.GetInt() == 1;
}

}  // namespace

// The settings are copied when GetInstance builds the manager, so they must be set before its
// first call; later changes do not reach the running instance.
void TrackingManager::Configure(const Settings& settings) {
  std::lock_guard<std::mutex> lock(g_instanceLock);
  g_settings = settings;
}

// Builds the instance on first use and returns null after Shutdown. The flag is a quick first
// check, and g_instance is tested again under the lock so that two first callers build one
// manager. The workers start while g_instanceLock is held: a worker that calls GetInstance waits
// until construction is complete, and code run by SpawnWorkers on this thread must not call it.
std::shared_ptr<TrackingManager> TrackingManager::GetInstance() {
  if (!g_constructed.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(g_instanceLock);
    if (!g_instance && !g_shutDown) {
      g_instance = std::make_shared<TrackingManager>(PrivateTag{}, g_settings, Environment{});
      g_instance->SpawnWorkers();
      ReceiveEndpointRegistrations(g_instance);
      g_constructed.store(true, std::memory_order_release);
    }
  }
  // Locked even when the instance exists, because Shutdown moves the pointer away under this lock.
  std::lock_guard<std::mutex> lock(g_instanceLock);
  return g_instance;
}

// Takes the instance out under the lock but stops it outside: joining a worker that is itself
// waiting in GetInstance would otherwise deadlock. From this point other callers get null, unless
// the stop is refused.
void TrackingManager::Shutdown() {
  std::shared_ptr<TrackingManager> manager;
  {
    std::lock_guard<std::mutex> lock(g_instanceLock);
    g_shutDown = true;
    manager = std::move(g_instance);
    g_instance.reset();
  }
  if (manager && !manager->StopWorkers()) {
    // Called on a worker: put the manager back rather than destroy it under its own thread.
    std::lock_guard<std::mutex> lock(g_instanceLock);
    g_instance = std::move(manager);
    g_shutDown = false;
  }
}

// Builds a manager apart from the shared instance, with its own settings and environment. It takes
// over the endpoint registrations, and Shutdown does not stop it: that is left to its destructor
// or to StopWorkers.
std::shared_ptr<TrackingManager> TrackingManager::Create(const Settings& settings, const Environment& environment) {
  std::shared_ptr<TrackingManager> manager = std::make_shared<TrackingManager>(PrivateTag{}, settings, environment);
  manager->SpawnWorkers();
  ReceiveEndpointRegistrations(manager);
  return manager;
}

bool TrackingManager::IsNowSwitchOn() { return g_now; }
bool TrackingManager::IsLogSwitchOn() { return g_log; }
bool TrackingManager::IsTcpSwitchOn() { return g_tcp; }

TrackingManager::TrackingManager(PrivateTag, const Settings& settings, const Environment& environment)
    : settings_(settings), environment_(environment.Completed()) {
  const std::string documents =
      WithoutTrailingSlashes(settings.documentsFolder.empty() ? Porting::GetDocumentsDirectory() : settings.documentsFolder);
  const std::string configuration = WithoutTrailingSlashes(
      settings.configurationFolder.empty() ? Porting::GetResourcesDirectory() : settings.configurationFolder);
  // Both folders end in exactly one slash, so file names can be appended directly.
  dataFolder_ = documents + "/";
  configurationFolder_ = configuration + "/";
  endpoint_.scheme = settings.defaultTrackingScheme;
  endpoint_.host = settings.defaultTrackingHost;
  endpoint_.port = settings.defaultTrackingPort;
  foregroundStart_ = environment_.steadySeconds();
  // Until a first token arrives, its age is counted from construction.
  tokenStart_ = foregroundStart_.load();
  // Without the guard io_.run() would return as soon as no handler is pending, and the workers
  // would end early.
  workGuard_ = std::make_unique<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>(
      boost::asio::make_work_guard(io_));
  // Acts on the whole process: afterwards output through C stdio and through C++ streams may
  // appear in a different order than it was written.
  std::ios::sync_with_stdio(false);

  const std::string candidate = documents + "/" + kDataFolderName;
  // Exists is tested first because MakeDir fails for a folder that is already there. If the name
  // belongs to a plain file or the folder cannot be made, the documents folder itself stays the
  // data folder.
  if (Fs::Exists(candidate) || Fs::MakeDir(candidate)) {
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) dataFolder_ = candidate + "/";
  }
  resumeMarkerPath_ = dataFolder_ + kResumeMarker;
  // Must come before LogBanner, which writes nothing unless the LOG switch has turned logging on.
  ReadQaSwitches(documents);
  // Decided before the processor is given the folder. Without Priority.bin the folder counts as
  // new, and OnResume uses this to tell a reinstall.
  freshDataFolder_ = !Fs::Exists(dataFolder_ + "Priority.bin");
  RemoveStaleTemporaries();
  LogBanner();
  processor_ = std::make_shared<SingletonMutexedProcessor>(dataFolder_, configurationFolder_, *this);
  // The workers, loops and timer start once the shared pointer that owns the manager is complete
  // (SpawnWorkers, called by the creators): a first tick looks up the manager's weak reference.
}

// The workers are joined first because their handlers use the processor through a plain pointer;
// then the inspection server and the processor go, while the manager's other members still exist.
TrackingManager::~TrackingManager() {
  StopWorkers();
  inspectionServer_.reset();
  processor_.reset();
}

// Expects a text such as {"ZKOT":{"LOG":1}} in the documents folder. A missing, empty, too large
// or unparsable file leaves the switches as they are, which matters because they outlive a single
// manager.
void TrackingManager::ReadQaSwitches(const std::string& documentsFolder) {
  const std::string path = documentsFolder + "/" + kQaFile;
  if (!Fs::IsNonEmptyFile(path)) return;
  // A QA file is a few bytes: a larger one is not the switch file.
  std::string text;
  if (!kovo::host::ReadRegularFile(path.c_str(), kQaFileCap, &text, nullptr)) return;
  JsonDocument document;
  document.Parse(text.c_str(), text.size());
  if (document.HasParseError() || !document.IsObject()) return;
  const auto zkot = document.FindMember("ZKOT");
  if (IsMemberEnd(zkot, document) || zkot->value.IsNull()) return;
  // From here the file decides: all three switches go off, then those set to 1 come on. A ZKOT of
  // another type, such as 5, therefore turns everything off, whereas null or no ZKOT changes
  // nothing.
  g_now = false;
  g_log = false;
  g_tcp = false;
  SetLogEnabled(false);
  if (!zkot->value.IsObject()) return;
  g_now = SwitchValue(zkot->value, "NOW");
  g_log = SwitchValue(zkot->value, "LOG");
  g_tcp = SwitchValue(zkot->value, "TCP");
  if (g_log) SetLogEnabled(true);
}

// Runs in the constructor, before this manager has a processor that could be writing to the
// folder.
void TrackingManager::RemoveStaleTemporaries() const {
  std::vector<std::string> entries;
  if (!Fs::ListDir(dataFolder_, entries)) return;
  for (const std::string& entry : entries) {
    for (const char* name : kLibraryFiles) {
      const std::string stem = std::string(name) + kovo::host::kTemporarySuffix;
      // A prefix match: whatever follows the temporary suffix in the name is accepted, while the
      // finished files themselves lack the suffix and are kept.
      if (entry.compare(0, stem.size(), stem) == 0) Fs::Remove(dataFolder_ + entry);
    }
  }
}

void TrackingManager::LogBanner() const {
  // Leaves before the table is built, so the device and identifier queries are not made when
  // logging is off.
  if (!IsLogEnabled()) return;
  const std::pair<const char*, std::string> lines[] = {
      {msg::kManagerRule, ""},
      {msg::kManagerTimerType, "Asynchronous"},
      {msg::kManagerSerializer, "Rapid JSON"},
      {msg::kManagerThreadsFrom, "boost"},
      {msg::kManagerReactor, "KQUEUE"},
      {msg::kManagerDevice, Porting::GetDeviceModel()},
      {msg::kManagerFirmware, Porting::GetFirmware()},
      {msg::kManagerRevision, Utils::toString(kRevision)},
      {msg::kManagerWorkers, Utils::toString(kNetworkClientLimit)},
      {msg::kManagerDependency, "Using OSTRUM"},
      {msg::kManagerDependency, "Using ZKWT2"},
      {msg::kManagerMac, Porting::GetMacAddress()},
      {msg::kManagerHdIdfv, Porting::GetHdIdentifierForVendor()},
      {msg::kManagerIdfv, environment_.vendorIdentifier()},
      {msg::kManagerUdid, environment_.advertisingIdentifier()},
      {msg::kManagerFreeSpace, Utils::toString(static_cast<unsigned long long>(environment_.freeSpaceMb()))},
      {msg::kManagerDataDirectory, dataFolder_},
      {msg::kManagerDownloadCode, Porting::GetDownloadCode()},
      {msg::kManagerXpnCode, Porting::GetXpnCode()},
      {msg::kManagerInjectedXpn, Porting::GetInjectedXpnCode()},
      {msg::kManagerEtsEncryption, "0"},
      {msg::kManagerEtsVersion, "ETSv1"},
  };
  // Some of the values are fixed texts, not measurements, such as the serializer and the reactor.
  for (const auto& line : lines) Log(line.first + line.second);
}

// Called once by the creators, after the owning shared pointer exists. The inspection port opens
// first, since whether it did decides the number of workers.
void TrackingManager::SpawnWorkers() {
  if (g_tcp) {
    Log(msg::kNetworkInspectionPort + Utils::toString(static_cast<unsigned>(settings_.inspectionPort)));
    std::string error;
    inspectionServer_ = TCPServer::Open(io_, settings_.inspectionAddress, settings_.inspectionPort, error);
    if (!inspectionServer_) {
      // A port already in use leaves the inspection off; the game runs on.
      g_tcp = false;
      Log(msg::kNetworkInspectionUnavailable + error);
    }
  }
  // Three or four workers whatever the machine: 1 processor gives 3, 16 give 4. An open inspection
  // port adds one more.
  int count = std::max(kMinWorkers, std::min(kMaxWorkers, environment_.processorCount()));
  if (g_tcp) ++count;
  for (int i = 0; i < count; ++i) {
    // The thread uses a plain this pointer, which holds because StopWorkers joins every worker
    // before the manager goes.
    workers_.push_back(std::make_shared<std::thread>([this] {
      Porting::SetLowestThreadPriority(::pthread_self());
      io_.run();
    }));
    Log(msg::kManagerStartWorker + Utils::toString(i));
  }
  // A plain pointer for the same reason: the processor is released in the destructor, after the
  // workers were joined. Both loops are posted to the service and so run on the workers, not on
  // the caller's thread.
  SingletonMutexedProcessor* processor = processor_.get();
  boost::asio::post(io_, [processor] { processor->EventLoop(); });
  boost::asio::post(io_, [processor] { processor->SenderLoop(); });
  processor_->ArmTimer();
  processor_->ResetResolution();
  processor_->StartResolution();
}

// Returns true once the workers are joined, also on repeated calls: a second caller waits on
// stopLock_ and then finds stopped_ set. Returns false, with nothing changed, when called on a
// worker.
bool TrackingManager::StopWorkers() {
  std::lock_guard<std::mutex> lock(stopLock_);
  if (stopped_) return true;
  for (const auto& worker : workers_) {
    // A thread cannot join itself. The check comes before stopped_ is set, so a refused call
    // leaves the manager fully running.
    if (worker->get_id() == std::this_thread::get_id()) {
      Log("[Manager]: (!) Workers cannot be stopped from a worker thread");
      return false;
    }
  }
  // Set before the loops end: lookup answers and endpoint registrations test it and from now on
  // drop what they bring.
  stopped_ = true;
  // io_.stop() does not interrupt a handler that is already running, so both loops are told to end
  // first; otherwise the joins below could wait for them forever.
  processor_->StopEventLoop();
  processor_->StopSenderLoop();
  workGuard_.reset();
  io_.stop();
  for (const auto& worker : workers_) {
    if (worker->joinable()) worker->join();
  }
  // Closed after the joins, when no worker can be inside one of its handlers.
  if (inspectionServer_) inspectionServer_->CloseNow();
  // With the sender gone no client is made any more; those still held by pending handlers hand
  // nothing back when the service drops them.
  processor_->AbandonClients();
  return true;
}

std::string TrackingManager::GetGameVersion() const {
  // Returns a copy, because OnLaunch may write the string from another thread.
  std::lock_guard<std::mutex> lock(versionLock_);
  return gameVersion_;
}

TrackingEndpoint TrackingManager::GetTrackingEndpoint() const {
  std::lock_guard<std::mutex> lock(endpointLock_);
  return endpoint_;
}

// Seconds since the last successful authorization. A failed renewal does not reset the start, so
// the age keeps growing.
double TrackingManager::GetTokenAge() const { return environment_.steadySeconds() - tokenStart_; }

// Uses the steady clock, so a change of the device's date does not disturb it.
double TrackingManager::ForegroundSeconds() const { return environment_.steadySeconds() - foregroundStart_; }

// Intake.

TrackingManager::Statuses TrackingManager::AddEvent(
    int type, const EventValue& value1, const EventValue& value2, const EventValue& value3, const EventValue& value4,
    const EventValue& value5, const EventValue& value6, const EventValue& value7, const EventValue& value8,
    const EventValue& value9, const EventValue& value10, const EventValue& value11, const EventValue& value12,
    const EventValue& value13, const EventValue& value14, const EventValue& value15, const EventValue& value16,
    const EventValue& value17, const EventValue& value18, const EventValue& value19, const EventValue& value20,
    const EventValue& value21, const EventValue& value22, const EventValue& value23, const EventValue& value24,
    const EventValue& value25, const EventValue& value26, const EventValue& value27, const EventValue& value28,
    const EventValue& value29, const EventValue& value30, const EventValue& value31, const EventValue& value32,
    const EventValue& value33, const EventValue& value34, const EventValue& value35, const EventValue& value36,
    const EventValue& value37, const EventValue& value38, const EventValue& value39, const EventValue& value40) {
  // Collects the forty fixed parameters so that they can be walked in a loop.
  const EventValue* values[] = {&value1,  &value2,  &value3,  &value4,  &value5,  &value6,  &value7,  &value8,
                                &value9,  &value10, &value11, &value12, &value13, &value14, &value15, &value16,
                                &value17, &value18, &value19, &value20, &value21, &value22, &value23, &value24,
                                &value25, &value26, &value27, &value28, &value29, &value30, &value31, &value32,
                                &value33, &value34, &value35, &value36, &value37, &value38, &value39, &value40};
  auto params = std::make_shared<EventParams>(type);
  for (const EventValue* value : values) {
    // Unused parameters default to the null value and are skipped wherever they stand: (a, null,
    // b) yields two values, and b moves to second place. The count is checked later against the
    // descriptor.
    if (*value != NullEventValue()) params->values.push_back(*value);
  }
  return AddEvent(params);
}

// Checks in order: storage, known type, number of values. Each refusal also queues an error event
// with its own code, so the loss of an event is itself reported.
TrackingManager::Statuses TrackingManager::AddEvent(const std::shared_ptr<EventParams>& params) {
  const int type = params->type;
  const std::string typeText = Utils::toString(type);
  // Goes straight to the processor and not through PushEvent, so errors are reported even before a
  // session exists. If the error event cannot be made, the report is dropped and the status still
  // returned.
  auto pushError = [this](int code, const std::string& reason) {
    if (const std::shared_ptr<EventOfError> error = MakeError(code, reason)) processor_->Push(error, 1, 0);
  };
  // OnResume sets this when free space is low. The error is pushed first, then tracking is turned
  // off.
  if (lowStorage_) {
    pushError(131763, msg::kManagerNoSpace);
    DisableTracking();
    return kRefused;
  }
  if (!processor_->HasDescriptor(type)) {
    pushError(3, msg::kManagerUnknownType + typeText);
    return kRefused;
  }
  const std::deque<std::string> names = processor_->GetParameterNames(type, EventDescriptors::kAllNames);
  // The values carry no names and are matched by position, so the counts must agree exactly: with
  // three names, two values are too few and four too many.
  if (params->values.size() < names.size()) {
    pushError(131767, msg::kManagerTooFewParameters + typeText);
    return kWrongParameterCount;
  }
  if (params->values.size() > names.size()) {
    pushError(131766, msg::kManagerTooManyParameters + typeText);
    return kWrongParameterCount;
  }
  EventPtr event = NewEvent();
  if (!event) {
    Log(std::string(msg::kManagerOutOfMemory) +
        "TrackingManager::Statuses zkotv3::TrackingManager::AddEvent(const cpp11::shared_ptr<EventOf>)");
    return kRefused;
  }
  event->SetType(static_cast<uint32_t>(type));
  // The checks above guarantee one value for each name, so the index stays in range for both.
  for (size_t i = 0; i < names.size(); ++i) {
    EventValue value(params->values[i]);
    // Copied into the event's own allocator: the value's texts die with the value.
    JsonValue copy(value.ToJson(), event->GetAllocator());
    event->SetDataMember(names[i].c_str(), copy);
  }
  return PushEvent(event, 0);
}

TrackingManager::Statuses TrackingManager::PushEvent(const EventPtr& event, int direct) {
  if (!event) return kRefused;
  // No session is known while the id is 0; until then only event types that declare themselves
  // accepted before a resume go through. The others are replaced by an error naming their type.
  if (sessionId_ == 0 && !event->IsAcceptedBeforeResume()) {
    if (const std::shared_ptr<EventOfError> error =
            MakeError(131765, msg::kManagerTooEarly + Utils::toString(event->GetType()))) {
      processor_->Push(error, 1, 0);
    }
    return kRefused;
  }
  // Any result but 1 from the processor counts as refused.
  return processor_->Push(event, 1, direct) == 1 ? kQueued : kRefused;
}

// Two separate switches of the processor: one for tracking as a whole, which the low storage check
// uses, and one for sending.
void TrackingManager::DisableTracking() { processor_->SetTrackingEnabled(false); }
void TrackingManager::StopSending() { processor_->SetSendingAllowed(false); }

// Life cycle.

void TrackingManager::OnLaunch(unsigned nki, const std::string& version, const std::string& eventsJson) {
  // A second launch changes nothing: number, version and descriptors stay those of the first.
  if (launched_) {
    Log(msg::kManagerLaunchedTwice);
    return;
  }
  nki_ = nki;
  {
    std::lock_guard<std::mutex> lock(versionLock_);
    gameVersion_ = version;
  }
  if (processor_->LoadDescriptors(eventsJson) != 1) {
    // A bad descriptor text does not stop the launch: launched_ is still set and OnResume works,
    // but AddEvent refuses each type that has no descriptor.
    if (const std::shared_ptr<EventOfError> error = MakeError(131754, msg::kManagerBadDescriptor)) {
      processor_->Push(error, 0, 1);
    }
  }
  launched_ = true;
  Log(msg::kManagerLaunched);
  Log(msg::kManagerNki + Utils::toString(nki));
  Log(msg::kManagerGameVersion + version);
}

void TrackingManager::OnResume() {
  // resumed_ is set on the last line of this method and cleared by OnPause, so a resume needs a
  // launch and, after the first one, a pause before it.
  if (resumed_) {
    Log(msg::kManagerResumedNotPaused);
    return;
  }
  if (!launched_) {
    Log(msg::kManagerResumedNotLaunched);
    return;
  }
  Log(msg::kManagerResumed);
  processor_->StartForeground();
  processor_->StartResolution();
  Porting::ClearCache();
  // The server time's answer is compared with the local clock: read it before the request goes
  // out, so that an answer arriving before the game-time check below never meets an unread clock.
  lastLocalTimeStamp_ = static_cast<uint32_t>(environment_.wallSeconds());
  RequestServerTimeAndUrl();
  RequestToken();
  const uint64_t freeMb = environment_.freeSpaceMb();
  // An unknown amount of free space is not treated as low.
  if (freeMb != Porting::kFreeSpaceUnknown && freeMb < kMinimumFreeSpaceMb) lowStorage_ = true;
  // These flags describe a single resume, so they are cleared before the processor's checks run
  // and before the launch event reads timeAnomaly_.
  previousSessionCaptured_ = false;
  betweenSessionsCaptured_ = false;
  timeAnomaly_ = false;
  processor_->ClearCompactedSinceResume();
  processor_->DetectGameTime();
  // OnPause removes the marker, so one that is still here means the previous run stopped between
  // resume and pause. It then stays in place for the current run, and the return from background
  // is not claimed as well.
  if (Fs::Exists(resumeMarkerPath_)) {
    crashDetected_ = true;
  } else {
    // The first resume of this manager is a start, not a return from the background.
    returnedFromBackground_ = !firstResumePending_;
    Fs::EnsureFile(resumeMarkerPath_);
  }
  // The session is settled before the events below, since PushEvent turns most of them away while
  // sessionId_ is 0.
  Log(msg::kManagerSessionId + Utils::toString(processor_->DetectCurrentSession()));
  processor_->DetectDevice();

  // Adding 59 before dividing rounds whole seconds up to minutes: 60 gives 1 and 61 gives 2.
  const std::shared_ptr<EventOfGameLaunchResume> launch = event_new_delete::New<EventOfGameLaunchResume>(
      freshDataFolder_.load(), returnedFromBackground_.load(), crashDetected_.load(),
      static_cast<double>(previousSessionValue_.load()), (secondsBetweenSessions_ + 59) / 60);
  if (launch) {
    // Set after construction but before the push, as the event is handed over there.
    launch->SetTimeDirection(timeDirection_);
    launch->SetTimeAnomaly(timeAnomaly_);
    launch->SetChannelId(Porting::GetChannelId());
    PushEvent(launch, 0);
  } else {
    Log(std::string(msg::kManagerOutOfMemory) + "void zkotv3::TrackingManager::OnResume()");
  }
  // Every start also reports the installation's cross-promotion codes.
  if (const std::shared_ptr<EventOfZkotAppDetails> details = event_new_delete::New<EventOfZkotAppDetails>()) {
    PushEvent(details, 0);
  } else {
    Log(std::string(msg::kManagerOutOfMemory) + "void zkotv3::TrackingManager::OnResume()");
  }

  // Read before the marker is stored below; otherwise every first installation would look like a
  // reinstall. An empty data folder together with an existing marker means the app was here
  // before.
  const bool installed = Porting::HasInstallMarker();
  const bool reinstall = freshDataFolder_ && installed;
  if (reinstall) {
    if (const std::shared_ptr<EventOfReinstall> event = event_new_delete::New<EventOfReinstall>()) PushEvent(event, 0);
  }
  // A failed store is logged and does not hold up the resume.
  if (!installed && !Porting::StoreInstallMarker()) Log(msg::kManagerUninstallKeyFailed);
  IdentifierChecks(reinstall);
  // No installation-attribution service on this platform: no install-from-ad event.

  freshDataFolder_ = false;
  // Cleared after the events above have used them, so the next resume starts without the findings
  // of this one.
  returnedFromBackground_ = false;
  firstResumePending_ = false;
  crashDetected_ = false;
  resumed_ = true;
}

// Reports a change of the vendor or advertising identifier since the last stored pair, then stores
// the current pair.
void TrackingManager::IdentifierChecks(bool reinstall) {
  // An empty value and the default identifier both become "0", so an identifier that is
  // unavailable compares equal to one that was not stored yet.
  auto known = [](std::string value) {
    return value.empty() || value == defaults::kAdvertisingIdentifier ? std::string("0") : value;
  };
  const std::string vendor = known(environment_.vendorIdentifier());
  const std::string advertising = known(environment_.advertisingIdentifier());
  const std::string vendorOld = known(Porting::GetPersistentValue(keys::kIdfvOld));
  const std::string advertisingOld = known(Porting::GetPersistentValue(keys::kIdfaOld));
  // On a first run with vendor "A" and no advertising identifier, "0" equals "0" but "A" differs
  // from "0", so the change is reported and both are stored. The next run finds them equal and
  // leaves here.
  if (advertising == advertisingOld && vendor == vendorOld) return;
  if (const std::shared_ptr<EventOfUserIdentifiersChanged> event = event_new_delete::New<EventOfUserIdentifiersChanged>(
          advertisingOld, advertising, vendorOld, vendor, reinstall ? 1u : 0u)) {
    PushEvent(event, 0);
  } else {
    Log(std::string(msg::kManagerOutOfMemory) + "void zkotv3::TrackingManager::OnResume()");
  }
  // Both are stored even if just one changed or the event could not be made. If storing fails, the
  // next resume sees the old value and reports the change again.
  for (const auto& [key, value] : {std::pair<const char*, std::string>{keys::kIdfaOld, advertising},
                                   std::pair<const char*, std::string>{keys::kIdfvOld, vendor}}) {
    if (!Porting::SetPersistentValue(key, value)) {
      Log(msg::kManagerPersistentIdFailed + std::string(key) + " # " + value);
    }
  }
}

void TrackingManager::OnPause() {
  if (!resumed_) {
    Log(msg::kManagerPausedNotResumed);
    return;
  }
  processor_->DetectGameTime();
  // Marks an orderly pause: without this the next resume would be taken for one after a crash.
  if (Fs::Exists(resumeMarkerPath_)) Fs::Remove(resumeMarkerPath_);
  processor_->ResetResolution();
  const double seconds = ForegroundSeconds();
  // Rounded up, so 12.2 seconds count as 13; a negative span is clamped to 0 because converting it
  // to an unsigned number is undefined.
  lastForegroundSeconds_ = static_cast<uint32_t>(std::ceil(std::max(0.0, seconds)));
  Log(msg::kManagerPaused);
  // Allows the next OnResume and makes a second pause in a row a logged no-op.
  resumed_ = false;
}

}  // namespace zkotv3
