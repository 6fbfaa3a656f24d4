/*
 * Checks how a clip's timeline behaves by running small movies, written tag by tag, through the
 * player's classes and comparing what the clip then holds with what is expected. A clip travels in
 * two ways, by advance(), one frame at a time, or by gotoFrame(), which has to rebuild the state
 * of a distant frame, and several tests require both routes to end in the same picture.
 * Expectations are mostly short texts: depth and id pairs, recorded operations, or the full state
 * of the children. Script calls land in one shared record, testing::lastCall(), so a test clears
 * it before the step it measures.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "libs/flinta/as_function.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/sprite_definition.h"
#include "libs/flinta/tag_loaders.h"
#include "libs/flinta/tests/as_test_support.h"
#include "libs/flinta/tests/sprite_test_support.h"

namespace flinta {
namespace {

using testing::Bytes;
using testing::RecordingSprite;

class SpriteTimelineTest : public testing::TimelineTest {
 protected:
  // The Root goes into the fixture's list, which keeps the returned raw pointer usable until
  // TearDown clears it. A second call on the same definition gives a separate instance.
  Sprite* rootClip(MovieDefImpl* def) { return instance(def)->getRootMovie(); }
  // Gives x in pixels: moveTo(1, 5) writes 5 * 20 = 100 twips and reads back as 5. A missing child
  // gives -1, so movies checked with this keep to positions of 0 and above.
  static float translationX(Sprite* clip, int depth) {
    Character* child = clip->displayList().getCharacterAtDepth(depth);
    return child ? child->getMatrix().m[0][2] : -1;
  }
  // Six frames: 0 places 1; 1 places 2; 2 moves 1 to 5; 3 places 3 and removes 2; 4 places 4;
  // 5 moves 1 to 9 and is labelled "end".
  MovieDefImpl* sixFrames() {
    // The order inside frame 3 matters: it places depth 3 before it removes depth 2, and the
    // recorded backward goto expects the two undone the other way round. Frames 3 and 4 leave
    // depth 1 alone, so going back from 5 has to find the position that frame 2 set.
    return movie({{place(1, 1)},
                  {place(2, 2)},
                  {moveTo(1, 5)},
                  {place(3, 3), removeAt(2)},
                  {place(4, 4)},
                  {moveTo(1, 9), {kTagFrameLabel, testing::SwfBitWriter().string("end").bytes()}}});
  }
  // The function reports to testing::lastCall(), where the count, the name and the this-object
  // tell whether and how the clip called it.
  void native(ASObject* object, const char* name) {
    smart_ptr<ASObject> function = testing::makeNative(player.get(), testing::recordingNative);
    object->setMember(StringI(name), ASValue(function.get()));
  }
};

// Two kinds of children meet at the wrap from frame 2 to 0: those at timeline depths that frame 0
// does not place go, while the scripted one stays because its depth lies in the script range. The
// expected 16385 is kScriptDepthOffset + 1, and a clip made by script shows id 0.
TEST_F(SpriteTimelineTest, PlaysFramesAndWrapsRemovingWhatFrameZeroDoesNotPlace) {
  Sprite* clip = rootClip(movie({{place(1, 1)}, {place(2, 2)}, {place(3, 3)}}));
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(children(clip), "1:1") << "the root clip starts on frame 0";
  // Kept for its address alone: after the wrap, depth 1 must hold this same object and not a new
  // one with the same id.
  Character* first = clip->displayList().at(0);
  Sprite* scripted = clip->createEmptyMovieClip(String("scripted"), DisplayList::kScriptDepthOffset + 1);
  ASSERT_NE(scripted, nullptr);
  // Five advances give frames 0, 1, 2, 0, 1, because the first one constructs the clip and stays
  // where it is.
  const struct {
    int frame;
    std::string children;
  } steps[] = {
      {0, "1:1 16385:0"},
      {1, "1:1 2:2 16385:0"},
      {2, "1:1 2:2 3:3 16385:0"},
      {0, "1:1 16385:0"},
      {1, "1:1 2:2 16385:0"},
  };
  int step = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(step++);
    clip->advance(1.0f / 30);
    EXPECT_EQ(clip->getCurrentFrame(), s.frame);
    EXPECT_EQ(children(clip), s.children);
  }
  EXPECT_EQ(clip->displayList().at(0), first) << "frame 0's place of the same id and name moved the child";
}

// A move that carries a clip depth turns the child at its depth into a mask; a later move without
// one leaves it a mask.
TEST_F(SpriteTimelineTest, AMoveWithAClipDepthMakesItsChildAMask) {
  // Beside the move flag only the depth and the clip depth are set, so the change seen in the
  // child comes from the clip depth.
  testing::PlaceTag masking;
  masking.move = true;
  masking.depth = 1;
  masking.clipDepth = 2;
  Sprite* clip = rootClip(movie({{place(1, 1), place(2, 2)}, {{26, testing::placeObjectBody(masking)}}, {moveTo(1, 3)}}));
  ASSERT_NE(clip, nullptr);
  // -1 marks a missing child and keeps it apart from 0, a child that masks nothing.
  const auto clipDepthAt = [clip](int depth) {
    Character* child = clip->displayList().getCharacterAtDepth(depth);
    return child ? static_cast<int>(child->getClipDepth()) : -1;
  };
  EXPECT_EQ(clipDepthAt(1), 0);
  ASSERT_TRUE(clip->gotoFrame(1));
  EXPECT_EQ(clipDepthAt(1), 2);
  EXPECT_EQ(clipDepthAt(2), 0);
  ASSERT_TRUE(clip->gotoFrame(2));
  EXPECT_EQ(clipDepthAt(1), 2);
  // Proves that frame 2's move was applied, so the clip depth outlived a real move and not a
  // skipped one.
  EXPECT_FLOAT_EQ(translationX(clip, 1), 3);
}

TEST_F(SpriteTimelineTest, FirstAdvanceConstructsAndSendsOnLoadWithoutStepping) {
  // The second frame is there so that a step taken by the first advance would show up as frame 1.
  Sprite* clip = rootClip(movie({{place(1, 1)}, {place(2, 2)}}));
  testing::lastCall() = {};
  native(clip, "onLoad");
  clip->advance(0.1f);
  EXPECT_TRUE(clip->constructed());
  EXPECT_EQ(clip->getCurrentFrame(), 0);
  EXPECT_EQ(testing::lastCall().calls, 1);
  EXPECT_EQ(testing::lastCall().name, "onLoad");
  EXPECT_EQ(testing::lastCall().thisObject, clip);
  clip->advance(0.1f);
  EXPECT_EQ(testing::lastCall().calls, 1) << "onLoad is sent once";
}

TEST_F(SpriteTimelineTest, GotosForwardAndBack) {
  // Each case starts a fresh clip on frame 0 and runs its gotos in order; the result checked is
  // that of the last. With {5, 2} the clip first holds 1, 3 and 4 with depth 1 at x = 9, then must
  // drop 3 and 4, bring back 2 and return depth 1 to x = 5. Frames count from 0, so 5 is the last
  // of six, and a goto to 6 leaves the clip where it was.
  const struct {
    const char* why;
    std::vector<int> gotos;
    bool lastResult;
    int frame;
    std::string children;
    float depth1X;
  } cases[] = {
      {"a goto to the current frame runs nothing", {0}, true, 0, "1:1", 0},
      {"forward 0 to 3 places and removes what frames 1 and 2 do", {3}, true, 3, "1:1 3:3", 5},
      {"forward to the last frame", {5}, true, 5, "1:1 3:3 4:4", 9},
      {"back from 5 to 2 undoes 5, 4 and 3", {5, 2}, true, 2, "1:1 2:2", 5},
      {"back to 0", {5, 0}, true, 0, "1:1", 0},
      {"beyond the last frame stops and fails", {2, 6}, false, 2, "1:1 2:2", 5},
      {"a negative frame stops and fails", {-1}, false, 0, "1:1", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Sprite* clip = rootClip(sixFrames());
    // Uses up the constructing advance, which stays on frame 0, so the gotos act on a clip that is
    // already running.
    clip->advance(0.1f);
    bool result = false;
    for (int frame : c.gotos) result = clip->gotoFrame(frame);
    EXPECT_EQ(result, c.lastResult);
    EXPECT_EQ(clip->getCurrentFrame(), c.frame);
    // Holds in every row, also for a goto to the current frame and for one that fails.
    EXPECT_EQ(clip->getPlayState(), Sprite::kStopped);
    EXPECT_EQ(children(clip), c.children);
    EXPECT_FLOAT_EQ(translationX(clip, 1), c.depth1X);
  }
}

TEST_F(SpriteTimelineTest, BackwardGotoUndoesFramesInReverseThenRunsTheTarget) {
  MovieDefImpl* def = sixFrames();
  // This clip only records and never gains a child, so what is needed to undo a frame cannot be
  // taken from its children. In its texts, matrix=identity appears only for the shared
  // identityMatrix() object, so a placed matrix that changes nothing has to arrive as that very
  // pointer.
  smart_ptr<RecordingSprite> clip = new RecordingSprite(player.get(), def, nullptr, nullptr, -1);
  clip->gotoFrame(5);
  // Drops the calls made on the way to frame 5, leaving only what the way back asks for.
  clip->calls.clear();
  clip->gotoFrame(2);
  // Undoing frame 5 asks for x = 5 because frame 2 was the last one before it to move depth 1.
  // Frame 3 is undone from its last tag to its first. Frame 2 then runs as the target, which
  // repeats its move to 5.
  EXPECT_EQ(clip->calls, (std::vector<std::string>{
                             "move depth=1 matrix=(5,0) ratio=0",                     // undo 5
                             "remove depth=4 id=-1",                                  // undo 4
                             "place id=2 depth=2 replace=1 matrix=identity name=",    // undo 3: the remove
                             "remove depth=3 id=-1",                                  // undo 3: the place
                             "move depth=1 matrix=(5,0) ratio=0",                     // run 2
                         }));
  clip->calls.clear();
  clip->gotoFrame(4);
  EXPECT_EQ(clip->calls, (std::vector<std::string>{
                             "place id=3 depth=3 replace=1 matrix=identity name=",
                             "remove depth=2 id=-1",
                             "place id=4 depth=4 replace=1 matrix=identity name=",
                         }))
      << "forward: frame 3 for its state, then frame 4";
}

// A PlaceObject2 at a depth: a place (id >= 0), or a move (id < 0), with the fields given.
struct PlaceFields {
  int depth = 1;
  // A replace has both an id and the move flag, as in {1, 2, true}, which puts character 2 at the
  // occupied depth 1.
  int id = -1;
  bool move = false;
  bool hasMatrix = false;
  int x = 0, y = 0;  // pixels
  double scale = 1;
  bool hasCxForm = false;
  // 256 is a multiplier of 1.0, so 128 halves the red.
  int redMult = 256, alphaAdd = 0;
  // -1 leaves the ratio out of the tag, which differs from 0, a ratio that is written.
  int ratio = -1;
};

std::pair<int, Bytes> placeTag(const PlaceFields& f) {
  testing::PlaceTag p;
  p.move = f.move;
  p.depth = f.depth;
  p.characterId = f.id;
  p.hasMatrix = f.hasMatrix;
  // Pixels become twips, 20 to the pixel.
  p.matrix.translateX = f.x * 20;
  p.matrix.translateY = f.y * 20;
  // A scale of exactly 1 is left out of the matrix.
  p.matrix.hasScale = f.scale != 1;
  p.matrix.scaleX = p.matrix.scaleY = f.scale;
  p.hasCxForm = f.hasCxForm;
  if (f.hasCxForm) {
    p.cxMult = {f.redMult, 256, 256, 256};
    p.cxAdd = {0, 0, 0, f.alphaAdd};
  }
  p.ratio = f.ratio;
  return {26, testing::placeObjectBody(p)};
}

// What a clip shows: per child its depth, id, matrix, colour transform and ratio.
std::string showing(Sprite* clip) {
  // Two clips count as showing the same when these texts are equal. %g keeps six significant
  // digits, so smaller float differences between two routes to a frame do not matter, while a
  // different order of children does.
  std::string out;
  DisplayList& list = clip->displayList();
  for (int i = 0; i < list.size(); ++i) {
    const Character* c = list.at(i);
    const Matrix& m = c->getMatrix();
    const CxForm& cx = c->getCxForm();
    char text[256];
    std::snprintf(text, sizeof text, "[%d:%d m=%g,%g,%g,%g,%g,%g cx=%g,%g,%g,%g,%g,%g,%g,%g r=%g] ", c->getDepth(),
                  c->getId(), m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0], m.m[1][1], m.m[1][2], cx.m[0][0], cx.m[0][1],
                  cx.m[1][0], cx.m[1][1], cx.m[2][0], cx.m[2][1], cx.m[3][0], cx.m[3][1], c->getRatio());
    out += text;
  }
  return out;
}

// A forward goto passes the frames between for their display list only: their sounds and frame
// scripts stay silent, and only the target frame runs completely.
TEST_F(SpriteTimelineTest, AForwardGotoRunsNoActionsOfTheFramesItSkips) {
  // Samples 3, 4 and 5 get the handles 0, 1 and 2; frames 1 to 3 each start one of them.
  const auto sample = [](int id) {
    return std::pair<int, Bytes>{kTagDefineSound, testing::defineSoundBody(id, 3, 3, true, false, 1, {0, 0})};
  };
  const auto start = [](int id) { return std::pair<int, Bytes>{kTagStartSound, testing::startSoundBody(id, {})}; };
  Sprite* clip = rootClip(movie({{sample(3), sample(4), sample(5)},
                                 {start(3), place(2, 2)},
                                 {start(4), moveTo(2, 7)},
                                 {start(5), place(3, 3)}}));
  ASSERT_NE(clip, nullptr);
  clip->advance(0.1f);
  // Their addresses, not their values, tell the three scripts apart, since each comes back in the
  // record as userData.
  int skipped1 = 1, skipped2 = 2, target = 3;
  clip->addFrameScript(1, ASValue(testing::makeNative(player.get(), testing::recordingNative, &skipped1).get()));
  clip->addFrameScript(2, ASValue(testing::makeNative(player.get(), testing::recordingNative, &skipped2).get()));
  clip->addFrameScript(3, ASValue(testing::makeNative(player.get(), testing::recordingNative, &target).get()));
  sound.calls.clear();
  testing::lastCall() = {};

  ASSERT_TRUE(clip->gotoFrame(3));
  // Handle 2 is sample 5, which frame 3 starts; handles 0 and 1 belong to the skipped frames and
  // must not appear.
  EXPECT_EQ(sound.calls, (std::vector<std::string>{"play 2 0"})) << "only the target frame's sound starts";
  EXPECT_EQ(children(clip), "2:2 3:3") << "the skipped frames still placed and moved";
  EXPECT_FLOAT_EQ(translationX(clip, 2), 7);
  // The goto leaves the target's script waiting, and this advance runs it.
  clip->advance(0.1f);
  EXPECT_EQ(testing::lastCall().calls, 1) << "one frame script ran";
  EXPECT_EQ(testing::lastCall().userData, &target) << "and it is the target frame's";
}

TEST_F(SpriteTimelineTest, ABackwardGotoShowsWhatPlayingShowed) {
  // The values follow the order of PlaceFields: depth, id, move, hasMatrix, x, y, scale,
  // hasCxForm, redMult, alphaAdd, ratio. The moves each leave out something, such as the matrix or
  // the ratio, which the child must then keep from earlier tags.
  const PlaceFields placed{1, 1, false, true, 0, 0};
  const PlaceFields tweened{1, -1, true, true, 5, 0};
  const PlaceFields ratioed{1, -1, true, false, 0, 0, 1, false, 256, 0, 30000};
  const PlaceFields tinted{1, -1, true, false, 0, 0, 1, true, 128, 0, -1};
  // Frame 2 is empty in all four movies, so its picture was set earlier. In the first case,
  // undoing the removal has to return to x = 5 from frame 1, not to x = 0 from frame 0's place. In
  // the last case frame 2 shows the ratio of frame 1 with the matrix of frame 0, and two later
  // moves have to be undone to get there.
  const struct {
    const char* why;
    std::vector<std::vector<std::pair<int, Bytes>>> frames;
    int from;
    int to;
  } cases[] = {
      {"tweened, held, removed: back into the hold", {{placeTag(placed)}, {placeTag(tweened)}, {}, {removeAt(1)}}, 3, 2},
      {"tweened, held, replaced: back into the hold",
       {{placeTag(placed)}, {placeTag(tweened)}, {}, {placeTag({1, 2, true})}}, 3, 2},
      {"a ratio set and held, then a tint that carries none: back into the hold",
       {{placeTag(placed)}, {placeTag(ratioed)}, {}, {placeTag(tinted)}}, 3, 2},
      {"two moves undone at once: back into the hold of a ratio",
       {{placeTag(placed)}, {placeTag(ratioed)}, {}, {placeTag(tweened)}, {placeTag(tinted)}}, 4, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    MovieDefImpl* def = movie(c.frames);
    Sprite* played = rootClip(def);
    // Takes to + 1 advances, since the first one stays on frame 0.
    for (int i = 0; i <= c.to; ++i) played->advance(0.1f);
    ASSERT_EQ(played->getCurrentFrame(), c.to);
    // A second instance that is never advanced, so its picture comes from gotos alone.
    Sprite* jumped = rootClip(def);
    jumped->gotoFrame(c.from);
    jumped->gotoFrame(c.to);
    EXPECT_EQ(showing(jumped), showing(played));
  }
}

// Random timelines (places, moves, replaces and removes on a few depths) written as movies: every
// goto, backwards or forwards, shows what playing to its frame showed.
TEST_F(SpriteTimelineTest, GotosOverRandomTimelinesShowWhatPlayingShows) {
  constexpr int kTimelines = 200;
  constexpr int kFrames = 8;
  constexpr int kDepths = 3;
  constexpr int kGotos = 24;
  // A fixed start value gives the same timelines on each run, so the timeline number in a failure
  // message can be found again. Adding or reordering draws changes all that follow.
  uint32_t seed = 68;
  // Returns 0 to n - 1 for a positive n. The unsigned arithmetic wraps by definition, and the low
  // eight bits are dropped because in a generator of this kind they repeat after short cycles.
  const auto below = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  std::vector<std::string> mismatches;
  for (int timeline = 0; timeline < kTimelines; ++timeline) {
    std::vector<std::vector<std::pair<int, Bytes>>> frames(kFrames);
    std::string written;
    // Tracks which depths hold a child while the tags are written, so a place goes only to an
    // empty depth, and a move, replace or remove only to a filled one. Index 0 is unused.
    bool occupied[kDepths + 1] = {};
    for (int frame = 0; frame < kFrames; ++frame) {
      written += " |";
      for (int depth = 1; depth <= kDepths; ++depth) {
        // About six in ten depths get a tag in a frame; the rest hold what they had.
        if (below(10) >= 6) continue;
        PlaceFields f;
        f.depth = depth;
        const int kind = occupied[depth] ? 1 + below(3) : 0;  // 0 place, 1 and 2 move, 3 replace or remove
        const bool remove = kind == 3 && below(2) == 0;
        if (remove) {
          frames[frame].push_back(removeAt(depth));
          occupied[depth] = false;
          written += " remove " + std::to_string(depth);
          continue;
        }
        f.move = kind != 0;
        if (kind == 0 || kind == 3) f.id = 1 + below(kRectCount);
        // A move may end up with no matrix, colour or ratio at all. The values are drawn
        // regardless, and placeTag passes on the flags that say which of them count.
        f.hasMatrix = below(4) != 0;
        f.x = below(400) - 200;
        f.y = below(400) - 200;
        f.scale = below(3) == 0 ? 0.5 + below(4) * 0.25 : 1;
        f.hasCxForm = below(2) == 0;
        f.redMult = below(257);
        f.alphaAdd = below(101) - 50;
        f.ratio = below(2) == 0 ? below(65536) : -1;
        frames[frame].push_back(placeTag(f));
        occupied[depth] = true;
        written += std::string(kind == 0 ? " place " : kind == 3 ? " replace " : " move ") + std::to_string(depth);
      }
    }
    MovieDefImpl* def = movie(frames);
    std::vector<std::string> played;
    Sprite* reference = rootClip(def);
    // played[n] becomes the picture of frame n: the first advance shows frame 0 and the eighth
    // frame 7.
    for (int frame = 0; frame < kFrames; ++frame) {
      reference->advance(0.1f);
      played.push_back(showing(reference));
    }

    Sprite* clip = rootClip(def);
    // The clip first plays to a random frame and then keeps its state through all 24 gotos, so a
    // wrong leftover of one goto can still show after a later one.
    const int playedFirst = below(kFrames);
    for (int i = 0; i <= playedFirst; ++i) clip->advance(0.1f);
    for (int i = 0; i < kGotos; ++i) {
      const int from = clip->getCurrentFrame();
      const int to = below(kFrames);
      clip->gotoFrame(to);
      if (showing(clip) != played[to]) {
        mismatches.push_back("timeline " + std::to_string(timeline) + written + "\n  goto " + std::to_string(from) +
                             " -> " + std::to_string(to) + "\n  shows  " + showing(clip) + "\n  played " + played[to]);
      }
    }
  }
  // front() needs a non-empty list. The streamed part is evaluated only when the expectation
  // fails, and then there is at least one entry.
  EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " gotos differ, the first:\n" << mismatches.front();
}

TEST_F(SpriteTimelineTest, LabelsAndFrameNumbersAsText) {
  // Labels match whatever their case. A text of digits is a frame number counted from 1, so "3" is
  // frame 2, while "7" lies beyond the sixth frame and leaves the clip on frame 0.
  const struct {
    const char* text;
    bool found;
    int frame;
  } cases[] = {{"end", true, 5}, {"END", true, 5}, {"3", true, 2}, {"missing", false, 0}, {"7", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Sprite* clip = rootClip(sixFrames());
    EXPECT_EQ(clip->gotoFrameString(String(c.text)), c.found);
    EXPECT_EQ(clip->getCurrentFrame(), c.frame);
  }
}

TEST_F(SpriteTimelineTest, FrameScriptsRunAfterAnAdvanceOrAtTheStartOfTheNextAfterAGoto) {
  Sprite* clip = rootClip(movie({{}, {}, {}}));
  clip->advance(0.1f);
  testing::lastCall() = {};
  smart_ptr<ASObject> script = testing::makeNative(player.get(), testing::recordingNative);
  clip->addFrameScript(0, ASValue(script.get()));
  clip->addFrameScript(2, ASValue(script.get()));
  clip->addFrameScript(3, ASValue(script.get()));  // past the last frame: ignored
  EXPECT_EQ(testing::lastCall().calls, 0) << "scheduled, not run";
  // Stopped, so that the next advance stays on frame 0, whose script was scheduled when it was
  // added.
  clip->setPlayState(Sprite::kStopped);
  clip->advance(0.1f);
  EXPECT_EQ(testing::lastCall().calls, 1) << "the current frame's script at the end of the advance";
  EXPECT_EQ(testing::lastCall().name, "<Frame Script>");
  EXPECT_EQ(testing::lastCall().thisObject, clip);

  clip->gotoFrame(2);
  EXPECT_EQ(testing::lastCall().calls, 1) << "a goto carries the script over";
  EXPECT_FALSE(clip->pendingFrameScript().isUndefined());
  clip->advance(0.1f);
  EXPECT_EQ(testing::lastCall().calls, 2);
  clip->advance(0.1f);
  EXPECT_EQ(testing::lastCall().calls, 2) << "a stopped clip does not run its frame again";
}

TEST_F(SpriteTimelineTest, MemberHooksAndVisibility) {
  Sprite* clip = rootClip(movie({{place(1, 1)}, {}}));
  const struct {
    const char* member;
    bool wantsMouse;
    bool enterFrame;
  } cases[] = {{"onRollOver", true, false}, {"onRelease", true, false}, {"onMouseMove", false, false},
               {"onEnterFrame", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    // A new clip for each member, so that a flag raised by one handler cannot show in the next
    // case.
    smart_ptr<Sprite> fresh = new Sprite(player.get(), clip->definition(), nullptr, nullptr, -1);
    native(fresh.get(), c.member);
    EXPECT_EQ(fresh->wantsMouse(), c.wantsMouse);
    EXPECT_EQ(fresh->hasEnterFrameHandler(), c.enterFrame);
  }

  native(clip, "onEnterFrame");
  testing::lastCall() = {};
  clip->advance(0.1f);
  EXPECT_EQ(testing::lastCall().calls, 0) << "no enter-frame event on the first advance";
  clip->advance(0.1f);
  EXPECT_EQ(testing::lastCall().calls, 1);
  EXPECT_EQ(testing::lastCall().name, "onEnterFrame");

  clip->setVisible(false);
  const int frame = clip->getCurrentFrame();
  clip->advance(0.1f);
  EXPECT_EQ(clip->getCurrentFrame(), frame) << "an invisible clip does not play";
  // The count stays at 1: the hidden clip gets no enter-frame event either, although its handler
  // is still set.
  EXPECT_EQ(testing::lastCall().calls, 1);
}

TEST_F(SpriteTimelineTest, SettledClipsStopAskingForAdvances) {
  Sprite* single = rootClip(movie({{place(1, 1)}}));
  single->advance(0.1f);
  single->advance(0.1f);
  EXPECT_FALSE(single->needsAdvance()) << "one frame, no handler, settled children";
  Sprite* playing = rootClip(movie({{}, {}}));
  playing->advance(0.1f);
  EXPECT_TRUE(playing->needsAdvance());
  playing->setPlayState(Sprite::kStopped);
  // The clip is asked only after one more advance has run in the stopped state.
  playing->advance(0.1f);
  EXPECT_FALSE(playing->needsAdvance());
  playing->gotoFrame(1);
  EXPECT_TRUE(playing->needsAdvance()) << "a goto wakes it";
}

TEST_F(SpriteTimelineTest, FrameNumbersPast32767StayPositive) {
  // More frames than a signed 16-bit number can count: there, 39999 would come out as 39999 -
  // 65536 = -25537.
  std::vector<std::vector<std::pair<int, Bytes>>> frames(40000);
  Sprite* clip = rootClip(movie(frames));
  ASSERT_EQ(clip->getFrameCount(), 40000);
  EXPECT_TRUE(clip->gotoFrame(39999));
  EXPECT_EQ(clip->getCurrentFrame(), 39999);
  ASValue current;
  ASSERT_TRUE(clip->getStandardMember(4, &current));
  // One more than the index 39999, as this member counts from 1.
  EXPECT_EQ(current.toNumber(), 40000);
  EXPECT_TRUE(clip->gotoFrame(32768));
  EXPECT_EQ(clip->getCurrentFrame(), 32768);
}

// Writes stream state changes into the same list as plays and stops, so one comparison covers
// their order too.
class StreamStateSound : public testing::RecordingSoundHandler {
 public:
  void setStreamState(int handle, bool playing) override {
    calls.push_back("stream " + std::to_string(handle) + " " + (playing ? "playing" : "stopped"));
  }
};

TEST_F(SpriteTimelineTest, StreamSoundRestartsAtItsStartFrameAndFollowsThePlayState) {
  StreamStateSound streamSound;
  // This handler is a local, while the clips live until TearDown, so the fixture's own handler has
  // to be back before the test ends. An ASSERT that returned early would skip that last line.
  setSoundHandler(&streamSound);
  MovieDefImpl* def = movie({{}, {}, {}});
  // Set by hand, as the movie's frames hold no stream tags.
  def->streamSoundHandle = 7;
  def->streamSoundStartFrame = 1;
  Sprite* clip = rootClip(def);
  clip->advance(0.1f);
  EXPECT_TRUE(streamSound.calls.empty());
  clip->advance(0.1f);
  // The second advance reaches the start frame. The stop comes before the play, so a stream that
  // is still running begins again.
  EXPECT_EQ(streamSound.calls, (std::vector<std::string>{"stop 7", "play 7 0"}));
  streamSound.calls.clear();
  clip->gotoFrame(0);
  clip->gotoFrame(2);
  EXPECT_TRUE(streamSound.calls.empty()) << "frame 1 passed for its state only";
  clip->setPlayState(Sprite::kPlaying);
  clip->setPlayState(Sprite::kStopped);
  EXPECT_EQ(streamSound.calls, (std::vector<std::string>{"stream 7 stopped", "stream 7 playing"}));
  setSoundHandler(&sound);
}

}  // namespace
}  // namespace flinta
