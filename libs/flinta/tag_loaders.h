#pragma once

// The process-wide registry of SWF tag loaders: one function per tag type that reads the tag's
// body from the stream and adds what it built to the definition being loaded. Filled on first
// use (before every movie read), emptied at shutdown.

namespace flinta {

class MovieDefinitionSub;
class membuf;
class Stream;

enum TagType {
  kTagEnd = 0,
  kTagShowFrame = 1,
  kTagDefineShape = 2,
  kTagPlaceObject = 4,
  kTagRemoveObject = 5,
  kTagSetBackgroundColor = 9,
  kTagPlaceObject2 = 26,
  kTagRemoveObject2 = 28,
  kTagPlaceObject3 = 70,
  kTagDefineBits = 6,
  kTagDefineFont = 10,
  kTagDefineText = 11,
  kTagDefineFontInfo = 13,
  kTagDefineText2 = 33,
  kTagDefineEditText = 37,
  kTagDefineFont2 = 48,
  kTagDefineFontInfo2 = 62,
  kTagDefineFontAlignZones = 73,
  kTagCSMTextSettings = 74,
  kTagDefineFont3 = 75,
  kTagDefineFontName = 88,
  kTagDefineButton = 7,
  kTagJpegTables = 8,
  kTagDoAction = 12,
  kTagDefineSound = 14,
  kTagStartSound = 15,
  kTagDefineButtonSound = 17,
  kTagSoundStreamHead = 18,
  kTagSoundStreamBlock = 19,
  kTagDefineBitsLossless = 20,
  kTagDefineBitsJpeg2 = 21,
  kTagDefineShape2 = 22,
  kTagProtect = 24,
  kTagDefineShape3 = 32,
  kTagDefineButton2 = 34,
  kTagDefineBitsJpeg3 = 35,
  kTagDefineBitsLossless2 = 36,
  kTagDefineSprite = 39,
  kTagFrameLabel = 43,
  kTagSoundStreamHead2 = 45,
  kTagDefineMorphShape = 46,
  kTagExportAssets = 56,
  kTagImportAssets = 57,
  kTagEnableDebugger = 58,
  kTagDoInitAction = 59,
  kTagDefineVideoStream = 60,
  kTagVideoFrame = 61,
  kTagDebugId = 63,
  kTagEnableDebugger2 = 64,
  kTagSetTabIndex = 66,
  kTagFileAttributes = 69,
  kTagImportAssets2 = 71,
  kTagSymbolClass = 76,
  kTagMetadata = 77,
  kTagDoAbc = 82,
  kTagDefineShape4 = 83,
  kTagDefineMorphShape2 = 84,
  kTagDefineSceneAndFrameLabelData = 86,
  kTagNativeBitmap = 200,
  kTagNamedAbc = 300,
};

using TagLoader = void (*)(Stream* stream, int tagType, MovieDefinitionSub* definition);

// Fills the registry unless it holds entries already.
void registerTagLoaders();
// Empties it (player shutdown).
void clearTagLoaders();
// The loader of a type, null when none is registered.
TagLoader findTagLoader(int tagType);
// Adds or replaces one loader (the loaders of other tag families register through it).
void registerTagLoader(int tagType, TagLoader loader);

// The bytes from the stream's position to the tag's end, as far as the data holds them: read in
// blocks, so that a tag claiming more than the file has allocates only what arrives. False when
// memory ran out.
bool readTagRest(Stream* stream, membuf* out);

// Loaders defined beside their definitions.
void defineBitsJpegLoader(Stream* stream, int tagType, MovieDefinitionSub* definition);
void defineBitsLosslessLoader(Stream* stream, int tagType, MovieDefinitionSub* definition);
void nativeBitmapLoader(Stream* stream, int tagType, MovieDefinitionSub* definition);
void defineSoundLoader(Stream* stream, int tagType, MovieDefinitionSub* definition);
void startSoundLoader(Stream* stream, int tagType, MovieDefinitionSub* definition);
void soundStreamHeadLoader(Stream* stream, int tagType, MovieDefinitionSub* definition);
void soundStreamBlockLoader(Stream* stream, int tagType, MovieDefinitionSub* definition);
void defineSpriteLoader(Stream* stream, int tagType, MovieDefinitionSub* definition);
void doActionLoader(Stream* stream, int tagType, MovieDefinitionSub* definition);
void doInitActionLoader(Stream* stream, int tagType, MovieDefinitionSub* definition);
void defineVideoStreamLoader(Stream* stream, int tagType, MovieDefinitionSub* definition);
void videoFrameLoader(Stream* stream, int tagType, MovieDefinitionSub* definition);
void defineShapeLoader(Stream* stream, int tagType, MovieDefinitionSub* definition);
void defineMorphShapeLoader(Stream* stream, int tagType, MovieDefinitionSub* definition);
void defineButtonLoader(Stream* stream, int tagType, MovieDefinitionSub* definition);
void defineButtonSoundLoader(Stream* stream, int tagType, MovieDefinitionSub* definition);
void defineFontLoader(Stream* stream, int tagType, MovieDefinitionSub* definition);
void defineFontInfoLoader(Stream* stream, int tagType, MovieDefinitionSub* definition);
void defineFontAlignZonesLoader(Stream* stream, int tagType, MovieDefinitionSub* definition);
void defineFontNameLoader(Stream* stream, int tagType, MovieDefinitionSub* definition);
void defineTextLoader(Stream* stream, int tagType, MovieDefinitionSub* definition);
void csmTextSettingsLoader(Stream* stream, int tagType, MovieDefinitionSub* definition);
void defineEditTextLoader(Stream* stream, int tagType, MovieDefinitionSub* definition);

}  // namespace flinta
