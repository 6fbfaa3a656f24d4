// The race's stunt link on a real tutorial movie, played by the game's movie opener: the drawn
// car's quick-time-event prompt shows and hides the movie's "ingame" clip, its dialogue and label.
// Then a real drawn car's jumps, landings and invincibility reaching the real race HUD and the
// run's score keeper through the installed link.

#include "game/race/race_stunt_link.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game/cars/car_visual_entity.h"
#include "game/cars/tests/fake_track.h"
#include "game/race/main_hud.h"
#include "game/race/main_hud_movie.h"
#include "game/race/tests/started_flash_player.h"
#include "game/race/score_keeper.h"
#include "game/race/stunt_base.h"
#include "game/race/tests/recording_score_services.h"
#include "game/race/tests/neutral_hud_services.h"
#include "libs/flinta/character.h"
#include "libs/flinta/movie_controller.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/tag_loaders.h"
#include "libs/flinta/tests/recording_movie.h"
#include "data/writers/swf_writer.h"
#include "libs/flinta/tests/temp_folder.h"

namespace {

using flinta::testing::Bytes;
using flinta::testing::SwfBitWriter;

constexpr int kLabelId = 1;
constexpr int kDialogueId = 2;
constexpr int kPromptId = 3;

Bytes Place(int id, const std::string& name) {
  flinta::testing::PlaceTag place;
  place.depth = 1;
  place.characterId = id;
  place.hasMatrix = true;
  place.hasName = true;
  place.name = name;
  return flinta::testing::placeObjectBody(place);
}

Bytes Label(const char* text) {
  const std::string name(text);
  Bytes bytes(name.begin(), name.end());
  bytes.push_back(0);
  return bytes;
}

// A clip of frameCount frames that places a named child in its first frame (none for id -1) and
// carries a frame label on its second frame.
Bytes Clip(int id, int frameCount, int childId, const std::string& childName, const char* secondFrameLabel) {
  SwfBitWriter tags;
  if (childId >= 0) tags.tag(flinta::kTagPlaceObject2, Place(childId, childName));
  tags.tag(flinta::kTagShowFrame, Bytes{});
  for (int frame = 1; frame < frameCount; ++frame) {
    if (frame == 1 && secondFrameLabel != nullptr) tags.tag(flinta::kTagFrameLabel, Label(secondFrameLabel));
    tags.tag(flinta::kTagShowFrame, Bytes{});
  }
  tags.tag(flinta::kTagEnd, Bytes{});
  return flinta::testing::spriteBody(id, frameCount, tags.bytes());
}

// The tutorial overlay's layout: the root places "ingame" (two frames, the second labelled
// "up"), which holds "dialogue" (three frames), which holds the label; labelName renames the
// innermost clip so the layout can lack it.
Bytes TutorialMovie(const std::string& labelName) {
  flinta::testing::SwfMovie movie;
  movie.frameCount = 1;
  movie.tags.tag(flinta::kTagDefineSprite, Clip(kLabelId, 1, -1, "", nullptr));
  movie.tags.tag(flinta::kTagDefineSprite, Clip(kDialogueId, 3, kLabelId, labelName, nullptr));
  movie.tags.tag(flinta::kTagDefineSprite, Clip(kPromptId, 2, kDialogueId, "dialogue", "up"));
  movie.tags.tag(flinta::kTagPlaceObject2, Place(kPromptId, "ingame"));
  movie.tags.tag(flinta::kTagShowFrame, Bytes{});
  return movie.build(false);
}

class RaceStuntLinkTest : public ::testing::Test {
 protected:
  void TearDown() override {
    RaceStuntLink::Instance().SetTutorialMovie(nullptr);
    kovo::cars::CarStuntLink::Set(nullptr);
  }
  // The movie of a layout, played to its first frame; null when it cannot be played.
  std::unique_ptr<flinta::Vistelle> Play(const std::string& labelName) {
    folder.write("MainTutorial.swf", TutorialMovie(labelName));
    std::unique_ptr<flinta::Vistelle> movie(opener.open((folder / "MainTutorial.swf").c_str()));
    if (movie != nullptr) movie->advance(1);
    return movie;
  }

