#pragma once

// The game's host of the Flash player: which font file draws a font named by a movie or by a
// language, the real file of a movie name, the engine texture of a named bitmap, whether a file
// exists, and where the player's log goes. One FlashHost lives from the player's start to the end
// of the run; the player's memory goes through the engine allocator by FlashAllocHook and
// FlashFreeHook.

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "engine/video/texture_resource.h"
#include "libs/flinta/host_interface.h"

namespace kovo::ui {

// The content packs the font lookup falls back to when no font folder holds a font.
class FlashFontPacks {
 public:
  virtual ~FlashFontPacks() = default;
  // Whether downloaded content is there to be asked at all.
  virtual bool HasContent() const = 0;
  // Where a downloaded asset of that name lies on disk.
  virtual std::string GetLocalAssetPath(const std::string& asset) const = 0;
};

// The packs of the game's content-pack manager: content is there once its install folder is set,
// and an asset is the file of its name in that folder.
class DlcFontPacks : public FlashFontPacks {
 public:
  bool HasContent() const override;
  std::string GetLocalAssetPath(const std::string& asset) const override;
};

// What loadImage hands to the render handler: a shared reference to an engine texture (empty when
// the texture does not exist). The render handler takes it over.
struct FlashBitmapHandle {
  video::TextureResourcePtr texture;
};

class FlashHost : public flinta::HostInterface {
 public:
  // The five font folders, searched in this order (the caches folder's entries are joined to it).
  static constexpr const char* kDlcFontFolder = "data/dlcs";
  static constexpr const char* kFontFolder = "data/lumiro_fonts";
  static constexpr const char* kFontExtension = ".ftt";

  // onDataCorrupted runs when no font file opens (null: the running Game's data-corruption
  // handling); packs answers the content-pack queries (null: the game's content-pack manager).
  explicit FlashHost(std::function<void()> onDataCorrupted = nullptr, std::unique_ptr<FlashFontPacks> packs = nullptr);
  ~FlashHost() override;

  // The font file of a font name (names outside the table use "default"): true with its path when
  // one opens. When none opens the data is handled as corrupted once and the lookup repeated; a
  // second failure answers false (the player then draws with its own default), logged once per name.
  bool getFontFile(const char* fontName, flinta::String* path);
  // True when the file at path opens for reading, possibly after '-' became '_' in its file name
  // (the path is then changed to that name).
  bool locateFile(std::string* path) const;
  // The file a movie name is read from: ".swf" becomes ".fws" and the file part is lower-cased.
  flinta::String mapFilePath(const char* path) const;
  // The engine texture of a named bitmap: its file part with ".tga" for its extension.
  FlashBitmapHandle* loadBitmapTexture(const char* name) const;
  // The texture name loadBitmapTexture asks the texture loader for.
  static std::string BitmapTextureName(const char* name);
  // The font table's file base name of a font name.
  static const char* FontBaseName(const std::string& fontName);

  // The player's side. Its messages (the movies' traces among them) are dropped unless script
  // traces are on (a debugging switch of the whole process); its errors are logged once each.
  void log(int level, const char* text) override;
  // Said once at the default level, as every data file the game cannot use.
  void refusedFile(const char* path, const char* why) override;
  static void SetScriptTraces(bool on);
  flinta::String mapMovieFileName(const char* name) override { return mapFilePath(name); }
  flinta::String fullPath(const char* folder, const char* name) override;
  void* loadImage(const char* name, int* width, int* height) override;
  bool findFontFile(const FontRequest& request, flinta::String* path) override;

 private:
  // The first font file that can be located for the font, or empty.
  std::string ChooseFontFile(const std::string& fontName) const;

  std::function<void()> onDataCorrupted_;
  std::unique_ptr<FlashFontPacks> packs_;
  // Log texts and missing font names already reported.
  std::set<std::string> logged_;
  std::set<std::string> missingFonts_;
};

// The path with its file part (after the last '/' or '\\') lower-cased in ASCII; a path without
// separator is lower-cased whole.
std::string LowerCaseFilePart(const std::string& path);

// The player's memory hooks over the engine allocator (blocks are not cleared).
void* FlashAllocHook(size_t size, int memoryTag);
void FlashFreeHook(void* block);

}  // namespace kovo::ui
