#pragma once

// The game's embedded event schema: the contract between the event builders and the tracking
// server. For every event type it names the parameters in the order their values are passed.

#include <cstdint>
#include <string>
#include <string_view>

namespace kovo::tracking {

// The compact JSON document handed to the tracking library at launch; built once per process.
const std::string& GetEventSchema();

// The number of parameters of an event type of the schema; -1 for a type it does not hold.
int32_t GetSchemaParameterCount(int32_t eventType);

// A number in base 36 with the digits 0-9 and a-z, most significant first, no padding.
std::string ToBase36(uint32_t value);

}  // namespace kovo::tracking
