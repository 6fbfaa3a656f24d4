#pragma once

// The per-player ActionScript 3 runtime. Here it interns and numbers names; packages, classes,
// objects and events come with the bytecode classes, and until then their look-ups answer null.

#include "libs/flinta/array.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/hash.h"

namespace flinta {

class ASObject;
class Player;

class AS3Engine {
 public:
  explicit AS3Engine(Player* player) : player_(player) {}
  AS3Engine(const AS3Engine&) = delete;
  AS3Engine& operator=(const AS3Engine&) = delete;

  // Interns the text in the player's string cache and gives its engine-wide id; with share set,
  // text already numbered keeps its id, else a new id is appended. -1 when memory ran out.
  int getStringId(const String& text, bool share);
  // The interned string of an id, null outside the table.
  const String* stringById(int id) const;
  int stringCount() const { return strings_.size(); }

  ASObject* getPackage(const String& name, bool create);
  ASClass* getClass(const String& package, const String& name, bool initialize);
  ASObject* createObject(const String& package, const String& name);
  ASObject* createEvent(const String& type);
  ASObject* prepareEvent(const String& type);
  // Marks the engine's definitions, packages and objects for the collector.
  void markReachable() {}

 private:
  Player* player_;
  array<const String*> strings_;
  hash<StringPointer, int, string_pointer_hash_functor> idByString_;
};

}  // namespace flinta
