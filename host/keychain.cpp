/*
 * Keeps secure items and user defaults, each in a form stored in files and a scripted form held in
 * memory. The file keychain holds no items between calls: a call takes the mutex and the folder
 * lock, loads the access group's table, works on that copy and, to change it, writes the whole
 * table back. The file defaults instead load once, then change only memory until Synchronize
 * writes them. Both file formats are lines of tab-separated fields, escaped so that a field cannot
 * hold a separator. The scripted forms count calls and can be set to fail.
 */
#include "host/keychain.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "host/atomic_write.h"
#include "host/host_log.h"
#include "host/regular_file.h"
#include "host/system_info.h"

namespace kovo::host {
namespace {

constexpr mode_t kFolderPermissions = 0700;
constexpr char kTableExtension[] = ".keychain";
constexpr char kApplicationTable[] = "application";

std::string Setting(const char* variable) {
  const char* value = std::getenv(variable);
  return value == nullptr ? std::string() : std::string(value);
}

// The folder stands beside the documents folder, not in it: "/x/docs/" gives "/x/docs-keychain".
// With the trailing slash left on, the result would be a folder "-keychain" inside the documents.
std::string DefaultKeychainFolder() {
  std::string documents = platform::GetDocumentsPath();
  while (documents.size() > 1 && documents.back() == '/') documents.pop_back();
  return documents + "-keychain";
}

// Gives one field more than there are tabs, empty ones included, so an empty line gives one empty
// field. A trailing empty field must be kept, since it marks a keychain item whose generic
// attribute is present but empty.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// The largest keychain table or defaults file read or written: far more than the game keeps.
constexpr int64_t kMaxFileBytes = 16 << 20;

// Reads a whole plain file of at most kMaxFileBytes; false when it cannot be read (missing counts
// as empty for the callers that say so). What is refused is said.
bool ReadWholeFile(const std::string& path, std::string& out, bool& missing) {
  RegularFileError error;
  missing = false;
  if (ReadRegularFile(path.c_str(), kMaxFileBytes, &out, &error)) return true;
  // Lets callers tell a file that does not exist yet from one that is there but cannot be read;
  // Load treats the first as an empty table and the second as an error.
  missing = error.refusal == FileRefusal::kMissing;
  if (IsFirstRefusal(path, error)) LogFormat("keychain: %s %s; it is not read", path.c_str(), DescribeRefusal(error).c_str());
  return false;
}

// Makes the folder (and its parents) when missing, then gives it mode 0700.
bool MakePrivateFolder(const std::string& folder) {
  // Goes through the path one parent at a time, since mkdir makes a single level: "/a/b" tries
  // "/a", then, with no slash left, the whole path. The search starts at 1 to pass over a leading
  // slash.
  for (size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), kFolderPermissions) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  // mkdir's mode is reduced by the umask and does not touch a folder that was already there; chmod
  // sets the exact mode in both cases.
  return ::chmod(folder.c_str(), kFolderPermissions) == 0;
}

// Keeps the lines whose field count lies between fieldCount and maxFieldCount; with maxFieldCount
// left at 0 the count must equal fieldCount. Lines with another count or a broken escape are
// passed over and the rest still read, so the answer is always true.
bool ParseLines(const std::string& text, size_t fieldCount, std::vector<std::vector<std::string>>& rows,
                size_t maxFieldCount = 0) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields = SplitTabs(line);
    if (fields.size() < fieldCount || fields.size() > std::max(fieldCount, maxFieldCount)) continue;
    bool readable = true;
    for (std::string& field : fields) {
      std::string plain;
      readable = readable && UnescapeRecordField(field, plain);
      field = plain;
    }
    if (readable) rows.push_back(std::move(fields));
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Turns the percent sign and the separators into "%" and two hex digits: a tab, byte 9, becomes
// "%09" and a line feed "%0A". The percent sign must be escaped too, as "%25", or a field holding
// the text "%09" would come back as a tab. Other bytes pass unchanged.
std::string EscapeRecordField(const std::string& field) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(field.size());
  for (const char c : field) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// Undoes EscapeRecordField: "%0A" gives 0 * 16 + 10 = 10, a line feed. A percent sign without two
// hex digits after it answers false, and out then holds only the part before it.
bool UnescapeRecordField(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

// ---- FileKeychain

FileKeychain::FileKeychain()
    : FileKeychain(Setting(kKeychainDirVariable).empty() ? DefaultKeychainFolder() : Setting(kKeychainDirVariable),
                   Setting(kSharedKeychainVariable), "shared") {}

FileKeychain::FileKeychain(std::string folder, std::string sharedTable, std::string sharedGroup)
    : folder_(std::move(folder)), sharedTable_(std::move(sharedTable)), sharedGroup_(std::move(sharedGroup)) {}

// An advisory lock of the folder's lock file for one read-modify-write (shared for reads). The
// shared access group's table lives elsewhere and is only read: nothing to lock for it.
class FileKeychain::FolderLock {
 public:
  // A writer makes the folder first, since O_CREAT makes the lock file but not its folder. A
  // reader makes no folder; where there is none the open fails, fd_ stays -1 and the destructor
  // has nothing to release.
  FolderLock(const std::string& folder, bool exclusive) {
    if (exclusive) MakePrivateFolder(folder);
    fd_ = ::open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
  }
  ~FolderLock() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

// An empty group means the application's own table and is tested first. The shared group gives the
// path passed to the constructor, which may be empty; Load takes that as an empty table. A group
// "a-b" gives "group_a_b.keychain"; the prefix keeps a group called "application" off the
// application's own file.
std::string FileKeychain::TablePath(const std::string& accessGroup) const {
  if (accessGroup.empty()) return folder_ + "/" + kApplicationTable + kTableExtension;
  if (accessGroup == sharedGroup_) return sharedTable_;
  // Other groups of the application: a file name made only of the group's safe characters.
  std::string name;
  for (const char c : accessGroup) name += (std::isalnum(static_cast<unsigned char>(c)) || c == '.') ? c : '_';
  return folder_ + "/group_" + name + kTableExtension;
}

// Fills table with the group's items. No path or no file gives an empty table and success, so a
// first Add can start from nothing. Another read failure answers false with the I/O status, and
// callers return at once, so a table that could not be read is not overwritten by Store.
bool FileKeychain::Load(const std::string& accessGroup, Table& table, int32_t& status) {
  table.clear();
  status = kKeychainSuccess;
  const std::string path = TablePath(accessGroup);
  if (path.empty()) return true;
  std::string text;
  bool missing = false;
  if (!ReadWholeFile(path, text, missing)) {
    if (missing) return true;
    status = kKeychainIoError;
    return false;
  }
  std::vector<std::vector<std::string>> rows;
  // service, account, value and, when the item has one, its generic attribute.
  ParseLines(text, 3, rows, 4);
  for (auto& row : rows) {
    KeychainItem& item = table[{row[0], row[1]}];
    item.value = row[2];
    // The number of fields carries the flag: a row ending in a tab after its value has an empty
    // fourth field and gets hasGeneric with an empty generic; a row of three fields has none.
    item.hasGeneric = row.size() == 4;
    if (item.hasGeneric) item.generic = row[3];
  }
  return true;
}

// Writes the whole table, so callers must pass everything Load gave them plus their change, under
// the exclusive folder lock. The shared group is refused, as its table is only read here.
int32_t FileKeychain::Store(const std::string& accessGroup, const Table& table) {
  if (!accessGroup.empty() && accessGroup == sharedGroup_) return kKeychainParameterError;
  if (!MakePrivateFolder(folder_)) return kKeychainIoError;
  std::string text;
  for (const auto& [key, item] : table) {
    text += EscapeRecordField(key.first) + '\t' + EscapeRecordField(key.second) + '\t' + EscapeRecordField(item.value);
    if (item.hasGeneric) text += '\t' + EscapeRecordField(item.generic);
    text += '\n';
  }
  const std::string path = TablePath(accessGroup);
  // The limit is the one reading applies, taken after escaping, so a table too large to load again
  // is refused and the old file stays.
  if (static_cast<int64_t>(text.size()) > kMaxFileBytes) return kKeychainIoError;
  if (!WriteFileAtomically(path.c_str(), text.data(), text.size(), nullptr)) return kKeychainIoError;
  return kKeychainSuccess;
}

int32_t FileKeychain::Get(const std::string& service, const std::string& account, const std::string& accessGroup,
                          std::string* value) {
  // The mutex orders the threads using this object, the folder lock other objects and processes.
  // The folder lock is declared second and so released first.
  std::lock_guard<std::mutex> lock(mutex_);
  FolderLock folderLock(folder_, false);
  Table table;
  int32_t status;
  if (!Load(accessGroup, table, status)) return status;
  const auto found = table.find({service, account});
  if (found == table.end()) return kKeychainItemNotFound;
  if (value != nullptr) *value = found->second.value;
  return kKeychainSuccess;
}

int32_t FileKeychain::Add(const std::string& service, const std::string& account, const std::string& accessGroup,
                          const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  FolderLock folderLock(folder_, true);
  Table table;
  int32_t status;
  if (!Load(accessGroup, table, status)) return status;
  if (table.count({service, account}) != 0) return kKeychainDuplicateItem;
  table[{service, account}].value = value;
  return Store(accessGroup, table);
}

int32_t FileKeychain::Update(const std::string& service, const std::string& account, const std::string& accessGroup,
                             const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  FolderLock folderLock(folder_, true);
  Table table;
  int32_t status;
  if (!Load(accessGroup, table, status)) return status;
  const auto found = table.find({service, account});
  if (found == table.end()) return kKeychainItemNotFound;
  found->second.value = value;
  // The item now has a generic attribute, but an empty one, which FindGeneric does not match; an
  // updated item can thus no longer be found or deleted by its former attribute.
  found->second.hasGeneric = true;
  found->second.generic.clear();
  return Store(accessGroup, table);
}

int32_t FileKeychain::Delete(const std::string& service, const std::string& account, const std::string& accessGroup) {
  std::lock_guard<std::mutex> lock(mutex_);
  FolderLock folderLock(folder_, true);
  Table table;
  int32_t status;
  if (!Load(accessGroup, table, status)) return status;
  if (table.erase({service, account}) == 0) return kKeychainItemNotFound;
  return Store(accessGroup, table);
}

namespace {

// The first item of the service whose generic attribute is `generic` (never an empty one).
template <typename Table, typename KeyOf>
auto FindGeneric(Table& table, const std::string& service, const std::string& generic, KeyOf serviceOf) {
  for (auto it = table.begin(); it != table.end(); ++it) {
    // serviceOf takes the service out of the key, so the scan does not depend on the key's layout.
    // The table's own order decides which of several matches comes first.
    if (serviceOf(it->first) == service && it->second.hasGeneric && !generic.empty() && it->second.generic == generic) {
      return it;
    }
  }
  return table.end();
}

}  // namespace

int32_t FileKeychain::FindByGeneric(const std::string& service, const std::string& generic,
                                    const std::string& accessGroup, std::string* account) {
  std::lock_guard<std::mutex> lock(mutex_);
  FolderLock folderLock(folder_, false);
  Table table;
  int32_t status;
  if (!Load(accessGroup, table, status)) return status;
  const auto found = FindGeneric(table, service, generic, [](const auto& key) { return key.first; });
  if (found == table.end()) return kKeychainItemNotFound;
  if (account != nullptr) *account = found->first.second;
  return kKeychainSuccess;
}

// Moves an item to a new account with a new value and an empty generic attribute. The item must
// still have the given account and a matching attribute, else it is not found. Removal and
// insertion happen in the loaded copy and reach the file in one Store, so a failure before that
// leaves the file as it was.
int32_t FileKeychain::ConvertGeneric(const std::string& service, const std::string& generic,
                                     const std::string& account, const std::string& accessGroup,
                                     const std::string& newAccount, const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  FolderLock folderLock(folder_, true);
  Table table;
  int32_t status;
  if (!Load(accessGroup, table, status)) return status;
  const auto found = table.find({service, account});
  if (found == table.end() || !found->second.hasGeneric || found->second.generic != generic) {
    return kKeychainItemNotFound;
  }
  // Tested before anything is erased. When the account stays the same, the item itself would count
  // as the duplicate, so the test is skipped.
  if (newAccount != account && table.count({service, newAccount}) != 0) return kKeychainDuplicateItem;
  table.erase(found);
  KeychainItem& item = table[{service, newAccount}];
  item.value = value;
  item.hasGeneric = true;
  item.generic.clear();
  return Store(accessGroup, table);
}

int32_t FileKeychain::DeleteByGeneric(const std::string& service, const std::string& generic,
                                      const std::string& accessGroup) {
  std::lock_guard<std::mutex> lock(mutex_);
  FolderLock folderLock(folder_, true);
  Table table;
  int32_t status;
  if (!Load(accessGroup, table, status)) return status;
  const auto found = FindGeneric(table, service, generic, [](const auto& key) { return key.first; });
  if (found == table.end()) return kKeychainItemNotFound;
  table.erase(found);
  return Store(accessGroup, table);
}

// ---- FileUserDefaults

FileUserDefaults::FileUserDefaults()
    : FileUserDefaults(Setting(kUserDefaultsFileVariable).empty()
                           ? std::string(platform::GetDocumentsPath()) + "user_defaults.txt"
                           : Setting(kUserDefaultsFileVariable)) {}

FileUserDefaults::FileUserDefaults(std::string path) : path_(std::move(path)) {}

// Callers hold mutex_. The flag is set before the read, so the file is tried once in the object's
// life, and later changes to it by others are not seen.
void FileUserDefaults::LoadOnce() {
  if (loaded_) return;
  loaded_ = true;
  std::string text;
  bool missing = false;
  if (!ReadWholeFile(path_, text, missing)) return;
  std::vector<std::vector<std::string>> rows;
  ParseLines(text, 2, rows);
  for (auto& row : rows) values_[row[0]] = row[1];
}

std::string FileUserDefaults::Get(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  LoadOnce();
  const auto found = values_.find(name);
  return found == values_.end() ? std::string() : found->second;
}

// Changes only the copy in memory; the value reaches the file with the next Synchronize.
void FileUserDefaults::Set(const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  LoadOnce();
  values_[name] = value;
}

void FileUserDefaults::Remove(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  LoadOnce();
  values_.erase(name);
}

bool FileUserDefaults::Synchronize() {
  std::lock_guard<std::mutex> lock(mutex_);
  LoadOnce();
  std::string text;
  for (const auto& [name, value] : values_) text += EscapeRecordField(name) + '\t' + EscapeRecordField(value) + '\n';
  if (static_cast<int64_t>(text.size()) > kMaxFileBytes) return false;
  return WriteFileAtomically(path_.c_str(), text.data(), text.size(), nullptr);
}

// ---- ScriptedKeychain

bool ScriptedKeychain::Enter(Call call) {
  // Called with mutex_ held. The call is counted even when it is set to fail, and callers return
  // before touching the items when the answer is false.
  ++calls_[call];
  return !failing_[call];
}

int32_t ScriptedKeychain::Get(const std::string& service, const std::string& account, const std::string& accessGroup,
                              std::string* value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Enter(kGet)) return kKeychainIoError;
  const auto found = items_.find({service, account, accessGroup});
  if (found == items_.end()) return kKeychainItemNotFound;
  if (value != nullptr) *value = found->second.value;
  return kKeychainSuccess;
}

int32_t ScriptedKeychain::Add(const std::string& service, const std::string& account, const std::string& accessGroup,
                              const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Enter(kAdd)) return kKeychainIoError;
  if (!items_.emplace(Key{service, account, accessGroup}, KeychainItem{value, false, std::string()}).second) {
    return kKeychainDuplicateItem;
  }
  return kKeychainSuccess;
}

int32_t ScriptedKeychain::Update(const std::string& service, const std::string& account,
                                 const std::string& accessGroup, const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Enter(kUpdate)) return kKeychainIoError;
  const auto found = items_.find({service, account, accessGroup});
  if (found == items_.end()) return kKeychainItemNotFound;
  found->second = KeychainItem{value, true, std::string()};
  return kKeychainSuccess;
}

