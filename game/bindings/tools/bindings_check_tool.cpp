// The outside checks' view of the race HUD's class. "hud CONFIG ROWS" plays each row of ROWS (a
// JSON array: run statistics, car perks, 20 ms steps of run time, clan, quest state and run score)
// for the quest "q" of the game configuration CONFIG and prints one line per row: every run figure
// of "QF.HUD"."HUDManager" and the 25 members of its result screen, as name=value pairs. "sort
// CONFIG ROWS" gives every car of CONFIG's "cars" a showroom definition and prints for each row
// (the owned cars, an order and an ownership filter) the ids "QF.Cars"."Garage".GetCarInfoList
// lists, comma-separated.
#include <json/reader.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/bindings/game_bindings.h"
#include "game/cars/garage.h"
#include "data/writers/car_record_writer.h"
#include "game/cars/tests/car_record_set.h"
#include "game/missions/tests/mission_test_world.h"
#include "game/race/game_scoring.h"
#include "game/race/score_keeper.h"
#include "game/ui/native_packages.h"
#include "libs/flinta/action_buffer.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/player.h"

namespace {

// Each pair starts with a space because it is appended to a line already begun. A value that is
// neither boolean nor number, a string for instance, prints as undefined.
void PrintValue(const char* name, const flinta::ASValue& value) {
  if (value.kind() == flinta::ASValue::kBoolean) {
    std::printf(" %s=%s", name, value.toBool() ? "true" : "false");
  } else if (value.kind() == flinta::ASValue::kNumber) {
    // Seventeen significant digits are enough to read the same double back, so different results
    // never print alike; 0.1 comes out as 0.10000000000000001.
    std::printf(" %s=%.17g", name, value.toNumber());
  } else {
    std::printf(" %s=undefined", name);
  }
}

// Called one by one as methods without arguments; the order here is the order in the printed line.
constexpr const char* kFigures[] = {
    "GetTotalDistance", "GetMissionAverageSpeed", "GetAverageSpeedFinalScore", "GetAerealSkill",
    "GetDestructionSkill", "GetDexteritySkill", "GetDraftingSkill", "GetTotalScore", "GetMissionJumpPoints",
    "GetMissionDestructionPoints", "GetMissionAbilityPoints", "GetMissionTimeLeft"};
// Unlike the figures above, these are read as members of the one object that
// GetResultScreenRewardsInfo returns.
constexpr const char* kResultMembers[] = {
    "TotalScore", "TotalDistance", "TotalDistanceMultiplier", "AverageSpeed", "AverageSpeedFinalScore",
    "TotalAerealScore", "TotalAbilityScore", "TotalDestructionScore", "FixedRewardCoins", "FixedRewardLeaguePoints",
    "FailedMissionCoinsScorePercentage", "FailedMissionLeaguePointsPercentage", "SuccessMissionCoinsScorePercentage",
    "SuccessMissionLeaguePointsScorePercentage", "GangBonus", "CarPerkLeaguePointsBonusPercentage",
    "CarPerkCoinsBonusPercentage", "DailyBonusMutiplier", "ScoreFor2Stars", "ScoreFor3Stars", "Stars", "PreviousStars",
    "PickedCoins", "PickedPremiumCoins", "PickedEnergy"};

// The flinta player with the game's native packages, for one command's rows.
struct ToolPlayer {
  ToolPlayer() : started(flinta::initialize(&host)) {
    kovo::bindings::InstallGameBindings();
    player = new flinta::Player(flinta::playerContext());
    // The callback goes through the player member, so the player has to be assigned before the
    // packages are registered.
    RegisterNativePackages(player.get(), [this](flinta::ASPackage* package) { player->as3Engine().addPackage(package); });
  }
  // The player is released by hand because a member is destroyed only after this body, which would
  // be after the shutdown. The order undoes the constructor's steps in reverse.
  ~ToolPlayer() {
    player = nullptr;
    kovo::bindings::UninstallGameBindings();
    if (started) flinta::shutdown();
  }
  // Declared first so that it is constructed before the initializer of started passes its address
  // on, and destroyed last.
  flinta::HostInterface host;
  bool started;
  flinta::smart_ptr<flinta::Player> player;
};

// Returns 1 when a file cannot be read or the class is not found, and 0 once all rows are printed.
int Hud(const char* configPath, const char* rowsPath) {
  Json::Value config;
  Json::Value rows;
  if (!mission_test::ReadJsonFile(configPath, &config) || !mission_test::ReadJsonFile(rowsPath, &rows)) return 1;
  ToolPlayer tool;
  flinta::Player* player = tool.player.get();
  {
    flinta::ASClass* hud = player->as3Engine().getClass(flinta::String("QF.HUD"), flinta::String("HUDManager"), true);
    if (hud == nullptr) {
      std::fprintf(stderr, "no HUDManager class\n");
      return 1;
    }
    for (const Json::Value& row : rows) {
      // World, services and score keeper are built anew for each row, so distances and scores do
      // not add up from row to row.
      mission_test::Missions missions(config);
      // The keys are perk numbers written as text, and std::stoi throws on a key that is not a
      // number. A row without perks yields no names and skips the loop.
      for (const std::string& perk : row["perks"].getMemberNames()) {
        OnlineGameConfig::SetCurrentCarPerk(std::stoi(perk), row["perks"][perk].asFloat());
      }
      GameScoreServices services;
      ScoreKeeper keeper(&services);
      for (const std::string& statistic : row["stats"].getMemberNames()) {
        // Numbers written without a point are counts, the rest reals, as the score keeper keeps them.
        const Json::Value& value = row["stats"][statistic];
        // The figure goes into both the keeper's run statistics and the mission world's, so
        // whichever of the two a getter reads holds the row's value.
        for (RaceStats* stats : {&keeper.GetRunStats(), &missions.world.stats}) {
          // The JSON type decides, not the value: 3 is stored with SetInt, 3.0 with SetFloat.
          if (value.type() == Json::intValue || value.type() == Json::uintValue) {
            stats->SetInt(std::stoi(statistic), value.asInt64(), true);
          } else {
            stats->SetFloat(std::stoi(statistic), value.asDouble(), true);
          }
        }
      }
      // Started only after the perks and statistics are in place, so the quest begins with them
      // already set.
      Quest* quest = missions.Start("q");
      missions.Steps(row["steps"].asInt());
      // Clan, coins and state are set after the steps have run, so the steps do not see them. The
      // state also replaces whatever the steps led to. A field absent from the row reads as 0 or
      // false.
      missions.world.inClan = row["clan"].asBool();
      missions.world.distanceCoins = row["distanceCoins"].asUInt();
      quest->state = row["state"].asInt();
      flinta::ASEnvironment env(player);
      // The score comes straight from the mission manager, not through the script class, and opens
      // the line without a leading space.
      std::printf("score=%u", missions.manager->ComputeAverageSpeedCoins());
      for (const char* member : kFigures) {
        flinta::ASValue result;
        // The class itself is the object of the call, as these are static members and no
        // HUDManager is created.
        flinta::callMethodByName(&result, &env, hud, member, nullptr, 0);
        PrintValue(member, result);
      }
      flinta::ASValue info;
      flinta::callMethodByName(&info, &env, hud, "GetResultScreenRewardsInfo", nullptr, 0);
      for (const char* member : kResultMembers) {
        flinta::ASValue value;
        // Without a result object the names are still printed, so a line has the same pairs
        // whatever the call returned.
        if (info.toObject() != nullptr) info.toObject()->getMember(flinta::StringI(member), &value);
        PrintValue(member, value);
      }
      std::printf("\n");
    }
  }
  return 0;
}

// Prints one line of ids per row. It returns 1 if a file, the class or the definitions cannot be
// loaded; lines of earlier rows are then already printed.
int Sort(const char* configPath, const char* rowsPath) {
  Json::Value config;
  Json::Value rows;
  if (!mission_test::ReadJsonFile(configPath, &config) || !mission_test::ReadJsonFile(rowsPath, &rows)) return 1;
  ToolPlayer tool;
  flinta::Player* player = tool.player.get();
  {
    flinta::ASClass* garage = player->as3Engine().getClass(flinta::String("QF.Cars"), flinta::String("Garage"), true);
    if (garage == nullptr) {
      std::fprintf(stderr, "no Garage class\n");
      return 1;
    }
    namespace ct = kovo::cars::test;
    std::vector<ct::Record> records;
    // JsonCpp hands out member names sorted, not in file order, so the records are made in the
    // order of the ids. A car "a1" gets the record "Def_a1" with CarName "a1".
    for (const std::string& id : config["cars"].getMemberNames()) {
      records.push_back({"CarDef", "Def_" + id, {ct::Text("CarName", id), ct::Bool("AvailableInGame", true)}});
    }
    for (const Json::Value& row : rows) {
      mission_test::Missions missions(config);
      missions.profile.GetQuestProgress().IncrementCounter(kovo::String("Tutorial_step_2"));
      for (const Json::Value& owned : row["owned"]) missions.profile.GetInventory().AddCar(owned.asString());
      // Made before the definitions load: they register with it.
      kovo::cars::Garage showroom;
      // Being declared after the showroom, the set is destroyed before it at the end of the row,
      // so the definitions never outlive the garage they registered with.
      ct::CarRecordSet set(records);
      if (!set.loaded) {
        std::fprintf(stderr, "the showroom's definitions did not load\n");
        return 1;
      }
      flinta::ASEnvironment env(player);
      // The arguments are positional: the order is the third and the ownership filter the fifth.
      // The two texts stay empty and the fourth stays 0 in each row.
      const flinta::ASValue arguments[] = {flinta::ASValue(""), flinta::ASValue(""), flinta::ASValue(row["order"].asDouble()),
                                           flinta::ASValue(0.0), flinta::ASValue(row["ownership"].asDouble())};
      flinta::ASValue list;
      flinta::callMethodByName(&list, &env, garage, "GetCarInfoList", arguments, 5);
      // The class is checked before the static_cast. Any other result leaves array null, and the
      // row prints an empty line, so output lines still match rows.
      auto* array = list.toObject() != nullptr && list.toObject()->is(flinta::kClassArray)
                        ? static_cast<flinta::ASArray*>(list.toObject())
                        : nullptr;
      std::string ids;
      for (int i = 0; array != nullptr && i < array->size(); ++i) {
        flinta::ASValue car;
        flinta::ASValue name;
        array->getAt(i, &car);
        if (car.toObject() != nullptr) flinta::callMethodByName(&name, &env, car.toObject(), "GetName", nullptr, 0);
        // The comma depends on the index and not on the text, so an entry keeps its place even if
        // its name is empty. Three cars a, b and c give "a,b,c".
        ids += (i > 0 ? "," : "") + std::string(name.convertToString().c_str());
      }
      std::printf("%s\n", ids.c_str());
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Four arguments are the program's name, the command and the two paths. Exit code 2 means wrong
  // usage, while 1 comes from a command that could not do its work.
  if (argc == 4 && std::string(argv[1]) == "hud") return Hud(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "sort") return Sort(argv[2], argv[3]);
  std::fprintf(stderr, "usage: bindings_check_tool hud|sort CONFIG ROWS\n");
  return 2;
}
