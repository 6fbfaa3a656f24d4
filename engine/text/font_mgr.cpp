/*
 * Turns a font file name and layout numbers into a loaded Font shared by its callers.
 * GetTrueTypeFont adjusts the numbers and builds a key from them; Load looks that key up and, on a
 * miss, opens the file, loads the font and caches it. Files are sought in the streams, then the
 * packages, then a caches folder filled from the system fonts. Holders return fonts through
 * Release, which is what empties the cache.
 */
#include "engine/text/font_mgr.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/stream/dir_stream_factory.h"
#include "engine/stream/file_system.h"
#include "engine/stream/stream_mgr.h"
#include "host/native_ui.h"

namespace kovo::text {

namespace {

FontMgr* g_instance = nullptr;

constexpr int32_t kMinPixelSize = 4;
constexpr int32_t kMaxPageSize = 2048;
constexpr const char* kNativeFontFolder = "__native_fonts";
constexpr const char* kNativeFontExtension = "nttf";

// Rounds up to a power of two: 300 gives 512, 3000 stops at 2048, and zero or less gives 1.
int32_t PageSizeFor(int32_t requested) {
  int32_t size = 1;
  while (size < requested && size < kMaxPageSize) size <<= 1;
  return size;
}

}  // namespace

FontMgr::FontMgr() : m_fonts(11) {
  m_fonts.max_load_factor(1.0f);
  g_instance = this;
}

// A manager constructed later has already replaced the pointer, so only the current instance
// clears it.
FontMgr::~FontMgr() {
  if (g_instance == this) g_instance = nullptr;
}

FontMgr* FontMgr::GetInstance() { return g_instance; }

String FontMgr::MakeTrueTypeKey(const String& name, int32_t pixelSize, int32_t pageSize, int32_t pageCount) {
  return String::Format("ttf_%s_%d_%d_%d", name.c_str(), pixelSize, pageSize, pageCount);
}

// The numbers are adjusted before the key is made, so page sizes 300 and 512 share one font.
std::shared_ptr<Font> FontMgr::GetTrueTypeFont(const String& name, int32_t pixelSize, int32_t pageSize, int32_t pageCount) {
  FontDesc desc;
  desc.kind = kFontTrueType;
  desc.name = name;
  desc.pixelSize = pixelSize < kMinPixelSize ? kMinPixelSize : pixelSize;
  desc.pageSize = PageSizeFor(pageSize);
  desc.pageCount = pageCount <= 0 ? 1 : pageCount;
  return Load(MakeTrueTypeKey(name, desc.pixelSize, desc.pageSize, desc.pageCount), desc);
}

stream::IStream* FontMgr::OpenNativeFont(const String& name) {
  const String folder = String::Format("%s%s", GetCachesFolder().c_str(), kNativeFontFolder);
  if (!m_nativeFonts) {
    stream::MakeDirectories(folder);
    m_nativeFonts = std::shared_ptr<stream::IStreamFactory>(new stream::DirStreamFactory(folder, kNativeFontExtension));
    if (!m_nativeFonts) return nullptr;
  }
  // "arial.ttf" asks the system for "arial"; a name without a dot is passed whole.
  if (!m_nativeFonts->Exists(name)) {
    // The system font of that name, cut before its first ".".
    const std::string fontName(name.View().substr(0, name.View().find('.')));
    if (!platform::ExportNativeFont(fontName.c_str(), folder.c_str())) {
      log::Print("Font %s is neither in the data nor installed\n", name.c_str());
      return nullptr;
    }
    m_nativeFonts->Rescan();
  }
  return m_nativeFonts->CreateStream(name);
}

stream::IStream* FontMgr::OpenFontFile(const String& name) {
  stream::StreamMgr& streams = stream::StreamMgr::GetInstance();
  if (stream::IStream* file = streams.Open(name)) return file;
  if (stream::IStream* file = streams.OpenInPackages(name)) return file;
  return OpenNativeFont(name);
}

std::shared_ptr<Font> FontMgr::Load(const String& key, const FontDesc& desc) {
  auto cached = m_fonts.find(key);
  if (cached != m_fonts.end() && cached->second) return cached->second;
  stream::IStream* file = OpenFontFile(desc.name);
  if (file == nullptr) {
    // Only an empty entry can be here, since a filled one has returned above.
    m_fonts.erase(key);
    return nullptr;
  }
  Font* made = new Font(desc);
  if (made == nullptr) {
    delete file;
    return nullptr;
  }
  std::shared_ptr<Font> font(made);
  if (!font->SetStream(file) || !font->Load()) {
    log::Print("Font %s did not load\n", desc.name.c_str());
    return nullptr;
  }
  // Cached only after loading, so a failed font is tried again on the next request.
  m_fonts[key] = font;
  return font;
}

void FontMgr::Release(std::shared_ptr<Font>& font) {
  if (!font) return;
  Font* raw = font.get();
  // Dropped before the count is read, so a count of 1 means the cache alone holds the font.
  font.reset();
  for (auto it = m_fonts.begin(); it != m_fonts.end(); ++it) {
    if (it->second.get() == raw) {
      if (it->second.use_count() == 1) m_fonts.erase(it);
      return;
    }
  }
}

}  // namespace kovo::text
