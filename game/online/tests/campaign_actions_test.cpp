/*
 * Feeds JSON actions to CampaignActions through OnAction and compares what reaches the game side.
 * Scene plays that side: its callbacks read flags and id sets at the moment of the call and append
 * to vectors, so a test steers behaviour by changing a field between two calls. Rewards (type 9)
 * and links (type 10) take effect inside OnAction, while popups and types 7 and 8 wait in queues
 * that Pump checks again.
 */
#include "game/online/campaign_actions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "libs/zkwebtools/json.h"

namespace kovo::online {
namespace {

Json::Value Action(const std::string& text) {
  Json::Value value;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and would not compile in a
  // function that returns one.
  EXPECT_TRUE(zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &value, 16)) << text;
  return value;
}

// The id is pasted in raw, so it must not contain a quote or a backslash; the ids used here are
// plain letters and digits.
Json::Value Popup(const std::string& id) {
  return Action(R"({"crm_action_type":6,"popup_id":")" + id + R"("})");
}

// The scripted CRM tests and what was carried out.
struct Scene {
  // The callbacks capture this, so a Scene must stay where it was built and outlive the
  // CampaignActions using it. The tests ensure that by declaring the scene first.
  Scene() {
    links.popupApplies = [this](const Json::Value& a) { return stale.count(a["popup_id"].asString()) == 0; };
    links.popupHeldBack = [this](const Json::Value& a) { return heldBack.count(a["popup_id"].asString()) != 0; };
    links.showPopups = [this](const std::vector<std::string>& ids) { batches.push_back(ids); };
    links.type7Applies = [this](const Json::Value&) { return type7; };
    links.type8Applies = [this](const Json::Value&) { return type8; };
    links.tutorialRunning = [this] { return tutorial; };
    links.reachable = [this] { return reachable; };
    links.grant = [this](const std::string& name, const std::string& value) { granted.push_back(name + "=" + value); };
    links.openUrl = [this](const std::string& url) { opened.push_back(url); };
  }
  CampaignActions::Links links;
  std::set<std::string> stale;
  std::set<std::string> heldBack;
  // One entry for each showPopups call, so a test sees both what was shown and how often.
  std::vector<std::vector<std::string>> batches;
  bool type7 = true;
  bool type8 = true;
  bool tutorial = false;
  bool reachable = true;
  std::vector<std::string> granted;
  std::vector<std::string> opened;
};

TEST(CampaignActionsTest, RewardsGrantTheItemWithoutItsSuffixAndNeverACommand) {
  struct Case {
    const char* item;
    const char* granted;  // empty: nothing granted
  };
  // A name that is nothing but the suffix stays whole, since cutting it would leave no name.
  // "ResetDatacenter_pm" shows that a suffix does not turn a command into a reward.
  const Case cases[] = {
      {"coins_pm", "coins=5"},
      {"cash_fm", "cash=5"},
      {"_pm", "_pm=5"},
      {"xp_mp", "xp_mp=5"},
      {"ResetProfile", ""},
      {"SetDatacenter eu", ""},
      {"resetInventory", ""},
      {"ResetGift cash", ""},
      {"ResetDatacenter_pm", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    Scene scene;
    CampaignActions actions(scene.links);
    Json::Value reward = Action(R"({"crm_action_type":9,"quantity":5})");
    reward["item"] = c.item;
    actions.OnAction(1, reward);
    // "Nothing granted" is an empty vector, not a vector with an empty string, so a stray grant of
    // "=5" would fail the case.
    const std::vector<std::string> expected =
        std::string(c.granted).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.granted};
    EXPECT_EQ(scene.granted, expected) << c.item;
  }
}

TEST(CampaignActionsTest, TutorialsResultsTypesAndLinks) {
  Scene scene;
  CampaignActions actions(scene.links);
  scene.tutorial = true;
  actions.OnAction(1, Popup("p"));
  actions.OnAction(1, Action(R"({"crm_action_type":9,"item":"coins","quantity":1})"));
  actions.OnAction(1, Action(R"({"crm_action_type":10,"url":"https://example.test/a"})"));
  EXPECT_TRUE(actions.GetPopups().empty()) << "lost during a tutorial";
  EXPECT_TRUE(scene.granted.empty());
  EXPECT_EQ(scene.opened, std::vector<std::string>{"https://example.test/a"}) << "a link opens even then";
  scene.tutorial = false;

  // Dropped in turn: an action whose first argument is 0, a type given as text instead of a
  // number, and a type with no action behind it.
  actions.OnAction(0, Popup("p"));
  actions.OnAction(1, Action(R"({"crm_action_type":"6","popup_id":"p"})"));
  actions.OnAction(1, Action(R"({"crm_action_type":11})"));
  actions.OnAction(1, Action(R"({"crm_action_type":10,"url":"file:///etc/hostname"})"));
  actions.OnAction(1, Action(R"x({"crm_action_type":10,"url":"javascript:alert(1)"})x"));
  actions.OnAction(1, Action(R"({"crm_action_type":10,"url":7})"));
  EXPECT_TRUE(actions.GetPopups().empty());
  EXPECT_EQ(scene.opened.size(), 1u) << "only http and https open";

  scene.reachable = false;
  actions.OnAction(1, Action(R"({"crm_action_type":7})"));
  EXPECT_TRUE(actions.GetActions7().empty()) << "type 7 needs the network";
  scene.reachable = true;
  actions.OnAction(1, Action(R"({"crm_action_type":7})"));
  actions.OnAction(1, Action(R"({"crm_action_type":8})"));
  ASSERT_EQ(actions.GetActions7().size(), 1u);
  ASSERT_EQ(actions.GetActions8().size(), 1u);
  actions.Pump();
  EXPECT_EQ(actions.GetActions7().size(), 1u) << "still applies";
  // One Pump checks two separate reasons: type 7 goes because the network is down although type7
  // is still true, type 8 because its own flag turned false.
  scene.reachable = false;
  scene.type8 = false;
  actions.Pump();
  EXPECT_TRUE(actions.GetActions7().empty()) << "the network went";
  EXPECT_TRUE(actions.GetActions8().empty()) << "stopped applying";
}

TEST(CampaignActionsTest, PopupsAreShownInOneBatchUntilTheFirstStopsApplying) {
  Scene scene;
  CampaignActions actions(scene.links);
  actions.OnAction(1, Popup("a"));
  actions.OnAction(1, Popup("b"));
  actions.OnAction(1, Popup("held"));
  // The hold is set after queueing, so it must be judged when Pump builds the batch.
  scene.heldBack.insert("held");
  actions.Pump();
  actions.Pump();
  EXPECT_EQ(scene.batches, (std::vector<std::vector<std::string>>{{"a", "b"}})) << "one batch, shown once";
  scene.stale.insert("a");
  // This Pump drops "a" and ends the shown state but opens nothing; "b" and "held" remain. The
  // following Pump shows "b" alone.
  actions.Pump();
  EXPECT_EQ(actions.GetPopups().size(), 2u) << "the first left";
  EXPECT_FALSE(actions.ArePopupsShown());
  actions.Pump();
  EXPECT_EQ(scene.batches.back(), std::vector<std::string>{"b"}) << "the next batch";
}

TEST(CampaignActionsTest, EachQueueKeepsTheNewestHundred) {
  Scene scene;
  CampaignActions actions(scene.links);
  for (int i = 0; i < 150; ++i) {
    actions.OnAction(1, Popup(std::to_string(i)));
    actions.OnAction(1, Action(R"({"crm_action_type":8})"));
  }
  // Of ids 0 to 149 the oldest fifty go, leaving 50 to 149. Type 8 is queued in the same loop to
  // show that the two queues do not share the limit.
  ASSERT_EQ(actions.GetPopups().size(), CampaignActions::kMaxQueued);
  EXPECT_EQ(actions.GetPopups().front()["popup_id"].asString(), "50");
  EXPECT_EQ(actions.GetPopups().back()["popup_id"].asString(), "149");
  EXPECT_EQ(actions.GetActions8().size(), CampaignActions::kMaxQueued);
}

}  // namespace
}  // namespace kovo::online
