#pragma once

// What has been credited to the player, by id: store transactions, secure inbox messages,
// tournament events and clan brackets, each kind keeping its most recent ids. It is a member of
// the profile document, written in the same save as the grants it covers, so a credit path that
// looks its id up first grants each id at most once across kills and re-deliveries.

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace kovo::profile {

class GrantLedger {
 public:
  enum class Kind : int32_t { kTransaction = 0, kSecureMessage = 1, kTournamentEvent = 2, kClanBracket = 3 };
  static constexpr size_t kKindCount = 4;
  // Ids kept per kind; the oldest goes first.
  static constexpr size_t kKeptIds = 1000;
  // The longest id kept; longer ones are refused.
  static constexpr size_t kMaxIdLength = 256;

  bool Has(Kind kind, const std::string& id) const;
  // False (nothing changes) for an empty or too long id, or one already there.
  bool Add(Kind kind, const std::string& id);
  void Clear();
  size_t Count(Kind kind) const { return ids_[static_cast<size_t>(kind)].size(); }

  // {"transactions":[...],"secureMessages":[...],"tournamentEvents":[...],"clanBrackets":[...]}
  Json::Value ToJson() const;
  // A missing or damaged member reads as empty; entries that are not texts are skipped.
  void FromJson(const Json::Value& value);

  static const char* KindName(Kind kind);

 private:
  std::deque<std::string> ids_[kKindCount];
};

}  // namespace kovo::profile
