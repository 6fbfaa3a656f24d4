// The processor's transport: the one-second timer, the network timer path, the sender thread with
// its client pool, the compaction of batched events and the recovery of what an earlier run left.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>

#include <boost/asio/post.hpp>

#include "libs/zkotv3/src/event_list.h"
#include "libs/zkotv3/src/http_client.h"
#include "libs/zkotv3/src/library_events.h"
#include "libs/zkotv3/src/messages.h"
#include "libs/zkotv3/src/porting.h"
#include "libs/zkotv3/src/queue_processor.h"
#include "libs/zkotv3/src/tracking_manager.h"
#include "libs/zkotv3/src/utils.h"
#include "host/regular_file.h"

namespace zkotv3 {

namespace {

constexpr uint32_t kLookupPeriod = 10;
constexpr uint32_t kNetworkPeriod = 30;
constexpr uint32_t kNowPeriod = 2;
constexpr uint32_t kBufferLogPeriod = 6;
constexpr double kTokenAgeLimit = 7200;
constexpr size_t kEventsPerPackage = 100;
constexpr int64_t kNetworkClockThreshold = 86400;
constexpr uint32_t kLaunchResumeType = 51856;
constexpr size_t kBackupCap = 8u << 20;

const char* const kAddingTexts[] = {msg::kNetworkAddPriority, msg::kNetworkAddStreamed};

bool IsFailedState(int32_t state) {
  switch (state) {
    case 3: case 5: case 7: case 9: case 10: case 11: case 13: case 14: case 16:
      return true;
    default:
      return false;
  }
}

uint32_t SaturatingAdd(uint32_t a, uint32_t b) {
  return a > std::numeric_limits<uint32_t>::max() - b ? std::numeric_limits<uint32_t>::max() : a + b;
}

}  // namespace

void SingletonMutexedProcessor::ArmTimer() {
  const double period = manager_.GetSettings().timerPeriodSeconds;
  if (period <= 0) return;  // ticks are driven by hand (tests)
  std::lock_guard<std::mutex> lock(timerLock_);
  if (!tickTimer_) tickTimer_ = std::make_unique<boost::asio::steady_timer>(manager_.GetIoService());
  tickTimer_->expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(period)));
  tickTimer_->async_wait([this](const boost::system::error_code& error) {
    if (error || senderStop_) return;
    Tick();
    ArmTimer();
  });
}

void SingletonMutexedProcessor::Tick() {
  const bool now = TrackingManager::IsNowSwitchOn();
  const uint32_t n = ++ticks_;
  if (n % (now ? kNowPeriod : kLookupPeriod) == 0) {
    if (!manager_.IsTrackingUrlObtained()) {
      Log(msg::kManagerTimerResync);
      ResetResolution();
      StartResolution();
      manager_.RequestServerTimeAndUrl();
    }
    if (!manager_.IsTokenObtained() || std::ceil(manager_.GetTokenAge()) > kTokenAgeLimit) manager_.RequestToken();
  }
  const uint32_t p = now ? kNowPeriod : kNetworkPeriod;
  if (!now && n % kBufferLogPeriod == 0) Log(msg::kManagerTimerBuffer);
  CheckBuffered();
  if (n % p == 0) {
    ticks_ = 0;
    manager_.foregroundAtLastTimer_ = manager_.ForegroundSeconds();
    if (const EventPtr fired = event_new_delete::New<EventOfTimerFired>()) {
      Push(fired, 1, 0);
    } else {
      Log(std::string(msg::kManagerOutOfMemory) + "void zkotv3::SingletonMutexedProcessor::AsyncTimer()");
    }
  }
}

void SingletonMutexedProcessor::ResetResolution() {
  std::lock_guard<std::mutex> lock(clientLock_);
  if (dns_) dns_->Reset();
}

void SingletonMutexedProcessor::StartResolution() {
  const TrackingEndpoint endpoint = manager_.GetTrackingEndpoint();
  // No tracking server named yet: nothing is looked up, and nothing is sent until one is.
  if (endpoint.host.empty()) return;
  std::lock_guard<std::mutex> lock(clientLock_);
  if (!dns_) dns_ = std::make_shared<DNSClient>(manager_.GetIoService(), endpoint.host, endpoint.port);
  dns_->SetHost(endpoint.host, endpoint.port);
  dns_->Resolve();
}

