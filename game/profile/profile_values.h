// The typed readers of the profile document's JSON values, shared by the profile, its inventory
// and its quest progress.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

namespace kovo::profile {

// Members read by the task layer's rule: a missing member or one of the wrong type reads as the
// default, never ending the process as JsonCpp's as*() would.
const Json::Value& Member(const Json::Value& object, const char* key);
int64_t ReadInt64(const Json::Value& value, int64_t fallback);
// An integer within 0 ... INT32_MAX.
int32_t ReadCount(const Json::Value& value, int32_t fallback);
std::string ReadText(const Json::Value& value, const std::string& fallback);
// The object's members that hold finite numbers (reals) or integers (counts), others dropped.
Json::Value NumbersOf(const Json::Value& value, bool integers);

}  // namespace kovo::profile
