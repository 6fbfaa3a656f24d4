/*
 * Fills and serves the timeline that movies and sprites share. runTagLoop reads the tags one by
 * one and hands them to their loaders, while addExecuteTag and addFrameName file what they are
 * given under loadingFrame_, which advances at each show-frame tag. setFrameCount has to come
 * before loading, since until then there is no frame to hold a tag. Afterwards playlists are
 * looked up by index and labels by name, and the label list for scripts is built on first request
 * and cached.
 */
#include "libs/flinta/movie_definition.h"

#include <algorithm>
#include <cstdio>

#include "libs/flinta/as_array.h"
#include "libs/flinta/log.h"
#include "libs/flinta/player.h"
#include "libs/flinta/sound.h"
#include "libs/flinta/standard_members.h"
#include "libs/flinta/stream.h"
#include "libs/flinta/tag_loaders.h"

namespace flinta {

MovieDefinitionSub::MovieDefinitionSub(Player* player) : MovieDefinition(player) {}

MovieDefinitionSub::~MovieDefinitionSub() {
  abort_ = true;
  destroyFrames(&frames_);
  if (streamSoundHandle >= 0 && soundHandler()) soundHandler()->deleteSound(streamSoundHandle);
  lastCxForms_.clear();
  lastMatrices_.clear();
}

const String& MovieDefinitionSub::getUrl() const {
  // The result is a reference, so it needs a string that outlives the call.
  static const String empty{};
  return empty;
}

bool MovieDefinitionSub::setFrameCount(int count) {
  frameCount_ = count < 1 ? 1 : count;
  return frames_.resize(frameCount_, nullptr);
}

void MovieDefinitionSub::destroyFrames(fixed_array<array<ExecuteTag*>>* frames) {
  for (array<ExecuteTag*>& frame : *frames) {
    // Runs the destructor without freeing the tag's memory, so tags have to come from storage that
    // is released elsewhere.
    for (ExecuteTag* tag : frame) tag->~ExecuteTag();
    frame.release_buffer();
  }
  frames->release_buffer();
}

void MovieDefinitionSub::noteFrameOverflow() {
  if (overflowNoted_) return;
  overflowNoted_ = true;
  logError("flinta: tags after the last of %d declared frames are dropped\n", frameCount_);
}

const array<ExecuteTag*>* MovieDefinitionSub::getPlaylist(int frame) const {
  if (frame < 0 || frame >= frames_.size()) return nullptr;
  return &frames_[frame];
}

// Takes the tag over: it is either stored in the current frame or destroyed here, so a caller must
// not use it after a drop. With 3 declared frames, the third show-frame tag moves loadingFrame_ to
// 3, and tags added from then on are dropped.
void MovieDefinitionSub::addExecuteTag(ExecuteTag* tag) {
  if (!tag) return;
  if (loadingFrame_ >= frames_.size() || !frames_[loadingFrame_].push_back(tag)) {
    if (loadingFrame_ >= frames_.size()) noteFrameOverflow();
    tag->~ExecuteTag();
  }
}

void MovieDefinitionSub::addFrameName(const String& label) {
  if (loadingFrame_ >= frameCount_) {
    noteFrameOverflow();
    return;
  }
  Player* player = getPlayer();
  // The table's key holds just a pointer to its text, so that text must be the player's permanent
  // copy; the caller's label may be gone after loading.
  const String* interned = player ? player->permanentStrings().get(label) : nullptr;
  if (!interned) return;
  const StringIPointer key{interned};
  int oldFrame = 0;
  if (namedFrames_.get(key, &oldFrame) && is(kClassSpriteDefinition)) {
    logError("addFrameName(%d, '%s') -- frame name already assigned to frame %d; overriding\n", loadingFrame_,
             label.c_str(), oldFrame);
  }
  namedFrames_.set(key, loadingFrame_);
}

bool MovieDefinitionSub::getLabeledFrame(const char* label, int* frame) const {
  if (!label) return false;
  const String text(label);
  int found = 0;
  if (!namedFrames_.get(StringIPointer{&text}, &found)) return false;
  if (frame) *frame = found;
  return true;
}

ASObject* MovieDefinitionSub::getFrameLabels() {
  if (frameLabelsCache_) return frameLabelsCache_.get();
  Player* player = getPlayer();
  if (!player) return nullptr;
  struct Label {
    const String* name;
    int frame;
  };
  array<Label> labels;
  for (auto it = namedFrames_.begin(); it != namedFrames_.end(); ++it) labels.push_back({it.key().string, it.value()});
  // The hash yields the labels in no useful order, so they are sorted by frame here.
  std::stable_sort(labels.begin(), labels.end(), [](const Label& a, const Label& b) { return a.frame < b.frame; });
  smart_ptr<ASArray> list = createArray(player);
  // A movie's labels stay readable while the ActionScript 3 library has no Array class yet.
  if (!list) list = new ASArray(player);
  for (const Label& label : labels) list->push(ASValue(createFrameLabel(player, label.frame, *label.name)));
  // From here on the same array is returned, so a label added later would not show up in it.
  frameLabelsCache_ = list.get();
  return list.get();
}

bool ASFrameLabel::getStandardMember(int memberId, ASValue* out) {
  if (memberId == kMemberName) {
    out->setString(name_);
    return true;
  }
  if (memberId == kMemberFrame) {
    out->setNumber(static_cast<double>(frame_) + 1);
    return true;
  }
  return ASObject::getStandardMember(memberId, out);
}

bool ASFrameLabel::setStandardMember(int memberId, const ASValue& value) {
  // Answering true marks the write as handled, so it does not reach the base class and the value
  // is dropped.
  if (memberId == kMemberName || memberId == kMemberFrame) return true;  // read only
  return ASObject::setStandardMember(memberId, value);
}

String ASFrameLabel::toString() {
  char number[16];
  std::snprintf(number, sizeof number, "%d", frame_ + 1);
  String text("[FrameLabel ");
  text += number;
  text += ":";
  text += name_;
  text += "]";
  return text;
}

ASObject* createFrameLabel(Player* player, int frame, const String& label) {
  const String* interned = player->permanentStrings().get(label);
  ASObject* entry = new ASFrameLabel(player, frame, interned ? *interned : label);
  // The entries take the flash.display.FrameLabel class when the ActionScript 3 library has
  // registered it.
  if (ASClass* labelClass = player->as3Engine().getClass(String("flash.display"), String("FrameLabel"), true)) {
    labelClass->initializeInstance(entry);
  }
  return entry;
}

void MovieDefinitionSub::runTagLoop(Stream* stream, int64_t end, bool warnOnEarlyEnd) {
  while (!abort_ && stream->getPosition() < end) {
    const int start = stream->getPosition();
    const int type = stream->openTag();
    if (type == kTagShowFrame) {
      // Raised before the hook runs, so frameLoaded sees the index of the frame that comes next.
      ++loadingFrame_;
      frameLoaded();
    } else if (TagLoader loader = findTagLoader(type)) {
      loader(stream, type, this);
    } else {
      logMsg("*** no tag loader for type %d\n", type);
    }
    stream->closeTag();
    const int after = stream->getPosition();
    loadedBytes_ = after;
    if (type == kTagEnd) {
      if (warnOnEarlyEnd && after != end) {
        logMsg("warning: hit stream-end tag, but not at the end of the file yet; stopping for safety\n");
      }
      break;
    }
    // Without this check, a tag that leaves the position where it was would be read again forever.
    if (after <= start) {
      logError("flinta: the tag at %d does not advance the data; reading stops\n", start);
      break;
    }
  }
}

}  // namespace flinta
