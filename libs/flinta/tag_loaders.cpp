/*
 * Maps SWF tag types to the functions that read their bodies, and holds the loaders for assets,
 * symbols, labels, bytecode and file settings. registerTagLoaders fills one process-wide table,
 * findTagLoader looks a type up, and the loader found reads from the stream and stores what it
 * builds in the definition it is given. Loops over counted records go through RecordCursor, since
 * the count comes from the file and may exceed what the tag holds. A loader may leave bytes
 * unread, because Stream::closeTag seeks to the tag's end.
 */
#include "libs/flinta/tag_loaders.h"

#include <algorithm>

#include "libs/flinta/abc_def.h"
#include "libs/flinta/bitmap_character_def.h"
#include "libs/flinta/hash.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/log.h"
#include "libs/flinta/membuf.h"
#include "libs/flinta/movie_def_impl.h"
#include "libs/flinta/place_object.h"
#include "libs/flinta/player.h"
#include "libs/flinta/sound.h"
#include "libs/flinta/stream.h"

namespace flinta {
namespace {

constexpr int kRegistryRoom = 96;

// The function-local static is built on the first call, so the table is usable however early a
// loader is registered.
hash<int, TagLoader>& registry() {
  static hash<int, TagLoader> loaders;
  return loaders;
}

// Whether a counted loop over a tag's records goes on: the tag has bytes left, and the last record
// moved the stream (data that has run out before the tag's end reads nothing).
class RecordCursor {
 public:
  explicit RecordCursor(Stream* stream) : stream_(stream) {}
  // Call it exactly once before each record: it compares with the position of the previous call,
  // so a second call without a read in between gives false. last_ starts at -1, which no stream
  // position equals, so the first call passes whenever the tag has bytes left.
  bool more() {
    const int position = stream_->getPosition();
    const bool moved = position != last_;
    last_ = position;
    return moved && position < stream_->getTagEndPosition();
  }