int32_t ScriptedKeychain::Delete(const std::string& service, const std::string& account,
                                 const std::string& accessGroup) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Enter(kDelete)) return kKeychainIoError;
  return items_.erase({service, account, accessGroup}) == 0 ? kKeychainItemNotFound : kKeychainSuccess;
}

int32_t ScriptedKeychain::FindByGeneric(const std::string& service, const std::string& generic,
                                        const std::string& accessGroup, std::string* account) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Counted and failed as a Get, having no kind of its own; likewise ConvertGeneric goes as an
  // Update and DeleteByGeneric as a Delete.
  if (!Enter(kGet)) return kKeychainIoError;
  for (const auto& [key, item] : items_) {
    if (std::get<0>(key) == service && std::get<2>(key) == accessGroup && item.hasGeneric && !generic.empty() &&
        item.generic == generic) {
      if (account != nullptr) *account = std::get<1>(key);
      return kKeychainSuccess;
    }
  }
  return kKeychainItemNotFound;
}

int32_t ScriptedKeychain::ConvertGeneric(const std::string& service, const std::string& generic,
                                         const std::string& account, const std::string& accessGroup,
                                         const std::string& newAccount, const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Enter(kUpdate)) return kKeychainIoError;
  const auto found = items_.find({service, account, accessGroup});
  if (found == items_.end() || !found->second.hasGeneric || found->second.generic != generic) {
    return kKeychainItemNotFound;
  }
  if (newAccount != account && items_.count({service, newAccount, accessGroup}) != 0) return kKeychainDuplicateItem;
  // Erased before the insertion: with an unchanged account both are the same entry, and erasing
  // last would drop the new item.
  items_.erase(found);
  items_[{service, newAccount, accessGroup}] = KeychainItem{value, true, std::string()};
  return kKeychainSuccess;
}

