// Live-event texts from outside, each input read by every reader: as the "_Restrictions",
// "_localized_fields", reward bracket and "_EntryFee" attributes of a found event (sorted, bought,
// scored), as the configuration's "dailyChallenge" (a readied draw), and as the saved
// "_dailyEvents" and "_dailyQuestsRecords" of a profile document.

#include <cstddef>
#include <cstdint>
#include <string>

#include "game/profile/live_events.h"
#include "game/profile/player_profile.h"
#include "game/profile/profile_save_files.h"

namespace {

// Drives the live-event code of a whole profile with one input, given both raw, as attribute
// values, and parsed, as saved state and configuration. The links call back inside the request
// itself, so loads and searches finish before the calling method goes on and one run needs no
// waiting. After Load come the definition readers, the daily events and the daily challenges,
// which all work on the same profile. A run fails by crashing, or by the trap in Write when a
// document the profile wrote does not parse again.
class MemoryFiles : public kovo::profile::ProfileSaveFiles {
 public:
  int32_t Read(Json::Value* document) override {
    *document = saved;
    return saved.isObject() ? 0 : -16;
  }
  int32_t Write(bool, const std::string&, const std::string& written) override {
    Json::Value reread;
    if (!kovo::profile::ParseProfileDocument(written, &reread)) __builtin_trap();
    return 0;
  }
  void Delete() override {}
  Json::Value saved;
};

// The event service answers every load and search at once with the input's event.
class InputLinks final : public kovo::profile::OfflineLiveOpsLinks {
 public:
  void LoadEvent(const std::string& id, LoadDone done) override {
    kovo::profile::LiveEvent copy = event;
    // The id asked for replaces the input's, so the answer fits the request whichever event was
    // loaded.
    copy.id = id;
    done(kovo::profile::kEventLoaded, copy);
  }
  void SearchEvents(const std::string&, const std::string& status, SearchDone done) override {
    // Other statuses get no callback at all, not even an empty list, so their searches stay
    // unanswered.
    if (status == "started") done(kovo::profile::kEventLoaded, {event});
  }
  bool IsNetworkReachable() override { return true; }
  bool AreSocialFeaturesActive() override { return true; }
  int32_t SearchPattern(const std::string&, const std::string&) override { return 0; }
  kovo::profile::LiveEvent event;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Json::Value parsed = kovo::profile::ParseAttribute(text);
  InputLinks links;
  links.event.id = "fuzz";
  // The largest int32_t, so the event still counts as running at any earlier server time.
  links.event.end = INT32_MAX;
  links.event.status = "started";
  // One text under every name, so each reader also meets text shaped for another one.
  for (const char* key : {"_Restrictions", "_localized_fields", "_RewardBracket1", "_RewardBracket2", "_EntryFee",
                          "_ChallengeObjective"}) {
    links.event.attributes[key] = text;
  }
  MemoryFiles files;
  files.saved["_profileFormatVersion"] = kovo::profile::PlayerProfile::kFormatVersion;
  files.saved["inventory"]["coins"] = 1000;
  files.saved["_dailyEvents"] = parsed;
  files.saved["_questData"]["_dailyQuestsRecords"] = parsed;
  Json::Value config(Json::objectValue);
  config["dailyChallenge"] = parsed;
  {
    // Lives in its own block: files, links and config are handed over by pointer or reference and
    // must outlive it.
    kovo::profile::PlayerProfile profile;
    profile.SetSaveFiles(&files);
    profile.SetConfigSource([&config] { return &config; });
    profile.SetLiveOpsLinks(&links);
    profile.Load();
    const kovo::profile::EventDefinition& definitions = profile.GetEventDefinition();
    definitions.GetName(&links.event);
    definitions.GetLongDescription(&links.event);
    definitions.GetFailedRestrictions(&links.event);
    definitions.IsRestrictionMet(parsed);
    // An earlier score of -1 lies below what the league passes, which is 0 or more.
    definitions.GrantRewardBracket(&links.event, parsed, -1, 1000, "K", 1);
    profile.GetInventory().Update(16);
    profile.GetDailyEvents().OnRaceEnd();
    // Buys the first event only; with an empty list nothing is bought.
    for (const auto& event : profile.GetDailyEvents().GetPurchasableDailyEvents()) {
      profile.GetDailyEvents().PurchaseEvent(event.get());
      break;
    }
    kovo::profile::DailyChallengesMgr::ReadySetup setup;
    setup.seedText = text;
    setup.brackets[0] = parsed;
    setup.event = links.event;
    setup.leaderboard = "board";
    profile.GetDailyChallenges().SetUpReady(setup);
    profile.GetDailyChallenges().GenerateNewChallenges();
    // The second draw starts from whatever the first one left behind.
    profile.GetDailyChallenges().GenerateNewChallenges();
    profile.GetDailyChallenges().GetCurrentChallengeArray();
    profile.Flush();
  }
  return 0;
}
