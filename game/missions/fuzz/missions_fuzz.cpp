// The missions' readers of outside data: the level-design file (first byte even) or the game
// configuration (odd), then a launch, a run, its rewards and the map refresh over what was read.
#include <json/reader.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "game/missions/tests/mission_test_world.h"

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
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return 0;
  OnlineGameConfig::SetRoot(root);
  m.Load(1);
  if (m.GetQuests().empty()) return 0;
  Quest* quest = m.GetQuests().front().get();
  m.CanLaunchQuest(quest);
  m.LaunchQuest(quest, 0);
  missions.world.stats.Set(0, 1.0e6);
  for (int i = 0; i < 200; ++i) m.Update(20);
  m.GrantRunRewards(quest);
  m.RefreshMapProgress();
  (void)m.GetProgressIndex();
  for (const auto& area : m.GetMapAreas()) (void)m.GetAreaStars(area.get());
  return 0;
}
