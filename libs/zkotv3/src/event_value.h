#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "libs/zkotv3/src/json.h"

namespace zkotv3 {

using JsonAllocator = rapidjson::MemoryPoolAllocator<>;
using JsonValue = rapidjson::GenericValue<rapidjson::UTF8<>, JsonAllocator>;
using JsonDocument = rapidjson::GenericDocument<rapidjson::UTF8<>, JsonAllocator>;

// One tracking parameter: a number, a boolean or an owned text, with its JSON form. Deep copies.
class EventValue {
 public:
  enum Tag : uint32_t {
    kFloat = 0,
    kDouble = 1,
    kInt32 = 2,
    kUint32 = 3,
    kInt64 = 4,
    kUint64 = 5,
    kBool = 6,
    kText = 7,
  };

  explicit EventValue(float value);
  explicit EventValue(double value);
  explicit EventValue(int value);
  explicit EventValue(unsigned int value);
  explicit EventValue(long long value);
  explicit EventValue(unsigned long long value);
  explicit EventValue(bool value);
  // A null pointer gives a text value without text: the null value.
  explicit EventValue(const char* text);
  explicit EventValue(const std::string& text);
  EventValue(const EventValue& other);
  EventValue& operator=(const EventValue& other) = delete;
  ~EventValue();

  // Same tag and same live member; texts are equal when the right one begins with the whole left one.
  bool operator==(const EventValue& other) const;
  bool operator!=(const EventValue& other) const { return !(*this == other); }

  // The value as a JSON value, text copied into this value's own allocator.
  JsonValue& ToJson();

  uint32_t GetTag() const { return tag_; }
  // The owned text, null for a value without text or of another kind.
  const char* GetText() const { return tag_ == kText ? value_.text : nullptr; }

 private:
  void CopyText(const char* text, size_t length);

  union {
    float f;
    double d;
    int32_t i32;
    uint32_t u32;
    int64_t i64;
    uint64_t u64;
    bool b;
    char* text;
  } value_;
  uint32_t tag_;
  JsonValue json_;
  JsonAllocator allocator_;
};

// The process-wide null value, default of every argument of the forty-argument intake.
const EventValue& NullEventValue();

// One event call: the schema's type number and the values in schema order.
struct EventParams {
  explicit EventParams(int32_t eventType) : type(eventType) {}
  std::deque<EventValue> values;
  int32_t type;
};

}  // namespace zkotv3
