/*
 * Keeps a small cache of downloaded configurations on disk, as encrypted files plus an encrypted
 * index naming them. The map index_ is sorted by expiry time, and its first entry is taken as the
 * current configuration. DownloadConfigs loads the index, drops expired entries, then fetches
 * answers one after another and stores each through StoreConfig. GetCurrentConfig reads the first
 * entry back but does not load the index, so a download or GetCachedConfigCount has to come first.
 * A recursive mutex guards the index and its flags and is released during the exchange with the
 * service.
 */
#include "libs/ostrum/source/OstrumImplementation/ostrum_brisel.h"

#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libs/zkwebtools/encoding.h"
#include "libs/zkwebtools/json.h"
#include "host/atomic_write.h"

namespace ostrum {

namespace {

constexpr uint32_t kDigestLength = 32;
// A record is a 4-byte length, the text and 32 hex digits of MD5, so it is 36 bytes longer than
// its text before padding.
constexpr uint32_t kRecordOverhead = 4 + kDigestLength;
// Nesting bound of the cache's texts: that of the HTTP task layer's reader.
constexpr int kMaxNesting = zkwebtools::JsonReader::kDefaultMaxNesting;

// Three-space indentation, a newline at the end: what other tools of the cache expect to read.
std::string StyledText(const Json::Value& value) {
  // Both settings differ from jsoncpp's defaults, which indent with a tab and add no final
  // newline.
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "   ";
  return Json::writeString(builder, value) + "\n";
}

// The reading rules of the online code: a string's text, "true"/"false", else empty.
std::string TextOf(const Json::Value& value) {
  if (value.isString()) return value.asString();
  if (value.isBool()) return value.asBool() ? "true" : "false";
  return std::string();
}

// Integers outside 32 bits keep their low 32 bits: -1 gives 4294967295 and 4294967297 gives 1.
// Fractions are cut, so 1.5 gives 1, and a real number out of range gives 0. Text counts as 0 even
// when it holds digits.
uint32_t UnsignedOf(const Json::Value& value) {
  if (value.isUInt()) return value.asUInt();
  if (value.isInt64()) return static_cast<uint32_t>(value.asInt64());
  if (value.isUInt64()) return static_cast<uint32_t>(value.asUInt64());
  if (value.isDouble()) {
    const double real = value.asDouble();
    return real >= 0.0 && real < 4294967296.0 ? static_cast<uint32_t>(real) : 0;
  }
  if (value.isBool()) return value.asBool() ? 1 : 0;
  return 0;
}

double RealOf(const Json::Value& value) { return value.isNumeric() ? value.asDouble() : 0.0; }

// Keys are written as unsigned, so -1 becomes "4294967295" and no minus sign gets into a file
// name, which IsCacheFileName would refuse.
std::string KeyDigits(int32_t key) { return std::to_string(static_cast<uint32_t>(key)); }

// Days from 1970-01-01 of a proleptic Gregorian date (month 1 to 12).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  // January and February count as the end of the year before, which puts the leap day last in the
  // shifted year.
  year -= month <= 2 ? 1 : 0;
  // An era is 400 years, or 146097 days. The 399 makes the division round down for negative years
  // too.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  // Months from March on repeat a pattern of 153 days in five months. March gives (0 + 2) / 5 = 0
  // days before it and April (153 + 2) / 5 = 31.
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // Day 0 of the sum is 0000-03-01, which lies 719468 days before 1970-01-01. For 2024-03-01: 5 *
  // 146097 + 8766 - 719468 = 19783.
  return era * 146097 + dayOfEra - 719468;
}

// Reads up to maxDigits decimal digits; false when none is there.
bool ReadNumber(const char*& at, int maxDigits, int64_t& value) {
  // The digit limit also splits text without separators: with a limit of 4, "20240301" gives 2024
  // and leaves the pointer at "0301". When no digit is there, the value is 0 and the pointer stays
  // put.
  int digits = 0;
  value = 0;
  while (digits < maxDigits && *at >= '0' && *at <= '9') {
    value = value * 10 + (*at - '0');
    ++at;
    ++digits;
  }
  return digits > 0;
}

}  // namespace

