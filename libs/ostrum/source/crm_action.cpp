/*
 * Decides whether a campaign action fires for a named pointcut, and sends its events when it does.
 * Parse fills the fields and the data object from JSON. Check then tests the pointcut, the
 * cooldown, availability and the fatigue group, and marks the action as selected; Execute acts
 * only on that mark. The matched condition text, the clock and the data object carry state from
 * Check to Execute. Serialize and LoadImpressions save and restore the impression times that the
 * limits are measured against.
 */
#include "libs/ostrum/source/crm_action.h"

#include "libs/ostrum/source/crm_fatigue_group.h"
#include "libs/ostrum/source/crm_manager.h"

namespace ostrum {

namespace {

bool IsBlank(char c) { return c == ' '; }

// The leading decimal digits of a text of at most 9 characters; 0 for longer texts, as the
// campaigns' authors expect.
int32_t NumberOf(const std::string& text) {
  // Nine digits stay within int32_t, so the loop cannot overflow. "12ab" gives 12.
  if (text.size() > 9) return 0;
  int32_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    number = number * 10 + (c - '0');
  }
  return number;
}

}  // namespace

// Cuts "level > 10" into "level", ">" and "10". Blanks before the key and the operator are
// skipped, but only one is dropped after the operator, so further blanks belong to the value,
// which may also contain blanks itself. A missing part gives false, and the outputs may then be
// partly written.
bool CrmAction::SplitCondition(const std::string& condition, std::string& key, std::string& op, std::string& value) {
  size_t at = 0;
  const size_t size = condition.size();
  while (at < size && IsBlank(condition[at])) ++at;
  const size_t keyStart = at;
  while (at < size && !IsBlank(condition[at])) ++at;
  if (at == keyStart) return false;
  key.assign(condition, keyStart, at - keyStart);
  while (at < size && IsBlank(condition[at])) ++at;
  const size_t opStart = at;
  while (at < size && !IsBlank(condition[at])) ++at;
  if (at == opStart || at >= size) return false;
  op.assign(condition, opStart, at - opStart);
  ++at;  // the single blank that ends the operator
  if (at >= size) return false;
  value.assign(condition, at, std::string::npos);
  return true;
}

// All conditions must hold. Null and an empty array hold, while another non-array value does not.
// A condition that cannot be split counts as failed, and an element that is not a string ends the
// check at once.
bool CrmAction::CheckConditions(const Json::Value& conditions, const Json::Value& arguments) {
  if (!conditions.isArray()) return conditions.isNull();
  bool holds = true;
  for (const Json::Value& element : conditions) {
    if (!element.isString()) return false;
    std::string key;
    std::string op;
    std::string value;
    if (!SplitCondition(element.asString(), key, op, value)) {
      holds = false;
      continue;
    }
    if (!CompareCondition(key, op, value, arguments)) holds = false;
  }
  return holds;
}

// The type of the argument, not of the condition's text, picks the comparison. An absent key, an
// operator the type does not support or an argument of another type gives false, even for "!=".
bool CrmAction::CompareCondition(const std::string& key, const std::string& op, const std::string& value,
                                 const Json::Value& arguments) {
  if (!arguments.isObject() || !arguments.isMember(key)) return false;
  const Json::Value& argument = arguments[key];
  if (argument.isBool()) {
    // Any text other than "true" is taken as false.
    const bool expected = value == "true";
    if (op == "==") return argument.asBool() == expected;
    if (op == "!=") return argument.asBool() != expected;
    return false;
  }
  if (argument.isInt() || argument.isDouble()) {
    int32_t number = 0;
    if (argument.isInt()) {
      number = argument.asInt();
    } else {
      const double real = argument.asDouble();
      // The range is tested first because converting an out-of-range double to int32_t is
      // undefined. Fractions are cut off, so 7.9 compares as 7; NaN and values out of range
      // compare as 0.
      number = real > -2147483649.0 && real < 2147483648.0 ? static_cast<int32_t>(real) : 0;
    }
    const int32_t expected = NumberOf(value);
    if (op == ">") return number > expected;
    if (op == "==") return number == expected;
    if (op == "<") return number < expected;
    if (op == "!=") return number != expected;
    return false;
  }
  if (argument.isString()) {
    if (op == "==") return argument.asString() == value;
    if (op == "!=") return argument.asString() != value;
  }
  return false;
}

