/*
 * Runs the loading state update by update on a false clock and checks what it does at each step,
 * when it waits, how it fails and which state it pushes. The fixture mounts a small set of game
 * files, while a recording set of services and an overlay bridge note the calls and let a test
 * steer the conditions. Other tests use the running game's own services on a real garage, model
 * caches, profile and quests. Much of this is reached through process-wide instances. Tests that
 * loop over cases therefore tear the fixture down and set it up again for each case, and release
 * the states before the objects those states use.
 */
#include "game/states/gs_loading.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/profile/tests/profile_fixture.h"
#include "engine/anim/animation_mgr.h"
#include "engine/core/stat_server.h"
#include "engine/scene/model.h"
#include "engine/scene/model_mgr.h"
#include "data/writers/model_file_writer.h"
#include "engine/scene/tests/scene_fixtures.h"
#include "engine/stream/memory_stream.h"
#include "engine/stream/stream_mgr.h"
#include "engine/stream/tests/stream_test_folder.h"
#include "engine/video/tests/recording_fakes.h"
#include "engine/video/texture_loader.h"
#include "game/app/flash_ui_bridge.h"
#include "game/cars/car_visual_def.h"
#include "game/cars/tests/garage_fixture.h"
#include "game/dlc/game_dlc_manager.h"
#include "game/level/entity_factory.h"
#include "game/level/game_level.h"
#include "game/level/tests/level_test_support.h"
#include "game/missions/tests/mission_test_world.h"
#include "data/writers/sequence_writer.h"
#include "game/missions/tutorial_manager.h"
#include "game/profile/player_profile.h"
#include "game/race/race_car_sounds.h"
#include "game/race/tests/race_records.h"
#include "game/race/global_params.h"
#include "game/states/gs_gameplay.h"
#include "game/states/tests/loading_fixture.h"
#include "libs/orlet/database.h"

namespace kovo::states {
namespace {

// A state that logs its calls and its end under its own name.
class LoggingState : public GameState {
 public:
  // The log is borrowed and must outlive the state, since the destructor still writes to it.
  LoggingState(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  // Written when the last shared pointer goes, which can be later than the moment the state leaves
  // the stack if a test still holds it.
  ~LoggingState() override { log_->push_back(name_ + " released"); }
  void Enter() override { log_->push_back(name_ + " entered"); }
  void Exit() override {}
  void UpdateState() override {}
  void Draw() override {}
  const char* GetName() const override { return name_.c_str(); }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

// Notes the calls and returns what the test has set in its fields; what is not overridden keeps
// the behaviour of the running game's services. States made and failures go to log, work on the
// world to calls, so each can be compared as a whole sequence. The vectors ending in AtStep hold
// the step of the watched state at the moment of the call, one element per call, so they show both
// when and how often.
class RecordingLoadingServices : public RunningLoadingServices {
 public:
  uint64_t NowMs() override { return now; }
  bool IsOnlineReady() override { return online; }
  orlet::EntityFactory* GetEntityFactory() override { return &factory; }
  // Without a watched state the step is noted as -1. The new state writes to this object's log, so
  // the stack has to be emptied before the services go.
  GameStatePtr CreateNextState(int32_t nextState) override {
    log.push_back("next " + std::to_string(nextState));
    nextAtStep.push_back(watched != nullptr ? watched->GetStep() : -1);
    return std::make_shared<LoggingState>(nextName, &log);
  }
  bool HasSaveFile() override { return saveFile; }
  void PauseSoundGroup(const char* group, uint32_t fadeMs) override {
    calls.push_back(std::string("pause ") + group + " " + std::to_string(fadeMs));
  }
  void StopAllSounds() override { calls.push_back("stop all"); }
  void ReleaseGarage() override { calls.push_back("garage released"); }
  void PurgeModelCaches() override { calls.push_back("caches purged"); }
  void RebuildWorldManagers() override { calls.push_back("managers"); }
  void PrepareModels() override { calls.push_back("models prepared"); }
  std::vector<std::string> GetProgressKeys() override { return progressKeys; }
  // Moves the cursor to the end and reports completion at once, so the preload takes one call and
  // reads no texture.
  bool PreloadStreamingTextures(const std::vector<video::TextureStreamingEntry>& list, size_t* cursor,
                                uint32_t) override {
    calls.push_back("preload " + std::to_string(list.size()));
    *cursor = list.size();
    return true;
  }
  // Noted first and then really run, with the real result passed on to the loading state.
  bool RunGlobalScript() override {
    calls.push_back("GlobalScript");
    return RunningLoadingServices::RunGlobalScript();
  }
  void ClearSavedRace() override { calls.push_back("saved race cleared"); }
  void PrepareRaceHud() override { hudAtStep.push_back(watched != nullptr ? watched->GetStep() : -1); }
  void PrepareRaceCar() override { carAtStep.push_back(watched != nullptr ? watched->GetStep() : -1); }
  // A null string is written as empty, so the two names keep their places in the text.
  void SetCurrentLevel(const kovo::String& library, const kovo::String& level, int32_t) override {
    calls.push_back("current " + (library.IsNull() ? std::string() : library.ToStdString()) + " " +
                    (level.IsNull() ? std::string() : level.ToStdString()));
  }
  // Together with IsContentReady this hangs on one flag: while downloads is set, content is both
  // wanted and not ready, and a load stays waiting for it.
  bool IsContentDownloadWanted() override { return downloads; }
  bool IsContentReady() override { return !downloads; }
  DownloadProgress GetDownloadProgress() override { return progress; }
  void ClearDownloadError() override { ++errorsCleared; }
  std::vector<std::string> GetRaceLibraryNames() override { return raceLibraries; }
  std::vector<std::string> GetMenuLibraryNames() override { return menuLibraries; }
  void OnLoadFailed(int32_t step, int32_t nextState, const std::string&) override {
    log.push_back("failed at " + std::to_string(step) + " for " + std::to_string(nextState));
  }
  // Stands for the way back after a failed race. Its two traces, "garage loading" and "GS_Garage
  // entered", tell making the state from entering it.
  GameStatePtr CreateGarageLoadingState() override {
    log.push_back("garage loading");
    return std::make_shared<LoggingState>("GS_Garage", &log);
  }
  void CreateGarage() override { garageAtStep.push_back(watched != nullptr ? watched->GetStep() : -1); }
  bool AreCarDownloadsEnabled() override { return carDownloads; }
  void ReleaseGarageCars() override { ++garageReleases; }

  uint64_t now = 5000;
  bool online = true;
  std::vector<std::string> raceLibraries;
  std::vector<std::string> menuLibraries;
  LevelEntityFactory factory;
  std::vector<std::string> log;
  // Borrowed; the tests set it back to null before they let the state go.
  const GS_Loading* watched = nullptr;  // the state whose step a garage rebuild records
  std::vector<int32_t> garageAtStep;
  std::vector<int32_t> hudAtStep;
  std::vector<int32_t> carAtStep;
  int garageReleases = 0;
  std::string nextName = "GS_Next";
  std::vector<int32_t> nextAtStep;
  bool saveFile = false;
  std::vector<std::string> progressKeys;
  std::vector<std::string> calls;
  bool downloads = false;
  DownloadProgress progress;
  int errorsCleared = 0;
  bool carDownloads = false;
};

// The overlay's alerts as the loading state opens them, each button kept for the test to press.
class AlertBridge : public NativeUIBridge {
 public:
  // The bridge installs itself for its own lifetime. One made in a test's body is gone before the
  // fixture's TearDown runs, so states that should still find it have to be released in the test.
  AlertBridge() { FlashUIBridge::Set(this); }
  ~AlertBridge() override { FlashUIBridge::Set(nullptr); }
  // The button's function is kept and not called, so a test decides when to press it, even after
  // the loading state has gone.
  void ShowAlert(const std::string& title, const std::string&, const std::string& buttonText,
                 std::function<void()> button) override {
    titles.push_back(title + " / " + buttonText);
    buttons.push_back(std::move(button));
  }
  // Kept as "done/total textId", for instance "3/10 STR_X", so a test can search for the text's
  // id.
  void UpdateLoading(uint64_t done, uint64_t total, const std::string& textId) override {
    progress.push_back(std::to_string(done) + "/" + std::to_string(total) + " " + textId);
  }
  std::vector<std::string> titles;
  std::vector<std::string> progress;
  std::vector<std::function<void()>> buttons;
};

// The fixture's files mounted in the stream manager, one entity database, the application.
class LoadingTest : public ::testing::Test {
 protected:
  void SetUp() override { kovo::StatServer::Create(); }
  // The files are written before the folder is mounted. Leaving out the definition makes a load
  // that fails at step 7.
  void Mount(bool withDefinition = true) {
    states_test::WriteLoadingFixture(folder_, withDefinition);
    mount_ = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder_.Path().c_str()), kovo::String());
  }
  void TearDown() override {
    // States hold levels and refer to the services, so they go before the stream manager and the
    // statistics.
    GameStateStack::Get().Clear();
    kovo::stream::StreamMgr::DestroyInstance();
    kovo::StatServer::Destroy();
  }
  // Pushes the state as the game does and runs updates (the clock moving 20 ms each) until it
  // is no longer the top or the limit is reached; the steps seen after each update.
  std::vector<int32_t> Run(const std::shared_ptr<GS_Loading>& loading, int limit = 200) {
    // A state already on top is not pushed again. A test can thus push it first to watch its
    // start, or call Run a second time to go on with a load that is being held.
    if (GameStateStack::Get().Top() != loading.get()) PushStateAndEnter(loading);
    std::vector<int32_t> steps;
    // Ends on a failure too. The default limit of 200 updates is 4000 ms on the false clock, well
    // beyond the 1501 ms for which step 1 holds.
    for (int i = 0; i < limit && GameStateStack::Get().Top() == loading.get() && !loading->HasFailed(); ++i) {
      // The clock moves first, so the first update already sees 20 ms gone.
      services_.now += 20;
      loading->UpdateState();
      steps.push_back(loading->GetStep());
    }
    return steps;
  }

