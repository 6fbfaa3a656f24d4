// The missions' readers of outside data: the level-design file (first byte even) or the game
// configuration (odd), then the car numbers of its cars (one owned with many upgrade levels), the
// mission modes, a launch, a run, its rewards and the map refresh over what was read.
#include <json/reader.h>

#include <cstddef>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "game/missions/mission_modes.h"
#include "game/missions/tests/mission_test_world.h"
#include "game/ui/car_numbers.h"
#include "libs/zkwebtools/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  mission_test::Missions missions;
  QuestManager& m = *missions.manager;
  if (data[0] % 2 == 0) {
    m.LoadLevelDesignText(text);
    for (const auto& [key, slots] : m.GetLevelDesigns()) (void)m.FindLevelDesign(key);
    return 0;
  }
  Json::Value root;
  if (!zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &root,
                                 zkwebtools::JsonReader::kDefaultMaxNesting)) {
    return 0;
  }
  OnlineGameConfig::SetRoot(root);
  m.Load(1);
  const Json::Value& cars = root.isObject() ? root["cars"] : Json::Value::nullSingleton();
  if (cars.isObject()) {
    for (const std::string& name : cars.getMemberNames()) {
      const kovo::String id(name.c_str());
      if (missions.profile.GetInventory().GetCarCount() == 0) {
        missions.profile.GetInventory().AddCar(name);
        // A name with a NUL byte is stored whole but found by its text: it may not be found.
        if (kovo::profile::OwnedCar* owned = missions.profile.GetInventory().FindOwnedCar(name)) {
          for (int32_t& level : owned->levels) level = INT32_MAX;
        }
        missions.profile.GetInventory().SetCurrentCar(name);
      }
      for (int32_t stat = -1; stat <= 3; ++stat) (void)kovo::ui::ComputeCarStat(id, stat, INT32_MAX, stat);
      (void)kovo::ui::ComputeCarStatForLevels(id, 0, {{0, INT32_MAX}, {7, 1}});
      (void)kovo::ui::ComputeCarMetascore(id, 1, 0);
      (void)kovo::ui::ComputeCarBaseMetascore(id);
    }
  }
  (void)kovo::ui::FindBestCarUserCanBuy(1);
  (void)kovo::ui::GetBestUpgradePartTextId(kovo::String());
  m.AssignDailyRunCars();
  m.AssignRestrictionRunCars();
  (void)m.GetTournamentContinueOffer();
  std::vector<kovo::String> libraries;
  m.GetMenuLibraries(&libraries);
  if (m.GetQuests().empty()) return 0;
  Quest* quest = m.GetQuests().front().get();
  (void)GetQuestDifficulty(quest);
  m.CanLaunchQuest(quest);
  m.LaunchQuest(quest, 0);
  m.GetRaceLibraries(&libraries);
  missions.world.stats.SetFloat(0, 1.0e6);
  for (int i = 0; i < 200; ++i) m.Update(20);
  m.GrantRunRewards(quest);
  m.RefreshMapProgress();
  (void)m.GetProgressIndex();
  for (const auto& area : m.GetMapAreas()) (void)m.GetAreaStars(area.get());
  return 0;
}
