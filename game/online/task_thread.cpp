/*
 * Runs tasks on a fixed set of channels, each with one worker thread, and brings their completions
 * back to the thread that calls Update. Submit puts a task into a free channel's running slot or a
 * waiting list; the worker runs it and moves it to the finished slot; Update then calls
 * OnComplete, deletes the task and starts the next one. Pending portal requests are polled by the
 * same Update. One recursive lock guards the slots and lists, and it is released around jobs and
 * completions. Submitted tasks and requests belong to the pool, which deletes them even when they
 * never run.
 */
#include "game/online/task_thread.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "game/online/game_portal_request.h"
#include "game/online/online_mutex.h"
#include "libs/ostrum/source/ostrum.h"
#include "libs/zkwebtools/thread.h"

namespace kovo::online {

void OnlineTask::Submit() { TaskThread::Get().Submit(this); }

// The task owns both callbacks, whether or not they were invoked.
CallbackTask::~CallbackTask() {
  delete job_;
  delete completion_;
}

void CallbackTask::Run() {
  if (job_ != nullptr) job_->Invoke();
}

void CallbackTask::OnComplete() {
  if (completion_ != nullptr) completion_->Invoke();
}

void CallbackTask::RemoveCallbacksFor(const void* object) {
  // Only the completion is dropped. The job is left alone because a worker may be inside it at
  // this moment.
  if (completion_ != nullptr && completion_->IsBoundTo(object)) {
    delete completion_;
    completion_ = nullptr;
  }
}

ServerTimeTask::~ServerTimeTask() { delete callback_; }

void ServerTimeTask::Run() {
  // Stays 0 when there is no client or the request fails, and the callback is then still invoked,
  // with 0.
  serverTime_ = 0;
  ostrum::Ostrum* client = ostrum::Ostrum::GetInstance();
  if (client == nullptr) return;
  int32_t time = 0;
  if (client->GetServerTimeStamp(&time, 0, nullptr, nullptr) == 0) serverTime_ = time;
}

void ServerTimeTask::OnComplete() {
  if (callback_ != nullptr) callback_->Invoke(serverTime_);
}

void ServerTimeTask::RemoveCallbacksFor(const void* object) {
  if (callback_ != nullptr && callback_->IsBoundTo(object)) {
    delete callback_;
    callback_ = nullptr;
  }
}

int32_t RunRetryingAborted(const std::function<int32_t()>& request) {
  // Starting as aborted makes the first run happen. Any other result ends the loop at once; if
  // every run is aborted, the caller gets kAbortedTransfer.
  int32_t result = kAbortedTransfer;
  for (int run = 0; run < kMaxRequestRuns && result == kAbortedTransfer; ++run) result = request();
  return result;
}

// Shared by the pool and its workers through a shared_ptr, so a worker still in a job keeps it
// alive. A channel's task moves from running to finished, and a new one may start only when both
// slots are null.
struct TaskThread::State {
  struct Channel {
    OnlineTask* running = nullptr;
    OnlineTask* finished = nullptr;
    // Tasks for this channel that found it idle but not yet completed; they go before the queue.
    std::deque<OnlineTask*> next;
    std::deque<OnlineTask*> queue;
    zkwebtools::Thread* worker = nullptr;
  };

