#include <gtest/gtest.h>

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
  Sprite* rootClip(MovieDefImpl* def) { return instance(def)->getRootMovie(); }
  static float translationX(Sprite* clip, int depth) {
    Character* child = clip->displayList().getCharacterAtDepth(depth);
    return child ? child->getMatrix().m[0][2] : -1;
  }
  // Six frames: 0 places 1; 1 places 2; 2 moves 1 to 5; 3 places 3 and removes 2; 4 places 4;
  // 5 moves 1 to 9 and is labelled "end".
  MovieDefImpl* sixFrames() {
    return movie({{place(1, 1)},
                  {place(2, 2)},
                  {moveTo(1, 5)},
                  {place(3, 3), removeAt(2)},
                  {place(4, 4)},
                  {moveTo(1, 9), {kTagFrameLabel, testing::SwfBitWriter().string("end").bytes()}}});
  }
  void native(ASObject* object, const char* name) {
    smart_ptr<ASObject> function = testing::makeNative(player.get(), testing::recordingNative);
    object->setMember(StringI(name), ASValue(function.get()));
  }
};

TEST_F(SpriteTimelineTest, PlaysFramesAndWrapsRemovingWhatFrameZeroDoesNotPlace) {
  Sprite* clip = rootClip(movie({{place(1, 1)}, {place(2, 2)}, {place(3, 3)}}));
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(children(clip), "1:1") << "the root clip starts on frame 0";
  Character* first = clip->displayList().at(0);
  Sprite* scripted = clip->createEmptyMovieClip(String("scripted"), DisplayList::kScriptDepthOffset + 1);
  ASSERT_NE(scripted, nullptr);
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

TEST_F(SpriteTimelineTest, FirstAdvanceConstructsAndSendsOnLoadWithoutStepping) {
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
    clip->advance(0.1f);
    bool result = false;
    for (int frame : c.gotos) result = clip->gotoFrame(frame);
    EXPECT_EQ(result, c.lastResult);
    EXPECT_EQ(clip->getCurrentFrame(), c.frame);
    EXPECT_EQ(clip->getPlayState(), Sprite::kStopped);
    EXPECT_EQ(children(clip), c.children);
    EXPECT_FLOAT_EQ(translationX(clip, 1), c.depth1X);
  }
}

TEST_F(SpriteTimelineTest, BackwardGotoUndoesFramesInReverseThenRunsTheTarget) {
  MovieDefImpl* def = sixFrames();
  smart_ptr<RecordingSprite> clip = new RecordingSprite(player.get(), def, nullptr, nullptr, -1);
  clip->gotoFrame(5);
  clip->calls.clear();
  clip->gotoFrame(2);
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

TEST_F(SpriteTimelineTest, LabelsAndFrameNumbersAsText) {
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
  playing->advance(0.1f);
  EXPECT_FALSE(playing->needsAdvance());
  playing->gotoFrame(1);
  EXPECT_TRUE(playing->needsAdvance()) << "a goto wakes it";
}

TEST_F(SpriteTimelineTest, FrameNumbersPast32767StayPositive) {
  std::vector<std::vector<std::pair<int, Bytes>>> frames(40000);
  Sprite* clip = rootClip(movie(frames));
  ASSERT_EQ(clip->getFrameCount(), 40000);
  EXPECT_TRUE(clip->gotoFrame(39999));
  EXPECT_EQ(clip->getCurrentFrame(), 39999);
  ASValue current;
  ASSERT_TRUE(clip->getStandardMember(4, &current));
  EXPECT_EQ(current.toNumber(), 40000);
  EXPECT_TRUE(clip->gotoFrame(32768));
  EXPECT_EQ(clip->getCurrentFrame(), 32768);
}

class StreamStateSound : public testing::RecordingSoundHandler {
 public:
  void setStreamState(int handle, bool playing) override {
    calls.push_back("stream " + std::to_string(handle) + " " + (playing ? "playing" : "stopped"));
  }
};

TEST_F(SpriteTimelineTest, StreamSoundRestartsAtItsStartFrameAndFollowsThePlayState) {
  StreamStateSound streamSound;
  setSoundHandler(&streamSound);
  MovieDefImpl* def = movie({{}, {}, {}});
  def->streamSoundHandle = 7;
  def->streamSoundStartFrame = 1;
  Sprite* clip = rootClip(def);
  clip->advance(0.1f);
  EXPECT_TRUE(streamSound.calls.empty());
  clip->advance(0.1f);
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