  level_test::TestApplication app_;
  kovo::stream::testing::TestFolder folder_;
  std::shared_ptr<kovo::stream::IStreamFactory> mount_;
  orlet::Database database_;
  RecordingLoadingServices services_;
};

TEST_F(LoadingTest, ARaceLoadsStepByStepAndPushesTheGameplayState) {
  Mount();
  AlertBridge overlay;
  auto loading = std::make_shared<GS_Loading>(&services_, kovo::String("libraries.bliborlet"),
                                              kovo::String("qf_track.borlet"), GS_Loading::kNextGamePlay);
  PushStateAndEnter(loading);
  services_.watched = loading.get();
  EXPECT_TRUE(overlay.IsLoadingScreenShown()) << "Enter opened the overlay";
  // The next line may create the loader, so its existence is noted first. The test's end destroys
  // the loader if this test brought it into being and otherwise leaves it to others.
  const bool loaderExisted = kovo::video::TextureLoader::HasInstance();
  kovo::video::TextureLoader::GetInstance().SetFullQuality(true);  // as the main menu left it
  // The hint is the first of the numbers 1 to 30 shuffled with the game's rand(): the first swap
  // alone decides it.
  std::srand(11);
  // The numbers start in order, so place k holds k + 1. The first swap brings place rand() % 30 to
  // the front: a draw that leaves 7 makes the hint 8.
  const int32_t firstHint = 1 + std::rand() % GS_Loading::kHintCount;
  // Seeded again so that the load draws the same first number. This holds as long as nothing else
  // calls rand() before the shuffle.
  std::srand(11);
  const std::vector<int32_t> steps = Run(loading);
  ASSERT_FALSE(loading->HasFailed());
  EXPECT_FALSE(kovo::video::TextureLoader::GetInstance().IsFullQuality()) << "the race's libraries stream again";
  EXPECT_EQ(services_.garageAtStep, std::vector<int32_t>{4}) << "the garage is made anew with the new level";
  EXPECT_EQ(services_.hudAtStep, std::vector<int32_t>{8}) << "the race's HUD is made under the loading screen, once";
  EXPECT_EQ(services_.carAtStep, std::vector<int32_t>{8}) << "the player's car is prepared before the warm-up steps, once";
  EXPECT_FALSE(overlay.IsLoadingScreenShown()) << "Exit closed it for the next state";
  EXPECT_FLOAT_EQ(overlay.GetPercentage(), 0.95f) << "the last step's share before the push";
  EXPECT_EQ(overlay.GetLoadingText().rfind("STR_LOADING_HINT2_", 0), 0u) << "the hint's id without texts";
  EXPECT_TRUE(GameStateStack::Get().IsTop("GS_Next"));
  EXPECT_EQ(services_.log, (std::vector<std::string>{"next 2", "GS_Next entered"}));
  // Nine updates only show the overlay, then one step per update; step 1 holds until 1501 ms.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(steps[i], 0) << "update " << i;
  // steps[9] is the tenth update, 200 ms after the state was made.
  EXPECT_EQ(steps[9], 1);
  int waited = 0;
  for (int32_t step : steps) waited += step == 1 ? 1 : 0;
  // Update 75 comes at 1500 ms and still holds; update 76, at 1520 ms, is the first past 1501 ms.
  // Step 1 is therefore seen after updates 10 to 75, which is 66 times.
  EXPECT_EQ(waited, 75 - 9) << "1501 ms after creation on 20 ms updates";
  // Runs of equal steps become one entry, so the list shows that no step is skipped or repeated
  // later, however long each one held.
  std::vector<int32_t> distinct;
  for (int32_t step : steps) {
    if (distinct.empty() || distinct.back() != step) distinct.push_back(step);
  }
  EXPECT_EQ(distinct, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  // Without a quest: the constructor's library and the shared names ("dlc" matches its file).
  EXPECT_EQ(loading->GetLoadedLibraries(), (std::vector<std::string>{"dlc_extra.bliborlet", "libraries.bliborlet"}));
  // The test's own pointer keeps the loading state, and with it the level, alive after the next
  // state has taken the top.
  ASSERT_NE(loading->GetLevel(), nullptr);
  EXPECT_EQ(GameLevel::GetCurrent(), loading->GetLevel());
  EXPECT_TRUE(loading->GetLevel()->IsLoadingFinished());
  ASSERT_EQ(loading->GetStreamingList().size(), 2u) << "the level's streaming list";
  EXPECT_EQ(loading->GetHintNumber(), firstHint);
  EXPECT_EQ(services_.garageReleases, 0);
  services_.watched = nullptr;
  // Clearing the stack drops a reference it may still hold, so the reset below releases the last
  // one and runs the state's destructor. The count of garage releases has to go from 0 to 1 there.
  GameStateStack::Get().Clear();
  loading.reset();
  EXPECT_EQ(services_.garageReleases, 1) << "the garage's cars go before the state's level";
  if (!loaderExisted) kovo::video::TextureLoader::DestroyInstance();
}

// The first update shuffles the thirty hint numbers (one draw of rand() a position) and shows the
// first of them.
TEST_F(LoadingTest, TheHintIsTheFirstOfTheShuffledHintNumbers) {
  Mount();
  AlertBridge overlay;
  auto loading = std::make_shared<GS_Loading>(&services_, kovo::String("libraries.bliborlet"),
                                              kovo::String("qf_track.borlet"), GS_Loading::kNextMainMenu);
  PushStateAndEnter(loading);
  std::vector<int32_t> order;
  for (int32_t i = 1; i <= GS_Loading::kHintCount; ++i) order.push_back(i);
  std::srand(23);
  // Place i swaps with one of the places from i to the end. The last place draws rand() % 1, which
  // is 0 and changes nothing, yet it uses a draw: thirty in all, the same as the state has to
  // take.
  for (size_t i = 0; i < order.size(); ++i) std::swap(order[i], order[i + std::rand() % (order.size() - i)]);
  // The thirty-first number of the sequence. If the state drew more or fewer than thirty, the
  // comparison at the end would read a different place in the sequence.
  const int nextDraw = std::rand();
  std::srand(23);
  services_.now += 20;
  loading->UpdateState();
  EXPECT_EQ(loading->GetHintNumber(), order[0]);
  EXPECT_EQ(overlay.GetLoadingText(), "STR_LOADING_HINT2_" + std::to_string(order[0]));
  EXPECT_EQ(std::rand(), nextDraw) << "the shuffle took one draw for each of the thirty places";
  GameStateStack::Get().Clear();
}

// The main menu reads the menus' libraries beside the one it was given; a garage load does not.
TEST_F(LoadingTest, TheMainMenuReadsTheMenusLibrariesBesideItsOwn) {
  Mount();
  // A name here need not be a whole file name: "dlc" brings in dlc_extra.bliborlet.
  services_.menuLibraries = {"dlc"};
  for (const int32_t next : {GS_Loading::kNextMainMenu, GS_Loading::kNextSplash}) {
    SCOPED_TRACE(next);
    auto loading = std::make_shared<GS_Loading>(&services_, kovo::String("libraries.bliborlet"),
                                                kovo::String("qf_track.borlet"), next);
    Run(loading);
    ASSERT_FALSE(loading->HasFailed());
    EXPECT_EQ(loading->GetLoadedLibraries(),
              next == GS_Loading::kNextMainMenu ? (std::vector<std::string>{"dlc_extra.bliborlet", "libraries.bliborlet"})
                                                : (std::vector<std::string>{"libraries.bliborlet"}));
    // The services live through both rounds and these lists are not cleared, so they have to stay
    // empty over the two loads together.
    EXPECT_TRUE(services_.hudAtStep.empty()) << "no race follows: no race HUD is made";
    EXPECT_TRUE(services_.carAtStep.empty()) << "no race follows: no car is prepared";
    GameStateStack::Get().Clear();
  }
}

// The services' own garage calls on the real garage: the display cars it put in a level are
// deleted (and the level's focus on them cleared) when the loading state of that level goes, and
// when the race state enters.
TEST(LoadingServicesTest, TheGarageLetsGoOfItsDisplayCars) {
  RunningLoadingServices loading;
  RunningGameplayServices gameplay;
  // The same release is reached through two services, each called on a garage of its own.
  const std::pair<const char*, std::function<void()>> releases[] = {
      {"the loading state's level goes", [&loading] { loading.ReleaseGarageCars(); }},
      {"the race enters", [&gameplay] { gameplay.ReleaseGarageCars(); }},
  };
  for (const auto& [why, release] : releases) {
    SCOPED_TRACE(why);
    kovo::cars::garage_test::GarageWorld world;
    kovo::cars::Garage& garage = *world.garage;
    garage.OnEnter();
    garage.SetSelectedCarName(kovo::String("starter"));
    // The selected car is not looked for at once: the world runs twenty frames first, so that the
    // garage can put it on display.
    world.RunFrames(20);
    ASSERT_NE(garage.GetDisplayedCar(), nullptr);
    // The services are given no garage, so this makes sure that the one they find for themselves
    // is the one whose car is checked.
    ASSERT_EQ(kovo::cars::Garage::Get(), &garage);
    release();
    EXPECT_EQ(garage.GetDisplayedCar(), nullptr);
    EXPECT_EQ(world.level.GetFocusedCar(), nullptr);
  }
}

// The running game's model and animation caches across a level change: the load prepares the
// render data of every model, the next change empties both caches (a failed name included).
TEST(LoadingServicesTest, TheLoadPreparesTheModelsAndALevelChangeEmptiesTheCaches) {
  kovo::video::testing::RecordingDriver driver;
  kovo::stream::testing::TestFolder folder;
  kovo::scene::test::SubMeshDesc sub;
  folder.Write("box.pig", kovo::scene::test::WriteModelFile(kovo::scene::test::OneMeshModel({sub})).bytes);
  auto mount = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder.Path().c_str()), kovo::String());
  // Caches left by earlier tests would spoil the exact counts below, so both managers start anew.
  kovo::scene::ModelMgr::Destroy();
  kovo::anim::AnimationMgr::Destroy();
  kovo::scene::ModelMgr& models = kovo::scene::ModelMgr::GetInstance();
  kovo::scene::Model* box = models.Create(kovo::String("box.pig"));
  ASSERT_NE(box, nullptr);
  // A technique that reads the positions: the preparation has vertices to make.
  box->GetMaterialForWrite(0).SetTechnique(kovo::scene::test::MakeTechnique({0}));
  // A file that cannot be found still leaves an entry in the animation cache, which is why the
  // count is 1 after a null result. The purge has to remove that entry too.
  EXPECT_EQ(kovo::anim::AnimationMgr::GetInstance().Get(kovo::String("missing.anim")), nullptr);
  ASSERT_EQ(kovo::anim::AnimationMgr::GetInstance().GetCount(), 1u);
  RunningLoadingServices services;
  // The count is taken after the model was created, so a rise can come from the preparation alone.
  const size_t geometries = driver.made.size();
  services.PrepareModels();
  EXPECT_GT(driver.made.size(), geometries) << "the box's vertices were made before the first frame";
  services.PurgeModelCaches();
  EXPECT_EQ(models.GetModelCount(), 0u);
  EXPECT_EQ(models.GetCacheCount(), 0u);
  EXPECT_EQ(kovo::anim::AnimationMgr::GetInstance().GetCount(), 0u);
  // There is no fixture here, so the test takes down what it used: the two managers first, then
  // the mount and the stream manager they read through.
  kovo::anim::AnimationMgr::Destroy();
  kovo::scene::ModelMgr::Destroy();
  mount.reset();
  kovo::stream::StreamMgr::DestroyInstance();
}

TEST_F(LoadingTest, ADamagedStreamingListIsLeftOutAndTheLevelStillLoads) {
  Mount();
  folder_.Write("qf_track_streaming.data", std::string("not a record table at all"));
  // The list was overwritten after the folder was mounted; the rescan lets the stream manager take
  // in the changed folder.
  kovo::stream::StreamMgr::GetInstance().RescanAll();
  auto loading = std::make_shared<GS_Loading>(&services_, kovo::String("libraries.bliborlet"),
                                              kovo::String("qf_track.borlet"), GS_Loading::kNextGamePlay);
  Run(loading);
  EXPECT_FALSE(loading->HasFailed());
  EXPECT_TRUE(GameStateStack::Get().IsTop("GS_Next"));
  EXPECT_TRUE(loading->GetStreamingList().empty());
}

// The two race cases expect the garage to follow, the two cases with next state 1 expect the
// failure alone, so a garage that cannot load does not start another garage load. A missing level
// or library fails at step 5, a missing definition at step 7.
TEST_F(LoadingTest, FailuresStopAtTheirStepAndARaceFallsBackToTheGarageOnce) {
  struct Case {
    const char* why;
    bool definition;
    const char* level;
    const char* library;
    int32_t next;
    int32_t failedStep;
    std::vector<std::string> log;
  } cases[] = {
      {"missing level file", true, "nowhere.borlet", "libraries.bliborlet", 2, 5,
       {"failed at 5 for 2", "garage loading", "GS_Garage entered"}},
      {"no library matching", true, "qf_track.borlet", "garagelib.bliborlet", 1, 5, {"failed at 5 for 1"}},
      {"no level definition", false, "qf_track.borlet", "libraries.bliborlet", 2, 7,
       {"failed at 7 for 2", "garage loading", "GS_Garage entered"}},
      {"a garage that fails stays", false, "qf_track.borlet", "libraries.bliborlet", 1, 7, {"failed at 7 for 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // gtest calls SetUp once for the whole test, so each case renews the fixture by hand. The
    // first round undoes the setup gtest has just made.
    TearDown();
    SetUp();
    // This has to come after TearDown: clearing the stack there releases the previous case's
    // states, and they write "released" to this same log. The services object itself is not
    // renewed.
    services_.log.clear();
    Mount(c.definition);
    auto loading = std::make_shared<GS_Loading>(&services_, kovo::String(c.library), kovo::String(c.level), c.next);
    Run(loading);
    EXPECT_TRUE(loading->HasFailed());
    EXPECT_EQ(loading->GetFailedStep(), c.failedStep);
    EXPECT_EQ(loading->GetLevel(), nullptr) << "the half-built world is released";
    EXPECT_EQ(services_.log, c.log);
    // The test still holds the failed state and goes on updating it, as a game loop would.
    for (int i = 0; i < 20; ++i) loading->UpdateState();
    EXPECT_EQ(services_.log.size(), c.log.size()) << "nothing more after the failure";
  }
}

TEST_F(LoadingTest, EachLoadingStateRunsItsOwnStepsAndReleasesTheStatesBelowTopFirst) {
  Mount();
  std::vector<std::string>& log = services_.log;
  // Push alone does not enter a state, so neither of these leaves an "entered" line and the log
  // shows their release alone.
  GameStateStack::Get().Push(std::make_shared<LoggingState>("GS_OldLoading", &log));
  GameStateStack::Get().Push(std::make_shared<LoggingState>("GS_GamePlay", &log));
  auto first = std::make_shared<GS_Loading>(&services_, kovo::String("libraries.bliborlet"),
                                            kovo::String("qf_track.borlet"), GS_Loading::kNextMainMenu);
  PushStateAndEnter(first);
  // Step 1 holds until update 76, so 80 updates are enough to reach step 2.
  for (int i = 0; i < 80 && first->GetStep() < 2; ++i) {
    services_.now += 20;
    first->UpdateState();
  }
  ASSERT_EQ(first->GetStep(), 2);
  // A second loading state made mid-way starts at its own step 0.
  auto second = std::make_shared<GS_Loading>(&services_, kovo::String("libraries.bliborlet"),
                                             kovo::String("qf_track.borlet"), GS_Loading::kNextMainMenu);
  EXPECT_EQ(second->GetStep(), 0);
  services_.now += 20;
  // This one update does the work of step 2. No save file is set, so no main menu is built ahead
  // at this step and the log holds the two releases and nothing else.
  first->UpdateState();
  EXPECT_EQ(log, (std::vector<std::string>{"GS_GamePlay released", "GS_OldLoading released"}))
      << "the state above goes before the world below it";
  // What is left is the loading state itself.
  EXPECT_EQ(GameStateStack::Get().Size(), 1u);
}

TEST(GameStateStackTest, ClearReleasesTheTopFirst) {
  std::vector<std::string> log;
  GameStateStack& stack = GameStateStack::Get();
  // The stack holds the sole reference to each state, so the order of the log is the order in
  // which Clear lets them go.
  stack.Push(std::make_shared<LoggingState>("bottom", &log));
  stack.Push(std::make_shared<LoggingState>("middle", &log));
  stack.Push(std::make_shared<LoggingState>("top", &log));
  stack.Clear();
  EXPECT_EQ(log, (std::vector<std::string>{"top released", "middle released", "bottom released"}));
}

// The engine sounds stop on the group the race's cars play them on (the car sounds' name for the
// main engine, here its key, as the level names none), not on a name no engine plays on.
TEST_F(LoadingTest, TheFirstStepPausesTheGroupTheCarsEnginesPlayOn) {
  RaceCarSoundPlayer player;
  kovo::cars::CarSoundPlayer::Set(&player);
  Mount();
  auto loading = std::make_shared<GS_Loading>(&services_, kovo::String("libraries.bliborlet"),
                                              kovo::String("qf_track.borlet"), GS_Loading::kNextGamePlay);
  Run(loading);
  // The player is a local object, so it is taken out before it ends, and ahead of the ASSERT that
  // could leave the test early.
  kovo::cars::CarSoundPlayer::Set(nullptr);
  ASSERT_GE(services_.calls.size(), 3u);
  // The third call, after the pauses for music and sfx. With a sound player set, the group is the
  // key k_SND_MainEngineGroup; the next test sets none and gets sfx_main_engine.
  EXPECT_EQ(services_.calls[2], "pause k_SND_MainEngineGroup 0");
}

TEST_F(LoadingTest, TheStepsPauseTheSoundsRenewTheWorldHideItsEntitiesAndHandOverTheLevel) {
  Mount();
  auto loading = std::make_shared<GS_Loading>(&services_, kovo::String("libraries.bliborlet"),
                                              kovo::String("qf_track.borlet"), GS_Loading::kNextGamePlay);
  Run(loading);
  ASSERT_FALSE(loading->HasFailed());
  // The order matters as much as the calls: sounds stop and the garage goes before the caches are
  // purged and the managers rebuilt, and the models are prepared before the textures are
  // preloaded. "preload 2" is the level's streaming list with its two entries.
  EXPECT_EQ(services_.calls, (std::vector<std::string>{"pause music 1500", "pause sfx 1500", "pause sfx_main_engine 0",
                                                       "stop all", "garage released", "caches purged", "managers",
                                                       "models prepared", "preload 2", "GlobalScript",
                                                       "saved race cleared", "current libraries.bliborlet qf_track.borlet"}));
  // Every entity of the level waits hidden and disabled for its race to show it.
  orlet::DataEntity* plain = database_.FindEntityByName(kovo::String("UI_outroFX"));
  ASSERT_NE(plain, nullptr);
  // The mask joins both flags, so the result is 0 when neither of them is set.
  EXPECT_EQ(plain->GetFlags() & (orlet::DataEntity::FlagVisible | orlet::DataEntity::FlagEnabled), 0);
}

// The three cases differ in the save file and in the name of the state the services return. With
// GS_Other, the state made at step 2 is not the main menu that should follow, so it is released
// and a second one is made at step 10.
TEST_F(LoadingTest, AStateBuiltAheadIsPushedOnlyWhenItIsTheOneThatFollows) {
  struct Case {
    const char* why;
    bool saveFile;
    const char* nextName;
    std::vector<int32_t> madeAtStep;
    std::vector<std::string> log;
  } cases[] = {
      {"a save: the main menu is built at step 2 and pushed", true, "GS_MainMenu", {2}, {"next 1", "GS_MainMenu entered"}},
      {"no save: built at the end", false, "GS_MainMenu", {10}, {"next 1", "GS_MainMenu entered"}},
      {"built ahead but another state: released, a new one pushed", true, "GS_Other", {2, 10},
       {"next 1", "GS_Other released", "next 1", "GS_Other entered"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TearDown();
    SetUp();
    services_.log.clear();
    // The steps of the previous case would otherwise stand in front of this one's.
    services_.nextAtStep.clear();
    services_.saveFile = c.saveFile;
    services_.nextName = c.nextName;
    Mount();
    auto loading = std::make_shared<GS_Loading>(&services_, kovo::String("libraries.bliborlet"),
                                                kovo::String("qf_track.borlet"), GS_Loading::kNextMainMenu);
    services_.watched = loading.get();
    Run(loading);
    // The local loading state ends with this round, so the services must not keep pointing at it.
    services_.watched = nullptr;
    EXPECT_FALSE(loading->HasFailed());
    EXPECT_EQ(services_.nextAtStep, c.madeAtStep);
    EXPECT_EQ(services_.log, c.log);
    GameStateStack::Get().Clear();
  }
}

TEST_F(LoadingTest, TheTutorialFlagsComeFromTheProgressKeysWhateverTheirCase) {
  struct Case {
    std::vector<std::string> keys;
    bool first;
    bool second;
  } cases[] = {
      {{}, false, false},
      {{"Quest_T0TU01"}, true, false},
      {{"quest_t0tu02", "QUEST_T0TU01", "quest_X"}, true, true},
      {{"quest_T0TU0"}, false, false},  // a prefix is no match
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    // Set before the load runs, since the state reads the keys during its steps and the flags are
    // checked after the run.
    services_.progressKeys = c.keys;
    Mount();
    auto loading = std::make_shared<GS_Loading>(&services_, kovo::String("libraries.bliborlet"),
                                                kovo::String("qf_track.borlet"), GS_Loading::kNextGamePlay);
    Run(loading);
    EXPECT_EQ(loading->HasFirstTutorialQuest(), c.first);
    EXPECT_EQ(loading->HasSecondTutorialQuest(), c.second);
    GameStateStack::Get().Clear();
  }
}

// A loading for the main menu on a first start, while the launch tutorial runs, ends in the
// tutorial race; once the first tutorial step is done, or with no tutorial running, it does not.
TEST_F(LoadingTest, AFirstStartWithTheLaunchTutorialRunningEndsInTheRace) {
  struct Case {
    const char* why;
    bool launchTutorial;
    bool firstStepDone;
    int32_t next;
  } cases[] = {
      {"the first start", true, false, GS_Loading::kNextGamePlay},
      {"the first step done", true, true, GS_Loading::kNextMainMenu},
      {"no tutorial running", false, false, GS_Loading::kNextMainMenu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TearDown();
    SetUp();
    services_.log.clear();
    // Neither the profile nor the tutorial manager is passed to the load, which finds them by
    // itself. They have to exist before it runs and stay until the stack has been cleared.
    kovo::profile::PlayerProfile profile;
    // A counter of one under this name marks the first tutorial step as done; a new profile has
    // none.
    if (c.firstStepDone) profile.GetQuestProgress().IncrementCounter(kovo::String("Tutorial_step_1"));
    mission_test::QuietTutorialLinks links;
    TutorialManager tutorials(links);
    const std::string list = sequence_test::TutorialListXml({{"Tutorial_intro", "intro.xml", "", c.launchTutorial}});
    // Written before Mount, so the list is already in the folder when the stream manager takes it
    // in.
    folder_.Write("tutorial_list.xml", std::vector<uint8_t>(list.begin(), list.end()));
    Mount();
    auto loading = std::make_shared<GS_Loading>(&services_, kovo::String("libraries.bliborlet"),
                                                kovo::String("qf_track.borlet"), GS_Loading::kNextMainMenu);
    Run(loading);
    EXPECT_FALSE(loading->HasFailed());
    // The main menu is asked for in each case, so a different answer here is the load's own change
    // of target.
    EXPECT_EQ(loading->GetNextState(), c.next);
    EXPECT_EQ(services_.log, (std::vector<std::string>{"next " + std::to_string(c.next), "GS_Next entered"}));
    GameStateStack::Get().Clear();
  }
}

TEST_F(LoadingTest, ADownloadAlertShowsAtOnceThenNoSoonerThan31sAfterARetryAndALatePressIsHarmless) {
  AlertBridge bridge;
  Mount();
  // From here the content is wanted and never ready, so the load can get no further than the step
  // that waits for it.
  services_.downloads = true;
  auto loading = std::make_shared<GS_Loading>(&services_, kovo::String("libraries.bliborlet"),
                                              kovo::String("qf_track.borlet"), GS_Loading::kNextGamePlay);
  PushStateAndEnter(loading);
  // At most ten updates, 200 ms: the first check does not wait for the spacing between alerts.
  for (int i = 0; i < 10 && bridge.titles.empty(); ++i) {
    services_.now += 20;
    loading->UpdateState();
  }
  ASSERT_EQ(bridge.titles, std::vector<std::string>{"STR_ERROR_DOWNLOADING / STR_BTN_RETRY"}) << "the first check";
  EXPECT_TRUE(loading->IsAlertShown());
  // Another four seconds with the alert open and its button not yet pressed.
  for (int i = 0; i < 200; ++i) {
    services_.now += 20;
    loading->UpdateState();
  }
  EXPECT_EQ(bridge.titles.size(), 1u) << "none while one is open";
  // The spacing counts from the press and not from the opening of the alert, so this is the time
  // the rest is measured from.
  const uint64_t pressed = services_.now;
  bridge.buttons[0]();
  EXPECT_FALSE(loading->IsAlertShown());
  EXPECT_EQ(services_.errorsCleared, 1);
  // The last round brings the clock to the full spacing or just past it and runs an update there,
  // which still must not open an alert.
  while (services_.now < pressed + GS_Loading::kAlertSpacingMs) {
    services_.now += 100;
    loading->UpdateState();
  }
  EXPECT_EQ(bridge.titles.size(), 1u) << "30 s after the press: still none";
  for (int i = 0; i < 30 && bridge.titles.size() == 1; ++i) {
    services_.now += 100;
    loading->UpdateState();
  }
  ASSERT_EQ(bridge.titles.size(), 2u) << "then the next";
  EXPECT_EQ(loading->GetStep(), 5) << "the level waits for its content";
  // The upper bound: the spacing after the press, one interval between checks, and one 100 ms
  // update, since the clock moves in steps of that size.
  EXPECT_LE(services_.now, pressed + GS_Loading::kAlertSpacingMs + GS_Loading::kFeedbackSpacingMs + 100);
  // A press after the state has gone only clears the error.
  GameStateStack::Get().Clear();
  // The last reference goes here, while the bridge still keeps the second alert's button. The
  // press below therefore runs with no loading state behind it and may touch the services alone.
  loading.reset();
  bridge.buttons[1]();
  EXPECT_EQ(services_.errorsCleared, 2);
}

TEST_F(LoadingTest, AnEditorLevelReadsTheLibrariesItSentInPlaceOfFiles) {
  // Nothing mounted: the libraries come only from the editor's companion files.
  const std::string level = states_test::LoadingLevelBytes(true);
  auto levelStream = std::make_unique<stream::MemoryStream>();
  levelStream->Write(level.data(), static_cast<uint32_t>(level.size()));
  // Writing leaves the position at the end; reading has to begin at the first byte.
  levelStream->Seek(0);
  std::map<kovo::String, std::unique_ptr<stream::MemoryStream>> companions;
  const std::string library = states_test::LoadingLibraryBytes();
  auto libraryStream = std::make_unique<stream::MemoryStream>();
  libraryStream->Write(library.data(), static_cast<uint32_t>(library.size()));
  companions[kovo::String("libraries.bliborlet")] = std::move(libraryStream);
  companions[kovo::String("notes.txt")] = std::make_unique<stream::MemoryStream>();  // not a library: left alone
  // Both the level and the companion map are moved in, so the loading state owns the streams from
  // here on.
  auto loading = std::make_shared<GS_Loading>(&services_, std::move(levelStream), std::move(companions),
                                              kovo::String("libraries.bliborlet"), GS_Loading::kNextGamePlay);
  Run(loading);
  ASSERT_FALSE(loading->HasFailed());
  // Just the one library: with no folder mounted there is no file for the shared name "dlc" to
  // match, and notes.txt does not count as a library.
  EXPECT_EQ(loading->GetLoadedLibraries(), std::vector<std::string>{"libraries.bliborlet"});
  EXPECT_TRUE(GameStateStack::Get().IsTop("GS_Next"));
}

}  // namespace
}  // namespace kovo::states

namespace kovo::states {
namespace {

// The cars a load waits for come through the content-pack manager: the player's current car (the
// profile's inventory) and a race's boss and trial cars (the current quest's). A car that is not
// in place holds step 5 with its progress shown and its pack asked for; the first check opens the
// car alert, whose retry forgets the car's error. A car shipped in the game data is not waited for.
TEST_F(LoadingTest, MissingCarsHoldTheLoadUntilTheirPacksAreInstalled) {
  // An empty car name means that the profile or the quest names none. The fourth case gives the
  // quest both cars and still does not wait, because its next state is the main menu.
  struct Case {
    const char* why;
    const char* current;
    const char* boss;
    const char* trial;
    int32_t next;
    bool waits;
  } cases[] = {
      {"the current car from the pack source", "gt", "", "", GS_Loading::kNextMainMenu, true},
      {"the boss car of the race", "", "gt", "", GS_Loading::kNextGamePlay, true},
      {"the trial car of the race", "", "", "gt", GS_Loading::kNextGamePlay, true},
      {"a menu does not wait for the quest's cars", "", "gt", "gt", GS_Loading::kNextMainMenu, false},
      {"a car of the game data", "starter", "", "", GS_Loading::kNextGamePlay, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TearDown();
    SetUp();
    AlertBridge overlay;
    Mount();
    // This library among the game's own files is what makes "starter" a car of the game data; "gt"
    // exists in the pack source alone.
    folder_.Write("car_starter.bliborlet", states_test::ExtraLibraryBytes());
    kovo::stream::testing::TestFolder packs;
    std::filesystem::create_directories(packs.File("source"));
    packs.Write("source/car_gt.bliborlet", states_test::ExtraLibraryBytes());
    dlc::GameDLCManager& content = dlc::GameDLCManager::GetInstance();
    content.Configure(packs.Path() + "/source", packs.Path() + "/install");
    // Paused, so the pack cannot be installed while the test is still checking that the load is
    // held.
    content.SetPaused(true);
    Json::Value config = mission_test::Config({{"quest_cars"}});
    // The config goes into the mission manager when it is made, so the cars have to be filled in
    // before that.
    config["quests"][0]["bossCar"] = c.boss;
    config["quests"][0]["carTry"] = c.trial;
    mission_test::Missions missions(config);
    missions.manager->MakeQuestCurrent(missions.manager->FindQuest(kovo::String("quest_cars")));
    missions.profile.GetInventory().SetCurrentCar(c.current);
    services_.carDownloads = true;
    auto loading = std::make_shared<GS_Loading>(&services_, kovo::String("libraries.bliborlet"),
                                                kovo::String("qf_track.borlet"), c.next);
    // 300 updates are 6 s on the false clock: past the hold of step 1, and short of the 30 s after
    // which another alert could come.
    Run(loading, 300);
    if (!c.waits) {
      EXPECT_FALSE(GameStateStack::Get().IsTop("GS_Loading"));
      EXPECT_TRUE(overlay.titles.empty());
      GameStateStack::Get().Clear();
      // The manager outlives the test's scope and would carry its pause and its folders into the
      // next case, so this early way out has to destroy it just as the normal end does.
      dlc::GameDLCManager::DestroyInstance();
      continue;
    }
    EXPECT_EQ(loading->GetStep(), 5) << "held until the car is in place";
    EXPECT_EQ(overlay.titles, std::vector<std::string>{"STR_ERROR_DOWNLOADING / STR_BTN_RETRY"}) << "the first check";
    ASSERT_FALSE(overlay.progress.empty());
    EXPECT_NE(overlay.progress.front().find("STR_DOWNLOADING_CAR"), std::string::npos);
    EXPECT_TRUE(content.IsAssetActive(kovo::String("car_gt"))) << "asked for";
    overlay.buttons[0]();
    EXPECT_FALSE(loading->IsAlertShown());
    content.SetPaused(false);
    // Waits for the installation to finish, so the next run does not depend on how fast the
    // copying goes.
    content.WaitIdle();
    // The state is still on top, so Run goes on from step 5. Its 100 updates add 2 s, which stays
    // within the alert spacing.
    Run(loading, 100);
    EXPECT_TRUE(content.IsPackInstalled(kovo::String("car_gt"))) << "the copied pack installed";
    EXPECT_FALSE(GameStateStack::Get().IsTop("GS_Loading")) << "the load went on";
    // The current and trial cars' alert spaces the next one 30 s; the boss car's leaves the spacing
    // as it was, so the check after the press may open another.
    if (std::string(c.boss).empty()) {
      EXPECT_EQ(overlay.titles.size(), 1u) << "no second alert within 30 s";
    }
    GameStateStack::Get().Clear();
    dlc::GameDLCManager::DestroyInstance();
  }
}

// The car the garage shows after the load, through the real garage, profile and quest manager:
// the quest's trial car, else the player's current car when it is owned, else the garage's first.
// The menus' garage shows it on its marker when the load ends, before the menu's first frame; a
// race's garage takes it as the car being raced.
TEST(LoadingServicesTest, TheGarageShowsTheTrialCarThenTheOwnedCurrentCarThenTheFirst) {
  // Each case makes the better choice unusable to reach the next one: a trial car that does not
  // exist falls to the owned car, and a current car that is not owned falls to the garage's first,
  // the starter.
  struct Case {
    const char* why;
    const char* trial;
    const char* current;
    bool owned;
    const char* shown;
  } cases[] = {
      {"the trial car", "truck", "starter", true, "CarDef_Truck"},
      {"a trial car the garage lacks", "nosuch", "truck", true, "CarDef_Truck"},
      {"the owned current car", "", "truck", true, "CarDef_Truck"},
      {"a current car not owned", "", "truck", false, "CarDef_Starter"},
      {"nothing named", "", "", false, "CarDef_Starter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Json::Value config = mission_test::Config({{"quest_cars"}});
    config["quests"][0]["carTry"] = c.trial;
    mission_test::Missions missions(config);
    missions.manager->MakeQuestCurrent(missions.manager->FindQuest(kovo::String("quest_cars")));
    // Owning a car and having it as the current one are set apart, so a current car that the
    // player does not own can be tested.
    if (c.owned) missions.profile.GetInventory().AddCar(c.current);
    missions.profile.GetInventory().SetCurrentCar(c.current);
    kovo::cars::garage_test::GarageWorld world;
    RunningLoadingServices services;
    services.PrepareGarage(GS_Loading::kNextMainMenu);
    ASSERT_NE(world.garage->GetSelectedCarDef(), nullptr);
    EXPECT_EQ(world.garage->GetSelectedCarDef()->GetName().ToStdString(), c.shown);
    ASSERT_NE(world.garage->GetDisplayedCar(), nullptr) << "the car stands in the garage when the menu comes";
    EXPECT_TRUE(world.garage->GetDisplayedCar()->HasFlag(orlet::DataEntity::FlagVisible));
    EXPECT_EQ(world.level.GetFocusedCar(), world.garage->GetDisplayedCar());
    // The same garage is prepared again, now for a race, and has to choose the same car.
    services.PrepareGarage(GS_Loading::kNextGamePlay);
    ASSERT_NE(world.garage->GetSelectedCarDef(), nullptr);
    EXPECT_EQ(world.garage->GetSelectedCarDef()->GetName().ToStdString(), c.shown);
  }
}

// The outro's boss decoration wears a look of the quest's boss car from the garage: the look named
// like the boss car of the intro, else the car's first (a hidden car of two looks too).
TEST(GameplayServicesTest, TheBossLookIsTheGaragesLookOfTheQuestsBossCar) {
  // The name is matched against the looks of the quest's boss car. For "boss", Visual_boss finds
  // boss.mdl, while BOSS_car matches neither look and gives the first, boss_red.mdl. Without a
  // boss car, or with one the garage lacks, the result is null even though Visual_truck exists on
  // another car.
  struct Case {
    const char* why;
    const char* bossCar;
    const char* name;
    const char* model;  // null: no look
  } cases[] = {
      {"the look named so", "truck", "Visual_truck", "truck.mdl"},
      {"no look named so: the first", "truck", "BOSS_car", "truck.mdl"},
      {"of two looks, the one named so", "boss", "Visual_boss", "boss.mdl"},
      {"of two looks, none named so: the first", "boss", "BOSS_car", "boss_red.mdl"},
      {"a quest without a boss car", "", "Visual_truck", nullptr},
      {"a boss car the garage lacks", "nosuch", "Visual_truck", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Json::Value config = mission_test::Config({{"quest_boss"}});
    config["quests"][0]["bossCar"] = c.bossCar;
    mission_test::Missions missions(config);
    missions.manager->MakeQuestCurrent(missions.manager->FindQuest(kovo::String("quest_boss")));
    kovo::cars::garage_test::GarageOptions options;
    // Adds the car "boss" with two looks, without which the first look and the matching look could
    // not be told apart.
    options.bossWithTwoLooks = true;
    kovo::cars::garage_test::GarageWorld world(options);
    RunningGameplayServices services;
    // The look is a plain pointer that the test does not own, so it is read while the garage world
    // is still alive.
    const kovo::cars::CarVisualDef* look = services.FindBossCarLook(kovo::String(c.name));
    if (c.model == nullptr) {
      EXPECT_EQ(look, nullptr);
    } else {
      ASSERT_NE(look, nullptr);
      EXPECT_EQ(look->model.ToStdString(), c.model);
    }
  }
}

// A race needs a current car: a player without one gets the race's default car, one who has one
// keeps it, and with neither the race waits in its initialisation.
TEST(GameplayServicesTest, ARaceWithoutACurrentCarTakesTheDefaultCar) {
  struct Case {
    const char* why;
    const char* current;
    const char* defaultCarPath;  // null: no default car
    bool ready;
    const char* after;
  } cases[] = {
      {"no current car: the default", "", "car_Bolt/BoltDef", true, "Bolt"},
      {"a current car stays", "truck", "car_Bolt/BoltDef", true, "truck"},
      {"neither: the race waits", "", nullptr, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    level_test::TestLevel level;
    level_test::RecordFixture fixture;
    race_test::TuningRecord record("GlobalParams", {{"DefaultCar", orlet::test::kTPath}, {"Gravity", orlet::test::kTFloat}});
    record.SetFloat("Gravity", -25.0f);
    // A null path leaves the field without a value, which is how a race without a default car is
    // made.
    if (c.defaultCarPath != nullptr) {
      record.Set("DefaultCar", race_test::ParamWriter().Element(race_test::element::Path(c.defaultCarPath)));
    }
    ASSERT_TRUE(record.Load(fixture));
    // Loading the record is what makes the shared parameters available; the services read the
    // default car from there.
    ASSERT_NE(GlobalParams::GetInstance(), nullptr);
    mission_test::Missions missions;
    missions.profile.GetInventory().SetCurrentCar(c.current);
    RunningGameplayServices services;
    // False tells the race to wait, and the name checked below has to stay empty then. The path
    // car_Bolt/BoltDef becomes the car name Bolt in the inventory.
    EXPECT_EQ(services.EnsureCurrentCar(), c.ready);
    EXPECT_EQ(missions.profile.GetInventory().GetCurrentCarName(), c.after);
  }
}

// The default car a race takes is in the profile's file: the next load has it as the current car.
class DefaultCarSaveTest : public kovo::profile::testing::ProfileFiles {};

TEST_F(DefaultCarSaveTest, TheDefaultCarTakenForARaceIsInTheProfileFile) {
  level_test::TestLevel level;
  level_test::RecordFixture fixture;
  race_test::TuningRecord record("GlobalParams", {{"DefaultCar", orlet::test::kTPath}, {"Gravity", orlet::test::kTFloat}});
  record.SetFloat("Gravity", -25.0f);
  record.Set("DefaultCar", race_test::ParamWriter().Element(race_test::element::Path("car_Bolt/BoltDef")));
  ASSERT_TRUE(record.Load(fixture));
  std::unique_ptr<kovo::profile::PlayerProfile> profile = MakeProfile();
  profile->Load();
  // A profile that already had a current car would keep it, and the test would prove nothing about
  // the default.
  ASSERT_TRUE(profile->GetInventory().GetCurrentCarName().empty());
  RunningGameplayServices services;
  ASSERT_TRUE(services.EnsureCurrentCar());
  // A second profile object reads the files afresh. The test never saves by itself, so the name
  // can be there only if taking the default car wrote it.
  std::unique_ptr<kovo::profile::PlayerProfile> reloaded = MakeProfile();
  reloaded->Load();
  EXPECT_EQ(reloaded->GetInventory().GetCurrentCarName(), "Bolt");
}

}  // namespace
}  // namespace kovo::states
