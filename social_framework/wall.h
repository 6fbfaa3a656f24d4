#pragma once

// Walls: saveable lists of posts of a user, a group or the player's feed. Posting queues a post
// and a save sends the queue one post after another; a post that fails ends the save and waits,
// with what is behind it, for the next one. WallMaravel reads and writes walls of the social-graph
// service, WallSNS posts to a social network's wall through the bridge. Game thread only.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "libs/zkwebtools/json.h"
#include "social_framework/loadable.h"
#include "social_framework/pending_calls.h"

namespace socialframework {

class User;
class UserMaravel;
class UserSNS;

// The seven texts of a post, in the order Wall::Post's arguments 1, 2, 3, 4, 7, 5, 6.
struct WallPost {
  std::string fields[7];
};

struct WallEntry {
  std::string id;
  std::string text;
  UserMaravel* user = nullptr;  // the author, not owned
  int32_t creation = -1;
};

// One item of a wall or feed answer: false when it lacks one of "id", "text", "actor" (with a
// "credential") and "creation" or one of them has another type. The author is not looked up.
bool ReadWallItem(const Json::Value& item, WallEntry& entry, std::string& actorCredential);

class Wall : public Storable {
 public:
  static constexpr char kSaveFailed[] = "Error saving post";
  static constexpr int32_t kFeed = 4;

  Wall(User* owner, int32_t kind);

  void Post(const std::string& a1, const std::string& a2, const std::string& a3, const std::string& a4,
            const std::string& a5, const std::string& a6, const std::string& a7);
  bool IsValid() const { return true; }
  int32_t GetKind() const { return m_kind; }
  const std::deque<WallPost>& GetPending() const { return m_pending; }

 protected:
  void SetKind(int32_t kind) { m_kind = kind; }
  // The save step: the next post, or the end of the save.
  void DoSave() override;
  virtual void PostOne(const WallPost& post) = 0;
  // The answer of the post in flight. A failed post waits at the front for the next save unless
  // it was refused for good.
  void PostDone(bool success, bool refusedForGood = false);

 private:
  int32_t m_kind;
  std::deque<WallPost> m_pending;
  bool m_hasCurrent = false;
  WallPost m_current;
};

class WallMaravel : public Wall {
 public:
  static constexpr char kLoadFailed[] = "Unable to load Maravel Wall";
  enum ObjectType : int32_t { kAccounts = 0, kGroups = 1, kEvents = 2, kGameObjects = 3 };

  // A user's wall: "me" for the main player, the user's id otherwise.
  explicit WallMaravel(UserMaravel* owner);
  // The user's feed.
  static std::unique_ptr<WallMaravel> MakeFeed(UserMaravel* owner);
  // A group's wall, owned by the main player.
  explicit WallMaravel(const std::string& groupId);
  // A game object's wall (kind 3), owned by the main player; the wall registry makes these.
  static std::unique_ptr<WallMaravel> MakeGameObjectWall(const std::string& objectId);
  ~WallMaravel() override;

  int32_t GetNumPosts() const { return static_cast<int32_t>(m_entries.size()); }
  // The empty entry when the index is out of range.
  const WallEntry& GetPostAt(int32_t index) const;
  const std::string& GetPostMessage(int32_t index) const { return GetPostAt(index).text; }
  UserMaravel* GetPostUser(int32_t index) const { return GetPostAt(index).user; }
  int32_t GetPostDate(int32_t index) const { return GetPostAt(index).creation; }
  int32_t GetObjectType() const { return m_objectType; }
  const std::string& GetObjectId() const { return m_objectId; }

 protected:
  void PostOne(const WallPost& post) override;
  void DoLoadStorable() override;
  void DoUnloadStorable() override;
  void DoCancelLoadStorable() override {}

 private:
  struct FeedTag {};
  WallMaravel(UserMaravel* owner, FeedTag);
  enum CallKind : int32_t { kCallPost, kCallLoad };
  using Calls = PendingCalls<WallMaravel>;
  void Answer(Calls::Call& call, int32_t result);

  int32_t m_objectType = kAccounts;
  std::string m_objectId;
  std::vector<WallEntry> m_entries;
  WallEntry m_empty;
  Calls m_calls;
};

class WallSNS : public Wall {
 public:
  explicit WallSNS(UserSNS* owner);
  ~WallSNS() override;

 protected:
  void PostOne(const WallPost& post) override;
  void DoLoadStorable() override {}
  void DoUnloadStorable() override;
  void DoCancelLoadStorable() override {}

 private:
  static int32_t OnPosted(void* self, int32_t success, int32_t network);
  int32_t m_network;
};

}  // namespace socialframework

namespace socialframework {

// The framework's walls by identifier: the game objects' walls, which the registry makes and
// keeps until its teardown, and walls others add (not owned). One instance while the framework
// lives.
class WallRegistry {
 public:
  WallRegistry();
  ~WallRegistry();
  WallRegistry(const WallRegistry&) = delete;
  WallRegistry& operator=(const WallRegistry&) = delete;
  static WallRegistry* GetInstance() { return s_instance; }

  void Add(const std::string& id, Wall* wall) { m_walls[id] = wall; }
  void Remove(const std::string& id) { m_walls.erase(id); }
  Wall* Find(const std::string& id) const;
  size_t GetCount() const { return m_walls.size(); }
  // The game object's wall registered under the id, or a new one kept by the registry.
  WallMaravel* GetGameObjectWall(const std::string& objectId);
  // Forgets every entry and deletes the walls the registry made.
  void Clear();

 private:
  static WallRegistry* s_instance;
  std::map<std::string, Wall*> m_walls;
  std::vector<std::unique_ptr<WallMaravel>> m_made;
};

}  // namespace socialframework
