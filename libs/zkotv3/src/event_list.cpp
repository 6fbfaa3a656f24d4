/*
 * Builds a JSON package from device identifiers and events, then writes it out as text. The
 * constructor creates the root object, an empty events array and the header; AddEvent then copies
 * events in, and Serialize, SerializeEvents and ComposeBody read the result without changing it.
 * The JSON nodes draw on the list's own pool allocator, which gives memory back only when the list
 * is destroyed, so replaced strings and cleared events occupy it until then. Lists come from a
 * locked slot pool through New, and the shared pointer's deleter hands the slot back.
 */
#include "libs/zkotv3/src/event_list.h"

#include <new>

#include "libs/zkotv3/src/messages.h"
#include "libs/zkotv3/src/porting.h"
#include "libs/zkotv3/src/utils.h"

namespace zkotv3 {

namespace {

// Equals the initial value of PackageIdentifiers::platform, so a struct whose platform was never
// assigned is treated as this one in FillHeader.
constexpr int kPlatformWin32 = 0;
constexpr size_t kLongestDeviceIdentifier = 20;

// Passing the allocator makes RapidJSON copy the characters, so the source string may be a
// temporary.
JsonValue Text(const std::string& text, JsonAllocator& allocator) {
  return JsonValue(text.data(), static_cast<rapidjson::SizeType>(text.size()), allocator);
}

}  // namespace

PackageIdentifiers PackageIdentifiers::FromDevice(uint32_t nki, const std::string& version) {
  PackageIdentifiers ids;
  ids.anonymousId = Porting::GetDeviceAnonymousId();
  ids.udid = Porting::GetUdid();
  ids.idfv = Porting::GetIdentifierForVendor();
  ids.hdidfv = Porting::GetHdIdentifierForVendor();
  ids.phid = Porting::GetPhoneId();
  ids.mac = Porting::GetMacAddress();
  ids.imei = Porting::GetImei();
  ids.aid = Porting::GetAndroidId();
  ids.sn = Porting::GetSerialNumber();
  ids.gaid = Porting::GetGoogleAdvertisingId();
  ids.waid = Porting::GetWindowsAdvertisingId();
  ids.gdid = Porting::GetDeviceIdentifier();
  ids.platform = Porting::GetPlatform();
  ids.nki = nki;
  ids.version = version;
  return ids;
}

// Uses the same constants that FillHeader compares against, so a package built from these carries
// none of the optional identifiers. The anonymous id is the exception: it is generated anew, so
// two calls give different ids.
PackageIdentifiers PackageIdentifiers::Defaults(uint32_t nki, const std::string& version) {
  PackageIdentifiers ids;
  ids.anonymousId = Utils::GenerateUUID();
  ids.udid = defaults::kAdvertisingIdentifier;
  ids.idfv = defaults::kAdvertisingIdentifier;
  ids.hdidfv = defaults::kHdVendorIdentifier;
  ids.phid = defaults::kPhoneIdentifier;
  ids.mac = defaults::kMacAddress;
  ids.imei = defaults::kOtherPlatformIdentifier;
  ids.aid = defaults::kOtherPlatformIdentifier;
  ids.sn = defaults::kOtherPlatformIdentifier;
  ids.gaid = defaults::kOtherPlatformIdentifier;
  ids.waid = defaults::kOtherPlatformIdentifier;
  ids.gdid = defaults::kDeviceIdentifier;
  ids.platform = Porting::kPlatformIos;
  ids.nki = nki;
  ids.version = version;
  return ids;
}

// Package() looks the root member up by name, so that member must be attached before FillHeader
// runs. AddMember moves its argument, leaving the local values null. "events" goes in first and
// therefore comes first in the written text.
EventList::EventList(const PackageIdentifiers& identifiers) {
  document_.SetObject();
  JsonValue package(rapidjson::kObjectType);
  JsonValue events(rapidjson::kArrayType);
  package.AddMember("events", events, allocator_);
  document_.AddMember(rapidjson::StringRef(kRootName), package, allocator_);
  FillHeader(identifiers);
}

// Indexing requires the member to exist; the constructor adds it and nothing in the class removes
// it.
JsonValue& EventList::Package() { return document_[kRootName]; }
const JsonValue& EventList::Package() const { return document_[kRootName]; }

bool EventList::ValidateValue(const std::string& key, const std::string& value) {
  if (key != "gdid") return true;
  bool valid = !value.empty() && value.size() <= kLongestDeviceIdentifier;
  // The flag never returns to true once cleared: "12a" fails at the last character, while an empty
  // text or 21 digits has already failed on length.
  for (const char c : value) valid = valid && c >= '0' && c <= '9';
  if (!valid) Log(std::string(msg::kEventListValidation) + key + " # " + value);
  return valid;
}

// AddMember does not look for an existing name, so the old member is removed first to avoid a
// duplicate. RapidJSON fills the gap with the last member, so replacing a member this way can
// change the order. The value is moved from and is null afterwards.
void EventList::SetRootMember(const char* name, JsonValue& value) {
  JsonValue& package = Package();
  package.RemoveMember(name);
  package.AddMember(JsonValue(name, allocator_), value, allocator_);
}

void EventList::SetRootMember(const char* name, const std::string& value) {
  JsonValue text = Text(value, allocator_);
  SetRootMember(name, text);
}

// Each name is set once on a fresh package, so the members stand in the order of these calls.
void EventList::FillHeader(const PackageIdentifiers& ids) {
  JsonValue protocol(kProtocolVersion);
  SetRootMember("proto_ver", protocol);
  SetRootMember("anon_id", ids.anonymousId);
  // The token is written only into the text sent over TLS (Serialize).
  SetRootMember("fed_access_token", std::string());
  JsonValue utc(static_cast<uint64_t>(Utils::GetUtcSeconds()));
  SetRootMember("ts", utc);
  JsonValue local(static_cast<uint64_t>(Utils::GetLocalSeconds()));
  SetRootMember("ts_local", local);
  SetRootMember("uuid", Utils::GenerateUUID());
  // The entries refer to the strings in ids without copying them, which holds because the table
  // does not outlive the call. An identifier equal to its default is left out entirely: a mac
  // equal to kMacAddress yields no "mac" member.
  const struct {
    const char* key;
    const std::string& value;
    const char* absent;
  } optional[] = {
      {"udid", ids.udid, defaults::kAdvertisingIdentifier},
      {"idfv", ids.idfv, defaults::kAdvertisingIdentifier},
      {"hdidfv", ids.hdidfv, defaults::kHdVendorIdentifier},
      {"phid", ids.phid, defaults::kPhoneIdentifier},
      {"mac", ids.mac, defaults::kMacAddress},
      {"imei", ids.imei, defaults::kOtherPlatformIdentifier},
      {"aid", ids.aid, defaults::kOtherPlatformIdentifier},
      {"sn", ids.sn, defaults::kOtherPlatformIdentifier},
      {"gaid", ids.gaid, defaults::kOtherPlatformIdentifier},
      {"waid", ids.waid, defaults::kOtherPlatformIdentifier},
  };
  for (const auto& member : optional) {
    if (member.value != member.absent) SetRootMember(member.key, member.value);
  }
  // On this platform a known address is sent twice, as "mac" and as "macw32".
  if (ids.platform == kPlatformWin32 && ids.mac != defaults::kMacAddress) SetRootMember("macw32", ids.mac);
  // The default is tested first, so a device without an identifier does not cause a validation log
  // line. An identifier that fails validation is logged and omitted, and the package is still
  // built.
  if (ids.gdid != defaults::kDeviceIdentifier && ValidateValue("gdid", ids.gdid)) SetRootMember("gdid", ids.gdid);
  JsonValue nki(ids.nki);
  SetRootMember("nkid", nki);
  SetRootMember("ver", ids.version);
}

void EventList::AddEvent(const EventPtr& event) {
  if (!event) return;
  // The event's strings live in its own allocator: copied into the package's before the event goes.
  JsonValue copy(event->GetRoot(), allocator_);
  // The copy no longer depends on the event, whose root becomes null; adding the same event again
  // would append a null entry.
  event->GetRoot().SetNull();
  GetEvents().PushBack(copy, allocator_);
}

JsonValue& EventList::GetEvents() { return Package()["events"]; }
size_t EventList::GetEventCount() const { return Package()["events"].Size(); }
// The count drops to zero, but the header, with its "uuid" and stamps, is untouched.
void EventList::ClearEvents() { GetEvents().Clear(); }

// Gives an empty string when the member is absent or not a string, so callers need no check of
// their own.
std::string EventList::GetUUID() const {
  const JsonValue& package = Package();
  const auto member = package.FindMember("uuid");
  if (IsMemberEnd(member, package) || !member->value.IsString()) return std::string();
  return std::string(member->value.GetString(), member->value.GetStringLength());
}

std::string EventList::GetVersion() const {
  const JsonValue& package = Package();
  const auto member = package.FindMember("ver");
  if (IsMemberEnd(member, package) || !member->value.IsString()) return std::string();
  return std::string(member->value.GetString(), member->value.GetStringLength());
}

// Relies on FillHeader having created both members. SetString copies the characters, so the local
// uuid may go out of scope.
void EventList::Restamp() {
  // In place, so that the members keep their order.
  Package()["ts"].SetUint64(static_cast<uint64_t>(Utils::GetUtcSeconds()));
  const std::string uuid = Utils::GenerateUUID();
  Package()["uuid"].SetString(uuid.data(), static_cast<rapidjson::SizeType>(uuid.size()), allocator_);
}

namespace {

// Writes an object's members, the events member replaced by `events` and the token member by
// `token`, in the object's order.
void WritePackage(const JsonValue& package, const JsonValue& events, const std::string& token,
                  rapidjson::Writer<rapidjson::StringBuffer>& writer) {
  writer.StartObject();
  // The two substitutions happen while writing, so the package itself is never altered and the
  // token does not enter its document.
  for (auto member = package.MemberBegin(); !IsMemberEnd(member, package); ++member) {
    const std::string name(member->name.GetString(), member->name.GetStringLength());
    writer.Key(member->name.GetString(), member->name.GetStringLength());
    if (name == "events") {
      events.Accept(writer);
    } else if (name == "fed_access_token") {
      // The writer escapes the token as a JSON string: a quote inside it comes out as \".
      writer.String(token.data(), static_cast<rapidjson::SizeType>(token.size()));
    } else {
      member->value.Accept(writer);
    }
  }
  writer.EndObject();
}

}  // namespace

// Writes the inner package object, without the kRootName wrapper. The size excludes the
// terminator, so the bytes do not end in a zero.
void EventList::Serialize(std::vector<uint8_t>& out, const std::string& token) const {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  WritePackage(Package(), Package()["events"], token, writer);
  const auto* text = reinterpret_cast<const uint8_t*>(buffer.GetString());
  out.assign(text, text + buffer.GetSize());
}

// Leaves out header and token; ComposeBody accepts this text and puts a header around it again.
void EventList::SerializeEvents(std::vector<uint8_t>& out) const {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("events");
  Package()["events"].Accept(writer);
  writer.EndObject();
  const auto* text = reinterpret_cast<const uint8_t*>(buffer.GetString());
  out.assign(text, text + buffer.GetSize());
}

bool EventList::ComposeBody(const std::string& eventsText, const std::string& token, std::string& out) const {
  JsonDocument parsed;
  parsed.Parse(eventsText.data(), eventsText.size());
  // FindMember may be called only on an object, so this test has to come first: [1] is refused
  // here, {"events":3} by the array test below. Either way out keeps its old content.
  if (parsed.HasParseError() || !parsed.IsObject()) return false;
  const auto events = parsed.FindMember("events");
  if (IsMemberEnd(events, parsed) || !events->value.IsArray()) return false;
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  // The parsed events stand in for this list's own, which do not appear in the text. They belong
  // to the local document, so they must be written before it goes.
  WritePackage(Package(), events->value, token, writer);
  out.assign(buffer.GetString(), buffer.GetSize());
  return true;
}

// Created on first use, with initialization guarded by the language. Its blocks are freed when it
// is destroyed at program exit, so no list may be held beyond that.
event_list_new_delete& event_list_new_delete::Instance() {
  static event_list_new_delete pool;
  return pool;
}

// Gives null when the pool cannot grow. The deleter destroys the list before returning its slot,
// because another thread may take the slot as soon as Give releases the lock.
EventListPtr event_list_new_delete::New(const PackageIdentifiers& identifiers) {
  void* slot = Instance().Take();
  if (slot == nullptr) return nullptr;
  EventList* list = new (slot) EventList(identifiers);
  return EventListPtr(list, [](EventList* done) {
    done->~EventList();
    Instance().Give(done);
  });
}

void* event_list_new_delete::Take() {
  std::lock_guard<std::mutex> lock(lock_);
  if (free_.empty()) {
    std::unique_ptr<Slot[]> block(new (std::nothrow) Slot[kGrowth]);
    if (!block) return nullptr;
    // Pushing from index 127 down to 0 leaves block[0] at the back, so slots are handed out in
    // ascending order. Testing before decrementing ends the loop without using a wrapped unsigned
    // index.
    for (size_t i = kGrowth; i-- > 0;) free_.push_back(&block[i]);
    // Moving the owner does not move the array, so the addresses in free_ stay valid.
    blocks_.push_back(std::move(block));
  }
  void* slot = free_.back();
  free_.pop_back();
  ++inUse_;
  return slot;
}

// The slot returned last is the next one taken. Blocks are kept for reuse, not released when their
// slots become free.
void event_list_new_delete::Give(void* slot) {
  std::lock_guard<std::mutex> lock(lock_);
  free_.push_back(slot);
  --inUse_;
}

size_t event_list_new_delete::InUse() {
  std::lock_guard<std::mutex> lock(lock_);
  return inUse_;
}

}  // namespace zkotv3
