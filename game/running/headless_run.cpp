/*
 * Supports scripted runs: it queues suspends and touches on the host, writes drawn frames as PPM
 * images and records what each frame cost. The recorder keeps the previous reading of every
 * counter, and AfterFrame stores the differences as one cost entry. AfterFrame belongs after each
 * frame, on the thread that built the recorder. Write then turns the collected entries into a text
 * table.
 */
#include "game/running/headless_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/core/clock.h"
#include "engine/video/shader_generator.h"
#include "game/app/game_state.h"
#include "host/system_info.h"

#include <zlib.h>

namespace kovo::running {

// Each suspend lasts one frame: 100 in the list resigns at frame 100 and becomes active again at
// 101.
void QueueSuspends(kovo::host::ScriptedHost& host, const std::vector<int64_t>& frames) {
  kovo::host::Event event;
  for (const int64_t frame : frames) {
    event.type = kovo::host::EventType::ResignActive;
    host.QueueEventAt(frame, event);
    event.type = kovo::host::EventType::BecomeActive;
    host.QueueEventAt(frame + 1, event);
  }
}

// A touch spans three frames: one given for frame 10 begins at 10, moves at 11 and ends at 12, at
// the position it moved to. Each touch has its own id, so touches that overlap in time stay
// distinct.
void QueueTouches(kovo::host::ScriptedHost& host, const std::vector<ScriptedTouch>& touches) {
  int id = 1;
  for (const ScriptedTouch& touch : touches) {
    kovo::host::Event event;
    event.type = kovo::host::EventType::Touch;
    event.touchId = id++;
    event.phase = kovo::host::TouchPhase::Began;
    event.x = touch.x0;
    event.y = touch.y0;
    host.QueueEventAt(touch.frame, event);
    event.phase = kovo::host::TouchPhase::Moved;
    event.x = touch.x1;
    event.y = touch.y1;
    host.QueueEventAt(touch.frame + 1, event);
    event.phase = kovo::host::TouchPhase::Ended;
    host.QueueEventAt(touch.frame + 2, event);
  }
}

bool WriteReadBack(kovo::host::ScriptedHost& host, const std::string& path) {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  if (!host.ReadDrawablePixels(&width, &height, &rgba)) {
    std::fprintf(stderr, "game: the frame cannot be read\n");
    return false;
  }
  const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  // Four bytes a pixel shrink to three behind the header: a 2 by 1 frame has 8 bytes read back and
  // takes 11 header bytes plus 6 of colour.
  std::string bytes(header.size() + rgba.size() / 4 * 3, '\0');
  std::copy(header.begin(), header.end(), bytes.begin());
  // The drawable's rows run bottom up; a PPM's top down, without alpha.
  char* out = bytes.data() + header.size();
  for (int y = height - 1; y >= 0; --y) {
    const uint8_t* pixel = &rgba[static_cast<size_t>(y) * static_cast<size_t>(width) * 4];
    for (int x = 0; x < width; ++x, pixel += 4, out += 3) {
      out[0] = static_cast<char>(pixel[0]);
      out[1] = static_cast<char>(pixel[1]);
      out[2] = static_cast<char>(pixel[2]);
    }
  }
  bool written = false;
  if (path.ends_with(".gz")) {
    // Every frame of a run is written gzipped at the fastest level: a long race's frames take a
    // twentieth of the room.
    gzFile file = gzopen(path.c_str(), "wb1");
    written = file != nullptr &&
              gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size())) == static_cast<int>(bytes.size());
    // Closing flushes what is still buffered, so a full disk may show up only here; a failed close
    // therefore counts as a failed write.
    if (file != nullptr && gzclose(file) != Z_OK) written = false;
  } else {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file != nullptr && std::fclose(file) != 0) written = false;
  }
  if (!written) std::fprintf(stderr, "game: the frame could not be written to %s\n", path.c_str());
  return written;
}

// Frame 42 gives "frame-000042.ppm.gz". The zero padding keeps names in frame order when sorted,
// up to six digits, and the ending makes WriteReadBack compress.
std::string EachFramePath(const std::string& folder, int64_t frame) {
  char name[32];
  std::snprintf(name, sizeof(name), "frame-%06lld.ppm.gz", static_cast<long long>(frame));
  return folder + "/" + name;
}

