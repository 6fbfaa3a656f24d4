/*
 * Runs queued tasks on a pool of worker threads that grows and shrinks with demand. PostTask only
 * queues; Update, driven by the caller with the elapsed time, trims surplus workers, gives up on
 * those that fail to start, and hands tasks to waiting workers, adding threads up to the maximum.
 * A worker sleeps until HandOver or Stop changes its state under the worker's lock. Workers taken
 * out of the pool are joined after the group's lock is released.
 */
#include "libs/zkwebtools/task_group.h"

#include <openssl/crypto.h>

#include <cstdio>

#include "libs/zkwebtools/result.h"

namespace zkwebtools {

// ---- WorkerThread

WorkerThread::WorkerThread(const char* name) : thread_(&Loop, this, nullptr, name) {}

WorkerThread::~WorkerThread() { Stop(); }

bool WorkerThread::StartThread(int priorityLevel) {
  thread_.Start(priorityLevel);
  return thread_.GetState() == Thread::kStateRunning || thread_.GetState() == Thread::kStateCreated;
}

void WorkerThread::Loop(void* record, void*) {
  WorkerThread* worker = static_cast<WorkerThread*>(record);
  worker->lock_.Lock();
  while (worker->state_.load() != kStateStopRequested) {
    if (worker->state_.load() == kStateHandedOver) {
      const Task task = worker->task_;
      // The task runs on a copy and without the lock, so Stop can record its request meanwhile.
      worker->lock_.Unlock();
      if (task.entry != nullptr) task.entry(task.first, task.second);
      worker->lock_.Lock();
      worker->task_ = Task{};
      int32_t handedOver = kStateHandedOver;
      // Fails when Stop was called during the task, which keeps the stop request. A plain store
      // would overwrite it, and Stop would then join a thread that waits forever.
      worker->state_.compare_exchange_strong(handedOver, kStateWaiting);
      continue;
    }
    // The lock has been held since the loop's check, so this cannot overwrite a stop request
    // either.
    worker->state_.store(kStateWaiting);
    worker->wakeUp_.Wait(0);
  }
  // Frees this thread's OpenSSL error queue and other per-thread state.
  OPENSSL_thread_stop();
  worker->lock_.Unlock();
}

int32_t WorkerThread::HandOver(const Task& task) {
  MutexLock lock(lock_);
  // There is one task slot, so a worker that is starting, busy or stopping refuses.
  if (state_.load() != kStateWaiting) return kErrorWrongState;
  if (task.entry == nullptr) return kResultOk;
  task_ = task;
  state_.store(kStateHandedOver);
  // The worker needs the lock to wake, so on failure it has not seen the task and both fields can
  // be put back.
  if (wakeUp_.Signal() != kResultOk) {
    task_ = Task{};
    state_.store(kStateWaiting);
    return kErrorTransfer;
  }
  return kResultOk;
}

void WorkerThread::Stop() {
  lock_.Lock();
  // A task handed over but not yet copied by Loop is dropped; one already running finishes, and
  // Join waits for it.
  task_ = Task{};
  const int32_t old = state_.exchange(kStateStopRequested);
  // In the other states the thread checks the state before it next waits, so it needs no signal.
  if (old == kStateWaiting) wakeUp_.Signal();
  lock_.Unlock();
  thread_.Join();
  state_.store(kStateStarting);
}

// ---- TaskGroup

TaskGroup::~TaskGroup() { Stop(); }

void TaskGroup::StopAndFree(WorkerList& workers) {
  for (WorkerThread* worker : workers) {
    worker->Stop();
    Delete(worker);
  }
  workers.clear();
}

int32_t TaskGroup::Configure(const Settings& settings) {
  if (settings.minWorkers == 0 && settings.maxWorkers == 0) return kErrorNoWorkerAllowed;
  WorkerList old;
  {
    MutexLock lock(lock_);
    old.swap(workers_);
    idleTime_ = 0;
    // Set before the loop below, because AddWorker reads the priority from settings_.
    settings_ = settings;
    for (uint32_t i = 0; i < settings.minWorkers; ++i) {
      // A failed start does not fail the call; Update can still add workers, up to maxWorkers,
      // when tasks need them.
      if (AddWorker() != kResultOk) break;
    }
    queue_.clear();
  }
  // Joined outside the group's lock: a running task may still take a connection's lock, and
  // connections take the group's lock inside their own.
  StopAndFree(old);
  return kResultOk;
}

int32_t TaskGroup::PostTask(uint32_t* id, const Task& task, int32_t priority) {
  MutexLock lock(lock_);
  if (!IsConfigured()) return kErrorNoWorkers;
  if (id == nullptr) return kErrorInvalidArgument;
  // Goes behind tasks of equal or higher priority, so equals keep their posting order: 3 posted to
  // 5, 3, 1 gives 5, 3, 3, 1.
  auto position = queue_.begin();
  while (position != queue_.end() && position->priority >= priority) ++position;
  const uint32_t newId = lastTaskId_ + 1;
  queue_.insert(position, QueuedTask{task, newId, priority});
  lastTaskId_ = newId;
  *id = newId;
  return kResultOk;
}

int32_t TaskGroup::RemoveTask(uint32_t id) {
  MutexLock lock(lock_);
  if (!IsConfigured()) return kErrorNoWorkers;
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if (it->id == id) {
      queue_.erase(it);
      return kResultOk;
    }
  }
  // Also the answer for a task already handed to a worker, which can no longer be removed here.
  return kErrorTaskNotFound;
}

