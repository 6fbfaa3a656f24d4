// The race's game-lifetime objects made by the real Game and the HUD messages the Game sends.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/net.h"
#include "engine/core/stat_server.h"
#include "engine/core/stat_service.h"
#include "game/app/game.h"
#include "game/app/standard_game_hooks.h"
#include "game/app/tests/test_game.h"
#include "game/level/game_level.h"
#include "game/race/main_hud.h"
#include "game/race/main_hud_movie.h"
#include "game/race/police_chase.h"
#include "game/race/quest_link.h"
#include "game/race/tests/scripted_quest_link.h"
#include "game/race/tests/started_flash_player.h"
#include "game/ui/flash_menu.h"
#include "game/race/race_services.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/tag_loaders.h"
#include "libs/flinta/tests/recording_movie.h"
#include "data/writers/swf_writer.h"

namespace {

namespace fs = std::filesystem;

using game_test::g_nowMs;

// The hooks the game runs with, as far as the race goes.
class RaceHooks : public StandardGameHooks {
 public:
  std::unique_ptr<GameRaceServices> CreateRaceServices() override { return MakeRaceServices(); }
  bool SendHudMessage(const char* message) override { return SendRaceHudMessage(message); }
  // The game starts the player before the race's services open the HUD, and ends it at its end.
  bool StartFlashPlayer(const FlashPlayerStart&) override {
    player_ = std::make_unique<race_test::StartedFlashPlayer>();
    return true;
  }
  void StopFlashPlayer() override { player_.reset(); }

 private:
  std::unique_ptr<race_test::StartedFlashPlayer> player_;
};

class RaceWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game_test::TestGame::Options options;
    options.hooks = &hooks_;
    options.init = false;  // the cases look before and after InitGame
    ASSERT_NO_FATAL_FAILURE(game_.Start(options));
    root_ = game_.Root();
  }
  void TearDown() override { game_.Stop(); }

  flinta_test::RecordingMovieOpener opener_;
  RaceHooks hooks_;
  game_test::TestGame game_;
  fs::path root_;
};

TEST_F(RaceWiringTest, InitGameMakesTheChaseThePositionCacheAndTheHud) {
  EXPECT_EQ(PoliceChase::Get(), nullptr);
  ASSERT_TRUE(game_->InitGame());
  ASSERT_NE(game_->GetRaceServices(), nullptr);
  EXPECT_NE(PoliceChase::Get(), nullptr);
  EXPECT_NE(PlayerPositionCache::Get(), nullptr);
  ASSERT_NE(MainHud::Get(), nullptr);
  ASSERT_EQ(opener_.paths.size(), 1u);
  EXPECT_EQ(fs::path(opener_.paths[0]).filename(), "mainhud.fws");
  game_.reset();
  EXPECT_EQ(PoliceChase::Get(), nullptr);
  EXPECT_EQ(PlayerPositionCache::Get(), nullptr);
  EXPECT_EQ(MainHud::Get(), nullptr);
}

// A race starts on a HUD of its own: a second race's HUD is a new one over the movie loaded
// afresh, so the first race's results do not stay on it; the old HUD is gone.
TEST_F(RaceWiringTest, ARenewedHudLoadsItsMovieAgain) {
  ASSERT_TRUE(game_->InitGame());
  game_->GetRaceServices()->RenewHud();
  ASSERT_EQ(opener_.paths.size(), 2u);
  EXPECT_EQ(fs::path(opener_.paths[1]).filename(), "mainhud.fws");
  ASSERT_NE(MainHud::Get(), nullptr);
  EXPECT_TRUE(hooks_.SendHudMessage("ShowPause"));
  EXPECT_EQ(opener_.last->Last(), "ShowPause()") << "the HUD the game reaches is the new one";
}

