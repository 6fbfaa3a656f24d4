#include "libs/ostrum/source/secure_storage_manager.h"

#include <cstdlib>

#include "source/platform/host/keychain.h"

namespace ostrum {
namespace {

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
  static SecureStorageManager* instance = new SecureStorageManager;
  return instance;
}

void SecureStorageManager::Attach(kovo::host::Keychain* keychain, kovo::host::UserDefaults* userDefaults) {
  std::lock_guard<std::mutex> lock(mutex_);
  keychain_ = keychain;
  userDefaults_ = userDefaults;
}

kovo::host::Keychain* SecureStorageManager::GetKeychain() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (keychain_ != nullptr) return keychain_;
  if (fileKeychain_ == nullptr) fileKeychain_ = new kovo::host::FileKeychain;
  return fileKeychain_;
}

kovo::host::UserDefaults* SecureStorageManager::UserDefaultsStore() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (userDefaults_ != nullptr) return userDefaults_;
  if (fileUserDefaults_ == nullptr) fileUserDefaults_ = new kovo::host::FileUserDefaults;
  return fileUserDefaults_;
}

std::string SecureStorageManager::GetValue(const char* name) {
  if (Missing(name)) return std::string();
  std::string value;
  if (GetKeychain()->Get(bundleIdentifier_, name, "", &value) != kovo::host::kKeychainSuccess) return std::string();
  return value;
}

std::string SecureStorageManager::GetSharedValue(const char* name) {
  if (Missing(name)) return std::string();
  std::string value;
  if (GetKeychain()->Get(bundleIdentifier_, name, sharedAccessGroup_, &value) != kovo::host::kKeychainSuccess) {
    return std::string();
  }
  return value;
}

int SecureStorageManager::SetValue(const char* name, const char* text) {
  if (Missing(name) || text == nullptr) return 2;
  kovo::host::Keychain* keychain = GetKeychain();
  const int32_t found = keychain->Get(bundleIdentifier_, name, "", nullptr);
  if (found == kovo::host::kKeychainSuccess) {
    return keychain->Update(bundleIdentifier_, name, "", text) == kovo::host::kKeychainSuccess ? 0 : 5;
  }
  return keychain->Add(bundleIdentifier_, name, "", text) == kovo::host::kKeychainSuccess ? 0 : 3;
}

int SecureStorageManager::DeleteValue(const char* name) {
  if (Missing(name)) return 2;
  return GetKeychain()->Delete(bundleIdentifier_, name, "") == kovo::host::kKeychainSuccess ? 0 : 4;
}

std::string SecureStorageManager::GetUserDefault(const char* name) {
  if (Missing(name)) return std::string();
  return UserDefaultsStore()->Get(name);
}

int SecureStorageManager::SetUserDefault(const char* name, const char* text) {
  if (Missing(name) || text == nullptr) return 2;
  kovo::host::UserDefaults* defaults = UserDefaultsStore();
  defaults->Set(name, text);
  return defaults->Synchronize() ? 0 : 1;
}

int SecureStorageManager::SetUserDefaults(const std::vector<std::pair<std::string, std::string>>& values) {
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
