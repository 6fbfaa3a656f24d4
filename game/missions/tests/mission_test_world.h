/*
 * Runs a real quest manager against a scripted game, so that a test can set what the manager sees
 * and read back what it does. A test builds a JSON configuration from quest specs and hands it to
 * Missions, which installs it, loads the manager and drives it in fixed steps. During a step the
 * manager reads the world's public fields through the getters, which leave no record, and its
 * commands are added to one list in call order. The configuration is process-wide state, so two
 * Missions must not be alive at once.
 */
#pragma once

// The world the missions tests run the quest manager in: the profile, a scripted race (the
// gameplay state's sub-state, the police chase's phases, the score keeper's counts and run
// statistics, the player's car, the sequencer's checkpoints and newest chunk) and recording HUD,
// game states, music, CRM queue, leaderboards, achievements, tutorial manager and tracking. Every
// call out of the manager is written to calls as one line.

#include <json/reader.h>
#include <json/value.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "game/missions/quest_manager.h"
#include "game/missions/quest_world.h"
#include "game/missions/tutorial_manager.h"
#include "game/profile/player_profile.h"
#include "game/online/online_game_config.h"
#include "game/profile/race_stats.h"

namespace mission_test {

// A JSON file of the outside checks' tools; false (with the reader's errors on stderr) when it does
// not parse.
inline bool ReadJsonFile(const char* path, Json::Value* value) {
  // A file that can't be opened yields no bytes, and the parser refuses empty text, so this case
  // ends in false too.
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  // The parser takes a begin and an end pointer, so the text needs a named string that lives
  // through the call.
  const std::string bytes = text.str();
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(bytes.data(), bytes.data() + bytes.size(), value, &errors)) {
    std::fprintf(stderr, "%s: %s\n", path, errors.c_str());
    return false;
  }
  return true;
}

// Commands record their line and in general change nothing: after StopChase, chaseActive stays as
// the test set it. The exceptions are SetGameplaySubState, whose value the getter then returns,
// and PickCheckpoint, which removes the checkpoint. A test that needs another reaction sets the
// fields itself between steps.
class ScriptedWorld : public QuestWorld {
 public:
  bool IsGameplayOnTop() override { return gameplayOnTop; }
  int32_t GetGameplaySubState() override { return subState; }
  void SetGameplaySubState(int32_t value) override {
    Record("substate " + std::to_string(value));
    subState = value;
  }
  void PushLoadingState(const char* library, const char* level, int32_t nextState) override {
    Record(std::string("push loading ") + library + " " + level + " " + std::to_string(nextState));
  }
  void PushPauseState() override { Record("push pause"); }
  void RequestPopState() override { Record("pop"); }
  void SetGamePaused(bool paused) override { Record(paused ? "pause" : "unpause"); }
  void SetNormalTimeSpeed() override { Record("normal speed"); }
  void EndLevelRace() override { Record("end race"); }

  bool IsChaseActive() override { return chaseActive; }
  int32_t GetChasePhase() override { return chasePhase; }
  int32_t GetChaseSubPhase() override { return chaseSubPhase; }
  void StopChase() override { Record("stop chase"); }

  // Points at the world's own field, so counts that a test changes between steps are seen without
  // another call.
  const RaceStats* GetRunStats() override { return &stats; }
  int32_t GetAerialRunTotal() override { return aerialTotal; }
  int32_t GetDestructionRunTotal() override { return destructionTotal; }
  uint32_t ComputeDistanceCoins() override { return distanceCoins; }
  void AnnounceCombo() override { Record("combo"); }

  bool HasPlayerCar() override { return playerCar; }
  // The null check matters because playerEntity is null by default; without it a null car would
  // pass as the player's.
  bool IsPlayerCar(RacerEntity* car) override { return car != nullptr && car == playerEntity; }
  bool IsPlayerInGear() override { return inGear; }
  int32_t GetPlayerMotionState() override { return motionState; }
  float GetSpeed(RacerEntity* car) override {
    (void)car;
    return carSpeed;
  }
  bool HasDoubleBills() override { return doubleBills; }
  bool HasPlayerHitSomething() override { return hitSomething; }
  void StopPlayerRacer() override { Record("stop racer"); }
  void ShutDownPlayerCarEffects() override { Record("car effects off"); }
  void PlayVoice(const char* line, bool getawayQuest) override {
    Record(std::string("voice ") + line + (getawayQuest ? " getaway" : ""));
  }

