#pragma once

// The definitions that hold a timeline: MovieDefinitionSub is the base shared by a whole movie
// (MovieDefImpl) and a sprite (SpriteDefinition). It keeps the frames of control tags, the frame
// labels, the stream-sound settings, the file attributes and the loading state, and declares the
// add and lookup operations the tag loaders call.

#include <cstdint>

#include "libs/flinta/array.h"
#include "libs/flinta/character_def.h"
#include "libs/flinta/execute_tag.h"
#include "libs/flinta/fixed_array.h"
#include "libs/flinta/hash.h"

namespace flinta {

class abc_def;
class BitmapCharacterDef;
class BitmapInfo;
class Root;
class SoundSample;
class Stream;

// Class ids of the definitions (the `is` answers).
enum DefinitionClassId {
  kClassMovieDefImpl = 11,
  kClassMovieDefinitionSub = 12,
  kClassSpriteDefinition = 14,
  kClassVideoStreamDef = 15,
  kClassSoundSample = 16,
  kClassFont = 22,
};

class MovieDefinition : public CharacterDef {
 public:
  using CharacterDef::CharacterDef;
};

class MovieDefinitionSub : public MovieDefinition {
 public:
  explicit MovieDefinitionSub(Player* player);
  ~MovieDefinitionSub() override;

  bool is(int classId) const override { return classId == kClassMovieDefinitionSub || MovieDefinition::is(classId); }

  virtual int getVersion() const = 0;
  virtual float getWidthPixels() const = 0;
  virtual float getHeightPixels() const = 0;
  int getFrameCount() const { return frameCount_; }
  virtual float getFrameRate() const = 0;
  // A playing instance of the definition; null until the display classes exist.
  virtual Root* createInstance() { return nullptr; }
  virtual int getBitmapInfoCount() const { return 0; }
  virtual BitmapInfo* getBitmapInfo(int index) const {
    (void)index;
    return nullptr;
  }
  // The frame's control tags (frame within 0 .. frame count - 1); null outside.
  const array<ExecuteTag*>* getPlaylist(int frame) const;
  virtual const array<ExecuteTag*>* getInitActions(int frame) const {
    (void)frame;
    return nullptr;
  }
  virtual CharacterDef* getExportedResource(const StringI& name) = 0;
  virtual CharacterDef* getCharacterDef(int id) = 0;
  // True and the frame index when a label names a frame.
  bool getLabeledFrame(const char* label, int* frame) const;
  // The labels as an array of frame-label objects (members "name" and "frame") in frame order;
  // built on the first call, then the same array. Null without a player.
  ASObject* getFrameLabels();

  virtual void addSymbolClass(int id, const String& name) {
    (void)id;
    (void)name;
  }
  virtual void addScene(int offset, const String& name) {
    (void)offset;
    (void)name;
  }
  virtual void addFrameLabel(int frame, const String& label) {
    (void)frame;
    (void)label;
  }
  virtual void addAbc(const String& name, abc_def* block) {
    (void)name;
    (void)block;
  }
  virtual void addCharacter(int id, CharacterDef* definition) = 0;
  virtual void addFont(int id, CharacterDef* font) = 0;
  virtual CharacterDef* getFont(int id) = 0;
  // Appends to the frame being loaded; tags past the declared frames are dropped.
  void addExecuteTag(ExecuteTag* tag);
  virtual void addInitAction(ExecuteTag* tag, int spriteId) = 0;
  virtual bool hasInitActions() const { return false; }
  // Names the frame being loaded (the last naming wins).
  void addFrameName(const String& label);
  virtual BitmapCharacterDef* getBitmapCharacter(int id) = 0;
  virtual void addBitmapCharacter(int id, BitmapCharacterDef* definition) = 0;
  virtual SoundSample* getSoundSample(int id) = 0;
  virtual void addSoundSample(int id, SoundSample* sample) = 0;
  virtual void exportResource(const StringI& name, int id, CharacterDef* definition) = 0;
  virtual void addImport(MovieDefinitionSub* source, int id, const String& name) {
    (void)source;
    (void)id;
    (void)name;
  }
  virtual void addBitmapInfo(BitmapInfo* info) { (void)info; }
  virtual bool skipBitmapData() const { return false; }
  virtual bool skipGlyphShapes() const { return false; }
  virtual void setDebugId(const uint8_t* id) { (void)id; }
  // The movie's URL, for bytecode blocks and imports; empty for a sprite without an owner.
  virtual const String& getUrl() const;
  // The movie that holds this definition (itself for a movie).
  virtual MovieDefinitionSub* getOwnerMovie() { return this; }

  // Set during loading by the sound-stream loaders.
  int32_t streamSoundHandle = -1;
  int32_t streamSoundFormat = 0;
  int32_t streamSoundStartFrame = -1;
  uint8_t fileAttributes[3] = {0, 0, 0};

  int loadingFrame() const { return loadingFrame_; }
  bool aborted() const { return abort_; }
  // The stream position after the last tag read.
  int loadedBytes() const { return loadedBytes_; }
  void abort() { abort_ = true; }
  // The matrix and colour transform last placed at each depth while loading (the place loaders').
  hash<int, void*>& lastMatrixTable() { return lastMatrices_; }
  hash<int, void*>& lastCxFormTable() { return lastCxForms_; }

 protected:
  // Sizes the frames (count below 1 becomes 1); false when they could not be had.
  bool setFrameCount(int count);
  // Reads tags until the end position, an End tag (stopping there; movies warn when it is early),
  // a tag that does not move the stream, the data's end or an abort.
  void runTagLoop(Stream* stream, int64_t end, bool warnOnEarlyEnd);
  virtual void frameLoaded() {}
  // Says once per definition that tags past the declared frames are dropped.
  void noteFrameOverflow();
  // Releases the frames' tags (their destructors only).
  void destroyFrames(fixed_array<array<ExecuteTag*>>* frames);

  int32_t frameCount_ = 0;
  int32_t loadingFrame_ = 0;
  int32_t loadedBytes_ = 0;
  bool abort_ = false;
  bool overflowNoted_ = false;
  fixed_array<array<ExecuteTag*>> frames_;
  hash<StringIPointer, int, string_pointer_hash_functor> namedFrames_;
  smart_ptr<ASObject> frameLabelsCache_;
  hash<int, void*> lastCxForms_;
  hash<int, void*> lastMatrices_;
};

// A frame label of a clip's label list: the 0-based frame index and the label (interned in the
// player's permanent strings). Scripts read "name" and "frame", the frame number (index + 1).
class ASFrameLabel : public ASObject {
 public:
  ASFrameLabel(Player* player, int frame, const String& name) : ASObject(player), frame_(frame), name_(name) {}
  int frame() const { return frame_; }
  const String& name() const { return name_; }
  bool getStandardMember(int memberId, ASValue* out) override;
  bool setStandardMember(int memberId, const ASValue& value) override;
  // "[FrameLabel <frame number>:<name>]".
  String toString() override;

 private:
  int frame_;
  String name_;
};

// A frame label of the flash.display.FrameLabel class when one is registered.
ASObject* createFrameLabel(Player* player, int frame, const String& label);

}  // namespace flinta