// Returns 0 when the action may run, despite the name, and kCrmNotChosen otherwise.
int32_t CrmAction::IsInCooldown(uint32_t now, std::mt19937& generator) {
  // A window that admits nothing refuses the choice, reading no impression.
  for (const CrmLimit& limit : limits) {
    if (limit.max <= 0) return kCrmNotChosen;
  }
  // Without this test an action with no limits would lose its whole list, as no window would ever
  // hold an entry back.
  if (!limits.empty()) {
    // Drops the oldest impressions once they lie outside every window, since a longer window may
    // still count what a shorter one has passed. With intervals 60 and 3600, an age of 100 is kept
    // and an age of 4000 is dropped.
    while (!impressions.empty()) {
      bool outsideEvery = true;
      for (const CrmLimit& limit : limits) {
        if (Age(now, impressions.front()) < limit.interval) outsideEvery = false;
      }
      if (!outsideEvery) break;
      impressions.pop_front();
    }
  }
  // The draw is 0 to 99 and passes when its hundredth is not above the frequency: 0.5 refuses 51
  // and up, and 1.0 refuses none. It is taken before the limits are tested, so the generator
  // advances even when they refuse.
  const uint32_t draw = static_cast<uint32_t>(generator() % 100);
  if (draw / 100.0 > frequency) return kCrmNotChosen;
  return CrmLimitsAllow(limits, impressions, now) ? 0 : kCrmNotChosen;
}

// Looks only at the entry that is max places from the end, which relies on the list being ordered
// oldest first. If that entry is still inside the interval, max impressions already are. With max
// 2, interval 60 and ages 100, 50 and 45, it reads 50 and refuses; once that age reaches 60 the
// limit allows again.
bool CrmLimitsAllow(const std::vector<CrmLimit>& limits, const std::deque<uint32_t>& impressions, uint32_t now) {
  for (const CrmLimit& limit : limits) {
    if (limit.max <= 0) return false;
    const size_t max = static_cast<size_t>(limit.max);
    if (impressions.size() >= max && CrmAction::Age(now, impressions[impressions.size() - max]) < limit.interval) {
      return false;
    }
  }
  return true;
}

// Stops at the first bad element, leaving the limits before it in the list.
bool ParseCrmLimits(const Json::Value& array, std::vector<CrmLimit>& limits) {
  for (const Json::Value& element : array) {
    if (!element.isObject()) return false;
    const Json::Value& max = element["max"];
    const Json::Value& interval = element["interval"];
    // JsonCpp counts null as convertible to an integer, so a missing member needs its own test.
    if (max.isNull() || interval.isNull() || !max.isConvertibleTo(Json::intValue) ||
        !interval.isConvertibleTo(Json::intValue)) {
      return false;
    }
    limits.push_back({max.asInt(), static_cast<uint32_t>(interval.asInt())});
  }
  return true;
}

namespace {

// Present, not null and convertible to the type.
bool Required(const Json::Value& value, Json::ValueType type) { return !value.isNull() && value.isConvertibleTo(type); }

// Tags "a" and "b" with the prefix "tags_" give "tags_a-b". A tag that gives no text still keeps
// its separator.
std::string JoinTags(const Json::Value& tags, const char* prefix) {
  std::string text = prefix;
  for (Json::ArrayIndex index = 0; index < tags.size(); ++index) {
    if (index != 0) text += "-";
    const Json::Value& tag = tags[index];
    // The library's string conversion, whatever the type: arrays and objects give no text.
    if (tag.isConvertibleTo(Json::stringValue)) text += tag.asString();
  }
  return text;
}

}  // namespace

// The match is exact. An unknown name gives CRM_ACTION_NONE, which still parses and can be
// selected, but Execute sends no event for it.
int32_t CrmAction::TypeOf(const std::string& typeName) {
  static const struct {
    const char* text;
    int32_t type;
  } kTypes[] = {{"popup", CRM_ACTION_POPUP},
                {"ad_non_game_popups", CRM_ACTION_AD_NON_GAME_POPUPS},
                {"ad_3rd_party", CRM_ACTION_AD_3RD_PARTY},
                {"give_object", CRM_ACTION_GIFT},
                {"launch_url", CRM_ACTION_LAUNCH_URL},
                {"launch_store", CRM_ACTION_LAUNCH_STORE_ITEM},
                {"log_event", CRM_ACTION_LOG_EVENT}};
  for (const auto& entry : kTypes) {
    if (typeName == entry.text) return entry.type;
  }
  return CRM_ACTION_NONE;
}

// A failure can leave fields already set from the part that was read, so the action is usable only
// after 0.
int32_t CrmAction::Parse(const Json::Value& object) {
  if (!object.isObject()) return kCrmBadValue;
  if (ParseCommon(object) != 0 || ParseType(object) != 0) return kCrmBadValue;
  return 0;
}

