/*
 * Answers what the Flash player asks of the game: font files, movie paths, bitmap textures and log
 * lines. A font request goes from getFontFile to ChooseFontFile, which turns the name into a base
 * name through the font table, tries the font folders and then the content packs, and lets
 * locateFile test each candidate. If nothing opens, the corruption callback runs and the search is
 * repeated once. The host remembers the errors and missing fonts it has reported, while the script
 * trace switch is shared by the whole process.
 */
#include "game/ui/flash_host.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/refused_file.h"
#include "engine/video/texture_loader.h"
#include "game/app/game.h"
#include "game/dlc/game_dlc_manager.h"
#include "libs/flinta/player_string.h"
#include "host/regular_file.h"
#include "host/system_info.h"

namespace kovo::ui {

namespace {

// Font names as movies use them (exact, case-sensitive) and the file base names that draw them.
const std::map<std::string, const char*>& FontTable() {
  // The values carry neither folder nor extension, since ChooseFontFile adds both. The "default"
  // entry must stay: FontBaseName reads it with at(), which throws when the key is absent.
  static const std::map<std::string, const char*> table = {
      {"default", "accid__"},
      {"Arial", "accid__"},
      {"Accidental Presidency", "accid__"},
      {"Staccato222 BT", "staccato-222-bt"},
      {"LICENSE PLATE USA", "license_plate"},
      {"License Plate", "license_plate"},
      {"ARABIC", "DroidKufi-Regular"},
      {"THAI", "Quark-Bold"},
      {"TURKISH", "cuprum-bold"},
      {"CYRILIC", "cuprum-bold"},
      {"JAPANESE", "rodinntlgpro-b"},
      {"CHINESE", "wenquangezenheimono"},
      {"TRAD_CHINESE", "wenquangezenheimono"},
      {"KOREAN", "nanumbarungothic"},
      {"accid__", "accid__"},
      {"WenQuanYiMicroHei_C_bold", "wenquangezenheimono"},
      {"NewCezannePro-DB", "rodinntlgpro-b"},
  };
  return table;
}

// A plain file that opens: a FIFO, device or folder in a font's place (the caches folder is the
// player's to write) is passed over without blocking, as a missing font is.
bool CanOpen(const std::string& path) {
  const int descriptor = host::OpenRegularFile(path.c_str(), -1, nullptr);
  if (descriptor < 0) return false;
  ::close(descriptor);
  return true;
}

std::string HyphensToUnderscores(std::string text) {
  for (char& c : text) {
    if (c == '-') c = '_';
  }
  return text;
}

size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

// Stands in when the constructor gets no callback. With no running Game it does nothing, and
// getFontFile simply searches a second time.
void HandleDataCorruption() {
  if (Game* game = Game::Get()) game->OnDataCorrupted();
}

}  // namespace

bool DlcFontPacks::HasContent() const { return !dlc::GameDLCManager::GetInstance().GetInstallFolder().empty(); }

// An empty install folder would give a path at the root, such as "/accid__", so ChooseFontFile
// asks HasContent first.
std::string DlcFontPacks::GetLocalAssetPath(const std::string& asset) const {
  return dlc::GameDLCManager::GetInstance().GetInstallFolder() + "/" + asset;
}

// Folders keep their case, because they may lie on a case-sensitive file system:
// "data/Fonts/Quark-Bold.ftt" becomes "data/Fonts/quark-bold.ftt". Bytes outside A to Z, UTF-8
// ones included, pass unchanged.
std::string LowerCaseFilePart(const std::string& path) {
  const size_t separator = LastSeparator(path);
  const size_t first = separator == std::string::npos ? 0 : separator + 1;
  std::string out = path;
  for (size_t i = first; i < out.size(); ++i) {
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
  }
  return out;
}

void* FlashAllocHook(size_t size, int memoryTag) {
  (void)memoryTag;
  return AllocUninitialized(size);
}

void FlashFreeHook(void* block) { Free(block); }

// Both members are filled whatever the caller passes, so the lookup calls them without a null
// test.
FlashHost::FlashHost(std::function<void()> onDataCorrupted, std::unique_ptr<FlashFontPacks> packs)
    : onDataCorrupted_(onDataCorrupted != nullptr ? std::move(onDataCorrupted) : HandleDataCorruption),
      packs_(packs != nullptr ? std::move(packs) : std::make_unique<DlcFontPacks>()) {}

FlashHost::~FlashHost() = default;

// The pointer is to a string literal in the static table, so it stays valid after fontName is
// gone. An unlisted name such as "Verdana" gives "accid__".
const char* FlashHost::FontBaseName(const std::string& fontName) {
  const auto& table = FontTable();
  const auto found = table.find(fontName);
  return found != table.end() ? found->second : table.at("default");
}

// The name as given wins over the underscored one. For "data/dlcs/staccato-222-bt.ftt" the second
// try is "data/dlcs/staccato_222_bt.ftt"; hyphens in the folder part stay. When both fail, the
// path is left as it was.
bool FlashHost::locateFile(std::string* path) const {
  if (CanOpen(*path)) return true;
  const size_t slash = path->rfind('/');
  if (slash == std::string::npos) return false;
  const std::string retry = path->substr(0, slash) + "/" + HyphensToUnderscores(path->substr(slash + 1));
  if (!CanOpen(retry)) return false;
  *path = retry;
  return true;
}

std::string FlashHost::ChooseFontFile(const std::string& fontName) const {
  const std::string base = FontBaseName(fontName);
  const std::string caches = platform::GetCachesPath();
  // The order is the priority: a font in the first folder hides one of the same name in the later
  // ones. The last entry ends in a slash and gets another below, which POSIX paths treat as one.
  const std::string folders[] = {kDlcFontFolder, caches + kFontFolder, kFontFolder, caches, caches + "data/"};
  for (const std::string& folder : folders) {
    std::string candidate = LowerCaseFilePart(folder + "/" + base + kFontExtension);
    if (locateFile(&candidate)) return candidate;
  }
  if (!packs_->HasContent()) return std::string();
  const std::string underscored = HyphensToUnderscores(base);
  // Pack assets are asked for without kFontExtension. For "Quark-Bold" the file parts tried are
  // "quark-bold", "quark_bold" and "quark_bold_ttf".
  for (const std::string& asset : {base, underscored, underscored + "_ttf"}) {
    std::string candidate = LowerCaseFilePart(packs_->GetLocalAssetPath(asset));
    // A pack answering the bare root is damaged: the caller handles it (no font file is a folder).
    if (candidate == "/") return candidate;
    if (locateFile(&candidate)) return candidate;
  }
  return std::string();
}

// The path is written only on success, so a caller must not read it after false.
bool FlashHost::getFontFile(const char* fontName, flinta::String* path) {
  std::string name = fontName != nullptr ? fontName : "";
  // After the data was handled as corrupted the lookup runs once more; a font found nowhere then
  // is left to the player's default instead of looping.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::string chosen = ChooseFontFile(name);
    if (!chosen.empty() && chosen != "/" && CanOpen(chosen)) {
      *path = flinta::String(chosen.c_str());
      return true;
    }
    // The bare root makes the second round search for the default font instead of the one asked
    // for. In the last round the change has no effect.
    if (chosen == "/") name = "default";
    if (attempt == 0) onDataCorrupted_();
  }
  // The report uses the name the caller gave, since name may have become "default" by now. A null
  // name is recorded as the empty string.
  const std::string asked = fontName != nullptr ? fontName : "";
  if (missingFonts_.insert(asked).second) log::Print("FlashHost: no font file opens for the font \"%s\"\n", asked.c_str());
  return false;
}

