#pragma once

// The library's JSON reader and writer over JsonCpp. No input can end the process: texts nested
// deeper than a bound are refused before parsing, and numbers are read only after range checks.
// Reads return 0, 0x80000002 (wrong type, out of range, missing member, bad index or argument) or
// 0x80000003 (null value, not an object or array).

#include <json/json.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "libs/zkwebtools/result.h"

namespace zkwebtools {

// A text with a kind tag, for values whose JSON type is known only at run time.
class Variant {
 public:
  static constexpr int32_t kNone = 0;
  static constexpr int32_t kSigned = 1;
  static constexpr int32_t kUnsigned = 2;
  static constexpr int32_t kNothing = 3;  // writes nothing
  static constexpr int32_t kReal = 4;
  static constexpr int32_t kBool = 5;
  static constexpr int32_t kString = 6;
  static constexpr int32_t kJson = 7;  // compact JSON text of an array or object

  Variant() = default;
  Variant(const std::string& text) : text_(text), kind_(kString) {}
  Variant(const char* text) : text_(text != nullptr ? text : ""), kind_(text != nullptr ? kString : kNone) {}
  Variant(std::string text, int32_t kind) : text_(std::move(text)), kind_(kind) {}

  const std::string& GetText() const { return text_; }
  int32_t GetKind() const { return kind_; }
  int32_t GetString(std::string& out) const;
  int IsSet() const { return kind_ != kNone ? 1 : 0; }
  bool operator==(const Variant& other) const { return kind_ == other.kind_ && text_ == other.text_; }

 private:
  std::string text_;
  int32_t kind_ = kNone;
};

class NamedVariant {
 public:
  NamedVariant() = default;
  NamedVariant(std::string name, Variant value) : name_(std::move(name)), value_(std::move(value)) {}
  const std::string& GetName() const { return name_; }
  const Variant& GetValue() const { return value_; }
  void SetName(const std::string& name) { name_ = name; }

 private:
  std::string name_;
  Variant value_;
};

using VariantMap = std::map<std::string, Variant>;
// The stored value, or a shared empty Variant.
const Variant& Lookup(const VariantMap& map, const std::string& name);

// {name, text} pairs searched in order.
class KeyValueList {
 public:
  void Set(const std::string& name, const std::string& text);
  // The text of the first pair with that name; a pair with empty text is appended when none.
  std::string& operator[](const std::string& name);
  const std::vector<std::pair<std::string, std::string>>& GetPairs() const { return pairs_; }
  size_t size() const { return pairs_.size(); }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

template <class T>
struct NameValuePair {
  const char* name;
  T& value;
};

template <class T>
struct IndexedValue {
  uint32_t index;
  T& value;
};

template <class T>
NameValuePair<T> ByName(const char* name, T& value) {
  return NameValuePair<T>{name, value};
}

struct StringValidator {};
struct AttributeValidator {};
struct AttributeFormatter {};

template <class T, class Validator = StringValidator, class Formatter = AttributeFormatter>
struct RequiredArgument {
  T value{};
  bool set = false;
  void Reset() {
    value = T{};
    set = false;
  }
};

template <class T, class Validator = StringValidator, class Formatter = AttributeFormatter>
struct OptionalArgument {
  T value{};
  bool set = false;
  void Reset() {
    value = T{};
    set = false;
  }
};

// Members of an object except the listed names, read into a VariantMap or a KeyValueList.
template <class Target>
struct ExcludeItemsOf {
  const char* const* first;
  const char* const* last;
  Target& target;
};

template <class Target>
ExcludeItemsOf<Target> ExcludeItems(const char* const* first, const char* const* last, Target& target) {
  return ExcludeItemsOf<Target>{first, last, target};
}

class JsonReader {
 public:
  // Texts nested deeper than this are refused (0x80000002) before parsing.
  static constexpr int kDefaultMaxNesting = 256;
  // JsonCpp's own stack limit lies at 1000; a larger setting is lowered to this.
  static constexpr int kMaxNestingSetting = 512;

