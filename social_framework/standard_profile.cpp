/*
 * Loads and saves the user's profile through a profile object borrowed from Pellis, and derives
 * the ban state from the loaded JSON. Load and save requests both run through m_calls and end in
 * Answered, which turns the result into a status, plus an event for loads. Unloading gives the
 * profile object back and drops the pointer.
 */
#include "social_framework/standard_profile.h"

#include "libs/ostrum/source/OstrumImplementation/ostrum_pellis.h"
#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/user_profile.h"
#include "social_framework/framework.h"
#include "social_framework/user.h"

namespace socialframework {
namespace {

constexpr int32_t kProfileVisibility = 4;

// The member of an object, or null for anything else.
const Json::Value& Member(const Json::Value& value, const char* name) {
  // Static, so the returned reference outlives the call and lookups can be nested: with
  // "banned_from" missing, asking that result for "game" yields null again.
  static const Json::Value null;
  if (!value.isObject()) return null;
  const Json::Value* found = value.find(name, name + std::char_traits<char>::length(name));
  return found != nullptr ? *found : null;
}

}  // namespace

// Numbers count as true unless zero, and strings, arrays and objects unless empty. The string
// "false" is therefore true, while {} is false.
bool JsonTruth(const Json::Value& value) {
  switch (value.type()) {
    case Json::nullValue: return false;
    case Json::booleanValue: return value.asBool();
    case Json::intValue: return value.asInt64() != 0;
    case Json::uintValue: return value.asUInt64() != 0;
    case Json::realValue: return value.asDouble() != 0.0;
    case Json::stringValue: return !value.asString().empty();
    case Json::arrayValue:
    case Json::objectValue: return !value.empty();
  }
  return false;
}

bool ReadGameBan(const Json::Value& profile, Json::Value* ban) {
  // The details alone are enough for a ban: any non-null "game" entry counts, even an empty object
  // that JsonTruth would call false. The ban output is overwritten with null when there is no
  // entry.
  const Json::Value& information = Member(Member(profile, "banned_from"), "game");
  if (ban != nullptr) *ban = information;
  return JsonTruth(Member(profile, "banned_from_game")) || JsonTruth(Member(profile, "_banned_from_game")) ||
         !information.isNull();
}

StandardProfile::StandardProfile(User* owner)
    : Storable(owner, "StandardProfile"), m_user(owner), m_calls(this, &StandardProfile::Answered) {}

StandardProfile::~StandardProfile() = default;

void StandardProfile::GetData(const std::string& name, Json::Value& out) const {
  if (m_userProfile == nullptr) return;
  // Read into a local first, so out keeps its old value when the read fails. An empty name asks
  // for the whole profile.
  Json::Value read;
  const int32_t result = name.empty() ? m_userProfile->GetProfile(read) : m_userProfile->GetProfileField(name, read);
  if (result == 0) out = std::move(read);
}

void StandardProfile::DoLoadStorable() {
  ostrum::Ostrum_Pellis* pellis = Framework::GetPellis();
  m_userProfile = pellis != nullptr ? pellis->GetUserProfile() : nullptr;
  if (m_userProfile == nullptr) {
    SetLoadStatus(LOAD_ERROR, kLoadFailed);
    SendEvent(EVENT_LOADED, false);
    return;
  }
  // An initialized profile needs no request: the load finishes inside this call and never passes
  // through LOADING.
  if (m_userProfile->IsInitialized()) {
    LoadResult(true);
    return;
  }
  SetLoadStatus(LOADING, "");
  const int32_t accountType = m_user != nullptr ? m_user->GetAccountType() : kAnonymousAccountType;
  ostrum::UserProfile* profile = m_userProfile;
  // Set only while Run executes, so Answered can tell a result delivered during the start from one
  // that arrives later.
  m_starting = true;
  m_calls.Run(kCallLoad, nullptr, accountType, [&](ostrum::Callback callback, void* userData, ostrum::SocialList&) {
    return profile->Initialize(accountType, 1, callback, userData);
  });
  m_starting = false;
}

// The ban fields change only on success; a failed load leaves the earlier ones. Fields and status
// are set before the event goes out, so listeners see the new state.
void StandardProfile::LoadResult(bool success) {
  if (success) {
    Json::Value profile;
    GetData("", profile);
    const Json::Value& bans = Member(profile, "banned_from");
    socialBan = Member(bans, "social");
    bannedFromGame = ReadGameBan(profile, &gameBan);
    bannedFromSocial = JsonTruth(Member(profile, "banned_from_social")) ||
                       JsonTruth(Member(profile, "_banned_from_social")) || !socialBan.isNull();
  }
  SetLoadStatus(success ? LOADED : LOAD_ERROR, "");
  if (success) TouchLoadTime();
  SendEvent(EVENT_LOADED, success);
}

void StandardProfile::Save(const Json::Value& value) {
  // Without a loaded profile the save ends here with kSaveNotLoaded and sends nothing.
  if (m_userProfile == nullptr) {
    SetSaveResult(false, kSaveNotLoaded);
    return;
  }
  const int32_t accountType = m_user != nullptr ? m_user->GetAccountType() : kAnonymousAccountType;
  ostrum::UserProfile* profile = m_userProfile;
  SetSaving();
  m_starting = true;
  m_calls.Run(kCallSave, nullptr, accountType, [&](ostrum::Callback callback, void* userData, ostrum::SocialList&) {
    return profile->SetProfile(value, kProfileVisibility, "", 1, callback, userData);
  });
  m_starting = false;
}

void StandardProfile::Answered(Calls::Call& call, int32_t result) {
  if (call.kind == kCallLoad) {
    if (m_starting && result != 0) {
      // Refused at once: the load-failed text; a failed answer carries none.
      SetLoadStatus(LOAD_ERROR, kLoadFailed, result);
      SendEvent(EVENT_LOADED, false);
      return;
    }
    LoadResult(result == 0);
    return;
  }
  // The failure text is given only for a refusal during the start; a later failure carries just
  // its result code.
  SetSaveResult(result == 0, m_starting && result != 0 ? kSaveFailed : "", result);
}

void StandardProfile::DoSave() { SetSaveResult(false, ""); }

void StandardProfile::DoUnloadStorable() {
  // Released only if a load obtained the profile. Pellis is fetched again because it may be null
  // by now; the pointer is cleared either way, so GetData and Save then take their not-loaded
  // paths.
  if (m_userProfile != nullptr) {
    if (ostrum::Ostrum_Pellis* pellis = Framework::GetPellis()) pellis->ReleaseUserProfile();
  }
  m_userProfile = nullptr;
  SetLoadStatus(UNLOADED, "");
  SendEvent(EVENT_UNLOADED, true);
}

}  // namespace socialframework