// Only the id and the frequency are required. Other members of the wrong type are ignored and
// leave their field as it was, but a limit array with a bad element fails the whole action.
int32_t CrmAction::ParseCommon(const Json::Value& object) {
  const Json::Value& idValue = object["id"];
  if (!Required(idValue, Json::stringValue)) return kCrmBadValue;
  id = idValue.asString();
  data["campaign_id"] = id;
  const Json::Value& priorityValue = object["priority"];
  if (priorityValue.isInt()) {
    priority = priorityValue.asInt();
    data["priority"] = priority;
  }
  const Json::Value& offlineValue = object["offline"];
  if (offlineValue.isBool()) {
    offline = offlineValue.asBool();
    data["offline"] = offline;
  }
  const Json::Value& group = object["fatigue_group"];
  if (group.isString()) fatigueGroupName = group.asString();
  const Json::Value& limitValue = object["limit"];
  if (limitValue.isArray() && !ParseCrmLimits(limitValue, limits)) return kCrmBadValue;
  const Json::Value& frequencyValue = object["frequency"];
  if (frequencyValue.isNull()) return kCrmBadValue;
  // A "frequency" that is no number gives a campaign that never passes the draw but for 0.
  frequency = frequencyValue.isNumeric() ? frequencyValue.asDouble() : 0.0;
  const Json::Value& pointcutsValue = object["pointcuts"];
  if (pointcutsValue.isArray()) pointcuts = pointcutsValue;
  return 0;
}

// Each type copies the members its event needs into data, and fails when one is missing or has the
// wrong type.
int32_t CrmAction::ParseType(const Json::Value& object) {
  const Json::Value& typeValue = object["type"];
  if (!Required(typeValue, Json::stringValue)) return kCrmBadValue;
  typeName = typeValue.asString();
  type = TypeOf(typeName);
  data["crm_action_type"] = type;
  switch (type) {
    case CRM_ACTION_POPUP: {
      const Json::Value& popup = object["popup_id"];
      if (!popup.isString()) return kCrmBadValue;
      data["popup_id"] = popup.asString();
      break;
    }
    case CRM_ACTION_AD_NON_GAME_POPUPS:
    case CRM_ACTION_AD_3RD_PARTY: {
      const Json::Value& tags = object["tags"];
      if (!tags.isArray()) return kCrmBadValue;
      data["tags"] = JoinTags(tags, type == CRM_ACTION_AD_NON_GAME_POPUPS ? "tags_" : "");
      break;
    }
    case CRM_ACTION_GIFT: {
      const Json::Value& item = object["item"];
      // Booleans are refused separately, because JsonCpp would convert true to 1.
      const Json::Value& quantity = object["quantity"];
      // A quantity is a count the game credits: a negative one or one beyond 32 bits is refused
      // rather than wrapped.
      if (!item.isString() || !Required(quantity, Json::intValue) || quantity.isBool() || quantity.asInt() < 0) {
        return kCrmBadValue;
      }
      data["item"] = item.asString();
      data["quantity"] = static_cast<Json::UInt>(quantity.asInt());
      break;
    }
    case CRM_ACTION_LAUNCH_URL: {
      const Json::Value& url = object["url"];
      if (!url.isString()) return kCrmBadValue;
      data["url"] = url.asString();
      break;
    }
    default:
      break;
  }
  return 0;
}

// The first entry of this name whose conditions hold wins at once. Failing that, the last entry of
// the name decides: it matches only if it has no conditions.
int32_t CrmAction::MatchPointcut(const std::string& name, const Json::Value& arguments) {
  if (!pointcuts.isArray()) return kCrmNotChosen;
  bool matched = false;
  for (const Json::Value& entry : pointcuts) {
    if (!entry.isObject()) continue;
    const Json::Value& entryName = entry["name"];
    if (!entryName.isString() || entryName.asString() != name) continue;
    const Json::Value& conditions = entry["conditions"];
    if (conditions.isArray() && !conditions.empty()) {
      if (CheckConditions(conditions, arguments)) {
        // The text becomes the event's "pointcut_arguments", for example "level > 10, vip ==
        // true".
        std::string joined;
        for (Json::ArrayIndex index = 0; index < conditions.size(); ++index) {
          if (index != 0) joined += ", ";
          if (conditions[index].isString()) joined += conditions[index].asString();
        }
        argumentText += joined;
        return 0;
      }
      matched = false;
    } else {
      argumentText = "NA";
      matched = true;
    }
  }
  return matched ? 0 : kCrmNotChosen;
}

// Once Check has stored a caller's time, that time is used in place of the device's.
uint32_t CrmAction::Now() const {
  if (clock != 0) return clock;
  return manager_ != nullptr ? manager_->DeviceNow() : 0;
}

void CrmAction::Diagnostic(const char* name) {
  if (manager_ == nullptr) return;
  Json::Value value(Json::objectValue);
  value[name] = "true";
  manager_->LogDiagnostic(value, name);
}

