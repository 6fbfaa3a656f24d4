#include "libs/ostrum/source/user_profile.h"

#include <chrono>
#include <thread>

#include "libs/ostrum/source/OstrumImplementation/ostrum_pellis.h"
#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/ostrum_log.h"
#include "libs/ostrum/source/service_thread_pool.h"
#include "libs/zkwebtools/json.h"

namespace ostrum {
namespace {

constexpr char kMe[] = "me";
constexpr char kMergeOperation[] = "merge";
constexpr uint32_t kDestroyPollMs = 2;
constexpr int32_t kNoProfileYet = 404;

zkwebtools::Mutex& SingletonMutex() {
  static zkwebtools::Mutex* mutex = new zkwebtools::Mutex;
  return *mutex;
}
UserProfile* instance = nullptr;
std::atomic<uint32_t> destroyDeadlineMs{kDefaultProfileDestroyDeadlineMs};

Ostrum_Pellis& Storage() { return Ostrum::GetInstance()->GetPellisApi(); }

bool StartsWithUnderscore(const std::string& name) { return !name.empty() && name[0] == '_'; }

}  // namespace

// Counts a running call for Destroy, which waits until none runs.
class UserProfile::Use {
 public:
  explicit Use(UserProfile& profile) : profile_(profile), entered_(profile.Enter()) {}
  ~Use() {
    if (entered_) profile_.Leave();
  }
  bool Entered() const { return entered_; }

