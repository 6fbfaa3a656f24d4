#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "libs/ostrum/source/async_request_impl.h"
#include "libs/ostrum/source/ostrum_request.h"
#include "libs/zkwebtools/thread.h"

// The workers of the queued calls. Each service bucket has a ThreadManager: a queue of jobs,
// highest priority first and in arrival order within a priority, and one slot (GetConcurrencyLimit)
// whose job runs on a thread of its own named "Thread from ThreadManager". The client's update
// reaps finished threads and starts the next job. Every job completes exactly once: it runs, or it
// is cancelled (606) before it runs, also when its manager is destroyed.
namespace ostrum {

inline constexpr int kServiceBucketCount = 17;

// The operation code's range of 500: -1 below 500, 8500 for every code from 8500.
int32_t GetOperationRange(int32_t operationCode);
// The worker bucket (and service slot) of the code's range; 0 for ranges without a bucket.
int32_t GetServiceBucket(int32_t operationCode);
// Worker threads per bucket and connections per service.
int32_t GetConcurrencyLimit();
// Wall-clock milliseconds since 1970.
int64_t GetTimeInMilliseconds();

class ThreadManager {
 public:
  // One queued call: an explicit-argument call (kind 0) or a request object (kind 1).
  class Job {
   public:
    enum Kind : uint32_t { kCall = 0, kRequest = 1 };
    explicit Job(AsyncRequestImpl* call) : kind(kCall), call(call) {}
    explicit Job(OstrumRequest* request) : kind(kRequest), request(request) {}
    virtual ~Job() = default;

    int32_t GetOperationCode() const;
    int32_t GetPriority() const;
    int IsCancelled() const;
    // Completes the job without running it: 606 to its callback.
    void Cancel();
    int32_t GetBucket() const { return GetServiceBucket(GetOperationCode()); }

    uint32_t kind;
    std::unique_ptr<AsyncRequestImpl> call;
    std::unique_ptr<OstrumRequest> request;
  };
  // Runs a started job on its worker thread.
  using JobBody = void (*)(ThreadManager* manager, Job& job);

  explicit ThreadManager(int32_t maxThreads);
  // Keeps cancelling newly queued jobs while a job runs, joins the running threads, and completes
  // every job still queued with 606.
  virtual ~ThreadManager();
  ThreadManager(const ThreadManager&) = delete;
  ThreadManager& operator=(const ThreadManager&) = delete;

  // The bodies of both kinds (the client's dispatchers); a job without one completes with 606.
  static void SetJobBodies(JobBody explicitCall, JobBody requestObject);

  void AddJob(std::unique_ptr<Job> job);
  bool CanStart();
  // Starts the first job that is not cancelled in a free slot; cancelled ones at the head
  // complete with 606 on the way.
  void StartNext();
  // Clears the slots of finished threads (their jobs destroyed) and puts the jobs of threads that
  // failed to start back at the head of the queue.
  void Reap();
  void Update();
  int32_t GetRunningCount();
  void CancelQueued();
  void CancelByOperationCode(int32_t operationCode);
  bool IsOperationPending(int32_t operationCode);
  size_t GetQueuedCount();

 private:
  // The callbacks of cancelled jobs run after the manager's lock is released, so that a callback
  // may take a lock of its own whose holder is queueing a call here.
  using Cancelled = std::vector<std::unique_ptr<Job>>;
  static void CompleteAll(Cancelled& cancelled);
  void StartNextLocked(Cancelled& cancelled);
  static void Entry(void* manager, void* job);

  std::recursive_mutex mutex_;
  int32_t maxThreads_;
  int32_t runningCount_ = 0;
  std::vector<std::unique_ptr<Job>> jobs_;
  std::vector<std::unique_ptr<zkwebtools::Thread>> threads_;
  std::vector<std::unique_ptr<Job>> runningJobs_;
};

class ServiceThreadPool {
 public:
  // The process-wide pool, made on first use with one reference (the client's).
  static ServiceThreadPool* GetInstance();
  // Drops a reference; the last destroys the pool.
  void Release();

  // Ownership of the call or heap request passes to the pool; 0.
  int32_t AddAsyncRequest(AsyncRequestImpl* call);
  int32_t AddRequest(OstrumRequest* request);
  // Update of every bucket's manager, 0 to 16.
  void Update();
  // Cancels the queued jobs of the bucket of an operation code or range start.
  void CancelRequests(int32_t operationCode);
  // Repeats until no job runs: reaps, and while a job runs has the client cancel and update its
  // services (cancelAll) with the pool's lock released. No job starts meanwhile.
  void WaitForRunningJobs(const std::function<void()>& cancelAll);
  // The client's shutdown: cancels the queued jobs of every bucket (606) and waits for the
  // running ones as WaitForRunningJobs does, again until none is queued or runs (a job that ends
  // may queue another). Every job queued before it has completed once it returns.
  void CancelAllAndWait(const std::function<void()>& cancelAll);
  void CancelUserProfileRequests();
  bool HasUserProfileRequests();
  ThreadManager& GetManager(int bucket) { return *managers_[bucket]; }

 private:
  ServiceThreadPool();
  virtual ~ServiceThreadPool();

  std::recursive_mutex mutex_;
  int32_t refCount_ = 1;
  int32_t bucketCount_ = kServiceBucketCount;
  std::unique_ptr<ThreadManager> managers_[kServiceBucketCount];
};

}  // namespace ostrum