int32_t ScriptedKeychain::DeleteByGeneric(const std::string& service, const std::string& generic,
                                          const std::string& accessGroup) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Enter(kDelete)) return kKeychainIoError;
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (std::get<0>(it->first) == service && std::get<2>(it->first) == accessGroup && it->second.hasGeneric &&
        !generic.empty() && it->second.generic == generic) {
      items_.erase(it);
      return kKeychainSuccess;
    }
  }
  return kKeychainItemNotFound;
}

// Stores an item laid out the older way: the key is the generic attribute and the value sits in
// the account, with the item's own value empty. After PutOlder("s", "k", "g", "v"),
// FindByGeneric("s", "k", "g") gives the account "v". It is not counted and ignores set failures.
void ScriptedKeychain::PutOlder(const std::string& service, const std::string& key, const std::string& accessGroup,
                                const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  items_[{service, value, accessGroup}] = KeychainItem{std::string(), true, key};
}

std::map<std::string, std::string> ScriptedKeychain::PeekOlder(const std::string& service,
                                                               const std::string& accessGroup) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::map<std::string, std::string> older;
  for (const auto& [key, item] : items_) {
    if (std::get<0>(key) == service && std::get<2>(key) == accessGroup && item.hasGeneric && !item.generic.empty()) {
      older[item.generic] = std::get<1>(key);
    }
  }
  return older;
}

