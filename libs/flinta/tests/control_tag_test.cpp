/*
 * Builds small movies from encoded tag bodies, loads them and inspects the records that end up in
 * each frame's playlist. The first tests check how a place tag is packed: its type, its flags, its
 * optional fields and the key made of depth and character id. The later ones run records against a
 * RecordingSprite, which notes each call as a string instead of changing a display list. Running a
 * record backwards depends on the frames before it, so those tests load several frames and pass
 * the frame number along. Messages are checked through the host's log, which is cleared before
 * each case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/flinta/place_object.h"
#include "libs/flinta/tag_loaders.h"
#include "libs/flinta/tests/sprite_test_support.h"

namespace flinta {
namespace {

using testing::Bytes;
using testing::ClipActionRecord;
using testing::clipActionsBody;
using testing::placeObjectBody;
using testing::removeObjectBody;
using testing::setBackgroundColorBody;
using testing::PlaceTag;
using testing::RecordingSprite;

// Fixture that turns one encoded tag into its loaded record. The helpers answer null when the
// frame does not hold exactly one tag or the tag is no place tag, so a test must check the pointer
// before using it.
class ControlTagTest : public testing::TimelineTest {
 protected:
  // The first tag of frame 0 of a movie made of the one tag.
  ExecuteTag* only(int type, const Bytes& body, int version = 10) {
    // The nested braces read as a list of frames, each a list of tags, each a pair of type and
    // body; here there is one of each.
    MovieDefImpl* def = movie({{{type, body}}}, version);
    const array<ExecuteTag*>* frame = def->getPlaylist(0);
    return frame && frame->size() == 1 ? (*frame)[0] : nullptr;
  }
  PlaceObjectTag* placeRecord(const PlaceTag& p, int version = 10) {
    ExecuteTag* tag = only(p.type, placeObjectBody(p), version);
    // The type is asked first because the cast itself checks nothing.
    return tag && tag->isPlaceTag() ? static_cast<PlaceObjectTag*>(tag) : nullptr;
  }
  smart_ptr<RecordingSprite> recorder(MovieDefinitionSub* def) {
    return smart_ptr<RecordingSprite>(new RecordingSprite(player.get(), def, nullptr, nullptr, -1));
  }
};

// Fills in the three values that the cases share. An id of -1 stands for a tag without a
// character, as in the move-only cases below; the remaining fields keep their defaults until a
// test sets them.
PlaceTag placeOf(int type, int depth, int id) {
  PlaceTag p;
  p.type = type;
  p.depth = depth;
  p.characterId = id;
  return p;
}

// Each row gives the place type, flags that must be set, flags that must be clear, and the key by
// which reverse execution finds a replace or add tag. The key is depth * 65536 plus the low part:
// the character id for a PlaceObject tag, 2 * 65536 + 5 for depth 2 and id 5, and 0xFFFF for the
// later tag types. A plain move neither adds nor replaces, so its key is -1.
TEST_F(ControlTagTest, PlaceTagsBecomePackedRecords) {
  using T = PlaceObjectTag;
  PlaceTag translated = placeOf(26, 3, 7);
  translated.hasMatrix = true;
  translated.matrix.translateX = 200;
  PlaceTag moveOnly = placeOf(26, 3, -1);
  // The move flag decides together with the character: move without one moves, move with one
  // replaces, and a character alone places.
  moveOnly.move = true;
  PlaceTag moveWithCharacter = placeOf(26, 3, 7);
  moveWithCharacter.move = true;
  PlaceTag identity = placeOf(26, 3, 7);
  identity.hasMatrix = true;
  identity.hasCxForm = true;
  // The multipliers are fixed-point with 256 as one, so this transform changes no colour and is
  // stored as a flag only.
  identity.cxMult = {256, 256, 256, 256};
  PlaceTag placeObject = placeOf(4, 2, 5);
  PlaceTag placeObjectCx = placeOf(4, 2, 5);
  placeObjectCx.hasCxForm = true;
  placeObjectCx.cxAdd = {10, 0, 0};
  PlaceTag deep = placeOf(26, 4096, 1);
  // The highest depth shows why the key has 64 bits: 65535 * 65536 + 0xFFFF is 0xFFFFFFFF, which
  // as a 32-bit int would be -1, the key of a plain move.
  PlaceTag deepest = placeOf(26, 65535, 1);
  PlaceTag named = placeOf(26, 1, 2);
  named.hasName = true;
  named.name = "menu";
  named.ratio = 65535;
  named.clipDepth = 9;
  PlaceTag third = placeOf(70, 1, 2);
  third.className = "Button";
  third.blendMode = 3;
  third.cacheAsBitmap = true;

  const struct {
    const char* why;
    PlaceTag tag;
    int placeType;
    uint32_t flagsSet;
    uint32_t flagsClear;
    int depth;
    int64_t depthId;
  } cases[] = {
      {"a placed character with a matrix", translated, T::kPlace, T::kHasCharacter | T::kHasMatrix,
       T::kIdentityMatrix | T::kHasCxForm, 3, (3 << 16) | 0xFFFF},
      {"move only", moveOnly, T::kMove, 0, T::kHasCharacter | T::kHasMatrix, 3, -1},
      {"move with a character replaces", moveWithCharacter, T::kReplace, T::kHasCharacter, 0, 3, (3 << 16) | 0xFFFF},
      {"an identity matrix and colour transform are flags, not fields", identity, T::kPlace,
       T::kIdentityMatrix | T::kIdentityCxForm, T::kHasMatrix | T::kHasCxForm, 3, (3 << 16) | 0xFFFF},
      {"PlaceObject without a colour transform carries the identity", placeObject, T::kPlace,
       T::kFromPlaceObject | T::kIdentityCxForm | T::kIdentityMatrix | T::kHasCharacter, T::kHasCxForm, 2,
       (2 << 16) | 5},
      {"PlaceObject with a colour transform", placeObjectCx, T::kPlace, T::kFromPlaceObject | T::kHasCxForm,
       T::kIdentityCxForm, 2, (2 << 16) | 5},
      {"depth 4096 stays 4096", deep, T::kPlace, T::kHasCharacter, 0, 4096, (int64_t{4096} << 16) | 0xFFFF},
      {"depth 65535", deepest, T::kPlace, T::kHasCharacter, 0, 65535, (int64_t{65535} << 16) | 0xFFFF},
      {"name, ratio and clip depth", named, T::kPlace, T::kHasName | T::kHasRatio | T::kHasClipDepth, 0, 1,
       (1 << 16) | 0xFFFF},
      {"PlaceObject3 class name, blend mode and bitmap cache", third, T::kPlace,
       T::kHasClassName | T::kHasEffect | T::kCacheAsBitmap, 0, 1, (1 << 16) | 0xFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    PlaceObjectTag* record = placeRecord(c.tag);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->placeType(), c.placeType);
    // Flags named in neither column are left open, so a row states only what it is about. A zero
    // in a column checks nothing.
    EXPECT_EQ(record->flags() & c.flagsSet, c.flagsSet);
    EXPECT_EQ(record->flags() & c.flagsClear, 0u);
    EXPECT_EQ(record->getDepth(), c.depth);
    EXPECT_EQ(record->getDepthIdOfReplaceOrAddTag(), c.depthId);
    // The accessor must answer null exactly when the flag is clear. For an identity matrix that
    // means null together with kIdentityMatrix, not a stored copy.
    EXPECT_EQ(record->matrix() != nullptr, record->has(T::kHasMatrix));
    EXPECT_EQ(record->cxform() != nullptr, record->has(T::kHasCxForm));
  }

  // The table compares types, flags and keys only; the values inside the optional fields are
  // checked here.
  PlaceObjectTag* namedRecord = placeRecord(named);
  ASSERT_NE(namedRecord, nullptr);
  EXPECT_STREQ(namedRecord->name()->c_str(), "menu");
  EXPECT_EQ(namedRecord->ratio(), 65535);
  EXPECT_EQ(namedRecord->clipDepth(), 9);
  EXPECT_EQ(namedRecord->characterId(), 2);
  PlaceObjectTag* thirdRecord = placeRecord(third);
  ASSERT_NE(thirdRecord, nullptr);
  EXPECT_STREQ(thirdRecord->className()->c_str(), "Button");
  EXPECT_EQ(thirdRecord->effect()->blendMode, 3);
  PlaceObjectTag* translatedRecord = placeRecord(translated);
  ASSERT_NE(translatedRecord, nullptr);
  // Positions are encoded in twentieths of a pixel: 200 / 20 = 10.
  EXPECT_FLOAT_EQ(translatedRecord->matrix()->m[0][2], 10.0f);
}

// The optional fields are stored only when present. The payload is 0 bytes for a bare move and
// grows by exactly one Matrix when the tag carries one, so type, depth and flags are not part of
// it.
TEST_F(ControlTagTest, RecordsHoldOnlyTheFieldsTheyCarry) {
  PlaceTag moveOnly = placeOf(26, 3, -1);
  moveOnly.move = true;
  PlaceObjectTag* bare = placeRecord(moveOnly);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->payloadSize(), 0) << "a move of nothing but a depth stores no optional field";
  PlaceTag withMatrix = moveOnly;
  withMatrix.hasMatrix = true;
  withMatrix.matrix.translateX = 20;
  PlaceObjectTag* moved = placeRecord(withMatrix);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->payloadSize(), static_cast<int>(sizeof(Matrix)));
}

// Frame 0 places an identity at depth 1 and a shifted clip at depth 2; frame 1 replaces the one
// and moves the other without giving a matrix. Loading links each record to the matrix last set at
// its depth. Pointers are compared instead of values, because the link must refer to the earlier
// record's matrix or to the one shared identity.
TEST_F(ControlTagTest, DepthsShareThePreviousMatrixAndTheIdentity) {
  PlaceTag first = placeOf(26, 1, 1);
  first.hasMatrix = true;  // identity
  PlaceTag replace = placeOf(26, 1, 2);
  replace.move = true;
  PlaceTag second = placeOf(26, 2, 1);
  second.hasMatrix = true;
  second.matrix.translateX = 100;
  PlaceTag move = placeOf(26, 2, -1);
  move.move = true;
  MovieDefImpl* def = movie({{{26, placeObjectBody(first)}, {26, placeObjectBody(second)}},
                             {{26, placeObjectBody(replace)}, {26, placeObjectBody(move)}}});
  auto* placedIdentity = static_cast<PlaceObjectTag*>((*def->getPlaylist(0))[0]);
  auto* placedMoved = static_cast<PlaceObjectTag*>((*def->getPlaylist(0))[1]);
  auto* replaceRecord = static_cast<PlaceObjectTag*>((*def->getPlaylist(1))[0]);
  auto* moveRecord = static_cast<PlaceObjectTag*>((*def->getPlaylist(1))[1]);
  EXPECT_EQ(placedIdentity->previousMatrix(), nullptr) << "nothing was placed at depth 1 before";
  EXPECT_EQ(replaceRecord->previousMatrix(), &Character::identityMatrix());
  EXPECT_EQ(moveRecord->previousMatrix(), placedMoved->matrix()) << "shared, not copied";

  smart_ptr<RecordingSprite> sprite = recorder(def);
  // A replace without a matrix hands over the previous one of its depth, whereas a move without a
  // matrix passes none and leaves the position to the sprite.
  replaceRecord->execute(sprite.get());
  moveRecord->execute(sprite.get());
  EXPECT_EQ(sprite->calls, (std::vector<std::string>{"replace id=2 depth=1 matrix=identity",
                                                     "move depth=2 matrix=none ratio=0"}));
}

// A row's records hold the event flags, a key code or -1, the action bytes, and a false length or
// -1 for the true one. One record may carry several flags and yields one event for each. In the
// case with the wrong length, the record claims 10 bytes but has 1: its own event and the records
// after it are dropped, while event 10 from the record before stays.
TEST_F(ControlTagTest, ClipActionsStopAtARecordOfTheWrongLength) {
  const struct {
    const char* why;
    int version;
    std::vector<ClipActionRecord> records;
    std::vector<int> eventIds;
    const char* message;
  } cases[] = {
      {"load and enterFrame of one record share it", 10, {{0x3, -1, {0}, -1}}, {10, 12}, nullptr},
      {"16-bit flags below version 6", 5, {{0x1, -1, {0}, -1}, {0x4, -1, {0}, -1}}, {10, 11}, nullptr},
      {"key press reads its key code", 10, {{1u << 17, 65, {0}, -1}}, {8}, nullptr},
      {"a wrong length stops the reading, earlier events stay", 10,
       {{0x1, -1, {0}, -1}, {0x2, -1, {0}, 10}, {0x4, -1, {0}, -1}}, {10},
       "swf_event::read(), event_length = 10, but read 1"},
      {"flags above 0x80000 are reported and the known bits kept", 10, {{0x100001, -1, {0}, -1}}, {10},
       "unknown event type received, flags = 0x100001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    host.lines.clear();
    PlaceTag p = placeOf(26, 1, 1);
    p.hasClipActions = true;
    // The body is written for the same version that the movie is loaded with; below 6 the flags
    // are 16 bits wide, and a mismatch would shift everything behind them.
    p.clipActions = clipActionsBody(c.version, c.records);
    PlaceObjectTag* record = placeRecord(p, c.version);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->clipActions(), nullptr);
    std::vector<int> ids;
    for (const swf_event* event : *record->clipActions()) {
      ids.push_back(event->event.id);
      EXPECT_TRUE(event->handler.isFunction());
      // Only the key press carries a key code, so the other events are not asked for one.
      if (event->event.id == 8) {
        EXPECT_EQ(event->event.keyCode, 65);
      }
    }
    EXPECT_EQ(ids, c.eventIds);
    if (c.message) {
      EXPECT_TRUE(logged(c.message)) << log();
    }
  }
}

// Shifts of 40 and 100 become 2 and 5 pixels in the recorded calls. Backwards, a place becomes a
// remove, a move returns to the previous matrix but keeps its own ratio and clip depth, and a
// replace or remove runs the last place or replace of an earlier frame again. Hence both at depth
// 3 bring back id 2 at (2,0) from frame 0, not the move or the replace of frame 1 itself.
TEST_F(ControlTagTest, ExecutionAndReverseExecution) {
  PlaceTag placed = placeOf(26, 3, 2);
  placed.hasMatrix = true;
  placed.matrix.translateX = 40;
  PlaceTag placedByTag4 = placeOf(4, 5, 6);
  PlaceTag moved = placeOf(26, 3, -1);
  moved.move = true;
  moved.hasMatrix = true;
  moved.matrix.translateX = 100;
  moved.ratio = 9;
  moved.clipDepth = 6;
  PlaceTag replaced = placeOf(26, 3, 4);
  replaced.move = true;
  PlaceTag lonelyReplace = placeOf(26, 8, 4);
  lonelyReplace.move = true;
  // Frame 0 places at 3 and 5 (by tag 4); frame 1 moves, replaces and removes; frame 2 replaces
  // and removes what no earlier frame placed.
  MovieDefImpl* def = movie({{{26, placeObjectBody(placed)}, {4, placeObjectBody(placedByTag4)}},
                             {{26, placeObjectBody(moved)}, {26, placeObjectBody(replaced)}, {28, removeObjectBody(3)},
                              {5, removeObjectBody(5, 6)}},
                             {{26, placeObjectBody(lonelyReplace)}, {28, removeObjectBody(9)}}});
  const array<ExecuteTag*>& frame0 = *def->getPlaylist(0);
  const array<ExecuteTag*>& frame1 = *def->getPlaylist(1);
  const array<ExecuteTag*>& frame2 = *def->getPlaylist(2);

  // The two numbers in the messages are the frame and the depth that were searched, so (2, 8)
  // means frame 2 and depth 8.
  const struct {
    const char* why;
    ExecuteTag* tag;
    bool reverse;
    int frame;
    std::vector<std::string> calls;
    const char* message;
  } cases[] = {
      {"place", frame0[0], false, 0, {"place id=2 depth=3 replace=1 matrix=(2,0) name="}, nullptr},
      {"PlaceObject does not replace", frame0[1], false, 0, {"place id=6 depth=5 replace=0 matrix=identity name="}, nullptr},
      {"move, with its clip depth", frame1[0], false, 1, {"move depth=3 matrix=(5,0) ratio=9 clipDepth=6"}, nullptr},
      {"replace takes the previous matrix of the depth", frame1[1], false, 1, {"replace id=4 depth=3 matrix=(5,0)"}, nullptr},
      {"remove", frame1[2], false, 1, {"remove depth=3 id=-1"}, nullptr},
      {"reverse place removes by depth", frame0[0], true, 0, {"remove depth=3 id=-1"}, nullptr},
      {"reverse PlaceObject removes by depth and id", frame0[1], true, 0, {"remove depth=5 id=6"}, nullptr},
      {"reverse move restores the previous matrix", frame1[0], true, 1,
       {"move depth=3 matrix=(2,0) ratio=9 clipDepth=6"}, nullptr},
      {"reverse replace re-runs the place before it", frame1[1], true, 1,
       {"place id=2 depth=3 replace=1 matrix=(2,0) name="}, nullptr},
      {"reverse remove re-runs the place before it", frame1[2], true, 1,
       {"place id=2 depth=3 replace=1 matrix=(2,0) name="}, nullptr},
      {"reverse RemoveObject finds the PlaceObject of its id", frame1[3], true, 1,
       {"place id=6 depth=5 replace=0 matrix=identity name="}, nullptr},
      {"reverse replace without a place before it", frame2[0], true, 2, {},
       "reverse REPLACE can't find previous replace or add tag(2, 8)"},
      {"reverse remove without a place before it", frame2[1], true, 2, {},
       "reverse REMOVE can't find previous replace or add tag(2, 9)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    host.lines.clear();
    // Each case has a fresh sprite and runs a single tag. The previous matrix therefore has to
    // come from the loaded records, since no earlier tag was executed on this sprite.
    smart_ptr<RecordingSprite> sprite = recorder(def);
    if (c.reverse) {
      c.tag->executeStateReverse(sprite.get(), c.frame);
    } else {
      c.tag->execute(sprite.get());
    }
    // When nothing is found to run again, the list must stay empty: the message is the only
    // effect.
    EXPECT_EQ(sprite->calls, c.calls);
    if (c.message) {
      EXPECT_TRUE(logged(c.message)) << log();
    }
  }
}

// The tag carries red, green and blue only, and the alpha comes from the sprite. It is scaled to
// 255 and rounded: 0.5 * 255 = 127.5 becomes 128.
TEST_F(ControlTagTest, BackgroundTakesTheRootsAlpha) {
  ExecuteTag* tag = only(kTagSetBackgroundColor, setBackgroundColorBody(10, 20, 30));
  ASSERT_NE(tag, nullptr);
  const struct {
    float alpha;
    const char* call;
  } cases[] = {{1.0f, "background 10,20,30,255"}, {0.5f, "background 10,20,30,128"}, {0.0f, "background 10,20,30,0"}};
  for (const auto& c : cases) {
    // The tag reads nothing from a movie definition, so none is given.
    smart_ptr<RecordingSprite> sprite = recorder(nullptr);
    sprite->backgroundAlpha = c.alpha;
    tag->execute(sprite.get());
    EXPECT_EQ(sprite->calls, (std::vector<std::string>{c.call}));
  }
}

}  // namespace
}  // namespace flinta
