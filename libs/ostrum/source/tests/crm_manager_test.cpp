/*
 * Takes the campaign manager through reading, selection, execution, pop-ups, saving and use from
 * two threads. The usual path is Initialize with a configuration text, TriggerPointCut to select
 * campaigns and ExecutePendingActions to run them, after which a test looks at the campaigns, the
 * listeners or the recorders. The tables for reading, selection and limits build a new world for
 * each row, so no history passes between rows. The persistence tests instead bring several
 * managers to one folder, and the last two tests add a process killed while saving and a thread
 * that swaps configurations.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "libs/ostrum/source/tests/crm_fixture.h"
#include "libs/ostrum/source/tests/watchdog.h"

namespace ostrum::testing {
namespace {

// Lists the campaigns in the order the manager holds them, so the tables check the sorting as well
// as the content. No campaigns give "".
std::string Ids(CrmManager& manager) {
  std::string text;
  for (const auto& action : manager.GetActions()) text += (text.empty() ? "" : ",") + action->GetId();
  return text;
}

std::string Join(const std::vector<std::string>& list) {
  std::string text;
  for (const std::string& item : list) text += (text.empty() ? "" : ",") + item;
  return text;
}

TEST(CrmReading, Table) {
  // A bad campaign refuses the whole text: no id, no frequency, a quantity of -5, or 2147483648,
  // which is one more than an int32_t holds. Milder oddities pass: a priority given as text is
  // ignored, an unknown type is kept as type 0, and an element that is not an object is skipped.
  const struct {
    const char* name;
    std::string config;
    int32_t result;
    const char* ids;  // campaigns held, in order
    // Pop-up ids and the tags of non-game ads go into this list, the latter as "tags_x-y";
    // third-party tags do not. An id used by two campaigns appears once.
    const char* popupIds;
    const char* dataOfFirst;  // compact data document of the first campaign; empty: not checked
  } cases[] = {
      {"not JSON", "{\"pointcut_actions\":[", -34, "", "", ""},
      {"not an object", "[1]", -40, "", "", ""},
      {"no pointcut_actions", "{}", -44, "", "", ""},
      {"popup", CrmConfig({CrmCampaign("p", "popup", "\"popup_id\":\"w1\",\"priority\":2,\"offline\":false")}), 0,
       "p", "w1",
       R"({"campaign_id":"p","crm_action_type":6,"offline":false,"popup_id":"w1","priority":2})"},
      {"non-game ad tags", CrmConfig({CrmCampaign("a", "ad_non_game_popups", "\"tags\":[\"x\",\"y\"]")}), 0, "a",
       "tags_x-y", R"({"campaign_id":"a","crm_action_type":7,"tags":"tags_x-y"})"},
      {"third-party ad tags", CrmConfig({CrmCampaign("a", "ad_3rd_party", "\"tags\":[\"x\",\"y\"]")}), 0, "a", "",
       R"({"campaign_id":"a","crm_action_type":8,"tags":"x-y"})"},
      {"empty non-game tags", CrmConfig({CrmCampaign("a", "ad_non_game_popups", "\"tags\":[]")}), 0, "a", "tags_",
       R"({"campaign_id":"a","crm_action_type":7,"tags":"tags_"})"},
      {"empty third-party tags", CrmConfig({CrmCampaign("a", "ad_3rd_party", "\"tags\":[]")}), 0, "a", "",
       R"({"campaign_id":"a","crm_action_type":8,"tags":""})"},
      {"no frequency", CrmConfig({R"({"id":"a","type":"launch_store"})"}), -34, "", "", ""},
      {"no id", CrmConfig({R"({"type":"launch_store","frequency":1})"}), -34, "", "", ""},
      {"a string priority", CrmConfig({CrmCampaign("a", "launch_store", "\"priority\":\"5\"")}), 0, "a", "",
       R"({"campaign_id":"a","crm_action_type":11})"},
      {"two equal popup ids",
       CrmConfig({CrmCampaign("p1", "popup", "\"popup_id\":\"w\""), CrmCampaign("p2", "popup", "\"popup_id\":\"w\"")}),
       0, "p1,p2", "w", ""},
      {"priorities 5, 1 and 3",
       CrmConfig({CrmCampaign("five", "launch_store", "\"priority\":5"),
                  CrmCampaign("one", "launch_store", "\"priority\":1"),
                  CrmCampaign("three", "launch_store", "\"priority\":3")}),
       0, "one,three,five", "", ""},
      {"equal priorities keep their order",
       CrmConfig({CrmCampaign("b", "launch_store", "\"priority\":1"), CrmCampaign("a", "launch_store", "\"priority\":1"),
                  CrmCampaign("c", "launch_store", "\"priority\":0")}),
       0, "c,b,a", "", ""},
      {"quantity 7", CrmConfig({CrmCampaign("g", "give_object", "\"item\":\"cash\",\"quantity\":7")}), 0, "g", "",
       R"({"campaign_id":"g","crm_action_type":9,"item":"cash","quantity":7})"},
      {"quantity -5", CrmConfig({CrmCampaign("g", "give_object", "\"item\":\"cash\",\"quantity\":-5")}), -34, "", "", ""},
      {"quantity 2^31", CrmConfig({CrmCampaign("g", "give_object", "\"item\":\"cash\",\"quantity\":2147483648")}), -34,
       "", "", ""},
      {"a popup without popup_id", CrmConfig({CrmCampaign("p", "popup")}), -34, "", "", ""},
      {"launch_url", CrmConfig({CrmCampaign("u", "launch_url", "\"url\":\"https://x\"")}), 0, "u", "",
       R"({"campaign_id":"u","crm_action_type":10,"url":"https://x"})"},
      {"an unknown type is kept", CrmConfig({CrmCampaign("z", "dance")}), 0, "z", "",
       R"({"campaign_id":"z","crm_action_type":0})"},
      {"a bad limit", CrmConfig({CrmCampaign("l", "launch_store", "\"limit\":[{\"max\":1}]")}), -34, "", "", ""},
      {"elements that are not objects are skipped", CrmConfig({"null", "5", CrmCampaign("a", "launch_store")}), 0, "a",
       "", ""},
  };
  for (const auto& c : cases) {
    CrmWorld world;
    EXPECT_EQ(world.manager.Initialize(c.config), c.result) << c.name;
    // A refused text must leave the manager not started.
    EXPECT_EQ(world.manager.IsInitialized(), c.result == 0) << c.name;
    if (c.result == 0) {
      // Lower priorities come first: 5, 1 and 3 are held as one, three, five. Equal ones keep the
      // order of the text, so b and a with 1 and c with 0 give c,b,a.
      EXPECT_EQ(Ids(world.manager), c.ids) << c.name;
      EXPECT_EQ(Join(world.manager.GetPopupIds()), c.popupIds) << c.name;
      std::string popupFile;
      // The list file has one id to a line, with a line feed after the last one too; without ids
      // it reads as empty.
      for (const std::string& id : world.manager.GetPopupIds()) popupFile += id + "\n";
      EXPECT_EQ(world.folder.Read(CrmManager::kPopupListName), popupFile) << c.name;
      // Initialize itself asks for the downloads, in the order of the list.
      EXPECT_EQ(Join(world.popups.downloads), c.popupIds) << c.name;
    }
    if (*c.dataOfFirst != 0) {
      ASSERT_FALSE(world.manager.GetActions().empty()) << c.name;
      // The compact text has its members sorted by name and ends with a line feed, which is added
      // to the expected text here.
      EXPECT_EQ(zkwebtools::CompactJson(world.manager.GetActions()[0]->GetData()), std::string(c.dataOfFirst) + "\n")
          << c.name;
    }
  }
}

TEST(CrmReading, TagsAreReportedWhenTheyChange) {
  const struct {
    const char* tags;
    const char* text;
    bool reported;
  } steps[] = {
      {R"(["a",5,"b"])", "a, b", true}, {R"(["a",5,"b"])", "a, b", false}, {R"([5,"a"])", ", a", true},
      {R"([])", ", a", false},  // an empty list keeps the text
  };
  // One world for all steps: the text has to outlast Shutdown, or the second step would be
  // reported as a change.
  CrmWorld world;
  for (const auto& step : steps) {
    world.tracking.events.clear();
    // A started manager keeps its first configuration, so it has to be shut down before each step.
    // The first step shows that shutting down one that never started does no harm.
    world.manager.Shutdown();
    ASSERT_EQ(world.manager.Initialize(CrmConfig({}, std::string("\"tags\":") + step.tags)), 0) << step.tags;
    // Elements that are not texts add nothing, and the separator goes by position: in [5,"a"] the
    // "a" is the second element and brings its ", " along, which gives ", a".
    EXPECT_EQ(world.manager.GetTagsText(), step.text) << step.tags;
    const std::vector<std::string> expected =
        step.reported ? std::vector<std::string>{"51852 '" + std::string(step.text) + "'"} : std::vector<std::string>{};
    EXPECT_EQ(world.tracking.Numbers(), expected) << step.tags;
  }
}

TEST(CrmReading, InitializeTwiceKeepsTheFirstList) {
  CrmWorld world;
  ASSERT_EQ(world.manager.Initialize(CrmConfig({CrmCampaign("first", "launch_store")})), 0);
  // The second call returns 0 as well, so the result does not tell whether the new text was taken.
  // The ids do.
  EXPECT_EQ(world.manager.Initialize(CrmConfig({CrmCampaign("second", "launch_store")})), 0);
  EXPECT_EQ(Ids(world.manager), "first");
  world.manager.Shutdown();
  EXPECT_EQ(world.manager.Initialize(CrmConfig({CrmCampaign("second", "launch_store")})), 0);
  EXPECT_EQ(Ids(world.manager), "second");
}

TEST(CrmReading, FatigueGroups) {
  CrmWorld world;
  const std::string groups =
      R"("fatigue_groups":[{"name":"g","limit":[{"max":1,"interval":60}]},{"name":"g","limit":[]},)"
      R"({"name":"h"},{"name":7},{"name":"late"}])";
  ASSERT_EQ(world.manager.Initialize(CrmConfig({CrmCampaign("a", "launch_store", "\"fatigue_group\":\"g\""),
                                                CrmCampaign("b", "launch_store", "\"fatigue_group\":\"none\"")},
                                               groups)),
            0);
  ASSERT_NE(world.manager.GetFatigueGroup("g"), nullptr);
  // The first definition of a name holds; a bad definition stops the rest.
  EXPECT_EQ(world.manager.GetFatigueGroup("g")->GetLimits().size(), 1u);
  // A group without a "limit" member is valid.
  EXPECT_NE(world.manager.GetFatigueGroup("h"), nullptr);
  // The entry whose name is the number 7 ends the reading of groups. "late" comes after it and is
  // missing, although Initialize returned 0.
  EXPECT_EQ(world.manager.GetFatigueGroup("late"), nullptr);
  // The same object and not a copy: impressions added for one campaign have to count for the
  // others in its group.
  EXPECT_EQ(world.manager.GetActions()[0]->fatigueGroup, world.manager.GetFatigueGroup("g"));
  // A group name without a definition is no error; the campaign simply has no group.
  EXPECT_EQ(world.manager.GetActions()[1]->fatigueGroup, nullptr);
}

// Which campaigns a pointcut selects: the fixture's campaigns, then the selected ids.
TEST(CrmSelection, Table) {
  const std::string popup1 = CrmCampaign("pop1", "popup", "\"popup_id\":\"w1\",\"priority\":1");
  const std::string popup2 = CrmCampaign("pop2", "popup", "\"popup_id\":\"w2\",\"priority\":2");
  const std::string ad7 = CrmCampaign("ad7", "ad_non_game_popups", "\"tags\":[\"x\"]");
  const std::string ad8 = CrmCampaign("ad8", "ad_3rd_party", "\"tags\":[\"y\"]");
  // Wants a level above 4, while the trigger below passes level 1. It is at the right pointcut and
  // still must not match.
  const std::string failingPopup = R"({"id":"popN","type":"popup","popup_id":"w","frequency":1,)"
                                   R"("pointcuts":[{"name":"finish_mission","conditions":["level > 4"]}]})";
  const struct {
    const char* name;
    std::vector<std::string> campaigns;
    bool onScreen;
    // Decides the rows with frequency 0, which have a single campaign each; frequency 1 passes on
    // any draw.
    uint32_t draw;
    const char* selected;
  } cases[] = {
      {"of two passing pop-ups the first; no ads", {popup2, popup1, ad7, ad8}, false, 0, "pop1"},
      {"a pop-up on screen: ads instead", {popup1, ad7, ad8}, true, 0, "ad7,ad8"},
      {"ads after no pop-up passed", {failingPopup, ad7}, false, 0, "ad7"},
      {"types 9 to 12 with a pop-up",
       {CrmCampaign("g", "give_object", "\"item\":\"i\",\"quantity\":1"), CrmCampaign("u", "launch_url", "\"url\":\"u\""),
        CrmCampaign("s", "launch_store"), CrmCampaign("l", "log_event"), popup1, ad7},
       false, 0, "g,u,s,l,pop1"},
      {"frequency 0 on a draw of 0", {R"({"id":"f","type":"launch_store","frequency":0,"pointcuts":[{"name":"finish_mission"}]})"},
       false, 0, "f"},
      {"frequency 0 on a draw of 1", {R"({"id":"f","type":"launch_store","frequency":0,"pointcuts":[{"name":"finish_mission"}]})"},
       false, 1, ""},
      {"frequency 1 on a draw of 99", {R"({"id":"f","type":"launch_store","frequency":1,"pointcuts":[{"name":"finish_mission"}]})"},
       false, 99, "f"},
      {"max 0", {CrmCampaign("m", "launch_store", "\"limit\":[{\"max\":0,\"interval\":60}]")}, false, 0, ""},
      {"another pointcut", {R"({"id":"o","type":"launch_store","frequency":1,"pointcuts":[{"name":"launch"}]})"}, false, 0,
       ""},
  };
  for (const auto& c : cases) {
    CrmWorld world;
    world.popups.onScreen = c.onScreen;
    ASSERT_EQ(world.manager.Initialize(CrmConfig(c.campaigns)), 0) << c.name;
    // Seeded right before the trigger, so that the row's number is the first one drawn there.
    world.manager.SetGeneratorSeed(SeedDrawing(c.draw));
    // The trigger returns 0 also when it selects nothing, so the selected ids are what is checked.
    EXPECT_EQ(world.manager.TriggerPointCut("finish_mission", 0, ParseCrmJson(R"({"level":1})")), 0) << c.name;
    std::vector<std::string> selected;
    for (const auto& action : world.manager.GetActions()) {
      // Read before anything is executed, while the marks of this trigger still stand.
      if (action->IsSelected()) selected.push_back(action->GetId());
    }
    EXPECT_EQ(Join(selected), c.selected) << c.name;
  }
}

TEST(CrmSelection, Refusals) {
  CrmWorld world;
  // Nothing has been initialized yet, which is what -43 reports.
  EXPECT_EQ(world.manager.TriggerPointCut("launch", 0, Json::Value()), -43);
  ASSERT_EQ(world.manager.Initialize(CrmConfig({CrmCampaign("a", "launch_store")})), 0);
  // The section has to be a text: the number 3 is refused with -37, and "3" is accepted.
  EXPECT_EQ(world.manager.TriggerPointCut("enter_section", 0, ParseCrmJson(R"({"section":3})")), -37);
  EXPECT_EQ(world.manager.TriggerPointCut("enter_section", 0, ParseCrmJson(R"({"section":"3"})")), 0);
  // A refused trigger is logged with its data. The 3 without quotes shows that this entry is that
  // of the refused call.
  EXPECT_TRUE(world.tracking.Logged(R"("event":{"data":{"section":3},"location":"enter_section"})"));
}

// Selections and executions at the given device times; the last column the choices made.
TEST(CrmSelection, LimitsOverTime) {
  // Three a day, traced: t0, t0+10 and t0+20 are chosen and t0+30 is the fourth. At t0+86400 the
  // first is exactly a day old and no longer counts, so it is chosen. One second later +10, +20
  // and +86400 fill the window again: 111010.
  const int64_t t0 = 1700000000;
  const struct {
    const char* name;
    std::string campaign;
    std::string groups;
    std::vector<int64_t> deviceTimes;
    // Values of 0 and -1 both leave the choice to the device clock.
    int64_t callerTime;
    // Two an hour, traced: t0 and +50 fill the window and +100 is refused. At +3650 both are an
    // hour old or more, so it is chosen, and at +4000 one impression is in the window: 11011.
    const char* chosen;  // one digit per trigger
  } cases[] = {
      {"three a day in a fatigue group",
       CrmCampaign("g", "launch_store", "\"fatigue_group\":\"day\""),
       R"("fatigue_groups":[{"name":"day","limit":[{"max":3,"interval":86400}]}])",
       {t0, t0 + 10, t0 + 20, t0 + 30, t0 + 86400, t0 + 86401},
       0,
       "111010"},
      {"two an hour on the campaign", CrmCampaign("c", "launch_store", "\"limit\":[{\"max\":2,\"interval\":3600}]"), "",
       {t0, t0 + 50, t0 + 100, t0 + 3650, t0 + 4000}, 0, "11011"},
      // The device clock set back: the impressions later than now still count.
      {"a clock set back", CrmCampaign("c", "launch_store", "\"limit\":[{\"max\":1,\"interval\":3600}]"), "",
       {t0, t0 - 100000, t0 + 3600}, 0, "101"},
      {"a group with the clock set back",
       CrmCampaign("g", "launch_store", "\"fatigue_group\":\"hour\""),
       R"("fatigue_groups":[{"name":"hour","limit":[{"max":1,"interval":3600}]}])",
       {t0, t0 - 100000, t0 + 3600}, 0, "101"},
      // A caller's time of -1 is no time: the device clock counts.
      {"a caller time of -1", CrmCampaign("c", "launch_store", "\"limit\":[{\"max\":1,\"interval\":3600}]"), "",
       {t0, t0 + 10, t0 + 3600}, -1, "101"},
  };
  for (const auto& c : cases) {
    CrmWorld world;
    ASSERT_EQ(world.manager.Initialize(CrmConfig({c.campaign}, c.groups)), 0) << c.name;
    std::string chosen;
    for (const int64_t time : c.deviceTimes) {
      // Set before the trigger, since the manager reads the clock and gets no usable time from the
      // caller.
      CrmTestNow() = time;
      ASSERT_EQ(world.manager.TriggerPointCut("finish_mission", c.callerTime, Json::Value()), 0);
      chosen += world.manager.GetActions()[0]->IsSelected() ? "1" : "0";
      // Running the action ends its selection, so the mark is read above, before this call.
      world.manager.ExecutePendingActions();
    }
    EXPECT_EQ(chosen, c.chosen) << c.name;
  }
}

TEST(CrmSelection, ConditionsBuildTheArgumentText) {
  CrmWorld world;
  int events = 0;
  Json::Value last;
  // A listener gets one user pointer, so both places to write to travel in one structure. The
  // lambda below captures nothing, which is what lets it pass as a plain function pointer.
  struct Seen {
    int* events;
    Json::Value* last;
  } seen{&events, &last};
  // Registered before Initialize; the listener is still in place when the campaigns run.
  world.manager.RegisterEventListener(
      CRM_ACTION_LAUNCH_STORE_ITEM,
      [](void* user, int, const Json::Value& data) {
        auto* s = static_cast<Seen*>(user);
        ++*s->events;
        *s->last = data;
        return 1;
      },
      &seen);
  ASSERT_EQ(world.manager.Initialize(CrmConfig({R"({"id":"c","type":"launch_store","frequency":1,"pointcuts":[)"
                                                R"({"name":"level_up","conditions":["level > 4","level < 9"]},)"
                                                R"({"name":"launch"},{"name":"launch","conditions":["first_time == true"]}]})"})),
            0);
  ASSERT_EQ(world.manager.TriggerPointCut("level_up", 0, ParseCrmJson(R"({"level":5})")), 0);
  world.manager.ExecutePendingActions();
  EXPECT_EQ(events, 1);
  // The condition texts themselves are joined with ", " in the order of the list; the level of 5
  // that was passed does not appear.
  EXPECT_EQ(last["pointcut_arguments"].asString(), "level > 4, level < 9");
  EXPECT_EQ(last["pointcut_id"].asString(), "level_up");
  // A later entry of the same name whose conditions fail: no match.
  ASSERT_EQ(world.manager.TriggerPointCut("launch", 0, ParseCrmJson(R"({"first_time":false})")), 0);
  world.manager.ExecutePendingActions();
  EXPECT_EQ(events, 1);
  // Executed twice would be a fault: selected once, run once.
  world.manager.ExecutePendingActions();
  EXPECT_EQ(events, 1);
}

TEST(CrmActions, GiveObjectAndLogEvent) {
  CrmWorld world;
  std::vector<std::pair<int, Json::Value>> received;
  // The same function serves both events, so the order of the received entries is the order of all
  // the calls.
  auto listener = [](void* user, int success, const Json::Value& data) {
    static_cast<std::vector<std::pair<int, Json::Value>>*>(user)->push_back({success, data});
    return 1;
  };
  world.manager.RegisterEventListener(CRM_ACTION_GIFT, listener, &received);
  world.manager.RegisterEventListener(CRM_ACTION_LOG_EVENT, listener, &received);
  ASSERT_EQ(world.manager.Initialize(CrmConfig({CrmCampaign("g", "give_object", "\"item\":\"cash\",\"quantity\":250"),
                                                CrmCampaign("l", "log_event")})),
            0);
  ASSERT_EQ(world.manager.TriggerPointCut("finish_mission", 0, Json::Value()), 0);
  world.manager.ExecutePendingActions();
  // Two campaigns make three calls: the gift, the tracking event that the gift causes, which also
  // goes to the log listener, and the log_event campaign.
  ASSERT_EQ(received.size(), 3u);
  // The listener's data is the campaign's own plus the pointcut's id and arguments. The text "NA"
  // stands in when there are no conditions.
  EXPECT_EQ(zkwebtools::CompactJson(received[0].second),
            R"({"campaign_id":"g","crm_action_type":9,"item":"cash","pointcut_arguments":"NA","pointcut_id":"finish_mission","quantity":250})"
            "\n");
  EXPECT_EQ(received[1].second["type"].asInt(), 51855);
  // The log_event campaign's data has no "type": nothing is tracked, and it gained data.pointcut_id null.
  EXPECT_TRUE(received[2].second["data"].isMember("pointcut_id"));
  EXPECT_TRUE(received[2].second["data"]["pointcut_id"].isNull());
  // The one tracked event is the gift's, with its values in the order arguments, pointcut,
  // quantity, item.
  EXPECT_EQ(world.tracking.Numbers(), std::vector<std::string>{"51855 'NA' 'finish_mission' 250 'cash'"});
  EXPECT_TRUE(world.tracking.Logged(R"(CRM:{"action":{"action_type":9,)"));
}

TEST(CrmPopups, ShowClicksAndDownloads) {
  CrmWorld world;
  ASSERT_EQ(world.manager.Initialize(CrmConfig({})), 0);
  const Json::Value data =
      ParseCrmJson(R"({"popup_id":"w1","pointcut_id":"launch","pointcut_arguments":"NA","priority":3,"offline":true})");
  // An id that is not a text is refused before the library is asked.
  EXPECT_EQ(world.manager.ShowPopup(ParseCrmJson(R"({"popup_id":5})")), -34);
  // Files absent: -36, nothing tracked, the current ids unchanged.
  EXPECT_EQ(world.manager.ShowPopup(data), -36);
  EXPECT_TRUE(world.tracking.events.empty());
  EXPECT_EQ(world.manager.GetCurrentPopupId(), "");
  world.popups.readyIds = {"w1"};
  world.popups.onScreen = true;
  // The id is ready now, but another pop-up is on screen. That gives the same -36 as absent files,
  // so the code does not tell the two apart.
  EXPECT_EQ(world.manager.ShowPopup(data), -36);
  world.popups.onScreen = false;
  world.popups.showResult = 7;
  // The library's own result is passed on unchanged. Although it is not 0, the pop-up becomes the
  // current one and the event is tracked.
  EXPECT_EQ(world.manager.ShowPopup(data), 7);
  EXPECT_EQ(world.popups.shown, std::vector<std::string>{"w1"});
  EXPECT_EQ(world.manager.GetCurrentPopupId(), "w1");
  EXPECT_EQ(world.manager.GetCurrentPointcutId(), "launch");
  world.manager.OnPopupClick("goto:shop");
  world.manager.OnPopupClick("ab");
  world.manager.OnPopupClick("quit");
  // The first "quit" has closed the pop-up, so this one must leave no trace: four clicks, three
  // click events.
  world.manager.OnPopupClick("quit");
  // One event for showing, then one for each click that counted. The second number tells the kinds
  // apart: 52453 for "goto:shop", 52454 for "ab", 52455 for "quit".
  EXPECT_EQ(world.tracking.Numbers(),
            (std::vector<std::string>{"51853 1 'NA' 'launch' 'w1' 3",
                                      "51854 52453 'old_ws_library' 'old_ws_library' 'launch' 'w1'",
                                      "51854 52454 'old_ws_library' 'old_ws_library' 'launch' 'w1'",
                                      "51854 52455 'old_ws_library' 'old_ws_library' 'launch' 'w1'"}));
  EXPECT_EQ(world.manager.GetCurrentPopupId(), "");

  // A non-game ad closed: its tags are downloaded again.
  EXPECT_EQ(world.manager.ShowThirdPartyAd(ParseCrmJson(R"({"tags":"tags_x","pointcut_id":"pause"})")), 0);
  // Cleared after the ad is shown, so the download seen below can only come from closing it.
  world.popups.downloads.clear();
  world.manager.OnPopupClick("quit");
  EXPECT_EQ(world.popups.downloads, std::vector<std::string>{"tags_x"});

  world.popups.downloads.clear();
  world.tracking.logs.clear();
  // An empty list succeeds without a download and without a log entry.
  EXPECT_EQ(world.manager.DownloadPopups({}), 0);
  EXPECT_TRUE(world.popups.downloads.empty());
  EXPECT_TRUE(world.tracking.logs.empty());
  EXPECT_EQ(world.manager.DownloadPopups({"a", "b"}), 0);
  EXPECT_EQ(world.popups.downloads, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(world.tracking.Logged(R"({"start_to_download":{"start_to_download":"a,b"}})"));
  world.popups.downloads.clear();
  world.manager.DownloadTaggedPopups("a,,b,");
  // An empty piece between two commas is kept as an id, while the comma at the end adds none.
  EXPECT_EQ(world.popups.downloads, (std::vector<std::string>{"a", "", "b"}));
}

TEST(CrmPersistence, SaveRestartLoad) {
  // Declared outside the block below, because the files have to outlast the first manager.
  CrmFolder folder;
  const std::string config = CrmConfig(
      {CrmCampaign("c", "launch_store", "\"limit\":[{\"max\":5,\"interval\":86400}]"),
       CrmCampaign("g", "launch_url", "\"url\":\"u\",\"fatigue_group\":\"day\""), CrmCampaign("free", "launch_store")},
      R"("tags":["t"],"fatigue_groups":[{"name":"day","limit":[{"max":3,"interval":86400}]}])");
  {
    RecordingPopups popups;
    RecordingTracking tracking;
    CrmManager manager(&popups, &tracking);
    manager.SetFileAccess(&folder);
    manager.SetClock(&CrmTestClock);
    CrmTestNow() = 1700000000;
    ASSERT_EQ(manager.Initialize(config), 0);
    // Two rounds ten seconds apart give the times 1700000000 and 1700000010. Each campaign can
    // pass in both, as no limit is below three.
    for (int i = 0; i < 2; ++i) {
      manager.TriggerPointCut("finish_mission", 0, Json::Value());
      manager.ExecutePendingActions();
      CrmTestNow() += 10;
    }
    EXPECT_EQ(manager.Save(), 0);
  }
  // A campaign is listed under "data" for a limit of its own: "c" is there, "g" appears through
  // its group, and "free", with neither, is absent. The whole text is compared, tabs and order
  // included.
  EXPECT_EQ(folder.Read(CrmManager::kActionDataName),
            "{\n\t\"data\" : \n\t[\n\t\t{\n\t\t\t\"id\" : \"c\",\n\t\t\t\"impressions\" : [ 1700000000, 1700000010 ]\n"
            "\t\t}\n\t],\n\t\"fatigue_groups\" : \n\t[\n\t\t{\n\t\t\t\"GroupName\" : \"day\",\n"
            "\t\t\t\"ImpressionArray\" : [ 1700000000, 1700000010 ]\n\t\t}\n\t],\n\t\"tags\" : \"t\"\n}\n");
  // Read from outside: jq takes the file, its members sorted by key.
  const std::string jq = "jq -e '(keys_unsorted == [\"data\",\"fatigue_groups\",\"tags\"]) and "
                         "(.data[0].impressions == [1700000000,1700000010])' " +
                         folder.GetFullPath(CrmManager::kActionDataName) + " > /dev/null";
  // Needs jq on the machine. With -e it exits with 0 when the expression is true, so the status is
  // the answer.
  EXPECT_EQ(std::system(jq.c_str()), 0);
  CrmManager again;
  again.SetFileAccess(&folder);
  // Initialize reads the saved history itself; no separate load is called before the checks.
  ASSERT_EQ(again.Initialize(config), 0);
  EXPECT_EQ(again.GetActions()[0]->impressions, (std::deque<uint32_t>{1700000000, 1700000010}));
  EXPECT_TRUE(again.GetActions()[2]->impressions.empty());
  EXPECT_EQ(again.GetFatigueGroup("day")->GetImpressions(), (std::deque<uint32_t>{1700000000, 1700000010}));
}

TEST(CrmPersistence, EntryCases) {
  const struct {
    const char* name;
    const char* entry;
    int32_t result;
    std::deque<uint32_t> impressions;  // of the campaign "c", which held {1}
  } cases[] = {
      {"another id", R"({"id":"x","impressions":[5]})", -33, {1}},
      {"no id", R"({"impressions":[5,6]})", 0, {5, 6}},
      {"a string after two numbers", R"({"id":"c","impressions":[5,6,"7",8]})", -33, {5, 6}},
      {"no impressions", R"({"id":"c"})", 0, {}},
      {"not an object", R"([1])", -33, {1}},
  };
  for (const auto& c : cases) {
    CrmAction action;
    ASSERT_EQ(action.Parse(ParseCrmJson(CrmCampaign("c", "launch_store"))), 0);
    // A value held beforehand shows what the call did: {1} means left alone, {} cleared, and
    // anything else replaced.
    action.impressions = {1};
    // The numbers are read up to the first element that is not one: [5,6,"7",8] leaves {5, 6} and
    // reports -33. An entry without an id is accepted, and one without impressions empties the
    // history.
    EXPECT_EQ(action.LoadImpressions(ParseCrmJson(c.entry)), c.result) << c.name;
    EXPECT_EQ(action.impressions, c.impressions) << c.name;
  }
  const struct {
    const char* name;
    const char* entry;
    int32_t result;
    std::deque<uint32_t> impressions;  // of the group "g", which held {1}
  } groupCases[] = {
      {"a string between numbers", R"({"GroupName":"g","ImpressionArray":[5,"x",6]})", 0, {5, 6}},
      {"no ImpressionArray", R"({"GroupName":"g"})", 0, {1}},
      {"another group", R"({"GroupName":"h","ImpressionArray":[5]})", -34, {1}},
  };
  for (const auto& c : groupCases) {
    CrmFatigueGroup group(ParseCrmJson(R"({"name":"g"})"));
    ASSERT_TRUE(group.IsValid());
    group.AddImpression(1);
    // Groups are more lenient than campaigns: [5,"x",6] skips the text, goes on to {5, 6} and
    // returns 0, and a missing array leaves the history as it was. Another group's entry gives
    // -34, where a campaign gives -33.
    EXPECT_EQ(group.Load(ParseCrmJson(c.entry)), c.result) << c.name;
    EXPECT_EQ(group.GetImpressions(), c.impressions) << c.name;
  }
}

TEST(CrmPersistence, BadFilesLoseNothing) {
  CrmWorld world;
  // JSON cut off in the middle, in place before the manager starts.
  world.folder.Write(CrmManager::kActionDataName, "{\"data\":[");
  // The damaged history does not stop the start; the campaigns are there, and OnResume reports the
  // -33.
  ASSERT_EQ(world.manager.Initialize(CrmConfig({CrmCampaign("c", "launch_store", "\"limit\":[{\"max\":9,\"interval\":60}]")})), 0);
  EXPECT_EQ(world.manager.OnResume(), -33);
  // A manager that never started does not write over the history.
  world.folder.Write(CrmManager::kActionDataName, R"({"data":[{"id":"c","impressions":[3]}]})");
  { CrmManager idle; idle.SetFileAccess(&world.folder); }
  // The idle manager has come and gone in the block above. Comparing the full text shows that its
  // end wrote nothing.
  EXPECT_EQ(world.folder.Read(CrmManager::kActionDataName), R"({"data":[{"id":"c","impressions":[3]}]})");
  // The same manager reads the file again on resume, so the good text now replaces what it holds.
  EXPECT_EQ(world.manager.OnResume(), 0);
  EXPECT_EQ(world.manager.GetActions()[0]->impressions, std::deque<uint32_t>{3});
}

// A child saves the history in a loop and is killed at a random moment: the file is always the
// whole history of one save, never empty or cut.
TEST(CrmPersistence, KillDuringSavesKeepsTheHistory) {
  CrmFolder folder;
  // The limit is set so high that it does not stop the saving loop, yet there has to be one,
  // because a campaign with neither limit nor group is not saved.
  const std::string config =
      CrmConfig({CrmCampaign("c", "launch_store", "\"limit\":[{\"max\":1000000,\"interval\":86400}]")});
  {
    // Saves one impression before the first child starts. A child killed before its first save
    // then still leaves a history to find.
    CrmManager first;
    first.SetFileAccess(&folder);
    ASSERT_EQ(first.Initialize(config), 0);
    first.TriggerPointCut("finish_mission", 0, Json::Value());
    first.ExecutePendingActions();
    ASSERT_EQ(first.Save(), 0);
  }
  // The wait before the kill is 200 to 3199 microseconds, so over the rounds it falls at different
  // points of starting, writing and replacing the file.
  for (int round = 0; round < 50; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not get back into the test code: it either loops until it is killed or leaves
    // through _exit.
    if (child == 0) {
      CrmManager manager;
      manager.SetFileAccess(&folder);
      // _exit ends the process without running the exit handlers and stream buffers that the fork
      // copied from the test program.
      if (manager.Initialize(config) != 0) ::_exit(2);
      for (;;) {
        manager.TriggerPointCut("finish_mission", 0, Json::Value());
        manager.ExecutePendingActions();
        manager.Save();
      }
    }
    ::usleep(200 + random() % 3000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that ended by itself, for instance with status 2 because Initialize failed, was not
    // killed during a save, and the round would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round;
    CrmManager fresh;
    fresh.SetFileAccess(&folder);
    ASSERT_EQ(fresh.Initialize(config), 0);
    // A file cut in the middle would not load with 0; an empty history is caught by the check
    // after it.
    EXPECT_EQ(fresh.LoadActionData(), 0) << "round " << round;
    EXPECT_FALSE(fresh.GetActions()[0]->impressions.empty()) << "round " << round;
  }
}

TEST(CrmConcurrency, ConfigurationsAppliedWhileTheGameTriggers) {
  Watchdog watchdog("CrmConcurrency");
  CrmWorld world;
  // The two differ in the number and the types of their campaigns, so a swap changes the list the
  // other thread is working on.
  const std::string configs[] = {
      CrmConfig({CrmCampaign("a", "launch_store", "\"limit\":[{\"max\":100,\"interval\":60}]"),
                 CrmCampaign("p", "popup", "\"popup_id\":\"w\"")}),
      CrmConfig({CrmCampaign("b", "give_object", "\"item\":\"i\",\"quantity\":1")})};
  ASSERT_EQ(world.manager.Initialize(configs[0]), 0);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < 200; ++i) {
      // Without the Shutdown the next Initialize would keep the old list, and nothing would be
      // swapped.
      world.manager.Shutdown();
      world.manager.Initialize(configs[i % 2]);
    }
    done = true;
  });
  int rounds = 0;
  // Goes on until the worker has finished, and for at least 200 rounds, so that the calls overlap
  // the swaps on a slow start as well.
  while (!done || rounds < 200) {
    world.manager.ExecutePendingActions();
    // The result is left unchecked on purpose: between the worker's Shutdown and Initialize the
    // manager is not started, and the trigger is refused.
    world.manager.TriggerPointCut("finish_mission", 0, Json::Value());
    ++rounds;
  }
  // Joined before the check. The worker's last step is an Initialize, so the manager has to be
  // started by then.
  worker.join();
  EXPECT_TRUE(world.manager.IsInitialized());
}

}  // namespace
}  // namespace ostrum::testing
