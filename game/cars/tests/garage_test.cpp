// The garage over a garage level of real records: the display state machine scripted over frames,
// library look-ups on disk and the download conversation through the content-pack manager with a
// local pack source, the browse list's neighbour cache, the purchase, and the camera slots.

#include "game/cars/garage.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "game/cars/tests/garage_fixture.h"
#include "libs/orlet/movie.h"

namespace kovo::cars {
namespace {

using garage_test::FakeCar;
using garage_test::GarageWorld;
using States = std::vector<int32_t>;

// A definition written with AvailableInGame false, like "secret", is found only when the caller
// asks for the hidden list too. Car names and entity names are separate keys, and neither look-up
// falls back to the other.
TEST(GarageLists, LookUpsWithAndWithoutTheHiddenList) {
  GarageWorld world;
  ASSERT_TRUE(world.loaded);
  Garage& garage = *world.garage;
  struct Case {
    const char* name;
    bool byCarName;
    bool hidden;
    const char* found;
  } cases[] = {
      {"starter", true, false, "CarDef_Starter"}, {"CarDef_Truck", false, false, "CarDef_Truck"},
      {"secret", true, false, nullptr},           {"secret", true, true, "CarDef_Secret"},
      {"CarDef_Secret", false, false, nullptr},   {"CarDef_Secret", false, true, "CarDef_Secret"},
      {"CarDef_Starter", true, true, nullptr},  // an entity name is no car name
  };
  for (const Case& c : cases) {
    CarDefEntity* def = c.byCarName ? garage.FindCarDefByCarName(String(c.name), c.hidden)
                                    : garage.FindCarDefByEntityName(String(c.name), c.hidden);
    // A null found means that the look-up must return nothing; Def is then not called.
    EXPECT_EQ(def, c.found ? world.Def(c.found) : nullptr) << c.name << " hidden " << c.hidden;
  }
  // A definition started twice is listed once.
  Garage::RegisterCarDef(world.Def("CarDef_Starter"));
  // Registers by hand a definition that the level's start has already listed, then counts that
  // pointer, so a second entry would give 2.
  EXPECT_EQ(std::count(garage.GetCars().begin(), garage.GetCars().end(), world.Def("CarDef_Starter")), 1);
}

// Both garages are alive for a moment, and the newer has taken over the global pointer. If the old
// one's destructor cleared the pointer without checking whose it is, Get would return null here.
TEST(GarageLists, TheGlobalPointerStaysWithTheNewestGarage) {
  GarageWorld world;
  auto replacement = std::make_unique<Garage>(&world.host, &world.builder, &world.database);
  world.garage.reset();
  EXPECT_EQ(Garage::Get(), replacement.get()) << "deleting the old garage keeps the new one";
  // Handed to the world so that its destructor deletes this garage before the managers it works
  // with.
  world.garage = std::move(replacement);
}

// Runs the same request with and without drive animations. Both must pass the same states in the
// same order; the animations only add repeated frames.
TEST(GarageDisplay, ALoadedCarPassesTheStatesAndRequestingItAgainDoesNothing) {
  for (bool animate : {false, true}) {
    GarageWorld world;
    Garage& garage = *world.garage;
    garage.OnEnter();
    garage.SetAnimateCars(animate);
    garage.SetSelectedCarName(String("CarDef_Starter"));
    // With 60 questions to an animation, 200 frames leave room for a drive out and a drive in.
    const States states = world.RunFrames(200);
    ASSERT_FALSE(states.empty());
    // Animations hold states 3 and 7 for their frames; the order of distinct states is the same.
    States distinct;
    for (int32_t s : states) {
      // Folds runs of one state into a single entry: 1, 3, 3, 2, 7, 7, 0 becomes 1, 3, 2, 7, 0.
      if (distinct.empty() || distinct.back() != s) distinct.push_back(s);
    }
    // The first entry is 1 and not 0 because a state is recorded after its frame, and the first
    // frame already leaves idle. The last is 0 because RunFrames stops at idle.
    EXPECT_EQ(distinct, (States{1, 3, 2, 7, 0})) << "animate " << animate;
    auto* car = static_cast<FakeCar*>(garage.GetDisplayedCar());
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->def, world.Def("CarDef_Starter"));
    EXPECT_EQ(garage.GetSelectedCarDef(), world.Def("CarDef_Starter"));
    EXPECT_EQ(world.level.GetFocusedCar(), car);
    EXPECT_TRUE(garage_test::IsShown(car));
    // The fixture puts the car marker at x = 1 and the logos marker at z = 3, which is where the
    // values here and below come from.
    EXPECT_EQ(car->GetPosition().x, 1.0f) << "on the marker";
    // The maker's logo moved to the logos marker and shown.
    ASSERT_NE(garage.GetLogoEntity(), nullptr);
    EXPECT_EQ(garage.GetLogoEntity()->GetPosition().z, 3.0f);
    EXPECT_TRUE(garage_test::IsShown(garage.GetLogoEntity()));

    garage.SetSelectedCarName(String("CarDef_Starter"));
    world.builder.log.clear();
    for (int i = 0; i < 5; ++i) garage.Update(33);
    EXPECT_EQ(garage.GetState(), Garage::kIdle);
    // setups is not reset with the log, so it counts from the start of the world: one build for
    // the first request and none for the second. No browse list is set, so no neighbour adds to
    // it.
    EXPECT_EQ(world.builder.setups, 1) << "the shown car is not built again";
  }
}

// The menu's choice of a car: only leaving a shown car for another drives the cars out and in.
TEST(GarageDisplay, TheMenusChoiceOfAnotherCarDrivesTheShownCarOutAndTheNewOneIn) {
  // The order is part of the check: the old car leaves before the new one arrives.
  const std::vector<std::string> driven = {"play garage_car_out.anim", "play garage_car_in.anim"};
  struct Case {
    const char* why;
    const char* first;   // the car shown before (null: none)
    const char* chosen;  // the menu's choice
    std::vector<std::string> plays;
  } const cases[] = {
      {"the first car comes without a drive", nullptr, "CarDef_Starter", {}},
      {"another car by entity name drives", "CarDef_Starter", "CarDef_Truck", driven},
      {"another car by car name drives", "CarDef_Starter", "truck", driven},
      {"the shown car by entity name stays", "CarDef_Starter", "CarDef_Starter", {}},
      {"the shown car by car name stays", "CarDef_Starter", "starter", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    GarageWorld world;
    Garage& garage = *world.garage;
    garage.OnEnter();
    if (c.first != nullptr) {
      // The first car is shown without the menu's call, so it comes without a drive, and 20 frames
      // are enough to reach idle.
      garage.SetSelectedCarName(String(c.first));
      world.RunFrames(20);
      ASSERT_NE(garage.GetDisplayedCar(), nullptr);
    }
    // Drops the first car's entries, so that what is collected below belongs to the menu's choice
    // alone.
    world.builder.log.clear();
    garage.SelectCarToShow(String(c.chosen));
    garage.Update(33);
    world.RunFrames(200);
    std::vector<std::string> plays;
    for (const std::string& line : world.builder.log) {
      // rfind with position 0 tests for the prefix only. Setup, light and parking entries are left
      // out, since this test is about the drives.
      if (line.rfind("play ", 0) == 0) plays.push_back(line);
    }
    EXPECT_EQ(plays, c.plays);
    EXPECT_EQ(garage.GetState(), Garage::kIdle);
    // One more frame, run from idle, is needed: the drive flag is checked after this frame. If it
    // stayed set, a later plain selection would drive the cars as well.
    garage.Update(33);
    EXPECT_FALSE(garage.IsAnimatingCars()) << "an idle frame forgets the drive";
  }
}

// The first call finds the file and loads its library but still returns null; the next call finds
// the definition that registered meanwhile. Callers therefore have to ask again on a later frame
// and not take the first null as a failure.
TEST(GarageDisplay, ACarOnDiskIsFoundTwoCallsLaterWithoutADownload) {
  GarageWorld world;
  Garage& garage = *world.garage;
  EXPECT_EQ(garage.FindOrDownloadCarDef(String("gt2"), Garage::kFindAndDownload), nullptr) << "loads the library";
  EXPECT_NE(world.database.FindLibrary(String("car_gt2")), nullptr);
  CarDefEntity* def = garage.FindOrDownloadCarDef(String("gt2"), Garage::kFindAndDownload);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->carName, "gt2");
  EXPECT_TRUE(garage.GetCurrentDownload().IsEmpty());
  // The mode allows downloads, so an idle manager and an empty progress list show that the disk
  // was enough.
  EXPECT_FALSE(dlc::GameDLCManager::GetInstance().IsBusy());
  EXPECT_TRUE(world.host.progress.empty());
}

// Uses the mode that loads from disk but does not download, so "gt" stays unfound although the
// pack source holds it.
TEST(GarageDisplay, ALibraryIsMatchedByItsWholeNameAndLoadedOnce) {
  GarageWorld world;
  Garage& garage = *world.garage;
  // "car_gt" is a part of "car_gt2.bliborlet": that file is not gt's library.
  EXPECT_EQ(garage.FindOrDownloadCarDef(String("gt"), Garage::kFindAndLoad), nullptr);
  EXPECT_EQ(world.database.FindLibrary(String("car_gt2")), nullptr);
  // A library already loaded is not added again, whatever the car asked for.
  ASSERT_EQ(garage.FindOrDownloadCarDef(String("gt2"), Garage::kFindAndLoad), nullptr);
  // Counted after gt2 has been loaded, as the base for the checks below. Asking for "gt2x", which
  // has no library, must not add gt2's library again, and gt2's definition must not be listed
  // twice.
  const uint32_t libraries = world.database.GetLibraryCount();
  const size_t cars = garage.GetCars().size();
  EXPECT_EQ(garage.FindOrDownloadCarDef(String("gt2x"), Garage::kFindAndLoad), nullptr);
  EXPECT_NE(garage.FindOrDownloadCarDef(String("gt2"), Garage::kFindAndLoad), nullptr);
  EXPECT_EQ(world.database.GetLibraryCount(), libraries);
  EXPECT_EQ(garage.GetCars().size(), cars);
  // A library without the car asked for is loaded once, not on every later ask.
  WriteWholeFile(world.DiskFolder() + "/car_empty.bliborlet", garage_test::LibraryBytes("car_empty", {}));
  // The file was written after the folder was mounted, so the mount has to look again before the
  // name can be found.
  world.diskMount->Rescan();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(garage.FindOrDownloadCarDef(String("empty"), Garage::kFindAndLoad), nullptr);
  // The three asks return null because the library holds no car, and yet it is added once. If
  // loading went by the missing car instead of the loaded library, the count would rise by 3.
  EXPECT_EQ(world.database.GetLibraryCount(), libraries + 1);
  // Names that are no pack reach no file.
  EXPECT_EQ(garage.FindOrDownloadCarDef(String("../disk/car_gt2"), Garage::kFindAndDownload), nullptr);
  // This mode would start a download for a proper pack name, so an idle manager shows that the
  // name was turned away before any request.
  EXPECT_FALSE(dlc::GameDLCManager::GetInstance().IsBusy());
}

// The preload loads every library whose name holds "car_", wherever in the name, and only those.
TEST(GarageDisplay, ThePreloadLoadsEveryLibraryNamingACar) {
  GarageWorld world;
  Garage& garage = *world.garage;
  WriteWholeFile(world.DiskFolder() + "/extra_car_pack.bliborlet", garage_test::LibraryBytes("extra_car_pack", {}));
  WriteWholeFile(world.DiskFolder() + "/sounds.bliborlet", garage_test::LibraryBytes("sounds", {}));
  // Makes both new files visible: "extra_car_pack" holds "car_" in the middle of its name,
  // "sounds" does not hold it at all.
  world.diskMount->Rescan();
  garage.PreloadLibraries();
  EXPECT_NE(world.database.FindLibrary(String("car_gt2")), nullptr);
  EXPECT_NE(world.database.FindLibrary(String("extra_car_pack")), nullptr);
  EXPECT_EQ(world.database.FindLibrary(String("sounds")), nullptr);
  const uint32_t libraries = world.database.GetLibraryCount();
  garage.PreloadLibraries();
  EXPECT_EQ(world.database.GetLibraryCount(), libraries) << "no library twice";
}

// The download conversation over frames, with a paused pack source and a fake clock.
TEST(GarageDownload, ACarOnlyInThePackSourceIsDownloadedInstalledAndFound) {
  GarageWorld world;
  Garage& garage = *world.garage;
  dlc::GameDLCManager& dlc = dlc::GameDLCManager::GetInstance();
  garage.OnEnter();
  garage.SetCurrentCarDef(world.Def("CarDef_Starter"));
  world.RunFrames(20);
  // Keeps the request open, so the checks on its state and progress do not depend on how fast the
  // pack would arrive.
  dlc.SetPaused(true);
  garage.SetSelectedCarName(String("gt"));
  world.host.texts["STR_DOWNLOADING_DATA"] = "Downloading";
  garage.Update(33);  // 0 -> 1
  garage.Update(33);  // 1 -> 3
  garage.Update(33);  // first ask: the request
  EXPECT_EQ(garage.GetState(), Garage::kLookUp);
  // The pack's name is "car_" plus the car name that was asked for.
  EXPECT_EQ(garage.GetCurrentDownload(), "car_gt");
  EXPECT_TRUE(dlc.IsAssetActive(String("car_gt")));
  EXPECT_EQ(world.host.loading, "Downloading");
  ASSERT_FALSE(world.host.progress.empty());
  // The total is read from the manager because it depends on the size of the written library; the
  // done part is 0 while the source is paused.
  EXPECT_EQ(world.host.progress.back(), "0/" + std::to_string(dlc.GetPackProgress(String("car_gt")).total) +
                                            " STR_DOWNLOADING_CAR");
  // The same second: one more poll while busy, then quiet until the next second.
  garage.Update(33);
  // Taken after the one further poll of this second. The three frames that follow leave the clock
  // alone, so the number must not grow; one second later a single frame adds exactly one.
  const size_t polls = world.host.progress.size();
  for (int i = 0; i < 3; ++i) garage.Update(33);
  EXPECT_EQ(world.host.progress.size(), polls);
  world.host.now += 1;
  garage.Update(33);
  EXPECT_EQ(world.host.progress.size(), polls + 1);

  dlc.SetPaused(false);
  // Waits for the installation to end, so the frames below start from a finished pack. The clock
  // then moves on, because polls within the same second are held back.
  dlc.WaitIdle();
  world.host.now += 1;
  const States states = world.RunFrames(10);
  EXPECT_TRUE(dlc.IsPackInstalled(String("car_gt")));
  // On failure prints the states passed, which shows where the display got stuck.
  EXPECT_EQ(garage.GetState(), Garage::kIdle) << testing::PrintToString(states);
  ASSERT_NE(garage.GetSelectedCarDef(), nullptr);
  EXPECT_EQ(garage.GetSelectedCarDef()->carName, "gt");
  EXPECT_TRUE(world.host.dialogs.empty());
  EXPECT_TRUE(world.host.alerts.empty());
}

// Only the first placeholder is replaced, and a text without one is shown as it is. The need of
// this small pack appears as 1, not 0. The "|OK" at the end is the host's join of message and
// button label.
TEST(GarageDownload, NoSpaceAlertNamesTheMiBOnce) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      {"Free <Amount> MiB, then <Amount> more", "Free 1 MiB, then <Amount> more|OK"},
      {"No space left", "No space left|OK"},
  };
  for (const Case& c : cases) {
    GarageWorld world;
    Garage& garage = *world.garage;
    // With no free bytes a pack of any size is too big. The setting sits in the singleton, which
    // the world destroys at the end of each case, so it does not reach other tests.
    dlc::GameDLCManager::GetInstance().SetFreeSpaceSource([] { return int64_t{0}; });
    dlc::GameDLCManager::GetInstance().SetPaused(true);
    world.host.texts["STR_DLC_no_space"] = c.text;
    EXPECT_EQ(garage.FindOrDownloadCarDef(String("gt"), Garage::kFindAndDownload), nullptr);
    ASSERT_EQ(world.host.alerts.size(), 1u);
    EXPECT_EQ(world.host.alerts[0], c.shown);
    EXPECT_TRUE(garage.IsNoSpaceAlertShown());
    EXPECT_FALSE(dlc::GameDLCManager::GetInstance().IsAssetActive(String("car_gt"))) << "the request is dropped";
    // While it is up the loading indicator stays hidden; closing it clears the flag.
    world.host.now += 1;
    // Asks again a second later while the alert is up: no second alert, and no loading indicator
    // over the first.
    garage.FindOrDownloadCarDef(String("gt"), Garage::kFindAndDownload);
    EXPECT_TRUE(world.host.loading.empty());
    EXPECT_EQ(world.host.alerts.size(), 1u);
    // Presses the alert's button through the functor that the host kept; the flag goes down only
    // then.
    world.host.onClose->Invoke();
    EXPECT_FALSE(garage.IsNoSpaceAlertShown());
  }
}

