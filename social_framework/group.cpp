/*
 * Reads, creates and changes service groups and keeps the registry that finds them by id. A load
 * first asks for the group object and then, if its member list is shorter than the member count,
 * for one page of members after another until EndRead reports the result. Create, delete, join and
 * leave share RunSave and finish as save results. All answers arrive in Answer, which sorts them
 * by call kind, and a serial number keeps pages of an earlier read out of the current one.
 */
#include "social_framework/group.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "libs/ostrum/source/ostrum.h"
#include "social_framework/framework.h"
#include "social_framework/json_fields.h"
#include "social_framework/tournament.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"

namespace socialframework {

namespace {
// Keys that Read keeps out of the custom fields.
constexpr const char* kStandardMembers[] = {"name",         "owner",        "description", "category", "membership",
                                            "member_count", "member_limit", "members",     "id"};
// The order must match the Membership enum, because the index found is the value returned:
// "private" is at index 2, which is kPrivate.
constexpr const char* kMembershipTexts[] = {"open", "owner_approved", "private", "member_approved"};

bool IsStandard(const std::string& key) {
  return std::find(std::begin(kStandardMembers), std::end(kStandardMembers), key) != std::end(kStandardMembers);
}

UserManager* Users() { return UserManager::GetInstance(); }

int32_t PlayerAccountType() {
  const User* player = Users() != nullptr ? Users()->GetPlayer() : nullptr;
  return player != nullptr ? player->GetAccountType() : kAnonymousAccountType;
}

void* PlayerOwner() { return Users() != nullptr ? Users()->GetPlayer() : nullptr; }

// The user of the item's "credential" string, found or created; null when it has none.
User* CredentialUser(const Json::Value& item) {
  std::string credential;
  if (Users() == nullptr || !ReadStringMember(item, "credential", credential)) return nullptr;
  return Users()->GetUserMaravel(credential);
}

// Items without a credential are passed over, so the set can end up smaller than the service's
// member count.
void AddMember(UserSet& members, const Json::Value& item) {
  if (User* user = CredentialUser(item)) members.Add(user);
}
}  // namespace

int32_t GroupMembershipFromText(const std::string& text) {
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kMembershipTexts)); ++i) {
    if (text == kMembershipTexts[i]) return i;
  }
  return Group::kOpen;
}

// ---- Group

Group::Group(const std::string& id)
    : Storable(PlayerOwner(), "group"), m_id(id), m_calls(this, &Group::Answer) {
  if (GroupRegistry* registry = GroupRegistry::GetInstance()) registry->Add(this);
}

// The registry may already be gone at teardown, hence the check.
Group::~Group() {
  if (GroupRegistry* registry = GroupRegistry::GetInstance()) registry->Remove(m_id);
}

// The old entry has to go while m_id still holds the old id, and Add reads the new one from the
// group, so the assignment must stay between the two.
void Group::SetId(const std::string& id) {
  GroupRegistry* registry = GroupRegistry::GetInstance();
  if (registry != nullptr) registry->Remove(m_id);
  m_id = id;
  if (registry != nullptr) registry->Add(this);
  MarkUnsaved();
}

// Replaces the earlier contents as a whole: members missing from the object become empty, zero or
// null, and old custom fields are dropped even when the value is not an object.
void Group::Read(const Json::Value& value) {
  m_type = StringMember(value, "type") == "group" ? 0 : 1;
  m_name = StringMember(value, "name");
  m_description = StringMember(value, "description");
  m_category = StringMember(value, "category");
  m_owner = HasMember(value, "owner") ? CredentialUser(value["owner"]) : nullptr;
  m_membership = GroupMembershipFromText(StringMember(value, "membership"));
  m_memberCount = HasMember(value, "member_count") ? JsonInt32(value["member_count"]) : 0;
  m_memberLimit = HasMember(value, "member_limit") ? JsonInt32(value["member_limit"]) : 0;
  m_members.Clear();
  if (HasMember(value, "members") && value["members"].isArray()) {
    for (const Json::Value& item : value["members"]) AddMember(m_members, item);
  }
  m_customFields.clear();
  if (!value.isObject()) return;
  for (const std::string& key : value.getMemberNames()) {
    if (!IsStandard(key) && value[key].isString()) m_customFields[key] = value[key].asString();
  }
}

