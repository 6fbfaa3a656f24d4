#pragma once

// Reading members of outside JSON without trusting their types: a member of another type than
// the one expected counts as missing (JsonCpp would abort this exception-free build on it).

#include <string>

#include "libs/zkwebtools/json.h"

namespace socialframework {

// True when the value is an object holding the member.
inline bool HasMember(const Json::Value& value, const char* name) {
  return value.isObject() && value.isMember(name);
}

// The member as text when it is a string; false (out untouched) otherwise.
inline bool ReadStringMember(const Json::Value& value, const char* name, std::string& out) {
  if (!HasMember(value, name)) return false;
  const Json::Value& member = value[name];
  if (!member.isString()) return false;
  out = member.asString();
  return true;
}

// The member's string, or empty.
inline std::string StringMember(const Json::Value& value, const char* name) {
  std::string out;
  ReadStringMember(value, name, out);
  return out;
}

// The member of an object member ("actor" -> "credential"), when both are there and a string.
inline bool ReadNestedString(const Json::Value& value, const char* object, const char* name, std::string& out) {
  if (!HasMember(value, object)) return false;
  return ReadStringMember(value[object], name, out);
}

// Parses outside text; false for text that is not JSON.
inline bool ParseJson(const std::string& text, Json::Value& out) {
  out = Json::Value();
  return zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &out, zkwebtools::JsonReader::kDefaultMaxNesting);
}

}  // namespace socialframework
