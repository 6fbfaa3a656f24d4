/*
 * Gives script a mutable JSON value and converts between JSON and script values. Script methods
 * reach the Json::Value held inside their this object through ThisJson and leave the result unset
 * when that object is no Value. Nested values are handed out as new Value objects holding copies,
 * made by MakeJsonValue, so changing one does not change its parent until it is set again.
 * Incoming arguments pass through ConvertToJson, while BuildObject and ConvertMember call each
 * other to turn a whole tree into ordinary script objects and arrays.
 */
#include "game/online/bindings/json_classes.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "game/online/bindings/native_object.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/as_value.h"
#include "libs/flinta/player.h"
#include "libs/flinta/player_string.h"

namespace {

// Names the package when it is built and again when MakeJsonValue looks up "Value"; both uses have
// to agree.
constexpr const char* kPackage = "Online.Json";

// MakeJsonValue checks the class id of what it gets, so the Value class must keep a factory that
// makes a JsonValueObject.
flinta::ASObject* NewJsonValue(flinta::Player* player) { return new JsonValueObject(player); }
flinta::ASObject* NewPlainObject(flinta::Player* player) { return new flinta::ASObject(player); }

// The class id is checked before the cast, because script can call a method with some other this
// object. The pointer leads into that object and must not outlive it.
Json::Value* ThisJson(const flinta::FunctionCall& call) {
  if (call.thisObject == nullptr || !call.thisObject->is(JsonValueObject::kClassId)) return nullptr;
  return &static_cast<JsonValueObject*>(call.thisObject)->value();
}

// A double as a signed 32-bit number: truncated toward zero, wrapped modulo 2^32; 0 when not finite.
int32_t TruncateToInt(double number) {
  if (!std::isfinite(number)) return 0;
  // fmod leaves a magnitude below 2^32, so the cast to a 64-bit integer is in range even for an
  // input such as 1e300.
  const double wrapped = std::fmod(std::trunc(number), 4294967296.0);
  // Going through the unsigned type does the wrapping: 3000000000 becomes -1294967296, and -1.5,
  // truncated to -1, stays -1.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(wrapped)));
}

// Text, containers and null count as 0. Integers beyond 2^53 may lose their last digits in the
// double.
double NumberOf(const Json::Value& v) {
  switch (v.type()) {
    case Json::intValue: return static_cast<double>(v.asLargestInt());
    case Json::uintValue: return static_cast<double>(v.asLargestUInt());
    case Json::realValue: return v.asDouble();
    case Json::booleanValue: return v.asBool() ? 1.0 : 0.0;
    default: return 0.0;
  }
}

void CreateValueOfType(const flinta::FunctionCall& call) {
  // The position in this table is the code script passes, so the order must match the numbers in
  // BuildJsonConst: 4 gives an empty string, 7 an empty object.
  static const Json::ValueType kTypes[] = {Json::nullValue,   Json::intValue,     Json::uintValue,
                                           Json::realValue,   Json::stringValue,  Json::booleanValue,
                                           Json::arrayValue,  Json::objectValue};
  const int type = ArgInt(call, 0);
  // A code outside the table gives null.
  const Json::Value value(type >= 0 && type < 8 ? kTypes[type] : Json::nullValue);
  MakeJsonValue(call.result, call.env != nullptr ? call.env->getPlayer() : nullptr, value);
}

void SetValue(const flinta::FunctionCall& call) {
  Json::Value* v = ThisJson(call);
  if (v == nullptr || call.argCount < 1) return;
  Json::Value converted;
  // Converted into a local first, so an argument that ConvertToJson refuses, such as NaN, leaves
  // the old value in place.
  if (ConvertToJson(call.arg(0), &converted)) *v = converted;
}

void SetDoubleValue(const flinta::FunctionCall& call) {
  if (Json::Value* v = ThisJson(call)) *v = Json::Value(ArgNumber(call, 0));
}
void SetStringValue(const flinta::FunctionCall& call) {
  if (Json::Value* v = ThisJson(call)) *v = Json::Value(ArgString(call, 0).c_str());
}
void SetBoolValue(const flinta::FunctionCall& call) {
  if (Json::Value* v = ThisJson(call)) *v = Json::Value(ArgBool(call, 0));
}

// Integers are cut to their low 32 bits and reals go through TruncateToInt, so both wrap alike: an
// unsigned 4294967301 gives 5. Text is not parsed and gives 0.
void AsInt(const flinta::FunctionCall& call) {
  Json::Value* v = ThisJson(call);
  if (v == nullptr) return;
  double result = 0.0;
  switch (v->type()) {
    case Json::intValue: result = static_cast<int32_t>(v->asLargestInt()); break;
    case Json::uintValue: result = static_cast<int32_t>(static_cast<uint32_t>(v->asLargestUInt())); break;
    case Json::realValue: result = TruncateToInt(v->asDouble()); break;
    case Json::booleanValue: result = v->asBool() ? 1 : 0; break;
    default: break;
  }
  call.result->setNumber(result);
}

void AsFloat(const flinta::FunctionCall& call) {
  // Narrowed to float before it becomes a script number, so a stored 0.1 comes back as about
  // 0.1000000015.
  if (Json::Value* v = ThisJson(call)) call.result->setNumber(static_cast<float>(NumberOf(*v)));
}

void AsBool(const flinta::FunctionCall& call) {
  Json::Value* v = ThisJson(call);
  if (v == nullptr) return;
  bool result = false;
  switch (v->type()) {
    // Any text that is not empty counts as true, including "false" and "0".
    case Json::stringValue: result = !v->asString().empty(); break;
    case Json::arrayValue:
    case Json::objectValue: result = v->size() > 0; break;
    case Json::booleanValue: result = v->asBool(); break;
    case Json::nullValue: break;
    default: result = NumberOf(*v) != 0.0; break;
  }
  call.result->setBool(result);
}

// Numbers, containers and null give empty text, not a printed form.
void AsString(const flinta::FunctionCall& call) {
  Json::Value* v = ThisJson(call);
  if (v == nullptr) return;
  std::string text;
  if (v->type() == Json::stringValue) text = v->asString();
  if (v->type() == Json::booleanValue) text = v->asBool() ? "true" : "false";
  call.result->setString(text.c_str());
}

// A value that is no array gives an empty script array, so the caller can loop over the result
// without testing the type.
void AsArray(const flinta::FunctionCall& call) {
  Json::Value* v = ThisJson(call);
  if (v == nullptr) return;
  flinta::Player* player = call.env->getPlayer();
  flinta::smart_ptr<flinta::ASArray> array = flinta::createArray(player);
  if (v->type() == Json::arrayValue) {
    for (Json::ArrayIndex i = 0; i < v->size(); ++i) {
      flinta::ASValue element;
      // Each element is wrapped as a Value with its own copy. asObject differs: it converts
      // members to plain script values.
      MakeJsonValue(&element, player, (*v)[i]);
      array->push(element);
    }
  }
  call.result->setObject(array.get());
}

void AsObject(const flinta::FunctionCall& call) {
  if (Json::Value* v = ThisJson(call)) JsonToScriptObject(call.result, call.env->getPlayer(), *v);
}

// The predicate is a template argument, so one body serves all the type queries in BuildValue.
template <bool (*Test)(Json::ValueType)>
void TypeTest(const flinta::FunctionCall& call) {
  if (Json::Value* v = ThisJson(call)) call.result->setBool(Test(v->type()));
}
bool IsNullType(Json::ValueType t) { return t == Json::nullValue; }
bool IsBoolType(Json::ValueType t) { return t == Json::booleanValue; }
bool IsIntType(Json::ValueType t) { return t == Json::intValue; }
bool IsUIntType(Json::ValueType t) { return t == Json::uintValue; }
// Booleans count as integral, and through this test as numeric too; this fits NumberOf, which
// reads them as 1 and 0.
bool IsIntegralType(Json::ValueType t) { return t == Json::intValue || t == Json::uintValue || t == Json::booleanValue; }
bool IsDoubleType(Json::ValueType t) { return t == Json::realValue; }
bool IsNumericType(Json::ValueType t) { return IsIntegralType(t) || t == Json::realValue; }
bool IsStringType(Json::ValueType t) { return t == Json::stringValue; }
// Null passes this test and the object test as well. That matches the setters: append turns a null
// value into an array, setByStringKey into an object.
bool IsArrayType(Json::ValueType t) { return t == Json::arrayValue || t == Json::nullValue; }
bool IsObjectType(Json::ValueType t) { return t == Json::objectValue || t == Json::nullValue; }

void Size(const flinta::FunctionCall& call) {
  Json::Value* v = ThisJson(call);
  if (v == nullptr) return;
  // A string reports 0, not its length.
  const bool container = v->type() == Json::arrayValue || v->type() == Json::objectValue;
  call.result->setNumber(container ? static_cast<double>(v->size()) : 0.0);
}

void GetByKey(const flinta::FunctionCall& call) {
  Json::Value* v = ThisJson(call);
  if (v == nullptr) return;
  // Stays null when the key is missing, has the wrong type for the container or is out of range.
  // Script therefore always gets a Value object to query and not an unset result, provided that
  // the class itself can be found.
  Json::Value found;
  if (call.argCount >= 1) {
    const flinta::ASValue& key = call.arg(0);
    if (key.isNumber() && !std::isnan(key.toNumber())) {
      // A fraction is dropped, so 1.9 reads element 1; a negative index such as -1 fails the range
      // test below and gives null. A number key finds nothing in an object, nor does a text key in
      // an array.
      const int index = TruncateToInt(key.toNumber());
      if (v->type() == Json::arrayValue && index >= 0 && static_cast<Json::ArrayIndex>(index) < v->size()) {
        found = (*v)[static_cast<Json::ArrayIndex>(index)];
      }
    } else if (key.isString()) {
      const flinta::String name = key.convertToString();
      if (v->type() == Json::objectValue) found = v->get(name.c_str(), Json::Value());
    }
  }
  MakeJsonValue(call.result, call.env->getPlayer(), found);
}

void SetByKey(const flinta::FunctionCall& call) {
  Json::Value* v = ThisJson(call);
  if (v == nullptr) return;
  Json::Value converted;
  // Converted before this value is reset below, because the argument may be this very value. An
  // argument that is missing or cannot be converted stores null under the key.
  if (call.argCount >= 2) ConvertToJson(call.arg(1), &converted);
  // Anything but an object is replaced by an empty one, so its earlier contents are lost.
  if (v->type() != Json::objectValue) *v = Json::Value(Json::objectValue);
  (*v)[ArgString(call, 0).c_str()] = converted;
}

void Append(const flinta::FunctionCall& call) {
  Json::Value* v = ThisJson(call);
  if (v == nullptr) return;
  Json::Value converted;
  if (call.argCount >= 1) ConvertToJson(call.arg(0), &converted);
  // A null value becomes an array on the first append; any other type that is no array is left as
  // it was and the argument is dropped.
  if (v->type() == Json::nullValue) *v = Json::Value(Json::arrayValue);
  if (v->type() == Json::arrayValue) v->append(converted);
}

flinta::smart_ptr<flinta::ASClass> BuildJsonConst(flinta::Player* player) {
  // These numbers are the indexes into kTypes in CreateValueOfType; change both together.
  return BuildNativeClass(player, "JsonConst", nullptr, NewPlainObject,
                          {{"NULL_VALUE", 0},
                           {"INT_VALUE", 1},
                           {"UINT_VALUE", 2},
                           {"REAL_VALUE", 3},
                           {"STRING_VALUE", 4},
                           {"BOOLEAN_VALUE", 5},
                           {"ARRAY_VALUE", 6},
                           {"OBJECT_VALUE", 7}},
                          {});
}

flinta::smart_ptr<flinta::ASClass> BuildValue(flinta::Player* player) {
  // Several names share one callback: GetByKey serves both getters because it decides by the type
  // of the key and not by the name it was called under.
  return BuildNativeClass(player, "Value", nullptr, NewJsonValue, {},
                          {{"CreateValueOfType", CreateValueOfType},
                           {"setValue", SetValue},
                           {"setIntValue", SetDoubleValue},
                           {"setStringValue", SetStringValue},
                           {"setBoolValue", SetBoolValue},
                           {"setDoubleValue", SetDoubleValue},
                           {"asInt", AsInt},
                           {"asFloat", AsFloat},
                           {"asBool", AsBool},
                           {"asString", AsString},
                           {"asArray", AsArray},
                           {"asObject", AsObject},
                           {"isNull", TypeTest<IsNullType>},
                           {"isBool", TypeTest<IsBoolType>},
                           {"isInt", TypeTest<IsIntType>},
                           {"isUInt", TypeTest<IsUIntType>},
                           {"isIntegral", TypeTest<IsIntegralType>},
                           {"isDouble", TypeTest<IsDoubleType>},
                           {"isNumeric", TypeTest<IsNumericType>},
                           {"isString", TypeTest<IsStringType>},
                           {"isArray", TypeTest<IsArrayType>},
                           {"isObject", TypeTest<IsObjectType>},
                           {"size", Size},
                           {"getByStringKey", GetByKey},
                           {"getByIndex", GetByKey},
                           {"setByStringKey", SetByKey},
                           {"setByIndex", SetByKey},
                           {"append", Append}});
}

// Declared ahead because it and BuildObject call each other. Each step down adds 1 to depth, which
// bounds the recursion whatever the nesting of the input.
void ConvertMember(flinta::ASValue* out, flinta::Player* player, const Json::Value& value, int depth);

// One object level of asObject; below the depth limit every container is an empty object.
void BuildObject(flinta::ASValue* out, flinta::Player* player, const Json::Value& value, int depth) {
  flinta::smart_ptr<flinta::ASObject> object = new flinta::ASObject(player);
  // Containers at depths 0 to kJsonScriptDepth - 1 are filled; one at the limit falls through and
  // becomes an empty object. The array branch is reached only for the top value of
  // JsonToScriptObject, since ConvertMember builds real arrays itself. A top value [7,8] therefore
  // gives an object with one member, 8.
  if (depth < kJsonScriptDepth && (value.type() == Json::objectValue || value.type() == Json::arrayValue)) {
    if (value.type() == Json::objectValue) {
      for (auto member = value.begin(); member != value.end(); ++member) {
        flinta::ASValue converted;
        ConvertMember(&converted, player, *member, depth + 1);
        object->setMember(flinta::StringI(flinta::String(member.name().c_str())), converted);
      }
    } else {
      // Elements of an array are named by their key's text, which is empty: the last one wins.
      for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
        flinta::ASValue converted;
        ConvertMember(&converted, player, value[i], depth + 1);
        object->setMember(flinta::StringI(flinta::String("")), converted);
      }
    }
  }
  out->setObject(object.get());
}

