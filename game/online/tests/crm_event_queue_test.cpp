/*
 * Checks that game events recorded before the CRM manager is ready are kept and handed over later
 * in order. Recorder calls add to the queue; Flush delivers nothing until the manager reports
 * itself initialised, then passes on the events, stamped with the time given to Flush, and empties
 * the queue. The tests flip the recording manager's flag to move between the two phases and
 * compare the text of what arrived.
 */
#include "game/online/crm_event_queue.h"

#include <gtest/gtest.h>

#include <vector>

#include "libs/zkwebtools/json.h"

namespace kovo::online {
namespace {

// The CRM manager is not built yet: a recording one stands in for it.
class RecordingCrm : public CrmManagerLink {
 public:
  bool IsInitialized() override { return initialized; }
  void ProcessCampaigns() override { calls.push_back("campaigns"); }
  void OnEvent(const std::string& name, int32_t serverTime, const Json::Value& parameters) override {
    // One line per event: name, time, parameters. CompactJson ends its text with a newline, hence
    // the "\n" in the expected lines.
    events.push_back(name + " " + std::to_string(serverTime) + " " + zkwebtools::CompactJson(parameters));
  }
  void Pause() override { calls.push_back("pause"); }
  void Resume() override { calls.push_back("resume"); }

  bool initialized = false;
  std::vector<std::string> events;
  std::vector<std::string> calls;
};

TEST(CrmEventQueueTest, EachRecorderQueuesItsEventAndParameters) {
  RecordingCrm crm;
  CrmEventQueue queue(&crm);
  queue.OnLogin(true);
  queue.EnterSection(CrmEventQueue::kOfflineStore);
  // Section numbers 7 and -1 and the empty name add nothing, so the expected list has no line for
  // them.
  queue.EnterSection(7);
  queue.ExitSection(-1);
  queue.ExitSection(CrmEventQueue::kSocial);
  queue.EnterSection(std::string("upgrade_hummerH4"));
  queue.ExitSection(std::string("main_menu"));
  queue.EnterSection(std::string());
  // A purchase becomes two events, purchase and then acquire of the same item. The last argument
  // picks the store: true gives "offline", false "online".
  queue.Purchase("nitro", 3, true);
  queue.Purchase("cash", 1, false);
  queue.Acquire("car");
  queue.LevelUp(12);
  queue.StartMission("m1");
  queue.AbortMission("m1");
  queue.FinishMission("m2", false);
  queue.UnlockAchievement("speed");
  queue.ResourceEmpty("fuel");
  crm.initialized = true;
  queue.Flush(1700000000);
  const std::vector<std::string> expected = {
      "launch 1700000000 {\"first_time\":true,\"resumed\":false}\n",
      "enter_section 1700000000 {\"section\":\"offline_store\"}\n",
      "exit_section 1700000000 {\"section\":\"social\"}\n",
      "enter_section 1700000000 {\"section\":\"upgrade_hummerH4\"}\n",
      "exit_section 1700000000 {\"section\":\"main_menu\"}\n",
      "purchase 1700000000 {\"item\":\"nitro\",\"quantity\":3,\"store\":\"offline\"}\n",
      "acquire 1700000000 {\"item\":\"nitro\"}\n",
      "purchase 1700000000 {\"item\":\"cash\",\"quantity\":1,\"store\":\"online\"}\n",
      "acquire 1700000000 {\"item\":\"cash\"}\n",
      "acquire 1700000000 {\"item\":\"car\"}\n",
      "level_up 1700000000 {\"level\":12}\n",
      "start_mission 1700000000 {\"mission\":\"m1\"}\n",
      "abort_mission 1700000000 {\"mission\":\"m1\"}\n",
      "finish_mission 1700000000 {\"mission\":\"m2\",\"success\":false}\n",
      "unlock_achievement 1700000000 {\"first_time\":true,\"trophy\":\"speed\"}\n",
      "resource_empty 1700000000 {\"item\":\"fuel\"}\n",
  };
  EXPECT_EQ(crm.events, expected);
  EXPECT_TRUE(queue.GetEvents().empty());
}

TEST(CrmEventQueueTest, PauseAndResume) {
  RecordingCrm crm;
  CrmEventQueue queue(&crm);
  queue.Resume();
  EXPECT_TRUE(queue.GetEvents().empty()) << "a resume without a pause records nothing";
  queue.Pause();
  queue.Resume();
  // The second resume has no pause of its own to end and is ignored, so two events remain.
  queue.Resume();
  ASSERT_EQ(queue.GetEvents().size(), 2u);
  EXPECT_TRUE(crm.calls.empty()) << "the CRM manager is told only once it is initialised";
  crm.initialized = true;
  queue.Pause();
  queue.Resume();
  // Only the second pair was made while initialised. The check comes before Flush, which adds
  // "campaigns" to the same list.
  EXPECT_EQ(crm.calls, (std::vector<std::string>{"pause", "resume"}));
  queue.Flush(5);
  const std::vector<std::string> expected = {
      "pause 5 null\n", "launch 5 {\"first_time\":false,\"resumed\":true}\n",
      "pause 5 null\n", "launch 5 {\"first_time\":false,\"resumed\":true}\n"};
  EXPECT_EQ(crm.events, expected);
}

TEST(CrmEventQueueTest, EventsWaitForTheManagerAndTheNewestThousandAreDelivered) {
  RecordingCrm crm;
  CrmEventQueue queue(&crm);
  // Levels 0 to 1499 overflow the limit of 1000, so the oldest 500 are dropped and level 500 is
  // the first one left.
  for (int level = 0; level < 1500; ++level) queue.LevelUp(level);
  queue.Flush(1);
  EXPECT_TRUE(crm.events.empty());
  EXPECT_TRUE(crm.calls.empty());
  EXPECT_EQ(queue.GetEvents().size(), CrmEventQueue::kMaxEvents);
  crm.initialized = true;
  queue.Flush(2);
  ASSERT_EQ(crm.events.size(), 1000u);
  EXPECT_EQ(crm.events.front(), "level_up 2 {\"level\":500}\n");
  EXPECT_EQ(crm.events.back(), "level_up 2 {\"level\":1499}\n");
  // Campaigns are processed once for the flush, not once per event, and the flush before
  // initialisation did not trigger them.
  EXPECT_EQ(crm.calls, std::vector<std::string>{"campaigns"});
}

TEST(CrmEventQueueTest, TheProcessQueueWaitsWithoutACrmManager) {
  CrmEventQueue& queue = CrmEventQueue::Get();
  // This queue is shared by the process and may hold events of other tests, so the size is
  // compared with an earlier one. At the limit an added event pushes out the oldest and the size
  // stays.
  const size_t before = queue.GetEvents().size();
  queue.Acquire("x");
  queue.Flush(0);
  EXPECT_EQ(queue.GetEvents().size(), std::min(before + 1, CrmEventQueue::kMaxEvents));
}

}  // namespace
}  // namespace kovo::online
