#pragma once

// The online layer's task pool: ten channels, each with one "TASKTHREAD" worker made on first
// use. A worker runs a task's blocking job; the task's completion runs on the game thread in the
// next Update. Completions never run on a worker or inside Submit, whoever calls it.

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <utility>

namespace zkwebtools {
class Thread;
}

namespace kovo::online {

class GamePortalRequest;

// A bound member function; a task owns the callbacks it holds and deletes them with itself.
class MemberCallback {
 public:
  virtual ~MemberCallback() = default;
  virtual void Invoke() = 0;
  virtual void Invoke(int32_t value) = 0;
  virtual bool IsBoundTo(const void* object) const = 0;
};

template <class T>
class BoundMemberCallback final : public MemberCallback {
 public:
  BoundMemberCallback(T* object, void (T::*plain)()) : object_(object), plain_(plain) {}
  BoundMemberCallback(T* object, void (T::*withValue)(int32_t)) : object_(object), withValue_(withValue) {}
  void Invoke() override { Invoke(0); }
  void Invoke(int32_t value) override {
    if (withValue_ != nullptr) {
      (object_->*withValue_)(value);
    } else if (plain_ != nullptr) {
      (object_->*plain_)();
    }
  }
  bool IsBoundTo(const void* object) const override { return object_ == object; }

 private:
  T* object_;
  void (T::*plain_)() = nullptr;
  void (T::*withValue_)(int32_t) = nullptr;
};

template <class T>
MemberCallback* MakeCallback(T* object, void (T::*method)()) {
  return new BoundMemberCallback<T>(object, method);
}
template <class T>
MemberCallback* MakeCallback(T* object, void (T::*method)(int32_t)) {
  return new BoundMemberCallback<T>(object, method);
}

// A unit of blocking work. The pool owns a task from Submit until it deletes it after its
// completion (or at shutdown, without completing it).
class OnlineTask {
 public:
  static constexpr int32_t kAnyChannel = -1;

  virtual ~OnlineTask() = default;
  // The job, on the channel's worker without the pool lock.
  virtual void Run() = 0;
  // On the game thread, in the Update after Run returned.
  virtual void OnComplete() {}
  // Forgets every callback bound to the object.
  virtual void RemoveCallbacksFor(const void* object) { (void)object; }
  // 0 to 9, or kAnyChannel.
  virtual int32_t GetChannel() const { return kAnyChannel; }
  // Records the task's failure outcome when its job cannot run (its worker could not be started);
  // the completion then runs as usual.
  virtual void OnNotRun() {}
  // Hands the task to the process's pool.
  void Submit();
};

// Runs one bound member function as the job and another as the completion; either may be null.
class CallbackTask : public OnlineTask {
 public:
  CallbackTask(MemberCallback* job, MemberCallback* completion) : job_(job), completion_(completion) {}
  ~CallbackTask() override;
  void Run() override;
  void OnComplete() override;
  // Drops the completion when it is bound to the object; the job stays.
  void RemoveCallbacksFor(const void* object) override;

 private:
  MemberCallback* job_;
  MemberCallback* completion_;
};

// Asks the online client for the server time (seconds since 1970; 0 when the client fails) and
// hands it to the callback.
class ServerTimeTask : public OnlineTask {
 public:
  explicit ServerTimeTask(MemberCallback* callback) : callback_(callback) {}
  ~ServerTimeTask() override;
  void Run() override;
  void OnComplete() override;
  void RemoveCallbacksFor(const void* object) override;
  void OnNotRun() override { serverTime_ = 0; }
  int32_t GetServerTime() const { return serverTime_; }

 private:
  MemberCallback* callback_;
  int32_t serverTime_ = 0;
};

// The HTTP task layer's code of an aborted transfer; request tasks run their call again on it.
inline constexpr int32_t kAbortedTransfer = static_cast<int32_t>(0x80000012u);
inline constexpr int kMaxRequestRuns = 3;
// Calls the request until it returns something other than kAbortedTransfer, at most
// kMaxRequestRuns times; the last result.
int32_t RunRetryingAborted(const std::function<int32_t()>& request);

// A request call on a task channel: an aborted transfer is tried again (kMaxRequestRuns runs at
// most) and the callback, owned, gets the last result (-1 when the job could not run).
class RetryingCallTask : public OnlineTask {
 public:
  RetryingCallTask(int32_t channel, std::function<int32_t()> call, MemberCallback* callback)
      : channel_(channel), call_(std::move(call)), callback_(callback) {}
  ~RetryingCallTask() override { delete callback_; }
  void Run() override { result_ = RunRetryingAborted(call_); }
  void OnComplete() override {
    if (callback_ != nullptr) callback_->Invoke(result_);
  }
  void RemoveCallbacksFor(const void* object) override {
    if (callback_ != nullptr && callback_->IsBoundTo(object)) {
      delete callback_;
      callback_ = nullptr;
    }
  }
  int32_t GetChannel() const override { return channel_; }
  void OnNotRun() override { result_ = -1; }
  int32_t GetResult() const { return result_; }

 private:
  int32_t channel_;
  std::function<int32_t()> call_;
  MemberCallback* callback_;
  int32_t result_ = -1;
};

class TaskThread {
 public:
  static constexpr int kChannelCount = 10;
  // A worker is woken when it gets a task, and looks at its slot at least this often.
  static constexpr uint32_t kWorkerPollMs = 20;
  // How long Shutdown waits for running jobs.
  static constexpr uint32_t kShutdownDeadlineMs = 5000;

  // Starts a made worker; false when the platform thread could not be created. Tests inject
  // failures through it.
  using WorkerLauncher = bool (*)(zkwebtools::Thread& worker);

  explicit TaskThread(WorkerLauncher launcher = nullptr);
  // Shuts down.
  ~TaskThread();
  TaskThread(const TaskThread&) = delete;
  TaskThread& operator=(const TaskThread&) = delete;

  // The process's pool; never destroyed (stopped with Shutdown at the end of the process).
  static TaskThread& Get();

  // Takes ownership; any thread may call it. The task starts on an idle channel at once, or waits:
  // a channel whose finished task has not completed yet takes new work only after the next Update.
  // After Shutdown the task is deleted unrun.
  void Submit(OnlineTask* task);
  // The per-frame pump on the game thread: completes finished tasks, gives each idle channel at
  // most one waiting task (its own queue first), then answers the finished game-portal requests.
  void Update();
  // Every task, running, waiting or finished, forgets its callbacks bound to the object, and every
  // pending game-portal request of the object is dropped without its handler.
  void RemoveCallbacksFor(const void* object);
  // Stops taking tasks, deletes waiting and finished tasks and pending requests without completing
  // them, waits up to the deadline for running jobs and joins the workers. False when a job was
  // still running at the deadline (its worker is left to finish on its own).
  bool Shutdown(uint32_t deadlineMs = kShutdownDeadlineMs);

  // The pending game-portal requests (owned); Update answers them in order.
  void AddPendingRequest(GamePortalRequest* request);
  size_t GetPendingRequestCount() const;
  // Whether a job of the fixed channel is running: false once its worker has handed the task back
  // as finished (it stays so until an Update gives the channel its next task).
  bool IsChannelRunning(int32_t channel) const;

  struct State;

 private:
  void StartOnChannel(int channel, OnlineTask* task);

  std::shared_ptr<State> state_;
  WorkerLauncher launcher_;
};

}  // namespace kovo::online
