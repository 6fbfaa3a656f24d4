#pragma once

// The fixture of the "QF.Game" tests: the Flash player started, the bindings installed, a player
// with the menus' fifteen packages, and the quest manager over the missions tests' world and
// profile with a configuration of one area. Members are called as a movie's script calls them.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/bindings/game_bindings.h"
#include "game/missions/tests/mission_test_world.h"
#include "game/profile/profile_save_files.h"
#include "game/ui/native_packages.h"
#include "libs/flinta/action_buffer.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/player.h"

namespace bindings_test {

// A value as the tables write it: text in quotes, numbers with %.17g, booleans, "null",
// "undefined", "[Class]" for a record object, "array N" for an array.
inline std::string Describe(const flinta::ASValue& value) {
  if (value.isString()) return "\"" + std::string(value.convertToString().c_str()) + "\"";
  if (value.kind() == flinta::ASValue::kBoolean) return value.toBool() ? "true" : "false";
  if (value.kind() == flinta::ASValue::kNumber) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.17g", value.toNumber());
    return text;
  }
  if (value.isNull()) return "null";
  if (flinta::ASObject* object = value.toObject()) {
    if (object->is(flinta::kClassArray)) return "array " + std::to_string(static_cast<flinta::ASArray*>(object)->size());
    return object->getClass() != nullptr ? "[" + std::string(object->getClass()->name().c_str()) + "]" : "object";
  }
  return "undefined";
}

inline flinta::ASValue S(const char* text) { return flinta::ASValue(text); }
inline flinta::ASValue N(double number) { return flinta::ASValue(number); }

// Area "A" (tier 2) with a ladder L1 -> L2 -> L3 -> L1 that loops, whose L2 opens "Boss Fight",
// a boss fight B1, a daily run D1 played at most 3 times a day, and a side run S1 opened by
// L3. Area "Z" (tier 5) is blocked.
inline Json::Value MapConfig() {
  using mission_test::QuestSpec;
  std::vector<QuestSpec> quests = {{"L1", "Distance", 1000, 60, 1000, 1, "L2"},
                                   {"L2", "Getaway", 500, 0, 2000, 1, "L3"},
                                   {"L3", "Jumps", 3, 0, 0, 1, "L1", "", 5, 8},
                                   {"B1", "Boss beat", 0, 0, 0, 1},
                                   {"D1", "Distance", 0, 0, 0, 1},
                                   {"S1", "Distance", 0, 0, 0, 1},
                                   {"Z1", "Distance", 0, 0, 0, 1}};
  Json::Value root = mission_test::Config(quests);
  root["quests"][1]["entryPointUnlocked"] = "Boss Fight";
  root["quests"][2]["entryPointUnlocked"] = "Side Run";
  root["quests"][1]["speedPolice1"] = 120;
  root["quests"][1]["policeDistanceQTELose"] = 1000;
  root["quests"][0]["nPC1"] = "Big  Joe";
  root["quests"][0]["nPC1Text"] = "STR_JOE_1";
  root["quests"][0]["objectiveText1"] = "STR_OBJ_DIST";
  for (Json::Value& quest : root["quests"]) quest["energyCost"] = 1, quest["freemiumCost"] = 10;
  Json::Value& areas = root["mapAreas"]["areas"];
  areas[0]["areaId"] = "idA";
  areas[0]["areaName"] = "A";
  areas[0]["tierRelated"] = 2;
  areas[1]["areaId"] = "idZ";
  areas[1]["areaName"] = "Z";
  areas[1]["tierRelated"] = 5;
  Json::Value& entries = root["mapAreas"]["entryPoints"];
  const auto entry = [&entries](const char* name, const char* area, const char* first, const char* atStart) {
    Json::Value e;
    e["entryPoint"] = name;
    e["areaName"] = area;
    e["idQuestInit"] = first;
    e["atStart"] = atStart;
    entries.append(e);
  };
  entry("Ladder Run", "A", "L1", "Yes");
  entry("Boss Fight", "A", "B1", "Yes");
  entry("Daily Run", "A", "D1", "Yes");
  entry("Side Run", "A", "S1", "No");
  entry("Ladder Run", "Z", "Z1", "No");
  root["entryPoints"]["dailyRun"]["lockAfterPlay"] = 3;
  for (int day = 1; day <= 5; ++day) root["entryPoints"]["dailyRun"]["day" + std::to_string(day)] = day * 10.5;
  root["questReward"]["L1"]["star1"]["softCurrency"] = 100.9;
  root["questReward"]["L1"]["star2"]["softCurrency"] = 200;
  root["questReward"]["L1"]["star3"]["softCurrency"] = 300;
  root["questReward"]["L1"]["star1"]["boosts"] = "Nitro Boost";
  root["cars"]["redFox"]["tier"] = "Tier 2";
  root["cars"]["redFox"]["brand"] = "Fox";
  root["globals"]["firstFacebookConnectReward"]["cash"] = "5";
  root["globals"]["firstFacebookConnectReward"]["coins"] = "250";
  root["globals"]["firstFacebookConnectReward"]["xp"] = "x";
  return root;
}