// The no-space alert's button is the OK label of the game's language (the text manager's index
// the shell's alerts use).
TEST(GarageDownload, TheAlertsOkLabelFollowsTheGameLanguage) {
  level_test::TestApplication application;
  // The host does not override GetOkLabel, so this runs the standard host's code. One host serves
  // all cases, which shows that the language setting is read again on each call.
  garage_test::RecordingHost host;
  // The setting is a number kept as text. "10" has to be read as a whole, not by its first digit.
  const struct {
    const char* language;
    const char* label;
  } cases[] = {{"0", "OK"}, {"2", "Aceptar"}, {"10", "Tamam"}};
  for (const auto& c : cases) {
    application.SetSetting(String("language"), String(c.language));
    EXPECT_EQ(host.GetOkLabel(), String(c.label)) << "language " << c.language;
  }
}

TEST(GarageDownload, OfflineGivesOneErrorDialogAndRetryOrCancelAnswerIt) {
  GarageWorld world;
  Garage& garage = *world.garage;
  garage.OnEnter();
  garage.SetCurrentCarDef(world.Def("CarDef_Starter"));
  world.RunFrames(20);
  // Removing the pack source's folder makes the pack unreachable. It is done after the starter car
  // is shown, so there is a car to go back to on cancel.
  std::filesystem::remove_all(world.SourceFolder());
  world.host.texts = {{"STR_ERROR_DOWNLOADING", "No connection"}, {"STR_BTN_RETRY", "Retry"}, {"STR_BTN_CANCEL", "Cancel"}};
  garage.SetSelectedCarName(String("gt"));
  for (int i = 0; i < 6; ++i) {
    // Each frame gets a second of its own, so the once-a-second limit does not hide a repeated
    // dialog.
    world.host.now += 1;
    garage.Update(33);
  }
  ASSERT_EQ(world.host.dialogs.size(), 1u) << "no second dialog while one is up";
  EXPECT_EQ(world.host.dialogs[0], "No connection|Retry|Cancel");
  EXPECT_TRUE(garage.IsDownloadErrorShown());

  // The clock started at 1000 and has moved 6 seconds, so the retry falls at 1006. The loop ends
  // at 1036, still within 30 seconds and without a dialog; at 1037 the error may show again.
  world.host.onRetry->Invoke();
  EXPECT_FALSE(garage.IsDownloadErrorShown());
  // Within 30 seconds of the retry no dialog, even offline; after them, one.
  for (int i = 0; i < 30; ++i) {
    world.host.now += 1;
    garage.Update(33);
  }
  EXPECT_EQ(world.host.dialogs.size(), 1u);
  world.host.now += 1;
  garage.Update(33);
  garage.Update(33);
  ASSERT_EQ(world.host.dialogs.size(), 2u);

  // Cleared so that the list compared below holds the cancel's calls alone, in their order: first
  // the refresh, then the buttons.
  world.host.calls.clear();
  world.host.onCancel->Invoke();
  EXPECT_EQ(garage.GetRequestedCarName(), "CarDef_Starter") << "back to the car shown before";
  EXPECT_EQ(garage.GetState(), Garage::kIdle);
  EXPECT_EQ(world.host.calls, (std::vector<std::string>{"MainMenu:Main/root RefreshGarage",
                                                        "MainMenu:Main/root ActivateGarageButtons"}));
  // Cancel only puts the old name back as the request; the frames here carry it out.
  world.RunFrames(20);
  EXPECT_EQ(garage.GetSelectedCarDef(), world.Def("CarDef_Starter"));
}

