#pragma once

// Groups of the social-graph service: a named set of users with an owner, a membership policy
// and a member limit. A group is read with its members (asked page after page), created as a
// save, deleted, joined and left by the main player. Every group registers itself under its id
// in the framework's group registry, through which the framework finds a group by id.
// Completions come through the callback queue; a group that goes away first is not called.
// Game thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>
#include <string>

#include "libs/ostrum/source/OstrumImplementation/ostrum_maravel.h"
#include "libs/zkwebtools/json.h"
#include "social_framework/loadable.h"
#include "social_framework/pending_calls.h"
#include "social_framework/user.h"

namespace socialframework {

class User;

class Group : public Storable {
 public:
  static constexpr char kLoadFailed[] = "Error obtaining Group information";
  static constexpr char kMembersFailed[] = "Error obtaining Group members";
  static constexpr char kCreateFailed[] = "Error creating group";
  static constexpr char kDeleteFailed[] = "Error deleting group";
  static constexpr char kJoinFailed[] = "Error adding member";
  static constexpr char kLeaveFailed[] = "Error removing member";
  static constexpr int32_t kMembersPerPage = 100;

  enum Membership : int32_t { kOpen = 0, kOwnerApproved = 1, kPrivate = 2, kMemberApproved = 3 };

  explicit Group(const std::string& id = std::string());
  ~Group() override;

  // Reads one group object of the service (the standard members, the owner, the members listed
  // and the custom string members); types that do not fit count as missing.
  void Read(const Json::Value& value);

  const UserSet& GetMembers() const { return m_members; }
  const std::string& GetId() const { return m_id; }
  // Moves the group to another id in the registry and marks it unsaved.
  void SetId(const std::string& id);
  const std::string& GetName() const { return m_name; }
  void SetName(const std::string& name) { m_name = name; }
  const std::string& GetDescription() const { return m_description; }
  void SetDescription(const std::string& description) { m_description = description; }
  const std::string& GetCategory() const { return m_category; }
  void SetCategory(const std::string& category) { m_category = category; }
  User* GetGroupOwner() const { return m_owner; }
  int32_t GetMembership() const { return m_membership; }
  void SetMembership(int32_t membership) { m_membership = membership; }
  int32_t GetType() const { return m_type; }
  void SetType(int32_t type) { m_type = type; }
  int32_t GetMemberCount() const { return m_memberCount; }
  int32_t GetMemberLimit() const { return m_memberLimit; }
  void SetMemberLimit(int32_t limit) { m_memberLimit = limit; }
  const std::map<std::string, std::string>& GetCustomFields() const { return m_customFields; }
  std::map<std::string, std::string>& GetCustomFields() { return m_customFields; }

  // The player joins, leaves or deletes the group; the client's immediate code (0 accepted). The
  // outcome arrives as a save result ("EVENT_SAVED").
  int32_t JoinGroup();
  int32_t LeaveGroup();
  int32_t Delete();

 protected:
  void DoSave() override;
  void DoLoadStorable() override;
  void DoUnloadStorable() override;
  void DoCancelLoadStorable() override {}

 private:
  enum CallKind : int32_t { kRead, kPage, kCreate, kDelete, kJoin, kLeave };
  using Calls = PendingCalls<Group>;

  void Answer(Calls::Call& call, int32_t result);
  void AnswerRead(Calls::Call& call, int32_t result);
  void AnswerPage(Calls::Call& call, int32_t result);
  // Asks the member page of the index; false when the client refused it (the read has ended).
  void AskPage(int32_t page);
  void* ReadTag() const;
  void EndRead(bool success, const char* message, int32_t code = 0);
  // Runs a save-like call and returns the client's immediate code.
  template <class Start>
  int32_t RunSave(CallKind kind, Start start);

  ostrum::SocialList m_responses;
  int32_t m_type = 0;
  std::string m_id;
  std::string m_name;
  User* m_owner = nullptr;
  std::string m_description;
  std::string m_category;
  int32_t m_membership = kOpen;
  int32_t m_memberCount = 0;
  int32_t m_memberLimit = 0;
  std::map<std::string, std::string> m_customFields;
  UserSet m_members;
  // The member pages of the running read: the last index asked and the last to ask.
  int32_t m_page = -1;
  int32_t m_lastPage = -1;
  // Tells the pages of the running read from those of a read that ended before them.
  uint32_t m_readSerial = 0;
  ostrum::SocialParams m_createFields;  // the client reads them until the create has run
  Calls m_calls;
};

// The group registry: group ids to the group last registered under them (not owned). Made by
// the framework's initialisation and emptied by its teardown.
class GroupRegistry {
 public:
  // Member counts above this are taken as this for paging, so a read asks at most
  // memberCountCap / 100 + 1 pages.
  static constexpr int32_t kDefaultMemberCountCap = 10000;

  GroupRegistry();
  ~GroupRegistry();
  GroupRegistry(const GroupRegistry&) = delete;
  GroupRegistry& operator=(const GroupRegistry&) = delete;

  static GroupRegistry* GetInstance() { return s_instance; }

  Group* Find(const std::string& id) const;
  // The group registered under the id, or a new one the registry keeps until its teardown.
  Group* FindOrMake(const std::string& id);
  void Add(Group* group);
  // Removes the entry of the id, whichever group it points at.
  void Remove(const std::string& id);
  void Clear() { m_groups.clear(); }
  size_t GetCount() const { return m_groups.size(); }

  int32_t GetMemberCountCap() const { return m_memberCountCap; }
  void SetMemberCountCap(int32_t cap) { m_memberCountCap = cap > 0 ? cap : 0; }

 private:
  static GroupRegistry* s_instance;
  std::map<std::string, Group*> m_groups;
  std::vector<std::unique_ptr<Group>> m_made;
  int32_t m_memberCountCap = kDefaultMemberCountCap;
};

// The membership text of the service ("open", "owner_approved", "private", "member_approved");
// any other text is open.
int32_t GroupMembershipFromText(const std::string& text);

}  // namespace socialframework
