// Profile fields of ten users, ten each, loaded through the profile-field batcher (one read per
// user and frame) against 100 reads of one field each to the same loopback storage service, with
// the main player logged in as the social framework's tests log it in. Wall time per batch of
// 100 loads, the ratio ours / baseline (bench/common/paired.h), and the requests each side made.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/common/paired.h"
#include "social_framework/game_profile.h"
#include "social_framework/tests/online/main_player_fixture.h"

namespace {

using socialframework::GameProfileEntry;
using socialframework::Loadable;
using socialframework::UserMaravel;
using ostrum::testing::OnlineService;

constexpr int kUsers = 10;
constexpr int kFields = 10;

// The main player's fixture outside a test: set up and logged in once for the benchmark.
class LoggedIn : public socialframework::MainPlayer {
 public:
  void Start() {
    SetUp();
    if (!HasFatalFailure()) LogInWithFacebook();
    OnlineService::Get().SetLocate("storage", OnlineService::Get().Base());
  }
  void Stop() { TearDown(); }
  void TestBody() override {}
  socialframework::UserManager* Users() const { return users; }
};

// Scripts `count` profile answers of every field.
void ScriptProfiles(int count) {
  std::string body = "{";
  for (int f = 0; f < kFields; ++f) body += std::string(f ? "," : "") + "\\\"f" + std::to_string(f) + "\\\":\\\"v\\\"";
  body += "}";
  std::string list = "[";
  for (int i = 0; i < count; ++i) {
    list += std::string(i ? "," : "") + "{\"path\":\"/profiles/\",\"status\":200,\"body\":\"" + body + "\"}";
  }
  OnlineService::Get().SetStoreAnswers(list + "]");
}

void BM_ProfileFieldsBatchedAgainstOneReadEach(benchmark::State& state) {
  LoggedIn fixture;
  fixture.Start();
  if (fixture.HasFatalFailure()) {
    state.SkipWithError("the player did not log in");
    return;
  }
  std::vector<UserMaravel*> users;
  for (int u = 0; u < kUsers; ++u) users.push_back(fixture.Users()->GetUserMaravel("facebook:b" + std::to_string(u)));
  size_t oursRequests = 0;
  size_t baseRequests = 0;
  bool oursFailed = false;
  bool baseFailed = false;
  const kovo::bench::TimedBatch ours = [&](int) {
    std::vector<std::unique_ptr<GameProfileEntry>> entries;
    for (UserMaravel* user : users) {
      for (int f = 0; f < kFields; ++f) entries.push_back(std::make_unique<GameProfileEntry>(user, "f" + std::to_string(f)));
    }
    ScriptProfiles(kUsers);
    const size_t before = OnlineService::Get().StoreLog().size();
    const uint64_t start = kovo::bench::WallNs();
    for (auto& entry : entries) entry->Load();
    bool pending = true;
    const uint64_t deadline = start + 10000000000ull;  // bounded: 10 s
    while (pending && kovo::bench::WallNs() < deadline) {
      socialframework::Framework::Update(0);
      pending = false;
      for (auto& entry : entries) pending = pending || entry->GetLoadState() == Loadable::LOADING;
    }
    const uint64_t took = kovo::bench::WallNs() - start;
    for (auto& entry : entries) oursFailed = oursFailed || entry->GetLoadState() != Loadable::LOADED;
    oursRequests = OnlineService::Get().StoreLog().size() - before;
    return took;
  };
  const kovo::bench::TimedBatch base = [&](int) {
    ostrum::Ostrum_Pellis* pellis = socialframework::Framework::GetPellis();
    const int32_t accountType = fixture.Users()->GetPlayer()->GetAccountType();
    ScriptProfiles(kUsers * kFields);
    const size_t before = OnlineService::Get().StoreLog().size();
    const uint64_t start = kovo::bench::WallNs();
    for (UserMaravel* user : users) {
      for (int f = 0; f < kFields; ++f) {
        ostrum::Ostrum_Pellis::ResponseList out;
        baseFailed = baseFailed || pellis->GetProfile(accountType, out, user->GetCredential(), "f" + std::to_string(f), "", 0,
                                              nullptr, nullptr) != 0;
      }
    }
    const uint64_t took = kovo::bench::WallNs() - start;
    baseRequests = OnlineService::Get().StoreLog().size() - before;
    return took;
  };
  kovo::bench::RunPaired(state, kUsers * kFields, ours, base);
  state.counters["ours_requests"] = static_cast<double>(oursRequests);
  state.counters["base_requests"] = static_cast<double>(baseRequests);
  fixture.Stop();
  if (oursFailed) state.SkipWithError("a batched load failed");
  if (baseFailed) state.SkipWithError("a read failed");
}
BENCHMARK(BM_ProfileFieldsBatchedAgainstOneReadEach)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
