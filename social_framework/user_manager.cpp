/*
 * Keeps users in a map by credential and deletes them, with the main player and the network
 * players held apart. Registered users enter and leave the map from their own constructors and
 * destructors, which reach the manager through the global instance, so both deletion loops take
 * entries out of the map before deleting the users.
 */
#include "social_framework/user_manager.h"

#include <vector>

#include "social_framework/user_maravel.h"
#include "social_framework/user_sns.h"

namespace socialframework {

UserManager* UserManager::s_instance = nullptr;

UserManager::UserManager() {
  // Set before the player is built, so code run by its constructor already finds the manager.
  s_instance = this;
  m_player = new UserMaravel();
  m_users[m_player->GetCredential()] = m_player;
}

UserManager::~UserManager() {
  while (!m_users.empty()) {
    User* user = m_users.begin()->second;
    m_users.erase(m_users.begin());
    if (!user->IsPlayer()) delete user;
  }
  for (auto& [network, player] : m_snsPlayers) delete player;
  m_snsPlayers.clear();
  delete m_player;
  m_player = nullptr;
  m_users.clear();
  // Cleared last, because the destructors run above still call Unregister through it.
  s_instance = nullptr;
}

void UserManager::Register(User* user) { m_users[user->GetCredential()] = user; }

void UserManager::Unregister(User* user) { m_users.erase(user->GetCredential()); }

UserSNS* UserManager::GetPlayerSNS(int32_t network) {
  auto found = m_snsPlayers.find(network);
  if (found != m_snsPlayers.end()) return found->second;
  // Stored before its construction finishes a login at once, so that it is found meanwhile.
  UserSNS*& slot = m_snsPlayers[network];
  slot = new UserSNS(network);
  return slot;
}

UserSNS* UserManager::FindPlayerSNS(int32_t network) const {
  const auto found = m_snsPlayers.find(network);
  return found != m_snsPlayers.end() ? found->second : nullptr;
}

UserMaravel* UserManager::Lookup(const std::string& credential, bool byLinkedCredentials) {
  const auto found = m_users.find(credential);
  if (found != m_users.end() && !found->second->IsSNS()) return static_cast<UserMaravel*>(found->second);
  // The map keeps the key from when a user was entered, while a login changes the player's
  // credential, so the player is also compared by its current one.
  if (m_player != nullptr && !credential.empty()) {
    if (credential == m_player->GetCredential()) return m_player;
    if (byLinkedCredentials && m_player->IsSameUser(credential)) return m_player;
  }
  // The base constructor registers the new user, so the next lookup finds it in the map.
  return new UserMaravel(credential);
}

UserMaravel* UserManager::GetUserMaravel(const std::string& credential) { return Lookup(credential, true); }

UserMaravel* UserManager::GetUserMaravelExact(const std::string& credential) { return Lookup(credential, false); }

void UserManager::Clear() {
  std::vector<User*> collected;
  for (auto& [credential, user] : m_users) {
    if (!user->IsPlayer()) collected.push_back(user);
  }
  m_users.clear();
  for (User* user : collected) delete user;
  // Entered under the credential the player has now, which may differ from its key before the
  // clear.
  if (m_player != nullptr) m_users[m_player->GetCredential()] = m_player;
}

}  // namespace socialframework