// Scalars are set directly. {"a":[1,2],"b":null} given to JsonToScriptObject becomes an object
// whose a is a script array of 1 and 2 and whose b is an empty object.
void ConvertMember(flinta::ASValue* out, flinta::Player* player, const Json::Value& value, int depth) {
  switch (value.type()) {
    case Json::booleanValue: out->setBool(value.asBool()); return;
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue: out->setNumber(NumberOf(value)); return;
    case Json::stringValue: out->setString(value.asString().c_str()); return;
    case Json::arrayValue: {
      // At the limit the array is not walked: control goes on to BuildObject, which at this depth
      // makes an empty object and ends the recursion.
      if (depth >= kJsonScriptDepth) break;
      flinta::smart_ptr<flinta::ASArray> array = flinta::createArray(player);
      for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
        flinta::ASValue element;
        ConvertMember(&element, player, value[i], depth + 1);
        array->push(element);
      }
      out->setObject(array.get());
      return;
    }
    default: break;
  }
  // Reached by objects, by null and by arrays at the limit. The depth is passed on unchanged,
  // because this is still the same level of the tree.
  BuildObject(out, player, value, depth);
}

}  // namespace

// Sets the result to a new Value object holding a copy of value, or to a null object when the
// class cannot be created or makes another kind of object.
void MakeJsonValue(flinta::ASValue* result, flinta::Player* player, const Json::Value& value) {
  flinta::ASObject* object = NewInstanceOf(player, kPackage, "Value");
  if (object == nullptr || !object->is(JsonValueObject::kClassId)) {
    // The reference that came with the new object is given back on this path too, or the unwanted
    // object would leak.
    if (object != nullptr) object->dropRef();
    result->setObject(nullptr);
    return;
  }
  static_cast<JsonValueObject*>(object)->value() = value;
  result->setObject(object);
  // Dropped only after the result has been given the object; in the other order the object could
  // be destroyed first.
  object->dropRef();
}

