#pragma once

// The display character that shows a net stream's video: placed by a DefineVideoStream
// definition or made by ActionScript 3's flash.media.Video. It draws nothing itself (the player
// decodes no video); it advances the stream it is bound to and answers its size as bounds.

#include <cstdint>

#include "libs/flinta/character.h"

namespace flinta {

class ASClass;
class ASNetStream;
class VideoStreamDef;

inline constexpr int kClassVideo = 17;

class VideoCharacter : public Character {
 public:
  // 1 by 1 without a definition, else the definition's size.
  VideoCharacter(Player* player, VideoStreamDef* definition, Character* parent, int id);
  ~VideoCharacter() override;

  bool is(int classId) const override { return classId == kClassVideo || Character::is(classId); }
  // The character's members, then "attachVideo".
  bool getMember(const StringI& name, ASValue* out) override;
  void advance(float seconds) override;
  void getBounds(Rect* out) override;
  CharacterDef* getDefinition() override;
  void markReferences() override;
  void clearRefs(int32_t stamp) override;

  // Sizes from script arguments are clamped to what the 16-bit fields hold.
  void setSize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }
  // The bound stream; null unbinds. The character then advances every frame.
  void attachStream(ASNetStream* stream);
  ASNetStream* stream() const { return stream_.get(); }

 private:
  uint16_t width_ = 1;
  uint16_t height_ = 1;
  smart_ptr<VideoStreamDef> definition_;
  smart_ptr<ASNetStream> stream_;
};

// The class "Video" of flash.media.
ASClass* createVideoClass(Player* player);
// flash.media, added to the engine's packages.
void addMediaClasses(Player* player);

}  // namespace flinta
