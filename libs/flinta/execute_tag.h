#pragma once

// The base of the control tags a frame runs (place, remove, sounds, action blocks). Tags live in
// the player's permanent allocator: their owner runs their destructors and never frees them one
// by one.

#include <cstdint>
#include <new>
#include <utility>

#include "libs/flinta/permanent_allocator.h"

namespace flinta {

class Character;
class String;
struct CxForm;
struct Effect;
struct Matrix;

// What a timeline has put at one depth after some frame, as playing from the first frame leaves
// it: whether a character is there, which one, and its transforms (tag-owned or shared values).
struct DepthState {
  bool occupied = false;
  int id = 0;
  const String* name = nullptr;
  const Matrix* matrix = nullptr;
  const CxForm* cxform = nullptr;
  const Effect* effect = nullptr;
  float ratio = 0;
};

class ExecuteTag {
 public:
  ExecuteTag() = default;
  ExecuteTag(const ExecuteTag&) = delete;
  ExecuteTag& operator=(const ExecuteTag&) = delete;
  virtual ~ExecuteTag() = default;

  // The frame runs: the tag acts on the sprite that plays it.
  virtual void execute(Character* sprite) { (void)sprite; }
  // A goto rebuilds the display list only: tags that only have effects do nothing.
  virtual void executeState(Character* sprite) { (void)sprite; }
  virtual void executeStateReverse(Character* sprite, int frame) {
    (void)sprite;
    (void)frame;
  }
  virtual bool isRemoveTag() const { return false; }
  virtual bool isActionTag() const { return false; }
  // A number the tag kind gives meaning to (the depth and id of a place tag, an action block's file
  // position); -1 when it has none.
  virtual int64_t numericQuery() const { return -1; }
  // (depth << 16) | character id of what a place or replace tag puts on the list; -1 otherwise.
  virtual int64_t getDepthIdOfReplaceOrAddTag() const { return -1; }
  // The depth a display-list tag (place, move, replace, remove) acts on; -1 for other tags.
  virtual int getDepth() const { return -1; }
  virtual bool isPlaceTag() const { return false; }
  // Folds what executing the tag does to its depth into state, as a frame played forwards does.
  virtual void foldDepthState(DepthState* state) const { (void)state; }
};

// Constructs a T in the allocator's pages; null when the allocator has no room.
template <class T, class... Args>
T* newPermanent(PermanentAllocator& allocator, Args&&... args) {
  void* place = allocator.allocate(static_cast<int>(sizeof(T)));
  return place ? new (place) T(std::forward<Args>(args)...) : nullptr;
}

}  // namespace flinta