void TaskGroup::SetDispatchPaused(bool paused) {
  MutexLock lock(lock_);
  // Holds back dispatch only: tasks are still accepted, running ones go on, and Update still trims
  // the pool.
  paused_ = paused;
}

bool TaskGroup::IsQueued(uint32_t id) {
  MutexLock lock(lock_);
  for (const QueuedTask& queued : queue_) {
    if (queued.id == id) return true;
  }
  return false;
}

bool TaskGroup::HasLiveWorker() {
  MutexLock lock(lock_);
  for (WorkerThread* worker : workers_) {
    if (worker->GetState() != WorkerThread::kStateStarting) return true;
  }
  return false;
}

TaskGroup::Settings TaskGroup::GetSettings() {
  MutexLock lock(lock_);
  return settings_;
}

size_t TaskGroup::GetWorkerCount() {
  MutexLock lock(lock_);
  return workers_.size();
}

size_t TaskGroup::GetWaitingWorkerCount() {
  MutexLock lock(lock_);
  size_t count = 0;
  for (WorkerThread* worker : workers_) count += worker->GetState() == WorkerThread::kStateWaiting ? 1 : 0;
  return count;
}

// Tells whether the queue is empty and the pool has settled at its minimum or below; a worker
// running a task does not prevent true.
bool TaskGroup::IsIdle() {
  MutexLock lock(lock_);
  if (!queue_.empty() || workers_.size() > settings_.minWorkers) return false;
  for (WorkerThread* worker : workers_) {
    if (worker->GetState() == WorkerThread::kStateStarting) return false;
  }
  return true;
}

size_t TaskGroup::GetQueueLength() {
  MutexLock lock(lock_);
  return queue_.size();
}

// The caller holds the group's lock. The worker joins the list only once its thread has started,
// and at the back, where Update picks it up.
int32_t TaskGroup::AddWorker() {
  char name[40];
  // The number is the current pool size, so names can repeat after a trim: with workers 0 to 2,
  // removing 0 makes the next one 2 again.
  std::snprintf(name, sizeof(name), "Worker Thread[%zu]", workers_.size());
  WorkerThread* worker = New<WorkerThread>(name);
  if (worker == nullptr) return kErrorOutOfMemory;
  if (worker->GetState() != WorkerThread::kStateStarting || !worker->HasThread()) {
    const int32_t code = worker->GetState() != WorkerThread::kStateStarting ? kErrorWrongState : kErrorNoWorkers;
    Delete(worker);
    return code;
  }
  worker->startupTime = 0;
  if (!worker->StartThread(settings_.workerPriority)) {
    Delete(worker);
    return kErrorNoWorkers;
  }
  Sleep(0);
  workers_.push_back(worker);
  return kResultOk;
}