namespace {

// The run-queue wait in a scheduler statistics file ("on-cpu ns, waiting ns, slices"); false when
// it cannot be read.
bool ReadQueuedNs(int fd, uint64_t* ns) {
  char text[96];
  // Reading at offset 0 lets the recorder use one open descriptor again for every frame without
  // seeking. One byte stays free for the terminator.
  const ssize_t length = pread(fd, text, sizeof(text) - 1, 0);
  if (length <= 0) return false;
  text[length] = '\0';
  unsigned long long running = 0;
  unsigned long long waiting = 0;
  // The second number is the wait: "5000000 1200000 42" gives 1200000.
  if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2) return false;
  *ns = waiting;
  return true;
}

bool ReadQueuedNs(const char* path, uint64_t* ns) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool read = ReadQueuedNs(fd, ns);
  close(fd);
  return read;
}

double Milliseconds(uint64_t ns) { return static_cast<double>(ns) / 1e6; }

}  // namespace

// Sums how much the waits grew between two samples keyed by thread id. With {7: 100, 8: 50} before
// and {7: 130, 9: 20} now the result is 50: 30 from thread 7 and all 20 of the new thread 9.
// Thread 8 has ended and adds nothing.
uint64_t AddedQueuedNs(const std::map<int, uint64_t>& before, const std::map<int, uint64_t>& now) {
  uint64_t added = 0;
  for (const auto& [id, ns] : now) {
    const auto previous = before.find(id);
    // The minimum turns a smaller count under a known id, as after the id's reuse, into 0 instead
    // of an unsigned wrap.
    added += previous == before.end() ? ns : ns - std::min(ns, previous->second);
  }
  return added;
}

FrameCostRecorder::ThreadUsage FrameCostRecorder::UsageSince(const ThreadUsage& before, const ThreadUsage& now) {
  // A counter that went backwards counts as no growth, so no difference becomes negative or wraps.
  const auto added = [](auto then, auto later) { return later > then ? later - then : decltype(later){}; };
  ThreadUsage usage;
  usage.userMs = added(before.userMs, now.userMs);
  usage.systemMs = added(before.systemMs, now.systemMs);
  usage.minorFaults = added(before.minorFaults, now.minorFaults);
  usage.majorFaults = added(before.majorFaults, now.majorFaults);
  usage.voluntarySwitches = added(before.voluntarySwitches, now.voluntarySwitches);
  usage.involuntarySwitches = added(before.involuntarySwitches, now.involuntarySwitches);
  return usage;
}

// Opening /proc/thread-self binds the descriptor to the constructing thread, which is then the one
// reported as main. The first present is measured from this moment, as there is no earlier one.
FrameCostRecorder::FrameCostRecorder(kovo::host::ScriptedHost& host, const Game* game)
    : host_(host),
      game_(game),
      startUs_(kovo::GetTickUs()),
      mainSchedStat_(open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)),
      previousCpu_(std::clock()),
      previousWall_(std::chrono::steady_clock::now()),
      previousMainCpu_(kovo::platform::GetThreadCpuMs()),
      previousPresent_{previousWall_, kovo::platform::GetProcessCpuMs()},
      previousPresents_(host.GetPresentCount()),
      previousPrograms_(kovo::video::GetLinkedProgramCount()) {
  double mainMs = 0.0;
  double othersMs = 0.0;
  int threads = 0;
  // Called only to set the starting counts; its results are dropped. Otherwise the first frame
  // would be charged with all waiting since the threads began.
  SampleQueued(&mainMs, &othersMs, &threads);
  previousUsageKnown_ = kovo::platform::GetThreadUsage(&previousUsage_);
}

FrameCostRecorder::~FrameCostRecorder() {
  if (mainSchedStat_ >= 0) close(mainSchedStat_);
}

