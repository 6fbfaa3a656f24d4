/*
 * Stores short secrets in a keychain and plain settings in user defaults, using the attached
 * stores or, without them, file stores created on demand. The store pointers are guarded by
 * mutex_, and keychain operations are serialised by storeMutex_, taken only after GetKeychain has
 * released the first. Reads, writes and deletions all deal with both item layouts, looking at the
 * older one first.
 */
#include "libs/ostrum/source/secure_storage_manager.h"

#include <cstdlib>

#include "host/keychain.h"

namespace ostrum {
namespace {

// A variable that is set but empty counts as unset, so neither setting can become empty by way of
// the environment.
std::string SettingOr(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  return value == nullptr || value[0] == '\0' ? std::string(fallback) : std::string(value);
}

bool Missing(const char* text) { return text == nullptr || text[0] == '\0'; }

}  // namespace

SecureStorageManager::SecureStorageManager()
    : bundleIdentifier_(SettingOr(kBundleIdentifierVariable, kDefaultBundleIdentifier)),
      sharedAccessGroup_(SettingOr(kSharedAccessGroupVariable, kDefaultSharedAccessGroup)) {}

SecureStorageManager* SecureStorageManager::GetInstance() {
  // Initialisation of a local static is thread-safe. The object is not deleted, so it stays usable
  // by code that runs during program exit.
  static SecureStorageManager* instance = new SecureStorageManager;
  return instance;
}

// Operations go on using a store after mutex_ is released, so a replaced store must stay alive
// until calls already under way have finished.
void SecureStorageManager::Attach(kovo::host::Keychain* keychain, kovo::host::UserDefaults* userDefaults) {
  std::lock_guard<std::mutex> lock(mutex_);
  keychain_ = keychain;
  userDefaults_ = userDefaults;
}

kovo::host::Keychain* SecureStorageManager::GetKeychain() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (keychain_ != nullptr) return keychain_;
  // The file store is created once and kept while another is attached, so attaching null later
  // returns to the same object.
  if (fileKeychain_ == nullptr) fileKeychain_ = new kovo::host::FileKeychain;
  return fileKeychain_;
}

kovo::host::UserDefaults* SecureStorageManager::UserDefaultsStore() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (userDefaults_ != nullptr) return userDefaults_;
  if (fileUserDefaults_ == nullptr) fileUserDefaults_ = new kovo::host::FileUserDefaults;
  return fileUserDefaults_;
}

// Reads a key in either layout; an item of the older layout (key in the generic attribute, value
// as the account) is converted to the current one on the way, the outcome not reported.
std::string SecureStorageManager::Read(const char* name, const std::string& accessGroup) {
  if (Missing(name)) return std::string();
  kovo::host::Keychain* keychain = GetKeychain();
  std::lock_guard<std::mutex> lock(storeMutex_);
  std::string account;
  if (keychain->FindByGeneric(bundleIdentifier_, name, accessGroup, &account) == kovo::host::kKeychainSuccess) {
    // An older item with generic "token" and account "abc" becomes one with account "token" and
    // data "abc". If the conversion fails the value is still returned, and the next read tries
    // again.
    keychain->ConvertGeneric(bundleIdentifier_, name, account, accessGroup, name, account);
    return account;
  }
  std::string value;
  if (keychain->Get(bundleIdentifier_, name, accessGroup, &value) != kovo::host::kKeychainSuccess) return std::string();
  return value;
}

std::string SecureStorageManager::GetValue(const char* name) { return Read(name, std::string()); }

std::string SecureStorageManager::GetSharedValue(const char* name) { return Read(name, sharedAccessGroup_); }

int SecureStorageManager::SetValue(const char* name, const char* text) {
  // Empty text is a valid value; only a null one is refused.
  if (Missing(name) || text == nullptr) return 2;
  kovo::host::Keychain* keychain = GetKeychain();
  // One writer at a time: each step reads and rewrites the store.
  std::lock_guard<std::mutex> lock(storeMutex_);
  std::string account;
  if (keychain->FindByGeneric(bundleIdentifier_, name, "", &account) == kovo::host::kKeychainSuccess) {
    // The new text is passed instead of the old account, so conversion and update are a single
    // step.
    const int32_t converted = keychain->ConvertGeneric(bundleIdentifier_, name, account, "", name, text);
    if (converted == kovo::host::kKeychainSuccess) return 0;
    if (converted != kovo::host::kKeychainDuplicateItem) return 5;
    // The key also has an item of the current layout: it takes the value, the older one goes.
    if (keychain->DeleteByGeneric(bundleIdentifier_, name, "") != kovo::host::kKeychainSuccess) return 5;
  }
  // Called without an output, Get serves as an existence test that chooses between Update and Add.
  if (keychain->Get(bundleIdentifier_, name, "", nullptr) == kovo::host::kKeychainSuccess) {
    return keychain->Update(bundleIdentifier_, name, "", text) == kovo::host::kKeychainSuccess ? 0 : 5;
  }
  return keychain->Add(bundleIdentifier_, name, "", text) == kovo::host::kKeychainSuccess ? 0 : 3;
}

int SecureStorageManager::DeleteValue(const char* name) {
  if (Missing(name)) return 2;
  kovo::host::Keychain* keychain = GetKeychain();
  std::lock_guard<std::mutex> lock(storeMutex_);
  // Both layouts go: a deleted secret must not stay readable in the other one.
  bool deleted = false;
  bool remains = false;
  // The second layout is tried even if the first fails. Older deleted and current not found gives
  // 0; neither found gives 4; one deleted and the other failing also gives 4.
  for (int layout = 0; layout < 2; ++layout) {
    const int32_t result = layout == 0 ? keychain->DeleteByGeneric(bundleIdentifier_, name, "")
                                       : keychain->Delete(bundleIdentifier_, name, "");
    deleted = deleted || result == kovo::host::kKeychainSuccess;
    remains = remains || (result != kovo::host::kKeychainSuccess && result != kovo::host::kKeychainItemNotFound);
  }
  return deleted && !remains ? 0 : 4;
}

std::string SecureStorageManager::GetUserDefault(const char* name) {
  if (Missing(name)) return std::string();
  return UserDefaultsStore()->Get(name);
}

int SecureStorageManager::SetUserDefault(const char* name, const char* text) {
  if (Missing(name) || text == nullptr) return 2;
  kovo::host::UserDefaults* defaults = UserDefaultsStore();
  defaults->Set(name, text);
  // A result of 1 does not undo the Set above.
  return defaults->Synchronize() ? 0 : 1;
}

int SecureStorageManager::SetUserDefaults(const std::vector<std::pair<std::string, std::string>>& values) {
  // All names are checked before anything is set: for {"a", "1"}, {"", "2"} the result is 2 and
  // "a" is not stored. If a name occurs twice, the later text is set last.
  for (const auto& [name, text] : values) {
    if (name.empty()) return 2;
  }
  kovo::host::UserDefaults* defaults = UserDefaultsStore();
  for (const auto& [name, text] : values) defaults->Set(name, text);
  return defaults->Synchronize() ? 0 : 1;
}

int SecureStorageManager::RemoveUserDefault(const char* name) {
  if (Missing(name)) return 2;
  kovo::host::UserDefaults* defaults = UserDefaultsStore();
  defaults->Remove(name);
  return defaults->Synchronize() ? 0 : 1;
}

}  // namespace ostrum
