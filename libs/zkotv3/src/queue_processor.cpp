#include "libs/zkotv3/src/queue_processor.h"

#include <fstream>

#include "libs/zkotv3/src/inspection_port.h"
#include "libs/zkotv3/src/library_events.h"
#include "libs/zkotv3/src/messages.h"
#include "libs/zkotv3/src/tracking_manager.h"
#include "libs/zkotv3/src/utils.h"

namespace zkotv3 {
namespace {

constexpr const char* kQueueNames[] = {"Priority.bin", "Stream.bin", "Batched.bin"};
constexpr const char* kPushingTexts[] = {msg::kPushingPriority, msg::kPushingStreamed, msg::kPushingBatching};
constexpr const char* kUnwritableTexts[] = {msg::kManagerPriorityUnwritable, msg::kManagerStreamedUnwritable,
                                            msg::kManagerBatchingUnwritable};
constexpr char kDroppedUnstored[] = "[Manager]: (!) Events dropped after failed stores, count: ";
constexpr char kAsyncSuffix[] = ".Async";

uint32_t QueueOf(uint32_t storageClass) {
  return storageClass == SingletonMutexedProcessor::kClassBatching || storageClass == 3
             ? SingletonMutexedProcessor::kClassBatching
             : storageClass;
}

}  // namespace

SingletonMutexedProcessor::SingletonMutexedProcessor(const std::string& dataFolder,
                                                     const std::string& configurationFolder, TrackingManager& manager)
    : dataFolder_(dataFolder), configurationFolder_(configurationFolder), manager_(manager) {
  inspectionPath_ = dataFolder_ + "VovOru.bin";
  for (int i = 0; i < kQueueCount; ++i) {
    queuePaths_[i] = dataFolder_ + kQueueNames[i];
    sendingPaths_[i] = queuePaths_[i] + kAsyncSuffix;
    writers_[i] = std::make_unique<EventFileWriter>(queuePaths_[i]);
  }
}

SingletonMutexedProcessor::~SingletonMutexedProcessor() = default;

int SingletonMutexedProcessor::LoadDescriptors(const std::string& text) {
  std::unique_lock<std::shared_mutex> lock(schemaLock_);
  return schema_.LoadDescriptors(text);
}

bool SingletonMutexedProcessor::HasDescriptor(int type) const {
  std::shared_lock<std::shared_mutex> lock(schemaLock_);
  return schema_.HasDescriptor(type);
}

bool SingletonMutexedProcessor::IsPriority(int type) const {
  std::shared_lock<std::shared_mutex> lock(schemaLock_);
  return schema_.IsPriority(type);
}

bool SingletonMutexedProcessor::IsBatched(int type) const {
  std::shared_lock<std::shared_mutex> lock(schemaLock_);
  return schema_.IsBatched(type);
}

std::deque<std::string> SingletonMutexedProcessor::GetParameterNames(int type, int selection) const {
  std::shared_lock<std::shared_mutex> lock(schemaLock_);
  return schema_.GetParameterNames(type, selection);
}

void SingletonMutexedProcessor::EncryptParameters(const EventPtr& event) const {
  std::shared_lock<std::shared_mutex> lock(schemaLock_);
  schema_.EncryptParameters(event);
}

uint32_t SingletonMutexedProcessor::StorageClassOf(const EventPtr& event) const {
  const int type = static_cast<int>(event->GetType());
  uint32_t storageClass = event->GetStorageClass();
  {
    std::shared_lock<std::shared_mutex> lock(schemaLock_);
    if (schema_.IsPriority(type)) storageClass = kClassPriority;
    if (schema_.IsBatched(type)) storageClass = kClassBatching;
  }
  if (event->IsInternal()) storageClass = kClassPriority;
  if (event->HasDataMember("promoted_batch")) storageClass = kClassStreamed;
  return storageClass;
}

int SingletonMutexedProcessor::Push(const EventPtr& event, int notify, int direct) {
  if (!event || !trackingEnabled_ || !event->HasType()) return 0;
  event->SetStorageClass(StorageClassOf(event));
  if (direct == 1) {
    StoreDirect(event);
    return 1;
  }
  const uint32_t type = event->GetType();
  // The event thread itself never waits for its own lock: what it pushes joins the overflow queue,
  // which it takes up at the end of its pass.
  const bool onEventThread = eventThreadKnown_ && std::this_thread::get_id() == eventThreadId_;
  std::unique_lock<std::mutex> eventLock(eventLock_, std::defer_lock);
  if (!onEventThread && eventLock.try_lock()) {
    std::lock_guard<std::mutex> queueLock(queueLock_);
    for (EventPtr& waiting : overflow_) incoming_.push_back(std::move(waiting));
    overflow_.clear();
    overflowPending_ = false;
    incoming_.push_back(event);
    if (notify == 1) {
      wakeRequested_ = true;
      eventSignal_.notify_one();
    }
  } else if (type != event_types::kDataBuffered) {
    overflowPending_ = true;
    std::lock_guard<std::mutex> queueLock(queueLock_);
    overflow_.push_back(event);
  } else if (!onEventThread) {
    // A wake-up while the loop holds its lock is kept as a request: the loop runs one more pass
    // when this one ends, instead of the wake-up being lost until the timer's next tick.
    std::lock_guard<std::mutex> queueLock(queueLock_);
    wakeRequested_ = true;
    eventSignal_.notify_one();
  }
  return 1;
}

void SingletonMutexedProcessor::EventLoop() {
  std::unique_lock<std::mutex> eventLock(eventLock_);
  eventThread_ = ::pthread_self();
  eventThreadId_ = std::this_thread::get_id();
  eventThreadKnown_ = true;
  for (bool last = false; !last;) {
    {
      // The loop sleeps on the queue's lock, the one every wake-up request is made under, so no
      // request falls between its test and the wait; its own lock is free while it sleeps, and a
      // push then queues straight into the incoming events.
      std::unique_lock<std::mutex> queueLock(queueLock_);
      if (!eventLoopStop_ && !wakeRequested_) {
        eventLock.unlock();
        asleep_ = true;
        eventSignal_.wait(queueLock, [this] { return eventLoopStop_ || wakeRequested_; });
        asleep_ = false;
        // The event lock is always taken before the queue's.
        queueLock.unlock();
        eventLock.lock();
        queueLock.lock();
      }
      // Events accepted before the stop are stored by one last pass, not dropped with the loop.
      if (eventLoopStop_) {
        if (incoming_.empty() && overflow_.empty()) break;
        last = true;
      }
      wakeRequested_ = false;
      passRunning_ = true;
    }
    RunPass();
    passRunning_ = false;
    ++finishedPasses_;
  }
}

void SingletonMutexedProcessor::RunPass() {
  for (;;) {
    for (;;) {
      EventPtr event;
      {
        std::lock_guard<std::mutex> queueLock(queueLock_);
        if (incoming_.empty()) break;
        // Newest first.
        event = std::move(incoming_.back());
        incoming_.pop_back();
      }
      Handle(event);
    }
    {
      std::lock_guard<std::mutex> pendingLock(pendingLock_);
      CommitPendingLocked();
    }
    // What was pushed during the pass waits in the overflow queue: take it up now.
    std::lock_guard<std::mutex> queueLock(queueLock_);
    if (overflow_.empty()) {
      overflowPending_ = false;
      return;
    }
    for (EventPtr& waiting : overflow_) incoming_.push_back(std::move(waiting));
    overflow_.clear();
    overflowPending_ = false;
  }
}

void SingletonMutexedProcessor::Handle(const EventPtr& event) {
  const uint32_t type = event->GetType();
  switch (type) {
    case event_types::kDataBuffered:
      return;
    case event_types::kTimerFired:
      OnNetworkTimer();
      return;
    case event_types::kSpyConfirmSending:
    case event_types::kSpyConfirmReceived:
    case event_types::kSpyConfirmFailed:
    case event_types::kLibraryLog:
      MirrorEvent(event);
      return;
    case event_types::kEraseEverything:
      EraseEverything();
      return;
    default:
      break;
  }
  if (event->HasDataMember("promoted_batch")) {
    event->SetStorageClass(kClassStreamed);
    StampEvent(event);
  } else if (!IsBatched(static_cast<int>(type))) {
    StampEvent(event);
  }
  EncryptParameters(event);
  const uint32_t queue = QueueOf(event->GetStorageClass());
  if (queue >= kQueueCount) return;
  if (queue == kClassBatching) {
    if (!event->HasCount()) event->SetCount(1);
    if (!event->HasCountSb()) event->SetCountSb(1);
  }
  std::lock_guard<std::mutex> pendingLock(pendingLock_);
  pending_[queue].push_back(event);
}

void SingletonMutexedProcessor::EraseEverything() {
  std::lock_guard<std::mutex> networkLock(networkLock_);
  std::lock_guard<std::mutex> pendingLock(pendingLock_);
  for (int i = 0; i < kQueueCount; ++i) {
    writers_[i]->Close();
    if (Fs::Exists(queuePaths_[i])) Fs::Remove(queuePaths_[i]);
    if (Fs::Exists(sendingPaths_[i])) Fs::Remove(sendingPaths_[i]);
    writers_[i] = std::make_unique<EventFileWriter>(queuePaths_[i]);
    pending_[i].clear();
    failedCommits_[i] = 0;
  }
}

void SingletonMutexedProcessor::StoreDirect(const EventPtr& event) {
  if (event->HasDataMember("promoted_batch")) event->SetStorageClass(kClassStreamed);
  const uint32_t queue = QueueOf(event->GetStorageClass());
  if (queue >= kQueueCount) return;
  if (queue == kClassBatching) {
    if (!event->HasCount()) event->SetCount(1);
    if (!event->HasCountSb()) event->SetCountSb(1);
  }
  std::lock_guard<std::mutex> pendingLock(pendingLock_);
  // Behind events that wait for another try, so that the file keeps their order.
  pending_[queue].push_back(event);
  std::vector<EventPtr> errors;
  CommitQueueLocked(queue, errors);
  if (!errors.empty()) {
    for (EventPtr& error : errors) pending_[kClassPriority].push_back(std::move(error));
    std::vector<EventPtr> more;
    CommitQueueLocked(kClassPriority, more);
  }
}

void SingletonMutexedProcessor::CommitPendingLocked() {
  bool any = false;
  for (const auto& queue : pending_) any = any || !queue.empty();
  if (!any) return;
  // No stored event may carry a token or game time that its state file has not counted.
  if (!CommitStampStateLocked()) {
    retryWanted_ = true;
    return;
  }
  std::vector<EventPtr> errors;
  for (uint32_t queue = 0; queue < kQueueCount; ++queue) {
    if (!pending_[queue].empty()) CommitQueueLocked(queue, errors);
  }
  if (!errors.empty()) {
    for (EventPtr& error : errors) pending_[kClassPriority].push_back(std::move(error));
    std::vector<EventPtr> more;
    CommitQueueLocked(kClassPriority, more);
  }
  retryWanted_ = false;
  for (const auto& queue : pending_) retryWanted_ = retryWanted_ || !queue.empty();
}

bool SingletonMutexedProcessor::CommitQueueLocked(uint32_t queue, std::vector<EventPtr>& errors) {
  std::vector<EventPtr>& events = pending_[queue];
  if (events.empty()) return true;
  if (writers_[queue]->WriteBatch(events)) {
    failedCommits_[queue] = 0;
    for (const EventPtr& event : events) {
      MirrorEvent(event);
      Log(kPushingTexts[queue] + Utils::toString(event->GetType()) + " # " + event->GetUUID());
    }
    if (storedListener_) storedListener_(events);
    events.clear();
    return true;
  }
  // Reported once per streak of failures; the events stay for the next pass or timer tick.
  if (failedCommits_[queue]++ == 0) {
    if (queue == kClassPriority) {
      Log(msg::kManagerCannotStore);
    } else if (const std::shared_ptr<EventOfError> error = MakeError(static_cast<int>(queue), kUnwritableTexts[queue])) {
      error->SetStorageClass(kClassPriority);
      errors.push_back(error);
    }
  }
  DropOverdueLocked(queue, errors);
  return false;
}

void SingletonMutexedProcessor::DropOverdueLocked(uint32_t queue, std::vector<EventPtr>& errors) {
  std::vector<EventPtr>& events = pending_[queue];
  size_t dropped = 0;
  if (failedCommits_[queue] >= kRetryTries) {
    dropped = events.size();
    events.clear();
    failedCommits_[queue] = 0;
  } else if (events.size() > kRetryCapacity) {
    dropped = events.size() - kRetryCapacity;
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(dropped));
  }
  if (dropped == 0) return;
  const std::string reason = kDroppedUnstored + Utils::toString(static_cast<unsigned long long>(dropped));
  if (queue == kClassPriority) {
    Log(reason);
  } else if (const std::shared_ptr<EventOfError> error = MakeError(static_cast<int>(queue), reason)) {
    error->SetStorageClass(kClassPriority);
    errors.push_back(error);
  }
}

