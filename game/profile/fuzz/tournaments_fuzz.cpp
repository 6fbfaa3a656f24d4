// The tournaments' outside data: the input is one JSON text read as the "tournamentBalancing"
// section (both prize walks, the weekly and friend awards over it), as the saved "_league",
// "_weeklyChallenges" and "_friendsTournaments", and as the friends' batch-profile answers (its
// elements or members). Every record must read, score and build its document again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/profile/player_profile.h"
#include "game/profile/profile_save_files.h"

namespace {

// Runs the prize readers over the input alone, then builds a profile with that input as its
// balancing and as its friends' answers. The sources are set before Load, and the separate Load
// calls come after it, so the input's records replace what the profile loaded itself. Runs are
// then added, friends' results requested and a pending award paid on that state. Two traps guard
// the amounts: neither a computed prize nor the coin balance may go below zero.
class MemoryFiles : public kovo::profile::ProfileSaveFiles {
 public:
  int32_t Read(Json::Value*) override { return -16; }
  int32_t Write(bool, const std::string&, const std::string&) override { return 0; }
  void Delete() override {}
};

class InputLinks : public kovo::profile::OfflineTournamentLinks {
 public:
  bool IsStandardProfileLoaded() override { return true; }
  std::vector<kovo::profile::TournamentEntryPoint> GetEntryPoints() override {
    // One entry point of each type; the Friends one goes with the Cup_Harbour keys used further
    // down.
    return {{"Cup", "Harbour", 1, kovo::profile::TournamentEntryPoint::kFriends, false},
            {"Tour", "Harbour", 1, kovo::profile::TournamentEntryPoint::kWorld, false}};
  }
  bool GetFriendCredentials(std::vector<std::string>* credentials) override {
    *credentials = {"fb:a", "fb:b"};
    return true;
  }
  int32_t GetBatchProfiles(const std::string&, const std::string&, ProfilesDone done) override {
    std::vector<Json::Value> answers;
    if (input.isArray() || input.isObject()) {
      // Iterating an object yields its member values, so arrays and objects both become a list of
      // answers; any other input answers with an empty list.
      for (const Json::Value& answer : input) answers.push_back(answer);
    }
    done(answers);
    return 0;
  }
  Json::Value input;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Json::Value input;
  if (!kovo::profile::ParseProfileDocument(std::string(reinterpret_cast<const char*>(data), size), &input)) return 0;
  std::vector<kovo::profile::TournamentPrize> prizes;
  for (int32_t position : {0, 1, 2, 3}) {
    for (int32_t tier : {0, 1, 2}) {
      // The last text is no date at all, which the week lookup must stand as well.
      for (const char* week : {"13_05_2013", "01_01_2030", "x"}) {
        kovo::profile::GetFriendTournamentPrize(input, position, tier, week);
        kovo::profile::GetWorldTournamentPrizes(input, position, tier, week, &prizes);
      }
    }
  }
  MemoryFiles files;
  InputLinks links;
  links.input = input;
  Json::Value config;
  config["tournamentBalancing"] = input;
  kovo::profile::PlayerProfile profile;
  profile.SetSaveFiles(&files);
  profile.SetConfigSource([&config] { return &config; });
  profile.SetTournamentLinks(&links);
  profile.Load();
  // A fixed clock keeps the outcome for an input independent of when the run happens.
  profile.SetClock(1369008000);
  profile.GetLeague().Load(input);
  profile.GetWeeklyChallenges().Load(input);
  profile.GetFriendTournaments().Load(input);
  profile.SetXp(5000);
  profile.GetLeague().GetCurrentLeaguePoints();
  profile.GetLeague().OnRaceEnd();
  profile.GetWeeklyChallenges().OnRaceEnd();
  profile.GetInventory().Update(16);
  // Full keys: the first splits at the third "_" from the end into "Cup_Harbour" and "13_05_2013".
  for (const char* key : {"Cup_Harbour_13_05_2013", "Cup_Harbour_06_05_2013"}) {
    kovo::profile::FriendTournament& record = profile.GetFriendTournaments().FindOrCreate(key);
    record.AddRun(7, 9);
    // The links answer within this call, so the results can already be in when ComputeResult asks.
    profile.GetFriendTournaments().RequestFriendResults(key);
    // Starting from 0 lets a result that is not ready pass the check below.
    int32_t position = 0, prize = 0;
    profile.GetFriendTournaments().ComputeResult(key, &position, &prize);
    if (prize < 0) __builtin_trap();
  }
  // Takes the entry key without the week, unlike the calls above.
  profile.GetFriendTournaments().ApplyPendingAward("Cup_Harbour");
  if (profile.GetInventory().GetCoins() < 0) __builtin_trap();
  Json::Value document;
  profile.BuildJson(document);
  return 0;
}
