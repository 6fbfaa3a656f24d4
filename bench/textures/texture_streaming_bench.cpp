// Streaming 50 mipmapped textures to full resolution at the application's streaming rate
// (16 MiB and 15 jobs per second) on a headless OpenGL ES context with the loading worker
// sharing it: the time until every texture is at level 0 and the worst frame of the main thread.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/task_manager.h"
#include "engine/stream/stream_mgr.h"
#include "engine/video/gl_state_cache.h"
#include "engine/video/texture_loader.h"
#include "host/egl_display.h"

namespace {

using namespace kovo;

// A global because ResolveProc is handed over as a plain function pointer and cannot carry the
// display with it. It must be set before the resolver or SharedContexts is used.
host::EglDisplay* g_display = nullptr;
void* ResolveProc(const char* name) { return g_display->GetProcAddress(name); }

class SharedContexts : public TaskContextProvider {
 public:
  explicit SharedContexts(void* main) : main_(main) {}
  void* CreateSharedContext() override { return g_display->CreateContext(main_); }
  // The state cache is switched along with the context, so it does not go on describing the
  // previous one. A null context is passed to the display only.
  void SetCurrentContext(void* context) override {
    g_display->MakeCurrentSurfaceless(context);
    if (context) video::GLStateCache::MakeCurrent(context);
  }
  void DestroyContext(void* context) override { g_display->DestroyContext(context); }

 private:
  void* main_;
};

// Writes the lowest byte first: 512 becomes 00 02 00 00. The vector must already reach offset + 3.
void Put32(std::vector<uint8_t>& out, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[offset + i] = uint8_t(value >> (8 * i));
}

// A 512 x 512 RGBA4444 PVR version 3 file with its full mip chain.
std::vector<uint8_t> MakeTextureFile(uint8_t fill) {
  std::vector<uint8_t> file(52, 0);
  Put32(file, 0, 0x03525650);
  Put32(file, 8, 'r' | ('g' << 8) | ('b' << 16) | (uint32_t('a') << 24));
  // Four bits for each of the four channels make two bytes per pixel, which is the factor 2 in the
  // level sizes below.
  Put32(file, 12, 0x04040404);
  Put32(file, 24, 512);
  Put32(file, 28, 512);
  Put32(file, 32, 1);
  Put32(file, 36, 1);
  Put32(file, 40, 1);
  // Must match the loop below, which appends ten levels with sides 512, 256, 128 and so on down to
  // 1.
  Put32(file, 44, 10);
  for (uint32_t side = 512;; side /= 2) {
    file.insert(file.end(), size_t(side) * side * 2, fill);
    // Leaves after the 1 x 1 level has been added. The levels come to 699,050 bytes, so a file
    // with its 52-byte header has 699,102.
    if (side == 1) break;
  }
  return file;
}

void StreamFiftyTextures(benchmark::State& state) {
  // The display and the context are static, so a repeated call of this function uses them again.
  static host::EglDisplay display;
  std::string why;
  static void* mainContext = nullptr;
  if (!mainContext) {
    if (!display.OpenSurfaceless(&why) || !(mainContext = display.CreateContext(nullptr)) ||
        !display.MakeCurrentSurfaceless(mainContext)) {
      state.SkipWithError("no EGL display");
      return;
    }
    g_display = &display;
    video::GLStateCache::SetProcResolver(ResolveProc);
    video::GLStateCache::MakeCurrent(mainContext);
  }
  const std::string folder = (std::filesystem::temp_directory_path() / ("kovo-stream-bench-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(folder);
  for (int i = 0; i < 50; ++i) {
    const std::vector<uint8_t> bytes = MakeTextureFile(uint8_t(i));
    std::ofstream(folder + "/t" + std::to_string(i) + ".pvr", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  auto factory = stream::StreamMgr::GetInstance().Mount(folder.c_str(), "*");
  SharedContexts contexts(mainContext);
  // Declared after contexts and so destroyed before it, which keeps the provider alive as long as
  // the manager. The provider is set before Start so that it is in place when the workers begin.
  TaskMgr tasks;
  tasks.SetContextProvider(&contexts);
  tasks.Start();

  double worstFrameMs = 0, totalMs = 0;
  for (auto _ : state) {
    video::TextureLoader& loader = video::TextureLoader::GetInstance();
    loader.SetStreamingEnabled(true);
    // By this rate alone, the 34,955,100 bytes of the fifty files take about 2.1 s, and fifty jobs
    // at 15 per second about 3.3 s.
    loader.SetStreamingRate(16777216, 15);
    std::vector<video::TextureResourcePtr> textures;
    for (int i = 0; i < 50; ++i) textures.push_back(loader.Get(String::Format("t%d.pvr", i)));
    // The clock starts after the Get calls, so their cost is in neither figure.
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      const auto frameStart = std::chrono::steady_clock::now();
      for (auto& t : textures)
        if (t) t->Touch(0);
      loader.UpdateStreaming();
      loader.Update();
      // Taken before the sleep, so the 16 ms pause does not count towards the worst frame. It does
      // count towards the total time.
      const double frameMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - frameStart).count();
      worstFrameMs = std::max(worstFrameMs, frameMs);
      // A null texture counts as done, otherwise the loop could not end.
      const bool done = std::all_of(textures.begin(), textures.end(), [](auto& t) { return !t || t->GetLod() == 0; });
      if (done) break;
      TaskMgr::SleepMs(16);
    }
    totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The handles are released before the loader unloads and is destroyed, so none held here
    // outlives it.
    textures.clear();
    loader.UnloadAll();
    video::TextureLoader::DestroyInstance();
  }
  state.counters["ms to full resolution"] = totalMs / double(state.iterations());
  state.counters["worst frame ms"] = worstFrameMs;
  tasks.SetContextProvider(nullptr);
  // Unmounted before the folder is deleted, so the stream manager has no mount left on a folder
  // that is gone.
  stream::StreamMgr::GetInstance().Unmount(factory);
  std::filesystem::remove_all(folder);
}
// One iteration is a complete streaming run of several hundred frames at most rates, so the count
// is fixed instead of being left to the library.
BENCHMARK(StreamFiftyTextures)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
