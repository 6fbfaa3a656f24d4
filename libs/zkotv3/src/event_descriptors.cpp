/*
 * Indexes a JSON event schema by type number and answers questions about single types from it.
 * LoadDescriptors parses the text, checks each entry and stores pointers to the usable ones; the
 * queries then start at GetDescriptor, which yields a JSON null for an unknown type, so that they
 * need no separate test for it. EncryptParameters uses the same index to choose which members of
 * an event to encipher.
 */
#include "libs/zkotv3/src/event_descriptors.h"

#include <cstring>

#include "libs/zkotv3/src/messages.h"
#include "libs/zkotv3/src/porting.h"
#include "libs/zkotv3/src/utils.h"

namespace zkotv3 {
namespace {

constexpr size_t kSchemaChunk = 1024;
constexpr char kSkippedEntry[] = "[Manager]: (!) Skipped unusable entry of the events descriptor, event type: ";

// GetDescriptor returns a reference, so its answer for an unknown type must outlive the call.
const JsonValue& NullJson() {
  static const JsonValue null;
  return null;
}

// Answers null for a value that is no object, so lookups can be made on a null descriptor or an
// odd entry without a check first.
const JsonValue* Find(const JsonValue& object, const char* name) {
  if (!object.IsObject()) return nullptr;
  const auto member = object.FindMember(name);
  return member == object.MemberEnd() ? nullptr : &member->value;
}

bool IsPresent(const JsonValue* value) { return value != nullptr && !value->IsNull(); }

// Exact match: "Yes" or a JSON true does not count.
bool IsYes(const JsonValue* value) {
  return value != nullptr && value->IsString() && std::strcmp(value->GetString(), "yes") == 0;
}

std::string TrimRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                           text.back() == '\r' || text.back() == '\v' || text.back() == '\f')) {
    text.pop_back();
  }
  return text;
}

}  // namespace

EventDescriptors::EventDescriptors() : schemaAllocator_(kSchemaChunk), schema_(&schemaAllocator_) {}

bool EventDescriptors::IsSoundDescriptor(const std::string& name, const JsonValue& descriptor) const {
  bool sound = descriptor.IsObject();
  if (sound) {
    const JsonValue* params = Find(descriptor, "params");
    if (params != nullptr && !params->IsNull()) {
      sound = params->IsArray();
      for (rapidjson::SizeType i = 0; sound && i < params->Size(); ++i) {
        const JsonValue& param = (*params)[i];
        const JsonValue* key = Find(param, "k");
        // A parameter without a "k" is let through here; GetParameterNames passes over it. A "k"
        // of another kind, such as a number, makes the whole descriptor unusable.
        sound = param.IsObject() && (key == nullptr || key->IsNull() || key->IsString());
      }
    }
    const JsonValue* batchSize = Find(descriptor, "batch_size");
    if (sound && IsPresent(batchSize)) sound = batchSize->IsUint();
  }
  if (!sound) Log(kSkippedEntry + name);
  return sound;
}

int EventDescriptors::LoadDescriptors(const std::string& text) {
  schema_.Parse(text.data(), text.size());
  if (schema_.HasParseError() || !schema_.IsObject()) return 0;
  const auto events = schema_.FindMember("events");
  if (IsMemberEnd(events, schema_) || !events->value.IsObject()) return 0;
  // The moved values still live in schemaAllocator_, so the allocator must stay as long as events_
  // does.
  events_ = events->value;  // moved out; the document's member becomes null
  for (auto member = events_.MemberBegin(); !IsMemberEnd(member, events_); ++member) {
    if (member->value.IsNull()) continue;
    const std::string name(member->name.GetString(), member->name.GetStringLength());
    if (!IsSoundDescriptor(name, member->value)) continue;
    // Points into events_, which must not gain, lose or move members from here on. If a name comes
    // twice, the later usable entry wins.
    descriptors_[name] = &member->value;
  }
  return 1;
}

const JsonValue& EventDescriptors::GetDescriptor(int type) const {
  const auto found = descriptors_.find(Utils::toString(type));
  return found == descriptors_.end() ? NullJson() : *found->second;
}

// Null entries are left out at loading, so a null answer can only mean that the type is not
// indexed.
bool EventDescriptors::HasDescriptor(int type) const { return !GetDescriptor(type).IsNull(); }

bool EventDescriptors::IsPriority(int type) const { return IsPresent(Find(GetDescriptor(type), "prio")); }

bool EventDescriptors::IsBatched(int type) const {
  return IsPresent(Find(GetDescriptor(type), "batch_size"));
}

uint32_t EventDescriptors::GetBatchSize(int type) const {
  const JsonValue* batchSize = Find(GetDescriptor(type), "batch_size");
  if (!IsPresent(batchSize) || !batchSize->IsUint()) return 1;
  const uint32_t size = batchSize->GetUint();
  // A "batch_size" of 0 or 1 gives 1 and 20 gives 20. IsBatched tests presence alone, so it is
  // true for all three.
  return size < 2 ? 1 : size;
}

std::deque<std::string> EventDescriptors::GetParameterNames(int type, int selection) const {
  std::deque<std::string> names;
  const JsonValue* params = Find(GetDescriptor(type), "params");
  if (params == nullptr || !params->IsArray()) return names;
  for (rapidjson::SizeType i = 0; i < params->Size(); ++i) {
    const JsonValue& param = (*params)[i];
    const JsonValue* key = Find(param, "k");
    if (key == nullptr || !key->IsString()) continue;
    const bool wanted = selection == kEncryptedNames   ? IsYes(Find(param, "encrypt"))
                        : selection == kBatchingNames ? IsYes(Find(param, "batching"))
                                                      : true;
    if (wanted) names.emplace_back(key->GetString(), key->GetStringLength());
  }
  return names;
}

void EventDescriptors::EncryptParameters(const EventPtr& event) const {
  if (!event || event->IsInternal()) return;
  // The type number is the key: an event of type 7 uses the schema entry "7".
  for (const std::string& name : GetParameterNames(static_cast<int>(event->GetType()), kEncryptedNames)) {
    if (!event->HasDataMember(name.c_str())) continue;
    std::string padded = event->GetDataString(name.c_str());
    if (padded.empty()) continue;
    // "abc" becomes "abc" and five blanks; a text of 8 bytes or more is left as it is.
    if (padded.size() < kMinEncryptedLength) padded.resize(kMinEncryptedLength, ' ');
    std::string enciphered;
    if (!Porting::EncodeWithGameKey(padded, enciphered)) continue;
    std::string deciphered;
    if (!Porting::DecodeWithGameKey(enciphered, deciphered)) continue;
    // Compared without trailing white space, so the blanks added above do not count as a
    // difference. On a mismatch, or when either step before fails, the member keeps its value.
    if (TrimRight(padded) == TrimRight(deciphered)) event->SetDataMember(name.c_str(), enciphered);
  }
}

}  // namespace zkotv3
