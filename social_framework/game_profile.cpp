/*
 * Holds the named profile fields of a user and moves them to and from the profile service. Loads
 * come back through the batcher into LoadResult, while each save is its own SetProfile request
 * that ends in Saved. A profile builds its entries from the name registry in its constructor, so
 * the names have to be registered before the user's profile is made.
 */
#include "social_framework/game_profile.h"

#include "libs/ostrum/source/OstrumImplementation/ostrum_pellis.h"
#include "libs/ostrum/source/ostrum.h"
#include "social_framework/framework.h"
#include "social_framework/request_batcher.h"
#include "social_framework/user.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"

namespace socialframework {

namespace {
constexpr int32_t kProfileVisibility = 4;

// A function-local static is built on first use, so names can be added whatever the order of
// static initialisation.
std::set<std::string>& EntryNames() {
  static std::set<std::string> names;
  return names;
}

int32_t PlayerAccountType() {
  UserManager* users = UserManager::GetInstance();
  const User* player = users != nullptr ? users->GetPlayer() : nullptr;
  return player != nullptr ? player->GetAccountType() : kAnonymousAccountType;
}
}  // namespace

const char* GameProfileOperationText(int32_t operation) {
  switch (operation) {
    case GameProfileEntry::kAppend:
      return "append";
    case GameProfileEntry::kIncrement:
      return "increment";
    default:
      return "set";
  }
}

// ---- GameProfileEntry

GameProfileEntry::GameProfileEntry(User* owner, const std::string& name)
    : Storable(owner, name), m_user(owner), m_calls(this, &GameProfileEntry::Saved) {}

// Leaves the batcher first, so a read still waiting there has no pointer to a dead entry.
GameProfileEntry::~GameProfileEntry() {
  if (ProfileFieldBatcher* batcher = ProfileFieldBatcher::GetInstance()) batcher->Forget(this);
}

RequestBatcher* GameProfileEntry::GetCache() { return ProfileFieldBatcher::GetInstance(); }

// A failed load leaves data as it was. The status is set before the event, so listeners see the
// final state.
void GameProfileEntry::LoadResult(const std::string& text, bool success) {
  if (!success) {
    SetLoadStatus(LOAD_ERROR, kLoadFailed);
    SendEvent(EVENT_LOADED, false);
    return;
  }
  data = text;
  SetLoadStatus(LOADED, "");
  TouchLoadTime();
  SendEvent(EVENT_LOADED, true);
}

void GameProfileEntry::DoSave() {
  ostrum::Ostrum_Pellis* pellis = Framework::GetPellis();
  const int32_t ownerAccountType = m_user != nullptr ? m_user->GetAccountType() : PlayerAccountType();
  // An entry without an owner counts as the main player's own.
  const std::string target = m_user == nullptr || m_user->IsPlayer() ? "me" : m_user->GetCredential();
  // The data goes out as a JSON string for each operation, so an increment by 5 sends "5", not the
  // number.
  const Json::Value value(data);
  m_calls.Run(0, nullptr, ownerAccountType,
              [&](ostrum::Callback callback, void* userData, ostrum::SocialList&) {
                return pellis != nullptr
                           ? pellis->SetProfile(PlayerAccountType(), value, kProfileVisibility, target, GetName(),
                                                GameProfileOperationText(operation), 1, callback, userData)
                           : ostrum::kErrorNotInitialized;
              });
}

void GameProfileEntry::Saved(Calls::Call&, int32_t result) {
  SetSaveResult(result == 0, result == 0 ? "" : kSaveFailed, result);
}

void GameProfileEntry::DoUnloadStorable() {
  SetLoadStatus(UNLOADED, "");
  SendEvent(EVENT_UNLOADED, true);
}

// ---- GameProfile

GameProfile::GameProfile(User* owner) : LoadableGroup(owner, "gameprofile") {
  // The group gets plain pointers and m_entries keeps ownership. Names in a set are unique, so no
  // entry is replaced while the group still points at it.
  for (const std::string& name : EntryNames()) {
    auto entry = std::make_unique<GameProfileEntry>(owner, name);
    AddElement(entry.get());
    AddSecondaryElement(entry.get());
    m_entries[name] = std::move(entry);
  }
}

GameProfile::~GameProfile() = default;

GameProfileEntry* GameProfile::GetEntry(const std::string& name) const {
  const auto found = m_entries.find(name);
  return found != m_entries.end() ? found->second.get() : nullptr;
}

void GameProfile::AddEntryNames(const std::vector<std::string>& names) { EntryNames().insert(names.begin(), names.end()); }

const std::set<std::string>& GameProfile::GetEntryNames() { return EntryNames(); }

// Profiles already made keep their entries.
void GameProfile::ClearEntryNames() { EntryNames().clear(); }

}  // namespace socialframework
