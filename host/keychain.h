#pragma once

// The device's secure item store and the application's user defaults, as the online client sees
// them. The keychain holds generic-password items found by service, account and access group; the
// user defaults are a text map. Each has a file implementation for the running program and a
// scriptable in-memory one for tests that can fail chosen calls.
//
// Settings (environment, read when the file implementations are made):
//   KOVO_KEYCHAIN_DIR        folder of the record tables (default: "<documents folder>-keychain")
//   KOVO_SHARED_KEYCHAIN     record table of the shared access group, only read (default: none)
//   KOVO_USER_DEFAULTS_FILE  file of the user defaults (default: "<documents folder>user_defaults.txt")

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace kovo::host {

inline constexpr char kKeychainDirVariable[] = "KOVO_KEYCHAIN_DIR";
inline constexpr char kSharedKeychainVariable[] = "KOVO_SHARED_KEYCHAIN";
inline constexpr char kUserDefaultsFileVariable[] = "KOVO_USER_DEFAULTS_FILE";

// Result codes of the keychain, as the platform's security framework numbers them.
enum KeychainStatus : int32_t {
  kKeychainSuccess = 0,
  kKeychainIoError = -36,
  kKeychainParameterError = -50,
  kKeychainDuplicateItem = -25299,
  kKeychainItemNotFound = -25300,
};

// An empty access group names the application's own items.
class Keychain {
 public:
  virtual ~Keychain() = default;
  virtual int32_t Get(const std::string& service, const std::string& account, const std::string& accessGroup,
                      std::string* value) = 0;
  // kKeychainDuplicateItem when the item exists.
  virtual int32_t Add(const std::string& service, const std::string& account, const std::string& accessGroup,
                      const std::string& value) = 0;
  // kKeychainItemNotFound when the item is missing.
  virtual int32_t Update(const std::string& service, const std::string& account, const std::string& accessGroup,
                         const std::string& value) = 0;
  virtual int32_t Delete(const std::string& service, const std::string& account, const std::string& accessGroup) = 0;

  // The generic attribute of an item: absent on an added item, empty after Update. An older
  // layout of the online client's storage keeps its key there and the value in the account.
  // The account of the first item of the service whose generic attribute is `generic`.
  virtual int32_t FindByGeneric(const std::string& service, const std::string& generic,
                                const std::string& accessGroup, std::string* account) = 0;
  // Rewrites the item {service, generic, account} as {service, newAccount, value} with an empty
  // generic attribute; kKeychainDuplicateItem when newAccount names another item.
  virtual int32_t ConvertGeneric(const std::string& service, const std::string& generic, const std::string& account,
                                 const std::string& accessGroup, const std::string& newAccount,
                                 const std::string& value) = 0;
  virtual int32_t DeleteByGeneric(const std::string& service, const std::string& generic,
                                  const std::string& accessGroup) = 0;
};

// One item: its value and its generic attribute.
struct KeychainItem {
  std::string value;
  bool hasGeneric = false;
  std::string generic;
};

class UserDefaults {
 public:
  virtual ~UserDefaults() = default;
  // Empty when absent or unreadable.
  virtual std::string Get(const std::string& name) = 0;
  virtual void Set(const std::string& name, const std::string& value) = 0;
  virtual void Remove(const std::string& name) = 0;
  // Makes the changes durable; false when they could not be written.
  virtual bool Synchronize() = 0;
};

// One record table per access group in a folder of mode 0700, files of mode 0600, each change
// written atomically. The shared access group's table is only read; writes to it are refused.
class FileKeychain : public Keychain {
 public:
  // Folder and shared table from the settings.
  FileKeychain();
  FileKeychain(std::string folder, std::string sharedTable, std::string sharedGroup);

  int32_t Get(const std::string& service, const std::string& account, const std::string& accessGroup,
              std::string* value) override;
  int32_t Add(const std::string& service, const std::string& account, const std::string& accessGroup,
              const std::string& value) override;
  int32_t Update(const std::string& service, const std::string& account, const std::string& accessGroup,
                 const std::string& value) override;
  int32_t Delete(const std::string& service, const std::string& account, const std::string& accessGroup) override;
  int32_t FindByGeneric(const std::string& service, const std::string& generic, const std::string& accessGroup,
                        std::string* account) override;
  int32_t ConvertGeneric(const std::string& service, const std::string& generic, const std::string& account,
                         const std::string& accessGroup, const std::string& newAccount,
                         const std::string& value) override;
  int32_t DeleteByGeneric(const std::string& service, const std::string& generic,
                          const std::string& accessGroup) override;

  // The file that holds an access group's items ("" when the group has none).
  std::string TablePath(const std::string& accessGroup) const;
  const std::string& GetSharedGroup() const { return sharedGroup_; }

 private:
  using Table = std::map<std::pair<std::string, std::string>, KeychainItem>;
  // Each read-modify-write holds the instance's mutex and an advisory lock of the folder's lock
  // file, so that other instances and other processes do not lose each other's changes.
  class FolderLock;
  bool Load(const std::string& accessGroup, Table& table, int32_t& status);
  int32_t Store(const std::string& accessGroup, const Table& table);

  std::mutex mutex_;
  std::string folder_;
  std::string sharedTable_;
  std::string sharedGroup_;
};

// The user defaults in one atomically written file of mode 0600; changes are kept in memory until
// Synchronize.
class FileUserDefaults : public UserDefaults {
 public:
  FileUserDefaults();
  explicit FileUserDefaults(std::string path);

  std::string Get(const std::string& name) override;
  void Set(const std::string& name, const std::string& value) override;
  void Remove(const std::string& name) override;
  bool Synchronize() override;
  const std::string& GetPath() const { return path_; }

 private:
  void LoadOnce();

  std::mutex mutex_;
  std::string path_;
  bool loaded_ = false;
  std::map<std::string, std::string> values_;
};

// Items in memory. A failing call answers kKeychainIoError and changes nothing.
class ScriptedKeychain : public Keychain {
 public:
  enum Call { kGet = 0, kAdd = 1, kUpdate = 2, kDelete = 3, kCallCount = 4 };

  int32_t Get(const std::string& service, const std::string& account, const std::string& accessGroup,
              std::string* value) override;
  int32_t Add(const std::string& service, const std::string& account, const std::string& accessGroup,
              const std::string& value) override;
  int32_t Update(const std::string& service, const std::string& account, const std::string& accessGroup,
                 const std::string& value) override;
  int32_t Delete(const std::string& service, const std::string& account, const std::string& accessGroup) override;
  // Count as Get, Update and Delete.
  int32_t FindByGeneric(const std::string& service, const std::string& generic, const std::string& accessGroup,
                        std::string* account) override;
  int32_t ConvertGeneric(const std::string& service, const std::string& generic, const std::string& account,
                         const std::string& accessGroup, const std::string& newAccount,
                         const std::string& value) override;
  int32_t DeleteByGeneric(const std::string& service, const std::string& generic,
                          const std::string& accessGroup) override;

  void FailCalls(Call call, bool fail) { failing_[call] = fail; }
  void Put(const std::string& service, const std::string& account, const std::string& accessGroup,
           const std::string& value);
  // An item of the older layout: the key in the generic attribute, the value as the account.
  void PutOlder(const std::string& service, const std::string& key, const std::string& accessGroup,
                const std::string& value);
  // The keys of the service's items in the older layout (their generic attributes, when not empty).
  std::map<std::string, std::string> PeekOlder(const std::string& service, const std::string& accessGroup) const;
  // Empty when absent.
  std::string Peek(const std::string& service, const std::string& account, const std::string& accessGroup) const;
  // Forgets the items, the failures and the counts.
  void Reset();
  void Clear() { items_.clear(); }
  // Calls of each kind so far, failed ones included.
  int GetCallCount(Call call) const { return calls_[call]; }
  int GetTotalCallCount() const { return calls_[0] + calls_[1] + calls_[2] + calls_[3]; }

 private:
  using Key = std::tuple<std::string, std::string, std::string>;
  bool Enter(Call call);

  mutable std::mutex mutex_;
  std::map<Key, KeychainItem> items_;
  bool failing_[kCallCount] = {};
  int calls_[kCallCount] = {};
};

class ScriptedUserDefaults : public UserDefaults {
 public:
  std::string Get(const std::string& name) override;
  void Set(const std::string& name, const std::string& value) override;
  void Remove(const std::string& name) override;
  bool Synchronize() override;

  bool Has(const std::string& name) const;
  void Clear() { values_.clear(); }
  int GetCallCount() const { return calls_; }
  void FailSynchronize(bool fail) { failSynchronize_ = fail; }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> values_;
  int calls_ = 0;
  bool failSynchronize_ = false;
};

// Record table text: one item per line, fields separated by tabs, "%", tab and line breaks escaped
// as "%" and two hexadecimal digits. Lines that do not parse are skipped.
std::string EscapeRecordField(const std::string& field);
bool UnescapeRecordField(const std::string& text, std::string& out);

}  // namespace kovo::host
