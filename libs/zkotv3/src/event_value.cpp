/*
 * Stores one number, boolean or owned text in a union and uses the tag to choose the live member
 * when comparing, copying, destroying or converting it. The tag is set at construction and does
 * not change afterwards. The JSON form is built on demand by ToJson and is not part of the copied
 * or compared state.
 */
#include "libs/zkotv3/src/event_value.h"

#include <cstring>

namespace zkotv3 {
namespace {

constexpr size_t kChunkCapacity = 2048;

}  // namespace

// Tag and member must match in each use below, since operator== and ToJson pick the member to read
// from the tag alone.
#define ZKOTV3_VALUE_CTOR(Type, Member, TagValue) \
  EventValue::EventValue(Type value) : tag_(TagValue), allocator_(kChunkCapacity) { value_.Member = value; }
ZKOTV3_VALUE_CTOR(float, f, kFloat)
ZKOTV3_VALUE_CTOR(double, d, kDouble)
ZKOTV3_VALUE_CTOR(int, i32, kInt32)
ZKOTV3_VALUE_CTOR(unsigned int, u32, kUint32)
ZKOTV3_VALUE_CTOR(long long, i64, kInt64)
ZKOTV3_VALUE_CTOR(unsigned long long, u64, kUint64)
ZKOTV3_VALUE_CTOR(bool, b, kBool)
#undef ZKOTV3_VALUE_CTOR

EventValue::EventValue(const char* text) : tag_(kText), allocator_(kChunkCapacity) {
  value_.text = nullptr;
  if (text != nullptr) CopyText(text, std::strlen(text));
}

EventValue::EventValue(const std::string& text) : tag_(kText), allocator_(kChunkCapacity) {
  // An empty string still gets a buffer holding just the terminator, so it differs from the null
  // value.
  value_.text = nullptr;
  CopyText(text.data(), text.size());
}

// Text gets a buffer of its own because both destructors delete theirs. The JSON form starts out
// null in the copy.
EventValue::EventValue(const EventValue& other) : tag_(other.tag_), allocator_(kChunkCapacity) {
  if (tag_ == kText) {
    value_.text = nullptr;
    if (other.value_.text != nullptr) CopyText(other.value_.text, std::strlen(other.value_.text));
  } else {
    value_ = other.value_;
  }
}

EventValue::~EventValue() {
  if (tag_ == kText) delete[] value_.text;
}

// Does not release an earlier buffer, so it is for constructors only. The length excludes the
// terminator: "abc" passes 3 and allocates 4 bytes.
void EventValue::CopyText(const char* text, size_t length) {
  value_.text = new char[length + 1];
  std::memcpy(value_.text, text, length);
  value_.text[length] = '\0';
}

bool EventValue::operator==(const EventValue& other) const {
  // Kinds are not converted, so int 1 and unsigned 1 differ.
  if (tag_ != other.tag_) return false;
  switch (tag_) {
    case kFloat: return value_.f == other.value_.f;
    case kDouble: return value_.d == other.value_.d;
    case kInt32: return value_.i32 == other.value_.i32;
    case kUint32: return value_.u32 == other.value_.u32;
    case kInt64: return value_.i64 == other.value_.i64;
    case kUint64: return value_.u64 == other.value_.u64;
    case kBool: return value_.b == other.value_.b;
    case kText:
      if (value_.text == nullptr || other.value_.text == nullptr) return value_.text == other.value_.text;
      // The left length sets the limit, so operand order matters: "ab" == "abc" is true, "abc" ==
      // "ab" is false.
      return std::strncmp(value_.text, other.value_.text, std::strlen(value_.text)) == 0;
    default: return false;
  }
}

// Rebuilds the same member on each call, so the reference lasts as long as this value and a later
// call overwrites what it shows.
JsonValue& EventValue::ToJson() {
  switch (tag_) {
    // Widening exposes the float's rounding: 0.1f becomes about 0.100000001490116.
    case kFloat: json_.SetDouble(static_cast<double>(value_.f)); break;
    case kDouble: json_.SetDouble(value_.d); break;
    case kInt32: json_.SetInt(value_.i32); break;
    case kUint32: json_.SetUint(value_.u32); break;
    case kInt64: json_.SetInt64(value_.i64); break;
    case kUint64: json_.SetUint64(value_.u64); break;
    case kBool: json_.SetBool(value_.b); break;
    case kText:
      // The null value has no text; its JSON form is null.
      if (value_.text == nullptr) {
        json_.SetNull();
      } else {
        json_.SetString(value_.text, static_cast<rapidjson::SizeType>(std::strlen(value_.text)), allocator_);
      }
      break;
    default: json_.SetNull(); break;
  }
  return json_;
}

const EventValue& NullEventValue() {
  // The cast selects the const char* constructor among the overloads. ToJson is not const, so
  // callers need a copy to convert it.
  static const EventValue nullValue(static_cast<const char*>(nullptr));
  return nullValue;
}

}  // namespace zkotv3