// Pointers are compared rather than names: the same address shows that the waiting car itself was
// put on display, not a new one of the same kind.
TEST(GarageBrowse, SteppingReusesTheCachedNeighboursWithoutBuilding) {
  GarageWorld world;
  Garage& garage = *world.garage;
  garage.OnEnter();
  garage.SetBrowseList({String("starter"), String("gt2"), String("truck")});
  // Shows a car by name, checks that it is the one on display and returns it. With no car shown
  // the name compared is empty, so the check fails without a crash there.
  auto show = [&](const char* car) {
    garage.SetSelectedCarName(String(car));
    world.RunFrames(20);
    auto* shown = static_cast<FakeCar*>(garage.GetDisplayedCar());
    EXPECT_EQ(shown != nullptr ? shown->def->carName.ToStdString() : "", car);
    return shown;
  };
  RacerEntity* starter = show("starter");
  // The libraries pass (group 0) loaded gt2 from disk; its car waits hidden in the next slot.
  ASSERT_NE(garage.GetNextCar(), nullptr);
  EXPECT_EQ(static_cast<FakeCar*>(garage.GetNextCar())->def->carName, "gt2");
  EXPECT_FALSE(garage_test::IsShown(garage.GetNextCar()));
  RacerEntity* gt2 = garage.GetNextCar();

  EXPECT_EQ(show("gt2"), gt2) << "forward takes the cached next car";
  // The car just left becomes the previous neighbour: hidden but not deleted, ready for a step
  // back.
  EXPECT_EQ(garage.GetPreviousCar(), starter);
  EXPECT_FALSE(garage_test::IsShown(starter));
  EXPECT_EQ(world.level.GetFocusedCar(), gt2);
  RacerEntity* truck = garage.GetNextCar();
  ASSERT_NE(truck, nullptr);
  EXPECT_EQ(show("truck"), truck);
  EXPECT_EQ(show("gt2"), gt2) << "back takes the cached previous car";
  EXPECT_EQ(show("starter"), starter);
  // Five cars are shown but three are built: the starter on request, gt2 as its next neighbour and
  // the truck as gt2's. The walk back builds nothing, even for the starter, which lay two steps
  // away from the truck.
  EXPECT_EQ(world.builder.setups, 3) << "each car built once, as a neighbour or the first shown";
  EXPECT_EQ(world.builder.created, 3);
  const int32_t none = TaskMgr::kGroupMainPreload, next = TaskMgr::kGroupTextureLoad, previous = TaskMgr::kGroupFontCache;
  // The groups fit the five shows, each opening with the main group: the starter and gt2 add a
  // next car, the truck ends the list and adds none, the second gt2 adds a previous car, and the
  // starter adds nothing new.
  EXPECT_EQ(garage.GetSubmittedGroups(), (std::vector<int32_t>{none, next, none, next, none, none, previous, none}));
}