int32_t TaskGroup::Update(uint64_t elapsedMs) {
  WorkerList removed;
  {
    MutexLock lock(lock_);
    if (!IsConfigured()) return kErrorNoWorkers;

    // Pool tick.
    if (!workers_.empty() && workers_.size() > settings_.minWorkers && queue_.empty()) {
      const uint64_t before = idleTime_;
      idleTime_ += elapsedMs;
      // The first counted update never trims, however long it was. With a limit of 1000 and
      // updates of 600, the second reaches 1200 and removes one waiting worker, and the count
      // restarts.
      if (before != 0 && idleTime_ > settings_.idleTrimMs) {
        for (auto it = workers_.begin(); it != workers_.end();) {
          if ((*it)->GetState() == WorkerThread::kStateWaiting) {
            removed.push_back(*it);
            it = workers_.erase(it);
            idleTime_ = 0;
            if (settings_.idleTrimMs != 0) break;
          } else {
            ++it;
          }
        }
      }
      for (auto it = workers_.begin(); it != workers_.end();) {
        WorkerThread* worker = *it;
        if (worker->GetState() == WorkerThread::kStateStarting) {
          const uint64_t startupBefore = worker->startupTime;
          worker->startupTime += elapsedMs;
          // Same rule as for idling: a worker needs at least two counted updates in the starting
          // state before it is given up.
          if (startupBefore != 0 && worker->startupTime > settings_.startTimeoutMs) {
            removed.push_back(worker);
            it = workers_.erase(it);
            continue;
          }
        } else {
          worker->startupTime = 0;
        }
        ++it;
      }
    }

    // Dispatch.
    if (!queue_.empty() && !paused_) {
      uint64_t capacity = 0;
      for (WorkerThread* worker : workers_) {
        if (worker->GetState() == WorkerThread::kStateWaiting) ++capacity;
      }
      // Bounds the tasks taken in this update: with 3 workers, 2 of them waiting, and a maximum of
      // 5, it is 2 + 2 = 4.
      if (workers_.size() < settings_.maxWorkers) capacity += settings_.maxWorkers - workers_.size();
      // A worker still starting takes a task at a later update; a task is not given a new worker
      // while one is on its way for it, or a slow thread start would add a worker at every update.
      uint64_t onTheirWay = 0;
      for (WorkerThread* worker : workers_) {
        if (worker->GetState() == WorkerThread::kStateStarting) ++onTheirWay;
      }
      std::list<QueuedTask, SAllocator<QueuedTask>> setAside;
      while (capacity > 0 && !queue_.empty()) {
        --capacity;
        QueuedTask queued = queue_.front();
        queue_.pop_front();
        // A task without an entry is discarded here, at the cost of one unit of capacity.
        if (queued.task.entry == nullptr) continue;
        WorkerThread* target = nullptr;
        for (WorkerThread* worker : workers_) {
          if (worker->GetState() == WorkerThread::kStateWaiting) {
            target = worker;
            break;
          }
        }
        if (target == nullptr && onTheirWay > 0) {
          --onTheirWay;
          setAside.push_back(queued);
          continue;
        }
        if (target == nullptr && workers_.size() < settings_.maxWorkers && AddWorker() == kResultOk) {
          idleTime_ = 0;
          target = workers_.back();
        }
        // A worker just added may not be waiting yet; HandOver then refuses, and the task is kept
        // for a later update.
        if (target == nullptr || target->HandOver(queued.task) != kResultOk) setAside.push_back(queued);
      }
      // Set-aside tasks were popped from the front in order, so putting them back there keeps the
      // queue sorted by priority.
      queue_.splice(queue_.begin(), setAside);
    }
  }
  // These were waiting or starting when removed and can get no task since, so the join does not
  // wait for one.
  StopAndFree(removed);
  return kResultOk;
}

// Queued tasks are dropped unrun, while running ones are waited for. Configure can fill the group
// again afterwards.
void TaskGroup::Stop() {
  WorkerList old;
  {
    MutexLock lock(lock_);
    old.swap(workers_);
    settings_.minWorkers = 0;
    settings_.maxWorkers = 0;
    idleTime_ = 0;
    queue_.clear();
  }
  StopAndFree(old);
}

}  // namespace zkwebtools
