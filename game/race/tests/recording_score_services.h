/*
 * Plain recorders take the place of the score keeper's two interfaces, so a test can drive the
 * keeper and then compare what came out of it. Calls such as DisplayCombo, PlaySound or AddNitro
 * append to public vectors in call order, while questions such as IsQuestEnded or GetSpeed are
 * answered from public fields the test sets beforehand. Nothing here clears a record, so a test
 * that needs an empty one makes a new object.
 */
#pragma once

// Recording stand-ins for what the score keeper talks to: the HUD, sounds, texts, the mission and
// the perks (ScoreServices), and the player's car (ScorePlayer). Shared by the score and stunt tests.

#include <map>
#include <string>
#include <vector>

#include "game/race/score_keeper.h"

// The arguments of one DisplayCombo call. The record is filled by position from a braced list, so
// the members must stay in the order of the parameters.
struct ComboShown {
  int32_t aerial, ability, destruction;
  float score, multiplier;
  bool ending;
  int32_t reason;
};

// Keeps four of the seven DisplayMessage arguments; the unnamed parameters are dropped, so a test
// cannot check them here.
struct MessageShown {
  std::string kind, text, amount;
  int32_t rating;
};

class RecordingScoreServices : public ScoreServices {
 public:
  std::vector<ComboShown> combos;
  std::vector<MessageShown> messages;
  std::vector<std::string> voices;  // "line" or "line@car"
  std::vector<std::string> sounds;
  std::vector<int32_t> trackerStatistics;
  // Perk values by perk id. An id that is not in the map gives the caller its own fallback, so a
  // test sets only the perks it is about.
  std::map<int32_t, float> perks;
  bool questEnded = false;
  bool voicePlaying = false;
  int32_t merged = 0;
  std::vector<std::string> boostItems;
  // Holds the latest offer only. The -1 start lets a test tell "never offered" from an offer of 0.
  float topSpeedOffered = -1.0f;

  void DisplayCombo(int32_t aerial, int32_t ability, int32_t destruction, float score, float multiplier, bool ending,
                    int32_t reason) override {
    combos.push_back({aerial, ability, destruction, score, multiplier, ending, reason});
  }
  void DisplayMessage(const char* kind, int32_t, const std::string& text, const std::string& amount, const char*,
                      int32_t, int32_t rating) override {
    messages.push_back({kind, text, amount, rating});
  }
  // The brackets show that a text went through the lookup: "STR_STUNT_360" comes back as
  // "<STR_STUNT_360>", which a raw id would not match.
  std::string GetText(const char* id) override { return std::string("<") + id + ">"; }
  void PlayVoice(const char* line, bool atCar) override { voices.push_back(std::string(line) + (atCar ? "@car" : "")); }
  void PlaySound(const char* event) override { sounds.push_back(event); }
  // Only the "voice" group can be playing; any other group is reported silent even with the flag
  // set.
  bool IsGroupPlaying(const char* group) override { return voicePlaying && std::string(group) == "voice"; }
  bool IsQuestEnded() override { return questEnded; }
  float GetCarPerkValue(int32_t perk, float fallback) override {
    const auto found = perks.find(perk);
    return found != perks.end() ? found->second : fallback;
  }
  void OnStatisticChanged(int32_t statistic) override { trackerStatistics.push_back(statistic); }
  int32_t MergeRunIntoProfile(const RaceStats&) override { return ++merged; }
  void OfferTopSpeed(float kmh) override { topSpeedOffered = kmh; }
  // The fixed 7 differs from the 0 of a boost that was not set, so a test can see this result
  // passed on to the caller.
  int32_t UseBoostItem(const char* name) override {
    boostItems.push_back(name);
    return 7;
  }
};

class FakeScorePlayer : public ScorePlayer {
 public:
  // With a top speed of 200 and a speed of 0, a new car is not counted as driving at its top speed
  // until a test raises its speed.
  float distance = 0.0f, speed = 0.0f, topSpeed = 200.0f;
  bool nitro = false, drifting = false, drafting = false, comboExtender = false;
  int32_t motionState = 0;
  // Pairs of amount and force flag, in call order.
  std::vector<std::pair<float, bool>> nitroAdded;
  std::vector<float> healthChanges;
  std::vector<std::string> actions;

  float GetDistanceTravelled() const override { return distance; }
  bool IsNitroActive() const override { return nitro; }
  float GetSpeed() const override { return speed; }
  float GetTopSpeed() const override { return topSpeed; }
  int32_t GetMotionState() const override { return motionState; }
  bool IsDrifting() const override { return drifting; }
  bool IsDrafting() const override { return drafting; }
  bool IsComboExtenderActive() const override { return comboExtender; }
  void AddNitro(float amount, bool force) override { nitroAdded.push_back({amount, force}); }
  void ChangeHealth(float amount) override { healthChanges.push_back(amount); }
  void CollectNitroPickup() override { actions.push_back("nitro"); }
  void CollectPulsePickup() override { actions.push_back("pulse"); }
  void CollectRagePickup() override { actions.push_back("rage"); }
};

// Rewards with a distinct number in every slot: nitro 1 to 12 and coins 101 to 112, in slot order.
inline StuntRewards DistinctRewards() {
  // The two ranges do not overlap, so a mixed-up slot or table shows in the number: 104 can only
  // be coins[3]. The loop is bounded by the nitro table, so the coin table must be at least as
  // long.
  StuntRewards rewards;
  for (size_t i = 0; i < rewards.nitro.size(); ++i) {
    rewards.nitro[i] = static_cast<float>(i + 1);
    rewards.coins[i] = static_cast<float>(101 + i);
  }
  return rewards;
}
