/*
 * Keeps the impression history that a group of campaigns shares. The constructor reads the name
 * and the windows, CheckLimit prunes the history and then asks CrmLimitsAllow, and Serialize and
 * Load carry the history through the saved file. valid_ is set last, so an object that fails part
 * way stays invalid.
 */
#include "libs/ostrum/source/crm_fatigue_group.h"

namespace ostrum {

CrmFatigueGroup::CrmFatigueGroup(const Json::Value& object) {
  if (!object.isObject() || !object["name"].isString()) return;
  name_ = object["name"].asString();
  const Json::Value& limit = object["limit"];
  if (limit.isArray()) {
    if (!ParseCrmLimits(limit, limits_)) return;
    for (const CrmLimit& window : limits_) {
      if (window.interval > maxInterval_) maxInterval_ = window.interval;
    }
  }
  valid_ = true;
}

bool CrmFatigueGroup::CheckLimit(uint32_t now) {
  // Before the largest window: nothing counts any more. An impression later than now (the clock
  // set back) still counts rather than wrapping the cut.
  const uint32_t cut = now > maxInterval_ ? now - maxInterval_ : 0;
  // With maxInterval_ 3600 and now 10000 the cut is 6400: an impression at 6399 is dropped, one at
  // 6400 is kept.
  std::deque<uint32_t> kept;
  for (const uint32_t impression : impressions_) {
    if (impression >= cut) kept.push_back(impression);
  }
  impressions_.swap(kept);
  return CrmLimitsAllow(limits_, impressions_, now);
}

Json::Value CrmFatigueGroup::Serialize() const {
  Json::Value entry(Json::objectValue);
  entry["GroupName"] = name_;
  Json::Value& list = entry["ImpressionArray"];
  list = Json::Value(Json::arrayValue);
  for (const uint32_t impression : impressions_) list.append(static_cast<Json::UInt>(impression));
  return entry;
}

int32_t CrmFatigueGroup::Load(const Json::Value& entry) {
  if (!entry.isObject()) return kCrmBadValue;
  if (entry.isMember("GroupName")) {
    const Json::Value& group = entry["GroupName"];
    if (!group.isConvertibleTo(Json::stringValue) || group.asString() != name_) return kCrmBadValue;
  }
  const Json::Value& list = entry["ImpressionArray"];
  // Without an array the impressions in memory stay. With one they are replaced, and elements that
  // do not fit an unsigned 32-bit integer are skipped.
  if (!list.isArray()) return 0;
  impressions_.clear();
  for (const Json::Value& element : list) {
    if (element.isIntegral() && !element.isBool() && element.isUInt()) impressions_.push_back(element.asUInt());
  }
  return 0;
}

}  // namespace ostrum