// The my-cars screen lists its cars by entity name: the shown car is found in that list too, and its
// neighbour waits in the cache.
TEST(GarageBrowse, AListOfEntityNamesKeepsTheNeighboursWarm) {
  GarageWorld world;
  Garage& garage = *world.garage;
  garage.OnEnter();
  // The third name is the entity in the disk library car_gt2, which is not loaded when the list is
  // set.
  garage.SetBrowseList({String("CarDef_Starter"), String("CarDef_Truck"), String("CarDef_gt2")});
  garage.SetSelectedCarName(String("CarDef_Starter"));
  world.RunFrames(20);
  ASSERT_NE(garage.GetDisplayedCar(), nullptr);
  ASSERT_NE(garage.GetNextCar(), nullptr) << "the next car of the list is built";
  RacerEntity* truck = garage.GetNextCar();
  // The neighbour is compared by definition, because the list names the entity and not the car.
  EXPECT_EQ(static_cast<FakeCar*>(truck)->def, world.Def("CarDef_Truck"));
  garage.SetSelectedCarName(String("CarDef_Truck"));
  world.RunFrames(20);
  EXPECT_EQ(garage.GetDisplayedCar(), truck) << "and shown without building again";
  EXPECT_EQ(world.builder.setups, 3) << "the starter, the truck, and the truck's next car";
}

