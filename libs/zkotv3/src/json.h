#pragma once

// The one way the library includes RapidJSON. Its checks on member access of a value of the wrong
// type would abort in a checked build and be undefined in a release one; here a failed check is
// reported with its place and ends the process, so a type left untested is a loud fault, never a
// silent one. Code that reads data from disk tests types before every access.

namespace zkotv3::detail {
[[noreturn]] void JsonCheckFailed(const char* condition, const char* file, int line);
}  // namespace zkotv3::detail

#define RAPIDJSON_ASSERT(condition) \
  ((condition) ? static_cast<void>(0) : ::zkotv3::detail::JsonCheckFailed(#condition, __FILE__, __LINE__))
#define RAPIDJSON_HAS_STDSTRING 1

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace zkotv3 {

// Whether a member iterator is the object's end. RapidJSON's iterator comparison is ambiguous
// under C++20's reversed operators, so the member operator is called by name.
template <typename Iterator, typename Object>
bool IsMemberEnd(const Iterator& member, Object& object) {
  return member.operator==(object.MemberEnd());
}

}  // namespace zkotv3