void SingletonMutexedProcessor::CheckBuffered() {
  bool retry;
  {
    std::lock_guard<std::mutex> pendingLock(pendingLock_);
    retry = retryWanted_;
  }
  if (!overflowPending_ && !retry) return;
  if (eventThreadKnown_ && std::this_thread::get_id() == eventThreadId_) return;
  // Straight to the push: a wake-up is no game event, so it passes before the first session too.
  if (std::shared_ptr<EventOfDataBuffered> wake = event_new_delete::New<EventOfDataBuffered>()) {
    Push(wake, 1, 0);
  } else {
    Log(std::string(msg::kManagerOutOfMemory) + "void zkotv3::SingletonMutexedProcessor::CheckBuffered()");
  }
}

void SingletonMutexedProcessor::StopEventLoop() {
  eventLoopStop_ = true;
  // Made under the queue's lock, which the loop holds from its test of the flag to its wait: the
  // wake-up cannot fall between them and be lost. Never called on the loop's own thread (the
  // manager refuses to stop from a worker).
  std::lock_guard<std::mutex> queueLock(queueLock_);
  wakeRequested_ = true;
  eventSignal_.notify_all();
}

void SingletonMutexedProcessor::MirrorEvent(const EventPtr& event) {
  const bool toFile = TrackingManager::IsLogSwitchOn();
  const bool toPort = TrackingManager::IsTcpSwitchOn();
  if (!toFile && !toPort) return;
  std::vector<uint8_t> text;
  event->Serialize(text);
  std::string line(text.begin(), text.end());
  const size_t first = line.find_first_not_of(" \t\r\n");
  const size_t last = line.find_last_not_of(" \t\r\n");
  line = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
  line += "\r\n";
  if (toFile) {
    std::lock_guard<std::mutex> lock(mirrorLock_);
    std::ofstream file(inspectionPath_, std::ios::binary | std::ios::app);
    file << line;
  }
  if (toPort) {
    if (TCPServer* server = manager_.GetInspectionServer()) server->Broadcast(line);
  }
}