TEST(GarageBrowse, ClearDisplayDeletesEveryCarAndTheLevelForgetsTheFocus) {
  GarageWorld world;
  Garage& garage = *world.garage;
  garage.OnEnter();
  garage.SetBrowseList({String("starter"), String("gt2")});
  garage.SetSelectedCarName(String("starter"));
  world.RunFrames(20);
  ASSERT_NE(world.level.GetFocusedCar(), nullptr);
  EXPECT_EQ(world.level.GetGarageCar(), garage.GetDisplayedCar()) << "the level mirrors the shown car";
  // Taken before the clearing, and it includes the hidden neighbour, so both cars must be
  // destroyed and not just the shown one.
  const int32_t made = world.builder.created;
  garage.ClearDisplay();
  EXPECT_EQ(world.builder.destroyed, made);
  EXPECT_EQ(garage.GetDisplayedCar(), nullptr);
  EXPECT_EQ(garage.GetNextCar(), nullptr);
  // The level keeps plain pointers to the car; they have to be null by now, or they would point to
  // a deleted object.
  EXPECT_EQ(world.level.GetFocusedCar(), nullptr);
  EXPECT_EQ(world.level.GetGarageCar(), nullptr) << "a deleted car is no longer mirrored";
}

// The purchase over frames: with and without the movie, cut short by a touch, and SetState(0)
// during it ending on the direct camera.
TEST(GaragePurchase, StatesEightToTen) {
  struct Case {
    bool movie;
    bool touch;
    bool stateZero;
    const char* camera;
    const char* why;
  } cases[] = {
      {true, false, false, "CameraGarageDealer", "the movie plays to its end"},
      {true, true, false, "CameraGarageDealer", "a touch end finishes it"},
      {true, false, true, "CameraGarageDirect", "SetState(0) during it asks for the direct camera"},
      {false, false, false, "CameraGarageDealer", "without the movie the menu comes back at once"},
  };
  for (const Case& c : cases) {
    // Sets the first option, purchaseMovie; the boss option keeps its default of false.
    GarageWorld world(garage_test::GarageOptions{c.movie});
    Garage& garage = *world.garage;
    garage.OnEnter();
    garage.SetSelectedCarName(String("starter"));
    world.RunFrames(20);
    garage.SetState(Garage::kPurchase);
    garage.Update(33);
    // Without the movie the purchase may be over after this one frame, so the checks made during
    // play apply only when there is a movie.
    if (c.movie) {
      EXPECT_FALSE(world.host.menuVisible) << c.why;
    }
    if (c.movie) {
      EXPECT_EQ(garage.GetState(), Garage::kPurchasePlaying) << c.why;
      EXPECT_EQ(world.SlotCamera(), world.Camera("Garage_Purchase_Camera")->GetController()) << c.why;
      garage.Update(33);
      EXPECT_EQ(garage.GetState(), Garage::kPurchasePlaying) << c.why;
      // Asking for idle during the movie does not stop it: the state stays as it is, and the wish
      // shows only at the end, when the direct camera is chosen instead of the dealer's.
      if (c.stateZero) garage.SetState(Garage::kIdle);
      EXPECT_EQ(garage.GetState(), Garage::kPurchasePlaying) << c.why;
      if (c.touch) {
        garage.OnInput({garage_test::FakeTouch(1, 4)});
      } else {
        // Marks the movie's clock as finished by hand instead of running its full length.
        world.database.FindMovieByName(String("Garage_Purchase_Movie"))->GetClock().finished = 1;
      }
    }
    world.RunFrames(5);
    EXPECT_EQ(garage.GetState(), Garage::kIdle) << c.why;
    EXPECT_TRUE(world.host.menuVisible) << c.why;
    EXPECT_EQ(world.SlotCamera(), world.Camera(c.camera)->GetController()) << c.why;
    // The exit event must be the last call in each case, after the menu and the camera are back.
    EXPECT_EQ(world.host.calls.back(), "event exitBuyCarAnimation") << c.why;
  }
}

