/*
 * Reads a video stream's definition and its frame tags from the movie file and makes the
 * characters that show it. The define loader must have registered the stream under its id before a
 * frame tag can find it. The frames' image data is not read: a frame tag just clears its entry in
 * the table.
 */
#include "libs/flinta/video_stream_def.h"

#include "libs/flinta/movie_definition.h"
#include "libs/flinta/stream.h"
#include "libs/flinta/tag_loaders.h"
#include "libs/flinta/video_character.h"

namespace flinta {

bool VideoStreamDef::is(int classId) const { return classId == kClassVideoStreamDef || CharacterDef::is(classId); }

void VideoStreamDef::getBound(Rect* bound) {
  *bound = Rect{0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height)};
}

Character* VideoStreamDef::createCharacterInstance(Character* parent, int id) {
  Player* player = getPlayer();
  return player ? new VideoCharacter(player, this, parent, id) : nullptr;
}

void VideoStreamDef::readDefinition(Stream* stream) {
  // The fields are read in file order. The 5, 2 and 1 bits below make up one whole byte, the first
  // five being skipped, so the codec byte follows directly.
  const int count = stream->readU16();
  width = stream->readU16();
  height = stream->readU16();
  stream->readUInt(5);
  deblocking = static_cast<int>(stream->readUInt(2));
  smoothing = stream->readUInt(1) != 0;
  codec = stream->readU8();
  frames_.resize(count);
  // Every frame starts as pending; readFrame clears the entries one by one.
  for (uint8_t& frame : frames_) frame = 1;
}

void VideoStreamDef::readFrame(Stream* stream) {
  const int frame = stream->readU16();
  // A frame number at or past the declared count is ignored, which keeps the write inside the
  // table.
  if (frame < frames_.size()) frames_[frame] = 0;
}

void defineVideoStreamLoader(Stream* stream, int tagType, MovieDefinitionSub* definition) {
  (void)tagType;
  const int id = stream->readU16();
  smart_ptr<VideoStreamDef> video = new VideoStreamDef(definition->getPlayer());
  video->readDefinition(stream);
  definition->addCharacter(id, video.get());
}

void videoFrameLoader(Stream* stream, int tagType, MovieDefinitionSub* definition) {
  (void)tagType;
  const int id = stream->readU16();
  CharacterDef* found = definition->getCharacterDef(id);
  // The id comes from the file and may name nothing or another kind of character, so the type is
  // checked before the cast; such a tag has no effect.
  if (found && found->is(kClassVideoStreamDef)) static_cast<VideoStreamDef*>(found)->readFrame(stream);
}

}  // namespace flinta
