#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "libs/ostrum/source/async_request_impl.h"
#include "libs/ostrum/source/ostrum_request.h"

// The workers of the queued calls: one ThreadManager per service index runs its jobs one at a
// time, highest priority first and in arrival order within a priority, each run of jobs on a
// thread named "Thread from ThreadManager". A job cancelled before it runs completes with 606.
namespace ostrum {

inline constexpr int kServiceIndexCount = 17;
// The service index of an operation code's block of 500; -1 below 500.
int ServiceIndexOfOperation(int32_t operationCode);

class ThreadManager;

// A job: an explicit-argument call (kind 0) or a request object (kind 1).
struct ServiceJob {
  std::unique_ptr<AsyncRequestImpl> call;
  std::unique_ptr<OstrumRequest> request;
  int32_t priority = OstrumRequest::kDefaultPriority;
  uint64_t arrival = 0;
};

using JobBody = void (*)(ThreadManager* manager, ServiceJob& job);
// Completes a job that never ran: 606 to its callback or request.
void CompleteCancelled(ServiceJob& job);

class ThreadManager {
 public:
  ThreadManager() = default;
  ~ThreadManager();
  void Add(ServiceJob job);
  // Starts the worker when jobs wait and none runs; reaps a finished worker.
  void Update();
  void CancelQueued();
  bool IsRunning();
  void Join();

 private:
  void Run();
  std::mutex mutex_;
  std::deque<ServiceJob> queue_;
  bool running_ = false;
  std::thread worker_;
  uint64_t arrivals_ = 0;
};

class ServiceThreadPool {
 public:
  // Takes a reference, creating the pool on first use; Release drops it.
  static ServiceThreadPool* GetInstance();
  // The existing pool without a reference (made, with one reference, when missing).
  static ServiceThreadPool* GetInstanceNoReference();
  void Release();

  // The job bodies (the client's dispatchers).
  static void SetJobBodies(JobBody explicitCall, JobBody requestObject);
  static JobBody GetExplicitBody();
  static JobBody GetRequestBody();

  int32_t AddAsyncRequest(AsyncRequestImpl* call);
  int32_t AddAsyncRequest(const OstrumRequest& request);
  void Update();
  // Removes the queued jobs of the block's service index; each completes with 606.
  void CancelRequests(int32_t operationBlock);
  // Cancels every queued job and waits until no job runs, calling cancelRunning meanwhile.
  void CancelAllAndWait(void (*cancelRunning)());

 private:
  ServiceThreadPool() = default;
  ~ServiceThreadPool() = default;
  int32_t Queue(int index, ServiceJob job);

  ThreadManager managers_[kServiceIndexCount];
  int references_ = 1;
};

}  // namespace ostrum