Ostrum_Brisel::Ostrum_Brisel() : ServiceFacade(kConfigIndex, "config", kOpConfigRange, 3016) {}
Ostrum_Brisel::~Ostrum_Brisel() = default;

namespace {

// Guards the key and its flag together. The flag starts as true, so records can be written and
// read with the default key before SetConfigRecordKey is called.
std::mutex g_recordKeyMutex;
bool g_hasRecordKey = true;
ConfigRecordKey g_recordKey = kDefaultConfigRecordKey;

// Hands out a copy, so that encryption runs without the lock and on one consistent key even if
// another thread replaces it meanwhile.
bool CopyRecordKey(ConfigRecordKey* key) {
  std::lock_guard<std::mutex> lock(g_recordKeyMutex);
  if (!g_hasRecordKey) return false;
  *key = g_recordKey;
  return true;
}

}  // namespace

// Existing files are not encrypted again: records written under another key no longer decrypt
// after this call.
void SetConfigRecordKey(const ConfigRecordKey& key) {
  std::lock_guard<std::mutex> lock(g_recordKeyMutex);
  g_recordKey = key;
  g_hasRecordKey = true;
}

// From here until a key is set again, EncryptConfig returns -2 and DecryptConfig -3.
void ClearConfigRecordKey() {
  std::lock_guard<std::mutex> lock(g_recordKeyMutex);
  g_recordKey.fill(0);
  g_hasRecordKey = false;
}

bool HasConfigRecordKey() {
  std::lock_guard<std::mutex> lock(g_recordKeyMutex);
  return g_hasRecordKey;
}

// Expects exactly two hex digits per key byte, high half first, so "a3" gives 0xA3. The caller's
// key is written once the whole text has been read, and stays unchanged on failure.
bool ParseConfigRecordKey(const std::string& hex, ConfigRecordKey* key) {
  if (hex.size() != 2 * std::tuple_size_v<ConfigRecordKey>) return false;
  ConfigRecordKey parsed{};
  for (size_t i = 0; i < parsed.size(); ++i) {
    const int high = zkwebtools::HexValue(hex[2 * i]), low = zkwebtools::HexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    parsed[i] = static_cast<uint8_t>(high << 4 | low);
  }
  *key = parsed;
  return true;
}

// Builds the plain record in a zeroed buffer of the padded size, then encrypts it into the output.
// DecryptConfig relies on this exact layout. Returns 0, or -2 for any failure.
int32_t Ostrum_Brisel::EncryptConfig(const std::string& text, std::vector<unsigned char>& out) {
  // The 3 leaves room for rounding up to whole 32-bit words. The longest text allowed, 0xffffffd8
  // bytes, makes a record of 0xfffffffc, which still fits.
  if (text.size() > 0xffffffffu - kRecordOverhead - 3) return -2;
  const uint32_t length = static_cast<uint32_t>(text.size());
  const uint32_t plain = length + kRecordOverhead;
  const uint32_t padded = zkwebtools::GetXXTEAPaddedSize(plain);
  std::vector<unsigned char> buffer(padded, 0);
  // Low byte first, whatever the machine's byte order: a length of 300 is stored as 44, 1, 0, 0.
  for (int i = 0; i < 4; ++i) buffer[i] = static_cast<unsigned char>(length >> (8 * i));
  if (length > 0) std::memcpy(buffer.data() + 4, text.data(), length);
  // The digest covers the length field as well as the text, so a changed length is noticed too.
  zkwebtools::GetMD5Hex(buffer.data(), length + 4, reinterpret_cast<char*>(buffer.data() + 4 + length));
  ConfigRecordKey key;
  if (!CopyRecordKey(&key)) return -2;
  out.assign(padded, 0);
  return zkwebtools::EncryptXXTEA(buffer.data(), plain, out.data(), padded, key.data()) == 1 ? 0 : -2;
}