// Null when the argument is not a Value object. The pointer leads into that object, so copy the
// contents if they are needed after the call.
const Json::Value* JsonOfArgument(const flinta::ASValue& argument) {
  flinta::ASObject* object = argument.toObject();
  if (object == nullptr || !object->is(JsonValueObject::kClassId)) return nullptr;
  return &static_cast<JsonValueObject*>(object)->value();
}

// False means that out was not touched, which SetValue, SetByKey and Append rely on. Numbers are
// stored as reals, so converting 3 gives a value for which isDouble is true and isInt is false.
bool ConvertToJson(const flinta::ASValue& argument, Json::Value* out) {
  if (argument.isNumber()) {
    // JSON has no form for NaN, so it is refused.
    if (std::isnan(argument.toNumber())) return false;
    *out = Json::Value(argument.toNumber());
    return true;
  }
  if (argument.isBool()) {
    *out = Json::Value(argument.toBool());
    return true;
  }
  if (argument.isString()) {
    *out = Json::Value(argument.convertToString().c_str());
    return true;
  }
  if (const Json::Value* json = JsonOfArgument(argument)) {
    // Copy first: the argument may be this very value.
    Json::Value copy = *json;
    *out = std::move(copy);
    return true;
  }
  return false;
}

// The result is an object whatever the type of value: a plain number or text gives an empty one.
// Use JsonToScriptValue where a scalar or a top-level array must keep its kind.
void JsonToScriptObject(flinta::ASValue* result, flinta::Player* player, const Json::Value& value) {
  BuildObject(result, player, value, 0);
}

void JsonToScriptValue(flinta::ASValue* result, flinta::Player* player, const Json::Value& value) {
  // Null leaves the result as the caller set it, whereas a null inside a container becomes an
  // empty object.
  if (value.isNull()) return;
  ConvertMember(result, player, value, 0);
}

// Both classes go into the package under the names script uses. MakeJsonValue depends on "Value"
// being found in it, so results of type Value need this package.
flinta::smart_ptr<flinta::ASPackage> BuildOnlineJsonPackage(flinta::Player* player) {
  flinta::smart_ptr<flinta::ASPackage> package = new flinta::ASPackage(player, flinta::String(kPackage));
  package->addClass(BuildJsonConst(player).get());
  package->addClass(BuildValue(player).get());
  return package;
}
