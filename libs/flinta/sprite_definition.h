#pragma once

// The definition of a movie clip (DefineSprite): its own timeline of control tags and labels and
// its stream-sound settings. Characters, fonts, bitmaps, sounds and exports belong to the movie
// that contains it: lookups go to the owner, and adds are refused with a log line.

#include "libs/flinta/movie_definition.h"

namespace flinta {

class SpriteDefinition : public MovieDefinitionSub {
 public:
  // owner null: the finished one-frame definition behind a clip made at run time.
  SpriteDefinition(Player* player, MovieDefinitionSub* owner);
  ~SpriteDefinition() override;

  bool is(int classId) const override { return classId == kClassSpriteDefinition || MovieDefinitionSub::is(classId); }

  // The DefineSprite body after the character id, to the end of the enclosing tag.
  void read(Stream* stream);

  MovieDefinitionSub* owner() const { return owner_; }
  MovieDefinitionSub* getOwnerMovie() override { return owner_; }
  int getVersion() const override { return owner_ ? owner_->getVersion() : 0; }
  float getWidthPixels() const override { return 1.0f; }
  float getHeightPixels() const override { return 1.0f; }
  float getFrameRate() const override { return owner_ ? owner_->getFrameRate() : 30.0f; }
  CharacterDef* getExportedResource(const StringI& name) override;
  CharacterDef* getCharacterDef(int id) override;
  CharacterDef* getFont(int id) override;
  BitmapCharacterDef* getBitmapCharacter(int id) override;
  SoundSample* getSoundSample(int id) override;
  const String& getUrl() const override;
  bool skipBitmapData() const override { return owner_ && owner_->skipBitmapData(); }
  bool skipGlyphShapes() const override { return owner_ && owner_->skipGlyphShapes(); }

  void addCharacter(int id, CharacterDef* definition) override;
  void addFont(int id, CharacterDef* font) override;
  void addBitmapCharacter(int id, BitmapCharacterDef* definition) override;
  void addSoundSample(int id, SoundSample* sample) override;
  void exportResource(const StringI& name, int id, CharacterDef* definition) override;
  void addInitAction(ExecuteTag* tag, int spriteId) override;
  // A playing clip of the definition (a Sprite).
  Character* createCharacterInstance(Character* parent, int id) override;

 private:
  MovieDefinitionSub* owner_;
};

}  // namespace flinta
