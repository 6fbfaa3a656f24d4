#pragma once

// The ordered children of a container: sorted by depth (script depths are offset by 16384), placed,
// moved, replaced and removed as the timeline and scripts ask, found by name, advanced and drawn
// in depth order with mask layers, own masks and bitmap caches.
//
// Each entry holds one strong reference. A list refuses to hold its owner or one of the owner's
// ancestors, so the tree never becomes a cycle.

#include <cstdint>

#include "libs/flinta/array.h"
#include "libs/flinta/character.h"
#include "libs/flinta/hash.h"

namespace flinta {

struct DisplayObjectInfo {
  smart_ptr<Character> character;
};

class DisplayList {
 public:
  // The first depth scripts place at.
  static constexpr int kScriptDepthOffset = 16384;

  // owner is the container whose children these are (may be null for a free list).
  explicit DisplayList(Character* owner = nullptr) : owner_(owner) {}
  DisplayList(const DisplayList&) = delete;
  DisplayList& operator=(const DisplayList&) = delete;
  ~DisplayList();

  int size() const { return characters_.size(); }
  Character* at(int index) const { return characters_[index].character.get(); }

  // The index of the first character whose depth is not below depth (the count when none).
  int findIndex(int depth) const;
  int getIndexOfDepth(int depth) const;
  Character* getCharacterAtDepth(int depth) const;
  int getIndexOf(const Character* character) const;
  // Case-insensitive, through the name index; the lowest-depth character of a name wins.
  Character* getCharacterByName(const String& name);
  // Byte for byte, by a walk of the list.
  Character* findByNameExact(const String& name) const;

  // Null pointers mean the shared identities (colour, matrix) and the empty effect; the colour and
  // matrix given are pointed at, not copied (timeline records), so they must outlive the
  // character. False when the character was refused (null, the owner, or an ancestor of the owner).
  bool add(Character* character, int depth, bool replace, const CxForm* cxform, const Matrix* matrix,
           const Effect* effect, float ratio, uint16_t clipDepth);
  void move(int depth, const CxForm* cxform, const Matrix* matrix, const Effect* effect, float ratio,
            uint16_t clipDepth);
  // Like add with replace, but transforms that are not given are taken over from the character
  // found at the depth's lower bound.
  bool replace(Character* character, int depth, const CxForm* cxform, const Matrix* matrix, const Effect* effect,
               float ratio, uint16_t clipDepth);
  // Whether add would take the character (the owner or an ancestor is refused, logged).
  bool accepts(const Character* character) const { return !refuses(character); }
  void remove(Character* character);
  // id -1 removes the first character at the depth, any other id the first with that id.
  void remove(int depth, int id);
  void removeAt(int index);
  void clear();

  void constructAll();
  // Advances every character that asks for it; true when any still asks afterwards. After a walk
  // that left no character asking, the next ones read no character until one is asked to advance
  // (Character::advanceRequests) or the entries change.
  bool advanceAll(float seconds);
  // Draws the characters in depth order; the flags mark their world values dirty first.
  void display(bool worldMatrixDirty, bool worldCxFormDirty);

  // Removes timeline characters whose depth is not in keep (all of them when keep is empty).
  void removeTimelineCharacters(const array<int>& keep);
  void removeAllTimelineCharacters();

  // Exchanges two characters' places (the caller exchanges their depths).
  void swap(Character* a, Character* b);
  // Moves the entry at from to the index to; the characters pass along the depths they move
  // over, so the list stays in depth order. Nothing for an index outside the list.
  void moveToIndex(int from, int to);
  // Puts the entries in the order of old indexes given (a permutation of 0..size-1), each taking
  // the depth of its new place.
  void arrange(const array<int>& order);
  // Nothing when the character is not in this list.
  void changeDepth(Character* character, int depth);
  // 16384 for an empty list, else one past the deepest child (at least 16384); -1 when the
  // deepest child is at 65535 and no depth is left.
  int getNextHighestDepth() const;
  void dump(String* indent) const;

  // What containers pass to their children.
  void updateWorldMatrices();
  void updateWorldCxForms();
  void setOnStage(bool onStage);
  // Marks every child for the collector (from the container's markReferences).
  void markReachable() const;

  // How often the name index was built (for the tests of its upkeep).
  int nameIndexBuilds() const { return nameIndexBuilds_; }
  // How often advanceAll walked the entries (for the tests of its skip).
  int advanceWalksRun() const { return advanceWalksRun_; }

 private:
  // A walk of advanceAll or display in progress; the walks of the thread, innermost first, are
  // in walks_.
  struct Walk;
  static thread_local Walk* walks_;

  bool refuses(const Character* character) const;
  // Called before every change to the entries: each advance walk in progress over this list takes,
  // held, the characters it has still to visit, and goes on over those; each display holds the
  // character it is drawing.
  void detachWalks();
  void drawCharacter(Character* character);
  void rebuildNameIndex();
  Player* player() const;

  Character* owner_;
  array<DisplayObjectInfo> characters_;
  hash<StringIPointer, Character*, string_pointer_hash_functor> nameIndex_;
  bool nameIndexValid_ = false;
  uint32_t nameIndexGeneration_ = 0;
  int nameIndexBuilds_ = 0;
  // Set by an outermost advance walk that visited every entry and left no character asking,
  // with no character asked to advance since it began (the count then was advanceQuietRequests_);
  // cleared by every change to the entries.
  bool advanceQuiet_ = false;
  uint64_t advanceQuietRequests_ = 0;
  // Advance walks of this list in progress (a callback may start one inside another).
  int advanceDepth_ = 0;
  int advanceWalksRun_ = 0;
};

}  // namespace flinta
