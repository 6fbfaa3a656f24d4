#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "libs/zkotv3/src/event.h"
#include "libs/zkotv3/src/event_descriptors.h"
#include "libs/zkotv3/src/event_file.h"

#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

namespace zkotv3 {

class TrackingManager;
class AsyncHTTPClient;
class DNSClient;
class EventList;

// The tracking library's queue processor: classifies every event into a storage class, queues it
// for the event loop, which stamps it with session, token and game time and stores it in
// "Priority.bin", "Stream.bin" or "Batched.bin"; it also keeps the session, token, game-time and
// device state files. Stores are whole-file commits: an event counts as stored only once the
// commit of its file returned true; an event whose commit failed stays in memory and is tried
// again at the next pass or timer tick.
class SingletonMutexedProcessor {
 public:
  static constexpr uint32_t kClassPriority = 0;
  static constexpr uint32_t kClassStreamed = 1;
  static constexpr uint32_t kClassBatching = 2;
  static constexpr int kQueueCount = 3;
  // Events kept for another try per storage class, and failed commits before they are dropped.
  static constexpr size_t kRetryCapacity = 2000;
  static constexpr int kRetryTries = 30;

  // Called with the events of each successful queue commit, on the committing thread (tests).
  using StoredListener = std::function<void(const std::vector<EventPtr>&)>;

  SingletonMutexedProcessor(const std::string& dataFolder, const std::string& configurationFolder,
                            TrackingManager& manager);
  ~SingletonMutexedProcessor();
  SingletonMutexedProcessor(const SingletonMutexedProcessor&) = delete;
  SingletonMutexedProcessor& operator=(const SingletonMutexedProcessor&) = delete;

  // The schema, read under the schema lock (see EventDescriptors).
  int LoadDescriptors(const std::string& text);
  bool HasDescriptor(int type) const;
  bool IsPriority(int type) const;
  bool IsBatched(int type) const;
  std::deque<std::string> GetParameterNames(int type, int selection) const;

  // 1 accepted, 0 refused (no event, tracking disabled, no type). direct 1 commits at once on the
  // calling thread.
  int Push(const EventPtr& event, int notify, int direct);
  // The event thread: runs until StopEventLoop.
  void EventLoop();
  void StopEventLoop();
  // Wakes the event loop when events wait in the overflow queue or for another store (the
  // timer's tick).
  void CheckBuffered();

  // Sessions, tokens and game time: each commits its state file at once.
  unsigned DetectCurrentSession();
  unsigned DetectCurrentToken();
  double DetectGameTime();
  // Fills the common members still missing; the token and game-time files it changes are
  // committed with the next queue commit (before it).
  void StampEvent(const EventPtr& event);
  // Restarts the manager's foreground stopwatch and its last reading (every resume).
  void StartForeground();
  void DetectDevice();

  void SetTrackingEnabled(bool enabled) { trackingEnabled_ = enabled; }
  bool IsTrackingEnabled() const { return trackingEnabled_; }
  void SetSendingAllowed(bool allowed) { sendingAllowed_ = allowed; }
  bool IsSendingAllowed() const { return sendingAllowed_; }
  void ClearCompactedSinceResume() { compactedSinceResume_ = false; }

  bool IsOverflowPending() const { return overflowPending_; }
  // Nothing queued, no pass running and nothing waiting for another store.
  bool IsIdle() const;
  // Events waiting for another try of their commit.
  size_t GetRetryCount() const;
  // Passes the event loop has finished, and whether it now waits for a wake-up with none
  // requested: a test knows from both that the loop went idle without watching a clock.
  uint64_t GetFinishedPasses() const { return finishedPasses_; }
  bool IsAsleep() const;
  // The event thread, once it runs (tests read its CPU time).
  bool GetEventThread(pthread_t& thread) const;
  void SetStoredListener(StoredListener listener);

  // The transport: the timer (first tick one period after the call), one timer step, the sender
  // thread and its stop, the network timer path, the reachability probe.
  void ArmTimer();
  void Tick();
  void SenderLoop();
  void StopSenderLoop();
  // At teardown: clients stop without handing anything back (their backups stay on disk).
  void AbandonClients();
  void OnNetworkTimer();
  void ResetResolution();
  void StartResolution();
  bool IsHostResolved();
  bool IsOverwhelmed() const { return overwhelmed_; }
  // How many times a sender has begun waiting for a client of a full pool.
  uint32_t GetPoolWaitCount() const { return poolWaits_; }
  bool IsRecoveryStarted() const { return recoveryStarted_; }
  bool IsRecovering() const { return recovering_; }
  size_t GetClientCount();
  // Held by the sender for its whole pass: taking it waits for a running pass to end.
  std::mutex& NetworkLockForTests() { return networkLock_; }
  // Under that lock: the sender waits for a wake-up and none is pending, so the next timer that
  // takes the lock starts the next pass.
  bool IsSenderWaitingLocked() const { return senderWaiting_ && !networkWake_; }
  const std::string& GetSendingPath(uint32_t storageClass) const { return sendingPaths_[storageClass]; }
  const std::string& GetQueuePath(uint32_t storageClass) const { return queuePaths_[storageClass]; }
  // Merges the batched events of a sending file by identity, promotes the full batches and stores
  // the rest again (the sender's step; public for the benchmarks).
  void CompactBatched(EventFileReader& reader);