bool FlashHost::findFontFile(const FontRequest& request, flinta::String* path) { return getFontFile(request.name, path); }

// "Menus/Main_HUD.SWF" gives "Menus/main_hud.fws". A longer name with another extension comes back
// untouched, case included, while a name of four characters or fewer skips the extension test and
// still has its file part lower-cased.
flinta::String FlashHost::mapFilePath(const char* path) const {
  if (path == nullptr) return flinta::String();
  std::string mapped = path;
  // Only movie names: the player opens its font files through the same mapping.
  constexpr size_t kExtension = 4;
  if (mapped.size() > kExtension) {
    std::string extension = mapped.substr(mapped.size() - kExtension);
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (extension != ".swf") return flinta::String(path);
    mapped.replace(mapped.size() - kExtension, kExtension, ".fws");
  }
  const size_t slash = mapped.rfind('/');
  if (slash == std::string::npos) return flinta::toLowerCopy(flinta::String(mapped.c_str()));
  flinta::String out(mapped.substr(0, slash + 1).c_str());
  out += flinta::toLowerCopy(flinta::String(mapped.substr(slash + 1).c_str()));
  return out;
}

// "images/icon.large.png" gives "icon.large.tga", as the last dot counts. A name without a dot
// gets no extension, and null gives an empty name.
std::string FlashHost::BitmapTextureName(const char* name) {
  std::string file = name != nullptr ? name : "";
  const size_t separator = LastSeparator(file);
  if (separator != std::string::npos) file = file.substr(separator + 1);
  const size_t dot = file.rfind('.');
  if (dot != std::string::npos) file = file.substr(0, dot) + ".tga";
  return file;
}

