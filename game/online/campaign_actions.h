#pragma once

// The CRM's campaign actions as the game carries them out: popups (type 6), types 7 and 8 wait in
// their queues until they stop applying, rewards (type 9) are granted at once and links (type 10)
// opened at once. The queues are drained a little every frame: at most one action leaves each
// queue per frame, and a batch of popups is shown once. Game thread only.

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace kovo::online {

class CampaignActions {
 public:
  static constexpr size_t kMaxQueued = 100;
  static constexpr int32_t kPopup = 6;
  static constexpr int32_t kType7 = 7;
  static constexpr int32_t kType8 = 8;
  static constexpr int32_t kReward = 9;
  static constexpr int32_t kLink = 10;

  // What the actions are carried out with. Each null: the neutral answer (nothing applies,
  // nothing held back, no tutorial, unreachable, nothing granted or opened).
  struct Links {
    // The CRM manager's tests: a popup still applies, a queued popup is held back, the type-7
    // and type-8 tests; and the showing of a batch of popup ids.
    std::function<bool(const Json::Value& action)> popupApplies;
    std::function<bool(const Json::Value& action)> popupHeldBack;
    std::function<void(const std::vector<std::string>& popupIds)> showPopups;
    std::function<bool(const Json::Value& action)> type7Applies;
    std::function<bool(const Json::Value& action)> type8Applies;
    std::function<bool()> tutorialRunning;
    std::function<bool()> reachable;
    // Grants a gift (name, value as decimal text).
    std::function<void(const std::string& name, const std::string& value)> grant;
    // Opens an address in the system's browser.
    std::function<void(const std::string& url)> openUrl;
  };

  explicit CampaignActions(Links links) : links_(std::move(links)) {}

  // The CRM's action handler: only a result of 1 is handled; types 6 to 9 are dropped while a
  // tutorial runs. A queue that holds kMaxQueued actions drops its oldest for a new one.
  void OnAction(int32_t result, const Json::Value& action);
  // Every frame.
  void Pump();

  // "word_pm" and "word_fm" grant "word"; a name of three characters or fewer stays.
  static std::string RewardItemName(const std::string& item);
  // The names ApplyGift runs as commands (profile and inventory resets, the data center); a
  // campaign never runs them.
  static bool IsGiftCommand(const std::string& name);
  // Only an "http:" or "https:" address opens.
  static bool IsOpenableUrl(const std::string& url);

  const std::deque<Json::Value>& GetPopups() const { return popups_; }
  const std::deque<Json::Value>& GetActions7() const { return actions7_; }
  const std::deque<Json::Value>& GetActions8() const { return actions8_; }
  bool ArePopupsShown() const { return popupsShown_; }

 private:
  static void Append(std::deque<Json::Value>& queue, const Json::Value& action);
  bool Test(const std::function<bool(const Json::Value&)>& test, const Json::Value& action) const {
    return test && test(action);
  }
  bool Reachable() const { return links_.reachable && links_.reachable(); }
  void Reward(const Json::Value& action);

  Links links_;
  std::deque<Json::Value> popups_;
  std::deque<Json::Value> actions7_;
  std::deque<Json::Value> actions8_;
  bool popupsShown_ = false;
};

}  // namespace kovo::online
