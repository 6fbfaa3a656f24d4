// The tournaments beside plain baselines: the friend and world prize walks over a table of 200
// groups beside JsonCpp visiting the same members alone, MakeWeekKey beside gmtime_r and snprintf,
// and ComputeResult over 500 friends' answers (in microseconds).

#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdio>
#include <string>
#include <vector>

#include "game/profile/player_profile.h"

namespace {

// Table builds one JsonCpp document for the prize walks and the visiting baseline, and the
// benchmarks prepare their input before the timed loop, so that building it is not measured. The
// two prize walks differ in the table they get: fractional prizes for friends, larger prizes with
// a currency for the world. The last benchmark puts ManyFriends in place of the online service,
// asks for the friends' results once and then times only the computation of the result.
Json::Value Table(bool world) {
  Json::Value groups(Json::arrayValue);
  for (int g = 0; g < 200; ++g) {
    Json::Value group(Json::objectValue);
    for (const char* start : {"01_01_2013", "06_05_2013", "13_05_2013"}) {
      Json::Value block(Json::objectValue);
      // Tiers repeat every five groups, so tier 3 is in groups 3, 8, 13 and so on, 40 of the 200.
      block["nTier"] = g % 5;
      for (int p = 1; p <= 5; ++p) {
        Json::Value entry(Json::objectValue);
        entry["nPos"] = p;
        // At position 2 the world entry holds 200.0 with a currency, the friend entry 0.2 without
        // one.
        entry["prize"] = world ? 100.0 * p : 0.1 * p;
        if (world) entry["currency"] = "coins";
        block["prizes"].append(entry);
      }
      group[start].append(block);
    }
    groups.append(group);
  }
  Json::Value balancing;
  balancing[world ? "worldTournament" : "friendTournament"] = groups;
  return balancing;
}

// The baseline: every member of every group and block visited, nothing compared.
int64_t VisitAll(const Json::Value& table) {
  // For the world table this reaches 200 groups * 3 dates * 5 prizes = 3000. Returning the sum
  // gives the caller a value to keep, so the visits cannot be dropped as unused work.
  int64_t count = 0;
  for (const Json::Value& group : table) {
    for (const std::string& name : group.getMemberNames()) {
      for (const Json::Value& block : group[name]) count += static_cast<int64_t>(block["prizes"].size());
    }
  }
  return count;
}

void BM_FriendPrizeWalk(benchmark::State& state) {
  const Json::Value balancing = Table(false);
  for (auto _ : state) {
    // No group has a member with this date; the latest start in the table is 13_05_2013, so an
    // exact lookup of the week would find nothing.
    benchmark::DoNotOptimize(kovo::profile::GetFriendTournamentPrize(balancing, 3, 2, "20_05_2013"));
  }
}
BENCHMARK(BM_FriendPrizeWalk);

void BM_WorldPrizeWalk(benchmark::State& state) {
  const Json::Value balancing = Table(true);
  std::vector<kovo::profile::TournamentPrize> prizes;
  for (auto _ : state) {
    kovo::profile::GetWorldTournamentPrizes(balancing, 3, 2, "20_05_2013", &prizes);
    benchmark::DoNotOptimize(prizes.data());
  }
}
BENCHMARK(BM_WorldPrizeWalk);

void BM_JsonVisitBaseline(benchmark::State& state) {
  const Json::Value balancing = Table(true);
  for (auto _ : state) benchmark::DoNotOptimize(VisitAll(balancing["worldTournament"]));
}
BENCHMARK(BM_JsonVisitBaseline);

void BM_MakeWeekKey(benchmark::State& state) {
  int64_t time = 1369008000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kovo::profile::MakeWeekKey(time));
    time += 7919;
  }
}
BENCHMARK(BM_MakeWeekKey);

void BM_GmtimeSnprintfBaseline(benchmark::State& state) {
  // In UTC this is 20 May 2013, 00:00, the same start as in BM_MakeWeekKey. Steps of 7919 seconds,
  // about 2 h 12 min, reach a new day roughly every 11 iterations.
  time_t time = 1369008000;
  for (auto _ : state) {
    std::tm fields{};
    gmtime_r(&time, &fields);
    char text[16];
    // tm_mon counts from 0 and tm_year from 1900: the first time has 4 and 113, printed as
    // 20_05_2013. Its 10 characters and the terminator fit in the 16 bytes.
    std::snprintf(text, sizeof(text), "%02d_%02d_%04d", fields.tm_mday, fields.tm_mon + 1, fields.tm_year + 1900);
    benchmark::DoNotOptimize(std::string(text));
    time += 7919;
  }
}
BENCHMARK(BM_GmtimeSnprintfBaseline);

class ManyFriends : public kovo::profile::OfflineTournamentLinks {
 public:
  std::vector<kovo::profile::TournamentEntryPoint> GetEntryPoints() override {
    return {{"Cup", "Harbour", 1, kovo::profile::TournamentEntryPoint::kFriends, false}};
  }
  bool GetFriendCredentials(std::vector<std::string>* credentials) override {
    credentials->assign(500, "fb:friend");
    return true;
  }
  int32_t GetBatchProfiles(const std::string&, const std::string&, ProfilesDone done) override {
    std::vector<Json::Value> answers;
    for (int i = 0; i < 500; ++i) {
      Json::Value answer;
      answer["credential"] = "fb:" + std::to_string(i);
      answer["_friendsTournaments"]["Cup_Harbour_13_05_2013"]["coinsStash"] = i;
      answer["_friendsTournaments"]["Cup_Harbour_13_05_2013"]["bestScore"] = i * 3;
      answers.push_back(answer);
    }
    // Runs before this method returns, so no answer is left pending when the call ends.
    done(answers);
    return 0;
  }
};

void BM_ComputeResult500Friends(benchmark::State& state) {
  // Declared before the profile that is given its address, so it is destroyed after the profile.
  ManyFriends links;
  kovo::profile::PlayerProfile profile;
  profile.SetTournamentLinks(&links);
  profile.GetFriendTournaments().RequestFriendResults("Cup_Harbour_13_05_2013");
  for (auto _ : state) {
    int32_t position = 0, prize = 0;
    benchmark::DoNotOptimize(profile.GetFriendTournaments().ComputeResult("Cup_Harbour_13_05_2013", &position, &prize));
  }
}
BENCHMARK(BM_ComputeResult500Friends)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
