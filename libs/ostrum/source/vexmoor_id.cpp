#include "libs/ostrum/source/vexmoor_id.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "libs/ostrum/source/XCode/x_keychain_item_wrapper.h"
#include "libs/ostrum/source/identity_lock.h"
#include "libs/ostrum/source/ostrum_log.h"
#include "libs/ostrum/source/secure_storage_manager.h"
#include "libs/zkwebtools/encoding.h"
#include "libs/zkwebtools/thread.h"

namespace ostrum {
namespace {

// The fixed identity storage key, four 32-bit words stored little-endian.
constexpr uint32_t kDefaultKeyWords[4] = {0x6F766F6Bu, 0x49554B5Au, 0xC7A1B344u, 0x5DF2019Eu};
constexpr size_t kIdentifierSize = 16;
constexpr size_t kShortestStoredPassword = 8;
constexpr size_t kRandomPasswordLength = 16;
constexpr char kPasswordAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
constexpr size_t kPasswordAlphabetSize = sizeof kPasswordAlphabet - 1;

// The process's identity, read or set only under the identity lock.
std::unique_ptr<VexmoorID>& CachedRecord() {
  static auto* cached = new std::unique_ptr<VexmoorID>;
  return *cached;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct IdentityKey {
  uint8_t bytes[16];
  IdentityKey() {
    for (int word = 0; word < 4; ++word) {
      for (int b = 0; b < 4; ++b) bytes[word * 4 + b] = static_cast<uint8_t>(kDefaultKeyWords[word] >> (8 * b));
    }
    const char* setting = std::getenv(kIdentityKeyVariable);
    if (setting == nullptr) return;
    if (std::strlen(setting) != 32) {
      Log(kLogMajor, "identity key setting ignored: it needs 32 hexadecimal digits");
      return;
    }
    uint8_t parsed[16];
    for (int i = 0; i < 16; ++i) {
      const int high = HexDigit(setting[2 * i]);
      const int low = HexDigit(setting[2 * i + 1]);
      if (high < 0 || low < 0) {
        Log(kLogMajor, "identity key setting ignored: it needs 32 hexadecimal digits");
        return;
      }
      parsed[i] = static_cast<uint8_t>(high * 16 + low);
    }
    std::memcpy(bytes, parsed, sizeof bytes);
  }
};

bool FillRandom(uint8_t* out, size_t size) {
  size_t filled = 0;
  while (filled < size) {
    const ssize_t got = ::getrandom(out + filled, size - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    filled += static_cast<size_t>(got);
  }
  return true;
}

SecureStorageManager& Storage() { return *SecureStorageManager::GetInstance(); }

// The decoded identifier of a stored text: false unless it yields at least 16 bytes.
bool DecodeIdentifier(const std::string& text, VexmoorID& record) {
  std::string bytes;
  if (text.empty() || !DecodeIdentityText(text, bytes) || bytes.size() < kIdentifierSize) return false;
  record = VexmoorID(reinterpret_cast<const uint8_t*>(bytes.data()));
  return true;
}

// A stored password is cut at its first space (the filling) or zero byte (the cipher padding).
bool DecodePassword(const std::string& text, std::string& password) {
  std::string bytes;
  if (text.empty() || !DecodeIdentityText(text, bytes)) return false;
  password = bytes.substr(0, bytes.find_first_of(std::string(" \0", 2)));
  return true;
}

// The old keychain item: identifier and service both the bundle identifier, no access group.
std::string ReadOldKeychainValue() {
  XKeychainItemWrapper wrapper(*Storage().GetKeychain());
  const std::string& bundle = Storage().GetBundleIdentifier();
  if (!wrapper.initWithIdentifier(bundle, bundle, "")) return std::string();
  return wrapper.objectForKey(XKeychainItemWrapper::kValueData);
}

void WriteOldKeychainValue(const std::string& value) {
  XKeychainItemWrapper wrapper(*Storage().GetKeychain());
  const std::string& bundle = Storage().GetBundleIdentifier();
  if (!wrapper.initWithIdentifier(bundle, bundle, "")) return;
  wrapper.setObject(value.c_str(), XKeychainItemWrapper::kValueData);
}

bool AnyIdentityTextStored() {
  return !Storage().GetValue(kIdentityItem).empty() || !Storage().GetSharedValue(kIdentityItem).empty() ||
         !Storage().GetUserDefault(kIdentityItem).empty();
}

// Before a new identity is stored over texts that did not decode, those texts are kept beside
// them: they may still open saves once the reason (another storage key, a damaged byte) is known.
void KeepUnreadableTexts() {
  for (const char* item : {kIdentityItem, kPasswordItem}) {
    const std::string aside = std::string(item) + kUnreadableSuffix;
    const std::string inKeychain = Storage().GetValue(item);
    if (!inKeychain.empty() && Storage().GetValue(aside.c_str()).empty()) Storage().SetValue(aside.c_str(), inKeychain.c_str());
    const std::string inDefaults = Storage().GetUserDefault(item);
    if (!inDefaults.empty() && Storage().GetUserDefault(aside.c_str()).empty()) {
      Storage().SetUserDefault(aside.c_str(), inDefaults.c_str());
    }
  }
}

}  // namespace

const uint8_t* GetIdentityStorageKey() {
  static const IdentityKey key;
  return key.bytes;
}

std::string EncodeIdentityText(const std::string& bytes) {
  if (bytes.empty()) return std::string();
  uint32_t padded = zkwebtools::GetXXTEAPaddedSize(static_cast<uint32_t>(bytes.size()));
  if (padded < kShortestStoredPassword) padded = kShortestStoredPassword;
  std::string cipher(padded, '\0');
  std::memcpy(cipher.data(), bytes.data(), bytes.size());
  auto* data = reinterpret_cast<uint8_t*>(cipher.data());
  if (!zkwebtools::EncryptXXTEA(data, padded, data, padded, GetIdentityStorageKey())) return std::string();
  std::string text;
  if (!zkwebtools::Base64Encode(data, padded, text, 0)) return std::string();
  return text;
}

bool DecodeIdentityText(const std::string& text, std::string& bytes) {
  bytes.clear();
  if (text.empty() || text.size() > 4096) return false;
  const uint32_t size = zkwebtools::GetBase64DecodedSize(text, false);
  if (size == 0) return false;
  std::string cipher(size, '\0');
  auto* data = reinterpret_cast<uint8_t*>(cipher.data());
  const uint32_t decoded = zkwebtools::Base64Decode(text, data, false);
  if (decoded == 0 || decoded % 4 != 0 || decoded < kShortestStoredPassword) return false;
  if (!zkwebtools::DecryptXXTEA(data, decoded, data, decoded, GetIdentityStorageKey())) return false;
  bytes.assign(cipher.data(), decoded);
  return true;
}

std::string ToPropertyListData(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string text = "<";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0 && i % 4 == 0) text += ' ';
    const auto byte = static_cast<uint8_t>(bytes[i]);
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text + ">";
}

bool ParsePropertyListData(const std::string& text, std::string& bytes) {
  bytes.clear();
  size_t begin = text.find_first_not_of(" \t\r\n");
  size_t end = text.find_last_not_of(" \t\r\n");
  if (begin == std::string::npos || text[begin] != '<' || text[end] != '>' || end == begin) return false;
  int high = -1;
  for (size_t i = begin + 1; i < end; ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (high >= 0) return false;  // a byte split by a blank
      continue;
    }
    const int digit = HexDigit(c);
    if (digit < 0) return false;
    if (high < 0) {
      high = digit;
    } else {
      bytes += static_cast<char>(high * 16 + digit);
      high = -1;
    }
  }
  return high < 0;
}

VexmoorID::VexmoorID() : kind(kKindEmpty), identifier{0, 0, 0, 0}, flag(0) {}

VexmoorID::VexmoorID(const uint8_t bytes[16]) : kind(kKindZkuid), identifier{0, 0, 0, 0}, flag(0) {
  std::memcpy(identifier, bytes, kIdentifierSize);
}

zkwebtools::Mutex& GetIdentityLock() {
  static zkwebtools::Mutex* lock = new zkwebtools::Mutex;
  return *lock;
}

void VexmoorID::ForgetCachedRecordForTesting() {
  zkwebtools::MutexLock lock(GetIdentityLock());
  CachedRecord().reset();
}

std::string VexmoorID::DerivedPassword(const VexmoorID& record) {
  std::string password;
  for (const uint32_t word : record.identifier) password += static_cast<char>('a' + word % 25);
  return password;
}

std::string VexmoorID::RandomPassword() {
  std::string password;
  // Bytes at or above the largest multiple of the alphabet's size are drawn again, so that every
  // character is equally likely.
  constexpr unsigned kLimit = 256 / kPasswordAlphabetSize * kPasswordAlphabetSize;
  while (password.size() < kRandomPasswordLength) {
    uint8_t pool[32];
    if (!FillRandom(pool, sizeof pool)) std::abort();  // no secure source: no password can be made
    for (const uint8_t byte : pool) {
      if (byte < kLimit && password.size() < kRandomPasswordLength) password += kPasswordAlphabet[byte % kPasswordAlphabetSize];
    }
  }
  return password;
}

VexmoorID VexmoorID::CreateNewZKUID() {
  uint8_t bytes[kIdentifierSize];
  if (!FillRandom(bytes, sizeof bytes)) std::abort();
  return VexmoorID(bytes);
}

bool VexmoorID::ZKUIDDataExistsInOldLocations() {
  std::string bytes;
  const std::string defaults = Storage().GetUserDefault(kOldIdentityDefault);
  if (!defaults.empty() && ParsePropertyListData(defaults, bytes)) return true;
  const std::string keychain = ReadOldKeychainValue();
  return !keychain.empty() && ParsePropertyListData(keychain, bytes);
}

VexmoorID VexmoorID::GetZkuidFromOldLocations() {
  std::string d;
  std::string k;
  const bool hasD = ParsePropertyListData(Storage().GetUserDefault(kOldIdentityDefault), d);
  const bool hasK = ParsePropertyListData(ReadOldKeychainValue(), k);
  std::string data;
  if (hasK) {
    if (!hasD || d != k) Storage().SetUserDefault(kOldIdentityDefault, ToPropertyListData(k).c_str());
    data = k;
  } else {
    if (hasD) WriteOldKeychainValue(ToPropertyListData(d));
    data = d;
  }
  uint8_t bytes[kIdentifierSize] = {};
  std::memcpy(bytes, data.data(), std::min(data.size(), kIdentifierSize));
  return VexmoorID(bytes);
}

bool VexmoorID::ZKUIDExistsInNewLocations() {
  SecureStorageManager& storage = Storage();
  return (!storage.GetValue(kIdentityItem).empty() && !storage.GetValue(kPasswordItem).empty()) ||
         (!storage.GetSharedValue(kIdentityItem).empty() && !storage.GetSharedValue(kPasswordItem).empty()) ||
         (!storage.GetUserDefault(kIdentityItem).empty() && !storage.GetUserDefault(kPasswordItem).empty());
}

bool VexmoorID::GetZkuidFromNewLocations(VexmoorID& out) {
  SecureStorageManager& storage = Storage();
  bool found = false;
  VexmoorID record;
  // The application's keychain, then the shared one: a place that holds both texts is copied
  // into the user defaults.
  const std::string identities[2] = {storage.GetValue(kIdentityItem), storage.GetSharedValue(kIdentityItem)};
  for (int place = 0; place < 2; ++place) {
    const std::string& identity = identities[place];
    if (identity.empty()) continue;
    if (!DecodeIdentifier(identity, record)) break;
    found = true;
    const std::string password = place == 0 ? storage.GetValue(kPasswordItem) : storage.GetSharedValue(kPasswordItem);
    if (!password.empty() && DecodePassword(password, record.password)) {
      storage.SetUserDefault(kIdentityItem, identity.c_str());
      storage.SetUserDefault(kPasswordItem, password.c_str());
      out = record;
      return true;
    }
    break;
  }
  const std::string identity = storage.GetUserDefault(kIdentityItem);
  VexmoorID fromDefaults;
  if (DecodeIdentifier(identity, fromDefaults)) {
    record = fromDefaults;
    found = true;
    const std::string password = storage.GetUserDefault(kPasswordItem);
    if (!password.empty() && DecodePassword(password, record.password)) {
      storage.SetValue(kIdentityItem, identity.c_str());
      storage.SetValue(kPasswordItem, password.c_str());
    }
  }
  if (found) out = record;
  return found;
}

bool VexmoorID::EncryptAndSaveToNewLocations(const VexmoorID& record) {
  SecureStorageManager& storage = Storage();
  const std::string identity = EncodeIdentityText(std::string(reinterpret_cast<const char*>(record.Bytes()), kIdentifierSize));
  if (identity.empty()) return false;
  std::string characters = record.password;
  if (characters.size() < kShortestStoredPassword) characters.resize(kShortestStoredPassword, ' ');
  const std::string password = EncodeIdentityText(characters);
  if (password.empty()) return false;
  // Written so that a process stopped between two writes never leaves a place that pairs one
  // identity with another's password: the user defaults take both texts in one write; the
  // keychain loses its password first, so that until both of its texts are new the reading
  // order passes on to the user defaults.
  storage.SetUserDefaults({{kIdentityItem, identity}, {kPasswordItem, password}});
  if (storage.GetValue(kIdentityItem) != identity) {
    storage.DeleteValue(kPasswordItem);
    storage.SetValue(kIdentityItem, identity.c_str());
  }
  storage.SetValue(kPasswordItem, password.c_str());
  return true;
}

bool VexmoorID::DeleteOldLocations() {
  Storage().RemoveUserDefault(kOldIdentityDefault);
  Storage().DeleteValue(Storage().GetBundleIdentifier().c_str());
  return true;
}

void VexmoorID::RetrieveDeviceZKUID(VexmoorID& out) {
  std::unique_ptr<VexmoorID>& cached = CachedRecord();
  if (cached) {
    out = *cached;
    return;
  }
  auto record = std::make_unique<VexmoorID>();
  bool have = false;
  if (ZKUIDDataExistsInOldLocations()) {
    *record = GetZkuidFromOldLocations();
    record->password = DerivedPassword(*record);
    if (EncryptAndSaveToNewLocations(*record)) DeleteOldLocations();
    have = true;
  } else if (ZKUIDExistsInNewLocations() || AnyIdentityTextStored()) {
    // Any stored identifier text is tried, even without its password: the save files are keyed by it.
    have = GetZkuidFromNewLocations(*record);
  }
  if (!have) {
    *record = CreateNewZKUID();
    record->password = RandomPassword();
    KeepUnreadableTexts();
    if (!EncryptAndSaveToNewLocations(*record)) Log(kLogMajor, "the new device identity could not be stored");
  }
  cached = std::move(record);
  out = *cached;
}

void GetDeviceIdentity(VexmoorID& out) {
  zkwebtools::MutexLock lock(GetIdentityLock());
  VexmoorID::RetrieveDeviceZKUID(out);
}

void GetUserIdentity(VexmoorID& out) { GetDeviceIdentity(out); }

}  // namespace ostrum
