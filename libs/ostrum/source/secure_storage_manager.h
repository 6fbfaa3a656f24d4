#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kovo::host {
class Keychain;
class UserDefaults;
}

// Short secrets in the keychain: generic-password items of the bundle identifier, the key as the
// account and the value as the data; items of an older layout (the key in the generic attribute,
// the value as the account) are read and converted. Values of the access group shared by the
// maker's games are only read. Beside them, the user defaults. Over the host's stores.
//
// Settings (environment, read on first use):
//   KOVO_BUNDLE_IDENTIFIER   service of the application's items (default "com.kovo.racer")
//   KOVO_SHARED_ACCESS_GROUP access group shared by the maker's games (default "shared")
namespace ostrum {

inline constexpr char kBundleIdentifierVariable[] = "KOVO_BUNDLE_IDENTIFIER";
inline constexpr char kSharedAccessGroupVariable[] = "KOVO_SHARED_ACCESS_GROUP";
inline constexpr char kDefaultBundleIdentifier[] = "com.kovo.racer";
inline constexpr char kDefaultSharedAccessGroup[] = "shared";

class SecureStorageManager {
 public:
  static SecureStorageManager* GetInstance();

  // The stores to use from now on (not owned; null returns to the file stores of the host).
  void Attach(kovo::host::Keychain* keychain, kovo::host::UserDefaults* userDefaults);

  // Empty when absent, unreadable or when the name is null or empty.
  std::string GetValue(const char* name);
  std::string GetSharedValue(const char* name);
  // 0 stored, 2 missing name or text, 3 the item could not be added, 5 it could not be updated.
  // An item of the older layout is converted and takes the value.
  int SetValue(const char* name, const char* text);
  // Deletes the key's items of both layouts: 0 when one was deleted and none remains, 2 missing
  // name, 4 nothing to delete or an item could not be deleted.
  int DeleteValue(const char* name);

  std::string GetUserDefault(const char* name);
  // 0 stored and synchronised, 1 no user defaults (or they could not be written), 2 missing name or text.
  int SetUserDefault(const char* name, const char* text);
  // Several texts stored with one synchronisation, so that they become durable together; codes as above.
  int SetUserDefaults(const std::vector<std::pair<std::string, std::string>>& values);
  // 0 removed and synchronised, 1 no user defaults, 2 missing name.
  int RemoveUserDefault(const char* name);

  kovo::host::Keychain* GetKeychain();
  const std::string& GetBundleIdentifier() const { return bundleIdentifier_; }
  const std::string& GetSharedAccessGroup() const { return sharedAccessGroup_; }

 private:
  SecureStorageManager();
  kovo::host::UserDefaults* UserDefaultsStore();
  std::string Read(const char* name, const std::string& accessGroup);

  std::mutex mutex_;
  // Serialises the operations on the keychain (each is a read-modify-write of the store).
  std::mutex storeMutex_;
  kovo::host::Keychain* keychain_ = nullptr;
  kovo::host::UserDefaults* userDefaults_ = nullptr;
  kovo::host::Keychain* fileKeychain_ = nullptr;
  kovo::host::UserDefaults* fileUserDefaults_ = nullptr;
  std::string bundleIdentifier_;
  std::string sharedAccessGroup_;
};

}  // namespace ostrum