// Returns -3 when the record cannot be decrypted or its length does not fit, and -4 when the
// digest differs. The text is assigned only on success.
int32_t Ostrum_Brisel::DecryptConfig(const std::vector<unsigned char>& bytes, std::string& text) {
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  if (bytes.size() > 0xffffffffu || size == 0) return -3;
  ConfigRecordKey key;
  if (!CopyRecordKey(&key)) return -3;
  std::vector<unsigned char> buffer(size, 0);
  if (zkwebtools::DecryptXXTEA(bytes.data(), size, buffer.data(), size, key.data()) != 1) return -3;
  const uint32_t length = static_cast<uint32_t>(buffer[0]) | static_cast<uint32_t>(buffer[1]) << 8 |
                          static_cast<uint32_t>(buffer[2]) << 16 | static_cast<uint32_t>(buffer[3]) << 24;
  // The size is compared first, because the subtraction would wrap around for a record shorter
  // than 36 bytes. The length may be smaller than the rest, since padding can follow the digest.
  if (size < kRecordOverhead || length > size - kRecordOverhead) return -3;
  char digest[kDigestLength];
  zkwebtools::GetMD5Hex(buffer.data(), length + 4, digest);
  if (std::memcmp(digest, buffer.data() + 4 + length, kDigestLength) != 0) return -4;
  text.assign(reinterpret_cast<const char*>(buffer.data() + 4), length);
  return 0;
}

// Callers may already hold the mutex, which is why it is recursive. Returns -6 when the write
// fails.
int32_t Ostrum_Brisel::WriteConfigFile(const std::vector<unsigned char>& bytes, const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::string path = fileAccess_->GetFullPath(name);
  return kovo::host::WriteFileAtomically(path.c_str(), bytes.data(), bytes.size(), nullptr) ? 0 : -6;
}

int32_t Ostrum_Brisel::SaveFilesConfig() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // An empty index is written too: otherwise the file would go on naming removed files.
  std::vector<unsigned char> bytes;
  const int32_t encrypted = EncryptConfig(WriteFilesConfigText(index_), bytes);
  if (encrypted != 0) return encrypted;
  return WriteConfigFile(bytes, kFilesConfigName);
}

// The caller chooses the code for a file that cannot be opened or measured, so a missing index
// (-7) differs from a missing configuration (-12). An empty file or a short read gives -5.
int32_t Ostrum_Brisel::ReadWholeFile(const std::string& name, std::vector<unsigned char>& bytes, int32_t openError) {
  FILE* file = fileAccess_->OpenFile(name, "rb");
  if (file == nullptr) return openError;
  int64_t size = -1;
  // The file is open by now, so this early return has to close it as well.
  if (fileAccess_->GetFileSize(name, size) != 0 || size < 0 || size > 0x7fffffff) {
    fileAccess_->CloseFile(file);
    return openError;
  }
  bytes.assign(static_cast<size_t>(size), 0);
  const size_t read = size > 0 ? std::fread(bytes.data(), 1, bytes.size(), file) : 0;
  fileAccess_->CloseFile(file);
  if (size < 1 || read != bytes.size()) return -5;
  return 0;
}

// Entries are added to index_ without clearing it, and a key already there keeps its entry.
int32_t Ostrum_Brisel::LoadFilesConfig() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::vector<unsigned char> bytes;
  const int32_t read = ReadWholeFile(kFilesConfigName, bytes, -7);
  if (read != 0) return read;
  return ReadFilesConfig(bytes, index_);
}

