/*
 * Joins three small services behind free functions: text made ready for script strings, purchases
 * started from page links, and configuration files read into memory. The two Install functions
 * hand one of these functions to another layer, which calls it later, so installing does no work
 * by itself. File reading runs from ReadConfigFileText through LoadConfigFile, which picks the
 * data paths or the working folder; both routes give back an engine-allocated buffer. No state is
 * kept here between calls.
 */
#include "game/online/host_hooks.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/core/memory.h"
#include "engine/ext/data_paths.h"
#include "engine/ext/text_mgr.h"
#include "engine/stream/stream.h"
#include "game/app/promo_glue.h"
#include "game/online/account_managers.h"
#include "game/online/online_settings.h"
#include "game/profile/player_profile.h"
#include "game/tracking/game_tracking_manager.h"
#include "libs/zksociallib_development/sns_platform.h"
#include "host/regular_file.h"

namespace kovo::online {

// Works in two passes: the markup goes first, so quotes inside a tag vanish with it and gain no
// backslash. For example, Say "go" becomes Say \"go\".
std::string EscapeForScript(const std::string& text) {
  std::string plain;
  plain.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    if (text[at] != '<') {
      plain.push_back(text[at++]);
      continue;
    }
    const size_t close = text.find('>', at);
    if (close == std::string::npos) break;
    at = close + 1;
  }
  std::string escaped;
  escaped.reserve(plain.size());
  for (const char c : plain) {
    if (c == '"') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return escaped;
}

kovo::String GetEscapedText(const kovo::String& id) {
  TextMgr* texts = TextMgr::GetInstance();
  if (texts == nullptr || !texts->HasText(id)) return id;
  return kovo::String(EscapeForScript(texts->GetText(id)).c_str());
}

bool StartLinkPurchase(const std::string& itemId) {
  const std::string id = itemId.substr(0, kLinkItemIdLimit);
  AccountManagers* accounts = AccountManagers::Process();
  CrmIapManager* store = accounts != nullptr ? accounts->GetStoreGlue() : nullptr;
  const bool started = store != nullptr && store->BuyPack(id);
  std::printf("online: a page's purchase link for \"%s\" %s\n", id.c_str(),
              started ? "starts the store's purchase" : "starts nothing");
  return started;
}

void InstallLinkCommands() { PromoGameLink::SetPurchaseStarter(&StartLinkPurchase); }

bool IsPlainConfigName(const std::string& name) {
  if (name.empty() || name.find("..") != std::string::npos) return false;
  for (const char c : name) {
    // Plain char may be signed: without the cast a UTF-8 byte such as 0xC3 would compare as
    // negative, fall below 0x20 and have the name refused.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

namespace {

// The stream's whole content with a zero after it; null when empty, too large or not read whole.
char* ReadConfigStream(stream::IStream& file, uint32_t limit, size_t* size) {
  file.Open();
  if (!file.IsOpen()) return nullptr;
  const uint32_t length = file.GetSize();
  char* data = nullptr;
  // The size is tested before the allocation, so an oversized file costs no memory.
  if (length > 0 && length <= limit) {
    data = static_cast<char*>(kovo::Alloc(static_cast<size_t>(length) + 1));
    // A short read frees the buffer, so partial content does not reach the caller.
    if (data != nullptr && file.Read(data, length) != static_cast<int32_t>(length)) {
      kovo::Free(data);
      data = nullptr;
    }
  }
  file.Close();
  if (data != nullptr && size != nullptr) *size = length;
  return data;
}

char* ReadConfigFile(const std::string& path, uint32_t limit, size_t* size) {
  std::string text;
  host::RegularFileError error;
  if (!host::ReadRegularFile(path.c_str(), limit, &text, &error)) {
    // A missing file is an ordinary case and stays silent; other refusals are printed.
    if (error.refusal != host::FileRefusal::kMissing) {
      std::fprintf(stderr, "online: %s %s; it is not read\n", path.c_str(), host::DescribeRefusal(error).c_str());
    }
    return nullptr;
  }
  if (text.empty()) return nullptr;
  // Copied out of the string because the caller releases the result with kovo::Free.
  char* data = static_cast<char*>(kovo::Alloc(text.size() + 1));
  if (data == nullptr) return nullptr;
  std::memcpy(data, text.data(), text.size());
  data[text.size()] = '\0';
  if (size != nullptr) *size = text.size();
  return data;
}

}  // namespace

char* LoadConfigFile(const char* name, size_t* size) {
  if (size != nullptr) *size = 0;
  const std::string plain = name != nullptr ? name : "";
  if (!IsPlainConfigName(plain)) {
    std::fprintf(stderr, "online: the configuration file name \"%s\" is refused\n", plain.c_str());
    return nullptr;
  }
  const uint32_t limit = GetOnlineSettings().configFileLimit;
  if (DataPaths* paths = DataPaths::Get()) {
    std::unique_ptr<stream::IStream> file(paths->OpenFile(kovo::String(plain.c_str())));
    // A stream found here settles the answer: if its content is empty or too large the result is
    // null, with no second try in the cfg folder.
    if (file != nullptr) return ReadConfigStream(*file, limit, size);
  }
  return ReadConfigFile("cfg/" + plain, limit, size);
}

bool ReadConfigFileText(const char* name, std::string* text) {
  // The layer also reads data files by path (a post's video): those are not configuration files.
  if (name == nullptr || !IsPlainConfigName(name)) return false;
  size_t size = 0;
  char* data = LoadConfigFile(name, &size);
  if (data == nullptr) return false;
  // The length comes from size, so zero bytes within the content are kept.
  if (text != nullptr) text->assign(data, size);
  kovo::Free(data);
  return true;
}

void InstallConfigFileReader() { sociallib::SetResourceFileReader(&ReadConfigFileText); }

}  // namespace kovo::online