bool SingletonMutexedProcessor::IsHostResolved() {
  std::lock_guard<std::mutex> lock(clientLock_);
  return dns_ && dns_->IsResolved();
}

void SingletonMutexedProcessor::OnNetworkTimer() {
  const bool ready = recoveryStarted_;
  if (!recoveryStarted_.exchange(true)) {
    recovering_ = true;
    boost::asio::post(manager_.GetIoService(), [this] { StartRecovery(); });
  }
  const uint32_t counter = ++networkTimerCount_;
  const bool connected = IsHostResolved();
  const bool overwhelmed = overwhelmed_;
  const bool url = manager_.IsTrackingUrlObtained();
  const bool recovering = recovering_;
  if (!overwhelmed && connected && url && !recovering && ready) {
    Log(msg::kManagerTimerNetwork);
    std::unique_lock<std::mutex> networkLock(networkLock_, std::try_to_lock);
    if (networkLock.owns_lock()) {
      Log(msg::kManagerTimerLock);
      if (!sendingAllowed_) Log(msg::kManagerSendingBlocked);
      for (int i = 0; i < kQueueCount; ++i) {
        if (!sendingAllowed_ || Fs::Exists(sendingPaths_[i]) || !Fs::IsNonEmptyFile(queuePaths_[i])) continue;
        std::lock_guard<std::mutex> pendingLock(pendingLock_);
        writers_[i]->Close();
        Fs::Rename(queuePaths_[i], sendingPaths_[i]);
        writers_[i] = std::make_unique<EventFileWriter>(queuePaths_[i]);
      }
      networkWake_ = true;
      networkSignal_.notify_all();
    } else if (overwhelmed_) {
      Log(msg::kManagerTimerBlocked + Utils::toString(counter));
      if (counter % 10 == 0) overwhelmed_ = false;
    } else {
      Log(msg::kManagerTimerNoLock);
    }
    return;
  }
  Log(msg::kManagerTimerNotNetwork);
  Log(std::string(msg::kManagerHasConnectivity) + (connected ? "1" : "0"));
  Log(std::string(msg::kManagerNotOverwhelmed) + (!overwhelmed ? "1" : "0"));
  Log(std::string(msg::kManagerEtsRetrieved) + (url ? "1" : "0"));
  Log(std::string(msg::kManagerNotRecovering) + (!recovering ? "1" : "0"));
  Log(std::string(msg::kManagerRecoveryTimerPending) + (ready ? "1" : "0"));
}

void SingletonMutexedProcessor::SenderLoop() {
  std::unique_lock<std::mutex> networkLock(networkLock_);
  while (!senderStop_) {
    networkSignal_.wait(networkLock, [this] {
      const bool wake = networkWake_ || senderStop_.load();
      senderWaiting_ = !wake;
      return wake;
    });
    networkWake_ = false;
    if (senderStop_) break;
    bool any = false;
    for (int i = 0; i < kQueueCount; ++i) any = any || Fs::IsNonEmptyFile(sendingPaths_[i]);
    if (!any) continue;
    EventList package(PackageIdentifiers::FromDevice(manager_.GetNki(), manager_.GetGameVersion()));
    for (uint32_t queue = kClassPriority; queue <= kClassStreamed; ++queue) {
      if (!Fs::IsNonEmptyFile(sendingPaths_[queue])) continue;
      SendFile(queue, package);
    }
    if (Fs::IsNonEmptyFile(sendingPaths_[kClassBatching])) {
      EventFileReader reader(sendingPaths_[kClassBatching]);
      CompactBatched(reader);
      Fs::Remove(sendingPaths_[kClassBatching]);
    }
  }
}

void SingletonMutexedProcessor::SendFile(uint32_t queue, EventList& package) {
  EventFileReader reader(sendingPaths_[queue]);
  bool fresh = true;
  for (;;) {
    EventPtr event = NewEvent();
    if (!event || !reader.ReadNext(event)) break;
    if (fresh) Log(kAddingTexts[queue] + package.GetUUID());
    if (event->GetType() == kLaunchResumeType) {
      if (manager_.IsServerTimeKnown() && event->HasDataMember("previous_time")) {
        const int64_t previous = static_cast<int64_t>(event->GetDataDouble("previous_time"));
        if (previous - static_cast<int64_t>(manager_.serverTime_.load()) > kNetworkClockThreshold) {
          manager_.timeDirection_ = TrackingManager::kTimeForwards;
          Log(msg::kManagerForwardsNetwork);
          event->SetDataInt(keys::kTimeDirection, TrackingManager::kTimeForwards);
        }
      }
      event->RemoveDataMember("previous_time");
    }
    if (queue == kClassStreamed) event->RemoveDataMember("promoted_batch");
    package.AddEvent(event);
    fresh = SendPackageIfFull(package);
  }
  SendPackage(package);
  // Every package read from the file is now backed up or back in the queue files.
  Fs::Remove(sendingPaths_[queue]);
}

