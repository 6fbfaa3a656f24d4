#pragma once

// What the clan replies share: the records of an array reply, each made by the factory and kept
// when it parses, and the reply of an operation of a record, dropped for a record released
// meanwhile and answered with event -1 on a failure.

#include <json/value.h>

#include <string>
#include <vector>

#include "game/online/clan_listener.h"
#include "game/online/clan_records.h"

namespace kovo::online::clan {

// What an element that does not parse does to an array reply.
enum class BadElement { kSkip, kStop };

// Appends the records of the array (nothing for another value) made by make(); an element that
// does not parse goes to discard(record). With kStop, the first such element (or a record that
// cannot be made) ends the reading: false.
template <class Record, class Make, class Discard>
bool AppendParsed(const Json::Value& result, std::vector<Record*>& list, Make make, Discard discard,
                  BadElement bad = BadElement::kSkip) {
  if (!result.isArray()) return true;
  for (const Json::Value& element : result) {
    Record* record = make();
    if (record != nullptr && ParseOrClear(*record, element)) {
      list.push_back(record);
      continue;
    }
    if (record != nullptr) discard(record);
    if (bad == BadElement::kStop) return false;
  }
  return true;
}

// The same with the records nobody has seen deleted.
template <class Record, class Make>
bool AppendParsed(const Json::Value& result, std::vector<Record*>& list, Make make,
                  BadElement bad = BadElement::kSkip) {
  return AppendParsed(
      result, list, make, [](Record* record) { delete record; }, bad);
}

inline ClanFactory* FactoryOfRecord(Clan& clan) { return clan.GetFactory(); }
inline ClanFactory* FactoryOfRecord(ClanRequest& request) { return request.GetFactory(); }
inline ClanFactory* FactoryOfRecord(ClanMember& member) {
  return member.clan != nullptr ? member.clan->GetFactory() : nullptr;
}

inline void Raise(ClanFactory* factory, int32_t code, void* data = nullptr) {
  if (factory != nullptr) factory->Notify(code, data);
}

// The answer of an operation of a record, given a live record and a successful reply.
template <class Record>
using RecordAnswer = void (*)(Record& record, ClanFactory* factory, const Json::Value& result,
                              const std::string& message);

// The clan server callback of an operation whose user data is the record.
template <class Record, RecordAnswer<Record> kAnswer>
void RecordReply(bool success, const Json::Value& result, const std::string& message, void* data) {
  auto* record = static_cast<Record*>(data);
  if (record->IsReleased()) return;
  ClanFactory* factory = FactoryOfRecord(*record);
  if (!success) {
    Raise(factory, kClanServerError);
    return;
  }
  kAnswer(*record, factory, result, message);
}

}  // namespace kovo::online::clan
