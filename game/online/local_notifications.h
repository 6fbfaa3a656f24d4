#pragma once

// The system's local notifications that call the player back while the game is in the background:
// come-back reminders, the energy refilled, a car delivered or upgraded and the ends and
// beginnings of the daily and league events. All are scheduled when the game pauses and cancelled
// when it resumes (and once at start).

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kovo::profile {
class EventDefinition;
struct LiveEvent;
}

namespace kovo::online {

class LocalNotifications {
 public:
  static constexpr const char* kSettingKey = "LocalNotifications";
  static constexpr const char* kSound = "notification_sounds_ios/sfx_push_notification.caf";
  static constexpr const char* kEventNamePlaceholder = "<Name_Event>";
  static constexpr int64_t kDailyEndLeast = 7200;
  static constexpr int64_t kLeagueEndLeast = 86401;
  // A delivery or an upgrade that ends sooner than these is not worth a notification.
  static constexpr int64_t kDeliveryAbove = 10800;
  static constexpr int64_t kUpgradeAbove = 900;

  // They are scheduled and cancelled through the promotion bridge, on its host (none: nothing is).
  struct Links {
    // The device language index of the built-in action text; null: 0 (English "Launch").
    std::function<int32_t()> languageIndex;
  };
  using Placeholders = std::vector<std::pair<std::string, std::string>>;

  explicit LocalNotifications(Links links) : links_(std::move(links)) {}
  virtual ~LocalNotifications() = default;

  // Every notification that applies now, unless the local store's setting turns them off.
  void ScheduleAll();
  // Cancels every scheduled notification and lowers the application badge by one.
  void CancelAll();
  // One notification after delaySeconds with the localised text of the id (the id itself when the
  // text table has none), each placeholder's first occurrence replaced, tags and '|' removed.
  void Schedule(const std::string& textId, int64_t delaySeconds, const Placeholders& placeholders = {});

  // The text as shown: placeholders replaced, then every "<...>" tag removed (a '<' without a
  // '>' removes the rest) and every '|'.
  static std::string FormatBody(std::string text, const Placeholders& placeholders);
  // The local store's setting: absent means on; present, only a true boolean is on.
  static bool AreEnabled();

 private:
  // One notification per event meant for this client that begins later.
  void ScheduleBeginnings(const char* textId, const profile::EventDefinition& definitions,
                          const std::vector<profile::LiveEvent>& events);

  Links links_;
};

}  // namespace kovo::online
