/*
 * Checks the type of JSON values before reading them, so input of the wrong shape ends in a result
 * code, a false or a skipped entry. ParseTableOfContents yields the document that
 * ListTableOfContents turns into records, while ChooseUploadKey takes the entries object inside
 * it. CheckCCMessageHead and CheckCCMessageTarget split the message checks around the token
 * refresh, whose answer ReadRefreshAnswer reads. Nothing is kept between calls; results leave
 * through reference parameters.
 */
#include "libs/savemanager/table_of_contents.h"

#include <cstring>

#include "libs/savemanager/save_manager.h"
#include "libs/zkwebtools/encoding.h"
#include "libs/zkwebtools/json.h"

namespace savemanager {
namespace {

constexpr int kJsonNesting = 32;

// The text of a member when it is a string, else "".
std::string StringMember(const Json::Value& object, const char* name) {
  // JsonCpp's const operator[] gives null for a missing name but reports an error on a string,
  // number or array, hence the isObject test first.
  const Json::Value& member = object.isObject() ? object[name] : Json::Value::nullSingleton();
  return member.isString() ? member.asString() : std::string();
}

bool ParseObject(const char* data, size_t size, Json::Value& out) {
  // Reset first, so an empty input does not leave the caller's earlier value in place.
  out = Json::Value();
  if (data == nullptr || size == 0) return false;
  return zkwebtools::ParseJsonText(data, data + size, &out, kJsonNesting) && out.isObject();
}

}  // namespace

std::string CloudSlotKey(int number) { return std::string(kSaveKeyPrefix) + std::to_string(number); }

int32_t ParseTableOfContents(const char* text, size_t length, Json::Value& toc) {
  // toc is not const, so operator[] would insert a missing "TOC" as null and the isNull test would
  // then accept it. isMember has to come first: {"NOTOC":{}} is refused, {"TOC":null} passes.
  if (!ParseObject(text, length, toc) || !toc.isMember("TOC") || !(toc["TOC"].isObject() || toc["TOC"].isNull())) {
    toc = Json::Value();
    return kResultBadTableOfContents;
  }
  return kResultOk;
}

int32_t ListTableOfContents(const Json::Value& toc, int32_t accountType, CloudSaveList& saves) {
  const Json::Value& entries = toc.isObject() ? toc["TOC"] : Json::Value::nullSingleton();
  if (!entries.isObject()) return 0;
  for (const std::string& name : entries.getMemberNames()) {
    const Json::Value& entry = entries[name];
    uint8_t bytes[16];
    if (!entry.isObject() || !entry["ZKUID"].isString() || !DecodeZkuid(entry["ZKUID"].asString(), bytes)) continue;
    auto* save = new CloudSave;
    save->accountType = accountType;
    if (entry["PellisFileKey"].isString()) save->AddFileKey(entry["PellisFileKey"].asString());
    save->SetDescription(StringMember(entry, "Description"));
    if (entry["Date"].isString()) save->SetDate(ParseLeadingNumber(entry["Date"].asString()));
    save->SetZkuid(ostrum::VexmoorID(bytes));
    saves.push_back(save);
  }
  // Counts skipped entries too: three entries, one without "ZKUID", give 3 and two records.
  return static_cast<int32_t>(entries.size());
}

int32_t ChooseUploadKey(const Json::Value& entries, int32_t remaining, std::string& key) {
  key.clear();
  int used = 0;
  int freeSlot = 0;
  for (int number = 1; number <= kCloudSlots; ++number) {
    if (entries.isObject() && entries.isMember(CloudSlotKey(number))) {
      ++used;
    } else if (freeSlot == 0) {
      // Keeps the lowest free number: with slots 1 and 3 taken, 2 is chosen.
      freeSlot = number;
    }
  }
  // An empty table needs a reported remaining room; otherwise an unreported one (-1) counts as room.
  if (used == 0 && remaining < 1) return kResultNoQuota;
  if (freeSlot != 0 && remaining != 0) {
    key = CloudSlotKey(freeSlot);
    return kResultOk;
  }
  if (used == 0) return kResultNoQuota;
  uint32_t oldest = UINT32_MAX;
  for (int number = 1; number <= kCloudSlots; ++number) {
    const std::string name = CloudSlotKey(number);
    if (!entries.isMember(name)) continue;
    const uint32_t date = ParseLeadingNumber(StringMember(entries[name], "Date"));
    // With <= a later slot wins a tie: dates 300, 100, 100 in slots 1 to 3 give slot 3.
    if (key.empty() || date <= oldest) {
      oldest = date;
      key = name;
    }
  }
  return kResultOk;
}

int32_t CheckCCMessageHead(const Json::Value& message) {
  if (!message.isObject() || !message["type"].isString()) return kResultBadMessage;
  if (!message["version"].isString() || message["version"].asString() != "1") return kResultBadVersion;
  if (!message["token"].isString()) return kResultBadMessage;
  return kResultOk;
}

int32_t CheckCCMessageTarget(const Json::Value& message, std::string& storageKey, uint8_t zkuid[16]) {
  if (!message.isObject() || !message["pellisSaveKey"].isString() || !message["key"].isString()) {
    return kResultBadMessage;
  }
  if (!DecodeZkuid(message["key"].asString(), zkuid)) return kResultBadMessage;
  storageKey = message["pellisSaveKey"].asString();
  return kResultOk;
}

bool ReadRefreshAnswer(const std::string& answer, std::string& token) {
  Json::Value parsed;
  if (!ParseObject(answer.data(), answer.size(), parsed) || !parsed["access_token"].isString()) return false;
  // Reached after all checks, so a refused answer leaves the caller's token as it was.
  token = parsed["access_token"].asString();
  return true;
}

}  // namespace savemanager