  bool HasCheckpoint() override { return !checkpoints.empty(); }
  float GetNextCheckpointDistance() override { return checkpoints.empty() ? 0.0f : checkpoints.front(); }
  // Call it while HasCheckpoint is true, as pop_front needs a non-empty deque. The next entry then
  // becomes the distance reported, and the same checkpointSeconds is returned for whichever
  // checkpoint is picked.
  float PickCheckpoint() override {
    checkpoints.pop_front();
    Record("checkpoint");
    return checkpointSeconds;
  }
  // Without a chunk the outputs are left untouched, so the caller must test the result before it
  // reads them.
  bool GetNewestChunk(float* length, int32_t* index) override {
    if (!hasChunk) return false;
    *length = chunkLength;
    *index = chunkIndex;
    return true;
  }
  // Both distances are cut to whole numbers in the line, 12.9 to 12.
  void RequestFinishEvent(float from, float to) override {
    Record("finish " + std::to_string(static_cast<int>(from)) + " " + std::to_string(static_cast<int>(to)));
  }

  void HudCall(const char* function) override { Record(std::string("hud ") + function); }
  void HudMissionCall(const char* function) override { Record(std::string("hud ") + function); }
  void HudEndTimeTournament(const TournamentContinueOffer& offer) override {
    Record("hud OnEndTimeTournament " + offer.storeItem);
  }
  void HudAddCoins(int32_t coins) override { Record("hud AddCoins " + std::to_string(coins)); }
  void HudAddCash(int32_t cash) override { Record("hud AddCash " + std::to_string(cash)); }

  bool IsMusicYielded() override { return musicYielded; }
  void PlayDebriefMusic(bool won) override { Record(won ? "music win" : "music lose"); }

  std::string GetSelectedCarName() override { return selectedCar; }
  // Perks are not scripted by a field: they come from OnlineGameConfig, where a test has to set
  // them after Missions is built, because its constructor clears them.
  float GetCarPerk(int32_t perk, float fallback) override { return OnlineGameConfig::GetCurrentCarPerkValue(perk, fallback); }

  // success has three states: negative adds nothing to the line, 0 adds false and a positive value
  // true. For mission q and success 1 the line ends in "q true".
  void PushCrmEvent(const char* event, const kovo::String& mission, int32_t success) override {
    Record(std::string("crm ") + event + " " + mission.c_str() + (success < 0 ? "" : success ? " true" : " false"));
  }
  bool IsInClan() override { return inClan; }
  void PostLeaderboardScore(const std::string& name, float score, int32_t stars) override {
    Record("post " + name + " " + std::to_string(static_cast<int64_t>(score)) + " " + std::to_string(stars));
  }
  bool HasFriendsLeaderboard(const std::string& name) override {
    (void)name;
    return friendsLeaderboardExists;
  }
  void ApplyItemGift(const std::string& item) override { Record("gift " + item); }
  void UnlockAchievement(int32_t index) override { Record("achievement " + std::to_string(index)); }

  bool IsTutorialRunning() override { return tutorialRunning; }
  void OnTutorialQuestCompleted(Quest* quest) override { Record(std::string("tutorial completed ") + quest->questId.c_str()); }
  void OnTutorialQuestFailed(Quest* quest) override { Record(std::string("tutorial failed ") + quest->questId.c_str()); }

  void TrackMissionEntryCost(Quest* quest) override { Record(std::string("track cost ") + quest->questId.c_str()); }
  void TrackRaceStart() override { Record("track race start"); }
  void TrackLadderProgress() override { Record("track ladder"); }

  void Record(const std::string& line) { calls.push_back(line); }
  // The recorded lines that begin with prefix.
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> lines;
    for (const std::string& line : calls) {
      // A line shorter than the prefix does not match, and an empty prefix returns all the lines.
      if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
    }
    return lines;
  }

  std::vector<std::string> calls;
  bool gameplayOnTop = true;
  int32_t subState = 2;
  bool chaseActive = false;
  int32_t chasePhase = 0;
  int32_t chaseSubPhase = 0;
  RaceStats stats;
  int32_t aerialTotal = 0;
  int32_t destructionTotal = 0;
  uint32_t distanceCoins = 0;
  bool playerCar = true;
  RacerEntity* playerEntity = nullptr;
  bool inGear = true;
  int32_t motionState = 0;
  float carSpeed = 0.0f;
  bool doubleBills = false;
  bool hitSomething = false;
  std::deque<float> checkpoints;
  float checkpointSeconds = 0.0f;
  bool hasChunk = false;
  float chunkLength = 100.0f;
  int32_t chunkIndex = 0;
  bool musicYielded = false;
  std::string selectedCar;
  bool inClan = false;
  bool friendsLeaderboardExists = false;
  bool tutorialRunning = false;
};

