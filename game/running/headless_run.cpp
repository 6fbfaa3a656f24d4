#include "game/running/headless_run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/video/shader_generator.h"
#include "game/app/game_state.h"
#include "host/system_info.h"

#include <zlib.h>

namespace kovo::running {

void QueueSuspends(kovo::host::ScriptedHost& host, const std::vector<int64_t>& frames) {
  kovo::host::Event event;
  for (const int64_t frame : frames) {
    event.type = kovo::host::EventType::ResignActive;
    host.QueueEventAt(frame, event);
    event.type = kovo::host::EventType::BecomeActive;
    host.QueueEventAt(frame + 1, event);
  }
}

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
    if (file != nullptr && gzclose(file) != Z_OK) written = false;
  } else {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file != nullptr && std::fclose(file) != 0) written = false;
  }
  if (!written) std::fprintf(stderr, "game: the frame could not be written to %s\n", path.c_str());
  return written;
}

std::string EachFramePath(const std::string& folder, int64_t frame) {
  char name[32];
  std::snprintf(name, sizeof(name), "frame-%06lld.ppm.gz", static_cast<long long>(frame));
  return folder + "/" + name;
}

FrameCostRecorder::FrameCostRecorder(kovo::host::ScriptedHost& host)
    : host_(host),
      previousCpu_(std::clock()),
      previousWall_(std::chrono::steady_clock::now()),
      previousMainCpu_(kovo::platform::GetThreadCpuMs()),
      previousPresent_{previousWall_, kovo::platform::GetProcessCpuMs()},
      previousPresents_(host.GetPresentCount()),
      previousPrograms_(kovo::video::GetLinkedProgramCount()) {}

void FrameCostRecorder::AfterFrame() {
  host_.WaitForDrawing();
  const std::clock_t cpu = std::clock();
  const auto wall = std::chrono::steady_clock::now();
  const double mainCpu = kovo::platform::GetThreadCpuMs();
  const uint64_t programs = kovo::video::GetLinkedProgramCount();
  const GameState* top = GameStateStack::Get().Top();
  FrameCost cost;
  cost.cpuMs = 1000.0 * static_cast<double>(cpu - previousCpu_) / CLOCKS_PER_SEC;
  cost.wallMs = std::chrono::duration<double, std::milli>(wall - previousWall_).count();
  cost.state = top != nullptr ? top->GetName() : "";
  cost.mainCpuMs = mainCpu - previousMainCpu_;
  cost.programsLinked = programs - previousPrograms_;
  if (host_.GetPresentCount() != previousPresents_) {
    const kovo::host::ScriptedHost::PresentStamp& present = host_.GetLastPresent();
    cost.presented = true;
    cost.presentWallMs = std::chrono::duration<double, std::milli>(present.wall - previousPresent_.wall).count();
    cost.presentCpuMs = present.processCpuMs - previousPresent_.processCpuMs;
    previousPresent_ = present;
    previousPresents_ = host_.GetPresentCount();
  }
  costs_.push_back(std::move(cost));
  previousCpu_ = cpu;
  previousWall_ = wall;
  previousMainCpu_ = mainCpu;
  previousPrograms_ = programs;
}

bool FrameCostRecorder::Write(const std::string& path) const {
  std::string text;
  char line[240];
  for (size_t i = 0; i < costs_.size(); ++i) {
    const FrameCost& cost = costs_[i];
    char presentWall[32] = "-";
    char presentCpu[32] = "-";
    if (cost.presented) {
      std::snprintf(presentWall, sizeof(presentWall), "%.3f", cost.presentWallMs);
      std::snprintf(presentCpu, sizeof(presentCpu), "%.3f", cost.presentCpuMs);
    }
    std::snprintf(line, sizeof(line), "%zu %.3f %.3f %s %.3f %s %s %llu\n", i + 1, cost.cpuMs, cost.wallMs,
                  cost.state.empty() ? "-" : cost.state.c_str(), cost.mainCpuMs, presentWall, presentCpu,
                  static_cast<unsigned long long>(cost.programsLinked));
    text += line;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (file != nullptr && std::fclose(file) != 0) written = false;
  if (!written) std::fprintf(stderr, "game: the frame times could not be written to %s\n", path.c_str());
  return written;
}

}  // namespace kovo::running