  flinta::testing::TempFolder folder;
  race_test::StartedFlashPlayer player;
  HudMovieOpener opener;
};

TEST_F(RaceStuntLinkTest, ThePromptShowsOnlyWithAllThreeElementsOfALiveMovie) {
  struct Case {
    const char* why;
    const char* labelName;
    bool movieSet, movieGone;
    bool shown;
  };
  const Case cases[] = {
      {"the full layout", "mc_label", true, false, true},
      {"a dialogue without the label", "other", true, false, false},
      {"no tutorial movie", "mc_label", false, false, false},
      {"the movie went after it was set", "mc_label", true, true, false},
  };
  RaceStuntLink& link = RaceStuntLink::Instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::unique_ptr<flinta::Vistelle> movie = Play(c.labelName);
    ASSERT_NE(movie, nullptr);
    flinta::Character* prompt = movie->findCharacter("ingame", nullptr);
    ASSERT_NE(prompt, nullptr);
    flinta::Character* dialogue = movie->findCharacter("dialogue", prompt);
    ASSERT_NE(dialogue, nullptr);
    prompt->setVisible(false);
    dialogue->setVisible(false);
    dialogue->gotoFrame(2);
    dialogue->setPlayState(flinta::Sprite::kStopped);
    link.SetTutorialMovie(c.movieSet ? movie.get() : nullptr);
    if (c.movieGone) {
      movie.reset();
      EXPECT_FALSE(link.ShowQtePrompt("STR_QTE_PREPARE"));
      link.HideQtePrompt();  // nothing to reach, and no crash
      continue;
    }
    EXPECT_EQ(link.ShowQtePrompt("STR_QTE_PREPARE"), c.shown);
    EXPECT_EQ(prompt->isVisible(), c.shown);
    EXPECT_EQ(dialogue->isVisible(), c.shown);
    if (c.shown) {
      EXPECT_EQ(prompt->getCurrentFrame(), 1) << "at the label \"up\"";
      EXPECT_EQ(prompt->getPlayState(), flinta::Sprite::kPlaying);
      EXPECT_EQ(dialogue->getCurrentFrame(), 0) << "the dialogue from its first frame";
      EXPECT_EQ(dialogue->getPlayState(), flinta::Sprite::kPlaying);
      flinta::Character* label = movie->findCharacter("mc_label", dialogue);
      ASSERT_NE(label, nullptr);
      // Without a text manager the key stands for its text.
      EXPECT_STREQ(flinta::CharacterHandle(label).getMember(flinta::String("text")).toCStr(), "STR_QTE_PREPARE");
    } else {
      EXPECT_EQ(dialogue->getCurrentFrame(), 2) << "nothing is touched";
    }
    link.SetTutorialMovie(nullptr);
  }
}

TEST_F(RaceStuntLinkTest, TheDrawnCarsPromptReachesTheMovieAndHidingKeepsTheDialogue) {
  std::unique_ptr<flinta::Vistelle> movie = Play("mc_label");
  ASSERT_NE(movie, nullptr);
  flinta::Character* prompt = movie->findCharacter("ingame", nullptr);
  ASSERT_NE(prompt, nullptr);
  flinta::Character* dialogue = movie->findCharacter("dialogue", prompt);
  ASSERT_NE(dialogue, nullptr);
  prompt->setVisible(false);
  RaceStuntLink::Install();
  RaceStuntLink::Instance().SetTutorialMovie(movie.get());
  kovo::cars::CarVisualEntity car(nullptr);
  car.ShowQtePrompt();
  EXPECT_TRUE(car.IsQtePromptShown());
  EXPECT_TRUE(prompt->isVisible());
  EXPECT_TRUE(dialogue->isVisible());
  car.HideQtePrompt();
  EXPECT_FALSE(prompt->isVisible());
  EXPECT_TRUE(dialogue->isVisible()) << "the dialogue stays as it is";
}

// The run's score keeper, counting the car events it hears (it scores nothing on them).
class CountingKeeper : public ScoreKeeper {
 public:
  using ScoreKeeper::ScoreKeeper;
  void OnCarEvent() override { ++carEvents; }
  int32_t carEvents = 0;
};