 private:
  struct TimerRecord {
    bool present = false;
    double sessionSeconds = 0;
    double gameTime = 0;
    int64_t previousTime = 0;
    double monotonic = 0;
  };

  uint32_t StorageClassOf(const EventPtr& event) const;
  void EncryptParameters(const EventPtr& event) const;
  void RunPass();
  void Handle(const EventPtr& event);
  void EraseEverything();
  // Direct store on the caller's thread.
  void StoreDirect(const EventPtr& event);
  // Commits the state files and then every queue with events waiting; pendingLock_ held.
  void CommitPendingLocked();
  bool CommitQueueLocked(uint32_t storageClass, std::vector<EventPtr>& errors);
  void DropOverdueLocked(uint32_t storageClass, std::vector<EventPtr>& errors);
  bool CommitStampStateLocked();
  void MirrorEvent(const EventPtr& event);
  void PushError(int code, const std::string& reason);
  unsigned NextTokenLocked();
  double GameTimeLocked();
  bool CommitTimerLocked();
  bool CommitTokenLocked();

  const std::string& dataFolder_;
  const std::string& configurationFolder_;
  TrackingManager& manager_;
  std::string inspectionPath_;
  std::string queuePaths_[kQueueCount];
  std::string sendingPaths_[kQueueCount];
  std::unique_ptr<EventFileWriter> writers_[kQueueCount];

  mutable std::shared_mutex schemaLock_;
  EventDescriptors schema_;

  std::mutex eventLock_;
  mutable std::mutex queueLock_;
  std::atomic<bool> passRunning_{false};
  std::condition_variable eventSignal_;
  std::deque<EventPtr> incoming_;
  std::deque<EventPtr> overflow_;
  bool wakeRequested_ = false;
  bool asleep_ = false;
  std::atomic<uint64_t> finishedPasses_{0};
  std::atomic<bool> eventLoopStop_{false};
  std::atomic<bool> overflowPending_{false};
  std::atomic<bool> eventThreadKnown_{false};
  pthread_t eventThread_{};
  std::thread::id eventThreadId_;

  // Events of finished passes waiting for their commit, per storage class.
  mutable std::mutex pendingLock_;
  std::vector<EventPtr> pending_[kQueueCount];
  int failedCommits_[kQueueCount] = {};
  bool retryWanted_ = false;
  StoredListener storedListener_;

  std::mutex networkLock_;
  std::mutex sessionLock_;
  std::mutex tokenLock_;
  std::mutex gameTimeLock_;
  std::mutex deviceLock_;
  std::mutex mirrorLock_;

  bool sessionUnwritten_ = false;
  bool tokenLoaded_ = false;
  bool tokenDirty_ = false;
  bool tokenFailing_ = false;
  std::unique_ptr<EventFileWriter> tokenWriter_;
  EventPtr tokenResetError_;
  bool timerLoaded_ = false;
  bool timerDirty_ = false;
  bool timerFailing_ = false;
  TimerRecord timer_;
  std::unique_ptr<EventFileWriter> timerWriter_;
  EventPtr timerResetError_;

  void SendFile(uint32_t queue, EventList& package);
  bool SendPackageIfFull(EventList& package);
  void SendPackage(EventList& package);
  void PushbackPackage(EventList& package);
  std::shared_ptr<AsyncHTTPClient> NewClient();
  // Under clientLock_.
  std::shared_ptr<AsyncHTTPClient> FindReusableClient();
  std::shared_ptr<AsyncHTTPClient> AcquireClient();
  void PromoteBatch(const EventPtr& event);
  void StartRecovery();
  void PushbackFromCrash();
  void PushbackFromUnsent();
  void RemoveEmptyAsyncFiles();

  // Armed again from its own handler on whichever worker ran it, and cancelled by the stop from
  // another: an asio timer takes one caller at a time.
  std::mutex timerLock_;
  std::unique_ptr<boost::asio::steady_timer> tickTimer_;
  std::atomic<uint32_t> ticks_{0};
  std::condition_variable networkSignal_;
  bool networkWake_ = false;
  bool senderWaiting_ = false;
  std::atomic<bool> senderStop_{false};
  std::mutex clientLock_;
  std::condition_variable clientSignal_;
  std::vector<std::shared_ptr<AsyncHTTPClient>> clients_;
  std::shared_ptr<DNSClient> dns_;
  std::shared_ptr<boost::asio::ssl::context> tls_;
  std::mutex cleanupLock_;
  std::atomic<bool> overwhelmed_{false};
  std::atomic<uint32_t> poolWaits_{0};
  std::atomic<bool> recoveryStarted_{false};
  std::atomic<bool> recovering_{false};
  std::atomic<uint32_t> networkTimerCount_{0};

  std::atomic<bool> trackingEnabled_{true};
  std::atomic<bool> sendingAllowed_{true};
  std::atomic<bool> compactedSinceResume_{false};
};

}  // namespace zkotv3