bool SingletonMutexedProcessor::SendPackageIfFull(EventList& package) {
  if (package.GetEventCount() < kEventsPerPackage) return false;
  SendPackage(package);
  return true;
}

void SingletonMutexedProcessor::SendPackage(EventList& package) {
  if (package.GetEventCount() == 0) return;
  for (const auto& element : package.GetEvents().GetArray()) {
    uint32_t type = 0;
    std::string uuid;
    if (element.IsObject()) {
      const auto typeMember = element.FindMember("type");
      if (!IsMemberEnd(typeMember, element) && typeMember->value.IsUint()) type = typeMember->value.GetUint();
      const auto uuidMember = element.FindMember("uuid");
      if (!IsMemberEnd(uuidMember, element) && uuidMember->value.IsString()) uuid = uuidMember->value.GetString();
    }
    Log(msg::kNetworkPackageUuid + package.GetUUID() + " # " + Utils::toString(type) + " # " + uuid);
  }
  const AsyncHTTPClientPtr client = AcquireClient();
  if (!client) {
    PushbackPackage(package);
    return;
  }
  std::vector<uint8_t> eventsBytes;
  package.SerializeEvents(eventsBytes);
  std::vector<uint8_t> body;
  // The access token travels only over TLS.
  package.Serialize(body, client->IsSecure() ? Porting::GetFederationAccessToken() : std::string());
  const bool posted = client->Post(std::string(eventsBytes.begin(), eventsBytes.end()),
                                   std::string(body.begin(), body.end()), package.GetUUID(), package.GetVersion());
  std::fill(body.begin(), body.end(), 0);
  if (!posted) {
    PushbackPackage(package);
    return;
  }
  package.ClearEvents();
  package.Restamp();
}

void SingletonMutexedProcessor::PushbackPackage(EventList& package) {
  for (auto& element : package.GetEvents().GetArray()) {
    EventPtr event = NewEvent();
    if (!event) continue;
    JsonValue copy(element, event->GetAllocator());
    event->SetRoot(copy);
    Log(msg::kRecoverLeftover + event->GetUUID());
    Push(event, 0, 1);
  }
  package.ClearEvents();
}

AsyncHTTPClientPtr SingletonMutexedProcessor::NewClient() {
  const Settings& settings = manager_.GetSettings();
  const TrackingEndpoint endpoint = manager_.GetTrackingEndpoint();
  if (endpoint.scheme == "https" && !tls_) tls_ = MakeTrackingTlsContext(settings.caFile);
  auto client = std::make_shared<AsyncHTTPClient>(manager_, dataFolder_, endpoint,
                                                  endpoint.scheme == "https" ? tls_ : nullptr, settings.posterLimits);
  client->SetFinishedListener([this] {
    std::lock_guard<std::mutex> lock(clientLock_);
    clientSignal_.notify_all();
  });
  return client;
}

AsyncHTTPClientPtr SingletonMutexedProcessor::FindReusableClient() {
  const TrackingEndpoint current = manager_.GetTrackingEndpoint();
  for (AsyncHTTPClientPtr& client : clients_) {
    const int32_t state = client->GetState();
    const bool finished = state == AsyncHTTPClient::kIdle || state == AsyncHTTPClient::kDelivered;
    // A client made before the tracking host changed would post to the old one.
    if (finished && !(client->GetEndpoint() == current)) {
      client = NewClient();
      return client;
    }
    if (finished) return client;
    if (IsFailedState(state)) client = NewClient();
  }
  return nullptr;
}

