/*
 * Carries the shared part of a user's life: registration with the manager, the logout states and
 * the events that report them. It also converts between network ids, credential texts and account
 * types. Logout leaves the work to the derived class's DoLogout and ends through OnLoggedOut only
 * when that returns 1. The conversions read two tables, one by id and one by name, so a name
 * turned into an id does not always come back as the same name.
 */
#include "social_framework/user.h"

#include "social_framework/user_manager.h"

namespace socialframework {
namespace {

// Credential type names and account types by network id; the others are "none" and 19.
struct CredentialType {
  int32_t network;
  const char* name;
  int32_t accountType;
};
constexpr CredentialType kCredentialTypes[] = {
    {0, "iphone", 19}, {1, "none", 19}, {2, "none", 19}, {3, "ldap", 11}, {4, "facebook", 0}, {5, "gamecenter", 13},
    {6, "zklive", 6},
};
constexpr char kNoType[] = "none";
// Names that name a type; "android" is the device on the other platform.
struct NamedType {
  const char* name;
  int32_t network;
};
// Both "iphone" and "android" give 0, but CredentialTypeName(0) writes "iphone", so "android:7"
// taken apart and rebuilt becomes "iphone:7".
constexpr NamedType kNamedTypes[] = {{"facebook", 4}, {"zklive", 6}, {"gamecenter", 5},
                                     {"ldap", 3},     {"iphone", 0}, {"android", 0}};
constexpr int32_t kUnknownType = 1;

}  // namespace

// ---- User ----

User::User(bool isSNS) : m_isPlayer(true), m_isSNS(isSNS), m_registered(true) {}

User::User(const std::string& credential, bool isSNS, bool registered)
    : m_credential(credential), m_isPlayer(false), m_isSNS(isSNS), m_registered(registered) {
  // The manager uses the credential as its map key, so m_credential must be set by now; the
  // initializer list has done that.
  if (UserManager* manager = UserManager::GetInstance(); manager != nullptr && registered) manager->Register(this);
}

User::~User() {
  if (UserManager* manager = UserManager::GetInstance(); manager != nullptr && m_registered) manager->Unregister(this);
}

int32_t User::GetAccountType() const { return AccountTypeFromCredential(m_credential); }

void User::SendUserEvent(int32_t event, bool success, int32_t errorCode, int32_t errorKind, bool cancelled,
                         const std::string* message) {
  OnlineEventData data;
  data.message = message != nullptr ? *message : m_credential;
  data.errorCode = errorCode;
  data.errorKind = errorKind;
  data.cancelled = cancelled;
  // data is a local, so the pointer handed to listeners is valid only until this returns.
  DispatchEvent(event, success ? 1 : 0, &data);
}

int32_t User::Logout() {
  switch (m_loginStatus.status) {
    case LOGGED_OUT:
      SendUserEvent(EVENT_LOGGED_OUT, true);
      return 0;
    case LOGGED_IN:
    case LOGGING_ERROR: {
      const int32_t result = DoLogout();
      if (result == 1) OnLoggedOut(true);
      return result;
    }
    // A running login is not undone here, only marked as failed, and the event carries success 0.
    // A second Logout then goes through DoLogout, as the status is now LOGGING_ERROR.
    case LOGGING_IN:
      SetLoginStatus(LOGGING_ERROR, kLogoutWhileLoggingIn);
      SendUserEvent(EVENT_LOGGED_OUT, false);
      return 0;
    default:
      return 0;
  }
}

void User::OnLoggedOut(bool success) {
  // Copied before the clear, as SendUserEvent would otherwise report the emptied credential.
  const std::string oldCredential = m_credential;
  m_credential.clear();
  if (Loadable* profile = GetProfile()) profile->Unload();
  if (Loadable* friends = GetFriends()) friends->Unload();
  SendUserEvent(EVENT_LOGGED_OUT, success, 0, 0, false, &oldCredential);
}

// ---- UserSet ----

void UserSet::Add(User* user) {
  // emplace refuses a credential already present, so the first user added keeps its place, and
  // list and map stay equally long.
  if (user == nullptr || !m_byCredential.emplace(user->GetCredential(), user).second) return;
  m_list.push_back(user);
}

User* UserSet::Find(const std::string& credential) const {
  const auto found = m_byCredential.find(credential);
  return found != m_byCredential.end() ? found->second : nullptr;
}

void UserSet::Clear() {
  m_list.clear();
  m_byCredential.clear();
}

// ---- Credential texts ----

std::string CredentialTypeName(int32_t network) {
  for (const CredentialType& type : kCredentialTypes) {
    if (type.network == network) return type.name;
  }
  return kNoType;
}

int32_t CredentialTypeFromName(const std::string& name) {
  for (const NamedType& type : kNamedTypes) {
    if (name == type.name) return type.network;
  }
  return kUnknownType;
}

std::string MakeCredential(const std::string& uid, int32_t network) { return CredentialTypeName(network) + ":" + uid; }

int32_t AccountTypeForNetwork(int32_t network) {
  for (const CredentialType& type : kCredentialTypes) {
    if (type.network == network) return type.accountType;
  }
  return kAnonymousAccountType;
}

std::string GetCredentialUid(const std::string& credential) {
  const size_t colon = credential.find(':');
  return colon == std::string::npos ? credential : credential.substr(colon + 1);
}

int32_t AccountTypeFromCredential(const std::string& credential) {
  const size_t colon = credential.find(':');
  if (colon == std::string::npos) return kAnonymousAccountType;
  // "facebook:42" gives network 4 and account type 0; "none:42" gives kUnknownType and account
  // type 19.
  return AccountTypeForNetwork(CredentialTypeFromName(credential.substr(0, colon)));
}

}  // namespace socialframework
