#pragma once

// A user's friends list: every friend, those who play this game and those who do not. The main
// player's list is its social-graph connections who play the game; a social-network user's list
// comes from its network through the bridge, playing friends first. FriendsStandardProfile reads
// one friend's standard profile fields. Game thread only.

#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

#include "libs/ostrum/source/OstrumImplementation/ostrum_maravel.h"
#include "social_framework/loadable.h"
#include "social_framework/pending_calls.h"
#include "social_framework/user.h"

namespace socialframework {

class Friends : public Loadable {
 public:
  // owner is the user whose friends these are.
  explicit Friends(User* owner);
  ~Friends() override;

  const UserSet& GetFriends() const { return m_friends; }
  const UserSet& GetPlayingFriends() const { return m_playing; }
  const UserSet& GetNonPlayingFriends() const { return m_nonPlaying; }

 protected:
  void DoUnload() override;
  void Clear();
  User* OwnerUser() const { return static_cast<User*>(GetOwner()); }

  UserSet m_friends;
  UserSet m_playing;
  UserSet m_nonPlaying;
};

// One item of a connections answer; members of another type read as missing.
struct ConnectionItem {
  std::string credential;
  std::string name;
  std::string avatarUrl;
  bool online = false;
};
// The items in the answer's order, without those lacking a credential, the owner's own
// credential, a credential already known and one that came earlier in the answer.
std::vector<ConnectionItem> ReadConnections(const ostrum::SocialList& answers, const std::string& ownCredential,
                                            const UserSet& known);

class FriendsMaravel : public Friends {
 public:
  static constexpr char kFriendsOfFriend[] = "Friends of a friend are unavailable";
  static constexpr char kListFailed[] = "Error obtaining friend's list from Maravel";

  explicit FriendsMaravel(User* owner);
  ~FriendsMaravel() override;

 protected:
  void DoLoad() override;
  void DoCancelLoad() override;

 private:
  using Calls = PendingCalls<FriendsMaravel>;
  void Answered(Calls::Call& call, int32_t result);

  Calls m_calls;
};

class FriendsSNS : public Friends {
 public:
  static constexpr char kNotInstantiated[] = "SNS not instantiated";
  static constexpr char kNotLoggedIn[] = "User not logged in";
  static constexpr char kPlayingFailed[] = "Error getting friends from sns";
  static constexpr char kNonPlayingFailed[] = "Error getting non-plying friends from sns";

  FriendsSNS(User* owner, int32_t network);
  ~FriendsSNS() override;

  int32_t GetNetwork() const { return m_network; }

 protected:
  void DoLoad() override;
  void DoCancelLoad() override {}

 private:
  static int32_t OnPlaying(void* self, int32_t success, int32_t network);
  static int32_t OnNonPlaying(void* self, int32_t success, int32_t network);
  // The user of each uid of the network's id list not yet listed, added to the friends set and
  // to `into`.
  void AddListed(int32_t idList, UserSet& into, bool markFriend);
  void Fail(const char* message);

  int32_t m_network;
};

class FriendsStandardProfile : public Storable {
 public:
  // owner makes the read (its account type), friendUser is the one whose profile is read.
  FriendsStandardProfile(User* owner, User* friendUser);
  ~FriendsStandardProfile() override;

  // Reads the given include fields (passed unchanged); a read still in flight is dropped.
  void GetField(const std::string& fields);
  Json::Value GetCallbackJson() const { return m_profile; }
  User* GetFriend() const { return m_friend; }

 protected:
  void DoSave() override {}
  void DoLoadStorable() override { GetField(""); }
  void DoUnloadStorable() override {}
  void DoCancelLoadStorable() override {}

 private:
  using Calls = PendingCalls<FriendsStandardProfile>;
  void Answered(Calls::Call& call, int32_t result);

  User* m_user;
  User* m_friend;
  Json::Value m_profile;
  int32_t m_read = 0;  // the number of the read in flight; earlier answers are dropped
  Calls m_calls;
};

}  // namespace socialframework
