/*
 * Turns an SWF file into a movie definition and keeps what its tags define. read() checks the
 * header, wraps the file in an inflating or read-ahead reader, takes the frame size, rate and
 * count from it and runs the tag loop. The add and export methods fill tables keyed by id or name,
 * and the matching getters hand out plain pointers whose objects those tables keep alive. For
 * ActionScript 3, symbol names tie character ids to classes, used both when a symbol is recorded
 * and when an instance is initialised. The file and its readers are released when reading ends,
 * while the tables last until destruction.
 */
#include "libs/flinta/movie_def_impl.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "libs/flinta/abc_def.h"
#include "libs/flinta/bitmap_character_def.h"
#include "libs/flinta/character.h"
#include "libs/flinta/file.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/log.h"
#include "libs/flinta/player.h"
#include "libs/flinta/sound.h"
#include "libs/flinta/stream.h"
#include "libs/flinta/tag_loaders.h"

namespace flinta {
namespace {

// Packed lowest byte first, as readU32From delivers them: the bytes F, W, S give 0x535746.
constexpr uint32_t kPlainSignature = 'F' | ('W' << 8) | ('S' << 16);
constexpr uint32_t kCompressedSignature = 'C' | ('W' << 8) | ('S' << 16);

// The bytes start at zero, so an empty file yields 0, which matches neither signature. The last
// byte is widened to unsigned before its shift because a value of 0x80 or more would reach the
// sign bit of an int.
uint32_t readU32From(File* file) {
  uint8_t bytes[4] = {0, 0, 0, 0};
  file->readFully(bytes, 4);
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t{bytes[3]} << 24);
}

}  // namespace

// Splits at the last dot: "a.b.C" gives "a.b" and "C". Without a dot, the index of -1 makes the
// class name start at offset 0 with the full length, and the package is empty.
void splitClassName(const String& name, String* package, String* className) {
  const char* text = name.c_str();
  int dot = -1;
  for (int i = 0; i < name.length(); ++i) {
    if (text[i] == '.') dot = i;
  }
  *package = dot < 0 ? String() : String(text, dot);
  *className = String(text + dot + 1, name.length() - dot - 1);
}

MovieDefImpl::MovieDefImpl(Player* player, bool skipBitmapData, bool skipGlyphShapes, const char* url)
    : MovieDefinitionSub(player), skipBitmapData_(skipBitmapData), skipGlyphShapes_(skipGlyphShapes),
      url_(url ? url : "") {
  if (player) serial_ = player->definitionCounter++;
}

MovieDefImpl::~MovieDefImpl() {
  abort_ = true;
  releaseReading();
  destroyFrames(&initActions_);
  destroyFrames(&frames_);
  characters_.clear();
  fonts_.clear();
  bitmapCharacters_.clear();
  soundSamples_.clear();
  exports_.clear();
  imports_.clear();
  heldMovies_.clear();
  bitmapList_.clear();
  abcBlocks_.clear();
}

// Deletes from the outside in: the stream reads through readingFile_, which was made over
// sourceFile_. Nulling each pointer lets the destructor call this again after read() has done so.
void MovieDefImpl::releaseReading() {
  delete stream_;
  stream_ = nullptr;
  delete readingFile_;
  readingFile_ = nullptr;
  delete sourceFile_;
  sourceFile_ = nullptr;
  lastCxForms_.clear();
  lastMatrices_.clear();
}