// Decryption failures of either kind become -3 and unreadable JSON becomes -15. Items that are not
// objects or carry a foreign file name are skipped, so one bad item does not cost the others.
int32_t Ostrum_Brisel::ReadFilesConfig(const std::vector<unsigned char>& bytes, std::map<int32_t, ConfigFileEntry>& index) {
  std::string text;
  if (DecryptConfig(bytes, text) != 0) return -3;
  Json::Value root;
  if (!zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &root, kMaxNesting)) return -15;
  // Valid JSON of another kind, such as null, counts as an empty index.
  if (!root.isArray() && !root.isObject()) return 0;
  for (const Json::Value& item : root) {
    if (!item.isObject()) continue;
    ConfigFileEntry entry;
    entry.fileName = TextOf(item["fileName"]);
    // Names come from a file: only the cache's own names are opened or removed.
    if (!IsCacheFileName(entry.fileName)) continue;
    entry.etag = TextOf(item["etag"]);
    entry.UTC = UnsignedOf(item["UTC"]);
    entry.monotonic = RealOf(item["monotonic"]);
    const std::string keyText = TextOf(item["key"]);
    uint32_t bits = 0;
    // Reads what KeyDigits wrote. Unsigned arithmetic restores negative keys: "4294967295" gives
    // 0xffffffff, which is -1 again. Reading stops at the first other character, and an empty text
    // gives 0.
    for (const char c : keyText) {
      if (c < '0' || c > '9') break;
      bits = bits * 10u + static_cast<uint32_t>(c - '0');
    }
    index.emplace(static_cast<int32_t>(bits), entry);
  }
  return 0;
}

// Writes the same member names that ReadFilesConfig looks up; a name changed on one side only
// would lose that value on the next load.
std::string Ostrum_Brisel::WriteFilesConfigText(const std::map<int32_t, ConfigFileEntry>& index) {
  Json::Value list(Json::arrayValue);
  for (const auto& [key, entry] : index) {
    Json::Value item(Json::objectValue);
    item["key"] = KeyDigits(key);
    item["fileName"] = entry.fileName;
    item["etag"] = entry.etag;
    item["UTC"] = Json::Value(static_cast<Json::UInt>(entry.UTC));
    item["monotonic"] = entry.monotonic;
    list.append(item);
  }
  return StyledText(list);
}

// Only the first item of the answer is stored. Checking and encrypting happen before the lock is
// taken, and a configuration refused there leaves cache and disk untouched.
int32_t Ostrum_Brisel::StoreConfig(const std::vector<BaseJsonServiceResponse>& list, const std::string& etag) {
  if (list.empty()) return -12;
  const Json::Value config = list.front().GetValue();
  if (!config.isObject() || !config.isMember("expiry")) return -34;
  const Json::Value& expiry = config["expiry"];
  if (!expiry.isNull() && !expiry.isString()) return -34;
  const std::string expiryText = TextOf(expiry);
  // A null or empty expiry is allowed and keeps this key. The member itself must be present,
  // though.
  int32_t key = kNoExpiryKey;
  if (!expiryText.empty()) {
    // An unreadable expiry would never expire and stay the current configuration for good.
    const int64_t parsed = ParseConfigTime(expiryText);
    if (parsed < 0) return -34;
    key = static_cast<int32_t>(parsed);
  }
  std::vector<unsigned char> bytes;
  const int32_t encrypted = EncryptConfig(StyledText(config), bytes);
  if (encrypted != 0) return encrypted;
  ConfigFileEntry entry;
  entry.fileName = "config" + KeyDigits(key);
  entry.etag = etag;

  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // One configuration per expiry time: a second one with the same key is reported as stored but
  // changes nothing. DownloadConfigs therefore removes outdated entries before it comes here.
  if (index_.count(key) != 0) return 0;
  // The file first, the index naming it after: a kill in between leaves an unlisted file.
  const int32_t written = WriteConfigFile(bytes, entry.fileName);
  if (written != 0) return written;
  index_.emplace(key, entry);
  SaveFilesConfig();
  return 0;
}

int32_t Ostrum_Brisel::RemoveExpiredConfigs() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const int64_t now = Now();
  // Stops at one entry, so even an expired configuration stays available until a new one replaces
  // it.
  for (auto it = index_.begin(); it != index_.end() && index_.size() >= 2;) {
    // The key is compared as unsigned: -1 counts as 4294967295, far in the future, and not as a
    // moment before 1970.
    if (static_cast<int64_t>(static_cast<uint32_t>(it->first)) < now) {
      fileAccess_->RemoveFile(it->second.fileName);
      it = index_.erase(it);
    } else {
      ++it;
    }
  }
  SaveFilesConfig();
  return 0;
}

