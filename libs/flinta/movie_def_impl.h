#pragma once

// One parsed SWF file: its header values, its dictionary of characters, fonts, bitmaps and
// sounds, the control tags and init actions of every frame, labels and scenes, exports, imports,
// symbol classes and bytecode blocks. read() fills it completely from a file; afterwards it is
// only read (by roots, sprites and importing movies).

#include <cstdint>

#include "libs/flinta/geometry.h"
#include "libs/flinta/movie_definition.h"

namespace flinta {

// Splits a qualified class name at its last '.' into package (empty without one) and class.
void splitClassName(const String& name, String* package, String* className);

class File;

// An exported or imported character: its id in its own movie and the definition.
struct SharedDefEntry {
  int id = 0;
  smart_ptr<CharacterDef> definition;
};

class MovieDefImpl : public MovieDefinitionSub {
 public:
  // The header's length field counts the 8 header bytes too.
  static constexpr int kHeaderSize = 8;

  MovieDefImpl(Player* player, bool skipBitmapData, bool skipGlyphShapes, const char* url);
  ~MovieDefImpl() override;

  bool is(int classId) const override { return classId == kClassMovieDefImpl || MovieDefinitionSub::is(classId); }

  // Reads the whole movie from a file adapter positioned at its header, which it takes over (and
  // closes). A file that is not a SWF leaves the definition empty.
  void read(File* file);

  void initClassInstance(Character* instance) override;
  CharacterDef* getSpriteDefByClassName(const String& className) override;
  int getVersion() const override { return version_; }
  float getWidthPixels() const override;
  float getHeightPixels() const override;
  float getFrameRate() const override { return frameRate_; }
  // The root's frame-rate setter changes the rate the movie reports.
  void setFrameRate(float fps) { frameRate_ = fps; }
  // A playing instance: a new root (the player's current one) with the root clip on frame 0. The
  // caller takes the first reference.
  Root* createInstance() override;
  const Rect& getFrameSize() const { return frameSize_; }
  int getBitmapInfoCount() const override { return bitmapList_.size(); }
  BitmapInfo* getBitmapInfo(int index) const override;
  const array<ExecuteTag*>* getInitActions(int frame) const override;
  CharacterDef* getExportedResource(const StringI& name) override;
  CharacterDef* getCharacterDef(int id) override;
  void addSymbolClass(int id, const String& name) override;
  void addScene(int offset, const String& name) override { scenes_.set(offset, name); }
  void addFrameLabel(int frame, const String& label) override { frameLabelData_.set(frame, label); }
  void addAbc(const String& name, abc_def* block) override;
  void addCharacter(int id, CharacterDef* definition) override;
  void addFont(int id, CharacterDef* font) override;
  CharacterDef* getFont(int id) override;
  void addInitAction(ExecuteTag* tag, int spriteId) override;
  bool hasInitActions() const override { return hasInitActions_; }
  BitmapCharacterDef* getBitmapCharacter(int id) override;
  void addBitmapCharacter(int id, BitmapCharacterDef* definition) override;
  SoundSample* getSoundSample(int id) override;
  void addSoundSample(int id, SoundSample* sample) override;
  void exportResource(const StringI& name, int id, CharacterDef* definition) override;
  void addImport(MovieDefinitionSub* source, int id, const String& name) override;
  // The imported definition of a name and its id; null when the name was not imported.
  CharacterDef* getImport(const String& name, int* outId);
  void addBitmapInfo(BitmapInfo* info) override;
  bool skipBitmapData() const override { return skipBitmapData_; }
  bool skipGlyphShapes() const override { return skipGlyphShapes_; }
  void setDebugId(const uint8_t* id) override;
  const uint8_t* debugId() const { return debugId_; }
  const String& getUrl() const override { return url_; }
  // Keeps another movie definition alive as long as this one (a movie imported from).
  void holdMovie(MovieDefinitionSub* movie);

  int exportCount() const { return exports_.size(); }
  const hash<StringI, SharedDefEntry, stringi_hash_functor<StringI>>& exports() const { return exports_; }
  int characterCount() const { return characters_.size(); }
  int abcCount() const { return abcBlocks_.size(); }
  abc_def* getAbc(int index) const;
  const hash<int, String>& symbolClasses() const { return symbolClasses_; }
  const hash<int, String>& scenes() const { return scenes_; }
  const hash<int, String>& frameLabelData() const { return frameLabelData_; }
  uint32_t serial() const { return serial_; }

 private:
  void releaseReading();

  hash<int, smart_ptr<CharacterDef>> characters_;
  hash<int, smart_ptr<CharacterDef>> fonts_;
  hash<int, smart_ptr<BitmapCharacterDef>> bitmapCharacters_;
  hash<int, smart_ptr<SoundSample>> soundSamples_;
  fixed_array<array<ExecuteTag*>> initActions_;
  hash<StringI, SharedDefEntry, stringi_hash_functor<StringI>> exports_;
  hash<StringPointer, SharedDefEntry, string_pointer_hash_functor> imports_;
  array<smart_ptr<MovieDefinitionSub>> heldMovies_;
  array<smart_ptr<BitmapInfo>> bitmapList_;
  bool skipBitmapData_;
  bool skipGlyphShapes_;
  Rect frameSize_;
  float frameRate_ = 30.0f;
  int32_t version_ = 0;
  Stream* stream_ = nullptr;
  int64_t fileEnd_ = 0;
  File* readingFile_ = nullptr;
  File* sourceFile_ = nullptr;
  bool hasInitActions_ = false;
  uint32_t serial_ = 0;
  uint8_t debugId_[16] = {};
  String url_;
  array<smart_ptr<abc_def>> abcBlocks_;
  hash<int, String> symbolClasses_;
  hash<int, String> scenes_;
  hash<int, String> frameLabelData_;
};

}  // namespace flinta
