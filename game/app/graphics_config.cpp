/*
 * Reads a binary list of screen sizes with their sprite scale reference, library and sprite set,
 * and picks the entry for a given screen. Loading by name opens the file and passes the stream to
 * the second Load, which fills a local list and moves it into place at the end, so a refused file
 * leaves the list empty. Lookups walk the entries in file order, first for the exact size and then
 * for equal proportions.
 */
#include "game/app/graphics_config.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/core/log.h"
#include "engine/core/refused_file.h"
#include "engine/ext/data_paths.h"
#include "engine/stream/field_reader.h"
#include "engine/stream/stream.h"
#include "engine/stream/stream_mgr.h"

namespace {

// Closes (when opened here) and deletes a stream handed out by a factory.
struct StreamCloser {
  void operator()(kovo::stream::IStream* stream) const {
    // The stream may be closed here because opening it failed. unique_ptr does not call its
    // deleter for null, so no null test is needed.
    if (stream->IsOpen()) stream->Close();
    delete stream;
  }
};

// The raw bytes of a length-prefixed string, so a zero byte inside can be seen.
std::string ReadRawString(kovo::stream::FieldReader& reader) {
  const uint16_t length = reader.U16();
  std::string bytes(length, '\0');
  if (length != 0) reader.Bytes(bytes.data(), length);
  // A failed read gives an empty string, which the caller tells from a stored empty one by the
  // reader's Ok.
  return reader.Ok() ? bytes : std::string();
}

bool NearlyEqual(float a, float b) {
  const float largest = std::max(std::fabs(a), std::fabs(b));
  // The tolerance grows with values above 1 and is fixed below: about 2.4e-7 at 2.0, but 1.2e-7 at
  // 0.5.
  const float allowed = largest > 1.0f ? GraphicsConfigList::kProportionTolerance * largest
                                       : GraphicsConfigList::kProportionTolerance;
  return std::fabs(a - b) <= allowed;
}

}  // namespace

bool GraphicsConfigList::IsPlainFolderName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 3 keeps the zero byte in the set; without it the string would end after
  // the backslash.
  return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string GraphicsConfigList::NoMatchMessage(uint32_t screenWidth, uint32_t screenHeight) {
  char line[128];
  std::snprintf(line, sizeof(line), "*** Error: GetConfig algorithm failed for scrW = %d, scrH = %d.\n",
                static_cast<int>(screenWidth), static_cast<int>(screenHeight));
  return std::string(line) + "           Please update configuration in \"data/gfx_config/\"";
}

bool GraphicsConfigList::Load(const kovo::String& name) {
  // Cleared here as well, because a missing file returns before the other Load is reached.
  entries_.clear();
  kovo::DataPaths* paths = kovo::DataPaths::Get();
  std::unique_ptr<kovo::stream::IStream, StreamCloser> stream(
      paths != nullptr ? paths->OpenFile(name) : kovo::stream::StreamMgr::GetInstance().Open(name));
  if (stream == nullptr || stream->Open() == 0) {
    kovo::log::Print("data file not found: %s", name.c_str());
    return false;
  }
  return Load(*stream, name);
}

bool GraphicsConfigList::Load(kovo::stream::IStream& stream, const kovo::String& name) {
  entries_.clear();
  kovo::stream::FieldReader reader(stream);
  const uint32_t count = reader.U32();
  // Checked before reserve, so a damaged count cannot ask for huge memory: a count of 1000000
  // needs at least 20000000 bytes of file.
  if (!reader.Ok() || !reader.Fits(count, kMinEntryBytes)) {
    kovo::log::RefuseDataFile(name.c_str(), "is no graphics configuration the game can use (%s)",
                              reader.Ok() ? "entry count beyond the file" : "no entry count");
    return false;
  }
  std::vector<GraphicsConfig> entries;
  entries.reserve(count);
  for (uint32_t index = 0; index < count; ++index) {
    GraphicsConfig entry;
    entry.width = reader.U32();
    entry.height = reader.U32();
    entry.referenceWidth = reader.U32();
    entry.reserved = reader.U32();
    const std::string library = ReadRawString(reader);
    const std::string spriteSet = ReadRawString(reader);
    // A cut-off entry refuses the whole file, whereas a complete entry with a zero field is merely
    // skipped.
    if (!reader.Ok()) {
      kovo::log::RefuseDataFile(name.c_str(), "is no graphics configuration the game can use (entry %u of %u cut short)",
                                index, count);
      return false;
    }
    // Width and height are divisors in GetConfig, so a zero must not get into the list.
    if (entry.width == 0 || entry.height == 0 || entry.referenceWidth == 0) {
      kovo::log::Print("%s: entry %u has a zero width, height or reference width; left out", name.c_str(), index);
      continue;
    }
    // The test runs on the raw bytes because c_str() would hide a zero byte: "ab\0cd" would be
    // stored as "ab".
    if (IsPlainFolderName(library)) {
      entry.library = kovo::String(library.c_str());
    } else if (!library.empty()) {
      kovo::log::Print("%s: entry %u library is not a plain folder name; no library", name.c_str(), index);
    }
    if (spriteSet.find('\0') == std::string::npos) {
      entry.spriteSet = kovo::String(spriteSet.c_str());
    } else {
      kovo::log::Print("%s: entry %u sprite set holds a zero byte; no sprite set", name.c_str(), index);
    }
    entries.push_back(std::move(entry));
  }
  entries_ = std::move(entries);
  return true;
}

// The result points into entries_, so it is valid until the next Load.
const GraphicsConfig* GraphicsConfigList::GetConfig(uint32_t screenWidth, uint32_t screenHeight) const {
  // Without this test a 0 by 0 screen would give two ratios of 0 and match the first entry.
  if (screenWidth != 0 && screenHeight != 0) {
    for (const GraphicsConfig& entry : entries_) {
      if (entry.width == screenWidth && entry.height == screenHeight) return &entry;
    }
    for (const GraphicsConfig& entry : entries_) {
      // For an entry of 1024 by 768, a 2048 by 1536 screen gives 2.0 and 2.0 and matches; 1920 by
      // 1080 gives 1.875 and about 1.406 and does not.
      const float across = static_cast<float>(screenWidth) / static_cast<float>(entry.width);
      const float down = static_cast<float>(screenHeight) / static_cast<float>(entry.height);
      if (NearlyEqual(across, down)) return &entry;
    }
  }
  kovo::log::Print("%s", NoMatchMessage(screenWidth, screenHeight).c_str());
  return nullptr;
}
