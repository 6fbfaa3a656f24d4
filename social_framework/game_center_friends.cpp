/*
 * Runs the import as a chain of asynchronous steps: Start reads the cached known list, LoadFriends
 * waits for the friends list, FriendsLoaded chooses between ListConnections and ListRequests, and
 * the service's answers come back through Answered. The listing steps only fill m_toAccept and
 * m_toRequest; Update drains them later, one entry per step, and m_listing holds it back until the
 * listing is over. A listing step that finds no user or no login closes the run through
 * End(false). Start calls Reset first, so a new run begins without the queues, listeners and open
 * calls of the one before.
 */
#include "social_framework/game_center_friends.h"

#include <algorithm>
#include <cctype>

#include "libs/ostrum/source/OstrumImplementation/ostrum_maravel.h"
#include "libs/ostrum/source/ostrum.h"
#include "libs/zksociallib_development/sns_types.h"
#include "social_framework/framework.h"
#include "social_framework/friends.h"
#include "social_framework/json_fields.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"
#include "social_framework/user_sns.h"

namespace socialframework {
namespace {

constexpr int32_t kGameCenter = sociallib::CLIENT_SNS_GAME_CENTER;
constexpr int32_t kGameCenterAccountType = 13;
constexpr int32_t kFriendConnection = 0;
constexpr int32_t kAlreadyConnected = 409;
constexpr char kThisGame[] = "mygame";
constexpr int32_t kCacheReadEvent = 0;

}  // namespace

// Credential texts must hold no white space, because ParseKnownList splits there: "a" and "b" are
// stored as "a b " and read back as the same two.
std::string FormatKnownList(const std::vector<std::string>& known) {
  std::string text;
  for (const std::string& credential : known) text += credential + " ";
  return text;
}

std::vector<std::string> ParseKnownList(const uint8_t* bytes, size_t length) {
  std::vector<std::string> known;
  std::string word;
  for (size_t i = 0; i < length; ++i) {
    // std::isspace is undefined for negative values, which bytes above 127 would give where plain
    // char is signed.
    const unsigned char c = bytes[i];
    if (std::isspace(c) != 0) {
      if (!word.empty()) known.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is emptied before the next word
      // begins.
      word.clear();
    } else {
      word.push_back(static_cast<char>(c));
    }
  }
  // The last word may lack its blank: "a b" still gives two entries.
  if (!word.empty()) known.push_back(std::move(word));
  return known;
}

GameCenterFriendsSync::GameCenterFriendsSync(UserMaravel* owner)
    : m_owner(owner),
      m_cache(Framework::GetCache(), kCacheName),
      m_calls(std::make_unique<Calls>(this, &GameCenterFriendsSync::Answered)) {}

// Both registrations hold a raw pointer to this object, so they have to be withdrawn before it
// goes away.
GameCenterFriendsSync::~GameCenterFriendsSync() {
  if (m_listening != nullptr) m_listening->UnregisterListener(this);
  if (m_knownEntry.IsValid()) m_knownEntry.UnregisterListener(this);
}

// m_known and m_stepTimer are left as they are: the known list is cleared by Start, and a restart
// soon after a send still waits out the rest of the step.
void GameCenterFriendsSync::Reset() {
  if (m_listening != nullptr) m_listening->UnregisterListener(this);
  m_listening = nullptr;
  if (m_knownEntry.IsValid()) m_knownEntry.UnregisterListener(this);
  m_toRequest.clear();
  m_toAccept.clear();
  // Calls still out are dropped with their records: a late answer only frees its record.
  m_calls = std::make_unique<Calls>(this, &GameCenterFriendsSync::Answered);
  // Emptied only after the old calls are dropped, since the subject of a connect call points at an
  // element of this list.
  m_inFlight.clear();
  m_running = false;
  m_listing = false;
}

// The owner's linked user comes first, the user manager's player second. The result may be null
// and can change between steps, so callers ask again after each wait instead of keeping the
// pointer.
UserSNS* GameCenterFriendsSync::GameCenterUser() const {
  UserSNS* user = m_owner != nullptr ? m_owner->GetLinkedUser(kGameCenter) : nullptr;
  if (user == nullptr) {
    if (UserManager* users = UserManager::GetInstance()) user = users->FindPlayerSNS(kGameCenter);
  }
  return user;
}

Loadable* GameCenterFriendsSync::GameCenterFriends() const {
  UserSNS* user = GameCenterUser();
  return user != nullptr ? user->GetFriends() : nullptr;
}

// accountType is written only when true is returned.
bool GameCenterFriendsSync::CredentialAccountType(int32_t& accountType) const {
  if (m_owner == nullptr || m_owner->GetLoginStatus() != User::LOGGED_IN) return false;
  UserSNS* login = m_owner->GetLoginUser();
  ostrum::Ostrum* client = Framework::GetOstrum();
  if (login == nullptr || client == nullptr || client->IsLoggedIn(login->GetAccountType()) == 0) return false;
  accountType = login->GetAccountType();
  return true;
}

// The flags fall before the owner is told, so an owner that asks IsRunning from its callback gets
// false. With m_listing down, Update may still send what is already queued.
void GameCenterFriendsSync::End(bool success) {
  m_running = false;
  m_listing = false;
  if (m_owner != nullptr) m_owner->OnGameCenterFriendsImported(success);
}

bool GameCenterFriendsSync::IsKnown(const std::string& credential) const {
  return std::find(m_known.begin(), m_known.end(), credential) != m_known.end();
}

std::vector<std::pair<std::string, std::string>> GameCenterFriendsSync::Friends() const {
  std::vector<std::pair<std::string, std::string>> out;
  const auto* friends = dynamic_cast<const FriendsSNS*>(GameCenterFriends());
  if (friends == nullptr) return out;
  const UserSet& set = friends->GetFriends();
  for (auto it = set.Begin(); it != set.End(); ++it) {
    // The prefixed credential text is what the service's answers and the known list are compared
    // with; the bare id is what AddConnection is given.
    const std::string& id = (*it)->GetCredential();
    out.emplace_back(MakeCredential(id, kGameCenter), id);
  }
  return out;
}

void GameCenterFriendsSync::Start() {
  Reset();
  m_running = true;
  m_listing = true;
  if (GameCenterUser() == nullptr) {
    // Nobody would ever end the run: it ends here, failed.
    End(false);
    return;
  }
  m_known.clear();
  m_cacheKey = m_owner != nullptr ? m_owner->GetAccountId() : std::string();
  // A key the cache refuses (not a file name) leaves the run without a known list.
  if (m_cache.IsValid() && !m_cacheKey.empty() && m_cache.Contains(m_cacheKey)) {
    m_knownEntry = m_cache.Open(m_cacheKey);
    if (m_knownEntry.IsValid()) {
      // A stalled read is dropped and the run goes on with an empty known list; an entry in memory
      // or being written is read at once; in any other state the run waits for OnKnownListRead,
      // which calls LoadFriends itself.
      const int32_t state = m_knownEntry.GetState();
      if (state == CacheEntry::kReading && !m_knownEntry.HasRequest()) {
        // A read that failed while nobody listened left the entry reading with nothing to come.
        RemoveKnownEntry();
      } else if (state != CacheEntry::kInMemory && state != CacheEntry::kWriting) {
        m_knownEntry.RegisterListener(kCacheReadEvent, &GameCenterFriendsSync::OnKnownListRead, this);
        // Queued, or the previous run's read still running: its end reaches this listener.
        if (m_knownEntry.LoadForListener()) return;
        // No read is coming, so the listener is withdrawn and the run falls through to LoadFriends
        // instead of waiting.
        m_knownEntry.UnregisterListener(this);
        RemoveKnownEntry();
      } else {
        ReadKnownEntry();
      }
    }
  }
  LoadFriends();
}

void GameCenterFriendsSync::ReadKnownEntry() {
  const uint8_t* bytes = m_knownEntry.GetData();
  const int64_t size = m_knownEntry.GetSize();
  // Null data with a size other than 0 counts as unreadable and the entry is removed; null with
  // size 0 is simply an empty list, as the parser then touches no byte.
  if (bytes == nullptr && size != 0) {
    RemoveKnownEntry();
    return;
  }
  m_known = ParseKnownList(bytes, size > 0 ? static_cast<size_t>(size) : 0);
}

void GameCenterFriendsSync::RemoveKnownEntry() {
  if (m_knownEntry.IsValid() && m_cache.IsValid() && m_cache.Contains(m_knownEntry.GetKey())) m_knownEntry.Remove();
}

// Success or failure, the run goes on: a lost known list only means that the friends are compared
// with the service's connections again.
int32_t GameCenterFriendsSync::OnKnownListRead(void* self, int32_t success, const std::string*) {
  auto* sync = static_cast<GameCenterFriendsSync*>(self);
  if (success != 0) {
    sync->ReadKnownEntry();
  } else {
    sync->RemoveKnownEntry();
  }
  sync->LoadFriends();
  return 1;
}

void GameCenterFriendsSync::LoadFriends() {
  Loadable* friends = GameCenterFriends();
  if (friends == nullptr) {
    End(false);
    return;
  }
  // Noted before Load, so that a callback arriving during Load clears the pointer and is not
  // overwritten afterwards.
  m_listening = friends;
  friends->RegisterEventListener(Loadable::EVENT_LOADED, &GameCenterFriendsSync::OnFriendsLoaded, this);
  friends->Load();
}

int32_t GameCenterFriendsSync::OnFriendsLoaded(void* self, int32_t success, const OnlineEventData*) {
  auto* sync = static_cast<GameCenterFriendsSync*>(self);
  sync->m_listening = nullptr;
  sync->FriendsLoaded(success != 0);
  return 1;
}

void GameCenterFriendsSync::FriendsLoaded(bool success) {
  if (GameCenterUser() == nullptr || !success) {
    End(false);
    return;
  }
  const auto friends = Friends();
  if (friends.empty()) {
    ListRequests();
    return;
  }
  // One unknown friend is enough to fetch the connections; when all are known, that call is spared
  // and only the pending requests are listed.
  bool allKnown = !m_known.empty();
  for (const auto& [credential, id] : friends) allKnown = allKnown && IsKnown(credential);
  if (allKnown) {
    ListRequests();
  } else {
    ListConnections();
  }
}

void GameCenterFriendsSync::ListConnections() {
  int32_t accountType = 0;
  ostrum::Ostrum_Maravel* maravel = Framework::GetMaravel();
  if (!CredentialAccountType(accountType) || maravel == nullptr) {
    End(false);
    return;
  }
  // The lambda captures locals by reference, so it is valid only while this function is running.
  m_calls->Run(kCallConnections, nullptr, accountType,
               [&](ostrum::Callback callback, void* userData, ostrum::SocialList& out) {
                 return maravel->GetConnections(accountType, kFriendConnection, &out, 0, 0, kThisGame, false, 0,
                                                true, callback, userData);
               });
}

void GameCenterFriendsSync::ListRequests() {
  int32_t accountType = 0;
  ostrum::Ostrum_Maravel* maravel = Framework::GetMaravel();
  if (!CredentialAccountType(accountType) || maravel == nullptr) {
    End(false);
    return;
  }
  m_calls->Run(kCallRequests, nullptr, accountType,
               [&](ostrum::Callback callback, void* userData, ostrum::SocialList& out) {
                 return maravel->GetRequests(accountType, &out, 0, 0, 0, "", true, callback, userData);
               });
}

void GameCenterFriendsSync::Answered(Calls::Call& call, int32_t result) {
  switch (call.kind) {
    case kCallConnections:
      ConnectionsAnswered(call, result);
      return;
    case kCallRequests:
      RequestsAnswered(call, result);
      return;
    case kCallAccept:
      // The accept's own result is not looked at. The first accept answer that finds the queue
      // empty ends the run, and m_running keeps later ones from ending it twice.
      if (m_toAccept.empty() && m_running) End(true);
      return;
    case kCallConnect: {
      auto* credential = static_cast<std::string*>(call.subject);
      // An existing connection counts like a new one: either way the friend is remembered and not
      // requested again. Any other result leaves it unknown, so a later run can queue it again.
      if (result == 0 || result == kAlreadyConnected) {
        if (!IsKnown(*credential)) m_known.push_back(*credential);
        SaveKnownList();
      }
      for (auto it = m_inFlight.begin(); it != m_inFlight.end(); ++it) {
        // Matched by address, not by text, so that of two equal texts the one belonging to this
        // call goes. The credential pointer dangles after the erase.
        if (&*it == credential) {
          m_inFlight.erase(it);
          break;
        }
      }
      return;
    }
  }
}

void GameCenterFriendsSync::ConnectionsAnswered(Calls::Call& call, int32_t result) {
  int32_t accountType = 0;
  if (!CredentialAccountType(accountType)) {
    Reset();
    End(false);
    return;
  }
  if (result != 0) {
    End(false);
    return;
  }
  std::vector<std::string> connected;
  for (const ostrum::BaseJsonServiceResponse& item : call.responses) {
    std::string credential;
    if (ReadStringMember(item.GetValue(), "credential", credential)) connected.push_back(credential);
  }
  call.responses.clear();
  bool changed = false;
  // With friends a, b and c, a known and b connected, b joins the known list and c's id is queued
  // for a request. The list is saved once after the loop, and only if it grew.
  for (const auto& [credential, id] : Friends()) {
    if (IsKnown(credential)) continue;
    if (std::find(connected.begin(), connected.end(), credential) != connected.end()) {
      m_known.push_back(credential);
      changed = true;
    } else {
      m_toRequest.push_back(id);
    }
  }
  if (changed) SaveKnownList();
  if (GameCenterUser() == nullptr) {
    End(false);
    return;
  }
  ListRequests();
}

void GameCenterFriendsSync::RequestsAnswered(Calls::Call& call, int32_t result) {
  int32_t accountType = 0;
  if (!CredentialAccountType(accountType) || result != 0) {
    End(false);
    return;
  }
  const auto friends = Friends();
  for (const ostrum::BaseJsonServiceResponse& item : call.responses) {
    const Json::Value& value = item.GetValue();
    std::string requester;
    std::string id;
    // Only friend approvals that carry both a requester credential and an id go further, and of
    // those only the ones whose requester is in the Game Center list; the rest stay unanswered.
    if (StringMember(value, "type") != "connection_approval" || StringMember(value, "connection_type") != "friend" ||
        !ReadNestedString(value, "requester", "credential", requester) || !ReadStringMember(value, "id", id)) {
      continue;
    }
    for (const auto& [credential, gameCenterId] : friends) {
      if (credential == requester) {
        m_toAccept.push_back(id);
        break;
      }
    }
  }
  call.responses.clear();
  m_listing = false;
  // With nothing to accept the run ends here, although connection requests may still be queued:
  // Update sends those without regard to m_running.
  if (m_toAccept.empty()) End(true);
}

void GameCenterFriendsSync::Update(uint32_t elapsedMs) {
  // The accepts of the run's requests go before any connection request.
  if (m_listing || (m_toRequest.empty() && m_toAccept.empty())) return;
  // The timer moves only while something is queued. It starts at 0, so the first entry goes out at
  // once; after that, updates of 2000 ms take it from 5000 to 3000, 1000 and -1000, sending on the
  // third. The overshoot is not carried over.
  m_stepTimer -= static_cast<int32_t>(elapsedMs);
  if (m_stepTimer > 0) return;
  m_stepTimer = kStepMs;
  ostrum::Ostrum_Maravel* maravel = Framework::GetMaravel();
  int32_t accountType = 0;
  const bool loggedIn = CredentialAccountType(accountType) && maravel != nullptr;
  if (!m_toAccept.empty()) {
    const std::string id = m_toAccept.front();
    m_toAccept.erase(m_toAccept.begin());
    if (!loggedIn) {
      // An id dropped for want of a login brings no answer that could end the run, so the last one
      // dropped ends it here.
      if (m_toAccept.empty() && m_running) End(true);
      return;
    }
    m_calls->Run(kCallAccept, nullptr, accountType, [&](ostrum::Callback callback, void* userData, ostrum::SocialList&) {
      return maravel->AcceptRequest(accountType, id, true, callback, userData);
    });
    return;
  }
  const std::string id = m_toRequest.front();
  m_toRequest.erase(m_toRequest.begin());
  // The friend was taken off the queue but not added to m_known, so a later run can pick it up
  // again.
  if (!loggedIn || GameCenterUser() == nullptr) return;
  // The call keeps a pointer to this element until its answer; a std::list keeps it valid while
  // other elements are added or erased.
  m_inFlight.push_back(MakeCredential(id, kGameCenter));
  std::string* credential = &m_inFlight.back();
  const std::string requester = GameCenterUser()->GetCredentialText();
  m_calls->Run(kCallConnect, credential, accountType, [&](ostrum::Callback callback, void* userData, ostrum::SocialList&) {
    return maravel->AddConnection(accountType, kFriendConnection, kGameCenterAccountType, id, requester, "", true,
                                  callback, userData);
  });
}

// Writes the whole list each time, over the entry if the key exists and as a new one otherwise.
// Without a cache or an account id the list lives in memory only.
void GameCenterFriendsSync::SaveKnownList() {
  if (!m_cache.IsValid() || m_cacheKey.empty()) return;
  const std::string text = FormatKnownList(m_known);
  if (m_cache.Contains(m_cacheKey)) {
    m_knownEntry = m_cache.Open(m_cacheKey);
    m_knownEntry.Store(text.data(), text.size());
    return;
  }
  if (m_cache.Add(m_cacheKey, CacheData(text.data(), text.size())).IsOk()) m_knownEntry = m_cache.Open(m_cacheKey);
}

}  // namespace socialframework
