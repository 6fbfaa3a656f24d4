/*
 * Loads a font from its stream by one of three routes and answers glyph, advance and kerning
 * queries from sorted tables. Sprite and bitmap fonts get their glyphs and pages while loading; a
 * TrueType font only opens its face then, and BuildGlyphs later renders the wanted codes and hands
 * the result to ApplyPages. A TrueType font therefore keeps its file bytes until Unload, since the
 * face, the builder and a height measurement on a worker use them. SetStream comes before Load,
 * and Unload stops the worker before it gives up the bytes.
 */
#include "engine/text/font.h"

#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <set>

#include "engine/core/log.h"
#include "engine/core/task_manager.h"
#include "engine/stream/memory_stream.h"
#include "engine/stream/stream.h"
#include "engine/text/font_textures.h"
#include "engine/text/freetype_bitmap.h"
#include "engine/text/glyph_page_builder.h"

namespace kovo::text {

namespace {

constexpr int32_t kMissingAdvance = 32;
constexpr uint32_t kSpriteSecondFlagsBit = 0x400000;
constexpr uint8_t kSpriteModuleWithoutSize = 253;
constexpr uint32_t kSpriteNameSuffixLength = 8;
constexpr uint32_t kSpaceCode = 32;
// Largest file a font is read from (fonts are a few megabytes at most).
constexpr uint32_t kMaxFontFileBytes = 64u << 20;

// Puts the first code in the high half, so the order counts: 65, 86 gives 0x4100000056 and 86, 65
// gives 0x5600000041.
uint64_t PairKey(uint32_t first, uint32_t second) { return (static_cast<uint64_t>(first) << 32) | second; }

}  // namespace

// Measures the real height of a face on the font worker.
class Font::ComputeRealHeightTask : public Task {
 public:
  explicit ComputeRealHeightTask(std::shared_ptr<FreetypeBitmap> bitmap) : m_bitmap(std::move(bitmap)) {}

  int Run() override {
    m_result = m_bitmap->ComputeRealHeight();
    // The release store pairs with the acquire load in IsDone: a thread that sees true also sees
    // m_result. GetResult is meaningful only after that.
    m_done.store(true, std::memory_order_release);
    return kFinished;
  }
  bool IsDone() const { return m_done.load(std::memory_order_acquire); }
  int32_t GetResult() const { return m_result; }