// A player's drawn car on the tests' track with the race's stunts and link installed, the race HUD
// over a recording movie and the run's score keeper.
class RaceStuntLinkCarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallStunts();
    ASSERT_TRUE(track.loaded);
    ASSERT_EQ(kovo::cars::CarStuntLink::Get(), &RaceStuntLink::Instance());
    car = track.MakeDrawnPlayerCar();
    ASSERT_NE(car, nullptr);
    car->SetEnabled(true);
    movie.calls.clear();
  }
  void TearDown() override {
    if (car != nullptr) car->GetStuntSlot().Clear();
    kovo::cars::CarStuntLink::Set(nullptr);
  }

  using FakeTrack = kovo::cars::test::FakeTrack;
  FakeTrack track{{kovo::cars::test::ChunkKind::kStraight, kovo::cars::test::ChunkKind::kStraight}};
  kovo::cars::test::RecordingRaceLink link;
  flinta_test::RecordingMovieOpener opener;
  hud_test::NeutralHudServices hudServices;
  MainHud hud{"menus/MainHUD.swf", hudServices};
  flinta_test::RecordingMovie& movie = *opener.last;
  RecordingScoreServices scoreServices;
  CountingKeeper keeper{&scoreServices};
  std::unique_ptr<kovo::cars::CarVisualEntity> car;
};

TEST_F(RaceStuntLinkCarTest, JumpsReachTheHudAndTheirEndsAndLandingsTheScoreKeeper) {
  car->OnJump(true);
  EXPECT_EQ(movie.Texts(), (std::vector<std::string>{"OnJump(true)"}));
  EXPECT_EQ(keeper.carEvents, 0) << "a take-off is no car event";
  car->OnJump(false);
  EXPECT_EQ(movie.Last(), "OnJump(false)");
  EXPECT_EQ(keeper.carEvents, 1) << "the jump's end";
  car->OnLandedOnTraffic(true);
  EXPECT_EQ(keeper.carEvents, 2) << "the landing on traffic";
  // An opponent's jump is not the HUD's; its landing still reaches the stunt scoring.
  car->SetPlayer(false);
  movie.calls.clear();
  EXPECT_EQ(car->OnJump(false), 0);
  EXPECT_TRUE(movie.calls.empty());
  EXPECT_EQ(keeper.carEvents, 2);
}

TEST_F(RaceStuntLinkCarTest, TheStuntListIsTheRunningAerialCombo) {
  kovo::cars::CarStuntLink* stunts = kovo::cars::CarStuntLink::Get();
  EXPECT_EQ(stunts->GetStuntListCount(), 0);
  keeper.OnNormalJump(1);
  keeper.OnBarrelRoll(0);
  EXPECT_EQ(stunts->GetStuntListCount(), 2);
  keeper.OnTakedown();
  EXPECT_EQ(stunts->GetStuntListCount(), 2) << "a takedown is no aerial stunt";
  keeper.AnnounceCombo(kovo::cars::kComboTimedOut);
  EXPECT_EQ(stunts->GetStuntListCount(), 0) << "the combo ended";
}

TEST(RaceStuntLinkAlone, WithoutHudOrScoreKeeperNothingIsReachedAndTheListIsEmpty) {
  RaceStuntLink& link = RaceStuntLink::Instance();
  ASSERT_EQ(MainHud::Get(), nullptr);
  ASSERT_EQ(ScoreKeeper::GetInstance(), nullptr);
  link.OnHudJump(true);
  link.OnJumpEnded();
  link.OnCarLanded(nullptr);
  link.OnHudInvincibility(true);
  link.OnHudInvincibilityRatio(0.5f);
  EXPECT_EQ(link.GetStuntListCount(), 0);
}

TEST_F(RaceStuntLinkCarTest, InvincibilityIsShownItsShareLeftCountsDownAndItIsHiddenAtItsEnd) {
  link.params = {{"InvincibilityDuration", 100.0f}};
  car->SetInvincible(true);
  ASSERT_EQ(movie.Texts(), (std::vector<std::string>{"ShowInvencibility()"}));
  for (int frame = 0; frame < 20 && car->IsInvincible(); ++frame) track.Run(*car, 1);
  ASSERT_FALSE(car->IsInvincible());
  const std::vector<std::string> sent = movie.Texts();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent.back(), "HideInvencibility()");
  const std::string prefix = "SetRemainingInvincibilityTime(";
  float previous = 1.0f;
  for (size_t i = 1; i + 1 < sent.size(); ++i) {
    SCOPED_TRACE(sent[i]);
    ASSERT_EQ(sent[i].compare(0, prefix.size(), prefix), 0);
    const float share = std::strtof(sent[i].c_str() + prefix.size(), nullptr);
    EXPECT_GE(share, 0.0f);
    EXPECT_LE(share, previous) << "the share left only goes down";
    previous = share;
  }
}

}  // namespace
