// A push-notification payload: a JSON object whose string values are read by key path
// ("aps", "alert", "body"). Payloads come from outside, so parsing is strict and bounded.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

class NotificationPayload {
 public:
  // False (and an empty payload) when the text is not one JSON object.
  bool Parse(const std::string& json);
  bool IsEmpty() const { return m_values.empty() && m_objects.empty(); }

  // The string (or number, as written) at the key path; null when absent or of another kind.
  const std::string* Find(std::initializer_list<const char*> path) const;
  bool Has(const char* key) const;

  void SetString(const std::string& key, const std::string& value) { m_values[key] = value; }
  NotificationPayload& AddObject(const std::string& key);

 private:
  friend class PayloadParser;
  std::map<std::string, std::string> m_values;
  std::map<std::string, std::shared_ptr<NotificationPayload>> m_objects;
  std::vector<std::string> m_otherKeys;  // arrays, booleans and nulls
};