// The HUD a race's loading makes ahead is the one the race takes: its movie is loaded once, under
// the loading screen, and stands still (the frames' update of the menus leaves it out) until the
// race takes it; the race after that loads its own again.
TEST_F(RaceWiringTest, AHudMadeUnderTheLoadingIsTheRacesAndStandsStillUntilTaken) {
  ASSERT_TRUE(game_->InitGame());
  GameRaceServices* race = game_->GetRaceServices();
  ASSERT_NE(race, nullptr);
  race->PrepareHud();
  ASSERT_EQ(opener_.paths.size(), 2u) << "the loading made the race's HUD";
  MainHud* prepared = MainHud::Get();
  ASSERT_NE(prepared, nullptr);
  EXPECT_FALSE(FlashMenu::IsLive(&prepared->GetMovie())) << "no frame plays it before the race";
  race->RenewHud();
  EXPECT_EQ(opener_.paths.size(), 2u) << "the race took the HUD made ahead";
  EXPECT_EQ(MainHud::Get(), prepared);
  EXPECT_TRUE(FlashMenu::IsLive(&prepared->GetMovie())) << "the race's frames play it";
  EXPECT_TRUE(hooks_.SendHudMessage("ShowPause"));
  EXPECT_EQ(opener_.last->Last(), "ShowPause()");
  race->RenewHud();
  EXPECT_EQ(opener_.paths.size(), 3u) << "the next race without a loading loads its own";
  EXPECT_TRUE(FlashMenu::IsLive(&MainHud::Get()->GetMovie()));
}

TEST_F(RaceWiringTest, PauseAndResumeReachTheHudMovie) {
  EXPECT_FALSE(hooks_.SendHudMessage("ShowPause")) << "no HUD yet";
  ASSERT_TRUE(game_->InitGame());
  flinta_test::RecordingMovie& movie = *opener_.last;
  game_->Update();
  game_->Pause();
  g_nowMs += 100;
  game_->Resume();
  std::vector<std::string> sent = movie.Texts();
  EXPECT_NE(std::find(sent.begin(), sent.end(), "OnSuspend()"), sent.end());
  EXPECT_NE(std::find(sent.begin(), sent.end(), "OnResume()"), sent.end());
  EXPECT_TRUE(hooks_.SendHudMessage("ShowPause"));
  EXPECT_EQ(movie.Last(), "ShowPause()");
}

TEST_F(RaceWiringTest, TheChaseAndTheHudReadTheCurrentMission) {
  ASSERT_TRUE(game_->InitGame());
  Quest quest;
  quest.questId = MainHud::kTutorialMission;
  QuestObjective getaway;
  getaway.type = QuestObjective::kGetaway;
  getaway.policeDistanceQTELose = 80.0f;
  getaway.lostPoliceDistance = 240.0f;
  getaway.speedPolice1 = 90.0f;
  quest.objectives.push_back(getaway);
  ScriptedQuestLink quests;
  quests.current = &quest;
  PoliceChase& chase = *PoliceChase::Get();
  chase.Reset(false);
  EXPECT_EQ(chase.GetPhase(), PoliceChase::kRunning);
  EXPECT_FLOAT_EQ(chase.GetDistance(), 80.0f);
  EXPECT_FLOAT_EQ(chase.GetLostDistance(), 240.0f);
  EXPECT_FLOAT_EQ(chase.GetPoliceSpeed(), 25.0f);

  flinta_test::RecordingMovie& movie = *opener_.last;
  movie.calls.clear();
  MainHud::Get()->DisplayCombo(1, 0, 0, 10, 1.0f, false, 0);
  EXPECT_TRUE(movie.calls.empty()) << "the tutorial shows no combo";
  quest.questId = "quest_A1";
  MainHud::Get()->DisplayCombo(1, 0, 0, 10, 1.0f, false, 0);
  EXPECT_EQ(movie.calls.size(), 1u);
  MainHud::Get()->UpdateTimeCombo(20);
  EXPECT_EQ(movie.Last(), "UpdateCarsMapPositions(0, 1, false, false)") << "a getaway: the map shows the chase";
  quests.current = nullptr;
}

// The class of the first argument of the movie's last "onSuccessMission" call and its quest id.
std::string g_missionArgument;

void RecordMissionArgument(const flinta::FunctionCall& call) {
  flinta::ASObject* mission = call.arg(0).toObject();
  g_missionArgument = mission != nullptr && mission->getClass() != nullptr ? mission->getClass()->name().c_str() : "none";
}

