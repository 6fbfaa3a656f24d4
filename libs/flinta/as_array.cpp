#include "libs/flinta/as_array.h"

#include <cmath>
#include <cstdio>
#include <cstdint>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/player.h"
#include "libs/flinta/standard_members.h"

namespace flinta {
namespace {

// The index a name made only of decimal digits stands for (the empty name is 0); -1 for any
// other name and for numbers past the int range.
int64_t digitIndex(const char* text) {
  int64_t value = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return -1;
    value = value * 10 + (*c - '0');
    if (value > INT32_MAX) return -1;
  }
  return value;
}

// The sort options, installed as numbers on the class.
struct SortFlag {
  const char* name;
  int value;
};
constexpr SortFlag kSortFlags[] = {
    {"CASEINSENSITIVE", 1}, {"DESCENDING", 2}, {"UNIQUESORT", 4}, {"RETURNINDEXEDARRAY", 8}, {"NUMERIC", 16},
};

}  // namespace

ASArray::~ASArray() { elements_.clear(); }

String ASArray::toString() {
  stringCache_ = String();
  for (int i = 0; i < elements_.size(); ++i) {
    if (i > 0) stringCache_ += ",";
    stringCache_ += elements_[i].convertToString();
  }
  return stringCache_;
}

bool ASArray::getStandardMember(int memberId, ASValue* out) {
  if (memberId != kMemberLength) return false;
  out->setNumber(static_cast<double>(elements_.size()));
  return true;
}

bool ASArray::getMember(const StringI& name, ASValue* out) {
  if (ASObject::getMember(name, out)) return true;
  const int64_t index = digitIndex(name.c_str());
  return index >= 0 && getAt(static_cast<int>(index), out);
}

bool ASArray::setMember(const StringI& name, const ASValue& value) {
  const int64_t index = digitIndex(name.c_str());
  if (index < 0) return ASObject::setMember(name, value);
  return setAt(static_cast<int>(index), value);
}

bool ASArray::getMemberByKey(const ASValue& key, ASValue* out) { return getAt(key.toInt(), out); }

bool ASArray::setMemberByKey(const ASValue& key, const ASValue& value) { return setAt(key.toInt(), value); }

void ASArray::enumerateMembers(array<ASValue>* names) {
  ASObject::enumerateMembers(names);
  for (int i = 0; i < elements_.size(); ++i) names->push_back(ASValue(static_cast<double>(i)));
}

namespace {

ASValue indexName(int index) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", index);
  ASValue name;
  name.setString(text);
  return name;
}

}  // namespace

bool ASArray::firstMember(ASValue* out) {
  if (elements_.size() > 0) {
    *out = indexName(0);
    return true;
  }
  return ASObject::firstMember(out);
}

bool ASArray::nextMember(ASValue* key, ASValue* out) {
  const String text = key->convertToString();
  const int64_t index = key->isString() && !text.empty() ? digitIndex(text.c_str()) : -1;
  if (index >= 0 && index < elements_.size()) {
    if (index + 1 < elements_.size()) {
      *out = indexName(static_cast<int>(index + 1));
      return true;
    }
    return ASObject::firstMember(out);
  }
  return ASObject::nextMember(key, out);
}

void ASArray::clearRefs(int32_t stamp) {
  ASObject::clearRefs(stamp);
  for (ASValue& element : elements_) element.dropIfCollected(stamp);
}

void ASArray::markReferences() {
  ASObject::markReferences();
  for (const ASValue& element : elements_) element.markReachable();
}

bool ASArray::getAt(int index, ASValue* out) const {
  if (index < 0 || index >= elements_.size()) return false;
  *out = elements_[index];
  return true;
}

bool ASArray::setAt(int index, const ASValue& value) {
  if (index < 0) return false;
  if (index >= elements_.size() && !elements_.resize(index + 1)) return false;
  elements_[index] = value;
  return true;
}

ASObject* ASArray::newOp(Player* player) { return new ASArray(player); }

void ASArray::init(const FunctionCall& call) {
  ASObject* self = call.thisObject;
  if (!self || !self->is(kClassArray)) return;
  ASArray* target = static_cast<ASArray*>(self);
  if (call.argCount == -1 && call.firstArgIndex == -1) {
    ASEnvironment* env = call.env;
    if (!env || env->stackSize() == 0) return;
    const int count = env->top().toInt();
    env->drop(1);
    for (int i = 0; i < count && env->stackSize() > 0; ++i) {
      target->push(env->top());
      env->drop(1);
    }
    return;
  }
  if (call.argCount == 1) {
    const ASValue& only = call.arg(0);
    if (only.isNumber() && !std::isnan(only.rawNumber())) {
      const int count = only.toInt();
      if (count > 0) target->elements_.resize(count);
      return;
    }
    target->push(only);
    return;
  }
  for (int i = 0; i < call.argCount; ++i) target->push(call.arg(i));
}

ASClass* ASArray::createClass(Player* player) {
  ASClass* cls = new ASClass(String("Array"), nullptr, player);
  cls->setNewOp(&ASArray::newOp);
  cls->setConstructor(new ASCppFunction(player, &ASArray::init));
  for (const SortFlag& flag : kSortFlags) {
    cls->addBuiltinMember(StringI(flag.name), ASValue(static_cast<double>(flag.value)));
  }
  return cls;
}

ASArray* createArray(Player* player) {
  if (player && player->isAS3()) {
    ASObject* object = player->as3Engine().createObject(String(""), String("Array"));
    if (!object || !object->is(kClassArray)) {
      // An instance of another kind is nobody's: release it.
      if (object) {
        smart_ptr<ASObject> discard(object);
      }
      return nullptr;
    }
    return static_cast<ASArray*>(object);
  }
  return new ASArray(player);
}

}  // namespace flinta
