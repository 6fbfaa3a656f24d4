#pragma once

// The base of every character definition: its registered ActionScript 2 class and its player,
// both held weakly, and the definition operations with their defaults.

#include "libs/flinta/as_object.h"
#include "libs/flinta/geometry.h"

namespace flinta {

class Character;
class ASFunction;
class Stream;

class CharacterDef : public RefCounted {
 public:
  explicit CharacterDef(Player* player);

  virtual bool is(int classId) const { return classId == kClassCharacterDef; }
  virtual void display(Character* instance) { (void)instance; }
  virtual bool pointTestLocal(float x, float y) {
    (void)x;
    (void)y;
    return false;
  }
  virtual void getBound(Rect* bound) { (void)bound; }
  // A new instance of the definition; null until the display classes provide generic characters.
  virtual Character* createCharacterInstance(Character* parent, int id);
  virtual void hook7() {}
  // Reads a CSMTextSettings body into a text definition; false (nothing read) for other kinds.
  virtual bool readCsmSettings(Stream* in) {
    (void)in;
    return false;
  }
  virtual void initClassInstance(Character* instance) { (void)instance; }
  virtual CharacterDef* getSpriteDefByClassName(const String& className) {
    (void)className;
    return nullptr;
  }

  // Runs the class construction of a new instance: under ActionScript 3 the movie that holds this
  // definition binds the instance to its symbol class; under ActionScript 2 the registered class,
  // while it lives, is called with the instance as `this` and the name "<constructor>". False when
  // there was nothing to run.
  bool constructInstance(Character* instance);

  Player* getPlayer() const { return player_.get(); }
  ASObject* registeredClass() const { return registeredClass_.get(); }
  void setRegisteredClass(ASObject* cls) { registeredClass_ = cls; }

 private:
  weak_ptr<ASObject> registeredClass_;
  weak_ptr<Player> player_;
};

}  // namespace flinta
