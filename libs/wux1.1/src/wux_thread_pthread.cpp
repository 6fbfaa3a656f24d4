/*
 * Runs a callback on a pthread at a steady pace and supplies the sleep and processor checks that
 * go with it. The constructor fills a block shared with the new thread; the loop then times the
 * callback, sleeps for the remainder and rereads its flags under the guard. The destructor clears
 * the run flag and joins, or detaches when it runs on the thread itself. The shared block is
 * reference counted because the loop can outlive the object.
 */
#include "libs/wux1.1/src/wux_thread_pthread.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>

#include "libs/wux1.1/src/wux_memory.h"
#include "libs/wux1.1/src/wux_mutex_pthread.h"
#include "libs/wux1.1/src/wux_time.h"

namespace wux {
namespace {

constexpr const char* kSource = "libs/wux1.1/src/wux_thread_pthread";
constexpr int kTargetPeriodMs = 66;
constexpr int kMinSleepMs = 1;
constexpr int kMaxSleepMs = 33;
// Products beyond this many milliseconds clamp the sleep anyway; clamping first keeps the
// conversion to an integer defined whatever the clock reads.
constexpr double kTermLimitMs = 1e6;

double DefaultNow(void*) { return GetTime(); }
void DefaultSleep(void*, int milliseconds) { Sleep(milliseconds); }

struct Probe {
  bool vector = false;
  bool avx2 = false;
};

const Probe& GetProbe() {
  static const Probe probe = [] {
    Probe result;
#if defined(__x86_64__)
    result.vector = true;
    __builtin_cpu_init();
    result.avx2 = __builtin_cpu_supports("avx2");
#endif
    return result;
  }();
  return probe;
}

std::atomic<bool> g_forcedOff{false};

}  // namespace

void Sleep(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec wait{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  // When a signal interrupts it, nanosleep stores the time left in wait, so the next turn sleeps
  // just the rest.
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

bool IsNeonAvailable() { return !g_forcedOff.load() && GetProbe().vector; }
bool IsAvx2Available() { return !g_forcedOff.load() && GetProbe().avx2; }
void ForceVectorUnitOff(bool off) { g_forcedOff = off; }

// The guard covers active, run and started. The callback, its arguments and the pacing are set
// before the thread exists, and previousStart belongs to the loop alone, so these are read without
// it.
struct WuxThread::Shared {
  Callback callback = nullptr;
  void* userData = nullptr;
  int32_t argument = 0;
  Pacing pacing;
  Mutex guard;
  bool active = true;
  bool run = true;
  double previousStart = 0.0;
  pthread_t handle{};
  bool started = false;
  std::atomic<int> references{1};

  void Release() {
    if (--references == 0) HostDelete(this);
  }
};

int WuxThread::PacingSleepMs(double t0, double t1, double previousStart) {
  auto term = [](double seconds) {
    return static_cast<int>(std::clamp(seconds * 1000.0, -kTermLimitMs, kTermLimitMs));
  };
  // Periods settle around 33 ms: 5 ms of work after a 33 ms period gives 66 - 5 - 33 = 28 ms of
  // sleep, again 33 in total. On the first pass previousStart is 0, so a clock far above zero
  // yields the minimum sleep.
  const int sleep = kTargetPeriodMs - term(t1 - t0) - term(t0 - previousStart);
  return std::clamp(sleep, kMinSleepMs, kMaxSleepMs);
}

WuxThread::WuxThread(Callback callback, void* userData, int32_t argument, const char* name,
                     const Pacing* pacing) {
  std::strncpy(name_, name ? name : "WuxThread", sizeof(name_) - 1);
  shared_ = HostNew<Shared>(kSource, "WuxThread");
  if (!shared_) return;
  shared_->callback = callback;
  shared_->userData = userData;
  shared_->argument = argument;
  if (pacing) shared_->pacing = *pacing;
  if (!shared_->pacing.now) shared_->pacing.now = &DefaultNow;
  if (!shared_->pacing.sleep) shared_->pacing.sleep = &DefaultSleep;
  if (!callback) {
    shared_->run = false;
    return;
  }
  // Counted before the thread exists, so that its Release cannot be the last one while the
  // constructor still uses the block. If the start fails, the count is taken back below.
  ++shared_->references;  // the thread's reference
  MutexLock lock(shared_->guard);
  if (pthread_create(&shared_->handle, nullptr, &Entry, shared_) != 0) {
    shared_->run = false;
    --shared_->references;
    return;
  }
  shared_->started = true;
}

WuxThread::~WuxThread() {
  if (!shared_) return;
  bool started;
  {
    MutexLock lock(shared_->guard);
    shared_->active = false;
    shared_->run = false;
    started = shared_->started;
  }
  if (started) {
    // A thread cannot join itself. After the detach the loop still reads the shared block, which
    // its own reference keeps alive.
    if (pthread_equal(pthread_self(), shared_->handle)) {
      pthread_detach(shared_->handle);  // destroyed from its own callback: the loop ends after it
    } else {
      pthread_join(shared_->handle, nullptr);
    }
  }
  shared_->Release();
}

void WuxThread::SetActive(bool active) {
  if (!shared_) return;
  MutexLock lock(shared_->guard);
  // The loop picks this up at the end of a pass, so one more callback can follow a call with
  // false.
  shared_->active = active;
}

bool WuxThread::IsRunning() const {
  if (!shared_) return false;
  MutexLock lock(shared_->guard);
  return shared_->run;
}

void* WuxThread::Entry(void* argument) {
  Shared& shared = *static_cast<Shared*>(argument);
  bool active;
  bool run;
  {
    MutexLock lock(shared.guard);  // also waits until the constructor has recorded the start
    active = shared.active;
    run = shared.run;
  }
  while (run) {
    const double t0 = shared.pacing.now(shared.pacing.context);
    if (active) shared.callback(shared.userData, shared.argument);
    const double t1 = shared.pacing.now(shared.pacing.context);
    const double previous = shared.previousStart;
    shared.previousStart = t0;
    shared.pacing.sleep(shared.pacing.context, PacingSleepMs(t0, t1, previous));
    // Taken after the sleep and dropped at the end of the pass, so the callback may itself call
    // SetActive or destroy the object, and the mutex is unlocked before Release can free it.
    MutexLock lock(shared.guard);
    active = shared.active;
    run = shared.run;
  }
  shared.Release();
  return nullptr;
}

}  // namespace wux
