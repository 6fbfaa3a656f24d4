/*
 * Turns text into JsonCpp values and back, with a result code for input that does not fit. Text
 * enters through ParseJsonText, which checks nesting before JsonCpp sees it, and leaves through
 * CompactJson. JsonReader owns a copy of a value and hands out further copies for members and
 * elements, while JsonWriter writes through current_, which points to its own node or to one in a
 * parent's tree. Variant and KeyValueList carry values between the two as text, so what a reader
 * stores there is parsed again when a writer takes it.
 */
#include "libs/zkwebtools/json.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "libs/zkwebtools/encoding.h"
#include "libs/zkwebtools/json_nesting.h"

namespace zkwebtools {

// ---- Parsing and printing

bool ParseJsonText(const char* begin, const char* end, Json::Value* value, int maxNesting) {
  if (begin == nullptr || end < begin) return false;
  // The bound is brought into 0-512, so a setting of 2000 acts as 512. This keeps accepted texts
  // below the stackLimit of 1000 set further down, where JsonCpp would throw instead of returning
  // false.
  if (maxNesting > JsonReader::kMaxNestingSetting) maxNesting = JsonReader::kMaxNestingSetting;
  if (maxNesting < 0) maxNesting = 0;
  if (!JsonNestingWithin(reinterpret_cast<const uint8_t*>(begin), static_cast<size_t>(end - begin), maxNesting)) {
    return false;
  }
  // A reader and a writer keep parse state: one of each per thread.
  thread_local const std::unique_ptr<Json::CharReader> reader = [] {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    builder["allowComments"] = true;
    builder["stackLimit"] = 1000;
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
  }();
  // No error text is asked for: JsonCpp's formatting of it can read outside the text (a fuzzed
  // input crashed it), and a refusal is all callers use.
  Json::Value parsed;
  // Parsing goes into a local value, so the caller's value is unchanged on failure.
  if (!reader->parse(begin, end, &parsed, nullptr)) return false;
  *value = std::move(parsed);
  return true;
}

std::string CompactJson(const Json::Value& value) {
  thread_local const std::unique_ptr<Json::StreamWriter> writer = [] {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    // The parser collects comments, but they are left out of the output.
    builder["commentStyle"] = "None";
    return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
  }();
  std::ostringstream out;
  writer->write(value, &out);
  out << '\n';
  return out.str();
}

// ---- Variant and lists

int32_t Variant::GetString(std::string& out) const {
  if (kind_ != kString) return kErrorInvalidArgument;
  out = text_;
  return kResultOk;
}

// Does not insert a missing name. A reference to a found value lives only as long as its map
// entry.
const Variant& Lookup(const VariantMap& map, const std::string& name) {
  static const Variant empty;
  auto found = map.find(name);
  return found != map.end() ? found->second : empty;
}

// Replaces the text in place, so a name keeps its first position and is not added twice.
void KeyValueList::Set(const std::string& name, const std::string& text) {
  for (auto& pair : pairs_) {
    if (pair.first == name) {
      pair.second = text;
      return;
    }
  }
  pairs_.emplace_back(name, text);
}

// The reference points into the vector: a later Set or operator[] that appends a pair can
// invalidate it.
std::string& KeyValueList::operator[](const std::string& name) {
  for (auto& pair : pairs_) {
    if (pair.first == name) return pair.second;
  }
  pairs_.emplace_back(name, std::string());
  return pairs_.back().second;
}

// ---- JsonReader

int32_t JsonReader::parse(const std::string& text, int maxNesting) {
  Json::Value parsed;
  if (!ParseJsonText(text.data(), text.data() + text.size(), &parsed, maxNesting)) {
    // A failed parse also drops the earlier value, so IsValid returns 0 afterwards and old data
    // cannot be mistaken for the new text's.
    value_ = Json::Value();
    return kErrorInvalidArgument;
  }
  value_ = std::move(parsed);
  return kResultOk;
}

int32_t JsonReader::parse(const char* text, int maxNesting) {
  if (text == nullptr) {
    value_ = Json::Value();
    return kErrorInvalidArgument;
  }
  return parse(std::string(text), maxNesting);
}

uint32_t JsonReader::size() const { return value_.isObject() || value_.isArray() ? value_.size() : 0; }

int32_t JsonReader::read(int32_t& out) const {
  if (value_.isNull()) return kErrorWrongState;
  // The type is tested first because JsonCpp's isInt also accepts a real without a fraction: 3.0
  // is refused here, 3 is read. 4000000000 passes this test and fails the range check that
  // follows.
  if (value_.type() != Json::intValue && value_.type() != Json::uintValue) return kErrorInvalidArgument;
  if (!value_.isInt()) return kErrorInvalidArgument;
  out = value_.asInt();
  return kResultOk;
}

int32_t JsonReader::read(uint32_t& out) const {
  if (value_.isNull()) return kErrorWrongState;
  if (value_.type() != Json::intValue && value_.type() != Json::uintValue) return kErrorInvalidArgument;
  // Refuses negative integers and those above 4294967295.
  if (!value_.isUInt()) return kErrorInvalidArgument;
  out = value_.asUInt();
  return kResultOk;
}

int32_t JsonReader::read(double& out) const {
  if (value_.isNull()) return kErrorWrongState;
  // JsonCpp's isDouble is true for integers too, so 3 is read as 3.0.
  if (!value_.isDouble()) return kErrorInvalidArgument;
  out = value_.asDouble();
  return kResultOk;
}

int32_t JsonReader::read(bool& out) const {
  if (value_.isNull()) return kErrorWrongState;
  if (!value_.isBool()) return kErrorInvalidArgument;
  out = value_.asBool();
  return kResultOk;
}

int32_t JsonReader::read(std::string& out) const {
  if (value_.isNull()) return kErrorWrongState;
  if (!value_.isString()) return kErrorInvalidArgument;
  out = value_.asString();
  return kResultOk;
}

// Picks the kind from the JSON type and stores the value as text, which JsonWriter::write(const
// Variant&) converts back. For example, 4294967295 becomes kUnsigned, while 4294967296 and
// -2147483649 are refused.
int32_t JsonReader::read(Variant& out) const {
  switch (value_.type()) {
    case Json::intValue:
    case Json::uintValue:
      // JsonCpp keeps every integer up to 2^63 - 1 as a signed value: an integer that fits an int
      // is kind 1, one that fits only an unsigned is kind 2, anything wider is out of range.
      if (value_.isInt()) {
        out = Variant(zkwebtools::ToString(static_cast<int32_t>(value_.asInt())), Variant::kSigned);
      } else if (value_.isUInt()) {
        out = Variant(zkwebtools::ToString(static_cast<uint32_t>(value_.asUInt())), Variant::kUnsigned);
      } else {
        return kErrorInvalidArgument;
      }
      return kResultOk;
    case Json::realValue: out = Variant(zkwebtools::ToString(value_.asDouble(), 2), Variant::kReal); return kResultOk;
    case Json::booleanValue: out = Variant(value_.asBool() ? "true" : "false", Variant::kBool); return kResultOk;
    case Json::stringValue: out = Variant(value_.asString(), Variant::kString); return kResultOk;
    case Json::arrayValue:
    // The stored text ends with the LF that CompactJson adds.
    case Json::objectValue: out = Variant(CompactJson(value_), Variant::kJson); return kResultOk;
    // A null ends here with kErrorInvalidArgument, where the scalar reads return kErrorWrongState.
    default: return kErrorInvalidArgument;
  }
}

int32_t JsonReader::read(KeyValueList& out) const {
  if (!value_.isObject()) return kErrorWrongState;
  // Each text is JSON, not the bare value: a string member x is stored with its quotes and a final
  // LF, and a null member as the word null. Names already in the list get the new text.
  for (const std::string& name : value_.getMemberNames()) out.Set(name, CompactJson(value_[name]));
  return kResultOk;
}

namespace {

// 0 when the name is not in the list, 1 when it is, 0x80000002 for a null entry met first.
int32_t IsExcluded(const char* const* first, const char* const* last, const std::string& name) {
  for (const char* const* it = first; it != last; ++it) {
    if (*it == nullptr) return kErrorInvalidArgument;
    if (name == *it) return 1;
  }
  return 0;
}

}  // namespace

// Reads members in JsonCpp's name order and stops at the first failure; members stored before it
// stay in the target. A null member that is not excluded is such a failure, since it has no
// Variant kind.
int32_t JsonReader::read(ExcludeItemsOf<VariantMap> items) const {
  if (!value_.isObject()) return kErrorWrongState;
  if (items.first == nullptr || items.last == nullptr) return kErrorInvalidArgument;
  for (const std::string& name : value_.getMemberNames()) {
    const int32_t excluded = IsExcluded(items.first, items.last, name);
    if (excluded < 0) return excluded;
    if (excluded == 1) continue;
    Variant member;
    const int32_t code = JsonReader(value_[name]).read(member);
    if (code != kResultOk) return code;
    items.target.emplace(name, member);  // never replaces
  }
  return kResultOk;
}

// Differs from the VariantMap form in two ways: a name already in the target gets the new text,
// and a null member is stored as text instead of ending the read.
int32_t JsonReader::read(ExcludeItemsOf<KeyValueList> items) const {
  if (!value_.isObject()) return kErrorWrongState;
  if (items.first == nullptr || items.last == nullptr) return kErrorInvalidArgument;
  for (const std::string& name : value_.getMemberNames()) {
    const int32_t excluded = IsExcluded(items.first, items.last, name);
    if (excluded < 0) return excluded;
    if (excluded == 1) continue;
    items.target.Set(name, CompactJson(value_[name]));
  }
  return kResultOk;
}

JsonReader JsonReader::operator[](const char* name) const {
  // The type test comes before find, which JsonCpp allows only on an object or null. A missing
  // member and a null one both give a reader whose IsValid is 0.
  if (name == nullptr || !value_.isObject()) return JsonReader();
  const Json::Value* member = value_.find(name, name + std::strlen(name));
  return member != nullptr ? JsonReader(*member) : JsonReader();
}

JsonReader JsonReader::operator[](uint32_t index) const {
  if (!value_.isArray() || index >= value_.size()) return JsonReader();
  return JsonReader(value_[static_cast<Json::ArrayIndex>(index)]);
}

// Iterators point into value_, so this reader must outlive them and must not be parsed again
// meanwhile. For a scalar or null, begin and end both return an invalid Iterator; these compare
// equal, and a loop runs zero times.
JsonReader::Iterator JsonReader::begin() const {
  if (!value_.isObject() && !value_.isArray()) return Iterator();
  return Iterator(value_.begin());
}

JsonReader::Iterator JsonReader::end() const {
  if (!value_.isObject() && !value_.isArray()) return Iterator();
  return Iterator(value_.end());
}

JsonReader JsonReader::Iterator::operator*() const { return valid_ ? JsonReader(*it_) : JsonReader(); }

std::string JsonReader::Iterator::GetName() const { return valid_ ? it_.name() : std::string(); }

int32_t JsonReader::Iterator::GetIndex() const {
  if (!valid_) return -1;
  const Json::Value key = it_.key();
  // For array elements JsonCpp's key is the unsigned index, for members it is the name as a
  // string, which gives -1.
  return key.isUInt() ? static_cast<int32_t>(key.asUInt()) : -1;
}

std::string JsonReader::ToString() const { return CompactJson(value_); }
void JsonReader::ToString(std::string& out) const { out = CompactJson(value_); }

// ---- JsonWriter

JsonWriter::JsonWriter(JsonWriter& parent, const char* name) : current_(&own_) {
  if (name == nullptr) return;
  // A parent node that holds something else, such as a number or an array, is replaced by an
  // object here.
  parent.MakeObject();
  // The pointer leads into the parent's tree, so the parent must outlive this writer, and a write
  // that replaces the parent's node leaves the pointer dangling.
  current_ = &(*parent.current_)[name];
}

int32_t JsonWriter::write(int32_t value) {
  *current_ = Json::Value(static_cast<Json::Int>(value));
  return kResultOk;
}

int32_t JsonWriter::write(uint32_t value) {
  *current_ = Json::Value(static_cast<Json::UInt>(value));
  return kResultOk;
}

int32_t JsonWriter::write(double value) {
  if (!std::isfinite(value)) return kErrorInvalidArgument;
  *current_ = Json::Value(value);
  return kResultOk;
}

int32_t JsonWriter::write(bool value) {
  *current_ = Json::Value(value);
  return kResultOk;
}

int32_t JsonWriter::write(const std::string& value) {
  *current_ = Json::Value(value);
  return kResultOk;
}

int32_t JsonWriter::write(const char* value) {
  if (value == nullptr) return kErrorInvalidArgument;
  *current_ = Json::Value(value);
  return kResultOk;
}

// Converts the text back by its kind and reports text that does not match as
// kErrorInvalidArgument, leaving the node as it was. An unset Variant (kNone) is refused by the
// default case, while kNothing succeeds without a change.
int32_t JsonWriter::write(const Variant& value) {
  const std::string& text = value.GetText();
  switch (value.GetKind()) {
    case Variant::kSigned: {
      int32_t number = 0;
      if (FromString(text, number) != kResultOk) return kErrorInvalidArgument;
      return write(number);
    }
    case Variant::kUnsigned: {
      uint32_t number = 0;
      if (FromString(text, number) != kResultOk) return kErrorInvalidArgument;
      return write(number);
    }
    case Variant::kNothing: return kResultOk;
    case Variant::kReal: {
      double number = 0;
      if (FromString(text, number) != kResultOk) return kErrorInvalidArgument;
      return write(number);
    }
    case Variant::kBool: {
      bool flag = false;
      if (FromString(text, flag) != kResultOk) return kErrorInvalidArgument;
      return write(flag);
    }
    case Variant::kString: return write(text);
    case Variant::kJson: {
      Json::Value parsed;
      // The default bound of 256 applies here, even to text from a reader that was parsed with a
      // higher setting.
      if (!ParseJsonText(text.data(), text.data() + text.size(), &parsed, JsonReader::kDefaultMaxNesting)) {
        return kErrorInvalidArgument;
      }
      *current_ = std::move(parsed);
      return kResultOk;
    }
    default: return kErrorInvalidArgument;
  }
}

// An empty map leaves the node untouched, so a null node does not become an object. On a failure
// the members written before it remain.
int32_t JsonWriter::write(const VariantMap& map) {
  for (const auto& [name, value] : map) {
    MakeObject();
    // Each value is built in a separate writer first, so a refused value adds no member under its
    // name.
    JsonWriter fresh;
    const int32_t code = fresh.write(value);
    if (code != kResultOk) return code;
    (*current_)[name] = fresh.GetValue();
  }
  return kResultOk;
}

int32_t JsonWriter::write(const KeyValueList& list) {
  for (const auto& [name, text] : list.GetPairs()) {
    MakeObject();
    Json::Value parsed;
    // Each text must itself be JSON: 12 or a quoted "abc" is accepted, a bare abc is refused and
    // ends the write.
    if (!ParseJsonText(text.data(), text.data() + text.size(), &parsed, JsonReader::kDefaultMaxNesting)) {
      return kErrorInvalidArgument;
    }
    (*current_)[name] = std::move(parsed);
  }
  return kResultOk;
}

// Prints the current node only; for a writer made on a parent's member that is the member, not the
// whole tree.
std::string JsonWriter::ToString() const { return CompactJson(*current_); }
void JsonWriter::ToString(std::string& out) const { out = CompactJson(*current_); }

}  // namespace zkwebtools