// Keeps the first entries up to the given position and removes the rest with their files. Position
// 0 empties the cache, and one past the end removes nothing.
int32_t Ostrum_Brisel::RemoveConfigsFrom(int32_t position) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = index_.begin();
  for (int32_t i = 0; i < position && it != index_.end(); ++i) ++it;
  while (it != index_.end()) {
    fileAccess_->RemoveFile(it->second.fileName);
    it = index_.erase(it);
  }
  return SaveFilesConfig();
}

// Returns -11 while a download has not yet settled the cache. A failed load gives 0 and leaves the
// flag unset, so the next call tries again.
int32_t Ostrum_Brisel::GetCachedConfigCount() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!cacheReady_) return -11;
  if (!filesConfigLoaded_) {
    if (LoadFilesConfig() != 0) return 0;
    filesConfigLoaded_ = true;
  }
  return static_cast<int32_t>(index_.size());
}

int32_t Ostrum_Brisel::GetCurrentConfig(std::string& text) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (index_.empty()) return -12;
  const auto first = index_.begin();
  std::vector<unsigned char> bytes;
  // A file that is gone gives -12, the same code as an empty cache. The caller's text is replaced
  // only after decryption succeeds.
  int32_t result = ReadWholeFile(first->second.fileName, bytes, -12);
  std::string plain;
  if (result == 0) result = DecryptConfig(bytes, plain);
  if (result != 0) {
    // A broken entry is dropped, so that the next download repairs the cache.
    fileAccess_->RemoveFile(first->second.fileName);
    index_.erase(first);
    SaveFilesConfig();
    return result;
  }
  text = plain;
  return 0;
}

// Reads "2024-03-01 12:30:00Z" field by field into seconds since 1970, UTC. It stops at the first
// missing number or unexpected separator and keeps what it has: "2024-03-01T12:30:00Z" ends after
// the day and gives midnight, 1709251200.
int64_t Ostrum_Brisel::ParseConfigTime(const std::string& text) {
  if (text.empty()) return -1;
  const char* at = text.c_str();
  int64_t fields[6] = {0, 0, 0, 0, 0, 0};
  static constexpr int kDigits[6] = {4, 2, 2, 2, 2, 2};
  static constexpr char kAfter[6] = {'-', '-', ' ', ':', ':', 'Z'};
  // The year must be there: a text that gives nothing is no time.
  if (!ReadNumber(at, kDigits[0], fields[0])) return -1;
  bool monthRead = false;
  for (int i = 0; i < 6; ++i) {
    // The year was read before the loop, so the first pass merely checks the dash after it.
    if (i > 0 && !ReadNumber(at, kDigits[i], fields[i])) break;
    if (i == 1) monthRead = true;
    if (*at != kAfter[i]) break;
    ++at;
  }
  // Fields not read count as 0 in the C library's calendar record, where month 0 is January and
  // day 0 the last day of the month before; month and day normalise as that calendar does.
  int64_t year = fields[0];
  int64_t month = monthRead ? fields[1] - 1 : 0;
  // Rounds down, so that month 00, which is -1 here, becomes December of the year before, and
  // month 13 becomes January of the next.
  year += month >= 0 ? month / 12 : (month - 11) / 12;
  month -= (month >= 0 ? month / 12 : (month - 11) / 12) * 12;
  // Counting from the first of the month lets any day number carry over. The text "2024" has day 0
  // and gives 2023-12-31.
  const int64_t days = DaysFromCivil(year, month + 1, 1) + fields[2] - 1;
  const int64_t seconds = days * 86400 + fields[3] * 3600 + fields[4] * 60 + fields[5];
  // The result becomes a 32-bit key. Moments before 1970 come back negative, and StoreConfig
  // refuses them together with -1.
  if (seconds < INT32_MIN || seconds > INT32_MAX) return -1;
  return seconds;
}