size_t SingletonMutexedProcessor::GetRetryCount() const {
  std::lock_guard<std::mutex> pendingLock(pendingLock_);
  size_t count = 0;
  for (const auto& queue : pending_) count += queue.size();
  return count;
}

bool SingletonMutexedProcessor::IsIdle() const {
  {
    std::lock_guard<std::mutex> queueLock(queueLock_);
    if (!incoming_.empty() || !overflow_.empty() || passRunning_ || wakeRequested_) return false;
  }
  return GetRetryCount() == 0;
}

bool SingletonMutexedProcessor::IsAsleep() const {
  std::lock_guard<std::mutex> queueLock(queueLock_);
  return asleep_ && !wakeRequested_ && incoming_.empty() && !passRunning_;
}

bool SingletonMutexedProcessor::GetEventThread(pthread_t& thread) const {
  if (!eventThreadKnown_) return false;
  thread = eventThread_;
  return true;
}

void SingletonMutexedProcessor::SetStoredListener(StoredListener listener) {
  std::lock_guard<std::mutex> pendingLock(pendingLock_);
  storedListener_ = std::move(listener);
}

void SingletonMutexedProcessor::PushError(int code, const std::string& reason) {
  if (const std::shared_ptr<EventOfError> error = MakeError(code, reason)) Push(error, 0, 1);
}

}  // namespace zkotv3