  RecursiveMutex lock;
  // Wakes idle workers when a task is put into a running slot or the pool stops; a worker also
  // looks at its slot every poll period.
  std::condition_variable_any wake;
  Channel channels[kChannelCount];
  std::deque<OnlineTask*> shared;
  std::list<GamePortalRequest*> pending;
  bool stopping = false;
};

namespace {

struct WorkerArgs {
  std::shared_ptr<TaskThread::State> state;
  int channel;
};

void WorkerMain(void* first, void* second) {
  (void)second;
  auto* args = static_cast<WorkerArgs*>(first);
  TaskThread::State& state = *args->state;
  auto& channel = state.channels[args->channel];
  {
    std::unique_lock<RecursiveMutex> hold(state.lock);
    for (;;) {
      // Stopping is obeyed only with an empty slot, so a task already placed there is still run.
      if (state.stopping && channel.running == nullptr) break;
      if (OnlineTask* task = channel.running) {
        // The job runs without the lock, so Submit, Update and the other workers can go on
        // meanwhile.
        hold.unlock();
        task->Run();
        hold.lock();
        // Both slots change under one hold of the lock, so no other thread sees the channel as
        // idle in between.
        channel.finished = task;
        channel.running = nullptr;
        continue;
      }
      state.wake.wait_for(hold, std::chrono::milliseconds(TaskThread::kWorkerPollMs));
    }
  }
  // May drop the last reference to the state and its lock, so the block above has to release the
  // lock first.
  delete args;
}

bool StartWorkerThread(zkwebtools::Thread& worker) {
  worker.Start(zkwebtools::Thread::kLevelUnchanged);
  return worker.GetState() != zkwebtools::Thread::kStateFailed;
}

OnlineTask* PopFront(std::deque<OnlineTask*>& queue) {
  if (queue.empty()) return nullptr;
  OnlineTask* task = queue.front();
  queue.pop_front();
  return task;
}

void DeleteAll(std::deque<OnlineTask*>& queue) {
  for (OnlineTask* task : queue) delete task;
  queue.clear();
}

}  // namespace

TaskThread::TaskThread(WorkerLauncher launcher)
    : state_(std::make_shared<State>()), launcher_(launcher != nullptr ? launcher : &StartWorkerThread) {}

TaskThread::~TaskThread() { Shutdown(); }

TaskThread& TaskThread::Get() {
  // Never destroyed: Shutdown stops it at the end of the process.
  static TaskThread* pool = new TaskThread();
  return *pool;
}

namespace {
// Made (with its lock) before the program's start-up code runs.
[[maybe_unused]] const bool kPoolMadeAtLoad = (TaskThread::Get(), true);
}  // namespace

// Call with the lock held and both slots of the channel empty. The worker thread is made on the
// channel's first task and reused afterwards.
void TaskThread::StartOnChannel(int index, OnlineTask* task) {
  State::Channel& channel = state_->channels[index];
  if (channel.worker == nullptr) {
    auto* args = new WorkerArgs{state_, index};
    auto* worker = new zkwebtools::Thread(&WorkerMain, args, nullptr, "TASKTHREAD");
    if (!launcher_(*worker)) {
      std::fprintf(stderr, "TaskThread: the worker of channel %d could not be started\n", index);
      // WorkerMain frees args itself once it runs; here it never started, so both are freed by
      // hand. The worker stays null, and the channel's next task tries again.
      delete worker;
      delete args;
      // The job is skipped; the completion still runs, with the task's failure outcome.
      task->OnNotRun();
      // Goes straight to the finished slot, so a later Update completes it like any other task.
      channel.finished = task;
      return;
    }
    channel.worker = worker;
  }
  channel.running = task;
  state_->wake.notify_all();
}

void TaskThread::Submit(OnlineTask* task) {
  if (task == nullptr) return;
  RecursiveLock hold(state_->lock);
  // After shutdown began, the task is deleted without its job or completion being run.
  if (state_->stopping) {
    delete task;
    return;
  }
  const int32_t wanted = task->GetChannel();
  // A channel number out of range means any channel: the first one with nothing running, finished
  // or waiting, else the shared list.
  if (wanted < 0 || wanted >= kChannelCount) {
    for (int index = 0; index < kChannelCount; ++index) {
      const State::Channel& channel = state_->channels[index];
      if (channel.running == nullptr && channel.finished == nullptr && channel.next.empty() &&
          channel.queue.empty()) {
        StartOnChannel(index, task);
        return;
      }
    }
    state_->shared.push_back(task);
    return;
  }
  State::Channel& channel = state_->channels[wanted];
  // Say A runs and B is submitted: B goes to queue. A finishes, and C arrives before Update has
  // completed A: C goes to next. Update then completes A and starts C, and B follows later.
  if (channel.running != nullptr) {
    channel.queue.push_back(task);
  } else if (channel.finished != nullptr || !channel.next.empty()) {
    channel.next.push_back(task);
  } else {
    StartOnChannel(wanted, task);
  }
}

void TaskThread::Update() {
  State& state = *state_;
  RecursiveLock hold(state.lock);
  if (state.stopping) return;
  for (int index = 0; index < kChannelCount; ++index) {
    State::Channel& channel = state.channels[index];
    if (channel.running != nullptr) continue;
    if (channel.finished != nullptr) {
      OnlineTask* done = channel.finished;
      // Unlinked before the lock is released, so a Shutdown during the completion cannot delete
      // the task a second time.
      channel.finished = nullptr;
      state.lock.Unlock();
      done->OnComplete();
      delete done;
      state.lock.Lock();
      if (state.stopping) return;
      // The completion may itself have submitted a task that took this channel; starting another
      // would overwrite its slot.
      if (channel.running != nullptr || channel.finished != nullptr) continue;
    }
    OnlineTask* task = PopFront(channel.next);
    if (task == nullptr) task = PopFront(channel.queue);
    if (task == nullptr) task = PopFront(state.shared);
    if (task != nullptr) StartOnChannel(index, task);
  }
  for (auto it = state.pending.begin(); it != state.pending.end();) {
    GamePortalRequest* request = *it;
    if (request->Poll() == 0) {
      ++it;
      continue;
    }
    // The iterator moves on before the lock is released. Requests added meanwhile leave list
    // iterators valid, and if Shutdown has swapped the list away, the stopping test returns before
    // the iterator is used again.
    it = state.pending.erase(it);
    state.lock.Unlock();
    // A dropped request is still polled to its end and deleted here; only its response is skipped.
    if (!request->IsDropped()) request->OnResponse();
    delete request;
    state.lock.Lock();
    if (state.stopping) return;
  }
}

// Asks tasks in every slot and list to forget the object. Their jobs still run, and matching
// requests stay in the list, marked as dropped.
void TaskThread::RemoveCallbacksFor(const void* object) {
  State& state = *state_;
  RecursiveLock hold(state.lock);
  auto ask = [object](OnlineTask* task) {
    if (task != nullptr) task->RemoveCallbacksFor(object);
  };
  for (State::Channel& channel : state.channels) {
    ask(channel.running);
    ask(channel.finished);
    for (OnlineTask* task : channel.next) ask(task);
    for (OnlineTask* task : channel.queue) ask(task);
  }
  for (OnlineTask* task : state.shared) ask(task);
  for (GamePortalRequest* request : state.pending) {
    if (request->GetUserData() == object) request->Drop();
  }
}

bool TaskThread::Shutdown(uint32_t deadlineMs) {
  State& state = *state_;
  std::list<GamePortalRequest*> pending;
  {
    RecursiveLock hold(state.lock);
    state.stopping = true;
    for (State::Channel& channel : state.channels) {
      DeleteAll(channel.next);
      DeleteAll(channel.queue);
    }
    DeleteAll(state.shared);
    // Moved out under the lock so that the requests can be deleted without holding it.
    pending.swap(state.pending);
  }
  state.wake.notify_all();
  for (GamePortalRequest* request : pending) delete request;

  constexpr uint32_t kStepMs = 5;
  for (uint32_t waited = 0;; waited += kStepMs) {
    bool busy = false;
    {
      RecursiveLock hold(state.lock);
      for (const State::Channel& channel : state.channels) busy = busy || channel.running != nullptr;
    }
    // The deadline is tested between sleeps of 5 ms: with 12 it looks at 0, 5, 10 and 15 and gives
    // up at 15. With 0 it looks once and does not sleep.
    if (!busy || waited >= deadlineMs) break;
    zkwebtools::Sleep(kStepMs);
  }

  bool allJoined = true;
  for (State::Channel& channel : state.channels) {
    zkwebtools::Thread* worker = nullptr;
    {
      RecursiveLock hold(state.lock);
      if (channel.running != nullptr) {
        // Still in its job: the worker keeps the shared state alive, ends after the job and is
        // joined by a later Shutdown.
        std::fprintf(stderr, "TaskThread: a job of channel %d was still running at shutdown\n",
                     static_cast<int>(&channel - state.channels));
        allJoined = false;
        continue;
      }
      // The pointer is taken under the lock but deleted outside it: the worker needs the lock to
      // leave its loop, so joining while holding it would hang. Nulling it lets Shutdown be called
      // again.
      worker = channel.worker;
      channel.worker = nullptr;
    }
    delete worker;  // joins
    RecursiveLock hold(state.lock);
    // A task that finished without a later Update is deleted here, and its completion is not
    // called.
    delete channel.finished;
    channel.finished = nullptr;
  }
  return allJoined;
}

// Takes ownership; Update polls the request from now on. Once the pool is stopping, it is deleted
// without a response.
void TaskThread::AddPendingRequest(GamePortalRequest* request) {
  if (request == nullptr) return;
  RecursiveLock hold(state_->lock);
  if (state_->stopping) {
    delete request;
    return;
  }
  state_->pending.push_back(request);
}

size_t TaskThread::GetPendingRequestCount() const {
  RecursiveLock hold(state_->lock);
  return state_->pending.size();
}

bool TaskThread::IsChannelRunning(int32_t channel) const {
  if (channel < 0 || channel >= kChannelCount) return false;
  RecursiveLock hold(state_->lock);
  // A task that has finished but not been completed by Update no longer counts as running.
  return state_->channels[channel].running != nullptr;
}

}  // namespace kovo::online
