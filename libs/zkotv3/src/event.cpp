/*
 * Builds, edits and reads tracking events as RapidJSON trees, and hands out the memory that events
 * live in. The document holds one top-level member whose value is the event root, and just that
 * root is written out or replaced by a parsed text. Setters end in Replace, which moves the value
 * in, while getters go through FindRoot or FindData and fall back to a neutral value when a member
 * is missing or of another kind. The pool below keeps raw slots on a free list; construction and
 * destruction happen in New and in the deleter it attaches.
 */
#include "libs/zkotv3/src/event.h"

#include <cstring>

#include "libs/zkotv3/src/messages.h"
#include "libs/zkotv3/src/utils.h"

namespace zkotv3 {
namespace {

constexpr size_t kBlockSize = 1024;
constexpr char kRootKey[] = "rapidEventRoot";
constexpr char kDataKey[] = "data";

JsonValue Key(const char* name, JsonAllocator& allocator) {
  return JsonValue(name, static_cast<rapidjson::SizeType>(std::strlen(name)), allocator);
}

}  // namespace

// Leaves {"rapidEventRoot": {"data": {}, "ts": ..., "ts_local": ..., "uuid": ...}}. The allocator
// is declared before the document in the class, so it is built first and destroyed last, as the
// document's values need.
Event::Event(int32_t internal) : allocator_(kBlockSize), document_(&allocator_), internal_(internal) {
  document_.SetObject();
  JsonValue root(rapidjson::kObjectType);
  root.AddMember(Key(kDataKey, allocator_), JsonValue(rapidjson::kObjectType), allocator_);
  document_.AddMember(Key(kRootKey, allocator_), root, allocator_);
  Stamp();
}

Event::~Event() = default;

void Event::Stamp() {
  JsonValue utc(static_cast<uint32_t>(Utils::GetUtcSeconds()));
  SetRootMember("ts", utc);
  JsonValue local(static_cast<uint32_t>(Utils::GetLocalSeconds()));
  SetRootMember("ts_local", local);
  SetRootMember("uuid", Utils::GenerateUUID());
}

// Relies on the constructor's member staying the first one of the document. Nothing may be added
// to or removed from document_ itself; changes go into the value returned here.
JsonValue& Event::GetRoot() { return document_.MemberBegin()->value; }
const JsonValue& Event::GetRoot() const { return document_.MemberBegin()->value; }

void Event::Serialize(std::vector<uint8_t>& out) const {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  GetRoot().Accept(writer);
  const auto* text = reinterpret_cast<const uint8_t*>(buffer.GetString());
  out.assign(text, text + buffer.GetSize());
}

bool Event::Deserialize(const std::vector<uint8_t>& in) {
  size_t length = in.size();
  // A text stored with one closing zero byte is accepted too: the zero is left out of the parse,
  // as it is not JSON.
  if (length != 0 && in[length - 1] == 0) --length;
  // Parsed with this event's allocator so that the strings of the new root live as long as the event.
  JsonDocument parsed(&allocator_);
  parsed.Parse(reinterpret_cast<const char*>(in.data()), length);
  bool accepted = !parsed.HasParseError() && parsed.IsObject();
  if (accepted) {
    // The parsed object is the root itself, without the outer "rapidEventRoot" level, matching
    // what Serialize writes.
    const auto data = parsed.FindMember(kDataKey);
    accepted = IsMemberEnd(data, parsed) || data->value.IsObject();
  }
  if (!accepted) {
    Log(msg::kDeserializerParse);
    return false;
  }
  SetRoot(parsed);
  return true;
}

void Event::SetRoot(JsonValue& value) {
  GetRoot().SetNull();
  GetRoot() = value;  // RapidJSON's assignment moves; the source becomes null.
}

// Null when the root is no object, which is the case after its value has been moved away. The
// pointer is good until the root's members change.
const JsonValue* Event::FindRoot(const char* name) const {
  const JsonValue& root = GetRoot();
  if (!root.IsObject()) return nullptr;
  const auto member = root.FindMember(name);
  return member == root.MemberEnd() ? nullptr : &member->value;
}

const JsonValue* Event::FindData(const char* name) const {
  const JsonValue* data = FindRoot(kDataKey);
  if (data == nullptr || !data->IsObject()) return nullptr;
  const auto member = data->FindMember(name);
  return member == data->MemberEnd() ? nullptr : &member->value;
}

// AddMember does not look for an existing name, so the old member has to go first or the name
// would appear twice. The value is moved: the caller's variable is null afterwards. The name is
// copied into the allocator, so it may be a temporary.
void Event::Replace(JsonValue& object, const char* name, JsonValue& value, JsonAllocator& allocator) {
  object.RemoveMember(name);
  object.AddMember(Key(name, allocator), value, allocator);
}

JsonValue& Event::Data() {
  JsonValue& root = GetRoot();
  // An event taken into a package has a null root: it becomes an empty object again.
  if (!root.IsObject()) root.SetObject();
  auto data = root.FindMember(kDataKey);
  if (IsMemberEnd(data, root) || !data->value.IsObject()) {
    JsonValue fresh(rapidjson::kObjectType);
    Replace(root, kDataKey, fresh, allocator_);
    // Looked up again because Replace changes the member array, which leaves the earlier iterator
    // unusable.
    data = root.FindMember(kDataKey);
  }
  return data->value;
}

void Event::SetRootMember(const char* name, JsonValue& value) {
  JsonValue& root = GetRoot();
  if (!root.IsObject()) root.SetObject();
  Replace(root, name, value, allocator_);
}

void Event::SetRootMember(const char* name, const std::string& value) {
  // The length is passed along, so zero bytes inside the string are kept, and the copy lives in
  // this event's allocator.
  JsonValue text(value.data(), static_cast<rapidjson::SizeType>(value.size()), allocator_);
  SetRootMember(name, text);
}

void Event::SetType(uint32_t type) {
  JsonValue value(type);
  SetRootMember("type", value);
}

void Event::SetToken(uint32_t token) {
  JsonValue value(token);
  SetRootMember("token", value);
}

// 0 stands for a missing or unfit type as well as for a stored 0; HasType tells them apart.
uint32_t Event::GetType() const {
  const JsonValue* type = FindRoot("type");
  return type != nullptr && type->IsUint() ? type->GetUint() : 0;
}

bool Event::HasType() const {
  const JsonValue* type = FindRoot("type");
  return type != nullptr && type->IsUint();
}

bool Event::HasToken() const { return FindRoot("token") != nullptr; }

std::string Event::GetUUID() const {
  const JsonValue* uuid = FindRoot("uuid");
  if (uuid == nullptr || !uuid->IsString()) return std::string();
  return std::string(uuid->GetString(), uuid->GetStringLength());
}

bool Event::IsAcceptedBeforeResume() const {
  const uint32_t type = GetType();
  return HasType() && type >= 2 && type <= 5;
}

void Event::SetDataMember(const char* name, JsonValue& value) { Replace(Data(), name, value, allocator_); }

void Event::SetDataMember(const char* name, const std::string& value) {
  JsonValue text(value.data(), static_cast<rapidjson::SizeType>(value.size()), allocator_);
  SetDataMember(name, text);
}

void Event::SetDataUint(const char* name, uint32_t value) {
  JsonValue number(value);
  SetDataMember(name, number);
}

void Event::SetDataInt(const char* name, int32_t value) {
  JsonValue number(value);
  SetDataMember(name, number);
}

void Event::SetDataDouble(const char* name, double value) {
  JsonValue number(value);
  SetDataMember(name, number);
}

void Event::SetDataBool(const char* name, bool value) {
  JsonValue flag(value);
  SetDataMember(name, flag);
}

// Does not go through Data(), so removing from an event without a "data" object does not create
// one.
void Event::RemoveDataMember(const char* name) {
  JsonValue& root = GetRoot();
  if (!root.IsObject()) return;
  const auto data = root.FindMember(kDataKey);
  if (!IsMemberEnd(data, root) && data->value.IsObject()) data->value.RemoveMember(name);
}

bool Event::HasDataMember(const char* name) const { return FindData(name) != nullptr; }

std::string Event::GetDataString(const char* name) const {
  const JsonValue* value = FindData(name);
  if (value == nullptr || !value->IsString()) return std::string();
  return std::string(value->GetString(), value->GetStringLength());
}

// RapidJSON counts a non-negative int as a uint as well: 5 stored by SetDataInt reads back as 5,
// while -5 or 2.5 reads as 0.
uint32_t Event::GetDataUint(const char* name) const {
  const JsonValue* value = FindData(name);
  return value != nullptr && value->IsUint() ? value->GetUint() : 0;
}

// Accepts integers too, so a stored 3 reads as 3.0.
double Event::GetDataDouble(const char* name) const {
  const JsonValue* value = FindData(name);
  return value != nullptr && value->IsNumber() ? value->GetDouble() : 0.0;
}

void Event::SetConnectivity(int32_t value) { SetDataInt("connectivity", value); }
bool Event::HasConnectivity() const { return HasDataMember("connectivity"); }
bool Event::HasGameTime() const { return HasDataMember("gt"); }
uint32_t Event::GetSessionId() const { return GetDataUint("ses_id"); }
bool Event::HasCount() const { return HasDataMember("count"); }
uint32_t Event::GetCount() const { return GetDataUint("count"); }
void Event::SetCount(uint32_t count) { SetDataUint("count", count); }
bool Event::HasCountSb() const { return HasDataMember("count_sb"); }
uint32_t Event::GetCountSb() const { return GetDataUint("count_sb"); }
void Event::SetCountSb(uint32_t count) { SetDataUint("count_sb", count); }

event_new_delete& event_new_delete::Instance() {
  static event_new_delete pool;
  return pool;
}

void* event_new_delete::Take() {
  std::lock_guard<std::mutex> lock(lock_);
  if (free_.empty()) {
    // The limit is tested before a whole block is added. With a limit of 200, blocks are added at
    // 0 and 128 slots, and growth stops at 256. Slots already made are still handed out whatever
    // the limit.
    if (limit_ != 0 && blocks_.size() * kGrowth >= limit_) return nullptr;
    std::unique_ptr<Slot[]> block(new (std::nothrow) Slot[kGrowth]);
    if (!block) return nullptr;
    // Pushed from the last slot to the first, so that the block's first slot is at the back and is
    // taken first.
    for (size_t i = kGrowth; i-- > 0;) free_.push_back(&block[i]);
    blocks_.push_back(std::move(block));
  }
  void* slot = free_.back();
  free_.pop_back();
  ++inUse_;
  return slot;
}

// The object in the slot must already be destroyed; the deleter in New sees to that. The slot goes
// to the back and is the next one taken. Blocks are not given back here, so Capacity does not
// shrink.
void event_new_delete::Give(void* slot) {
  std::lock_guard<std::mutex> lock(lock_);
  free_.push_back(slot);
  --inUse_;
}

size_t event_new_delete::InUse() {
  std::lock_guard<std::mutex> lock(lock_);
  return inUse_;
}

void event_new_delete::SetCapacityLimit(size_t slots) {
  std::lock_guard<std::mutex> lock(lock_);
  limit_ = slots;
}

size_t event_new_delete::Capacity() {
  std::lock_guard<std::mutex> lock(lock_);
  return blocks_.size() * kGrowth;
}

}  // namespace zkotv3