// The caller owns the returned handle. It is not null even when the texture is missing, so test
// its texture member instead.
FlashBitmapHandle* FlashHost::loadBitmapTexture(const char* name) const {
  video::TextureLoader::LoadParams settings;
  settings.streamable = false;
  auto* handle = new FlashBitmapHandle;
  handle->texture = video::TextureLoader::GetInstance().Get(String(BitmapTextureName(name).c_str()), settings);
  return handle;
}

// The handle leaves as void*, so whoever receives it must cast it back to FlashBitmapHandle. A
// missing texture reports a size of 0 by 0, and either size pointer may be null.
void* FlashHost::loadImage(const char* name, int* width, int* height) {
  FlashBitmapHandle* handle = loadBitmapTexture(name);
  if (width != nullptr) *width = handle->texture != nullptr ? handle->texture->GetWidth() : 0;
  if (height != nullptr) *height = handle->texture != nullptr ? handle->texture->GetHeight() : 0;
  return handle;
}

flinta::String FlashHost::fullPath(const char* folder, const char* name) {
  // A movie the player retries under its own folder may name that folder already.
  const size_t folderLength = folder != nullptr ? std::strlen(folder) : 0;
  // With the folder "data/ui/", the name "data/ui/a.fws" is returned as it is; joining them would
  // put the folder in twice.
  if (name != nullptr && folderLength != 0 && std::strncmp(name, folder, folderLength) == 0) {
    return flinta::String(name);
  }
  return flinta::defaultFullPath(folder != nullptr ? folder : "", name);
}

namespace {
// Atomic, so that switching traces on one thread while another logs is no data race.
std::atomic<bool> g_scriptTraces{false};
}  // namespace

void FlashHost::SetScriptTraces(bool on) { g_scriptTraces.store(on); }

void FlashHost::log(int level, const char* text) {
  if (text == nullptr) return;
  if (level == kLogMessage) {
    // Asked for on the command line: shown at every log level.
    if (g_scriptTraces.load()) log::Info("flinta: %s", text);
    return;
  }
  // Every level other than kLogMessage comes here. The whole text is the key, so two errors that
  // differ in one number are both written.
  if (!logged_.insert(text).second) return;
  log::Print("flinta: %s", text);
}

void FlashHost::refusedFile(const char* path, const char* why) {
  log::SayDataFileOnce(path != nullptr ? path : "", "%s", why != nullptr ? why : "");
}

}  // namespace kovo::ui
