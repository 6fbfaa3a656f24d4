#pragma once

// The game profile of an online-services user: named entries, each one field of the user's
// key/value profile, loaded through the profile-field batcher (one read per user and frame) and
// saved on their own with a set, append or increment. The entry names come from a registry the
// framework fills at start-up. Game thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "social_framework/loadable.h"
#include "social_framework/pending_calls.h"

namespace socialframework {

class User;

class GameProfileEntry : public Storable {
 public:
  static constexpr char kLoadFailed[] = "Error Loading profile Entry";
  static constexpr char kSaveFailed[] = "Error Setting profile data";
  enum Operation : int32_t { kSet = 0, kAppend = 1, kIncrement = 2 };

  // owner is the User whose profile field this is.
  GameProfileEntry(User* owner, const std::string& name);
  ~GameProfileEntry() override;

  RequestBatcher* GetCache() override;
  // The batcher's outcome of a load.
  void LoadResult(const std::string& text, bool success);

  User* GetUser() const { return m_user; }
  const std::string& GetData() const { return data; }
  int32_t GetOperation() const { return operation; }

  // Set by the game before MarkUnsaved and Save.
  std::string data;
  int32_t operation = kSet;

 protected:
  void DoSave() override;
  void DoLoadStorable() override {}
  void DoUnloadStorable() override;
  void DoCancelLoadStorable() override {}

 private:
  using Calls = PendingCalls<GameProfileEntry>;
  void Saved(Calls::Call& call, int32_t result);

  User* m_user;
  Calls m_calls;
};

class GameProfile : public LoadableGroup {
 public:
  explicit GameProfile(User* owner);
  ~GameProfile() override;

  // The entry of that name, or null.
  GameProfileEntry* GetEntry(const std::string& name) const;
  const std::map<std::string, std::unique_ptr<GameProfileEntry>>& GetEntries() const { return m_entries; }

  // The registry of entry names every game profile made afterwards gets.
  static void AddEntryNames(const std::vector<std::string>& names);
  static const std::set<std::string>& GetEntryNames();
  static void ClearEntryNames();

 private:
  std::map<std::string, std::unique_ptr<GameProfileEntry>> m_entries;
};

// The operation text of a save: "set", "append" or "increment" ("set" for any other kind).
const char* GameProfileOperationText(int32_t operation);

}  // namespace socialframework