// The truck is the one car of the level written with BigCar true, so its cameras carry the "_Big"
// ending.
TEST(GarageCameras, BigCarsUseTheBigCameras) {
  for (const char* car : {"starter", "truck"}) {
    GarageWorld world;
    Garage& garage = *world.garage;
    garage.OnEnter();
    garage.SetSelectedCarName(String(car));
    world.RunFrames(20);
    const std::string suffix = std::string(car) == "truck" ? "_Big" : "";
    garage.OnEnterCustomizeScreen();
    EXPECT_EQ(world.SlotCamera(), world.Camera(("CameraGarageCustomization" + suffix).c_str())->GetController()) << car;
    EXPECT_EQ(world.host.movieKey, Garage::kGarageMovieKey);
    garage.EnterFreeCameraGarage();
    // The free camera takes the menu slot with the next frame, not with the call before it.
    garage.Update(33);
    EXPECT_NE(garage.GetFreeCamera(), nullptr);
    EXPECT_EQ(world.SlotCamera(), static_cast<kovo::CameraController*>(garage.GetFreeCamera()));
    // Leaves the free camera while the customize screen is still open, so the view goes back to
    // that screen's camera. After the screen is closed, the same call below ends on the dealer
    // camera.
    garage.ExitFreeCameraGarage();
    EXPECT_EQ(world.SlotCamera(), world.Camera(("CameraGarageCustomization" + suffix).c_str())->GetController()) << car;
    garage.OnExitCustomizeScreen();
    garage.ExitFreeCameraGarage();
    EXPECT_EQ(world.SlotCamera(), world.Camera(("CameraGarageDealer" + suffix).c_str())->GetController()) << car;
  }
}

