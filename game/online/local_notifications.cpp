/*
 * Turns the player's running timers into notifications, each handed to the promotion bridge as a
 * body, an action label, a delay from now and a sound. ScheduleAll reads the come-back table, the
 * inventory, the running events and the coming ones, and every notification passes through
 * Schedule, which looks up and formats its text. Nothing here remembers what was scheduled, so
 * another ScheduleAll hands over the full set again; CancelAll belongs between two rounds.
 */
#include "game/online/local_notifications.h"

#include <algorithm>
#include <limits>

#include "engine/ext/text_mgr.h"
#include "game/app/local_store.h"
#include "game/online/online_texts.h"
#include "game/profile/daily_events.h"
#include "game/profile/league.h"
#include "game/profile/player_profile.h"
#include "libs/orlet/record_db.h"
#include "promo/bridge.h"

namespace kovo::online {

namespace {

// Seconds: 8, 14 and 30 days of 86400. Each delay shares its index with its text below, so the two
// tables must change together.
constexpr int64_t kComeBackDelays[] = {691200, 1209600, 2592000};
constexpr const char* kComeBackTexts[] = {"STR_NOTIFICATION_COME_BACK_8_DAYS", "STR_NOTIFICATION_COME_BACK_14_DAYS",
                                          "STR_NOTIFICATION_COME_BACK_30_DAYS"};

}  // namespace

bool LocalNotifications::AreEnabled() {
  LocalStore* store = LocalStore::GetInstance();
  // Without a local store the notifications count as on, as they do when the setting is absent.
  if (store == nullptr) return true;
  const orlet::RecordDB& settings = store->GetSettings();
  const kovo::String key(kSettingKey);
  if (!settings.Has(key)) return true;
  return settings.Get(key).GetBool(false);
}

std::string LocalNotifications::FormatBody(std::string text, const Placeholders& placeholders) {
  for (const auto& [key, value] : placeholders) {
    // An empty key would be found at position 0 and put its value in front of the text.
    if (key.empty()) continue;
    // Replacement must come before the tags are stripped, since "<Name_Event>" itself looks like a
    // tag. "<b><Name_Event></b> ends|" with "Night Run" becomes "<b>Night Run</b> ends|" and then
    // "Night Run ends". A tag inside a replaced value is stripped too.
    const size_t at = text.find(key);
    if (at != std::string::npos) text.replace(at, key.size(), value);
  }
  std::string plain;
  plain.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    if (text[at] == '<') {
      const size_t close = text.find('>', at);
      if (close == std::string::npos) break;
      at = close + 1;
      continue;
    }
    if (text[at] != '|') plain.push_back(text[at]);
    ++at;
  }
  return plain;
}

void LocalNotifications::Schedule(const std::string& textId, int64_t delaySeconds, const Placeholders& placeholders) {
  std::string text = textId;
  TextMgr* texts = TextMgr::GetInstance();
  const kovo::String id(textId.c_str());
  if (texts != nullptr && texts->HasText(id)) text = texts->GetText(id);
  const std::string body = FormatBody(text, placeholders);
  const std::string action = GetLaunchLabel(links_.languageIndex ? links_.languageIndex() : 0);
  // Clamped before the narrowing cast: a negative delay becomes 0 and one too large for an int
  // becomes the largest int.
  const int delay = static_cast<int>(std::clamp<int64_t>(delaySeconds, 0, std::numeric_limits<int>::max()));
  promo::ScheduleLocalNotification(body.c_str(), action.c_str(), delay, kSound);
}

void LocalNotifications::ScheduleAll() {
  // The setting is tested here only; a direct call of Schedule does not look at it.
  if (!AreEnabled()) return;
  for (size_t i = 0; i < std::size(kComeBackDelays); ++i) Schedule(kComeBackTexts[i], kComeBackDelays[i]);
  if (profile::PlayerProfile* profile = profile::PlayerProfile::Get()) {
    const int64_t toFull = profile->GetInventory().GetTimeToFullEnergy();
    if (toFull > 0) Schedule("STR_NOTIFICATION_ENERGY_RECHARGED", toFull);
    const int64_t delivery = profile->GetInventory().GetSoonestDeliveryTimeLeft();
    // The bound itself is excluded: 10800 seconds left schedules nothing, 10801 does. The
    // upgrade's bound works the same way.
    if (delivery > kDeliveryAbove) Schedule("STR_NOTIFICATION_CAR_DELIVERY", delivery);
    const int64_t upgrade = profile->GetInventory().GetSoonestUpgradeTimeLeft();
    if (upgrade > kUpgradeAbove) Schedule("STR_NOTIFICATION_UPGRADE_CAR", upgrade);
  }
  const profile::DailyEventMgr* daily = profile::DailyEventMgr::Get();
  if (daily != nullptr) {
    for (const auto& event : daily->GetActiveDailyEvents()) {
      const int64_t left = event->GetDailyEventTimeLeft();
      // Despite the similar names the two event bounds compare differently: 7200 seconds left is
      // too few for a daily event, while exactly 86401 is enough for the league's.
      if (left > kDailyEndLeast) {
        Schedule("STR_NEW_EVENT_DAILY_END", left, {{kEventNamePlaceholder, event->GetChallengeName()}});
      }
    }
  }
  const profile::LeagueMgr* league = profile::LeagueMgr::Get();
  if (league != nullptr) {
    const int64_t left = league->GetLeagueEventTimeLeft(0);
    if (left >= kLeagueEndLeast) {
      Schedule("STR_NEW_EVENT_GANG_END", left, {{kEventNamePlaceholder, league->GetChallengeName(0)}});
    }
  }
  if (daily != nullptr) ScheduleBeginnings("STR_NEW_EVENT_DAILY_BEGINNING", daily->GetDefinitions(), daily->GetUnstartedEvents());
  if (league != nullptr) ScheduleBeginnings("STR_NEW_EVENT_GANG_BEGINNING", league->GetDefinitions(), league->GetUnstartedEvents());
}

void LocalNotifications::ScheduleBeginnings(const char* textId, const profile::EventDefinition& definitions,
                                            const std::vector<profile::LiveEvent>& events) {
  // Read once, so all events are measured from one moment, and in server time, so a wrong device
  // clock does not shift the delays.
  const int64_t now = definitions.GetLinks().GetServerTime();
  for (const profile::LiveEvent& event : events) {
    if (!definitions.IsForThisClient(&event)) continue;
    // Widened to signed 64 bits, so an event already begun gives a negative number and is dropped
    // by the next test.
    const int64_t left = static_cast<int64_t>(event.start) - now;
    if (left > 0) Schedule(textId, left, {{kEventNamePlaceholder, definitions.GetName(&event)}});
  }
}

void LocalNotifications::CancelAll() { promo::CancelLocalNotifications(); }

}  // namespace kovo::online