// The serial number dressed as a pointer, to fit the call's subject. It is only compared, never
// dereferenced.
void* Group::ReadTag() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(m_readSerial)); }

void Group::DoLoadStorable() {
  // From here on, page answers of an earlier read carry another tag and are ignored by AnswerPage.
  ++m_readSerial;
  m_page = -1;
  m_lastPage = -1;
  ostrum::Ostrum_Maravel* maravel = Framework::GetMaravel();
  m_calls.Run(kRead, nullptr, PlayerAccountType(),
              [&](ostrum::Callback callback, void* userData, ostrum::SocialList& responses) {
                return maravel != nullptr
                           ? maravel->GetGroup(PlayerAccountType(), &responses, m_id, true, callback, userData)
                           : ostrum::kErrorNotInitialized;
              });
}

void Group::AskPage(int32_t page) {
  m_page = page;
  ostrum::Ostrum_Maravel* maravel = Framework::GetMaravel();
  // Page 0 starts at offset 0, page 2 at offset 200.
  const uint32_t offset = static_cast<uint32_t>(page) * kMembersPerPage;
  m_calls.Run(kPage, ReadTag(), PlayerAccountType(),
              [&](ostrum::Callback callback, void* userData, ostrum::SocialList& responses) {
                return maravel != nullptr ? maravel->GetGroupMembers(PlayerAccountType(), &responses, m_id,
                                                                     kMembersPerPage, offset, true, callback, userData)
                                          : ostrum::kErrorNotInitialized;
              });
}

// The paging state is reset and the status set before the event goes out, so a listener finds the
// read finished. Only a success renews the load time.
void Group::EndRead(bool success, const char* message, int32_t code) {
  m_page = -1;
  m_lastPage = -1;
  SetLoadStatus(success ? LOADED : LOAD_ERROR, message, code);
  if (success) TouchLoadTime();
  SendEvent(EVENT_LOADED, success);
}

void Group::Answer(Calls::Call& call, int32_t result) {
  switch (call.kind) {
    case kRead:
      AnswerRead(call, result);
      return;
    case kPage:
      AnswerPage(call, result);
      return;
    case kCreate:
      SetSaveResult(result == 0, result == 0 ? "" : kCreateFailed, result);
      return;
    case kDelete:
      SetSaveResult(result == 0, result == 0 ? "" : kDeleteFailed, result);
      return;
    case kJoin:
      SetSaveResult(result == 0, result == 0 ? "" : kJoinFailed, result);
      return;
    // Only kLeave gets here.
    default:
      SetSaveResult(result == 0, result == 0 ? "" : kLeaveFailed, result);
      return;
  }
}

void Group::AnswerRead(Calls::Call& call, int32_t result) {
  if (result != 0) {
    EndRead(false, kLoadFailed, result);
    return;
  }
  m_responses = std::move(call.responses);
  if (!m_responses.empty()) Read(m_responses.front().GetValue());
  m_responses.clear();
  // No paging is needed when the group is empty or the object already listed all its members.
  if (m_memberCount <= 0 || m_members.GetCount() >= m_memberCount) {
    EndRead(true, "");
    return;
  }
  // Paged one after another, and never past the cap: a huge count must not queue millions of
  // requests.
  const GroupRegistry* registry = GroupRegistry::GetInstance();
  const int32_t cap = registry != nullptr ? registry->GetMemberCountCap() : GroupRegistry::kDefaultMemberCountCap;
  // The index of the last page, not the number of pages: 250 members give 2, so pages 0, 1 and 2.
  // With 200 members it is also 2, but AnswerPage stops as soon as 200 are in the set. A count of
  // 50000 under the default cap of 10000 gives 100.
  m_lastPage = std::min(m_memberCount, cap) / kMembersPerPage;
  AskPage(0);
}

void Group::AnswerPage(Calls::Call& call, int32_t result) {
  // A page can arrive after its read was unloaded or replaced by a newer one; adding its members
  // or asking for the next page would then disturb the current state.
  if (GetLoadStatus().status != LOADING || call.subject != ReadTag()) return;
  if (result != 0) {
    // A partial member list is not kept after a failure, though the other fields from the group
    // object stay.
    m_members.Clear();
    EndRead(false, kMembersFailed, result);
    return;
  }
  for (const ostrum::BaseJsonServiceResponse& item : call.responses) AddMember(m_members, item.GetValue());
  // A read whose pages fall short (members left meanwhile) ends with what came.
  if (m_members.GetCount() >= m_memberCount || m_page >= m_lastPage) {
    EndRead(true, "");
    return;
  }
  AskPage(m_page + 1);
}