// Takes ownership of the file: every path past the null check ends in releaseReading(), which
// deletes it, so the caller must not use it afterwards.
void MovieDefImpl::read(File* file) {
  if (!file) return;
  sourceFile_ = file;
  const int start = file->tell();
  const uint32_t header = readU32From(file);
  const uint32_t length = readU32From(file);
  // The fourth byte is the version: a header of 0x09535746 is version 9 with the plain signature.
  version_ = static_cast<int>(header >> 24);
  const uint32_t signature = header & 0xFFFFFF;
  const bool compressed = signature == kCompressedSignature;
  // A length shorter than the header itself holds no movie.
  if ((signature != kPlainSignature && !compressed) || length < kHeaderSize) {
    if (HostInterface* host = hostInterface()) {
      host->refusedFile(url_.c_str(), "is no movie the player can read (no SWF header); it is not used");
    }
    releaseReading();
    return;
  }
  if (!compressed && file->seekToEnd() == 0) {
    // A plain movie holds the length its header gives; of one that ends before it, what it holds
    // up to its end is played.
    const int64_t held = int64_t{file->tell()} - start;
    if (held < int64_t{length}) {
      char why[128];
      std::snprintf(why, sizeof(why), "is cut short (%lld of its %u bytes); what it holds is played",
                    static_cast<long long>(held), length);
      if (HostInterface* host = hostInterface()) host->refusedFile(url_.c_str(), why);
    }
    // Measuring moved the position to the end, so go back to just behind the signature and length,
    // where the frame rectangle starts.
    file->seek(start + 8);
  }
  if (compressed) {
    readingFile_ = createInflaterFile(file);
    // Inflated data is counted from behind the header, so the header's size comes off the length.
    // A plain file keeps its own positions: starting at 100 with a length of 500, it ends at 600.
    fileEnd_ = int64_t{length} - kHeaderSize;
  } else {
    readingFile_ = createReadAheadFile(file);
    fileEnd_ = int64_t{start} + length;
  }
  // The header's length is unsigned 32-bit, while the stream and seek() take an int; clamping
  // keeps the casts below from overflowing.
  if (fileEnd_ > INT32_MAX) fileEnd_ = INT32_MAX;
  if (!readingFile_) {
    logError("MovieDefImpl::read() -- no reader for '%s'\n", url_.c_str());
    releaseReading();
    return;
  }
  stream_ = new Stream(readingFile_, compressed);
  stream_->setDataEnd(static_cast<int>(fileEnd_));
  stream_->readRect(&frameSize_);
  // Fixed point with eight fraction bits: 0x1E00 is 7680, and 7680 / 256 gives 30 frames per
  // second.
  frameRate_ = static_cast<float>(stream_->readU16()) / 256.0f;
  const int frames = stream_->readU16();
  // The init action lists must have one entry per frame before the tag loop runs, since
  // addInitAction indexes them by the loading frame.
  if (!setFrameCount(frames) || !initActions_.resize(frameCount_, nullptr)) {
    logError("MovieDefImpl::read() -- no memory for the %d frames of '%s'\n", frameCount_, url_.c_str());
    releaseReading();
    return;
  }
  runTagLoop(stream_, fileEnd_, true);
  if (compressed && fileEnd_ > 0) {
    // A compressed movie whose data gives out before the length its header gives is cut short;
    // what it held is kept.
    uint8_t last = 0;
    // Reading the last promised byte is the test: with an end of 992 it seeks to 991 and needs one
    // byte. This has to come before releaseReading(), which deletes the reader.
    const bool whole = readingFile_->seek(static_cast<int>(fileEnd_ - 1)) == 0 && readingFile_->read(&last, 1) == 1;
    HostInterface* host = hostInterface();
    if (!whole && host) {
      char why[128];
      std::snprintf(why, sizeof(why), "is cut short (its data ends before the %u bytes its header gives); what it "
                    "holds is played", length);
      host->refusedFile(url_.c_str(), why);
    }
  }
  releaseReading();
}

float MovieDefImpl::getWidthPixels() const { return std::ceil(frameSize_.x_max - frameSize_.x_min); }
float MovieDefImpl::getHeightPixels() const { return std::ceil(frameSize_.y_max - frameSize_.y_min); }

BitmapInfo* MovieDefImpl::getBitmapInfo(int index) const {
  return index >= 0 && index < bitmapList_.size() ? bitmapList_[index].get() : nullptr;
}

const array<ExecuteTag*>* MovieDefImpl::getInitActions(int frame) const {
  if (frame < 0 || frame >= initActions_.size()) return nullptr;
  return &initActions_[frame];
}

CharacterDef* MovieDefImpl::getExportedResource(const StringI& name) {
  SharedDefEntry entry;
  // The local entry drops its reference on return; the one in the table keeps the definition alive
  // for the caller, who does not own it.
  return exports_.get(name, &entry) ? entry.definition.get() : nullptr;
}

CharacterDef* MovieDefImpl::getCharacterDef(int id) {
  smart_ptr<CharacterDef> found;
  return characters_.get(id, &found) ? found.get() : nullptr;
}

CharacterDef* MovieDefImpl::getSpriteDefByClassName(const String& className) {
  for (auto it = symbolClasses_.begin(); it != symbolClasses_.end(); ++it) {
    if (!(it.value() == className)) continue;
    CharacterDef* found = getCharacterDef(it.key());
    // The first id with this name decides: when its character is missing or no sprite, the answer
    // is null and no later id is tried.
    return found && found->is(kClassMovieDefinitionSub) ? found : nullptr;
  }
  return nullptr;
}

void MovieDefImpl::initClassInstance(Character* instance) {
  if (!instance) return;
  int id = instance->getId();
  // Tested before -1 is mapped to 0 below; the other way round, the main timeline would be turned
  // away here.
  if (id == 0) return;
  // The main timeline's instance carries -1; its class is the one SymbolClass gives id 0.
  if (id == -1) id = 0;
  String name;
  Player* player = getPlayer();
  if (!player || !symbolClasses_.get(id, &name)) return;
  String package;
  String className;
  splitClassName(name, &package, &className);
  if (ASClass* cls = player->as3Engine().getClass(package, className, true)) cls->initializeInstance(instance);
}

void MovieDefImpl::addSymbolClass(int id, const String& name) {
  // Recorded before any early return, because initClassInstance and getSpriteDefByClassName look
  // names up here even if no class gets bound now.
  symbolClasses_.set(id, name);
  Player* player = getPlayer();
  if (!player || !player->isAS3()) return;
  String package;
  String className;
  splitClassName(name, &package, &className);
  player->as3Engine().getPackage(package, true);
  ASClass* cls = player->as3Engine().getClass(package, className, false);
  if (!cls) return;
  // A class keeps the first definition bound to it; a later symbol with the same name changes only
  // the id table.
  if (cls->definition()) {
    logMsg("symbol class already registered: %s\n", name.c_str());
    return;
  }
  // Looks among characters first, then bitmaps. The definition must already have been added: an id
  // unknown at this point binds the class to null and exports nothing.
  CharacterDef* definition = getCharacterDef(id);
  if (!definition) definition = getBitmapCharacter(id);
  cls->bindDefinition(id, definition);
  if (definition) exportResource(StringI(name), id, definition);
}