 private:
  std::shared_ptr<FreetypeBitmap> m_bitmap;
  std::atomic<bool> m_done{false};
  int32_t m_result = 0;
};

Font::Font(const FontDesc& desc)
    : m_kind(desc.kind),
      m_faceName(desc.name),
      m_pixelSize(desc.pixelSize),
      m_pageSize(desc.pageSize),
      m_pageCount(desc.pageCount) {
  name_ = desc.name;
  if (desc.codes != nullptr) m_codeTable.assign(desc.codes, desc.codes + desc.codeCount);
}

Font::~Font() { Unload(); }

bool Font::SetStream(stream::IStream* stream) {
  if (stream == nullptr) return false;
  AdoptStream(stream);
  return true;
}

bool Font::Load() {
  if (IsLoaded()) return true;
  bool loaded = false;
  switch (m_kind) {
    case kFontTrueType:
      loaded = LoadTrueType();
      break;
    case kFontSprite:
      loaded = LoadSprite();
      break;
    case kFontBitmap:
      loaded = LoadBitmap();
      break;
    default:
      log::Print("Font %s has the unknown kind %d\n", name_.c_str(), m_kind);
      break;
  }
  if (loaded) SetLoaded(1);
  return loaded;
}

// Ends the height measurement before the font's bytes go. Wait follows Cancel because a run
// already under way may still be reading the face. An id of 0 means the task ran on the loading
// thread, so there is nothing to wait for.
void Font::StopRealHeightTask() {
  if (!m_realHeightTask) return;
  TaskMgr* tasks = TaskMgr::GetInstance();
  if (tasks != nullptr && m_realHeightTaskId != 0) {
    tasks->Cancel(m_realHeightTaskId);
    tasks->Wait(m_realHeightTaskId);
  }
  m_realHeightTask.reset();
  m_realHeightTaskId = 0;
}

// The order matters: the worker first, then the builder and the bitmap, which were handed
// m_fileBytes, and last the lock or the owned copy behind that pointer. LoadTrueType also calls
// this to undo a half-finished load, so it has to cope with members that are still empty.
void Font::Unload() {
  StopRealHeightTask();
  ReleasePages();
  m_kerningCache.clear();
  m_builder.reset();
  m_bitmap.reset();
  if (m_streamLocked && stream_ != nullptr) {
    stream_->Unlock();
    stream_->Close();
  }
  m_streamLocked = false;
  m_fileBytes = nullptr;
  m_fileLength = 0;
  m_ownedBytes.clear();
  loadState_ = 0;
}

void Font::ReleasePages() {
  FontTextureSource* source = GetFontTextureSource();
  for (video::TexturePtr& page : m_pages) {
    if (source != nullptr) source->Release(page);
  }
  m_pages.clear();
}

// Fills bytes with the whole file or returns false. The size is checked before the buffer grows,
// so an empty file and one over kMaxFontFileBytes fail without a read, and an opened stream is
// closed on both outcomes.
bool Font::ReadWholeStream(std::vector<uint8_t>* bytes) {
  if (stream_ == nullptr) return false;
  if (stream_->Open() == 0) {
    log::Print("Font %s: the file does not open\n", name_.c_str());
    return false;
  }
  const uint32_t size = stream_->GetSize();
  bool ok = size > 0 && size <= kMaxFontFileBytes;
  if (ok) {
    bytes->resize(size);
    stream_->Seek(0);
    ok = stream_->Read(bytes->data(), size) == static_cast<int32_t>(size);
  }
  stream_->Close();
  if (!ok) log::Print("Font %s: the file could not be read\n", name_.c_str());
  return ok;
}

bool Font::LoadTrueType() {
  if (stream_ == nullptr || stream_->Open() == 0) {
    log::Print("Font %s: the file does not open\n", name_.c_str());
    return false;
  }
  const uint32_t size = stream_->GetSize();
  if (size == 0 || size > kMaxFontFileBytes) {
    stream_->Close();
    log::Warning("Font %s: a file of %u bytes is no font (at most %u); it is not read", name_.c_str(), size,
                 kMaxFontFileBytes);
    return false;
  }
  stream_->Seek(0);
  // A lock gives the bytes without a second buffer here, but m_fileBytes then points to memory of
  // the stream, which stays open and locked until Unload. Without a lock the file is copied to
  // m_ownedBytes and the stream can close at once.
  void* locked = stream_->Lock(size);
  if (locked != nullptr) {
    m_streamLocked = true;
    m_fileBytes = static_cast<const uint8_t*>(locked);
  } else {
    m_ownedBytes.resize(size);
    const bool read = stream_->Read(m_ownedBytes.data(), size) == static_cast<int32_t>(size);
    stream_->Close();
    if (!read) return false;
    m_fileBytes = m_ownedBytes.data();
  }
  m_fileLength = size;

  m_bitmap = std::make_shared<FreetypeBitmap>();
  if (!m_bitmap->Open(m_faceName, m_fileBytes, m_fileLength) || !m_bitmap->SetPixelSize(m_pixelSize)) {
    Unload();
    return false;
  }
  // A provisional height from the face; GetMetrics replaces it once the measurement is done.
  m_lineHeight = m_bitmap->GetLineHeight();
  m_builder = std::make_unique<GlyphPageBuilder>();

  m_realHeightTask = boost::shared_ptr<ComputeRealHeightTask>(new ComputeRealHeightTask(m_bitmap));
  TaskMgr* tasks = TaskMgr::GetInstance();
  m_realHeightTaskId = tasks != nullptr ? tasks->Submit(m_realHeightTask, TaskMgr::kGroupFontCache) : 0;
  if (m_realHeightTaskId == 0) {
    // No worker to hand it to: measure now.
    while (m_realHeightTask->Run() != Task::kFinished) {
    }
  }
  return true;
}

bool Font::LoadSprite() {
  std::vector<uint8_t> file;
  const bool read = ReadWholeStream(&file);
  DeleteStream();
  if (!read) return false;
  stream::MemoryStream input(file.data(), static_cast<uint32_t>(file.size()));
  input.Open();
  // ok latches the first short read: later calls skip the stream and leave their targets
  // unchanged, so a run of reads needs only one check at its end.
  bool ok = true;
  auto u8 = [&](uint8_t* value) { ok = ok && input.ReadU8(value) == 1; };
  auto u16 = [&](uint16_t* value) { ok = ok && input.ReadU16(value) == 2; };
  auto u32 = [&](uint32_t* value) { ok = ok && input.ReadU32(value) == 4; };

  uint16_t unused16 = 0;
  uint32_t flags = 0;
  uint32_t flags2 = 0;
  u16(&unused16);
  u32(&flags);
  if ((flags & kSpriteSecondFlagsBit) != 0) u32(&flags2);

  struct Module {
    uint16_t x = 0, y = 0, width = 0, height = 0;
  };
  uint16_t moduleCount = 0;
  u16(&moduleCount);
  std::vector<Module> modules(ok ? moduleCount : 0);
  for (Module& module : modules) {
    uint8_t type = 0;
    u8(&type);
    u16(&module.x);
    u16(&module.y);
    // A module of this type has no size fields in the file; reading them anyway would shift
    // everything after it. Its width and height stay 0.
    if (type != kSpriteModuleWithoutSize) {
      u16(&module.width);
      u16(&module.height);
    }
  }
  uint16_t frameCount = 0;
  u16(&frameCount);
  if (!ok || modules.empty()) {
    log::Print("Sprite font %s is truncated or has no modules\n", name_.c_str());
    return false;
  }
  m_glyphs.clear();
  uint16_t firstFrameOffsetX = 0;
  for (uint32_t frame = 0; frame < frameCount && ok; ++frame) {
    uint16_t moduleIndex = 0, offsetX = 0, offsetY = 0;
    uint8_t frameFlags = 0;
    u16(&moduleIndex);
    u16(&offsetX);
    u16(&offsetY);
    u8(&frameFlags);
    // With bit 0 of the second flags word set, a frame carries three more 16-bit values, which are
    // read only to reach the next frame.
    if ((flags2 & 1) != 0) {
      for (int i = 0; i < 3; ++i) u16(&unused16);
    }
    if (!ok) break;
    if (moduleIndex >= modules.size()) {
      log::Print("Sprite font %s: frame %u names module %u of %zu\n", name_.c_str(), frame, moduleIndex, modules.size());
      return false;
    }
    if (frame == 0) firstFrameOffsetX = offsetX;
    if (frame >= m_codeTable.size()) continue;  // no character code for this frame
    const Module& module = modules[moduleIndex];
    Glyph glyph;
    glyph.code = m_codeTable[frame];
    glyph.x = module.x;
    glyph.y = module.y;
    glyph.width = module.width;
    glyph.height = module.height;
    glyph.xoffset = static_cast<int16_t>(offsetX);
    glyph.yoffset = static_cast<int16_t>(offsetY);
    // The space takes the width of module 0 instead of its own module's. The advance adds frame
    // 0's x offset, and narrowing to 16 bits makes a negative offset work: width 12 with offset
    // 65534 (-2) sums to 65546, which becomes 10.
    const uint32_t width = glyph.code == kSpaceCode ? modules[0].width : module.width;
    glyph.xadvance = static_cast<int16_t>(width + firstFrameOffsetX);
    m_glyphs.push_back(glyph);
  }
  if (!ok) {
    log::Print("Sprite font %s is truncated\n", name_.c_str());
    m_glyphs.clear();
    return false;
  }
  if (frameCount > m_codeTable.size()) {
    log::Print("Sprite font %s: %u frames but %zu character codes; the rest have no glyph\n", name_.c_str(), frameCount,
               m_codeTable.size());
  }
  SortGlyphs(&m_glyphs);
  m_size = modules[0].height;

  // The page is named after the font name without its last 8 characters: a 13-character name keeps
  // 5, and one of 8 or fewer would leave nothing.
  if (name_.Length() <= kSpriteNameSuffixLength) {
    log::Print("Sprite font name %s is too short to name its page\n", name_.c_str());
    m_glyphs.clear();
    return false;
  }
  const std::string base(name_.View().substr(0, name_.Length() - kSpriteNameSuffixLength));
  FontTextureSource* source = GetFontTextureSource();
  video::TexturePtr page = source != nullptr ? source->Get(String(("sprite_" + base + ".tga").c_str())) : nullptr;
  if (!page) {
    log::Print("Sprite font %s: page sprite_%s.tga does not load\n", name_.c_str(), base.c_str());
    m_glyphs.clear();
    return false;
  }
  m_pages.push_back(page);
  return true;
}

bool Font::LoadBitmap() {
  std::vector<uint8_t> file;
  const bool read = ReadWholeStream(&file);
  DeleteStream();
  if (!read) return false;
  pugi::xml_document document;
  if (!document.load_buffer(file.data(), file.size())) {
    log::Print("Bitmap font %s is not XML\n", name_.c_str());
    return false;
  }
  const pugi::xml_node font = document.child("font");
  const pugi::xml_node info = font.child("info");
  const pugi::xml_node pages = font.child("pages");
  const pugi::xml_node chars = font.child("chars");
  if (!font || !info || !pages || !chars) {
    log::Print("Bitmap font %s lacks font, info, pages or chars\n", name_.c_str());
    return false;
  }
  m_size = static_cast<int32_t>(info.attribute("size").as_uint());

  FontTextureSource* source = GetFontTextureSource();
  // Undoes a partial load: pages obtained so far go back to the texture source and both tables are
  // emptied.
  auto fail = [this]() {
    ReleasePages();
    m_glyphs.clear();
    m_kerning.clear();
    return false;
  };
  for (pugi::xml_node page = pages.child("page"); page; page = page.next_sibling("page")) {
    const char* file_name = page.attribute("file").as_string();
    video::TexturePtr texture = source != nullptr ? source->Get(String(file_name)) : nullptr;
    if (!texture) {
      log::Print("Bitmap font %s: page %s does not load\n", name_.c_str(), file_name);
      return fail();
    }
    // Pages are numbered by their order in the document, and a char's page value below is an index
    // into that order.
    m_pages.push_back(texture);
  }
  if (m_pages.empty()) {
    log::Print("Bitmap font %s has no page\n", name_.c_str());
    return fail();
  }

  // The table holds at most "count" entries whatever the document holds beyond it.
  const uint32_t count = chars.attribute("count").as_uint();
  m_glyphs.clear();
  for (pugi::xml_node element = chars.child("char"); element; element = element.next_sibling("char")) {
    if (m_glyphs.size() >= count) {
      log::Print("Bitmap font %s: chars beyond the count of %u are ignored\n", name_.c_str(), count);
      break;
    }
    Glyph glyph;
    glyph.code = element.attribute("id").as_uint();
    glyph.x = static_cast<uint16_t>(element.attribute("x").as_uint());
    glyph.y = static_cast<uint16_t>(element.attribute("y").as_uint());
    glyph.width = static_cast<uint16_t>(element.attribute("width").as_uint());
    glyph.height = static_cast<uint16_t>(element.attribute("height").as_uint());
    glyph.xoffset = static_cast<int16_t>(element.attribute("xoffset").as_int());
    glyph.yoffset = static_cast<int16_t>(element.attribute("yoffset").as_int());
    glyph.xadvance = static_cast<int16_t>(element.attribute("xadvance").as_int());
    const uint32_t page = element.attribute("page").as_uint();
    // Compared as 32 bits before narrowing; page 65536 would otherwise turn into page 0.
    if (page >= m_pages.size()) {
      log::Print("Bitmap font %s: char %u is on page %u of %zu\n", name_.c_str(), glyph.code, page, m_pages.size());
      return fail();
    }
    glyph.page = static_cast<uint16_t>(page);
    m_glyphs.push_back(glyph);
  }
  // Lookups are binary searches: the order of the document is not trusted.
  SortGlyphs(&m_glyphs);

  m_kerning.clear();
  if (const pugi::xml_node kernings = font.child("kernings")) {
    const uint32_t kerningCount = kernings.attribute("count").as_uint();
    for (pugi::xml_node element = kernings.child("kerning"); element; element = element.next_sibling("kerning")) {
      if (m_kerning.size() >= kerningCount) break;
      KerningPair pair;
      pair.first = element.attribute("first").as_uint();
      pair.second = element.attribute("second").as_uint();
      pair.amount = static_cast<int16_t>(element.attribute("amount").as_int());
      // Needs the glyph table sorted above, as this is a binary search. Both codes must have
      // glyphs, or the whole load fails.
      if (text::FindGlyph(m_glyphs, pair.first) == nullptr || text::FindGlyph(m_glyphs, pair.second) == nullptr) {
        log::Print("Bitmap font %s: kerning %u, %u names a missing char\n", name_.c_str(), pair.first, pair.second);
        return fail();
      }
      m_kerning.push_back(pair);
    }
    SortKerning(&m_kerning);
  }
  return true;
}

const Glyph* Font::FindGlyph(uint32_t code) const { return text::FindGlyph(m_glyphs, code); }

int32_t Font::GetAdvance(uint32_t code) const {
  const Glyph* glyph = FindGlyph(code);
  return glyph != nullptr ? glyph->xadvance : kMissingAdvance;
}

// Looks in the font's own pairs first, then asks the face. The face's answer is cached until
// Unload, zero included; the 0 returned while the builder has no open face is not cached, so it
// can change after a build.
int32_t Font::GetKerning(uint32_t first, uint32_t second) {
  if (const KerningPair* pair = FindKerning(m_kerning, first, second)) return pair->amount;
  if (m_kind != kFontTrueType || !m_builder || !m_builder->GetBitmap().IsOpen() || !m_builder->GetBitmap().HasKerning()) {
    return 0;
  }
  const uint64_t key = PairKey(first, second);
  auto cached = m_kerningCache.find(key);
  if (cached != m_kerningCache.end()) return cached->second;
  const int16_t amount = static_cast<int16_t>(m_builder->GetBitmap().GetKerning(first, second));
  m_kerningCache.emplace(key, amount);
  return amount;
}

// Turns down glyphs whose page is out of range or null, as ApplyPages leaves it for a page that
// failed. The texture source must also report the page as loaded.
bool Font::IsGlyphReady(const Glyph* glyph) const {
  if (glyph == nullptr || glyph->page >= m_pages.size() || !m_pages[glyph->page]) return false;
  FontTextureSource* source = GetFontTextureSource();
  return source != nullptr && source->IsLoaded(m_pages[glyph->page]);
}

// Collects the worker's height when it is ready and does not wait for it, so lineHeight can differ
// between two calls. With the task dropped, later calls skip this step and StopRealHeightTask has
// nothing left to stop.
FontMetrics Font::GetMetrics() {
  if (m_realHeightTask && m_realHeightTask->IsDone()) {
    m_lineHeight = m_realHeightTask->GetResult();
    m_realHeightTask.reset();
    m_realHeightTaskId = 0;
  }
  FontMetrics metrics;
  metrics.faceName = m_faceName;
  metrics.pixelSize = m_pixelSize;
  metrics.lineHeight = m_lineHeight;
  metrics.pageSize = m_pageSize;
  metrics.pageCount = m_pageCount;
  return metrics;
}

bool Font::BuildGlyphs(const uint32_t* codes, uint32_t count) {
  if (m_kind != kFontTrueType || !m_builder || m_fileBytes == nullptr) return false;
  const FontMetrics metrics = GetMetrics();
  if (metrics.pixelSize <= 0) return false;
  // Capacity counts square cells of pixelSize: pages of 512 with size 32 hold 16 per side, so 256
  // each and 512 on two pages. The check above keeps the division from meeting a zero size.
  const int64_t perSide = metrics.pageSize / metrics.pixelSize;
  const int64_t capacity = perSide * perSide * metrics.pageCount;

  std::set<uint32_t> requested(codes, codes + count);
  std::set<uint32_t> united = requested;
  for (const Glyph& glyph : m_glyphs) united.insert(glyph.code);
  // When the old glyphs no longer fit beside the new ones they are dropped.
  const bool alone = static_cast<int64_t>(requested.size()) <= capacity && static_cast<int64_t>(united.size()) > capacity;
  // With room for 512, 300 new codes and 400 different old ones make 700, so only the 300 are
  // built; with 100 old ones the 400 fit and the old glyphs are built again beside the new. The
  // sets also sort the codes and drop duplicates.
  const std::vector<uint32_t> buildCodes(alone ? requested.begin() : united.begin(), alone ? requested.end() : united.end());

  GlyphPageRequest request;
  request.codes = buildCodes.data();
  request.codeCount = static_cast<uint32_t>(buildCodes.size());
  // The text as given, in its order and with repeats, beside the sorted unique codes. Both
  // pointers are borrowed; buildCodes lives until this function returns.
  request.textCodes = codes;
  request.textCount = count;
  request.faceName = metrics.faceName;
  request.pixelSize = metrics.pixelSize;
  request.maxPages = metrics.pageCount;
  request.pageWidth = metrics.pageSize;
  request.pageHeight = metrics.pageSize;
  request.paddingX = 1;
  request.paddingY = 1;
  // On failure the font's own glyphs, kerning and pages are still the old ones, because ApplyPages
  // has not run.
  if (!m_builder->Build(request, m_fileBytes, m_fileLength)) return false;

  // Kerning already known for glyphs that stay keeps its entries.
  std::vector<KerningPair>& kerning = m_builder->GetKerning();
  for (const KerningPair& pair : m_kerning) {
    if (text::FindGlyph(m_builder->GetGlyphs(), pair.first) != nullptr &&
        text::FindGlyph(m_builder->GetGlyphs(), pair.second) != nullptr) {
      // Added to the builder's list and not to m_kerning, because ApplyPages overwrites m_kerning
      // with that list.
      kerning.push_back(pair);
    }
  }
  SortKerning(&kerning);
  return ApplyPages(*m_builder);
}

// Replaces the font's tables and pages with the builder's, so glyph pointers obtained earlier must
// not be used afterwards. Returns true only if no page went without a texture; with no texture
// source the glyphs are still taken over, no page is made and the result is false.
bool Font::ApplyPages(GlyphPageBuilder& builder) {
  ReleasePages();
  m_glyphs = builder.GetGlyphs();
  m_kerning = builder.GetKerning();
  m_size = builder.GetPixelSize();
  FontTextureSource* source = GetFontTextureSource();
  bool complete = source != nullptr;
  std::vector<uint8_t> image;
  const std::vector<GlyphPage>& pages = builder.GetPages();
  for (size_t index = 0; index < pages.size() && source != nullptr; ++index) {
    MakeGlyphPageImage(pages[index], &image);
    stream::MemoryStream* stream = new stream::MemoryStream();
    if (stream == nullptr || stream->Write(image.data(), static_cast<uint32_t>(image.size())) < 0) {
      delete stream;
      complete = false;
      // The null entry keeps later pages at the index their glyphs name.
      m_pages.push_back(nullptr);
      continue;
    }
    stream->Seek(0);
    video::TexturePtr texture = source->Add(MakeGlyphPageName(m_faceName, m_size, this, static_cast<int32_t>(index)), stream);
    complete = complete && texture != nullptr;
    m_pages.push_back(texture);
  }
  return complete;
}

}  // namespace kovo::text