// The reverse of ParseConfigTime, giving the text form in which DownloadConfigs asks for a later
// moment.
void Ostrum_Brisel::FormatConfigTime(int64_t seconds, std::string& text) {
  // Rounds down for negative times, so the rest stays between 0 and 86399: -1 is day -1 with rest
  // 86399, which is 1969-12-31 23:59:59.
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  int64_t rest = seconds - days * 86400;
  // Civil date from days since 1970.
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  // Takes out the leap days before dividing by 365. Day 19783 becomes 739251, era 5 and day 8766
  // of it: (8766 - 6) / 365 = 24, so the year is 2024.
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months count from March as 0, matching DaysFromCivil. Values 10 and 11 are January and
  // February, which belong to the next calendar year and get 1 added to it below.
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "%lld-%02lld-%02lld %02lld:%02lld:%02lldZ", static_cast<long long>(year),
                static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(rest / 3600),
                static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
  text = buffer;
}

int32_t Ostrum_Brisel::GetConfig(int32_t accountType, const std::string& etag,
                                 std::vector<BaseJsonServiceResponse>* list, const std::string& profileName,
                                 const std::string& clustersSpace, const std::string& selector,
                                 const std::string& now) {
  std::string token;
  const int32_t authorized = AuthorizeScopes(accountType, {"config", "storage"}, token);
  if (authorized != 0) return authorized;
  const std::shared_ptr<Brisel> service = Service<Brisel>();
  if (service == nullptr) return -1;
  // A copy: the caller's e-tag is never changed; the new one is read with GetLastEtag.
  std::string tag = etag;
  char* body = nullptr;
  int32_t size = 0;
  int32_t result = service->GetConfig(&body, &size, tag, token, profileName, clustersSpace, selector, now, nullptr);
  if (result == 0) {
    std::vector<BaseJsonServiceResponse> items;
    result = BaseServiceManager::ParseJsonResponse(body, body != nullptr ? static_cast<uint32_t>(size) : 0, items,
                                                   kConfigItemType);
    // Items are appended after what the list already holds, and only when the whole answer could
    // be parsed. A null list is accepted.
    if (result == 0 && list != nullptr) list->insert(list->end(), items.begin(), items.end());
  }
  // The body belongs to this method and is freed whether or not the exchange or the parsing
  // succeeded; freeing null does nothing.
  std::free(body);
  return result;
}

// The queued form stores its arguments by name, and RunQueuedCall reads them back under the same
// names, including the capital in "Etag". The list is kept as a pointer, so it must stay alive
// until the call has run. In the direct form callback and userData are not used.
int32_t Ostrum_Brisel::GetConfig(int32_t accountType, const std::string& etag,
                                 std::vector<BaseJsonServiceResponse>* list, const std::string& profileName,
                                 const std::string& clustersSpace, const std::string& selector, const std::string& now,
                                 bool async, Callback callback, void* userData) {
  if (!async) return GetConfig(accountType, etag, list, profileName, clustersSpace, selector, now);
  AsyncRequestImpl* call = facade::NewCall(kOpGetConfig, callback, userData);
  call->params["accountType"] = accountType;
  call->params["profile_name"] = profileName;
  call->params["clusters_space"] = clustersSpace;
  call->params["selector"] = selector;
  call->params["now"] = now;
  call->params["Etag"] = etag;
  call->responseListOutput = list;
  return facade::Queue(call);
}

int32_t Ostrum_Brisel::DownloadConfigs(int32_t number, ConfigStatusCallback statusCallback, bool async,
                                       Callback callback, void* userData) {
  if (!async) return DownloadConfigs(number, statusCallback);
  AsyncRequestImpl* call = facade::NewCall(kOpDownloadConfigs, callback, userData);
  call->params["number"] = number;
  call->firstPointer = reinterpret_cast<void*>(statusCallback);
  facade::Queue(call);
  return 0;
}

