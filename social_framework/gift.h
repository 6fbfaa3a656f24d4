#pragma once

// One name/value pair of an award, an inbox gift or a reward.

#include <string>

#include "libs/zkwebtools/json.h"
#include "social_framework/object_liveness.h"

namespace socialframework {

class Gift : public LivenessTracked {
 public:
  Gift() = default;
  // The "name" and "value" strings of the object; a member of another type stays empty.
  explicit Gift(const Json::Value& value);
  virtual ~Gift() = default;
  Gift(const Gift&) = default;
  Gift& operator=(const Gift&) = default;

  const std::string& GetName() const { return m_name; }
  void SetName(const std::string& name) { m_name = name; }
  const std::string& GetValue() const { return m_value; }
  void SetValue(const std::string& value) { m_value = value; }
  Json::Value ToJson() const;

 private:
  std::string m_name;
  std::string m_value;
};

}  // namespace socialframework
