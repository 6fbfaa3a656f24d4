#pragma once

// Owns the main player, one player per social network and every other user the services create,
// and finds users by credential. One instance, reachable globally while it lives. Game thread only.

#include <cstdint>
#include <map>
#include <string>

namespace socialframework {

class User;
class UserMaravel;
class UserSNS;

class UserManager {
 public:
  // Becomes the global instance and creates the main player.
  UserManager();
  virtual ~UserManager();
  UserManager(const UserManager&) = delete;
  UserManager& operator=(const UserManager&) = delete;

  static UserManager* GetInstance() { return s_instance; }

  void Register(User* user);
  // Erases the entries under the user's credential.
  void Unregister(User* user);
  UserMaravel* GetPlayer() const { return m_player; }
  // The network's player, created on first request.
  UserSNS* GetPlayerSNS(int32_t network);
  // The network's player if it was created, else null.
  UserSNS* FindPlayerSNS(int32_t network) const;
  // The user under the credential; else the main player when the credential is one of its own;
  // else a new user for the credential.
  UserMaravel* GetUserMaravel(const std::string& credential);
  // As GetUserMaravel, but the player matches only by its own credential.
  UserMaravel* GetUserMaravelExact(const std::string& credential);
  // Deletes every user that is not a player object; the players stay.
  void Clear();

  const std::map<std::string, User*>& GetUsers() const { return m_users; }

 private:
  UserMaravel* Lookup(const std::string& credential, bool byLinkedCredentials);

  static UserManager* s_instance;

  std::map<std::string, User*> m_users;
  std::map<int32_t, UserSNS*> m_snsPlayers;
  UserMaravel* m_player = nullptr;
};

}  // namespace socialframework