// The profile's save file in memory: the text written last, read back by a load.
class MemorySaveFiles : public kovo::profile::ProfileSaveFiles {
 public:
  int32_t Read(Json::Value* document) override {
    if (written.empty()) return -16;  // no local save yet
    return kovo::profile::ParseProfileDocument(written, document) ? 0 : -1;
  }
  int32_t Write(bool, const std::string&, const std::string& text) override {
    written = text;
    return 0;
  }
  void Delete() override { written.clear(); }
  std::string written;
};

class BindingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    started_ = flinta::initialize(&host_);
    kovo::bindings::InstallGameBindings();
    player = new flinta::Player(flinta::playerContext());
    RegisterNativePackages(player.get(), [this](flinta::ASPackage* package) { player->as3Engine().addPackage(package); });
    missions = std::make_unique<mission_test::Missions>(MapConfig());
    missions->world.selectedCar = "redFox";
    kovo::profile::PlayerInventory& inventory = missions->profile.GetInventory();
    inventory.AddEnergy(100 - inventory.GetEnergy());
    inventory.AddCoins(1000 - inventory.GetCoins());
    inventory.AddCash(50 - inventory.GetCash());
    inventory.AddCar("redFox");
    missions->manager->RefreshMapProgress();
  }
  void TearDown() override {
    missions.reset();
    player = nullptr;
    kovo::bindings::UninstallGameBindings();
    if (started_) flinta::shutdown();
  }
  flinta::ASClass* Class(const char* name) {
    return player->as3Engine().getClass(flinta::String("QF.Game"), flinta::String(name), true);
  }
  flinta::ASValue CallValue(flinta::ASObject* object, const char* member, const std::vector<flinta::ASValue>& arguments = {}) {
    flinta::ASEnvironment env(player.get());
    flinta::ASValue result;
    flinta::callMethodByName(&result, &env, object, member, arguments.data(), static_cast<int>(arguments.size()));
    return result;
  }
  std::string Call(flinta::ASObject* object, const char* member, const std::vector<flinta::ASValue>& arguments = {}) {
    return Describe(CallValue(object, member, arguments));
  }
  std::string Logic(const char* member, const std::vector<flinta::ASValue>& arguments = {}) {
    return Call(Class("GameLogic"), member, arguments);
  }
  // An object the game hands out: a mission by id, an area by name, an entry point of an area.
  flinta::ASValue Mission(const char* id) { return CallValue(Class("GameLogic"), "GetQuestByID", {S(id)}); }
  flinta::ASValue Area(const char* name) { return CallValue(Class("GameLogic"), "GetMapArea", {S(name)}); }
  flinta::ASValue Entry(const char* area, const char* name) {
    return CallValue(Area(area).toObject(), "GetEntryPoint", {S(name)});
  }
  Quest* Record(const char* id) { return missions->manager->FindQuest(kovo::String(id)); }
  void Complete(const char* id) {
    missions->profile.GetQuestProgress().IncrementCounter(kovo::String(id));
    for (const std::unique_ptr<MapArea>& area : missions->manager->GetMapAreas()) {
      for (const std::unique_ptr<EntryPoint>& entry : area->entryPoints) missions->manager->UpdateEntryPointChain(entry.get());
    }
    missions->manager->RefreshMapProgress();
  }

  flinta::smart_ptr<flinta::Player> player;
  std::unique_ptr<mission_test::Missions> missions;

 private:
  flinta::HostInterface host_;
  bool started_ = false;
};

}  // namespace bindings_test
