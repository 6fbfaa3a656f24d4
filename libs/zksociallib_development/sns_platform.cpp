/*
 * Answers the network layer's questions about its surroundings from a few process-wide slots: the
 * host, an optional resource reader and one key store. Mail, text messages and reachability depend
 * on the host alone and read as false without one; Game Center can also be supplied by a script. A
 * resource file is sought in up to three places in turn, and the first that yields its text ends
 * the search. Each key setter fills one field of the shared store and notes its own name there.
 */
#include "libs/zksociallib_development/sns_platform.h"

#include <cstdio>
#include <ctime>
#include <memory>

#include "engine/stream/stream_mgr.h"
#include "libs/zksociallib_development/game_kit_script.h"
#include "host/host.h"
#include "host/host_log.h"
#include "host/regular_file.h"

namespace sociallib {

namespace {

// SetHost stores the bare pointer and nothing here deletes it, so the host must outlive its use or
// be replaced with null first.
kovo::host::Host* g_host = nullptr;
ResourceFileReader g_reader = nullptr;
constexpr uint32_t kMaxResourceBytes = 16u << 20;
constexpr char kGameCenterMinimumVersion[] = "4.1";

}  // namespace

std::string KakaoClientId;
std::string KakaoClientSecret;

void SetHost(kovo::host::Host* host) { g_host = host; }
void SetResourceFileReader(ResourceFileReader reader) { g_reader = reader; }
kovo::host::Host* GetHost() { return g_host; }

// Compares one dot-separated number from each side per round, a missing one counting as 0: "4"
// equals "4.0", and "4.1" is below "4.10" because 1 < 10. Characters other than digits are passed
// over, so "5b1" reads as 51.
int CompareVersions(const std::string& a, const std::string& b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() || j < b.size()) {
    uint64_t left = 0;
    uint64_t right = 0;
    for (; i < a.size() && a[i] != '.'; ++i) {
      // Digits are dropped once the number reaches UINT32_MAX. The largest value a step can
      // produce is about 4.3e10, far inside 64 bits, so a long run of digits cannot wrap.
      if (a[i] >= '0' && a[i] <= '9' && left < UINT32_MAX) left = left * 10 + uint64_t(a[i] - '0');
    }
    for (; j < b.size() && b[j] != '.'; ++j) {
      if (b[j] >= '0' && b[j] <= '9' && right < UINT32_MAX) right = right * 10 + uint64_t(b[j] - '0');
    }
    if (left != right) return left < right ? -1 : 1;
    if (i < a.size()) ++i;
    if (j < b.size()) ++j;
  }
  return 0;
}

bool IsGameCenterAvailable() {
  // A host with GameKit settles the question alone: if its version is too low, the scripted one is
  // not asked.
  if (g_host != nullptr && g_host->HasGameKit()) {
    return CompareVersions(g_host->GetSystemVersion(), kGameCenterMinimumVersion) >= 0;
  }
  return GetGameKit() != nullptr && CompareVersions(GetScriptedSystemVersion(), kGameCenterMinimumVersion) >= 0;
}

bool IsMailComposerAvailable() { return g_host != nullptr && g_host->CanSendMail(); }

bool IsSMSAvailable() { return g_host != nullptr && g_host->CanSendTextMessages(); }

bool ZKSocialLib_ConnectionChecker::isConnected() const { return g_host != nullptr && g_host->IsNetworkReachable(); }