AsyncHTTPClientPtr SingletonMutexedProcessor::AcquireClient() {
  std::unique_lock<std::mutex> lock(clientLock_);
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(manager_.GetSettings().posterLimits.exchange));
  for (;;) {
    if (senderStop_) return nullptr;
    AsyncHTTPClientPtr client = FindReusableClient();
    if (!client && clients_.size() < static_cast<size_t>(TrackingManager::kNetworkClientLimit)) {
      client = NewClient();
      clients_.push_back(client);
    }
    if (clients_.size() < static_cast<size_t>(TrackingManager::kNetworkClientLimit)) return client;
    if (client) {
      if (overwhelmed_.exchange(false)) Log(msg::kManagerOverwhelmedEnded);
      return client;
    }
    if (!overwhelmed_) {
      Log(msg::kManagerOverwhelmed);
      overwhelmed_ = true;
      return nullptr;
    }
    // A full pool waits, without spinning, for a client to finish, the sender's stop or the deadline.
    if (senderStop_ || std::chrono::steady_clock::now() >= deadline) return nullptr;
    ++poolWaits_;
    clientSignal_.wait_for(lock, std::chrono::seconds(1));
  }
}

void SingletonMutexedProcessor::StopSenderLoop() {
  senderStop_ = true;
  boost::asio::post(manager_.GetIoService(), [this] {
    std::lock_guard<std::mutex> lock(timerLock_);
    if (tickTimer_) tickTimer_->cancel();
  });
  clientSignal_.notify_all();
  // The notice goes out under the sender's lock: a sender between its check of the stop and its
  // wait would otherwise miss it and wait for ever (and the stop's join with it). A sender busy
  // with a pass sees the stop when the pass ends; the join waits for that pass anyway.
  std::lock_guard<std::mutex> networkLock(networkLock_);
  networkSignal_.notify_all();
}

void SingletonMutexedProcessor::AbandonClients() {
  std::lock_guard<std::mutex> lock(clientLock_);
  // Their backups stay on disk; the next start's recovery pushes them back.
  for (const AsyncHTTPClientPtr& client : clients_) client->Abandon();
  clients_.clear();
}

size_t SingletonMutexedProcessor::GetClientCount() {
  std::lock_guard<std::mutex> lock(clientLock_);
  return clients_.size();
}

// Compaction.

void SingletonMutexedProcessor::CompactBatched(EventFileReader& reader) {
  std::map<std::string, EventPtr> batches;
  bool promoted = false;
  const bool now = TrackingManager::IsNowSwitchOn();
  for (;;) {
    EventPtr event = NewEvent();
    if (!event || !reader.ReadNext(event)) break;
    const int type = static_cast<int>(event->GetType());
    std::string key = Utils::toString(static_cast<unsigned>(type)) + " # ";
    const std::deque<std::string> names = GetParameterNames(type, EventDescriptors::kAllNames);
    const std::deque<std::string> batching = GetParameterNames(type, EventDescriptors::kBatchingNames);
    for (const std::string& name : names) {
      if (std::find(batching.begin(), batching.end(), name) != batching.end()) continue;
      const std::string text = event->GetDataString(name.c_str());
      key += name + " # " + (!text.empty() ? text : Utils::toString(event->GetDataUint(name.c_str()))) + " # ";
    }
    key = Utils::Sha1Hex(key);
    uint32_t batchSize = 0;
    {
      std::shared_lock<std::shared_mutex> schemaLock(schemaLock_);
      batchSize = schema_.GetBatchSize(type);
    }
    auto found = batches.find(key);
    EventPtr entry = event;
    if (found == batches.end()) {
      batches[key] = event;
    } else {
      entry = found->second;
      if (!batching.empty()) {
        entry->SetCountSb(SaturatingAdd(entry->GetCountSb(), 1));
        for (const std::string& name : batching) {
          entry->SetDataUint(name.c_str(),
                             SaturatingAdd(entry->GetDataUint(name.c_str()), event->GetDataUint(name.c_str())));
        }
      } else {
        entry->SetCount(SaturatingAdd(entry->GetCount(), 1));
      }
    }
    // The entry is tested after every merge too, so no event waits past its batch.
    if (now || entry->GetCount() >= batchSize || entry->GetCountSb() >= batchSize) {
      PromoteBatch(entry);
      batches.erase(key);
      promoted = true;
    }
  }
  for (auto& [key, entry] : batches) {
    if (!compactedSinceResume_ && entry->GetSessionId() != manager_.GetSessionId()) {
      PromoteBatch(entry);
      promoted = true;
    } else {
      Push(entry, 0, 1);
    }
  }
  compactedSinceResume_ = true;
  if (promoted) {
    Log(msg::kNetworkCompactionTimer);
    if (const EventPtr fired = event_new_delete::New<EventOfTimerFired>()) Push(fired, 1, 0);
  }
}