// The configuration's quest member and its reward record, written as the tests need them.
struct QuestSpec {
  // The defaults let a test write just the leading values, but the order counts: {"q", "High
  // Score", 0, 1, 0, 2} is amount 0, time 1, distance 0 and tier 2.
  QuestSpec(std::string id, std::string objective = "", float amount = 0.0f, float time = 0.0f, float distance = 0.0f,
            uint32_t tier = 1, std::string next = "", std::string intention = "", float objAmount2 = 0.0f,
            float objAmount3 = 0.0f)
      : id(std::move(id)), objective(std::move(objective)), amount(amount), time(time), distance(distance), tier(tier),
        next(std::move(next)), intention(std::move(intention)), objAmount2(objAmount2), objAmount3(objAmount3) {}
  std::string id;
  std::string objective;  // "objective1"; empty: none
  float amount;
  float time;
  float distance;
  uint32_t tier;
  std::string next;  // "questUnlocked"
  std::string intention;
  float objAmount2;
  float objAmount3;
};

// Writes the quest's list entry alone; the numbers go to its reward record in Config. Empty texts
// leave their member out, so the manager meets a missing member and not an empty one.
inline Json::Value QuestMember(const QuestSpec& spec) {
  Json::Value quest(Json::objectValue);
  quest["questId"] = spec.id;
  quest["tierLv"] = spec.tier;
  if (!spec.objective.empty()) quest["objective1"] = spec.objective;
  if (!spec.next.empty()) quest["questUnlocked"] = spec.next;
  if (!spec.intention.empty()) quest["designIntention"] = spec.intention;
  return quest;
}

// A configuration of the quests in order, with their rewards' objective numbers.
inline Json::Value Config(const std::vector<QuestSpec>& quests) {
  Json::Value root(Json::objectValue);
  Json::Value list(Json::arrayValue);
  for (const QuestSpec& spec : quests) {
    list.append(QuestMember(spec));
    // Indexing creates the objects on the way. Ids should differ: a repeated one would add a
    // second quest to the list but overwrite the first one's numbers.
    Json::Value& objectives = root["questReward"][spec.id]["objectives"];
    objectives["objAmount1"] = spec.amount;
    objectives["time"] = spec.time;
    objectives["distance"] = spec.distance;
    objectives["objAmount2"] = spec.objAmount2;
    objectives["objAmount3"] = spec.objAmount3;
  }
  root["quests"] = list;
  return root;
}

// The manager over the world and a profile, with the configuration installed and loaded.
struct Missions {
  // The configuration, the cleared perks and the clock are in place before the manager is built
  // and loaded. The fixed clock makes results that depend on the date repeatable. Without an
  // argument the root is null and holds no quests.
  explicit Missions(Json::Value root = Json::Value()) {
    OnlineGameConfig::SetRoot(std::move(root));
    OnlineGameConfig::ClearCurrentCarPerks();
    profile.SetClock(1700000000);
    manager = std::make_unique<QuestManager>(world, profile);
    manager->Load(1);
  }
  ~Missions() {
    // The manager goes first, while the configuration, the world and the profile still exist. The
    // empty root then keeps this test's quests out of the next one.
    manager.reset();
    OnlineGameConfig::SetRoot(Json::Value());
    OnlineGameConfig::ClearCurrentCarPerks();
  }
  // Fixed steps of 20 ms.
  void Steps(int count) {
    for (int i = 0; i < count; ++i) manager->Update(20);
  }
  Quest* Start(const char* id) {
    Quest* quest = manager->FindQuest(kovo::String(id));
    manager->StartQuest(quest);
    // Drops the lines of loading and starting, so a test sees what happens after the start.
    world.calls.clear();
    return quest;
  }

  // The world and the profile are declared before the manager, which is built over them, so they
  // also outlive it.
  ScriptedWorld world;
  kovo::profile::PlayerProfile profile;
  std::unique_ptr<QuestManager> manager;
};

// The tutorials' game-state side: no state follows loading and no race waits to start.
class QuietTutorialLinks : public TutorialGameLinks {
 public:
  bool IsInClan() override { return false; }
  bool IsContentPackEnabled() override { return false; }
  bool SetStateAfterLoading(int32_t) override { return false; }
  // Unlike the scripted world's commands, these leave no record, so a test can't check for them
  // here.
  void SetIntroPaused(bool) override {}
  bool IsWaitingForRaceStart() override { return false; }
  void SetRaceIntro(bool, bool) override {}
  void ShowRateThisGame() override {}
  void TrackTutorialStep(const std::string&, int32_t) override {}
  void TrackMissionPlayed(int32_t) override {}
};

}  // namespace mission_test
