/*
 * Builds a clip's definition from its tag and registers it with the movie around it. The loader
 * reads the id, creates a definition owned by that movie, lets read() run the nested tags, then
 * adds the result. The owner pointer decides the behaviour: with one, lookups are forwarded to it;
 * without one, the definition is a ready single frame and lookups find nothing.
 */
#include "libs/flinta/sprite_definition.h"

#include "libs/flinta/log.h"
#include "libs/flinta/stream.h"
#include "libs/flinta/tag_loaders.h"

namespace flinta {
namespace {

// The one tag of every run-time clip's frame: it does nothing, and is never destroyed.
class InertTag : public ExecuteTag {};

InertTag& inertTag() {
  static InertTag tag;
  return tag;
}

}  // namespace

SpriteDefinition::SpriteDefinition(Player* player, MovieDefinitionSub* owner)
    : MovieDefinitionSub(player), owner_(owner) {
  if (owner_) return;
  setFrameCount(1);
  loadingFrame_ = 1;
  // The size check guards the index in case the frame list did not get its one entry.
  if (frames_.size() == 1) frames_[0].push_back(&inertTag());
}

// This body runs before the base destructor, so the shared tag is already out of the frame list
// when the base class cleans up.
SpriteDefinition::~SpriteDefinition() {
  abort_ = true;
  // The inert tag is shared and static: only loaded tags are destroyed.
  if (!owner_ && frames_.size() == 1) frames_[0].clear();
}

void SpriteDefinition::read(Stream* stream) {
  const int64_t end = stream->getTagEndPosition();
  setFrameCount(stream->readU16());
  runTagLoop(stream, end, false);
  // Both lists are emptied after the loop, so they hold nothing from loading once read() returns.
  lastCxForms_.clear();
  lastMatrices_.clear();
}

CharacterDef* SpriteDefinition::getExportedResource(const StringI& name) {
  return owner_ ? owner_->getExportedResource(name) : nullptr;
}
CharacterDef* SpriteDefinition::getCharacterDef(int id) { return owner_ ? owner_->getCharacterDef(id) : nullptr; }
CharacterDef* SpriteDefinition::getFont(int id) { return owner_ ? owner_->getFont(id) : nullptr; }
BitmapCharacterDef* SpriteDefinition::getBitmapCharacter(int id) {
  return owner_ ? owner_->getBitmapCharacter(id) : nullptr;
}
SoundSample* SpriteDefinition::getSoundSample(int id) { return owner_ ? owner_->getSoundSample(id) : nullptr; }
// The result is a reference, so the case without an owner cannot answer null and uses the base
// class's string.
const String& SpriteDefinition::getUrl() const { return owner_ ? owner_->getUrl() : MovieDefinitionSub::getUrl(); }

// Nothing is stored, so a definition held just by its loader's smart_ptr, as in defineTextLoader,
// goes away when that loader returns.
void SpriteDefinition::addCharacter(int id, CharacterDef* definition) {
  (void)id;
  (void)definition;
  logError("addCharacter tag appears in sprite tags!\n");
}

void SpriteDefinition::addFont(int id, CharacterDef* font) {
  (void)id;
  (void)font;
  logError("addFont tag appears in sprite tags!\n");
}

void SpriteDefinition::addBitmapCharacter(int id, BitmapCharacterDef* definition) {
  (void)id;
  (void)definition;
  logError("add_bc appears in sprite tags!\n");
}

void SpriteDefinition::addSoundSample(int id, SoundSample* sample) {
  (void)id;
  (void)sample;
  logError("add sam appears in sprite tags!\n");
}

void SpriteDefinition::exportResource(const StringI& name, int id, CharacterDef* definition) {
  (void)name;
  (void)id;
  (void)definition;
  logError("can't export from sprite\n");
}

void SpriteDefinition::addInitAction(ExecuteTag* tag, int spriteId) {
  (void)spriteId;
  logError("SpriteDefinition::addInitAction called!  Ignored.\n");
  // The refused tag is still consumed: its destructor runs in place without releasing its storage
  // here, so the caller must not use the tag afterwards.
  if (tag) tag->~ExecuteTag();
}

void defineSpriteLoader(Stream* stream, int tagType, MovieDefinitionSub* definition) {
  (void)tagType;
  const int id = stream->readU16();
  if (definition->is(kClassSpriteDefinition)) {
    // Sprites do not nest: the body is skipped rather than read and refused.
    definition->addCharacter(id, nullptr);
    return;
  }
  // The smart_ptr keeps the sprite alive through reading and registration, and drops its own
  // reference on return.
  smart_ptr<SpriteDefinition> sprite = new SpriteDefinition(definition->getPlayer(), definition);
  sprite->read(stream);
  definition->addCharacter(id, sprite.get());
}

}  // namespace flinta
