/*
 * Drives the application in rounds on the calling thread, which it first makes the main thread. A
 * round delivers the waiting events, answers the alerts queued so far, drains the main-thread
 * queue, then runs one display tick. The two observer lists are shared by the whole process and
 * are told of a focus change only after the application has had the event. They have no lock, so
 * they are to be changed on the loop's thread.
 */
#include "host/host_loop.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "host/host_log.h"
#include "host/main_queue.h"

namespace kovo::host {

namespace {

// Ids rise from 1 and are not reused, so a stale id cannot remove a later observer. The map keeps
// them sorted, so observers run in the order they were added.
struct ActivityObservers {
  int nextId = 1;
  std::map<int, std::function<void()>> observers;
};

// Never destroyed: singletons that observe remove themselves in their destructors, which may run
// after this file's statics at exit.
ActivityObservers& BecomeActiveObservers() {
  static ActivityObservers* observers = new ActivityObservers;
  return *observers;
}

ActivityObservers& ResignActiveObservers() {
  static ActivityObservers* observers = new ActivityObservers;
  return *observers;
}

void Notify(ActivityObservers& list) {
  // A copy: an observer may add or remove observers.
  const std::map<int, std::function<void()>> observers = list.observers;
  for (const auto& [id, observer] : observers) {
    // One that an earlier observer has just removed is skipped, as what it captured may be gone;
    // one added meanwhile waits for the next notice.
    if (list.observers.count(id) != 0) observer();
  }
}

int Add(ActivityObservers& list, std::function<void()> observer) {
  const int id = list.nextId++;
  list.observers.emplace(id, std::move(observer));
  return id;
}

}  // namespace

int AddBecomeActiveObserver(std::function<void()> observer) { return Add(BecomeActiveObservers(), std::move(observer)); }

void RemoveBecomeActiveObserver(int id) { BecomeActiveObservers().observers.erase(id); }

int AddResignActiveObserver(std::function<void()> observer) { return Add(ResignActiveObservers(), std::move(observer)); }

void RemoveResignActiveObserver(int id) { ResignActiveObservers().observers.erase(id); }

int64_t RunHostLoop(Host& host, HostApplication& application, const LoopOptions& options) {
  using Clock = std::chrono::steady_clock;
  int64_t frames = 0;
  int64_t framesInSecond = 0;
  Clock::time_point secondStart = Clock::now();
  bool running = true;
  SetMainThreadToCurrent();
  while (running && (options.maxFrames < 0 || frames < options.maxFrames)) {
    host.BeginFrame();
    Event event;
    while (host.PollEvent(&event)) {
      application.OnEvent(event);
      if (event.type == EventType::BecomeActive) Notify(BecomeActiveObservers());
      if (event.type == EventType::ResignActive) Notify(ResignActiveObservers());
      if (event.type == EventType::Terminate) {
        // Events behind Terminate stay unread, and the round ends without alerts, queued tasks or
        // a tick.
        running = false;
        break;
      }
    }
    if (!running) {
      break;
    }
    // The alerts queued before this frame; one that an answer queues (a retry asking again) waits
    // for the next frame, so answers given at once cannot hold the loop.
    struct QueuedAlert {
      int id = 0;
      AlertRequest request;
      std::function<void(int button)> answered;
    };
    std::vector<QueuedAlert> alerts;
    for (QueuedAlert next; host.TakeQueuedAlert(&next.id, &next.request, &next.answered); next = QueuedAlert()) {
      alerts.push_back(std::move(next));
    }
    for (QueuedAlert& alert : alerts) {
      const int button = host.RunAlert(alert.request);
      if (alert.answered) {
        alert.answered(button);
      } else {
        application.OnAlertAnswered(alert.id, button);
      }
    }
    DrainMainThreadQueue();
    application.OnDisplayLink();
    ++frames;
    ++framesInSecond;
    if (options.afterTick && !options.afterTick(frames)) {
      break;
    }
    const Clock::time_point now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - secondStart).count();
    if (elapsed >= 1.0) {
      if (options.printFrameRate) {
        // Divided by the real time since the last report, not by one second: 90 frames in 1.5 s
        // give 60.0.
        LogDebug("frame rate: %.1f fps", static_cast<double>(framesInSecond) / elapsed);
        std::fflush(stdout);
      }
      framesInSecond = 0;
      secondStart = now;
    }
  }
  return frames;
}

}  // namespace kovo::host
