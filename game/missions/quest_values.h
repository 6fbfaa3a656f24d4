// The typed readers of the game configuration's JSON values, shared by the reading of the quests
// and their run.
#pragma once

#include <json/value.h>

#include <cstdint>

#include "engine/core/interned_string.h"

namespace missions {

// A text key: the value when it is a non-empty string, else nothing.
bool TextKey(const Json::Value& object, const char* key, kovo::String* out);
// A double into an int (truncated, within its range; NaN gives 0).
int32_t IntOf(double value);
uint32_t UnsignedOf(double value);
// The member of an object, or a null value.
const Json::Value& Member(const Json::Value& object, const char* key);

}  // namespace missions
