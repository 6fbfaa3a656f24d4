/*
 * Sorts each incoming campaign action by its number and either carries it out at once or puts it
 * in one of three queues. OnAction fills the queues and Pump empties them from the front, asking
 * the callbacks in links_ each time whether the front action still applies. Popups also share a
 * flag that tells whether the current batch has been shown. Fields are read through helpers that
 * turn a missing or mistyped member into a neutral value, so a malformed action does not stop the
 * game.
 */
#include "game/online/campaign_actions.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace kovo::online {

namespace {

// Returns a reference into the object, or to a shared null value when the name is missing or the
// value is no object. The type is tested first because JsonCpp's find accepts only objects and
// null.
const Json::Value& Member(const Json::Value& object, const char* name) {
  static const Json::Value none;
  if (!object.isObject()) return none;
  const Json::Value* found = object.find(name, name + std::char_traits<char>::length(name));
  return found != nullptr ? *found : none;
}

// The layer's rule: a member of another type reads as missing.
bool ReadInt(const Json::Value& value, int64_t& out) {
  if (value.isInt64()) {
    out = value.asInt64();
    return true;
  }
  // Reached only by numbers above the signed range, which are held at the largest signed value
  // instead of wrapping to a negative one.
  if (value.isUInt64()) {
    out = INT64_MAX;
    return true;
  }
  return false;
}

std::string ReadText(const Json::Value& value) { return value.isString() ? value.asString() : std::string(); }

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::string CampaignActions::RewardItemName(const std::string& item) {
  // Keeps the subtraction below from wrapping on very short names, and keeps a bare "_pm" from
  // becoming empty. The shortest name that is cut is one like "a_pm", which gives "a".
  if (item.size() < 4) return item;
  const std::string tail = item.substr(item.size() - 3);
  return tail == "_pm" || tail == "_fm" ? item.substr(0, item.size() - 3) : item;
}

bool CampaignActions::IsGiftCommand(const std::string& name) {
  return name == "ResetProfile" || name == "ResetDatacenter" || name == "resetInventory" ||
         StartsWith(name, "ResetGift") || name.find("SetDatacenter") != std::string::npos;
}

bool CampaignActions::IsOpenableUrl(const std::string& url) {
  return StartsWith(url, "https:") || StartsWith(url, "http:");
}

void CampaignActions::Append(std::deque<Json::Value>& queue, const Json::Value& action) {
  if (queue.size() >= kMaxQueued) queue.pop_front();
  queue.push_back(action);
}

void CampaignActions::Reward(const Json::Value& action) {
  const std::string item = RewardItemName(ReadText(Member(action, "item")));
  int64_t quantity = 0;
  ReadInt(Member(action, "quantity"), quantity);
  if (item.empty()) return;
  // The test runs on the name with its ending already cut, so "resetInventory_pm" is caught as
  // well.
  if (IsGiftCommand(item)) {
    std::fprintf(stderr, "campaign: the reward \"%s\" is a command; ignored\n", item.c_str());
    return;
  }
  if (links_.grant) links_.grant(item, std::to_string(quantity));
}

void CampaignActions::OnAction(int32_t result, const Json::Value& action) {
  if (result != 1) return;
  int64_t type = 0;
  if (!ReadInt(Member(action, "crm_action_type"), type)) return;
  const bool tutorial = links_.tutorialRunning && links_.tutorialRunning();
  // Such actions are dropped, not kept for later. The range test relies on the four numbers being
  // consecutive; a link, at 10, still opens.
  if (tutorial && type >= kPopup && type <= kReward) return;
  switch (type) {
    case kPopup:
      if (Test(links_.popupApplies, action)) Append(popups_, action);
      return;
    case kType7:
      // Type 7 alone also needs the reachable answer, both here and on every later frame in Pump.
      if (Reachable() && Test(links_.type7Applies, action)) Append(actions7_, action);
      return;
    case kType8:
      if (Test(links_.type8Applies, action)) Append(actions8_, action);
      return;
    case kReward:
      Reward(action);
      return;
    case kLink: {
      const std::string url = ReadText(Member(action, "url"));
      if (!IsOpenableUrl(url)) {
        std::fprintf(stderr, "campaign: a link that is not http or https is not opened\n");
        return;
      }
      if (links_.openUrl) links_.openUrl(url);
      return;
    }
    default:
      return;
  }
}

void CampaignActions::Pump() {
  if (!popups_.empty()) {
    // When the front popup stops applying, clearing the flag lets the rest be shown as a new
    // batch. With A, B and C on show, the end of A removes it in one frame, and the next frame
    // shows B and C if B still applies.
    if (!Test(links_.popupApplies, popups_.front())) {
      popups_.pop_front();
      popupsShown_ = false;
    } else if (!popupsShown_) {
      std::vector<std::string> ids;
      for (const Json::Value& popup : popups_) {
        if (!Test(links_.popupHeldBack, popup)) ids.push_back(ReadText(Member(popup, "popup_id")));
      }
      // If every popup is held back, the flag stays false and the batch is tried again on the next
      // frame.
      if (!ids.empty()) {
        if (links_.showPopups) links_.showPopups(ids);
        popupsShown_ = true;
      }
    }
  }
  // Only the front is tested, so an action further back that no longer applies stays until it
  // reaches the front.
  if (!actions7_.empty() && (!Reachable() || !Test(links_.type7Applies, actions7_.front()))) actions7_.pop_front();
  if (!actions8_.empty() && !Test(links_.type8Applies, actions8_.front())) actions8_.pop_front();
}

}  // namespace kovo::online
