#pragma once

// The clan layer's readers and texts: values read by the layer's conversion rule (never by
// JsonCpp's converters, which refuse values out of range), Base64 that stops at the first foreign
// character, the upper-case MD5 of a credential, the server's UTC dates and a bounded parse.

#include <json/value.h>

#include <cstdint>
#include <string>

namespace kovo::online::clan {

// An integer: a real is truncated (0 when not finite or out of range), true reads 1, anything
// else that is not a number reads 0.
int32_t ReadInt(const Json::Value& value);
// A number as a float; anything that is not a number reads 0.
float ReadFloat(const Json::Value& value);
// Non-zero numbers, non-empty texts, arrays and objects are true.
bool ReadBool(const Json::Value& value);
// A text member; any other kind reads empty.
std::string ReadText(const Json::Value& value);
// The member of an object, or null when the value is no object.
const Json::Value& Member(const Json::Value& object, const char* key);
const Json::Value& Member(const Json::Value& object, const std::string& key);

std::string Base64Encode(const std::string& bytes);
// Decodes up to the first "=" or character outside the standard alphabet.
std::string Base64Decode(const std::string& text);
// 32 upper-case hexadecimal characters; empty for an empty text.
std::string MD5Hex(const std::string& text);
// "%Y-%m-%d %H:%M:%SZ" as UTC seconds since 1970; -1 when the text does not read.
int64_t ParseUtcDate(const std::string& text);

// The deepest nesting a clan reply or notice may have.
inline constexpr int kMaxClanNesting = 64;
// Parses with the bounded reader; false for a text over the byte limit or that does not parse.
bool ParseBounded(const std::string& text, Json::Value& out);
// Base64 of compact JSON.
std::string Base64Json(const Json::Value& value);

}  // namespace kovo::online::clan