void SingletonMutexedProcessor::PromoteBatch(const EventPtr& event) {
  event->SetDataBool("promoted_batch", true);
  const std::string old = event->GetUUID();
  event->Stamp();
  Log(msg::kNetworkBatchingUuid + event->GetUUID() + " based on UUID: " + old);
  manager_.PushEvent(event, 0);
}

// Recovery.

void SingletonMutexedProcessor::StartRecovery() {
  Log(msg::kManagerFirstTimerRecovery);
  recoveryStarted_ = true;
  recovering_ = true;
  PushbackFromCrash();
  PushbackFromUnsent();
  recovering_ = false;
}

void SingletonMutexedProcessor::PushbackFromCrash() {
  std::lock_guard<std::mutex> networkLock(networkLock_);
  std::vector<std::string> entries;
  if (!Fs::ListDir(dataFolder_, entries)) return;
  for (const std::string& entry : entries) {
    const std::string path = dataFolder_ + entry;
    if (path.size() < 5 || path.compare(path.size() - 5, 5, ".sha1") != 0) continue;
    std::string text;
    kovo::host::RegularFileError error;
    kovo::host::ReadRegularFile(path.c_str(), kBackupCap, &text, &error);
    // A file that is too large or no plain file is removed like a damaged one.
    const bool tooLarge = error.refusal == kovo::host::FileRefusal::kTooLarge ||
                          error.refusal == kovo::host::FileRefusal::kNotRegular;
    JsonDocument parsed;
    if (!tooLarge && !text.empty()) parsed.Parse(text.data(), text.size());
    if (tooLarge || text.empty() || parsed.HasParseError() || !parsed.IsObject()) {
      Fs::Remove(path);
      continue;
    }
    const auto events = parsed.FindMember("events");
    if (IsMemberEnd(events, parsed) || !events->value.IsArray()) {
      Fs::Remove(path);
      continue;
    }
    bool complete = true;
    size_t skipped = 0;
    for (auto& element : events->value.GetArray()) {
      // Only what could be an event goes back: an object with an unsigned type and a data object.
      bool valid = element.IsObject();
      if (valid) {
        const auto type = element.FindMember("type");
        const auto data = element.FindMember("data");
        valid = !IsMemberEnd(type, element) && type->value.IsUint() && !IsMemberEnd(data, element) &&
                data->value.IsObject();
      }
      if (!valid) {
        ++skipped;
        continue;
      }
      EventPtr event = NewEvent();
      if (!event) {
        complete = false;
        break;
      }
      JsonValue copy(element, event->GetAllocator());
      event->SetRoot(copy);
      Push(event, 0, 1);
      Log(msg::kRecoverCrash + event->GetUUID());
    }
    if (skipped != 0) Log("[Recover]: Skipped elements that are not events: " + Utils::toString(static_cast<unsigned long long>(skipped)));
    if (complete) Fs::Remove(path);
  }
}

void SingletonMutexedProcessor::RemoveEmptyAsyncFiles() {
  std::lock_guard<std::mutex> lock(cleanupLock_);
  for (int i = 0; i < kQueueCount; ++i) {
    if (Fs::Exists(sendingPaths_[i]) && Fs::IsEmptyFile(sendingPaths_[i])) Fs::Remove(sendingPaths_[i]);
  }
}

void SingletonMutexedProcessor::PushbackFromUnsent() {
  std::lock_guard<std::mutex> networkLock(networkLock_);
  RemoveEmptyAsyncFiles();
  for (int i = 0; i < kQueueCount; ++i) {
    if (!Fs::Exists(sendingPaths_[i])) continue;
    EventFileReader reader(sendingPaths_[i]);
    // The whole file is read before any of it is pushed: a file given up for want of memory stays
    // for the next run with none of its records stored twice.
    std::vector<EventPtr> events;
    for (;;) {
      EventPtr event = NewEvent();
      if (!event) {
        Log(std::string(msg::kManagerOutOfMemory) + "void zkotv3::SingletonMutexedProcessor::PushbackFromUnsent()");
        return;
      }
      if (!reader.ReadNext(event)) break;
      events.push_back(std::move(event));
    }
    for (const EventPtr& event : events) {
      Log(msg::kRecoverResume + event->GetUUID());
      Push(event, 0, 1);
    }
    Fs::Remove(sendingPaths_[i]);
  }
}

}  // namespace zkotv3
