#pragma once

// One game event under construction: its schema id and its values in schema order, handed to
// the event sink or appended to a stored event's JSON array.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "game/tracking/game_tracking_manager.h"

namespace kovo::tracking {

// A 64-bit count as a value of the 32-bit schema: saturated at the limits.
inline int32_t Saturate(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// A float truncated to a 32-bit integer, saturated; NaN gives 0.
inline int32_t Truncate(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

class GameTrackingManager::EventBuilder {
 public:
  using Value = std::variant<int32_t, uint32_t, float, std::string>;

  explicit EventBuilder(int32_t id) : id_(id) {}

  EventBuilder& Int(int32_t value) {
    values_.emplace_back(value);
    return *this;
  }
  EventBuilder& Unsigned(uint32_t value) {
    values_.emplace_back(value);
    return *this;
  }
  EventBuilder& Float(float value) {
    values_.emplace_back(value);
    return *this;
  }
  EventBuilder& Text(const std::string& value) {
    values_.emplace_back(value);
    return *this;
  }

  int32_t id() const { return id_; }
  size_t size() const { return values_.size(); }

  // The library's form of the event.
  std::shared_ptr<zkotv3::EventParams> ToParams() const {
    auto params = std::make_shared<zkotv3::EventParams>(id_);
    for (const Value& value : values_) {
      if (const auto* i = std::get_if<int32_t>(&value)) {
        params->values.emplace_back(static_cast<int>(*i));
      } else if (const auto* u = std::get_if<uint32_t>(&value)) {
        params->values.emplace_back(static_cast<unsigned int>(*u));
      } else if (const auto* f = std::get_if<float>(&value)) {
        params->values.emplace_back(*f);
      } else {
        params->values.emplace_back(std::get<std::string>(value));
      }
    }
    return params;
  }

  // Appends the stored form to a JSON array: the id, then every value.
  void AppendTo(Json::Value& out) const {
    if (!out.isArray()) out = Json::Value(Json::arrayValue);
    out.append(Json::Value(id_));
    for (const Value& value : values_) {
      if (const auto* i = std::get_if<int32_t>(&value)) {
        out.append(Json::Value(*i));
      } else if (const auto* u = std::get_if<uint32_t>(&value)) {
        out.append(Json::Value(*u));
      } else if (const auto* f = std::get_if<float>(&value)) {
        out.append(Json::Value(static_cast<double>(*f)));
      } else {
        out.append(Json::Value(std::get<std::string>(value)));
      }
    }
  }

 private:
  int32_t id_;
  std::vector<Value> values_;
};

}  // namespace kovo::tracking
