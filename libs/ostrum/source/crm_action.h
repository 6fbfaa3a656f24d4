#pragma once

#include <json/json.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "libs/ostrum/source/event_dispatcher.h"

// One marketing campaign of the remote configuration: its action and data document, its pointcut
// entries and their conditions over the arguments the game reports, its frequency draw and its
// limit windows over its impressions. Its action events (id = action type) go to its listeners,
// the campaign manager among them.
namespace ostrum {

class CrmManager;
class CrmFatigueGroup;

// At most max impressions within interval seconds.
struct CrmLimit {
  int32_t max = 0;
  uint32_t interval = 0;
};

// Action types; the same numbers are the ids of the action events.
inline constexpr int32_t CRM_ACTION_NONE = 0;
inline constexpr int32_t CRM_ACTION_POPUP = 6;
inline constexpr int32_t CRM_ACTION_AD_NON_GAME_POPUPS = 7;
inline constexpr int32_t CRM_ACTION_AD_3RD_PARTY = 8;
inline constexpr int32_t CRM_ACTION_GIFT = 9;
inline constexpr int32_t CRM_ACTION_LAUNCH_URL = 10;
inline constexpr int32_t CRM_ACTION_LAUNCH_STORE_ITEM = 11;
inline constexpr int32_t CRM_ACTION_LOG_EVENT = 12;

// Results of the manager and its campaigns.
inline constexpr int32_t kCrmCannotCreateFile = -32;
inline constexpr int32_t kCrmBadSavedFile = -33;
inline constexpr int32_t kCrmBadValue = -34;
inline constexpr int32_t kCrmNotChosen = -35;
inline constexpr int32_t kCrmPopupNotAvailable = -36;
inline constexpr int32_t kCrmMissingArgument = -37;
inline constexpr int32_t kCrmNotObject = -40;
inline constexpr int32_t kCrmNotInitialized = -43;
inline constexpr int32_t kCrmNoPointcutActions = -44;

// Tracking event numbers of the requests the manager dispatches as event 12.
inline constexpr int32_t kCrmTrackConfig = 51852;
inline constexpr int32_t kCrmTrackDisplayed = 51853;
inline constexpr int32_t kCrmTrackClicked = 51854;
inline constexpr int32_t kCrmTrackReward = 51855;
inline constexpr int32_t kCrmClickGoto = 52453;
inline constexpr int32_t kCrmClickOther = 52454;
inline constexpr int32_t kCrmClickQuit = 52455;

class CrmAction : public OstrumSimpleEventDispatcher<Json::Value> {
 public:
  explicit CrmAction(CrmManager* manager = nullptr) : manager_(manager) {}

  // The type number of a type text; CRM_ACTION_NONE for any other text.
  static int32_t TypeOf(const std::string& typeName);

  // Reads a campaign object: 0, or -34 when a required value is missing or of the wrong type.
  int32_t Parse(const Json::Value& object);

  // Splits "key op value": the key and the operator are runs of non-blanks, the value everything
  // after the blank that ends the operator. False when a part is missing.
  static bool SplitCondition(const std::string& condition, std::string& key, std::string& op, std::string& value);
  // True for an empty array; false at once for an element that is not a string; else the AND of
  // every element (a condition of fewer than three parts is false).
  static bool CheckConditions(const Json::Value& conditions, const Json::Value& arguments);
  static bool CompareCondition(const std::string& key, const std::string& op, const std::string& value,
                               const Json::Value& arguments);

  // Seconds from an impression to now; an impression later than now (the clock set back) is of
  // age 0 rather than a wrapped difference.
  static uint32_t Age(uint32_t now, uint32_t impression) { return impression > now ? 0 : now - impression; }

  // 0 when an entry of the pointcut matches (its conditions hold), -35 otherwise.
  int32_t MatchPointcut(const std::string& name, const Json::Value& arguments);
  // Prunes impressions older than every window, draws the frequency and checks each window:
  // 0 when the campaign may run, -35 otherwise. A window of max 0 or below refuses the choice.
  int32_t IsInCooldown(uint32_t now, std::mt19937& generator);
  // The whole choice at a pointcut: 0 selected, -35 or -36. Only a positive time is a time.
  int32_t Check(const std::string& name, const Json::Value& arguments, int64_t time);
  bool IsAvailable();
  bool CheckFatigueGroup(uint32_t now);
  // Runs a selected campaign: records the impression and dispatches its action event.
  int32_t Execute();

  // {"id", "impressions"}, or null without impressions.
  Json::Value Serialize() const;
  int32_t LoadImpressions(const Json::Value& entry);
  bool AttachFatigueGroup(const std::shared_ptr<CrmFatigueGroup>& group);

  // "Now": the largest time a caller passed in, else the device's.
  uint32_t Now() const;

  int32_t GetType() const { return type; }
  const Json::Value& GetData() const { return data; }
  int32_t GetPriority() const { return priority; }
  const std::string& GetFatigueGroupName() const { return fatigueGroupName; }
  const std::string& GetId() const { return id; }
  bool IsSelected() const { return selected; }

  int32_t type = CRM_ACTION_NONE;
  std::string typeName;
  std::string id;
  std::string argumentText;
  double frequency = 1.0;
  Json::Value data;
  Json::Value pointcuts;
  std::vector<CrmLimit> limits;
  // Oldest first.
  std::deque<uint32_t> impressions;
  bool selected = false;
  uint32_t clock = 0;
  bool offline = true;
  int32_t priority = 0;
  std::string fatigueGroupName;
  std::shared_ptr<CrmFatigueGroup> fatigueGroup;

 private:
  int32_t ParseCommon(const Json::Value& object);
  int32_t ParseType(const Json::Value& object);
  void Diagnostic(const char* name);

  CrmManager* manager_;
};

// Reads limit windows ({"max", "interval"} objects) into the list: false at an element that does
// not fit.
bool ParseCrmLimits(const Json::Value& array, std::vector<CrmLimit>& limits);
// Whether a new impression at now fits every window (a window of max 0 or below admits nothing).
bool CrmLimitsAllow(const std::vector<CrmLimit>& limits, const std::deque<uint32_t>& impressions, uint32_t now);

}  // namespace ostrum
