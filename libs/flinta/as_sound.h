#pragma once

// The ActionScript 2 Sound: plays an exported sound of the movie or a sound file through the
// host's sound handler. A loaded file's sound belongs to the Sound and is deleted when replaced
// or when the Sound dies; exported sounds belong to the movie.

#include "libs/flinta/as_object.h"

namespace flinta {

class Character;

inline constexpr int kClassSound = 21;

class ASSound : public ASObject {
 public:
  // A Sound with no sound yet, searching the target's exports (null: the caller's target).
  ASSound(Player* player, Character* target);
  ~ASSound() override;

  bool is(int classId) const override { return classId == kClassSound || ASObject::is(classId); }

  // Deletes a loaded sound from the handler (when enabled) and forgets the id.
  void release();
  // Replaces the current sound.
  void setSound(int id, bool loaded);

  int soundId() const { return soundId_; }
  bool loaded() const { return loaded_; }
  Character* target() const;

 private:
  int soundId_ = -1;
  bool loaded_ = false;
  weak_ptr<ASObject> target_;
};

// The global "Sound" constructor.
void soundConstructor(const FunctionCall& call);

}  // namespace flinta