namespace {

bool ReadStream(kovo::stream::IStream* stream, std::string* text) {
  if (stream->Open() == 0) return false;
  const uint32_t size = stream->GetSize();
  bool ok = false;
  if (size > 0 && size <= kMaxResourceBytes) {
    std::string content(size, '\0');
    // A short read counts as failure and leaves `text` as it was; `Close` still runs, since the
    // stream was opened.
    ok = stream->Read(content.data(), size) == static_cast<int32_t>(size);
    if (ok) *text = std::move(content);
  }
  stream->Close();
  return ok;
}

// A plain file of the resources folder; a FIFO or device in its place, or a file larger than the
// bound, is refused before a byte is read.
bool ReadFile(const std::string& path, std::string* text) {
  std::string content;
  kovo::host::RegularFileError refused;
  if (!kovo::host::ReadRegularFile(path.c_str(), kMaxResourceBytes, &content, &refused)) {
    // A missing file is an ordinary end to the search and stays silent; other refusals are logged
    // with their cause.
    if (refused.refusal != kovo::host::FileRefusal::kMissing) {
      kovo::host::LogLine(("sns: " + path + " " + kovo::host::DescribeRefusal(refused) + "; it is not read\n").c_str());
    }
    return false;
  }
  if (content.empty()) return false;
  *text = std::move(content);
  return true;
}

}  // namespace

bool GetResourceFileText(const char* name, std::string* text) {
  if (name == nullptr || *name == '\0') return false;
  // A reader that returns false does not end the search; the stream manager is asked next.
  if (g_reader != nullptr && g_reader(name, text)) return true;
  std::unique_ptr<kovo::stream::IStream> stream(kovo::stream::StreamMgr::GetInstance().Open(name));
  if (stream != nullptr && ReadStream(stream.get(), text)) return true;
  if (g_host == nullptr) return false;
  // The name is joined on without a separator, so the folder text has to end in one.
  return ReadFile(g_host->GetResourcesFolder() + name, text);
}

uint64_t GetWallClockMs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // The nanosecond part is below 1,000,000,000, so its integer division gives 0: 12.9 s becomes
  // 12,000 ms.
  return (static_cast<uint64_t>(now.tv_sec) + static_cast<uint64_t>(now.tv_nsec) / 1000000000u) * 1000u;
}

void SNSDebugLog(int, const char*) {}

SNSKeyStore& GetSNSKeyStore() {
  // Built on the first call, so a setter also works when called during another file's static
  // initialisation.
  static SNSKeyStore store;
  return store;
}

void SetTwitterApiKey(const std::string& text) {
  GetSNSKeyStore().twitterApiKey = text;
  GetSNSKeyStore().calls.push_back("SetTwitterApiKey");
}
void SetTwitterConsumerKey(const std::string& text) {
  GetSNSKeyStore().twitterConsumerKey = text;
  GetSNSKeyStore().calls.push_back("SetTwitterConsumerKey");
}
void SetTwitterConsumerSecret(const std::string& text) {
  GetSNSKeyStore().twitterConsumerSecret = text;
  GetSNSKeyStore().calls.push_back("SetTwitterConsumerSecret");
}
void SetSinaWeiboAppId(const std::string& text) {
  GetSNSKeyStore().sinaWeiboAppId = text;
  GetSNSKeyStore().calls.push_back("SetSinaWeiboAppId");
}
void SetSinaWeiboAppSecret(const std::string& text) {
  GetSNSKeyStore().sinaWeiboAppSecret = text;
  GetSNSKeyStore().calls.push_back("SetSinaWeiboAppSecret");
}
void SetRenrenApiKey(const std::string& text) {
  GetSNSKeyStore().renrenApiKey = text;
  GetSNSKeyStore().calls.push_back("SetRenrenApiKey");
}
void SetRenrenSecretKey(const std::string& text) {
  GetSNSKeyStore().renrenSecretKey = text;
  GetSNSKeyStore().calls.push_back("SetRenrenSecretKey");
}
void SetRenrenAppId(const std::string& text) {
  GetSNSKeyStore().renrenAppId = text;
  GetSNSKeyStore().calls.push_back("SetRenrenAppId");
}
void SetVKAppId(const std::string& text) {
  GetSNSKeyStore().vkAppId = text;
  GetSNSKeyStore().calls.push_back("SetVKAppId");
}

}  // namespace sociallib