// Wraps one client call and hands its immediate code back to the caller as well as to the pending
// call. The lambda writes to a local by reference, so it relies on being run before Run returns.
template <class Start>
int32_t Group::RunSave(CallKind kind, Start start) {
  ostrum::Ostrum_Maravel* maravel = Framework::GetMaravel();
  int32_t immediate = ostrum::kErrorNotInitialized;
  m_calls.Run(kind, nullptr, PlayerAccountType(),
              [&](ostrum::Callback callback, void* userData, ostrum::SocialList& responses) {
                immediate = maravel != nullptr ? start(*maravel, callback, userData, responses)
                                               : ostrum::kErrorNotInitialized;
                return immediate;
              });
  return immediate;
}

void Group::DoSave() {
  // A separate copy, so changes the game makes to the custom fields while the create is running do
  // not reach the request.
  m_createFields = m_customFields;
  RunSave(kCreate, [this](ostrum::Ostrum_Maravel& maravel, ostrum::Callback callback, void* userData,
                          ostrum::SocialList& responses) {
    // A negative limit is sent as 0, since the cast alone would turn -5 into 4294967291.
    return maravel.CreateGroup(PlayerAccountType(), &responses, m_type, m_name, m_category, m_description,
                               static_cast<uint32_t>(std::max(m_memberLimit, 0)), m_id, m_membership,
                               &m_createFields, true, callback, userData);
  });
}

// Only the service's group is deleted; this object and its registry entry remain.
int32_t Group::Delete() {
  return RunSave(kDelete, [this](ostrum::Ostrum_Maravel& maravel, ostrum::Callback callback, void* userData,
                                 ostrum::SocialList&) {
    return maravel.DeleteGroup(PlayerAccountType(), m_id, true, callback, userData);
  });
}

// The local member list and count do not change on success, so the group has to be loaded again to
// show the player in it.
int32_t Group::JoinGroup() {
  return RunSave(kJoin, [this](ostrum::Ostrum_Maravel& maravel, ostrum::Callback callback, void* userData,
                               ostrum::SocialList&) {
    return maravel.JoinGroup(PlayerAccountType(), m_id, true, callback, userData);
  });
}

int32_t Group::LeaveGroup() {
  return RunSave(kLeave, [this](ostrum::Ostrum_Maravel& maravel, ostrum::Callback callback, void* userData,
                                ostrum::SocialList&) {
    return maravel.LeaveGroup(PlayerAccountType(), m_id, true, callback, userData);
  });
}

// The id stays, so the group can be loaded again. Pages still under way are dropped by AnswerPage,
// because the status is no longer LOADING.
void Group::DoUnloadStorable() {
  m_page = -1;
  m_lastPage = -1;
  m_name.clear();
  m_owner = nullptr;
  m_description.clear();
  m_memberCount = 0;
  m_members.Clear();
  SetLoadStatus(UNLOADED, "");
  SendEvent(EVENT_UNLOADED, true);
}

// ---- The registry

GroupRegistry* GroupRegistry::s_instance = nullptr;

GroupRegistry::GroupRegistry() { s_instance = this; }

GroupRegistry::~GroupRegistry() {
  // The instance pointer is cleared before the groups are destroyed, so their destructors find no
  // registry and do not erase from the map while it is being torn down.
  if (s_instance == this) s_instance = nullptr;
  m_made.clear();
}

Group* GroupRegistry::FindOrMake(const std::string& id) {
  if (Group* found = Find(id)) return found;
  // No Add is needed here, since the constructor of Group registers the new group itself.
  m_made.push_back(std::make_unique<Group>(id));
  return m_made.back().get();
}

Group* GroupRegistry::Find(const std::string& id) const {
  const auto found = m_groups.find(id);
  return found != m_groups.end() ? found->second : nullptr;
}

// The latest group under an id wins; an earlier one lives on but is no longer found.
void GroupRegistry::Add(Group* group) { m_groups[group->GetId()] = group; }

void GroupRegistry::Remove(const std::string& id) { m_groups.erase(id); }

}  // namespace socialframework