  class Iterator {
   public:
    Iterator() = default;
    explicit Iterator(Json::Value::const_iterator it) : it_(it), valid_(true) {}
    Iterator& operator++() {
      if (valid_) ++it_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const Iterator& other) const { return valid_ == other.valid_ && (!valid_ || it_ == other.it_); }
    bool operator!=(const Iterator& other) const { return !(*this == other); }
    JsonReader operator*() const;
    // The member's name (empty for array elements) and the element's index (-1 for members).
    std::string GetName() const;
    int32_t GetIndex() const;

   private:
    Json::Value::const_iterator it_;
    bool valid_ = false;
  };

  JsonReader() = default;
  explicit JsonReader(const Json::Value& value) : value_(value) {}
  explicit JsonReader(const std::string& text) { parse(text); }
  explicit JsonReader(const char* text) { parse(text); }

  int32_t parse(const std::string& text, int maxNesting = kDefaultMaxNesting);
  int32_t parse(const char* text, int maxNesting = kDefaultMaxNesting);

  int IsValid() const { return value_.isNull() ? 0 : 1; }
  int IsObject() const { return value_.isNull() || value_.isObject() ? 1 : 0; }
  int IsArray() const { return value_.isNull() || value_.isArray() ? 1 : 0; }
  uint32_t size() const;

  int32_t read(int32_t& out) const;
  int32_t read(uint32_t& out) const;
  int32_t read(double& out) const;
  int32_t read(bool& out) const;
  int32_t read(std::string& out) const;
  int32_t read(Variant& out) const;
  int32_t read(KeyValueList& out) const;
  int32_t read(ExcludeItemsOf<VariantMap> items) const;
  int32_t read(ExcludeItemsOf<KeyValueList> items) const;

  // A record type reads itself: int32_t T::read(const JsonReader&).
  template <class T>
  int32_t read(T& out) const {
    return out.read(*this);
  }

  template <class T>
  int32_t read(NameValuePair<T> pair) const {
    if (!IsValid() || !value_.isObject()) return kErrorWrongState;
    if (pair.name == nullptr || !value_.isMember(pair.name)) return kErrorInvalidArgument;
    const JsonReader member((*this)[pair.name]);
    if (!member.IsValid()) return kErrorWrongState;
    return member.read(pair.value);
  }

  template <class T>
  int32_t read(IndexedValue<T> element) const {
    if (!IsValid() || !value_.isArray()) return kErrorWrongState;
    if (element.index >= size()) return kErrorInvalidArgument;
    return (*this)[element.index].read(element.value);
  }

  template <class T, class V, class F>
  int32_t read(RequiredArgument<T, V, F>& argument) const {
    const int32_t code = read(argument.value);
    if (code == kResultOk) argument.set = true;
    return code;
  }

  template <class T, class V, class F>
  int32_t read(NameValuePair<OptionalArgument<T, V, F>> pair) const {
    if (!IsValid() || !value_.isObject() || pair.name == nullptr || !value_.isMember(pair.name)) return kResultOk;
    const JsonReader member((*this)[pair.name]);
    if (!member.IsValid()) return kResultOk;
    const int32_t code = member.read(pair.value.value);
    if (code == kResultOk) pair.value.set = true;
    return code;
  }

  // Reads a member through a NameValuePair: the code of read.
  template <class T>
  int32_t operator>>(NameValuePair<T> pair) const {
    return read(pair);
  }

  JsonReader operator[](const char* name) const;
  JsonReader operator[](const std::string& name) const { return (*this)[name.c_str()]; }
  JsonReader operator[](uint32_t index) const;
  JsonReader operator[](int index) const { return index < 0 ? JsonReader() : (*this)[static_cast<uint32_t>(index)]; }

  Iterator begin() const;
  Iterator end() const;

