#pragma once

// A video stream's definition (DefineVideoStream): its size, codec and the table of its frames,
// whose data the player does not keep.

#include <cstdint>

#include "libs/flinta/array.h"
#include "libs/flinta/character_def.h"

namespace flinta {

class Stream;

class VideoStreamDef : public CharacterDef {
 public:
  using CharacterDef::CharacterDef;
  bool is(int classId) const override;
  // (0, width, 0, height).
  void getBound(Rect* bound) override;
  // A video character showing this stream.
  Character* createCharacterInstance(Character* parent, int id) override;

  // The body after the character id.
  void readDefinition(Stream* stream);
  // A VideoFrame body after the stream id: clears that frame's entry.
  void readFrame(Stream* stream);

  int frameCount() const { return frames_.size(); }
  int width = 0;
  int height = 0;
  int deblocking = 0;
  bool smoothing = false;
  int codec = 0;
  // A frame whose entry is set has not been seen yet.
  bool framePending(int frame) const { return frame >= 0 && frame < frames_.size() && frames_[frame] != 0; }

 private:
  array<uint8_t> frames_;
};

}  // namespace flinta
