#include "libs/ostrum/source/service_thread_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace ostrum {
namespace {

// Range of 500 (index 0 is 500, 1 is 1000, ..., 16 is 8500) to bucket.
constexpr int32_t kBucketOfRange[] = {0, 1, 3, 4, 10, 11, 2, 5, 6, 8, 7, 9, 12, 13, 14, 15, 16};
constexpr char kWorkerName[] = "Thread from ThreadManager";

std::recursive_mutex singletonMutex;
ServiceThreadPool* singleton = nullptr;
std::atomic<ThreadManager::JobBody> explicitBody{nullptr};
std::atomic<ThreadManager::JobBody> requestBody{nullptr};

}  // namespace

int32_t GetOperationRange(int32_t operationCode) {
  if (operationCode < 500) return -1;
  return std::min<int32_t>(operationCode / 500 * 500, 8500);
}

int32_t GetServiceBucket(int32_t operationCode) {
  const int32_t range = GetOperationRange(operationCode);
  if (range < 500) return 0;
  return kBucketOfRange[range / 500 - 1];
}

int32_t GetConcurrencyLimit() { return 1; }

int64_t GetTimeInMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// ---- Jobs

int32_t ThreadManager::Job::GetOperationCode() const {
  if (kind == kRequest) return request->GetOperationCode();
  if (kind == kCall) return call->operationCode;
  return -1;
}

int32_t ThreadManager::Job::GetPriority() const {
  return kind == kRequest ? request->GetPriority() : OstrumRequest::kDefaultPriority;
}

int ThreadManager::Job::IsCancelled() const { return kind == kRequest ? request->IsCancelled() : 0; }

void ThreadManager::Job::Cancel() {
  if (kind == kRequest) {
    request->SetResponseCode(606);
    request->RunCallback();
  } else if (kind == kCall) {
    call->InvokeCallback(std::string(), 606);
  }
}

// ---- ThreadManager

ThreadManager::ThreadManager(int32_t maxThreads)
    : maxThreads_(maxThreads), threads_(static_cast<size_t>(maxThreads)), runningJobs_(static_cast<size_t>(maxThreads)) {
  jobs_.reserve(100);
}

ThreadManager::~ThreadManager() {
  for (;;) {
    CancelQueued();
    std::vector<zkwebtools::Thread*> running;
    {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      if (runningCount_ <= 0) break;
      for (auto& thread : threads_) {
        if (thread) running.push_back(thread.get());
      }
    }
    // Joined without the lock: the running job may queue into this manager.
    for (zkwebtools::Thread* thread : running) {
      if (thread->GetState() == zkwebtools::Thread::kStateRunning) thread->Join();
    }
    Reap();
  }
  CancelQueued();
}

void ThreadManager::SetJobBodies(JobBody explicitCall, JobBody requestObject) {
  explicitBody.store(explicitCall);
  requestBody.store(requestObject);
}

void ThreadManager::CompleteAll(Cancelled& cancelled) {
  for (auto& job : cancelled) job->Cancel();
  cancelled.clear();
}

void ThreadManager::AddJob(std::unique_ptr<Job> job) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  jobs_.push_back(std::move(job));
}

bool ThreadManager::CanStart() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return runningCount_ < maxThreads_ && !jobs_.empty();
}

void ThreadManager::Entry(void* manager, void* jobPointer) {
  auto* self = static_cast<ThreadManager*>(manager);
  Job& job = *static_cast<Job*>(jobPointer);
  const JobBody body = job.kind == Job::kCall ? explicitBody.load() : requestBody.load();
  if (body != nullptr) {
    body(self, job);
  } else {
    job.Cancel();
  }
}

void ThreadManager::StartNextLocked(Cancelled& cancelled) {
  if (jobs_.empty() || runningCount_ >= maxThreads_) return;
  std::stable_sort(jobs_.begin(), jobs_.end(),
                   [](const std::unique_ptr<Job>& a, const std::unique_ptr<Job>& b) {
                     return b->GetPriority() < a->GetPriority();
                   });
  std::unique_ptr<Job> job;
  while (!jobs_.empty()) {
    job = std::move(jobs_.front());
    jobs_.erase(jobs_.begin());
    if (!job->IsCancelled()) break;
    cancelled.push_back(std::move(job));
  }
  if (!job) return;
  size_t slot = 0;
  while (slot < threads_.size() && threads_[slot]) ++slot;
  if (slot == threads_.size()) {
    jobs_.insert(jobs_.begin(), std::move(job));
    return;
  }
  auto thread = std::make_unique<zkwebtools::Thread>(&ThreadManager::Entry, this, job.get(), kWorkerName);
  runningJobs_[slot] = std::move(job);
  thread->Start(zkwebtools::Thread::kLevelUnchanged);
  threads_[slot] = std::move(thread);
  ++runningCount_;
}

void ThreadManager::StartNext() {
  Cancelled cancelled;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    StartNextLocked(cancelled);
  }
  CompleteAll(cancelled);
}

