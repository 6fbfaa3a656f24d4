#include "libs/ostrum/source/service_thread_pool.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace ostrum {
namespace {

// Block of 500 (index 0 is 500, 1 is 1000, ...) to service index.
constexpr int kIndexOfBlock[] = {0, 1, 3, 4, 10, 11, 2, 5, 6, 8, 7, 9, 12, 13, 14, 15, 16};

std::mutex poolLock;
ServiceThreadPool* pool = nullptr;
std::atomic<JobBody> explicitBody{nullptr};
std::atomic<JobBody> requestBody{nullptr};

}  // namespace

int ServiceIndexOfOperation(int32_t operationCode) {
  if (operationCode < 500) return -1;
  const int block = operationCode / 500 - 1;
  if (block >= static_cast<int>(sizeof kIndexOfBlock / sizeof kIndexOfBlock[0])) return -1;
  return kIndexOfBlock[block];
}

void CompleteCancelled(ServiceJob& job) {
  if (job.call) {
    job.call->InvokeCallback(std::string(), 606);
  } else if (job.request) {
    job.request->SetResponseCode(606);
    job.request->TriggerCallback();
  }
}

// ---- ThreadManager

ThreadManager::~ThreadManager() { Join(); }

void ThreadManager::Add(ServiceJob job) {
  std::lock_guard<std::mutex> lock(mutex_);
  job.arrival = arrivals_++;
  // Highest priority first, arrival order within a priority.
  auto position = std::find_if(queue_.begin(), queue_.end(),
                               [&](const ServiceJob& queued) { return queued.priority < job.priority; });
  queue_.insert(position, std::move(job));
}

void ThreadManager::Update() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (running_ || queue_.empty()) return;
  if (worker_.joinable()) {
    std::thread finished = std::move(worker_);
    lock.unlock();
    finished.join();
    lock.lock();
    if (running_ || queue_.empty()) return;
  }
  running_ = true;
  worker_ = std::thread([this] { Run(); });
}

void ThreadManager::Run() {
  pthread_setname_np(pthread_self(), "Thread from Thr");  // the system keeps 15 characters
  for (;;) {
    ServiceJob job;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty()) {
        running_ = false;
        return;
      }
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    const JobBody body = job.call ? explicitBody.load() : requestBody.load();
    if (body != nullptr) {
      body(this, job);
    } else {
      CompleteCancelled(job);
    }
  }
}

void ThreadManager::CancelQueued() {
  std::deque<ServiceJob> cancelled;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled.swap(queue_);
  }
  for (ServiceJob& job : cancelled) CompleteCancelled(job);
}

bool ThreadManager::IsRunning() {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

void ThreadManager::Join() {
  std::thread finished;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished = std::move(worker_);
  }
  if (finished.joinable()) finished.join();
}

// ---- ServiceThreadPool

ServiceThreadPool* ServiceThreadPool::GetInstance() {
  std::lock_guard<std::mutex> lock(poolLock);
  if (pool == nullptr) {
    pool = new ServiceThreadPool;
  } else {
    ++pool->references_;
  }
  return pool;
}

ServiceThreadPool* ServiceThreadPool::GetInstanceNoReference() {
  std::lock_guard<std::mutex> lock(poolLock);
  if (pool == nullptr) pool = new ServiceThreadPool;
  return pool;
}

void ServiceThreadPool::Release() {
  ServiceThreadPool* last = nullptr;
  {
    std::lock_guard<std::mutex> lock(poolLock);
    if (--references_ > 0) return;
    last = this;
    pool = nullptr;
  }
  for (ThreadManager& manager : last->managers_) {
    manager.CancelQueued();
    manager.Join();
  }
  delete last;
}

void ServiceThreadPool::SetJobBodies(JobBody explicitCall, JobBody requestObject) {
  explicitBody.store(explicitCall);
  requestBody.store(requestObject);
}

JobBody ServiceThreadPool::GetExplicitBody() { return explicitBody.load(); }
JobBody ServiceThreadPool::GetRequestBody() { return requestBody.load(); }

int32_t ServiceThreadPool::Queue(int index, ServiceJob job) {
  if (index < 0) index = 0;
  managers_[index].Add(std::move(job));
  managers_[index].Update();
  return 0;
}

int32_t ServiceThreadPool::AddAsyncRequest(AsyncRequestImpl* call) {
  ServiceJob job;
  job.call.reset(call);
  const int index = ServiceIndexOfOperation(call->m_operationCode);
  return Queue(index, std::move(job));
}

int32_t ServiceThreadPool::AddAsyncRequest(const OstrumRequest& request) {
  ServiceJob job;
  job.request = std::make_unique<OstrumRequest>(request);
  job.priority = request.GetPriority();
  return Queue(ServiceIndexOfOperation(request.GetOperationCode()), std::move(job));
}

void ServiceThreadPool::Update() {
  for (ThreadManager& manager : managers_) manager.Update();
}

void ServiceThreadPool::CancelRequests(int32_t operationBlock) {
  const int index = ServiceIndexOfOperation(operationBlock);
  if (index >= 0) managers_[index].CancelQueued();
}

void ServiceThreadPool::CancelAllAndWait(void (*cancelRunning)()) {
  for (ThreadManager& manager : managers_) manager.CancelQueued();
  for (;;) {
    bool running = false;
    for (ThreadManager& manager : managers_) running = running || manager.IsRunning();
    if (!running) break;
    if (cancelRunning != nullptr) cancelRunning();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (ThreadManager& manager : managers_) manager.CancelQueued();
  }
  for (ThreadManager& manager : managers_) manager.Join();
}

}  // namespace ostrum