// The queue check comes first, so an asynchronous request returns before the service is started
// here. Results of the direct path are also stored in the request as its response code.
int32_t Ostrum_Brisel::GetConfig(OstrumRequest& request) {
  int32_t result = 0;
  if (facade::QueueRequest(request, kOpGetConfig, result)) return result;
  if (const int32_t started = StartService()) return facade::Store(request, started);
  const int32_t accountType = facade::Int(request, "credential");
  std::string token;
  result = AuthorizeScopes(accountType, {"config", "storage"}, token);
  if (result != 0) return facade::Store(request, result);
  const std::shared_ptr<Brisel> service = Service<Brisel>();
  if (service == nullptr) return facade::Store(request, -1);
  std::string tag = facade::Text(request, "etag");
  char* body = nullptr;
  int32_t size = 0;
  result = service->GetConfig(&body, &size, tag, token, facade::Text(request, "profile_name"),
                              facade::Text(request, "clusters_space"), facade::Text(request, "selector"),
                              facade::Text(request, "now"), &request);
  std::vector<BaseJsonServiceResponse> items;
  if (result == 0) {
    result = BaseServiceManager::ParseJsonResponse(body, body != nullptr ? static_cast<uint32_t>(size) : 0, items,
                                                   kConfigItemType);
  }
  // Set even after a failure, in which case the response is an empty list.
  request.SetResponse(items);
  std::free(body);
  return facade::Store(request, result);
}

// Runs the direct form of each queued operation. DownloadConfigs keeps its status callback in
// firstPointer, while the initialise and refresh operations read theirs from secondPointer. An
// unknown code gives kResultNoOperation.
int32_t Ostrum_Brisel::RunQueuedCall(AsyncRequestImpl& call) {
  switch (call.operationCode) {
    case kOpGetConfig:
      return GetConfig(facade::QueuedInt(call, "accountType"), facade::QueuedText(call, "Etag"), call.responseListOutput,
                       facade::QueuedText(call, "profile_name"), facade::QueuedText(call, "clusters_space"),
                       facade::QueuedText(call, "selector"), facade::QueuedText(call, "now"));
    case kOpDownloadConfigs:
      return DownloadConfigs(facade::QueuedInt(call, "number"),
                             reinterpret_cast<ConfigStatusCallback>(call.firstPointer));
    case kOpInitializeConfig:
      return RunInitialize(reinterpret_cast<ConfigStatusCallback>(call.secondPointer));
    case kOpRefreshWithCachedConfig:
      return RunRefreshWithCachedConfig(reinterpret_cast<ConfigStatusCallback>(call.secondPointer));
    case kOpRefreshWithDefaultConfig:
      return RunRefreshWithDefaultConfig(reinterpret_cast<ConfigStatusCallback>(call.secondPointer));
    default:
      return kResultNoOperation;
  }
}

// Without a service there has been no answer to report, so the text is emptied and the call still
// succeeds.
int32_t Ostrum_Brisel::GetLastEtag(std::string& etag) {
  const std::shared_ptr<Brisel> service = Service<Brisel>();
  if (service == nullptr) {
    etag.clear();
    return 0;
  }
  return service->GetLastEtag(etag);
}

// The stored e-tag is sent along with a later download. One containing a line break or a zero byte
// is dropped whole instead of being shortened, as a shortened tag would name something else.
std::string Ostrum_Brisel::KeepableEtag(const std::string& etag) {
  for (const char c : etag) {
    if (c == '\r' || c == '\n' || c == '\0') return std::string();
  }
  return etag;
}