 private:
  UserProfile& profile_;
  bool entered_;
};

bool UserProfile::Enter() {
  activeCalls_.fetch_add(1);
  if (closing_.load()) {
    activeCalls_.fetch_sub(1);
    return false;
  }
  return true;
}

void UserProfile::Leave() { activeCalls_.fetch_sub(1); }

// ---- Singleton

UserProfile* UserProfile::GetInstance() {
  zkwebtools::MutexLock lock(SingletonMutex());
  if (instance == nullptr) instance = new UserProfile;
  return instance;
}

void UserProfile::SetDestroyDeadlineMs(uint32_t milliseconds) { destroyDeadlineMs.store(milliseconds); }

void UserProfile::Destroy() {
  UserProfile* profile = nullptr;
  {
    zkwebtools::MutexLock lock(SingletonMutex());
    if (instance == nullptr) return;
    profile = instance;
    profile->closing_.store(true);
  }
  // The wait runs without the singleton mutex: a running refresh calls its listeners, and a
  // listener that reads the profile takes that mutex.
  ServiceThreadPool* pool = ServiceThreadPool::GetInstance();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(destroyDeadlineMs.load());
  bool idle = false;
  while (true) {
    pool->CancelUserProfileRequests();
    if (Ostrum::IsInitialized() == 1) Ostrum::GetInstance()->CancelUserProfileRequests();
    if (profile->activeCalls_.load() == 0) {
      idle = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(kDestroyPollMs));
  }
  zkwebtools::MutexLock lock(SingletonMutex());
  if (instance == profile) instance = nullptr;
  if (idle) {
    delete profile;
  } else {
    Log(kLogMajor, "%s", "a user profile call outlived the release; the profile is left to it");
  }
}

int32_t UserProfile::RunQueued(AsyncRequestImpl& call) {
  UserProfile* profile = nullptr;
  {
    zkwebtools::MutexLock lock(SingletonMutex());
    profile = instance;
    if (profile == nullptr) return kErrorProfileNotInitialized;
  }
  Use use(*profile);
  if (!use.Entered()) return kErrorProfileNotInitialized;
  const Json::Value& params = call.params;
  const int32_t visibility = params["visibility"].isInt() ? params["visibility"].asInt() : Pellis::kUnspecified;
  const std::string selector = params["selector"].isString() ? params["selector"].asString() : std::string();
  switch (call.operationCode) {
    case kOpUserProfileInitialize:
      return profile->Initialize(params["accountType"].isInt() ? params["accountType"].asInt() : 0, 0, nullptr,
                                 nullptr);
    case kOpUserProfileRefresh: return profile->RefreshProfile(0, nullptr, nullptr);
    case kOpUserProfileSet: return profile->SetProfile(params["newProfile"], visibility, selector, 0, nullptr, nullptr);
    case kOpUserProfileMerge:
      return profile->MergeProfile(params["newProfile"], visibility, selector, 0, nullptr, nullptr);
    case kOpUserProfileSetField:
      return profile->SetProfileField(params["newProfileField"], visibility, 0, nullptr, nullptr);
    case kOpUserProfileRewrite: return profile->RewriteProfile(0, nullptr, nullptr);
    case kOpUserProfileDelete: return profile->DeleteProfile(0, nullptr, nullptr);
    default: return kResultNoOperation;
  }
}

// ---- Texts

std::string UserProfile::EncodeProfile(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

int32_t UserProfile::DecodeProfile(const std::string& text, Json::Value& out) {
  Json::Value value;
  if (text.empty() || !zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &value,
                                                 zkwebtools::JsonReader::kDefaultMaxNesting)) {
    return kErrorProfileUnreadable;
  }
  out = std::move(value);
  return 0;
}

Json::Value UserProfile::BuildTemplate() {
  Json::Value profile(Json::objectValue);
  for (const char* name : {"credential", "created", "modified", "last_session"}) profile[name] = "";
  profile["total_spent"] = 0;
  for (const char* name : {"total_spent_currency", "last_purchase", "adid", "operation"}) profile[name] = "";
  Json::Value store(Json::objectValue);
  store["name"] = "";
  store["currency"] = "";
  Json::Value device(Json::objectValue);
  for (const char* name : {"id", "model", "carrier"}) device[name] = "";
  device["valid_stores"].append(store);
  device["download_code"] = "";
  profile["devices"].append(device);
  for (const char* name : {"level", "xp", "total_playtime"}) profile[name] = 0;
  profile["country"] = "";
  profile["language"] = "";
  profile["inventory"]["cash"] = 0;
  profile["inventory"]["coins"] = 0;
  return profile;
}

bool UserProfile::Admits(const Json::Value& templateValue, const std::string& name, const Json::Value& value) {
  if (name.empty()) return false;
  if (StartsWithUnderscore(name)) return true;
  const Json::Value* member = templateValue.find(name.data(), name.data() + name.size());
  return member != nullptr && value.isConvertibleTo(member->type());
}

std::string UserProfile::ReadProfileText() {
  zkwebtools::MutexLock lock(textMutex_);
  return profileText_;
}

std::string UserProfile::ReadTemplateText() {
  zkwebtools::MutexLock lock(textMutex_);
  return templateText_;
}

void UserProfile::WriteProfileText(const std::string& text) {
  zkwebtools::MutexLock lock(textMutex_);
  profileText_ = text;
}

// ---- Filters

int32_t UserProfile::FilterByTemplate(Json::Value& value) { return FilterByTemplateText(ReadTemplateText(), value); }

int32_t UserProfile::FilterByTemplateText(const std::string& templateText, Json::Value& value) {
  Json::Value templateValue;
  const int32_t decoded = DecodeProfile(templateText, templateValue);
  if (decoded != 0) return decoded;
  Json::Value filtered(Json::objectValue);
  if (value.isObject()) {
    for (const std::string& name : value.getMemberNames()) {
      const Json::Value& member = value[name];
      if (Admits(templateValue, name, member)) filtered[name] = member;
    }
  }
  value = std::move(filtered);
  return 0;
}

int32_t UserProfile::MergeIntoProfile(Json::Value& value, const std::string& selector) {
  Json::Value profile;
  int32_t decoded = DecodeProfile(ReadProfileText(), profile);
  if (decoded != 0) return decoded;
  Json::Value templateValue;
  decoded = DecodeProfile(ReadTemplateText(), templateValue);
  if (decoded != 0) return decoded;
  Json::Value merged = selector.empty() ? profile : profile[selector];
  if (!merged.isObject()) merged = Json::Value(Json::objectValue);
  if (value.isObject()) {
    for (const std::string& name : value.getMemberNames()) {
      const Json::Value& member = value[name];
      if (Admits(templateValue, name, member)) merged[name] = member;
    }
  }
  value = std::move(merged);
  return 0;
}

// ---- Operations

int32_t UserProfile::Queue(int32_t operationCode, Json::Value params, Callback callback, void* userData) {
  auto* call = new AsyncRequestImpl(operationCode, callback, userData);
  call->params = std::move(params);
  return ServiceThreadPool::GetInstance()->AddAsyncRequest(call);
}

int32_t UserProfile::Initialize(int32_t accountType, int async, Callback callback, void* userData) {
  Use use(*this);
  if (!use.Entered()) return kErrorProfileNotInitialized;
  if (initialized_.load()) return 0;
  if (Ostrum::IsInitialized() != 1) return kErrorNotInitialized;
  if (async == 1) {
    Json::Value params;
    params["accountType"] = accountType;
    return Queue(kOpUserProfileInitialize, std::move(params), callback, userData);
  }
  {
    zkwebtools::MutexLock lock(textMutex_);
    profileText_.clear();
    accountType_.store(accountType);
    templateText_ = EncodeProfile(BuildTemplate());
  }
  const int32_t result = Refresh();
  if (result == 0) initialized_.store(true);
  return result;
}

int32_t UserProfile::RefreshProfile(int async, Callback callback, void* userData) {
  Use use(*this);
  if (!use.Entered()) return kErrorProfileNotInitialized;
  if (async == 1) return Queue(kOpUserProfileRefresh, Json::Value(Json::objectValue), callback, userData);
  return Refresh();
}

int32_t UserProfile::Refresh() {
  const int32_t accountType = accountType_.load();
  Ostrum_Pellis::ResponseList list;
  int32_t result = Storage().GetProfile(accountType, list, kMe, "", "", 0, nullptr, nullptr);
  if (result == kNoProfileYet) {
    Json::Value fresh(Json::objectValue);
    fresh["total_playtime"] = 0;
    result = Storage().SetProfile(accountType, fresh, Pellis::kUnspecified, kMe, "", "", 0, nullptr, nullptr);
    if (result == 0) result = Storage().GetProfile(accountType, list, kMe, "", "", 0, nullptr, nullptr);
  }
  if (result != 0) return result;
  if (list.empty()) {
    WriteProfileText(std::string());
    return kErrorNoProfileItem;
  }
  const Json::Value value = list.front().value;
  WriteProfileText(EncodeProfile(value));
  DispatchEvent(kProfileRefreshedEvent, 1, value);
  return 0;
}

int32_t UserProfile::GetProfile(Json::Value& out) {
  zkwebtools::MutexLock lock(SingletonMutex());
  Use use(*this);
  if (!use.Entered() || !initialized_.load()) return kErrorProfileNotInitialized;
  return DecodeProfile(ReadProfileText(), out);
}

int32_t UserProfile::GetProfileField(const std::string& name, Json::Value& out) {
  Use use(*this);
  if (!use.Entered() || !initialized_.load()) return kErrorProfileNotInitialized;
  Json::Value profile;
  const int32_t decoded = DecodeProfile(ReadProfileText(), profile);
  if (decoded != 0) return decoded;
  const Json::Value* member = profile.isObject() ? profile.find(name.data(), name.data() + name.size()) : nullptr;
  if (member == nullptr) return kErrorNoSuchMember;
  out = *member;
  return 0;
}

int32_t UserProfile::GetPublicProfile(Json::Value& out) {
  Use use(*this);
  if (!use.Entered()) return kErrorProfileNotInitialized;
  Json::Value profile;
  const int32_t decoded = DecodeProfile(ReadProfileText(), profile);
  if (decoded != 0) return decoded;
  if (profile.isObject()) {
    for (const std::string& name : profile.getMemberNames()) {
      if (StartsWithUnderscore(name)) profile.removeMember(name);
    }
  }
  out = std::move(profile);
  return 0;
}

int32_t UserProfile::WriteAndRefresh(const Json::Value& profile, int32_t visibility, const std::string& selector,
                                     const std::string& operation) {
  const int32_t result = Storage().SetProfile(accountType_.load(), profile, visibility, kMe, selector, operation, 0,
                                              nullptr, nullptr);
  return result != 0 ? result : Refresh();
}

int32_t UserProfile::SetProfile(const Json::Value& profile, int32_t visibility, const std::string& selector, int async,
                                Callback callback, void* userData) {
  Use use(*this);
  if (!use.Entered() || !initialized_.load()) return kErrorProfileNotInitialized;
  if (async == 1) {
    Json::Value params;
    params["newProfile"] = profile;
    params["visibility"] = visibility;
    params["selector"] = selector;
    return Queue(kOpUserProfileSet, std::move(params), callback, userData);
  }
  Json::Value merged = profile;
  // A profile that cannot be filtered is not written: the template would guard nothing.
  const int32_t filtered = MergeIntoProfile(merged, selector);
  if (filtered != 0) return filtered;
  return WriteAndRefresh(merged, visibility, selector, "");
}

int32_t UserProfile::MergeProfile(const Json::Value& profile, int32_t visibility, const std::string& selector,
                                  int async, Callback callback, void* userData) {
  Use use(*this);
  if (!use.Entered() || !initialized_.load()) return kErrorProfileNotInitialized;
  if (async == 1) {
    Json::Value params;
    params["newProfile"] = profile;
    params["visibility"] = visibility;
    params["selector"] = selector;
    return Queue(kOpUserProfileMerge, std::move(params), callback, userData);
  }
  Json::Value filtered = profile;
  const int32_t result = FilterByTemplate(filtered);
  if (result != 0) return result;
  return WriteAndRefresh(filtered, visibility, selector, kMergeOperation);
}

int32_t UserProfile::SetProfileField(const Json::Value& field, int32_t visibility, int async, Callback callback,
                                     void* userData) {
  Use use(*this);
  if (!use.Entered() || !initialized_.load()) return kErrorProfileNotInitialized;
  if (async == 1) {
    Json::Value params;
    params["newProfileField"] = field;
    params["visibility"] = visibility;
    return Queue(kOpUserProfileSetField, std::move(params), callback, userData);
  }
  if (!field.isObject() || field.empty()) return kErrorEmptyField;
  const std::string name = field.getMemberNames().front();
  const Json::Value& value = field[name];
  Json::Value single(Json::objectValue);
  single[name] = value;
  const int32_t filtered = FilterByTemplate(single);
  if (filtered != 0) return filtered;
  const Json::Value* kept = single.find(name.data(), name.data() + name.size());
  if (kept == nullptr || !(*kept == value)) return kErrorFieldNotAllowed;
  return WriteAndRefresh(value, visibility, name, "");
}

int32_t UserProfile::RewriteProfile(int async, Callback callback, void* userData) {
  Use use(*this);
  if (!use.Entered() || !initialized_.load()) return kErrorProfileNotInitialized;
  if (async == 1) return Queue(kOpUserProfileRewrite, Json::Value(Json::objectValue), callback, userData);
  Json::Value publicProfile;
  const int32_t read = GetPublicProfile(publicProfile);
  if (read != 0) return read;
  const int32_t deleted = Storage().DeleteProfile(accountType_.load(), 0, nullptr, nullptr);
  if (deleted != 0) return deleted;
  return WriteAndRefresh(publicProfile, Pellis::kUnspecified, "", "");
}

int32_t UserProfile::DeleteProfile(int async, Callback callback, void* userData) {
  Use use(*this);
  if (!use.Entered() || !initialized_.load()) return kErrorProfileNotInitialized;
  if (async == 1) return Queue(kOpUserProfileDelete, Json::Value(Json::objectValue), callback, userData);
  const int32_t deleted = Storage().DeleteProfile(accountType_.load(), 0, nullptr, nullptr);
  return deleted != 0 ? deleted : Refresh();
}

}  // namespace ostrum