void ThreadManager::Reap() {
  std::vector<std::unique_ptr<Job>> finished;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (size_t slot = 0; slot < threads_.size(); ++slot) {
      if (!runningJobs_[slot] || !threads_[slot]) continue;
      const int32_t state = threads_[slot]->GetState();
      if (state == zkwebtools::Thread::kStateRunning) continue;
      if (state == zkwebtools::Thread::kStateFailed) {
        // It was the first of its priority when it was taken: it keeps that place, first come first served.
        jobs_.insert(jobs_.begin(), std::move(runningJobs_[slot]));
      } else {
        threads_[slot]->Join();
        finished.push_back(std::move(runningJobs_[slot]));
      }
      threads_[slot].reset();
      --runningCount_;
    }
  }
  // Destroying a job releases its request, which may be the request's last handle.
  finished.clear();
}

void ThreadManager::Update() {
  Cancelled cancelled;
  Reap();
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (runningCount_ < maxThreads_ && !jobs_.empty()) StartNextLocked(cancelled);
  }
  CompleteAll(cancelled);
}

int32_t ThreadManager::GetRunningCount() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return runningCount_;
}

size_t ThreadManager::GetQueuedCount() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return jobs_.size();
}

void ThreadManager::CancelQueued() {
  Cancelled cancelled;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    cancelled.swap(jobs_);
    jobs_.reserve(100);
  }
  CompleteAll(cancelled);
}

void ThreadManager::CancelByOperationCode(int32_t operationCode) {
  Cancelled cancelled;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto kept = std::stable_partition(jobs_.begin(), jobs_.end(), [&](const std::unique_ptr<Job>& job) {
      return job->GetOperationCode() != operationCode;
    });
    for (auto it = kept; it != jobs_.end(); ++it) cancelled.push_back(std::move(*it));
    jobs_.erase(kept, jobs_.end());
  }
  CompleteAll(cancelled);
}

bool ThreadManager::IsOperationPending(int32_t operationCode) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (size_t slot = 0; slot < threads_.size(); ++slot) {
    if (threads_[slot] && runningJobs_[slot] && runningJobs_[slot]->GetOperationCode() == operationCode) return true;
  }
  for (const auto& job : jobs_) {
    if (job->GetOperationCode() == operationCode) return true;
  }
  return false;
}

// ---- ServiceThreadPool

ServiceThreadPool::ServiceThreadPool() {
  for (auto& manager : managers_) manager = std::make_unique<ThreadManager>(GetConcurrencyLimit());
}

ServiceThreadPool::~ServiceThreadPool() {
  for (auto& manager : managers_) manager.reset();
}

ServiceThreadPool* ServiceThreadPool::GetInstance() {
  std::lock_guard<std::recursive_mutex> lock(singletonMutex);
  if (singleton == nullptr) singleton = new ServiceThreadPool;
  return singleton;
}

void ServiceThreadPool::Release() {
  bool last = false;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    last = refCount_-- <= 1;
    if (last) {
      std::lock_guard<std::recursive_mutex> singletonLock(singletonMutex);
      if (singleton == this) singleton = nullptr;
    }
  }
  if (last) delete this;
}

int32_t ServiceThreadPool::AddAsyncRequest(AsyncRequestImpl* call) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const int32_t bucket = GetServiceBucket(call->operationCode);
  managers_[bucket]->AddJob(std::make_unique<ThreadManager::Job>(call));
  return 0;
}

int32_t ServiceThreadPool::AddRequest(OstrumRequest* request) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const int32_t bucket = GetServiceBucket(request->GetOperationCode());
  managers_[bucket]->AddJob(std::make_unique<ThreadManager::Job>(request));
  return 0;
}

// The managers live as long as the pool; the operations that may complete cancelled jobs call
// them without the pool's lock, so that a cancel callback may take a lock whose holder is queueing.
void ServiceThreadPool::Update() {
  for (int bucket = 0; bucket < bucketCount_; ++bucket) managers_[bucket]->Update();
}

void ServiceThreadPool::CancelRequests(int32_t operationCode) {
  managers_[GetServiceBucket(operationCode)]->CancelQueued();
}

void ServiceThreadPool::WaitForRunningJobs(const std::function<void()>& cancelAll) {
  std::unique_lock<std::recursive_mutex> lock(mutex_);
  for (bool again = true; again;) {
    again = false;
    for (int bucket = 0; bucket < bucketCount_; ++bucket) {
      managers_[bucket]->Reap();
      if (managers_[bucket]->GetRunningCount() <= 0) continue;
      lock.unlock();
      if (cancelAll) cancelAll();
      // The running job ends once its cancelled exchange returns; give its thread the processor.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      lock.lock();
      again = true;
    }
  }
}

void ServiceThreadPool::CancelAllAndWait(const std::function<void()>& cancelAll) {
  for (;;) {
    for (int bucket = 0; bucket < bucketCount_; ++bucket) managers_[bucket]->CancelQueued();
    WaitForRunningJobs(cancelAll);
    bool queued = false;
    for (int bucket = 0; bucket < bucketCount_; ++bucket) queued = queued || managers_[bucket]->GetQueuedCount() != 0;
    if (!queued) return;
  }
}

void ServiceThreadPool::CancelUserProfileRequests() {
  for (int32_t code = 1018; code <= 1024; ++code) managers_[1]->CancelByOperationCode(code);
}

bool ServiceThreadPool::HasUserProfileRequests() {
  std::lock_guard<std::recursive_mutex> lock(singletonMutex);
  for (int32_t code = 1018; code <= 1024; ++code) {
    if (managers_[1]->IsOperationPending(code)) return true;
  }
  return false;
}

}  // namespace ostrum
