// What the inbox and its push stream cost over what they stand on, each pair in one benchmark with
// its ratio ours / baseline (bench/common/paired.h): a load of 500 inbox items (payload parsed,
// body decoded, duplicates skipped, messages made) against a plain Json::Reader parse and Base64
// decode of the same payloads; and 10,000 pushed texts through the stream's queue to the game
// thread's parse and dispatch against a mutex-guarded std::deque carrying the same texts.

#include <benchmark/benchmark.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "libs/ostrum/source/ostrum_request.h"
#include "libs/zkwebtools/json.h"
#include "social_framework/inbox.h"
#include "social_framework/inbox_stream.h"
#include "social_framework/utilities.h"

namespace {

using kovo::bench::Timed;

constexpr int kItems = 500;
constexpr int kEvents = 10000;

// The inbox with its answer reading open to the benchmark.
class LoadingInbox : public socialframework::InboxKesslin {
 public:
  LoadingInbox() : InboxKesslin(nullptr) {}
  void Read(const ostrum::SocialList& items) { ReadItems(items); }
  void Empty() { ClearReceived(); }
};

// 500 items of this game (the framework's product id is empty here), one in ten a duplicate id.
ostrum::SocialList MakeItems() {
  ostrum::SocialList items;
  const std::string body(120, 'x');
  for (int i = 0; i < kItems; ++i) {
    Json::Value item;
    std::string id = std::to_string(i % 10 == 9 ? i - 1 : i);
    id.insert(id.begin(), 'm');
    item["id"] = id;
    item["to"] = "facebook:1";
    item["to_deliver_on"] = "2030-01-01 00:00:00Z";
    item["payload"] = socialframework::MakeInboxPayload(
        "facebook:2", std::vector<uint8_t>(body.begin(), body.end()), "");
    items.emplace_back(item);
  }
  return items;
}

void BM_InboxLoad(benchmark::State& state) {
  const ostrum::SocialList items = MakeItems();
  LoadingInbox inbox;
  size_t sink = 0;
  const auto ours = Timed([&] {
    inbox.Empty();
    inbox.Read(items);
    sink += static_cast<size_t>(inbox.GetNumMessages());
  });
  const auto base = Timed([&] {
    for (const ostrum::BaseJsonServiceResponse& item : items) {
      Json::Value payload;
      Json::Reader reader;
      reader.parse(item.GetValue()["payload"].asString(), payload);
      const std::string body = payload["body"].asString();
      sink += socialframework::Base64Decode(body.data(), body.size()).size();
    }
  });
  kovo::bench::RunPaired(state, 4, ours, base);
  benchmark::DoNotOptimize(sink);
  state.counters["items"] = kItems;
}
BENCHMARK(BM_InboxLoad)->Iterations(30)->Unit(benchmark::kMillisecond);

int32_t Count(void* count, int32_t, const socialframework::InboxStreamMessage*) {
  ++*static_cast<size_t*>(count);
  return 0;
}

void BM_StreamHandOff(benchmark::State& state) {
  const std::vector<std::string> texts{R"({"type":"message","transport":"inbox"})",
                                       R"({"type":"message","transport":"secured"})", R"({"type":"connection"})"};
  socialframework::InboxStream stream([] { return 0u; });
  size_t dispatched = 0;
  for (const int32_t id : {socialframework::InboxStream::EVENT_CONNECTION, socialframework::InboxStream::EVENT_MESSAGE}) {
    stream.messageEvents.RegisterEventListener(id, &Count, &dispatched);
  }
  std::mutex mutex;
  std::deque<std::string> plain;
  size_t carried = 0;
  const auto ours = Timed([&] {
    for (int i = 0; i < kEvents; ++i) {
      std::string text = texts[static_cast<size_t>(i) % texts.size()];
      socialframework::InboxStream::OnStreamEvent(socialframework::InboxStream::kPushed, &text, nullptr);
    }
    stream.Update();
  });
  const auto base = Timed([&] {
    for (int i = 0; i < kEvents; ++i) {
      std::lock_guard<std::mutex> lock(mutex);
      plain.push_back(texts[static_cast<size_t>(i) % texts.size()]);
    }
    std::deque<std::string> taken;
    {
      std::lock_guard<std::mutex> lock(mutex);
      taken.swap(plain);
    }
    carried += taken.size();
  });
  kovo::bench::RunPaired(state, 1, ours, base);
  benchmark::DoNotOptimize(carried);
  state.counters["dispatched"] = static_cast<double>(dispatched);
}
BENCHMARK(BM_StreamHandOff)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
