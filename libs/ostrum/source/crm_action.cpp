#include "libs/ostrum/source/crm_action.h"

namespace ostrum {

namespace {

bool IsBlank(char c) { return c == ' '; }

// The leading decimal digits of a text of at most 9 characters; 0 for longer texts, as the
// campaigns' authors expect.
int32_t NumberOf(const std::string& text) {
  if (text.size() > 9) return 0;
  int32_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    number = number * 10 + (c - '0');
  }
  return number;
}

}  // namespace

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

bool CrmAction::CompareCondition(const std::string& key, const std::string& op, const std::string& value,
                                 const Json::Value& arguments) {
  if (!arguments.isObject() || !arguments.isMember(key)) return false;
  const Json::Value& argument = arguments[key];
  if (argument.isBool()) {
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

int32_t CrmAction::IsInCooldown(uint32_t now, std::mt19937& generator) {
  // A window that admits nothing refuses the choice, reading no impression.
  for (const CrmLimit& limit : limits) {
    if (limit.max <= 0) return -35;
  }
  if (!limits.empty()) {
    while (!impressions.empty()) {
      bool outsideEvery = true;
      for (const CrmLimit& limit : limits) {
        if (Age(now, impressions.front()) < limit.interval) outsideEvery = false;
      }
      if (!outsideEvery) break;
      impressions.pop_front();
    }
  }
  const uint32_t draw = static_cast<uint32_t>(generator() % 100);
  if (draw / 100.0 > frequency) return -35;
  for (const CrmLimit& limit : limits) {
    const size_t max = static_cast<size_t>(limit.max);
    if (impressions.size() >= max && Age(now, impressions[impressions.size() - max]) < limit.interval) return -35;
  }
  return 0;
}

}  // namespace ostrum
