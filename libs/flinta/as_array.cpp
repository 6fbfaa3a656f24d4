#include "libs/flinta/as_array.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <strings.h>
#include <vector>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_function.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/builtin_tables.h"
#include "libs/flinta/log.h"
#include "libs/flinta/player.h"
#include "libs/flinta/standard_members.h"

namespace flinta {
namespace {

// The index a name made only of decimal digits stands for (the empty name is 0); -1 for any
// other name. Indexes past the int range read as INT32_MAX + 1, which no array reaches.
int64_t digitIndex(const char* text) {
  int64_t value = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return -1;
    if (value <= INT32_MAX) value = value * 10 + (*c - '0');
  }
  return value > INT32_MAX ? int64_t{INT32_MAX} + 1 : value;
}

bool refuseGrowth(int64_t count) {
  logError("Array: %lld elements are more than an array holds\n", static_cast<long long>(count));
  return false;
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
  // An array met inside its own conversion (it contains itself, directly or through another)
  // gives empty text, as ECMAScript engines do; the text is built apart from the cache.
  if (converting_) return String();
  converting_ = true;
  smart_ptr<ASArray> hold(this);
  String text;
  for (int i = 0; i < elements_.size(); ++i) {
    if (i > 0) text += ",";
    const ASValue element = elements_[i];
    text += element.convertToString();
  }
  converting_ = false;
  stringCache_ = text;
  return stringCache_;
}

bool ASArray::getStandardMember(int memberId, ASValue* out) {
  if (memberId != kMemberLength) return false;
  out->setNumber(static_cast<double>(elements_.size()));
  return true;
}

bool ASArray::getMember(const StringI& name, ASValue* out) {
  if (getBuiltinMember(kBuiltinArray, name, out)) return true;
  if (ASObject::getMember(name, out)) return true;
  const int64_t index = digitIndex(name.c_str());
  return index >= 0 && index < elements_.size() && getAt(static_cast<int>(index), out);
}

bool ASArray::setMember(const StringI& name, const ASValue& value) {
  const int64_t index = digitIndex(name.c_str());
  if (index < 0) return ASObject::setMember(name, value);
  return setAt(index, value);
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

bool ASArray::setAt(int64_t index, const ASValue& value) {
  if (index < 0) return false;
  if (index >= elements_.size() && !resize(index + 1)) return false;
  elements_[static_cast<int>(index)] = value;
  return true;
}

bool ASArray::resize(int64_t count) {
  if (count < 0) count = 0;
  if (count > kMaxElements) return refuseGrowth(count);
  return elements_.resize(static_cast<int>(count));
}

bool ASArray::push(const ASValue& value) {
  if (elements_.size() >= kMaxElements) return refuseGrowth(int64_t{elements_.size()} + 1);
  return elements_.push_back(value);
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
    // The count is bounded by the values the stack holds.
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
      if (count > 0) target->resize(count);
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

namespace {

void constructArray(const FunctionCall& call) {
  Player* player = call.env ? call.env->getPlayer() : nullptr;
  smart_ptr<ASArray> made(new ASArray(player));
  ASArray::init(FunctionCall(call.result, made.get(), call.env, call.argCount, call.firstArgIndex, call.name));
  call.result->setObject(made.get());
}

}  // namespace

ASObject* createArrayConstructor(Player* player) {
  ASObject* constructor = new ASCppFunction(player, constructArray);
  for (const SortFlag& flag : kSortFlags) {
    ASValue value(static_cast<double>(flag.value));
    value.setFlags(kNotEnumerated);
    constructor->setMember(StringI(flag.name), value);
  }
  return constructor;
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


namespace {

ASArray* thisArray(const FunctionCall& call) {
  return call.thisObject && call.thisObject->is(kClassArray) ? static_cast<ASArray*>(call.thisObject) : nullptr;
}

void setArrayResult(const FunctionCall& call, ASArray* made) {
  smart_ptr<ASArray> held(made);
  call.result->setObject(made);
}

void arrayToString(const FunctionCall& call) {
  if (call.thisObject) call.result->setString(call.thisObject->toString());
}

void arrayPush(const FunctionCall& call) {
  ASArray* a = thisArray(call);
  if (!a) return;
  for (int i = 0; i < call.argCount; ++i) a->push(call.arg(i));
  call.result->setNumber(a->size());
}

void arrayPop(const FunctionCall& call) {
  ASArray* a = thisArray(call);
  if (!a || a->size() == 0) return;
  *call.result = a->elements().back();
  a->elements().pop_back();
}

void arrayShift(const FunctionCall& call) {
  ASArray* a = thisArray(call);
  if (!a || a->size() == 0) return;
  *call.result = a->elements()[0];
  a->elements().remove(0);
}

void arrayUnshift(const FunctionCall& call) {
  ASArray* a = thisArray(call);
  if (!a) return;
  if (int64_t{a->size()} + call.argCount > ASArray::kMaxElements) {
    refuseGrowth(int64_t{a->size()} + call.argCount);
  } else {
    for (int i = call.argCount - 1; i >= 0; --i) a->elements().insert(0, call.arg(i));
  }
  call.result->setNumber(a->size());
}

void arrayReverse(const FunctionCall& call) {
  ASArray* a = thisArray(call);
  if (!a) return;
  array<ASValue>& e = a->elements();
  for (int i = 0, j = e.size() - 1; i < j; ++i, --j) {
    const ASValue t = e[i];
    e[i] = e[j];
    e[j] = t;
  }
}

void arrayConcat(const FunctionCall& call) {
  ASArray* a = thisArray(call);
  if (!a) return;
  ASArray* made = createArray(a->getPlayer());
  if (!made) return;
  setArrayResult(call, made);
  for (int i = 0; i < a->size(); ++i) made->push(a->elements()[i]);
  for (int k = 0; k < call.argCount; ++k) {
    ASObject* o = call.arg(k).toObject();
    if (!o || !o->is(kClassArray)) continue;
    ASArray* other = static_cast<ASArray*>(o);
    for (int i = 0; i < other->size(); ++i) made->push(other->elements()[i]);
  }
}

void arrayJoin(const FunctionCall& call) {
  ASArray* a = thisArray(call);
  if (!a) return;
  String separator(",");
  if (call.argCount >= 1) separator = call.arg(0).isString() ? call.arg(0).toString() : String();
  String text;
  for (int i = 0; i < a->size(); ++i) {
    if (i > 0) text += separator;
    // Only string elements contribute their text.
    const ASValue& e = a->elements()[i];
    if (e.isString()) text += e.toString();
  }
  call.result->setString(text);
}

int64_t clampIndex(int64_t index, int64_t count) {
  if (index < 0) index += count;
  return index < 0 ? 0 : index > count ? count : index;
}

void arraySlice(const FunctionCall& call) {
  ASArray* a = thisArray(call);
  if (!a) return;
  const int64_t count = a->size();
  const int64_t start = clampIndex(call.argCount >= 1 ? call.arg(0).toInt() : 0, count);
  const int64_t end = clampIndex(call.argCount >= 2 ? call.arg(1).toInt() : count, count);
  ASArray* made = createArray(a->getPlayer());
  if (!made) return;
  setArrayResult(call, made);
  for (int64_t i = start; i < end; ++i) made->push(a->elements()[static_cast<int>(i)]);
}

void arraySplice(const FunctionCall& call) {
  ASArray* a = thisArray(call);
  if (!a) return;
  const int64_t count = a->size();
  int64_t start = 0;
  int64_t end = count;
  if (call.argCount >= 1) {
    start = call.arg(0).toInt();
    if (start < 0) start += count;
    // In 64 bits: start + count cannot overflow.
    end = call.argCount >= 2 ? start + call.arg(1).toInt() : count;
  }
  start = start < 0 ? 0 : start > count ? count : start;
  end = end < start ? start : end > count ? count : end;
  ASValue insert;
  if (call.argCount >= 3) insert = call.arg(2);
  ASArray* removed = createArray(a->getPlayer());
  array<ASValue> kept;
  for (int64_t i = 0; i < count; ++i) {
    if (i == start && !insert.isUndefined()) kept.push_back(insert);
    const ASValue& e = a->elements()[static_cast<int>(i)];
    if (i >= start && i < end) {
      if (removed) removed->push(e);
    } else {
      kept.push_back(e);
    }
  }
  a->elements() = kept;
  if (removed) setArrayResult(call, removed);
}

void arrayIndexOf(const FunctionCall& call) {
  ASArray* a = thisArray(call);
  if (!a) return;
  const ASValue& value = call.arg(0);
  int64_t start = call.argCount == 2 ? call.arg(1).toInt() : 0;
  if (start < 0) start = 0;
  for (int64_t i = start; i < a->size(); ++i) {
    if (a->elements()[static_cast<int>(i)] == value) {
      call.result->setNumber(static_cast<double>(i));
      return;
    }
  }
  call.result->setNumber(-1);
}

void arrayLastIndexOf(const FunctionCall& call) {
  ASArray* a = thisArray(call);
  if (!a) return;
  const ASValue& value = call.arg(0);
  int64_t start = call.argCount == 2 ? call.arg(1).toInt() : a->size() - 1;
  if (start >= a->size()) start = a->size() - 1;
  for (int64_t i = start; i >= 0; --i) {
    if (a->elements()[static_cast<int>(i)] == value) {
      call.result->setNumber(static_cast<double>(i));
      return;
    }
  }
  call.result->setNumber(-1);
}

// The comparisons of sort and sortOn.
struct Sorter {
  int flags = 0;
  ASValue compare;
  ASEnvironment* env = nullptr;
  ASObject* compareObject = nullptr;

  bool less(const ASValue& x, const ASValue& y) const {
    if (!compare.isUndefined()) {
      // The function receives (b, a): the second value is pushed last and lies on top.
      ASEnvironment local(env ? env->getPlayer() : nullptr);
      local.push(x);
      local.push(y);
      ASValue result;
      call_method(&result, compare, &local, compareObject, 2, local.topIndex(), "???");
      return result.toInt() == 1;
    }
    const ASValue& a = (flags & 2) ? y : x;
    const ASValue& b = (flags & 2) ? x : y;
    if (flags & 16) return a.toNumber() < b.toNumber();
    const String ta = a.convertToString();
    const String tb = b.convertToString();
    if ((flags & 1) && strcasecmp(ta.c_str(), tb.c_str()) != 0) return strcasecmp(ta.c_str(), tb.c_str()) < 0;
    return std::strcmp(ta.c_str(), tb.c_str()) < 0;
  }
};

// A merge sort of a copy: bounded loops whatever the comparison answers, and a comparison that
// changes the array (push, splice) changes only the array, not the copy being sorted.
template <typename T, typename Less>
void mergeSort(std::vector<T>* values, const Less& less) {
  const size_t n = values->size();
  std::vector<T> scratch(n);
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = std::min(lo + width, n);
      const size_t hi = std::min(lo + 2 * width, n);
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) scratch[k++] = less((*values)[j], (*values)[i]) ? (*values)[j++] : (*values)[i++];
      while (i < mid) scratch[k++] = (*values)[i++];
      while (j < hi) scratch[k++] = (*values)[j++];
    }
    values->swap(scratch);
  }
}

void sortArray(ASArray* a, const Sorter& sorter) {
  if (a->size() == 0) return;
  smart_ptr<ASArray> hold(a);
  std::vector<ASValue> copy(a->elements().begin(), a->elements().end());
  mergeSort(&copy, [&](const ASValue& x, const ASValue& y) { return sorter.less(x, y); });
  array<ASValue> sorted;
  sorted.reserve(static_cast<int>(copy.size()));
  for (const ASValue& v : copy) sorted.push_back(v);
  a->elements() = sorted;
}

void arraySort(const FunctionCall& call) {
  ASArray* a = thisArray(call);
  if (!a) return;
  Sorter sorter;
  sorter.env = call.env;
  const ASValue& first = call.arg(0);
  if (first.isFunction()) {
    sorter.compare = first;
    sorter.compareObject = first.toObject();
  } else if (call.argCount >= 1) {
    sorter.flags = first.toInt();
  }
  sortArray(a, sorter);
  call.result->setObject(a);
}

void arraySortOn(const FunctionCall& call) {
  ASArray* a = thisArray(call);
  if (!a) return;
  const StringI field(call.arg(0).isString() ? call.arg(0).toString() : String());
  Sorter inner;
  inner.flags = call.argCount >= 2 ? call.arg(1).toInt() : 0;
  std::vector<std::pair<ASValue, ASValue>> keyed;
  for (int i = 0; i < a->size(); ++i) {
    ASValue key;
    a->elements()[i].getMember(field, &key);
    keyed.push_back({key, a->elements()[i]});
  }
  std::vector<size_t> indexes(keyed.size());
  for (size_t i = 0; i < indexes.size(); ++i) indexes[i] = i;
  mergeSort(&indexes, [&](size_t x, size_t y) { return inner.less(keyed[x].first, keyed[y].first); });
  array<ASValue> sorted;
  for (size_t i : indexes) sorted.push_back(keyed[i].second);
  a->elements() = sorted;
}

struct MethodEntry {
  const char* name;
  NativeCallback callback;
};
constexpr MethodEntry kMethods[] = {
    {"toString", arrayToString}, {"push", arrayPush},       {"pop", arrayPop},       {"shift", arrayShift},
    {"unshift", arrayUnshift},   {"reverse", arrayReverse}, {"concat", arrayConcat}, {"join", arrayJoin},
    {"slice", arraySlice},       {"splice", arraySplice},   {"sort", arraySort},     {"sortOn", arraySortOn},
    {"indexOf", arrayIndexOf},   {"lastIndexOf", arrayLastIndexOf},
};

}  // namespace

void ASArray::fillBuiltinTable() {
  for (const MethodEntry& m : kMethods) {
    ASValue function;
    function.setCppFunction(m.callback);
    setBuiltinMember(kBuiltinArray, StringI(m.name), function);
  }
}

}  // namespace flinta
