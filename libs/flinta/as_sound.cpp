/*
 * Connects the script-side Sound object to the host's sound handler. The global constructor picks
 * a target character and returns an ASSound, which carries its own native methods and a readable
 * position. attachSound and loadSound both end in setSound, which records a handler id and whether
 * this object owns it; the playback functions then pass that id to the handler. Without an enabled
 * handler the playback functions do nothing.
 */
#include "libs/flinta/as_sound.h"

#include "libs/flinta/as2_globals.h"
#include "libs/flinta/as3_library.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/character.h"
#include "libs/flinta/log.h"
#include "libs/flinta/movie_definition.h"
#include "libs/flinta/movie_import.h"
#include "libs/flinta/player.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sound.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/target_path.h"

namespace flinta {

namespace {

// Null when the receiver is missing or is not a Sound; the is() test is what makes the static cast
// valid.
ASSound* soundOf(const FunctionCall& call) {
  return call.thisObject && call.thisObject->is(kClassSound) ? static_cast<ASSound*>(call.thisObject) : nullptr;
}

void soundAttachSound(const FunctionCall& call) {
  ASSound* sound = soundOf(call);
  if (!sound) return;
  if (call.argCount < 1) {
    logError("attach sound needs one argument\n");
    return;
  }
  Character* owner = sound->target();
  // Without a target of its own, the Sound searches the exports from the caller's target.
  if (!owner) owner = getTargetCharacter(call.env);
  if (!owner) return;
  CharacterDef* resource = owner->findExportedResource(stringOnly(call.arg(0)));
  if (!resource) return;
  if (!resource->is(kClassSoundSample)) {
    logError("sound sample is NULL\n");
    return;
  }
  // Passed as not loaded, so that a later release forgets the id without deleting the movie's
  // sample from the handler.
  sound->setSound(static_cast<SoundSample*>(resource)->handle(), false);
}

void soundStart(const FunctionCall& call) {
  ASSound* sound = soundOf(call);
  SoundHandler* handler = enabledSoundHandler();
  if (!sound || !handler) return;
  const int loops = call.argCount >= 2 ? call.arg(1).toInt() : 0;
  handler->playSound(sound->soundId(), loops);
}

void soundStop(const FunctionCall& call) {
  ASSound* sound = soundOf(call);
  SoundHandler* handler = enabledSoundHandler();
  if (sound && handler) handler->stopSound(sound->soundId());
}

void soundSetVolume(const FunctionCall& call) {
  ASSound* sound = soundOf(call);
  if (!sound) return;
  if (call.argCount < 1) {
    logError("set volume of sound needs one argument\n");
    return;
  }
  const int volume = call.arg(0).toInt();
  SoundHandler* handler = enabledSoundHandler();
  // Out-of-range values are ignored, not clamped: 150 leaves the previous volume in place.
  if (volume < 0 || volume > 100 || !handler) return;
  handler->setVolume(sound->soundId(), volume);
}

void soundLoadSound(const FunctionCall& call) {
  ASSound* sound = soundOf(call);
  SoundHandler* handler = enabledSoundHandler();
  Player* player = callPlayer(call);
  if (!sound || !handler || !player || call.argCount < 2) return;
  const String path = makeFullPath(player->getWorkingFolder().c_str(), stringOnly(call.arg(0)).c_str());
  const int id = handler->loadSound(path.c_str());
  // A negative id means the load failed, and the current sound is then kept.
  if (id >= 0) sound->setSound(id, true);
}

void soundPosition(const FunctionCall& call) {
  ASSound* sound = soundOf(call);
  SoundHandler* handler = enabledSoundHandler();
  if (sound && handler) call.result->setNumber(handler->getPosition(sound->soundId()));
}

constexpr NativeMethod kSoundMethods[] = {{"attachSound", soundAttachSound},
                                         {"start", soundStart},
                                         {"stop", soundStop},
                                         {"setVolume", soundSetVolume},
                                         {"loadSound", soundLoadSound}};

}  // namespace

ASSound::ASSound(Player* player, Character* target) : ASObject(player), target_(target) {
  installMethods(this, kSoundMethods, static_cast<int>(sizeof kSoundMethods / sizeof kSoundMethods[0]));
  ASValue getter;
  getter.setCppFunction(soundPosition);
  // The empty second value takes the setter's place, so position has only a getter.
  smart_ptr<ASProperty> property = new ASProperty(getter, ASValue());
  ASValue position;
  position.setProperty(property.get(), nullptr);
  position.setFlags(kNotEnumerated | kReadOnly);
  setMember(StringI("position"), position);
}

ASSound::~ASSound() {
  release();
  target_ = nullptr;
}

Character* ASSound::target() const {
  ASObject* target = target_.get();
  // The field is typed as a plain object, but the constructor stores nothing except a Character in
  // it, which the cast relies on.
  return target ? static_cast<Character*>(target) : nullptr;
}

// Both fields are reset after the delete, so a second call, such as the destructor's after a
// replacement, finds nothing to delete.
void ASSound::release() {
  if (loaded_ && soundId_ >= 0) {
    if (SoundHandler* handler = enabledSoundHandler()) handler->deleteSound(soundId_);
  }
  loaded_ = false;
  soundId_ = -1;
}

void ASSound::setSound(int id, bool loaded) {
  // Must run while the fields still describe the old sound; after the assignments it would delete
  // the new one.
  release();
  soundId_ = id;
  loaded_ = loaded;
}

void soundConstructor(const FunctionCall& call) {
  Player* player = callPlayer(call);
  if (!player) return;
  Character* target = nullptr;
  if (call.argCount >= 1) {
    ASObject* start = call.env ? call.env->getTarget() : nullptr;
    // The path is resolved from the environment's target, or from the root movie when there is
    // none. A result that is not a character leaves the target null.
    if (!start && player->getRoot()) start = player->getRoot()->getRootMovie();
    ASObject* found = findTarget(start, call.arg(0));
    if (found && found->is(kClassCharacter)) target = static_cast<Character*>(found);
  }
  setNewObjectResult(call, new ASSound(player, target));
}

}  // namespace flinta