TEST_F(RaceWiringTest, WithoutAnOpenerTheGamePlaysTheHudMovieFileOfTheMenuFolder) {
  flinta::setMovieOpener(nullptr);
  flinta::testing::SwfMovie file;
  file.frameCount = 5;
  file.tags.tag(flinta::kTagFileAttributes, flinta::testing::Bytes{0x08, 0, 0, 0});
  for (int frame = 0; frame < file.frameCount; ++frame) file.tags.tag(flinta::kTagShowFrame, flinta::testing::Bytes{});
  fs::create_directories(root_ / "bundle/data/ui/menus");
  {
    const flinta::testing::Bytes bytes = file.build(false);
    std::FILE* out = std::fopen((root_ / "bundle/data/ui/menus/mainhud.fws").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  ASSERT_TRUE(game_->InitGame());
  MainHud* hud = MainHud::Get();
  ASSERT_NE(hud, nullptr);
  ASSERT_TRUE(hud->GetMovie().HasMovie()) << "the game's own opener played the file";
  auto* movie = static_cast<flinta::MovieController*>(hud->GetMovie().GetController());
  ASSERT_NE(movie->getPlayer(), nullptr);
  EXPECT_TRUE(movie->getRootInstance()->firstFrameDone()) << "advanced by the HUD";

  // The mission calls hand the movie the mission object the installed maker makes.
  flinta::ASValue function;
  function.setCppFunction(RecordMissionArgument);
  movie->getRootInstance()->getRootMovie()->setMember(flinta::StringI("onSuccessMission"), function);
  g_missionArgument.clear();
  hud->OnSuccessMission();
  EXPECT_EQ(g_missionArgument, "") << "no mission: nothing is sent";
  Quest quest;
  quest.questId = "quest_A1";
  ScriptedQuestLink quests;
  quests.current = &quest;
  hud->OnSuccessMission();
  EXPECT_EQ(g_missionArgument, "") << "the mission objects come from the missions' bindings, not installed here";
  SetHudMissionMaker([](flinta::Player* player, Quest*) {
    flinta::ASClass* cls = player->as3Engine().getClass(flinta::String("QF.HUD"), flinta::String("HUDManager"), true);
    flinta::ASObject* object = cls != nullptr ? cls->createInstance(player) : nullptr;
    if (object != nullptr) {
      object->addRef();
      cls->initializeInstance(object);
    }
    return object;
  });
  hud->OnSuccessMission();
  SetHudMissionMaker(nullptr);
  EXPECT_EQ(g_missionArgument, "HUDManager") << "the installed maker's object is sent";
  quests.current = nullptr;
  hud->Render();
  game_.reset();
  EXPECT_EQ(flinta::movieOpener(), nullptr) << "the game's opener went with the game";
}

// The statistics viewer switches a debug option: its set-options message, sent over a socket and
// handled as the game's statistics service handles it.
void SwitchOptionFromViewer(kovo::Application& application, const char* name, bool on) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  kovo::net::TcpConnection viewer(pair[0]);
  kovo::net::TcpConnection game(pair[1]);
  kovo::net::MessageWriter writer;
  writer.Begin(kovo::kViewerSetOptions);
  writer.AppendU32(1);
  writer.AppendString(kovo::String(name));
  writer.AppendU8(on ? 1 : 0);
  ASSERT_EQ(writer.Send(viewer), writer.GetSize());
  kovo::net::MessageReader message;
  ASSERT_GT(message.Read(game, 1.0f), 0);
  EXPECT_TRUE(kovo::HandleViewerMessage(application, kovo::StatServer::Create(), message));
}

TEST_F(RaceWiringTest, TheLevelsDisableHudOptionStopsTheHudMovieDrawing) {
  ASSERT_TRUE(game_->InitGame());
  kovo::StatServer::Create();
  MainHud* hud = MainHud::Get();
  ASSERT_NE(hud, nullptr);
  flinta_test::RecordingMovie& movie = *opener_.last;
  struct Row {
    const char* why;
    bool withLevel;
    bool switchOn;
    bool drawn;
  };
  const Row rows[] = {
      {"no level: no option, the HUD draws", false, true, true},
      {"the level's option off", true, false, true},
      {"the viewer switched the option on", true, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    std::unique_ptr<GameLevel> level;
    if (row.withLevel) level = std::make_unique<GameLevel>();
    SwitchOptionFromViewer(*game_, "DisableHUD", row.switchOn);
    const int before = movie.rendered;
    hud->Render();
    EXPECT_EQ(movie.rendered - before, row.drawn ? 1 : 0);
  }
  // The option went with the level: the HUD draws again.
  const int before = movie.rendered;
  hud->Render();
  EXPECT_EQ(movie.rendered - before, 1);
}

}  // namespace
