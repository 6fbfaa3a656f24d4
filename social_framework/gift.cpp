/*
 * Turns a name/value pair into JSON and back; both members are always written, even when a string
 * is empty.
 */
#include "social_framework/gift.h"

#include "social_framework/json_fields.h"

namespace socialframework {

Gift::Gift(const Json::Value& value) {
  ReadStringMember(value, "name", m_name);
  ReadStringMember(value, "value", m_value);
}

Json::Value Gift::ToJson() const {
  Json::Value value(Json::objectValue);
  value["name"] = m_name;
  value["value"] = m_value;
  return value;
}

}  // namespace socialframework