// Gives the queue waits since the last call, for the calling thread and for the others together,
// and the thread count. On false the frame's waits are marked unknown and Write prints dashes.
bool FrameCostRecorder::SampleQueued(double* mainMs, double* othersMs, int* threads) {
  uint64_t mainNs = 0;
  if (mainSchedStat_ < 0 || !ReadQueuedNs(mainSchedStat_, &mainNs)) return false;
  *mainMs = Milliseconds(mainNs - std::min(mainNs, mainQueuedNs_));
  mainQueuedNs_ = mainNs;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return false;
  const int mainId = static_cast<int>(syscall(SYS_gettid));
  std::map<int, uint64_t> now;
  int count = 0;
  while (const dirent* entry = readdir(tasks)) {
    const int id = std::atoi(entry->d_name);
    // The "." and ".." entries convert to 0 and are skipped here.
    if (id <= 0) continue;
    ++count;
    // The main thread is counted above, but its wait is already reported separately.
    if (id == mainId) continue;
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/task/%d/schedstat", id);
    uint64_t ns = 0;
    if (!ReadQueuedNs(path, &ns)) continue;  // the thread ended meanwhile
    now.emplace(id, ns);
  }
  closedir(tasks);
  *othersMs = Milliseconds(AddedQueuedNs(othersQueuedNs_, now));
  // Replacing the whole map also forgets threads that have ended.
  othersQueuedNs_ = std::move(now);
  *threads = count;
  return true;
}

void FrameCostRecorder::AfterFrame() {
  // Waiting before any clock is read puts the time spent finishing the drawing into this frame.
  host_.WaitForDrawing();
  FrameCost cost;
  cost.finishedUs = kovo::GetTickUs();
  const std::clock_t cpu = std::clock();
  const auto wall = std::chrono::steady_clock::now();
  const double mainCpu = kovo::platform::GetThreadCpuMs();
  ThreadUsage usage;
  // A difference needs both readings, so one failed reading makes the usage unknown for this
  // frame, and a failed baseline does so for the next.
  cost.usageKnown = previousUsageKnown_ && kovo::platform::GetThreadUsage(&usage);
  if (cost.usageKnown) cost.usage = UsageSince(previousUsage_, usage);
  const uint64_t programs = kovo::video::GetLinkedProgramCount();
  const GameState* top = GameStateStack::Get().Top();
  cost.cpuMs = 1000.0 * static_cast<double>(cpu - previousCpu_) / CLOCKS_PER_SEC;
  cost.wallMs = std::chrono::duration<double, std::milli>(wall - previousWall_).count();
  cost.state = top != nullptr ? top->GetName() : "";
  cost.mainCpuMs = mainCpu - previousMainCpu_;
  cost.programsLinked = programs - previousPrograms_;
  // When nothing was presented, the old stamp stays, so the next present is measured across all
  // the frames since the last one.
  if (host_.GetPresentCount() != previousPresents_) {
    const kovo::host::ScriptedHost::PresentStamp& present = host_.GetLastPresent();
    cost.presented = true;
    cost.presentWallMs = std::chrono::duration<double, std::milli>(present.wall - previousPresent_.wall).count();
    cost.presentCpuMs = present.processCpuMs - previousPresent_.processCpuMs;
    previousPresent_ = present;
    previousPresents_ = host_.GetPresentCount();
  }
  // A frame the game did not update (not set up yet) keeps the stamps of its last one.
  if (game_ != nullptr && game_->GetLastFrameStamps().beginUs > previousFrameBeginUs_) {
    const Game::FrameStamps& stamps = game_->GetLastFrameStamps();
    const GamePacer::Wait& wait = game_->GetPacer().GetLastWait();
    cost.beginUs = stamps.beginUs;
    cost.drawnUs = stamps.drawnUs;
    cost.updatedUs = stamps.updatedUs;
    cost.presentedUs = stamps.presentedUs;
    cost.endedUs = stamps.endedUs;
    // The pacer's last wait belongs to this frame only if it began at or after the frame's end.
    // With an end at 1000, a wait begun at 900 is an earlier frame's and is ignored.
    if (wait.startUs >= stamps.endedUs) {
      cost.deadlineUs = wait.deadlineUs;
      cost.wokeUs = wait.endUs;
    }
    previousFrameBeginUs_ = stamps.beginUs;
  }
  cost.queuedKnown = SampleQueued(&cost.mainQueuedMs, &cost.othersQueuedMs, &cost.threads);
  cost.recordedUs = kovo::GetTickUs();
  costs_.push_back(std::move(cost));
  // The recorder's own reading is left out of the next frame's processor times.
  previousCpu_ = std::clock();
  // Unlike the processor times, wall time continues from the reading at the top, so the recorder's
  // own work falls into the next frame's wall time and no time is lost between frames.
  previousWall_ = wall;
  previousMainCpu_ = kovo::platform::GetThreadCpuMs();
  previousUsageKnown_ = kovo::platform::GetThreadUsage(&previousUsage_);
  previousPrograms_ = programs;
}

