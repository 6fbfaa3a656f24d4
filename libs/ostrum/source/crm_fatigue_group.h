#pragma once

#include <json/json.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "libs/ostrum/source/crm_action.h"

// Limit windows shared by every campaign that names the group: a campaign of the group is chosen
// only when the group's windows allow it, and every choice counts in the group.
namespace ostrum {

class CrmFatigueGroup {
 public:
  // Reads {"name", "limit"}; IsValid tells whether it fitted.
  explicit CrmFatigueGroup(const Json::Value& object);

  bool IsValid() const { return valid_; }
  const std::string& GetName() const { return name_; }
  // Drops impressions older than the largest window; true when one more choice is allowed.
  bool CheckLimit(uint32_t now);
  void AddImpression(uint32_t now) { impressions_.push_back(now); }
  // {"GroupName", "ImpressionArray"}.
  Json::Value Serialize() const;
  // 0, or -34 for an entry of another group.
  int32_t Load(const Json::Value& entry);

  const std::deque<uint32_t>& GetImpressions() const { return impressions_; }
  const std::vector<CrmLimit>& GetLimits() const { return limits_; }

 private:
  uint32_t maxInterval_ = 0;
  bool valid_ = false;
  std::string name_;
  std::vector<CrmLimit> limits_;
  std::deque<uint32_t> impressions_;
};

}  // namespace ostrum
