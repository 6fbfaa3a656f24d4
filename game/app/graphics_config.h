#pragma once

// The graphics configuration by screen size: for each supported screen, the reference width the
// game divides by for its sprite scale, the data library that holds the matching UI textures and
// the sprite set. Read once from the file "gfx_config" when the game sets up graphics.
//
// File (little-endian): a 32-bit entry count, then per entry width, height, reference width and a
// reserved word (32-bit each) and two strings of a 16-bit length and that many bytes (library,
// sprite set).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/interned_string.h"

namespace kovo::stream {
class IStream;
}  // namespace kovo::stream

struct GraphicsConfig {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t referenceWidth = 0;
  uint32_t reserved = 0;
  // A plain folder name under the data libraries, or empty: the entry names no library.
  kovo::String library;
  // Handed to the sprite manager; empty means none.
  kovo::String spriteSet;
};

class GraphicsConfigList {
 public:
  static constexpr const char* kFileName = "gfx_config";
  // The fewest bytes an entry takes: four words and two empty strings.
  static constexpr uint64_t kMinEntryBytes = 20;
  // The relative tolerance of the proportion test.
  static constexpr float kProportionTolerance = 1.1920929e-7f;

  // Reads the named file through the data paths (or the stream manager without them). False,
  // logged with the name, when the file is missing or malformed; the list is then empty.
  bool Load(const kovo::String& name);
  // Reads an open stream; name is only for the log. Entries with a zero width, height or
  // reference width are left out (logged); a library that is not a plain folder name and a
  // sprite set holding a zero byte are cleared (logged).
  bool Load(kovo::stream::IStream& stream, const kovo::String& name);

  // The entry of exactly that size, else the first of the same proportions, else null (logged).
  // A screen without area gets null.
  const GraphicsConfig* GetConfig(uint32_t screenWidth, uint32_t screenHeight) const;

  const std::vector<GraphicsConfig>& GetEntries() const { return entries_; }

  // Whether name can be mounted below one folder: not empty, not "." or "..", and without
  // '/', '\' or a zero byte.
  static bool IsPlainFolderName(const std::string& name);
  // The two-line message of a screen without an entry.
  static std::string NoMatchMessage(uint32_t screenWidth, uint32_t screenHeight);

 private:
  std::vector<GraphicsConfig> entries_;
};