// The fatigue group comes last because passing it also records an impression there; tested
// earlier, an action refused by a later step would use up the group's allowance.
int32_t CrmAction::Check(const std::string& name, const Json::Value& arguments, int64_t time) {
  if (MatchPointcut(name, arguments) != 0) return kCrmNotChosen;
  // Only a positive time is a caller's time; the clock never goes back.
  if (time > 0 && time <= 0xffffffffLL && static_cast<uint32_t>(time) > clock) clock = static_cast<uint32_t>(time);
  // Used only without a manager. It is seeded alike on each call, so the draw then never varies.
  std::mt19937 ownGenerator(0);
  if (IsInCooldown(Now(), manager_ != nullptr ? manager_->Generator() : ownGenerator) != 0) {
    Diagnostic("popup_cooldown_not_ready");
    return kCrmNotChosen;
  }
  if (!IsAvailable()) {
    Diagnostic("popup_not_available");
    return kCrmPopupNotAvailable;
  }
  if (!CheckFatigueGroup(Now())) {
    Diagnostic("fatigue_group_limit_Failed");
    return kCrmNotChosen;
  }
  selected = true;
  data["pointcut_id"] = name;
  return 0;
}

// An action marked offline needs no connection, and a missing manager counts as connected.
bool CrmAction::IsAvailable() {
  Diagnostic("checking_offline_value");
  const bool connected = manager_ == nullptr || manager_->IsConnected();
  if (offline || connected) {
    Diagnostic("checking_is_popup_available");
    return true;
  }
  return false;
}

// The group's impression is recorded here, during Check, while the action's own waits for Execute.
bool CrmAction::CheckFatigueGroup(uint32_t now) {
  if (fatigueGroup == nullptr) return true;
  if (!fatigueGroup->CheckLimit(now)) return false;
  fatigueGroup->AddImpression(now);
  return true;
}

// Clearing the mark first means that one successful Check allows one execution; a further call
// does nothing and also returns 0.
int32_t CrmAction::Execute() {
  if (!selected) return 0;
  selected = false;
  // Impressions are kept only when there are limits, as nothing would trim the list otherwise.
  if (!limits.empty()) impressions.push_back(Now());
  data["pointcut_arguments"] = argumentText;
  // The event gets its own copy, so resetting data below does not change it.
  if (type != CRM_ACTION_NONE) DispatchEvent(type, 1, Json::Value(data));
  // A gift sends a second event that logs the reward, built from the same data.
  if (type == CRM_ACTION_GIFT) {
    Json::Value request(Json::objectValue);
    request["type"] = kCrmTrackReward;
    Json::Value& parameters = request["data"];
    parameters["pointcut_id"] = data["pointcut_id"];
    parameters["reward_name"] = data["item"];
    parameters["reward_amount"] = data["quantity"];
    parameters["pointcut_arguments"] = data["pointcut_arguments"];
    DispatchEvent(CRM_ACTION_LOG_EVENT, 1, request);
  }
  // MatchPointcut appends to this text, so leftovers would run into the next event's arguments.
  argumentText.clear();
  data["pointcut_id"] = "";
  return 0;
}

// Gives null when there is nothing to save.
Json::Value CrmAction::Serialize() const {
  if (impressions.empty()) return Json::Value();
  Json::Value entry(Json::objectValue);
  entry["id"] = data.isMember("campaign_id") ? data["campaign_id"].asString() : std::string();
  Json::Value& list = entry["impressions"];
  list = Json::Value(Json::arrayValue);
  for (const uint32_t impression : impressions) list.append(static_cast<Json::Int64>(impression));
  return entry;
}

// An entry with another campaign's id is refused before the list is touched, so the current
// impressions survive. An entry without a list clears them and succeeds. The saved order is kept
// unsorted, and the limits need it oldest first.
int32_t CrmAction::LoadImpressions(const Json::Value& entry) {
  if (!entry.isObject()) return kCrmBadSavedFile;
  const Json::Value& entryId = entry["id"];
  if (entryId.isString() && !id.empty() && entryId.asString() != data["campaign_id"].asString()) {
    return kCrmBadSavedFile;
  }
  impressions.clear();
  const Json::Value& list = entry["impressions"];
  if (!list.isArray()) return 0;
  for (const Json::Value& element : list) {
    // Only whole numbers from 0 to 4294967295 pass, so the cast to uint32_t loses nothing. A bad
    // element fails the load but leaves those before it in the list.
    if (element.isNull() || element.isBool() || !element.isIntegral() ||
        !(element.isInt64() && element.asInt64() >= 0 && element.asInt64() <= 0xffffffffLL)) {
      return kCrmBadSavedFile;
    }
    impressions.push_back(static_cast<uint32_t>(element.asInt64()));
  }
  return 0;
}

// A null group or one with another name is refused and the present group stays. Actions attached
// to the same group share its count.
bool CrmAction::AttachFatigueGroup(const std::shared_ptr<CrmFatigueGroup>& group) {
  if (group == nullptr || group->GetName() != fatigueGroupName) return false;
  fatigueGroup = group;
  return true;
}

}  // namespace ostrum
