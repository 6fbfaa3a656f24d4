#pragma once

// The display-list control tags of a timeline: place (PlaceObject, PlaceObject2, PlaceObject3),
// remove (RemoveObject, RemoveObject2) and the background colour. A frame runs them forwards; a
// goto re-applies their state, and stepping back runs them in reverse.
//
// A place record is one flags word followed by only the optional fields it carries, packed into
// the player's permanent allocator: a menu's frames hold many place tags and each pays only for
// what it has. Consecutive places at one depth share the previous matrix and colour transform
// through pointers.

#include <cstdint>

#include "libs/flinta/array.h"
#include "libs/flinta/as_object.h"
#include "libs/flinta/execute_tag.h"
#include "libs/flinta/filters.h"
#include "libs/flinta/geometry.h"

namespace flinta {

class MovieDefinitionSub;
class Stream;

// A clip-event handler of a place tag: the event and the function that handles it.
struct swf_event {
  EventId event;
  ASValue handler;
};

// The player's event code of each clip-event flag bit (bit 0 load ... bit 18 construct).
inline constexpr uint8_t kClipEventCodes[] = {10, 12, 11, 15, 13, 14, 16, 17, 18, 9, 1, 2, 3, 4, 5, 6, 7, 8, 19};
inline constexpr int kClipEventKeyPressBit = 17;

class PlaceObjectTag : public ExecuteTag {
 public:
  enum Flag : uint32_t {
    kHasClassName = 1u << 0,
    kHasName = 1u << 1,
    kIdentityMatrix = 1u << 2,
    kIdentityCxForm = 1u << 3,
    kHasMatrix = 1u << 4,
    kHasCxForm = 1u << 5,
    kHasEffect = 1u << 6,
    kHasClipActions = 1u << 7,
    kHasRatio = 1u << 8,
    kHasCharacter = 1u << 9,
    kHasClipDepth = 1u << 10,
    kHasPreviousCxForm = 1u << 11,
    kHasPreviousMatrix = 1u << 12,
    kCacheAsBitmap = 1u << 15,
    kFromPlaceObject = 1u << 28,
  };
  enum PlaceType { kPlace = 0, kMove = 1, kReplace = 2 };
  static constexpr int kPlaceTypeShift = 13;

  // What a loader read; the record keeps the fields whose flags are set.
  struct Fields {
    uint32_t flags = 0;
    int placeType = kPlace;
    // The whole 16-bit depth (not reduced to 12 bits: depths of 4096 and above stay apart).
    uint16_t depth = 0;
    const String* className = nullptr;
    const String* name = nullptr;
    Matrix matrix;
    CxForm cxform;
    Effect effect;
    array<swf_event*> clipActions;
    const CxForm* previousCxForm = nullptr;
    const Matrix* previousMatrix = nullptr;
    uint16_t ratio = 0;
    uint16_t characterId = 0;
    uint16_t clipDepth = 0;
  };

  // The record packed into the allocator with exactly the optional fields flagged; null when the
  // allocator has no room.
  static PlaceObjectTag* create(PermanentAllocator& allocator, Fields& fields);
  ~PlaceObjectTag() override;

  void execute(Character* sprite) override;
  void executeState(Character* sprite) override { execute(sprite); }
  void executeStateReverse(Character* sprite, int frame) override;
  int64_t getDepthIdOfReplaceOrAddTag() const override;
  int getDepth() const override { return depth_; }
  bool isPlaceTag() const override { return true; }
  void foldDepthState(DepthState* state) const override;

  uint32_t flags() const { return flags_; }
  int placeType() const { return static_cast<int>((flags_ >> kPlaceTypeShift) & 3); }
  bool has(uint32_t flag) const { return (flags_ & flag) != 0; }
  // Null when the record does not carry the field.
  const String* className() const;
  const String* name() const;
  const Matrix* matrix() const;
  const CxForm* cxform() const;
  const Effect* effect() const;
  const array<swf_event*>* clipActions() const;
  const CxForm* previousCxForm() const;
  const Matrix* previousMatrix() const;
  int ratio() const;
  int characterId() const;
  int clipDepth() const;
  // The bytes of the optional fields.
  int payloadSize() const { return payloadSize_; }

 private:
  PlaceObjectTag(uint32_t flags, uint16_t depth, int payloadSize)
      : flags_(flags), depth_(depth), payloadSize_(payloadSize) {}
  const void* field(uint32_t flag) const;
  // The matrix and colour transform a place or replace passes: the shared identity, the stored
  // value, else (replace) the previous one at the depth; null for none.
  const Matrix* matrixToPass(bool usePrevious) const;
  const CxForm* cxformToPass(bool usePrevious) const;

  uint32_t flags_;
  uint16_t depth_;
  int32_t payloadSize_;
};

class remove_object_2 : public ExecuteTag {
 public:
  remove_object_2(int depth, int id) : depth(depth), id(id) {}
  void execute(Character* sprite) override;
  void executeState(Character* sprite) override { execute(sprite); }
  void executeStateReverse(Character* sprite, int frame) override;
  bool isRemoveTag() const override { return true; }
  int getDepth() const override { return depth; }
  void foldDepthState(DepthState* state) const override;

  int32_t depth;
  // -1 when the tag names none.
  int32_t id;
};

class SetBackgroundColorTag : public ExecuteTag {
 public:
  explicit SetBackgroundColorTag(RGBA color) : color(color) {}
  void execute(Character* sprite) override;
  void executeState(Character* sprite) override { execute(sprite); }
  void executeStateReverse(Character* sprite, int frame) override {
    (void)frame;
    execute(sprite);
  }

  RGBA color;
};

// Loaders of tags 4, 26 and 70 (place), 5 and 28 (remove) and 9 (background).
void placeObjectLoader(Stream* stream, int tagType, MovieDefinitionSub* definition);
void removeObjectLoader(Stream* stream, int tagType, MovieDefinitionSub* definition);
void setBackgroundColorLoader(Stream* stream, int tagType, MovieDefinitionSub* definition);

}  // namespace flinta