 private:
  Stream* stream_;
  int last_ = -1;
};

// For tags that are recognised but whose body is ignored, so that a lookup still finds a loader.
void nothingLoader(Stream*, int, MovieDefinitionSub*) {}

void frameLabelLoader(Stream* stream, int, MovieDefinitionSub* definition) {
  String label;
  stream->readString(&label);
  definition->addFrameName(label);
}

// The host may replace an exported bitmap's texture by its own.
void exportedBitmapHook(BitmapCharacterDef* bitmapCharacter, const String& name) {
  HostInterface* host = hostInterface();
  BitmapInfo* bitmap = bitmapCharacter ? bitmapCharacter->getBitmapInfo() : nullptr;
  if (!host || !bitmap) return;
  HostInterface::ExportedTexture record;
  record.texture[0] = bitmap->texture[0];
  record.texture[1] = bitmap->texture[1];
  // The host is shown both current textures, but only the first is replaced. A result of 0 leaves
  // the bitmap as it is.
  const uintptr_t texture = host->exportedBitmap(name.c_str(), &record);
  if (!texture) return;
  bitmap->texture[0] = texture;
  // A bitmap without a size takes no ratio.
  if (bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0) return;
  // The scales are the host texture's size over the bitmap's own: 512 wide for a bitmap 256 wide
  // gives uScale 2. Unless both ratios are positive, both scales stay unchanged.
  const float uScale = static_cast<float>(record.width) / static_cast<float>(bitmap->getWidth());
  const float vScale = static_cast<float>(record.height) / static_cast<float>(bitmap->getHeight());
  if (uScale > 0 && vScale > 0) {
    bitmap->uScale = uScale;
    bitmap->vScale = vScale;
  }
}

void exportAssetsLoader(Stream* stream, int, MovieDefinitionSub* definition) {
  const int count = stream->readU16();
  RecordCursor records(stream);
  for (int i = 0; i < count && records.more(); ++i) {
    const int id = stream->readU16();
    String name;
    stream->readString(&name);
    const StringI key(name);
    // The first table that knows the id wins, in the order font, character, bitmap, sound. An
    // unknown id is logged and the loop goes on; its name has been read already, so the next
    // record starts in the right place.
    if (CharacterDef* font = definition->getFont(id)) {
      definition->exportResource(key, id, font);
    } else if (CharacterDef* character = definition->getCharacterDef(id)) {
      definition->exportResource(key, id, character);
    } else if (BitmapCharacterDef* bitmap = definition->getBitmapCharacter(id)) {
      definition->exportResource(key, id, bitmap);
      exportedBitmapHook(bitmap, name);
    } else if (SoundSample* sample = definition->getSoundSample(id)) {
      definition->exportResource(key, id, sample);
    } else {
      logError("export error: don't know how to export resource '%s'\n", name.c_str());
    }
  }
}

// The folder part as written, the file name lower-cased.
String importFileName(const String& url) {
  const char* text = url.c_str();
  int split = -1;
  // A backslash is looked for only when there is no '/'. For "Lib/Shared.SWF" split is 3, so
  // "Lib/" is kept and the result is "Lib/shared.swf"; with no separator split stays -1 and the
  // whole name is lower-cased.
  for (int i = url.length() - 1; i >= 0 && split < 0; --i) {
    if (text[i] == '/') split = i;
  }
  for (int i = url.length() - 1; i >= 0 && split < 0; --i) {
    if (text[i] == '\\') split = i;
  }
  String result(text, split + 1);
  result += toLowerCopy(String(text + split + 1, url.length() - split - 1));
  return result;
}

// Null for a character that isn't a full movie definition, which the import then treats like a
// movie not found. The later cast of the source to MovieDefImpl relies on this check.
MovieDefinitionSub* asMovie(CharacterDef* found) {
  return found && found->is(kClassMovieDefImpl) ? static_cast<MovieDefinitionSub*>(found) : nullptr;
}

void importAssetsLoader(Stream* stream, int tagType, MovieDefinitionSub* definition) {
  String url;
  stream->readString(&url);
  // This version of the tag has two more bytes between the url and the count; left unread, they
  // would be taken for the count.
  if (tagType == kTagImportAssets2) stream->readU16();
  const int count = stream->readU16();
  Player* player = definition->getPlayer();
  if (!player) return;
  const String fileName = importFileName(url);
  smart_ptr<CharacterDef> found = player->createMovie(fileName.c_str());
  MovieDefinitionSub* source = asMovie(found.get());
  // The bare file name is tried first, the working folder only after that fails. source is a plain
  // pointer into what found holds, so both must change together.
  if (!source && !player->getWorkingFolder().empty()) {
    String withFolder = player->getWorkingFolder();
    withFolder += fileName;
    found = player->createMovie(withFolder.c_str());
    source = asMovie(found.get());
  }
  if (!source) {
    logError("can't import movie from url %s\n", url.c_str());
    return;
  }
  if (definition->is(kClassMovieDefImpl)) static_cast<MovieDefImpl*>(definition)->holdMovie(source);
  // A zero count imports every export of the source instead of a list of ids and names.
  if (count == 0) {
    const MovieDefImpl* sourceMovie = static_cast<MovieDefImpl*>(source);
    for (auto it = sourceMovie->exports().begin(); it != sourceMovie->exports().end(); ++it) {
      definition->addImport(source, it.value().id, it.key());
    }
    return;
  }
  RecordCursor records(stream);
  for (int i = 0; i < count && records.more(); ++i) {
    const int id = stream->readU16();
    String name;
    stream->readString(&name);
    definition->addImport(source, id, name);
  }
}

void enableDebuggerLoader(Stream* stream, int tagType, MovieDefinitionSub*) {
  // This version puts a 16-bit field before the string, which is itself read and thrown away.
  if (tagType == kTagEnableDebugger2) stream->readU16();
  String dropped;
  stream->readString(&dropped);
}

void debugIdLoader(Stream* stream, int, MovieDefinitionSub* definition) {
  uint8_t id[16];
  // If the data ends early, readBytes zeroes the rest, so no uninitialised bytes reach the
  // definition.
  stream->readBytes(id, 16);
  definition->setDebugId(id);
}

void setTabIndexLoader(Stream* stream, int, MovieDefinitionSub*) {
  stream->readU16();
  stream->readU16();
}

void fileAttributesLoader(Stream* stream, int, MovieDefinitionSub* definition) {
  const uint8_t flags = stream->readU8();
  stream->readUInt(24);
  constexpr uint8_t kUseNetwork = 0x10;
  constexpr uint8_t kActionScript3 = 0x08;
  // Entries are only switched on here: flags of 0x18 set all three, and 0 changes nothing. The
  // ActionScript 3 bit also switches the player, not just this definition.
  if (flags & kUseNetwork) {
    definition->fileAttributes[0] = 1;
    definition->fileAttributes[2] = 1;
  }
  if (flags & kActionScript3) {
    definition->fileAttributes[1] = 1;
    if (Player* player = definition->getPlayer()) player->setAS3(true);
  }
}

void symbolClassLoader(Stream* stream, int, MovieDefinitionSub* definition) {
  const int count = stream->readU16();
  RecordCursor records(stream);
  for (int i = 0; i < count && records.more(); ++i) {
    const int id = stream->readU16();
    String name;
    stream->readString(&name);
    definition->addSymbolClass(id, name);
    // Bitmaps go through the host hook here too, so one named by both an export tag and a symbol
    // tag passes through it twice.
    if (BitmapCharacterDef* bitmap = definition->getBitmapCharacter(id)) exportedBitmapHook(bitmap, name);
  }
}

void metadataLoader(Stream* stream, int, MovieDefinitionSub*) {
  String dropped;
  stream->readString(&dropped);
}

void abcLoader(Stream* stream, int tagType, MovieDefinitionSub* definition) {
  stream->readU32();
  String name;
  stream->readString(&name);
  membuf data;
  if (!readTagRest(stream, &data)) logError("abc loader: no memory for the bytecode block '%s'\n", name.c_str());
  Player* player = definition->getPlayer();
  if (!player) return;
  smart_ptr<abc_def> block =
      new abc_def(player, definition->getUrl(), data.data(), data.size(), tagType == kTagNamedAbc);
  // A refused block (logged by the reader) defines no classes and runs no scripts.
  if (!block->read()) return;
  definition->addAbc(name, block.get());
}

void sceneAndFrameLabelLoader(Stream* stream, int, MovieDefinitionSub* definition) {
  // Scenes come first, then labels, each list with its own variable-length count, so the label
  // count can be found only by reading through the scene records.
  const uint32_t scenes = stream->readEncodedU32();
  RecordCursor sceneRecords(stream);
  for (uint32_t i = 0; i < scenes && sceneRecords.more(); ++i) {
    const uint32_t offset = stream->readEncodedU32();
    String name;
    stream->readString(&name);
    definition->addScene(static_cast<int>(offset), name);
  }
  const uint32_t labels = stream->readEncodedU32();
  RecordCursor labelRecords(stream);
  for (uint32_t i = 0; i < labels && labelRecords.more(); ++i) {
    const uint32_t frame = stream->readEncodedU32();
    String label;
    stream->readString(&label);
    definition->addFrameLabel(static_cast<int>(frame), label);
  }
}

struct Registration {
  int type;
  TagLoader loader;
};

// In registration order; the shape, place, button, font and text families add theirs through
// registerTagLoader.
constexpr Registration kLoaders[] = {
    {kTagEnd, nothingLoader},
    {kTagDefineBits, defineBitsJpegLoader},
    {kTagDefineBitsJpeg2, defineBitsJpegLoader},
    {kTagJpegTables, nothingLoader},
    {kTagDoAction, doActionLoader},
    {kTagDefineSound, defineSoundLoader},
    {kTagStartSound, startSoundLoader},
    {kTagSoundStreamHead, soundStreamHeadLoader},
    {kTagSoundStreamHead2, soundStreamHeadLoader},
    {kTagSoundStreamBlock, soundStreamBlockLoader},
    {kTagDefineBitsLossless, defineBitsLosslessLoader},
    {kTagDefineBitsLossless2, defineBitsLosslessLoader},
    {kTagProtect, nothingLoader},
    {kTagDefineBitsJpeg3, defineBitsJpegLoader},
    {kTagDefineSprite, defineSpriteLoader},
    {kTagFrameLabel, frameLabelLoader},
    {kTagExportAssets, exportAssetsLoader},
    {kTagImportAssets, importAssetsLoader},
    {kTagImportAssets2, importAssetsLoader},
    {kTagEnableDebugger, enableDebuggerLoader},
    {kTagEnableDebugger2, enableDebuggerLoader},
    {kTagDoInitAction, doInitActionLoader},
    {kTagDefineVideoStream, defineVideoStreamLoader},
    {kTagVideoFrame, videoFrameLoader},
    {kTagDebugId, debugIdLoader},
    {kTagSetTabIndex, setTabIndexLoader},
    {kTagFileAttributes, fileAttributesLoader},
    {kTagSymbolClass, symbolClassLoader},
    {kTagMetadata, metadataLoader},
    {kTagDoAbc, abcLoader},
    {kTagDefineSceneAndFrameLabelData, sceneAndFrameLabelLoader},
    {kTagNativeBitmap, nativeBitmapLoader},
    {kTagNamedAbc, abcLoader},
    {kTagDefineShape, defineShapeLoader},
    {kTagDefineShape2, defineShapeLoader},
    {kTagDefineShape3, defineShapeLoader},
    {kTagDefineShape4, defineShapeLoader},
    {kTagDefineMorphShape, defineMorphShapeLoader},
    {kTagDefineMorphShape2, defineMorphShapeLoader},
    {kTagDefineButton, defineButtonLoader},
    {kTagDefineButton2, defineButtonLoader},
    {kTagDefineButtonSound, defineButtonSoundLoader},
    {kTagPlaceObject, placeObjectLoader},
    {kTagPlaceObject2, placeObjectLoader},
    {kTagPlaceObject3, placeObjectLoader},
    {kTagRemoveObject, removeObjectLoader},
    {kTagRemoveObject2, removeObjectLoader},
    {kTagSetBackgroundColor, setBackgroundColorLoader},
    {kTagDefineFont, defineFontLoader},
    {kTagDefineFont2, defineFontLoader},
    {kTagDefineFont3, defineFontLoader},
    {kTagDefineFontInfo, defineFontInfoLoader},
    {kTagDefineFontInfo2, defineFontInfoLoader},
    {kTagDefineFontAlignZones, defineFontAlignZonesLoader},
    {kTagDefineFontName, defineFontNameLoader},
    {kTagDefineText, defineTextLoader},
    {kTagDefineText2, defineTextLoader},
    {kTagCSMTextSettings, csmTextSettingsLoader},
    {kTagDefineEditText, defineEditTextLoader},
};

}  // namespace

bool readTagRest(Stream* stream, membuf* out) {
  constexpr int kBlock = 65536;
  out->clear();
  const int end = stream->getTagEndPosition();
  // Each round grows the buffer by one block at most. A tag claiming 200000 bytes with 70000
  // present reads 65536, then grows to 131072, gets 4464 and is trimmed to 70000.
  while (stream->getPosition() < end) {
    const int start = stream->getPosition();
    const int count = std::min(kBlock, end - start);
    const int size = out->size();
    if (!out->resize(size + count)) return false;
    stream->readBytes(out->data() + size, count);
    const int arrived = stream->getPosition() - start;
    if (arrived < count) {
      out->resize(size + std::max(arrived, 0));
      // Without the break the loop would never end, as the position no longer moves. Running out
      // of data still counts as success.
      break;
    }
  }
  return true;
}

void registerTagLoaders() {
  hash<int, TagLoader>& loaders = registry();
  // A single entry is enough to skip the table, so this has to run before registerTagLoader adds
  // anything. After clearTagLoaders it fills the table again.
  if (!loaders.empty()) return;
  loaders.set_capacity(kRegistryRoom);
  for (const Registration& entry : kLoaders) loaders.set(entry.type, entry.loader);
}

void clearTagLoaders() { registry().clear(); }

// kTagShowFrame has no entry in kLoaders, so it gives null unless a loader is registered for it.
TagLoader findTagLoader(int tagType) {
  TagLoader loader = nullptr;
  return registry().get(tagType, &loader) ? loader : nullptr;
}

void registerTagLoader(int tagType, TagLoader loader) { registry().set(tagType, loader); }

void defineBitsJpegLoader(Stream* stream, int tagType, MovieDefinitionSub* definition) {
  const int id = stream->readU16();
  if (tagType == kTagDefineBitsJpeg3) stream->readU32();
  // skipBitmapData only silences the message; no image is decoded either way.
  if (!definition->skipBitmapData()) {
    if (tagType == kTagDefineBitsJpeg3) {
      logError("flinta is not linked to jpeglib/zlib -- can't load jpeg/zipped image data!\n");
    } else {
      logError("flinta is not linked to jpeglib -- can't load jpeg image data!\n");
    }
  }
  // An empty 1x1 bitmap is stored under the id, so later export and symbol records that refer to
  // it still find a bitmap.
  smart_ptr<BitmapCharacterDef> bitmap = new BitmapCharacterDef(definition->getPlayer(), render::createEmptyBitmap(1, 1));
  definition->addBitmapCharacter(id, bitmap.get());
}

}  // namespace flinta
