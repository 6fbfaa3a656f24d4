// The outside checks' view of the quest manager. "rewards CONFIG ROWS" grants the rewards of each
// row of ROWS (a JSON array) for the quest "q" of the game configuration CONFIG and prints one line
// per row: score, stars, coins, cash, energy and experience. "design FILE" reads FILE as the
// level-design file and prints each design key in the manager's order with its slots. "cars CONFIG
// ROWS" prints for each row (a car, whether the player owns it with which upgrade levels, extra
// levels and an upgrade type) its three statistics, power, metascore, base metascore and the
// difficulty of the getaway quest "g" with that car as the player's.
#include <json/reader.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "game/missions/mission_modes.h"
#include "game/missions/tests/mission_test_world.h"
#include "game/ui/car_numbers.h"

namespace {

int Rewards(const char* configPath, const char* rowsPath) {
  Json::Value config;
  Json::Value rows;
  if (!mission_test::ReadJsonFile(configPath, &config) || !mission_test::ReadJsonFile(rowsPath, &rows)) return 1;
  for (const Json::Value& row : rows) {
    mission_test::Missions missions(config);
    for (const std::string& perk : row["perks"].getMemberNames()) {
      OnlineGameConfig::SetCurrentCarPerk(std::stoi(perk), row["perks"][perk].asFloat());
    }
    Quest* quest = missions.Start("q");
    QuestManager& m = *missions.manager;
    missions.world.distanceCoins = row["distanceCoins"].asUInt();
    missions.world.inClan = row["clan"].asBool();
    missions.world.doubleBills = row["doubleBills"].asBool();
    missions.profile.GetQuestProgress().SetStars(kovo::String("q"), row["storedStars"].asInt());
    m.Update(row["elapsedMs"].asUInt());
    for (const Json::Value& coins : row["runCoins"]) m.AddRunCoins(coins.asFloat());
    m.AddRunCash(row["runCash"].asFloat());
    m.AddRunEnergy(row["runEnergy"].asFloat());
    missions.world.stats.SetFloat(0, row["metres"].asDouble());
    quest->state = row["state"].asInt();
    const uint32_t score = m.ComputeAverageSpeedCoins();
    m.GrantRunRewards(quest);
    std::printf("%u %d %u %u %u %u\n", score, m.GetBestStars(kovo::String("q")), m.GetRewardCoins(), m.GetRewardCash(),
                m.GetRewardEnergy(), m.GetRewardXp());
  }
  return 0;
}

int Design(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  kovo::profile::PlayerProfile profile;
  mission_test::ScriptedWorld world;
  QuestManager manager(world, profile);
  manager.LoadLevelDesignText(text.str());
  for (const auto& [key, slots] : manager.GetLevelDesigns()) {
    std::printf("%s:", key.c_str());
    for (const LevelDesignEntry& slot : slots) {
      std::printf(" %s,%g,%g,%d", missions::BackgroundName(slot.bkg), static_cast<double>(slot.intS),
                  static_cast<double>(slot.intE), slot.type);
    }
    std::printf("\n");
  }
  return 0;
}

int Cars(const char* configPath, const char* rowsPath) {
  Json::Value config;
  Json::Value rows;
  if (!mission_test::ReadJsonFile(configPath, &config) || !mission_test::ReadJsonFile(rowsPath, &rows)) return 1;
  for (const Json::Value& row : rows) {
    mission_test::Missions missions(config);
    const std::string car = row["car"].asString();
    if (row["owned"].asBool()) {
      missions.profile.GetInventory().AddCar(car);
      kovo::profile::OwnedCar* owned = missions.profile.GetInventory().FindOwnedCar(car);
      for (Json::ArrayIndex i = 0; i < 3; ++i) owned->levels[i] = row["levels"][i].asInt();
    }
    missions.profile.GetInventory().SetCurrentCar(car);
    const kovo::String id(car.c_str());
    const int32_t extra = row["extra"].asInt();
    const int32_t type = row["type"].asInt();
    std::printf("%.9g %.9g %.9g %.9g %.9g %.9g %d\n", static_cast<double>(kovo::ui::ComputeCarStat(id, 0, extra, type)),
                static_cast<double>(kovo::ui::ComputeCarStat(id, 1, extra, type)),
                static_cast<double>(kovo::ui::ComputeCarStat(id, 2, extra, type)),
                static_cast<double>(kovo::ui::ComputeCarPower(id, extra, type)),
                static_cast<double>(kovo::ui::ComputeCarMetascore(id, extra, type)),
                static_cast<double>(kovo::ui::ComputeCarBaseMetascore(id)),
                GetQuestDifficulty(missions.manager->FindQuest(kovo::String("g"))));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "rewards") return Rewards(argv[2], argv[3]);
  if (argc == 3 && std::string(argv[1]) == "design") return Design(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "cars") return Cars(argv[2], argv[3]);
  std::fprintf(stderr, "usage: %s rewards CONFIG ROWS | design FILE | cars CONFIG ROWS\n", argv[0]);
  return 2;
}
