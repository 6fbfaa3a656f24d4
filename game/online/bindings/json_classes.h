#pragma once

// "Online.Json": JsonConst with the JSON type codes and Value, one JSON value held by value, which
// every native class that takes or returns JSON uses (results always as copies).

#include <json/value.h>

#include "libs/flinta/as_object.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {
class ASClass;
class ASPackage;
class ASValue;
class Player;
}  // namespace flinta

class JsonValueObject : public flinta::ASObject {
 public:
  static constexpr int kClassId = 0x4A56;
  explicit JsonValueObject(flinta::Player* player) : ASObject(player) {}
  bool is(int classId) const override { return classId == kClassId || ASObject::is(classId); }

  Json::Value& value() { return value_; }

 private:
  Json::Value value_;
};

// Nested JSON deeper than this becomes empty objects when converted for a script.
inline constexpr int kJsonScriptDepth = 256;

flinta::smart_ptr<flinta::ASPackage> BuildOnlineJsonPackage(flinta::Player* player);

// A new Value of the player holding a copy of the JSON value; null when the player has no class
// "Online.Json"."Value".
void MakeJsonValue(flinta::ASValue* result, flinta::Player* player, const Json::Value& value);
// The JSON value of a Value object given as a script value; null when it is none.
const Json::Value* JsonOfArgument(const flinta::ASValue& argument);
// A script value as JSON: numbers (not NaN), booleans, texts and Value objects convert; false for
// anything else (out unchanged).
bool ConvertToJson(const flinta::ASValue& argument, Json::Value* out);
// The plain object asObject makes from a JSON value.
void JsonToScriptObject(flinta::ASValue* result, flinta::Player* player, const Json::Value& value);
// A JSON value as the script value of its type: Booleans, Numbers, Strings, Arrays of converted
// elements and plain objects; null leaves the result as it is (undefined).
void JsonToScriptValue(flinta::ASValue* result, flinta::Player* player, const Json::Value& value);