void MovieDefImpl::addAbc(const String& name, abc_def* block) {
  (void)name;
  if (block) abcBlocks_.push_back(smart_ptr<abc_def>(block));
}

abc_def* MovieDefImpl::getAbc(int index) const {
  return index >= 0 && index < abcBlocks_.size() ? abcBlocks_[index].get() : nullptr;
}

void MovieDefImpl::addCharacter(int id, CharacterDef* definition) {
  if (definition) characters_.set(id, smart_ptr<CharacterDef>(definition));
}

void MovieDefImpl::addFont(int id, CharacterDef* font) {
  if (font) fonts_.set(id, smart_ptr<CharacterDef>(font));
}

CharacterDef* MovieDefImpl::getFont(int id) {
  smart_ptr<CharacterDef> found;
  return fonts_.get(id, &found) ? found.get() : nullptr;
}

// Takes the tag over: if it can't be stored, its destructor runs here, so the caller must not
// touch it again. That is a direct destructor call, which ends the object without freeing its
// storage.
void MovieDefImpl::addInitAction(ExecuteTag* tag, int spriteId) {
  (void)spriteId;
  if (!tag) return;
  // The range test comes first so that the frame's list is not indexed past the end.
  if (loadingFrame_ >= initActions_.size() || !initActions_[loadingFrame_].push_back(tag)) {
    if (loadingFrame_ >= initActions_.size()) noteFrameOverflow();
    tag->~ExecuteTag();
    return;
  }
  hasInitActions_ = true;
}

BitmapCharacterDef* MovieDefImpl::getBitmapCharacter(int id) {
  smart_ptr<BitmapCharacterDef> found;
  return bitmapCharacters_.get(id, &found) ? found.get() : nullptr;
}

// Also appends the bitmap's info to the list, so getBitmapInfo indexes follow the order of adding,
// not the ids.
void MovieDefImpl::addBitmapCharacter(int id, BitmapCharacterDef* definition) {
  if (!definition) return;
  bitmapCharacters_.set(id, smart_ptr<BitmapCharacterDef>(definition));
  addBitmapInfo(definition->getBitmapInfo());
}

SoundSample* MovieDefImpl::getSoundSample(int id) {
  smart_ptr<SoundSample> found;
  return soundSamples_.get(id, &found) ? found.get() : nullptr;
}

void MovieDefImpl::addSoundSample(int id, SoundSample* sample) {
  if (sample) soundSamples_.set(id, smart_ptr<SoundSample>(sample));
}

void MovieDefImpl::exportResource(const StringI& name, int id, CharacterDef* definition) {
  SharedDefEntry entry;
  entry.id = id;
  entry.definition = definition;
  exports_.set(name, entry);
}

// The first import of a name wins. Names the source doesn't export, and fonts, are ignored without
// a message.
void MovieDefImpl::addImport(MovieDefinitionSub* source, int id, const String& name) {
  Player* player = getPlayer();
  if (!player || !source) return;
  // The key holds only a pointer to its string, so the table needs the player's permanent copy;
  // the caller's string may be gone later.
  const String* interned = player->permanentStrings().get(name);
  if (!interned) return;
  const StringPointer key{interned};
  if (imports_.contains(key)) return;
  CharacterDef* resource = source->getExportedResource(StringI(name));
  if (!resource || resource->is(kClassFont) || !resource->is(kClassCharacterDef)) return;
  SharedDefEntry entry;
  entry.id = id;
  entry.definition = resource;
  imports_.set(key, entry);
}

CharacterDef* MovieDefImpl::getImport(const String& name, int* outId) {
  SharedDefEntry entry;
  // Pointing at the caller's string is enough here, as this key lives only for the lookup. On a
  // miss, outId is left unchanged.
  if (!imports_.get(StringPointer{&name}, &entry)) return nullptr;
  if (outId) *outId = entry.id;
  return entry.definition.get();
}

void MovieDefImpl::addBitmapInfo(BitmapInfo* info) {
  if (info) bitmapList_.push_back(smart_ptr<BitmapInfo>(info));
}

// Copies as many bytes as debugId_ holds, so id must be non-null and point to at least that many.
void MovieDefImpl::setDebugId(const uint8_t* id) { std::memcpy(debugId_, id, sizeof(debugId_)); }

void MovieDefImpl::holdMovie(MovieDefinitionSub* movie) {
  // A counted reference to itself would keep the count above zero, and the definition would never
  // be destroyed.
  if (movie && movie != this) heldMovies_.push_back(smart_ptr<MovieDefinitionSub>(movie));
}

}  // namespace flinta