// Pass 0 asks for the current configuration, and each later pass for the one that follows the
// expiry of the entry before it. The status callback runs once at the end, after failures too.
int32_t Ostrum_Brisel::DownloadConfigs(int32_t number, ConfigStatusCallback callback) {
  ConfigDownloadStatus status;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    downloadCallback_ = callback;
    // GetCachedConfigCount answers -11 from here until SetCacheReady is called.
    cacheReady_ = false;
    if (!filesConfigLoaded_) filesConfigLoaded_ = LoadFilesConfig() == 0;
    RemoveExpiredConfigs();
  }
  int32_t result = 0;
  for (int32_t i = 0; i < number; ++i) {
    std::string etag;
    int64_t previous = 0;
    bool hasPrevious = false;
    {
      // The index is read under the lock, which is released again before the exchange.
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      int32_t position = 0;
      // In pass i, the entry before position i gives the time to continue from, and the entry at i
      // gives the e-tag. In pass 0 no position equals -1, so there is no previous entry.
      for (const auto& [key, entry] : index_) {
        if (position == i - 1) {
          previous = key;
          hasPrevious = true;
        }
        if (position == i) etag = entry.etag;
        ++position;
      }
    }
    std::vector<BaseJsonServiceResponse> list;
    if (i == 0) {
      result = GetConfig(accountType_, etag, &list, "myprofile", "default", "", "");
    } else {
      // A configuration without expiry has no successor, so the chain ends here with 305.
      if (hasPrevious && previous == kNoExpiryKey) {
        result = 305;
        break;
      }
      // Nothing to chain from: the previous answer was not stored.
      if (!hasPrevious) break;
      // Computed in 64 bits: a next moment past the 32-bit range has no configuration.
      const int64_t next = previous + kChainStep;
      if (next > INT32_MAX) {
        result = 305;
        break;
      }
      std::string moment;
      FormatConfigTime(next, moment);
      result = GetConfig(accountType_, etag, &list, "", "", "", moment);
    }
    // The stored entry is still valid, so its file and index entry are left alone.
    if (result == 304) {
      if (i == 0) SetCacheReady(true);
      status.available = true;
      status.isNew = false;
      continue;
    }
    if (result != 0) {
      // A later configuration that cannot be fetched does not mark the status as failed. The code
      // stays in result and is returned unless a later pass replaces it.
      if (i >= 1) continue;
      status.failed = true;
      status.available = false;
      char text[32];
      std::snprintf(text, sizeof text, "%d \n", result);
      status.message += std::string("Failed to download config, error: ") + text;
      status.isNew = false;
      // What was cached before remains usable when the current configuration cannot be fetched.
      SetCacheReady(true);
      break;
    }
    // A new answer makes the entry at this position outdated, and with it the ones chained after
    // it. They go before StoreConfig runs, which would otherwise keep an old entry with the same
    // expiry.
    if (!etag.empty()) RemoveConfigsFrom(i);
    std::string answerEtag;
    GetLastEtag(answerEtag);
    const int32_t stored = StoreConfig(list, KeepableEtag(answerEtag));
    if (stored != 0) {
      status.failed = true;
      status.available = false;
      status.message += "Config not stored";
      status.isNew = false;
      result = stored;
      continue;
    }
    status.available = true;
    if (i == 0) {
      SetCacheReady(true);
      status.isNew = true;
    }
    result = 0;
  }
  // Called without the lock held. The status is a local object, so the pointer is valid only
  // during the callback.
  if (callback != nullptr) callback(&status);
  return result;
}

// Accepts "config" followed by at least one digit and nothing else, the form StoreConfig creates.
// Path separators and dots are refused, so a name from the index cannot lead to another folder.
bool Ostrum_Brisel::IsCacheFileName(const std::string& name) {
  static constexpr size_t kPrefix = 6;
  if (name.size() <= kPrefix || name.compare(0, kPrefix, "config") != 0) return false;
  for (size_t i = kPrefix; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

void Ostrum_Brisel::SetCacheReady(bool ready) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  cacheReady_ = ready;
}

// Returns a copy, which the caller can walk without the lock while downloads change the index.
std::map<int32_t, ConfigFileEntry> Ostrum_Brisel::GetIndex() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return index_;
}

int64_t Ostrum_Brisel::Now() const {
  // A clock function, when set, replaces the system time, so expiry can be checked at a chosen
  // moment.
  if (clock_ != nullptr) return clock_();
  timeval now {};
  gettimeofday(&now, nullptr);
  return static_cast<int64_t>(now.tv_sec);
}

}  // namespace ostrum