void ScriptedKeychain::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  items_.clear();
  for (int call = 0; call < kCallCount; ++call) {
    failing_[call] = false;
    calls_[call] = 0;
  }
}

// Sets or replaces an item past the counters and failures, without a generic attribute, as Add
// would make it.
void ScriptedKeychain::Put(const std::string& service, const std::string& account, const std::string& accessGroup,
                           const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  items_[{service, account, accessGroup}] = KeychainItem{value, false, std::string()};
}

std::string ScriptedKeychain::Peek(const std::string& service, const std::string& account,
                                   const std::string& accessGroup) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = items_.find({service, account, accessGroup});
  return found == items_.end() ? std::string() : found->second.value;
}

// ---- ScriptedUserDefaults

std::string ScriptedUserDefaults::Get(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++calls_;
  const auto found = values_.find(name);
  return found == values_.end() ? std::string() : found->second;
}

void ScriptedUserDefaults::Set(const std::string& name, const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++calls_;
  values_[name] = value;
}

void ScriptedUserDefaults::Remove(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++calls_;
  values_.erase(name);
}

// Nothing is written; the answer depends only on failSynchronize_.
bool ScriptedUserDefaults::Synchronize() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++calls_;
  return !failSynchronize_;
}

// Tells a name stored with an empty value from one not stored, which Get cannot, and is not
// counted in calls_.
bool ScriptedUserDefaults::Has(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_.count(name) != 0;
}

}  // namespace kovo::host
