/*
 * Binds a video display character to a net stream and exposes it to both script versions:
 * ActionScript 2 reaches attachVideo through getMember, ActionScript 3 gets the class Video with
 * attachNetStream. Both natives end in attachStream, which flags the parent chain for advancing;
 * advance then drives the stream. The stream is shared with scripts, so the character also takes
 * part in the collector's mark and clear passes.
 */
#include "libs/flinta/video_character.h"

#include <algorithm>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_library.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/as_net.h"
#include "libs/flinta/log.h"
#include "libs/flinta/player.h"
#include "libs/flinta/video_stream_def.h"

namespace flinta {

namespace {

constexpr int kDefaultWidth = 320;
constexpr int kDefaultHeight = 240;

// Clamping comes before the narrowing cast: 70000 becomes 65535, where the cast alone would wrap
// it to 4464, and -5 becomes 0.
uint16_t clampToField(int size) { return static_cast<uint16_t>(std::clamp(size, 0, 65535)); }

VideoCharacter* videoOf(const FunctionCall& call) {
  return call.thisObject && call.thisObject->is(kClassVideo) ? static_cast<VideoCharacter*>(call.thisObject)
                                                             : nullptr;
}

// Gives null for anything but a net stream, so a script that passes null or another object unbinds
// the current stream.
ASNetStream* streamFrom(const ASValue& value) {
  ASObject* object = value.toObject();
  return object && object->is(kClassNetStream) ? static_cast<ASNetStream*>(object) : nullptr;
}

void attachVideoMethod(const FunctionCall& call) {
  VideoCharacter* video = videoOf(call);
  if (!video) return;
  // A wrong argument count is logged and leaves the bound stream as it was.
  if (call.argCount != 1) {
    logError("attachVideo needs 1 arg\n");
    return;
  }
  video->attachStream(streamFrom(call.arg(0)));
}

void attachNetStreamMethod(const FunctionCall& call) {
  if (VideoCharacter* video = videoOf(call)) video->attachStream(streamFrom(call.arg(0)));
}

// Without a definition the new object is 1 by 1 until videoConstructor sizes it.
ASObject* newVideo(Player* player) { return new VideoCharacter(player, nullptr, nullptr, -1); }

void videoConstructor(const FunctionCall& call) {
  VideoCharacter* video = videoOf(call);
  if (!video) return;
  // Each side falls back on its own: one argument of 100 gives 100 by 240.
  const int width = call.argCount >= 1 ? call.arg(0).toInt() : kDefaultWidth;
  const int height = call.argCount >= 2 ? call.arg(1).toInt() : kDefaultHeight;
  video->setSize(width, height);
}

}  // namespace

VideoCharacter::VideoCharacter(Player* player, VideoStreamDef* definition, Character* parent, int id)
    : Character(player, parent, id, kKindCharacter), definition_(definition) {
  if (definition) {
    width_ = clampToField(definition->width);
    height_ = clampToField(definition->height);
  }
}

VideoCharacter::~VideoCharacter() {
  stream_ = nullptr;
  definition_ = nullptr;
}

bool VideoCharacter::getMember(const StringI& name, ASValue* out) {
  if (Character::getMember(name, out)) return true;
  if (!(name == StringI("attachVideo"))) return false;
  out->setCppFunction(attachVideoMethod);
  return true;
}

void VideoCharacter::advance(float seconds) {
  // The base advance runs just while no stream is bound; with one, the stream is advanced in its
  // place.
  if (!stream_) {
    Character::advance(seconds);
    return;
  }
  // The stream's handlers may detach it.
  smart_ptr<ASNetStream> stream = stream_;
  stream->advance(seconds);
}

void VideoCharacter::getBounds(Rect* out) {
  const Rect local{0.0f, static_cast<float>(width_), 0.0f, static_cast<float>(height_)};
  *out = local.transformedBounds(getMatrix());
}

CharacterDef* VideoCharacter::getDefinition() { return definition_.get(); }

void VideoCharacter::markReferences() {
  Character::markReferences();
  // The stream is held by a native field, so it has to be marked from here to count as reachable
  // through this character.
  if (stream_) stream_->markReachable();
}

void VideoCharacter::clearRefs(int32_t stamp) {
  Character::clearRefs(stamp);
  // A stream whose stamp is older than this pass was not reached by marking; letting go of it here
  // breaks reference cycles through the character.
  if (stream_ && stream_->stamp() < stamp) stream_ = nullptr;
}

void VideoCharacter::setSize(int width, int height) {
  width_ = clampToField(width);
  height_ = clampToField(height);
}

void VideoCharacter::attachStream(ASNetStream* stream) {
  stream_ = stream;
  if (stream) {
    // Flags this character and every ancestor up to the root. Unbinding with null leaves the flags
    // as they are.
    for (Character* c = this; c; c = c->getParent()) c->setNeedsAdvance(true);
  }
}

ASClass* createVideoClass(Player* player) {
  // A display object once flash.display's classes are registered before this one.
  ASClass* base = player->as3Engine().getClass(String("flash.display"), String("DisplayObject"), true);
  ASClass* cls = makeNativeClass(player, "Video", newVideo, videoConstructor, base);
  addMethod(cls, "attachNetStream", attachNetStreamMethod);
  return cls;
}

void addMediaClasses(Player* player) {
  smart_ptr<ASClass> video(createVideoClass(player));
  player->as3Engine().addClass(String("flash.media"), video.get());
}

}  // namespace flinta
