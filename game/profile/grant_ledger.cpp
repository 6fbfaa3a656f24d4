/*
 * Keeps one queue of ids per kind, searched from end to end and trimmed at the front. An id pushed
 * out by newer ones of its kind is unknown again and could be added once more.
 */
#include "game/profile/grant_ledger.h"

#include <algorithm>

namespace kovo::profile {
namespace {

// In the order of Kind, whose value is the index. These are also the saved member names, so
// renaming one loses the ids stored under it.
constexpr const char* kKindNames[GrantLedger::kKindCount] = {"transactions", "secureMessages", "tournamentEvents",
                                                             "clanBrackets"};

}  // namespace

const char* GrantLedger::KindName(Kind kind) { return kKindNames[static_cast<size_t>(kind)]; }

bool GrantLedger::Has(Kind kind, const std::string& id) const {
  const std::deque<std::string>& ids = ids_[static_cast<size_t>(kind)];
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool GrantLedger::Add(Kind kind, const std::string& id) {
  if (id.empty() || id.size() > kMaxIdLength || Has(kind, id)) return false;
  std::deque<std::string>& ids = ids_[static_cast<size_t>(kind)];
  ids.push_back(id);
  while (ids.size() > kKeptIds) ids.pop_front();
  return true;
}

void GrantLedger::Clear() {
  for (std::deque<std::string>& ids : ids_) ids.clear();
}

Json::Value GrantLedger::ToJson() const {
  Json::Value ledger(Json::objectValue);
  for (size_t kind = 0; kind < kKindCount; ++kind) {
    Json::Value list(Json::arrayValue);
    for (const std::string& id : ids_[kind]) list.append(id);
    ledger[kKindNames[kind]] = list;
  }
  return ledger;
}

void GrantLedger::FromJson(const Json::Value& value) {
  Clear();
  if (!value.isObject()) return;
  for (size_t kind = 0; kind < kKindCount; ++kind) {
    const Json::Value& list = value[kKindNames[kind]];
    if (!list.isArray()) continue;
    for (const Json::Value& id : list) {
      // Going through Add drops duplicates, empty and overlong ids, and keeps the last 1000 of a
      // longer list.
      if (id.isString()) Add(static_cast<Kind>(kind), id.asString());
    }
  }
}

}  // namespace kovo::profile
