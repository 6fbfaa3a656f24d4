// The run loop standing in for the phone's run loop and display link: each round pumps the
// host's events into the application, shows the alerts it queued, runs the tasks posted to the
// main thread, then runs one display tick.
#pragma once

#include <cstdint>
#include <functional>

#include "host/host.h"

namespace kovo::host {

// What the loop drives; the application delegate implements it.
class HostApplication {
 public:
  virtual ~HostApplication() = default;
  virtual void OnEvent(const Event& event) = 0;
  virtual void OnAlertAnswered(int alertId, int buttonIndex) = 0;
  virtual void OnDisplayLink() = 0;
};

struct LoopOptions {
  int64_t maxFrames = -1;       // below 0: until terminated
  bool printFrameRate = false;  // one line a second on standard output
  // Called after each tick, when set, with the number of ticks run: false ends the loop (a run
  // that cannot go on).
  std::function<bool(int64_t ticks)> afterTick;
};

// Observers of the application becoming active (as the phone's notification centre tells them),
// called by the loop on the main thread after the application has had the BecomeActive event.
// Add answers an id for Remove.
int AddBecomeActiveObserver(std::function<void()> observer);
void RemoveBecomeActiveObserver(int id);
// The same for the application resigning active, after it has had the ResignActive event.
int AddResignActiveObserver(std::function<void()> observer);
void RemoveResignActiveObserver(int id);

// Runs until a Terminate event (delivered to the application first), maxFrames ticks or a tick
// after which afterTick answers false.
// Returns the number of display ticks run.
int64_t RunHostLoop(Host& host, HostApplication& application, const LoopOptions& options);

}  // namespace kovo::host