  std::string ToString() const;
  void ToString(std::string& out) const;
  const Json::Value& GetValue() const { return value_; }

 private:
  Json::Value value_;
};

class JsonWriter {
 public:
  JsonWriter() : current_(&own_) {}
  // A writer on the member `name` of the parent's current node (the parent's own node without a
  // name); writes go into the parent's tree.
  JsonWriter(JsonWriter& parent, const char* name);
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  const Json::Value& GetValue() const { return *current_; }
  void SetValue(const Json::Value& value) { *current_ = value; }
  int IsObject() const { return current_->isNull() || current_->isObject() ? 1 : 0; }
  int IsArray() const { return current_->isNull() || current_->isArray() ? 1 : 0; }

  int32_t write(int32_t value);
  int32_t write(uint32_t value);
  // 0x80000002 and no change for infinity or NaN, which would not parse again.
  int32_t write(double value);
  int32_t write(bool value);
  int32_t write(const std::string& value);
  int32_t write(const char* value);
  int32_t write(const Variant& value);
  int32_t write(const VariantMap& map);
  int32_t write(const KeyValueList& list);

  // A record type writes itself: int32_t T::write(JsonWriter&) const.
  template <class T>
  int32_t write(const T& record) {
    *current_ = Json::Value();
    return record.write(*this);
  }

  template <class Iterator>
  int32_t write(Iterator first, Iterator last) {
    for (; first != last; ++first) {
      const int32_t code = append(*first);
      if (code != kResultOk) return code;
    }
    return kResultOk;
  }

  template <class T>
  int32_t insert(const char* name, const T& value) {
    if (name == nullptr) return kErrorInvalidArgument;
    MakeObject();
    JsonWriter fresh;
    const int32_t code = fresh.write(value);
    if (code != kResultOk) return code;
    (*current_)[name] = fresh.GetValue();
    return kResultOk;
  }

  template <class T>
  int32_t append(const T& value) {
    MakeArray();
    JsonWriter fresh;
    const int32_t code = fresh.write(value);
    if (code != kResultOk) return code;
    current_->append(fresh.GetValue());
    return kResultOk;
  }

  template <class T>
  int32_t operator<<(NameValuePair<T> pair) {
    return insert(pair.name, pair.value);
  }
  template <class T, class V, class F>
  int32_t operator<<(NameValuePair<RequiredArgument<T, V, F>> pair) {
    if (!pair.value.set) return kErrorInvalidArgument;
    return insert(pair.name, pair.value.value);
  }
  template <class T, class V, class F>
  int32_t operator<<(NameValuePair<const RequiredArgument<T, V, F>> pair) {
    if (!pair.value.set) return kErrorInvalidArgument;
    return insert(pair.name, pair.value.value);
  }
  // An optional argument that is not set writes nothing.
  template <class T, class V, class F>
  int32_t operator<<(NameValuePair<OptionalArgument<T, V, F>> pair) {
    if (!pair.value.set) return kResultOk;
    return insert(pair.name, pair.value.value);
  }
  template <class T, class V, class F>
  int32_t operator<<(NameValuePair<const OptionalArgument<T, V, F>> pair) {
    if (!pair.value.set) return kResultOk;
    return insert(pair.name, pair.value.value);
  }

  std::string ToString() const;
  void ToString(std::string& out) const;

 private:
  void MakeObject() {
    if (!current_->isNull() && !current_->isObject()) *current_ = Json::Value(Json::objectValue);
  }
  void MakeArray() {
    if (!current_->isNull() && !current_->isArray()) *current_ = Json::Value(Json::arrayValue);
  }

  Json::Value own_;
  Json::Value* current_;
};

// Parses a text as JSON with comments collected, after the nesting bound: false when it is
// refused or does not parse.
bool ParseJsonText(const char* begin, const char* end, Json::Value* value, int maxNesting);
// The value in compact form followed by LF.
std::string CompactJson(const Json::Value& value);

}  // namespace zkwebtools
