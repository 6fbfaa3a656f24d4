// Serves the live tuning port the way the game's frame does, for a tuning tool to talk to:
// prints "port <n>" once listening, then one update a millisecond until the seconds given pass.
// Arguments: the seconds to run, the folder of the debug document.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/clock.h"
#include "libs/gameoptions/debug_reporter.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <seconds> <debug folder/>\n", argv[0]);
    return 2;
  }
  const uint64_t endUs = kovo::GetTickUs() + static_cast<uint64_t>(std::atof(argv[1]) * 1e6);
  gameoptions::CContentProvider values;
  values.SetInt("Bloom_Hue", 360);
  gameoptions::Utils::CColorMatrixManager effects(values);
  effects.AddEffect("Bloom");
  gameoptions::CDebugReporter reporter(values, &effects, argv[2]);
  reporter.Switches().SetBool(gameoptions::keys::kEnableRealtimeServer, true);
  reporter.SetServer(std::make_unique<gameoptions::LiveTuningServer>(0));
  if (!reporter.GetServer()->GetBoundPort()) return 1;
  std::printf("port %u\n", reporter.GetServer()->GetBoundPort());
  std::fflush(stdout);
  uint64_t slowestUs = 0;
  while (kovo::GetTickUs() < endUs) {
    const uint64_t startUs = kovo::GetTickUs();
    reporter.Update();
    const uint64_t spentUs = kovo::GetTickUs() - startUs;
    if (spentUs > slowestUs) slowestUs = spentUs;
    std::fflush(stdout);
    usleep(1000);
  }
  std::printf("slowest update %llu us\n", static_cast<unsigned long long>(slowestUs));
  return 0;
}