// Writes one line of 27 space-separated columns for each frame. Unknown values become dashes, so
// the column positions stay the same. Without recorded frames it writes an empty file and still
// succeeds.
bool FrameCostRecorder::Write(const std::string& path) const {
  std::string text;
  char line[1024];
  const auto moment = [this](char* out, size_t size, uint64_t us) {
    if (us == 0) {
      std::snprintf(out, size, "-");
    } else {
      // Moments are milliseconds since the recorder was built: with a start of 2000000 us, 2016500
      // prints as 16.500. A stamp from before the start prints as 0.000.
      std::snprintf(out, size, "%.3f", static_cast<double>(us - std::min(us, startUs_)) / 1000.0);
    }
  };
  for (size_t i = 0; i < costs_.size(); ++i) {
    const FrameCost& cost = costs_[i];
    char presentWall[32] = "-";
    char presentCpu[32] = "-";
    if (cost.presented) {
      std::snprintf(presentWall, sizeof(presentWall), "%.3f", cost.presentWallMs);
      std::snprintf(presentCpu, sizeof(presentCpu), "%.3f", cost.presentCpuMs);
    }
    constexpr int kMoments = 9;
    char moments[kMoments][32];
    const uint64_t stamps[kMoments] = {cost.beginUs,    cost.drawnUs, cost.updatedUs,  cost.presentedUs, cost.endedUs,
                                       cost.deadlineUs, cost.wokeUs,  cost.finishedUs, cost.recordedUs};
    for (int m = 0; m < kMoments; ++m) moment(moments[m], sizeof(moments[m]), stamps[m]);
    char mainQueued[32] = "-";
    char othersQueued[32] = "-";
    if (cost.queuedKnown) {
      std::snprintf(mainQueued, sizeof(mainQueued), "%.3f", cost.mainQueuedMs);
      std::snprintf(othersQueued, sizeof(othersQueued), "%.3f", cost.othersQueuedMs);
    }
    // Six dashes stand for the six usage columns.
    char usage[128] = "- - - - - -";
    if (cost.usageKnown) {
      std::snprintf(usage, sizeof(usage), "%.3f %.3f %llu %llu %llu %llu", cost.usage.userMs, cost.usage.systemMs,
                    static_cast<unsigned long long>(cost.usage.minorFaults),
                    static_cast<unsigned long long>(cost.usage.majorFaults),
                    static_cast<unsigned long long>(cost.usage.voluntarySwitches),
                    static_cast<unsigned long long>(cost.usage.involuntarySwitches));
    }
    // The last column repeats the recording moment on the raw tick clock, not relative to the
    // start, so the example above would print 2016.500 here.
    std::snprintf(line, sizeof(line), "%zu %.3f %.3f %s %.3f %s %s %llu %s %s %s %s %s %s %s %s %s %s %s %d %s %.3f\n",
                  i + 1, cost.cpuMs, cost.wallMs, cost.state.empty() ? "-" : cost.state.c_str(), cost.mainCpuMs,
                  presentWall, presentCpu, static_cast<unsigned long long>(cost.programsLinked), moments[0],
                  moments[1], moments[2], moments[3], moments[4], moments[5], moments[6], moments[7], moments[8],
                  mainQueued, othersQueued, cost.threads, usage, static_cast<double>(cost.recordedUs) / 1000.0);
    text += line;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (file != nullptr && std::fclose(file) != 0) written = false;
  if (!written) std::fprintf(stderr, "game: the frame times could not be written to %s\n", path.c_str());
  return written;
}

}  // namespace kovo::running
