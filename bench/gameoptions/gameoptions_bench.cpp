// The options library's per-frame costs against plain baselines run side by side: the tuning
// port's idle poll against one poll call on a listening socket; applying a partial packet of 100
// values against JsonCpp's parse of the same text alone.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <json/json.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "libs/gameoptions/color_matrix.h"
#include "libs/gameoptions/debug_reporter.h"
#include "libs/gameoptions/live_tuning_server.h"

namespace {

void BM_TuningPortIdlePoll(benchmark::State& state) {
  gameoptions::CContentProvider values;
  gameoptions::CDebugReporter reporter(values, nullptr, "/tmp/");
  reporter.Switches().SetBool(gameoptions::keys::kEnableRealtimeServer, true);
  reporter.SetServer(std::make_unique<gameoptions::LiveTuningServer>(0));
  for (auto _ : state) reporter.Update();
}
BENCHMARK(BM_TuningPortIdlePoll);

void BM_BaselinePollListeningSocket(benchmark::State& state) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, 4);
  for (auto _ : state) {
    pollfd entry{listener, POLLIN, 0};
    benchmark::DoNotOptimize(poll(&entry, 1, 0));
  }
  close(listener);
}
BENCHMARK(BM_BaselinePollListeningSocket);

std::string PartialPacket() {
  Json::Value root(Json::objectValue);
  root["header"]["partial"] = true;
  for (int i = 0; i < 100; ++i) root["values"]["Effect" + std::to_string(i % 4) + "_Factor" + std::to_string(i)] = 0.5 + i;
  return root.toStyledString();
}

void BM_ApplyPartialPacket(benchmark::State& state) {
  gameoptions::CContentProvider values;
  gameoptions::Utils::CColorMatrixManager effects(values);
  for (int i = 0; i < 4; ++i) effects.AddEffect("Effect" + std::to_string(i));
  gameoptions::CDebugReporter reporter(values, &effects, "/tmp/");
  const std::string packet = PartialPacket();
  // The library's messages go to the standard output; keep them out of the measurement's way.
  std::FILE* saved = stdout;
  stdout = std::fopen("/dev/null", "w");
  for (auto _ : state) benchmark::DoNotOptimize(reporter.HandlePacket(packet).code);
  std::fclose(stdout);
  stdout = saved;
}
BENCHMARK(BM_ApplyPartialPacket);

void BM_BaselineJsonCppParse(benchmark::State& state) {
  const std::string packet = PartialPacket();
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  for (auto _ : state) {
    Json::Value root;
    std::string errors;
    benchmark::DoNotOptimize(reader->parse(packet.data(), packet.data() + packet.size(), &root, &errors));
  }
}
BENCHMARK(BM_BaselineJsonCppParse);

}  // namespace

BENCHMARK_MAIN();