TEST(GarageCameras, FreeCameraFromTheMainMenuOnlyWhenIdle) {
  GarageWorld world;
  Garage& garage = *world.garage;
  garage.OnEnter();
  garage.SetSelectedCarName(String("starter"));
  world.RunFrames(20);
  // Puts the garage in the middle of a look-up. The refused call must return false and also leave
  // this state alone, or the look-up would be lost.
  garage.SetState(Garage::kLookUp);
  EXPECT_FALSE(garage.EnterFreeCameraMainMenu());
  EXPECT_EQ(garage.GetState(), Garage::kLookUp);
  world.RunFrames(20);
  EXPECT_TRUE(garage.EnterFreeCameraMainMenu());
  EXPECT_EQ(garage.GetState(), Garage::kOpenFreeCamera);
  // Leaves before a frame has handled the open state; a single frame must still bring the garage
  // back to idle.
  garage.ExitFreeCameraMainMenu();
  garage.Update(33);
  EXPECT_EQ(garage.GetState(), Garage::kIdle);
}

}  // namespace
}  // namespace kovo::cars

namespace kovo::cars {
namespace {

// The preload jobs on the task manager's workers while the main thread switches cars, clears the
// display and finally deletes the garage with jobs still queued: run under ThreadSanitizer too.
TEST(GarageThreads, PreloadsOnWorkersWhileTheMainThreadSwitchesCars) {
  // Declared before the world and so destroyed after it: the workers are still there when the
  // garage shuts down with jobs waiting.
  TaskMgr tasks;
  tasks.Start();
  GarageWorld world;
  for (const char* car : {"starter", "truck", "gt2"}) {
    // The names match the Model fields of the three cars, so the preload jobs have real files to
    // read while the main thread goes on.
    WriteWholeFile(world.DiskFolder() + "/" + car + ".mdl", std::string(200000, 'm'));
  }
  world.diskMount->Rescan();
  Garage& garage = *world.garage;
  garage.OnEnter();
  garage.SetBrowseList({String("starter"), String("gt2"), String("truck")});
  // Mixes steps to a direct neighbour with jumps over gt2 in both directions, so cached cars are
  // used, replaced and dropped while jobs may still be running.
  const char* order[] = {"starter", "gt2", "truck", "gt2", "starter", "truck", "starter"};
  for (int round = 0; round < 3; ++round) {
    for (const char* car : order) {
      garage.SetSelectedCarName(String(car));
      world.RunFrames(20);
      ASSERT_NE(garage.GetDisplayedCar(), nullptr);
      EXPECT_EQ(static_cast<garage_test::FakeCar*>(garage.GetDisplayedCar())->def->carName, car);
    }
    garage.ClearDisplay();
    // Clearing deletes the cars, so no preload may still be running when it returns. Equal counts
    // show that neighbours built along the way were deleted as well.
    EXPECT_FALSE(garage.HasRunningPreloads());
    EXPECT_EQ(world.builder.created, world.builder.destroyed);
  }
  // Fills the display and its neighbours once more, so the garage is deleted with cars present
  // rather than right after a clearing.
  garage.SetSelectedCarName(String("gt2"));
  world.RunFrames(20);
  world.garage.reset();
  // The counters live in the world's builder, which outlives the garage, so they can still be read
  // here.
  EXPECT_EQ(world.builder.created, world.builder.destroyed);
}

TEST(GarageThreads, WarmingReadsTheModelFileOnAWorker) {
  TaskMgr tasks;
  tasks.Start();
  GarageWorld world;
  WriteWholeFile(world.DiskFolder() + "/starter.mdl", "model bytes");
  world.diskMount->Rescan();
  // The path is relative to the mounted folder. A missing file and an empty name both give false,
  // so a car without a model file is an ordinary result and not an error.
  EXPECT_TRUE(WarmModelFile(String("starter.mdl")));
  EXPECT_FALSE(WarmModelFile(String("missing.mdl")));
  EXPECT_FALSE(WarmModelFile(String()));
}

}  // namespace
}  // namespace kovo::cars
