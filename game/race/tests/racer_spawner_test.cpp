/*
 * Checks how a race's cars are spawned from a request: the definition, paint and name each car
 * gets, who owns it, and what remains after a clear. The spawner makes and destroys cars through a
 * hooks object; one kind of hooks records calls and hands out light test cars, the other makes
 * real drawn cars. A case typically runs Enable, SpawnRace, checks, then Clear. The level's
 * focused car is shared state: a car left in focus is taken over as the next player's car. The
 * last cases check drawing options and the sound player without a race.
 */
#include "game/race/racer_spawner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/ext/shape_def.h"
#include "engine/scene/model.h"
#include "engine/scene/model_base.h"
#include "engine/scene/model_mgr.h"
#include "game/app/performance_settings.h"
#include "game/cars/boss_input.h"
#include "game/cars/car_def_entity.h"
#include "game/cars/car_sound_set.h"
#include "game/cars/car_visual_def.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/tests/car_model_fixture.h"
#include "game/race/race_car_sounds.h"
#include "game/race/race_set_pieces.h"
#include "game/race/tests/race_fixture.h"

namespace race_test {
namespace {

using kovo::cars::CarDefEntity;
using kovo::cars::CarVisualDef;

// A car definition with named paints, made by the test.
struct Definition {
  // The paints are owned by visuals, and def.visualDefs only points at them in the same order.
  // That order matters, as the paint cycle and the random draw both pick by index.
  Definition(const char* name, const char* carName, const std::vector<std::string>& paints) : def(nullptr) {
    def.SetName(kovo::String(name));
    def.carName = kovo::String(carName);
    for (const std::string& paint : paints) {
      auto visual = std::make_unique<CarVisualDef>(nullptr);
      visual->SetName(kovo::String(paint.c_str()));
      def.visualDefs.push_back(visual.get());
      visuals.push_back(std::move(visual));
    }
  }
  // Members are destroyed in reverse order, so visuals frees the paints before def goes. Emptying
  // the list first keeps def from holding pointers to freed paints.
  ~Definition() { def.visualDefs.clear(); }
  CarDefEntity def;
  std::vector<std::unique_ptr<CarVisualDef>> visuals;
};

// The spawner's outside calls over the fake track: cars are the track's test cars, named and
// painted as asked; every made and destroyed car is recorded.
class RecordingSpawnerHooks : public RacerSpawner::Hooks {
 public:
  explicit RecordingSpawnerHooks(RaceFixture& fixture) : f(fixture) {}
  // The tests' boss and try-out cars are looked up here, by the name in carName ("Brute", "Mono").
  // Null means no such car, and the spawner must then leave that car out.
  CarDefEntity* FindCarDefByCarName(const kovo::String& carName) override {
    for (Definition* d : definitions) {
      if (d->def.carName == carName) return &d->def;
    }
    return nullptr;
  }
  // The profile's car is looked up here, by the definition's own name ("playerDef") and not its
  // car name. Swapping the two lookups would make the requests in these tests find nothing.
  CarDefEntity* FindCarDefByEntityName(const kovo::String& name) override {
    for (Definition* d : definitions) {
      if (d->def.GetName() == name) return &d->def;
    }
    return nullptr;
  }
  // Ownership passes to the caller as a raw pointer, and DestroyCar has to get it back. The paint
  // is only written to the record, not put on the car, so the tests check paints through made.
  CarEntity* CreateCar(const CarDefEntity* definition, const kovo::String& name, const kovo::String& paint) override {
    if (!carClass) return nullptr;
    TestCar* car = f.track.MakeCar(4).release();
    car->SetName(name);
    // One entry reads "name definition paint", for example "%Racer0 playerDef blue". An empty
    // paint would leave a trailing space.
    made.push_back(std::string(name.c_str()) + " " + definition->GetName().c_str() + " " + paint.c_str());
    live.push_back(car);
    return car;
  }
  // The car must be one that CreateCar returned and that is still in live, because erase needs
  // find to hit. The name is copied before the delete, as it belongs to the car.
  void DestroyCar(CarEntity* car) override {
    destroyed.push_back(car->GetName().c_str());
    live.erase(std::find(live.begin(), live.end(), car));
    delete car;
  }
  bool AttachBossDecoration(CarEntity* car) override {
    decorated.push_back(car->GetName().c_str());
    return true;
  }
  void StartNitroObjective(CarEntity* car) override { nitro.push_back(car->GetName().c_str()); }
  void OnRaceSpawned() override { ++raceSpawns; }
  // Walks through randoms and starts over at its end, so a test with two values can serve more
  // than two draws. With no values set each draw is 0.
  int32_t Random() override { return randoms.empty() ? 0 : randoms[randomIndex++ % randoms.size()]; }

  RaceFixture& f;
  std::vector<Definition*> definitions;
  // Set to false to make CreateCar fail although the definition was found.
  bool carClass = true;
  std::vector<std::string> made, destroyed, decorated, nitro;
  // Cars made and not yet destroyed. Its size shows whether each car was handed back exactly once,
  // which the made and destroyed lists show only when compared.
  std::vector<CarEntity*> live;
  std::vector<int32_t> randoms;
  size_t randomIndex = 0;
  int raceSpawns = 0;
};

class RacerSpawnerTest : public ::testing::Test {
 protected:
  // The hooks, level and race manager are set before a test can call Enable or SpawnRace. The
  // hooks' definition list points at this fixture's own members and owns none of them.
  RacerSpawnerTest() : hooks(f) {
    spawner.SetHooks(&hooks);
    spawner.SetLevel(&f.track.level);
    spawner.SetRaceManager(f.manager.get());
    hooks.definitions = {&player, &boss, &single, &bare};
  }
  // Clear hands the spawner's cars back through the hooks, so it has to run while hooks and f are
  // still alive. The focus is dropped too, so the level holds no car as it goes down.
  ~RacerSpawnerTest() override {
    spawner.Clear();
    f.track.level.SetFocusedCar(nullptr);
  }

  // The order of these members counts: hooks keeps a reference to f, and spawner keeps pointers to
  // hooks and to parts of f. Declared last, spawner is destroyed first.
  RaceFixture f;
  Definition player{"playerDef", "Falcon", {"red", "blue", "green"}};
  Definition boss{"bossDef", "Brute", {"black", "white", "gold"}};
  Definition single{"singleDef", "Mono", {"grey"}};
  Definition bare{"bareDef", "Bare", {}};
  RecordingSpawnerHooks hooks;
  RacerSpawner spawner;
};

// Follows one full race: a spawner not yet enabled ignores the request, an enabled one spawns
// player then boss, and Clear undoes the registration with the race manager as well as the
// entries.
TEST_F(RacerSpawnerTest, SpawnsPlayerThenBossWithNamesAndPaints) {
  RaceSpawnRequest request;
  request.profileCar = kovo::String("playerDef");
  request.profilePaint = kovo::String("blue");
  request.bossCar = kovo::String("Brute");
  spawner.SpawnRace(request);
  EXPECT_TRUE(hooks.made.empty()) << "nothing while disabled";

  spawner.Enable();
  spawner.SpawnRace(request);
  // The profile's "blue" is taken as asked, while the request names no boss paint, so the boss
  // gets "black", the first of its definition's cycle. "Brute" found bossDef by its car name.
  EXPECT_EQ(hooks.made, (std::vector<std::string>{"%Racer0 playerDef blue", "%Racer1 bossDef black"}));
  EXPECT_EQ(hooks.decorated, (std::vector<std::string>{"%Racer1"}));
  ASSERT_EQ(spawner.GetEntryCount(), 2u);
  EXPECT_EQ(spawner.GetNameCounter(), 2u);
  EXPECT_EQ(spawner.GetEntryCar(2), nullptr) << "the index equal to the count";
  CarEntity* playerCar = spawner.GetPlayerCar();
  ASSERT_NE(playerCar, nullptr);
  EXPECT_EQ(spawner.GetEntryCar(0), playerCar);
  EXPECT_EQ(f.track.level.GetFocusedCar(), playerCar);
  EXPECT_EQ(spawner.FindController(playerCar), RacerSpawner::GetPlayerController());
  EXPECT_EQ(spawner.FindController(spawner.GetEntryCar(1)), RacerSpawner::GetBossController());
  EXPECT_EQ(spawner.GetPlayerGridSpot(), nullptr);
  EXPECT_EQ(hooks.raceSpawns, 1);
  // The player is the first racer, the boss the second.
  ASSERT_EQ(f.manager->GetRacerCount(), 2u);
  EXPECT_EQ(f.manager->GetPlayerCar(), playerCar);
  EXPECT_EQ(f.manager->GetRacer(1)->car, spawner.GetEntryCar(1));
  // And the duel's and chase's cars.
  EXPECT_EQ(f.manager->GetSetPieces().GetPlayerCar(), playerCar);
  EXPECT_EQ(f.manager->GetBossCar(), spawner.GetEntryCar(1));
  // Clear destroys both cars, so the race manager and its set pieces must let go of them here, or
  // they would keep pointers to deleted cars.
  spawner.Clear();
  EXPECT_EQ(f.manager->GetSetPieces().GetPlayerCar(), nullptr);
  EXPECT_EQ(f.manager->GetBossCar(), nullptr);

  // A cleared spawner names its cars from "%Racer0" again.
  hooks.made.clear();
  spawner.Enable();
  spawner.SpawnRace(request);
  EXPECT_EQ(hooks.made, (std::vector<std::string>{"%Racer0 playerDef blue", "%Racer1 bossDef black"}));
}

TEST_F(RacerSpawnerTest, PaintCycleAvoidsTheGivenPaint) {
  spawner.Enable();
  const struct {
    Definition* definition;
    const char* avoid;
    const char* expected;
  } rows[] = {
      {&boss, "white", "black"},  // cursor 0
      {&boss, "white", "gold"},   // cursor 1 is the avoided paint: the next one
      {&boss, "", "black"},       // the cycle wraps
      {&single, "grey", "grey"},  // a single paint is given even when avoided
      {&single, "", "grey"},
      {&bare, "red", ""},         // no paints: an empty name, no division
  };
  // The rows depend on their order: the spawner keeps a cursor for a definition between calls. For
  // the boss, black is index 0, white 1 and gold 2; the second call skips 1 and gives 2, so the
  // third starts again at 0.
  for (const auto& row : rows) {
    EXPECT_EQ(std::string(spawner.NextVisual(&row.definition->def, kovo::String(row.avoid)).c_str()), row.expected)
        << row.definition->def.GetName().c_str() << " " << row.avoid;
  }
  // A definition that lost paints since its cursor was stored stays in range.
  boss.def.visualDefs.pop_back();
  // Only "black" is left now, while the last boss row gave index 0 and moved the cursor on to 1.
  // The stored cursor has to be brought back into the new count of 1 before it is used as an
  // index.
  boss.def.visualDefs.pop_back();
  EXPECT_EQ(std::string(spawner.NextVisual(&boss.def, kovo::String()).c_str()), "black");
}

// Shows that the area name is matched without regard to case, and that the random draw replaces
// the profile's paint for the player alone.
TEST_F(RacerSpawnerTest, DailyRunDrawsThePlayersPaintButNotTheBosses) {
  spawner.Enable();
  // The second 7 is there for the boss: had its paint been drawn too, 7 mod 3 = 1 would have given
  // "white" instead of the expected "black".
  hooks.randoms = {7, 7};
  RaceSpawnRequest request;
  request.profileCar = kovo::String("playerDef");
  request.profilePaint = kovo::String("red");
  request.bossCar = kovo::String("Brute");
  request.area = kovo::String("daily RUN");
  spawner.SpawnRace(request);
  // 7 mod 3 = 1 for the player; the boss still takes its cycle's first paint.
  EXPECT_EQ(hooks.made, (std::vector<std::string>{"%Racer0 playerDef blue", "%Racer1 bossDef black"}));

  // A definition without paints keeps the profile's paint.
  spawner.Clear();
  spawner.Enable();
  // This definition has no paints, so a draw by remainder would divide by zero. The profile's
  // "red" has to come through untouched, even though the definition does not list it.
  request.profileCar = kovo::String("bareDef");
  request.bossCar = kovo::String();
  hooks.made.clear();
  spawner.SpawnRace(request);
  EXPECT_EQ(hooks.made, (std::vector<std::string>{"%Racer0 bareDef red"})) << "the cleared spawner counts from 0";
}

TEST_F(RacerSpawnerTest, ReusedGarageCarKeepsItsNameAndOwner) {
  auto garageCar = f.track.MakeCar(4);
  garageCar->SetName(kovo::String("garage"));
  // A car in focus on the level when the race spawns is what makes the spawner take it over
  // instead of asking the hooks for a new one.
  f.track.level.SetFocusedCar(garageCar.get());
  spawner.Enable();
  RaceSpawnRequest request;
  request.profileCar = kovo::String("playerDef");
  request.bossCar = kovo::String("Brute");
  spawner.SpawnRace(request);
  EXPECT_EQ(spawner.GetPlayerCar(), garageCar.get());
  // A name is used up only by a car the spawner makes. The garage car keeps "garage", so "%Racer0"
  // goes to the boss, although the boss is the second entry.
  EXPECT_EQ(hooks.made, (std::vector<std::string>{"%Racer0 bossDef black"})) << "the counter did not advance";
  EXPECT_FALSE(spawner.GetEntry(0)->ownsCar);
  // Clear removes both entries but destroys only cars whose entry has ownsCar set. It also leaves
  // the focus alone here, since the focused car lives on.
  spawner.Clear();
  EXPECT_EQ(hooks.destroyed, (std::vector<std::string>{"%Racer0"})) << "only the spawner's own car goes";
  EXPECT_EQ(f.track.level.GetFocusedCar(), garageCar.get()) << "the garage car keeps the focus";
  EXPECT_EQ(f.manager->GetRacerCount(), 0u);
  EXPECT_EQ(RacerSpawner::GetPlayerController(), nullptr) << "no pointer to a deleted controller";
  EXPECT_EQ(RacerSpawner::GetBossController(), nullptr);
  // The garage car is a local and is deleted when this test returns, before the fixture's
  // destructor runs, so the level must forget it here.
  f.track.level.SetFocusedCar(nullptr);
}

// The spawned player's car takes its definition's lane-change spans (without them a swipe
// starts no lane change), as a new car and as the garage's car taken over; with them its lane
// change runs to the next lane.
TEST_F(RacerSpawnerTest, TheSpawnedCarTakesItsDefinitionsLaneChangeSpans) {
  // The drifting span differs from the normal one, so the check for 12 below would fail if the two
  // were mixed up.
  player.def.laneChangeMeters = 12.0f;
  player.def.driftingLaneChangeMeters = 6.0f;
  player.def.percentageDriftingSwipeMeters = 0.5f;
  struct Row {
    const char* why;
    bool garageCar;
    // Direction 0 goes to the next lower lane number and 1 to the next higher: from lane 4 that is
    // 3 or 5.
    int32_t direction;
    int32_t lane;
  } rows[] = {{"a new car to the left", false, 0, 3},
              {"a new car to the right", false, 1, 5},
              {"the garage's car to the left", true, 0, 3}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    std::unique_ptr<TestCar> garageCar;
    if (row.garageCar) {
      garageCar = f.track.MakeCar(4);
      f.track.level.SetFocusedCar(garageCar.get());
    }
    spawner.Enable();
    RaceSpawnRequest request;
    request.profileCar = kovo::String("playerDef");
    spawner.SpawnRace(request);
    // The cast holds because the player's car is a TestCar either way, made by the hooks or by
    // MakeCar above.
    auto* car = static_cast<TestCar*>(spawner.GetPlayerCar());
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car == garageCar.get(), row.garageCar);
    EXPECT_FLOAT_EQ(car->GetLaneChangeSpan(), 12.0f);
    car->SetAge(100000);
    ASSERT_EQ(car->GetTrackPosition().lane, 4);
    EXPECT_TRUE(car->ChangeLane(row.direction, car->GetLaneChangeSpan(), false));
    EXPECT_EQ(car->GetTargetPosition().lane, row.lane);
    spawner.Clear();
    // Must come before the end of the loop body, where garageCar is deleted. Clear does not drop
    // the focus from a car the spawner does not own.
    f.track.level.SetFocusedCar(nullptr);
  }
}

// Guards the ownership of cars and controllers over repeated races, where a stale pointer from an
// earlier race would be deleted again or left in focus.
TEST_F(RacerSpawnerTest, RespawnAfterClearDeletesNothingTwice) {
  RaceSpawnRequest request;
  request.profileCar = kovo::String("playerDef");
  request.bossCar = kovo::String("Brute");
  for (int race = 0; race < 3; ++race) {
    spawner.Enable();
    spawner.SpawnRace(request);
    ASSERT_EQ(spawner.GetEntryCount(), 2u);
    spawner.Clear();
    EXPECT_EQ(f.track.level.GetFocusedCar(), nullptr) << "no focus on a destroyed car";
  }
  // A second spawn without a clear deletes the previous controllers only when no entry owns them.
  spawner.Enable();
  spawner.SpawnRace(request);
  // The first spawn makes two cars. The second finds the player's car still in focus and reuses
  // it, making only a boss: four entries over three cars. The second player entry must not own the
  // shared car, or the fixture's Clear would destroy it twice.
  spawner.SpawnRace(request);
  EXPECT_EQ(spawner.GetEntryCount(), 4u);
  EXPECT_EQ(hooks.live.size(), 3u) << "the second player spawn reuses the focused car";
}

TEST_F(RacerSpawnerTest, MissingDefinitionsSpawnNothing) {
  spawner.Enable();
  // A try-out car, when named, replaces the profile's car, and an unknown one does not fall back
  // to it: "Nope" gives no entry although playerDef exists. An unknown boss costs only the boss,
  // so one entry stays.
  const struct {
    const char* name;
    const char* carTry;
    const char* profileCar;
    const char* bossCar;
    bool carClass;
    uint32_t entries;
  } rows[] = {
      {"carTryNamesNoCar", "Nope", "playerDef", "", true, 0},
      {"profileCarMissing", "", "gone", "", true, 0},
      {"bossCarMissing", "", "playerDef", "Nope", true, 1},
      {"noCarClass", "", "playerDef", "Brute", false, 0},
      {"carTryFound", "Mono", "playerDef", "", true, 1},
  };
  for (const auto& row : rows) {
    // Removes what the row before left behind, so that the entry count and the controllers checked
    // below belong to this row alone.
    spawner.Clear();
    spawner.Enable();
    hooks.carClass = row.carClass;
    RaceSpawnRequest request;
    request.carTry = kovo::String(row.carTry);
    request.profileCar = kovo::String(row.profileCar);
    request.bossCar = kovo::String(row.bossCar);
    spawner.SpawnRace(request);
    EXPECT_EQ(spawner.GetEntryCount(), row.entries) << row.name;
    EXPECT_EQ(spawner.GetPlayerCar() != nullptr, row.entries > 0) << row.name;
    if (spawner.GetPlayerCar() == nullptr) {
      // The controller accessors are static and outlive a race, so a failed spawn must leave them
      // null and not pointing at a controller of an earlier row.
      EXPECT_EQ(RacerSpawner::GetPlayerController(), nullptr) << row.name;
    }
    if (row.entries < 2) {
      EXPECT_EQ(RacerSpawner::GetBossController(), nullptr) << row.name;
    }
    f.track.level.SetFocusedCar(nullptr);
  }
}

TEST_F(RacerSpawnerTest, NitroObjectiveFillsThePlayersTank) {
  spawner.Enable();
  RaceSpawnRequest request;
  request.profileCar = kovo::String("playerDef");
  request.nitroObjective = true;
  std::vector<std::string> order;
  // The callback notes how many nitro objectives had started at the moment it ran. Reading the
  // count inside it, and not after the spawn, is what proves the order.
  spawner.SpawnRace(request, [&] { order.push_back("track with " + std::to_string(hooks.nitro.size()) + " nitro"); });
  EXPECT_EQ(hooks.nitro, (std::vector<std::string>{"%Racer0"}));
  EXPECT_EQ(order, std::vector<std::string>{"track with 0 nitro"}) << "the track starts before the nitro";
  // AddEntry refuses a null car even with a valid controller, and after the clear below it refuses
  // a missing controller too. An entry therefore has both.
  EXPECT_FALSE(spawner.AddEntry(nullptr, RacerSpawner::GetPlayerController(), false));
  spawner.Clear();
  EXPECT_FALSE(spawner.AddEntry(spawner.GetPlayerCar(), nullptr, false));
}

}  // namespace
// The default set-up on real drawn cars: the player's car gets its sound, sensors and pulse, every
// car the race set-up and a running engine; the drawn cars' sound player is the spawner's.
class DrawnCarHooks : public RacerSpawner::Hooks {
 public:
  explicit DrawnCarHooks(RaceFixture& fixture) : f(fixture) {}
  CarDefEntity* FindCarDefByCarName(const kovo::String&) override { return f.track.carDef; }
  // Only the profile's car comes through this lookup, so setting playerDef changes the player's
  // definition while a boss still gets the track's.
  CarDefEntity* FindCarDefByEntityName(const kovo::String&) override { return playerDef != nullptr ? playerDef : f.track.carDef; }
  CarEntity* CreateCar(const CarDefEntity*, const kovo::String& name, const kovo::String&) override {
    ++made;
    // The caller takes ownership, and DestroyCar deletes the car. The made and destroyed counts
    // are how the tests see whether a car was given back.
    auto* car = new kovo::cars::CarVisualEntity(nullptr);
    car->SetName(name);
    car->SetPosition({kovo::cars::test::FakeTrack::LaneX(4), -10.0f, kovo::cars::test::FakeTrack::kRestHeight});
    return car;
  }
  void DestroyCar(CarEntity* car) override {
    ++destroyed;
    delete car;
  }
  // The same chassis shape serves whatever definition is asked for. It stays the track's, so the
  // caller must not delete it.
  const kovo::physics::ShapeDef* FindChassisShape(const CarDefEntity*) override { return &f.track.chassisShape; }
  RaceFixture& f;
  CarDefEntity* playerDef = nullptr;
  int made = 0, destroyed = 0;
};

// The spawner on the fixture's level and race manager, making its cars through hooks.
void Attach(RacerSpawner& spawner, DrawnCarHooks& hooks, RaceFixture& f) {
  // The spawner works through these pointers until its last Clear, so hooks and f must outlive it.
  // The tests declare the spawner after both for that reason.
  spawner.SetHooks(&hooks);
  spawner.SetLevel(&f.track.level);
  spawner.SetRaceManager(f.manager.get());
}

TEST(RacerSpawnerDrawnCars, TheDefaultSetUpReadiesEachCarForTheRace) {
  kovo::cars::test::CarModelFolder models;
  RaceFixture f;
  DrawnCarHooks hooks(f);
  RacerSpawner spawner;
  ASSERT_NE(kovo::cars::CarSoundPlayer::Get(), nullptr) << "the spawner installed the cars' sound player";
  Attach(spawner, hooks, f);
  spawner.Enable();
  RaceSpawnRequest request;
  request.profileCar = kovo::String("car");
  request.bossCar = kovo::String("car");
  spawner.SpawnRace(request);
  ASSERT_EQ(spawner.GetEntryCount(), 2u);
  struct Expected {
    const char* why;
    bool player;
  } rows[] = {{"the player's car", true}, {"the boss's car", false}};
  // Entry 0 is the player and entry 1 the boss, matching rows. Sound, sensors and pulse belong to
  // the player alone, while the physics bodies and the running engine are expected on both.
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(rows[i].why);
    auto* car = dynamic_cast<kovo::cars::CarVisualEntity*>(spawner.GetEntryCar(i));
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->IsPlayer(), rows[i].player);
    EXPECT_EQ(car->IsSoundEnabled(), rows[i].player);
    EXPECT_EQ(car->GetNearMissSensor() != nullptr, rows[i].player);
    EXPECT_EQ(car->GetDraftingSensor() != nullptr, rows[i].player);
    EXPECT_EQ(car->GetPulseEffect() != nullptr, rows[i].player);
    EXPECT_NE(car->GetBody(), nullptr) << "the race set-up built the physics";
    EXPECT_NE(car->GetProxyBody(), nullptr);
    EXPECT_TRUE(car->IsEngineActive());
    EXPECT_FALSE(car->IsGarageMode());
  }
  spawner.Clear();
  f.track.level.SetFocusedCar(nullptr);

  EXPECT_EQ(hooks.destroyed, 2);

  // A definition without physics specs fails the race set-up: that car is destroyed at once.
  CarDefEntity bare(nullptr);
  // With no boss asked for, this spawn makes one car, so made goes from 2 to 3. The failed set-up
  // has to hand that car back before any entry exists, which takes destroyed to 3 as well, with no
  // Clear.
  hooks.playerDef = &bare;
  request.bossCar = kovo::String();
  spawner.Enable();
  spawner.SpawnRace(request);
  EXPECT_EQ(spawner.GetEntryCount(), 0u);
  EXPECT_EQ(spawner.GetPlayerCar(), nullptr);
  EXPECT_EQ(hooks.made, 3);
  EXPECT_EQ(hooks.destroyed, 3);
}

TEST(RacerSpawnerDrawnCars, TheGarageCarTakenOverGetsTheRaceSetUp) {
  kovo::cars::test::CarModelFolder models;
  RaceFixture f;
  DrawnCarHooks hooks(f);
  RacerSpawner spawner;
  Attach(spawner, hooks, f);
  // The car as the garage shows it: its model only.
  auto garageCar = std::make_unique<kovo::cars::CarVisualEntity>(nullptr);
  garageCar->SetName(kovo::String("garage"));
  garageCar->SetPosition({kovo::cars::test::FakeTrack::LaneX(4), -10.0f, kovo::cars::test::FakeTrack::kRestHeight});
  const kovo::cars::CustomCarDef custom(f.track.carDef, kovo::String(), kovo::cars::UpgradeFactors{});
  // Passing true sets the car up for the garage, without physics, as the two checks below confirm.
  // The spawn then has to repeat the set-up for the race to build the body.
  garageCar->Setup(custom, true);
  ASSERT_TRUE(garageCar->IsGarageMode());
  ASSERT_EQ(garageCar->GetBody(), nullptr);
  f.track.level.SetFocusedCar(garageCar.get());

  spawner.Enable();
  RaceSpawnRequest request;
  request.profileCar = kovo::String("car");
  spawner.SpawnRace(request);
  ASSERT_EQ(spawner.GetPlayerCar(), garageCar.get());
  EXPECT_EQ(hooks.made, 0) << "no new car";
  EXPECT_FALSE(garageCar->IsGarageMode());
  EXPECT_NE(garageCar->GetBody(), nullptr) << "the race set-up built the physics";
  EXPECT_TRUE(garageCar->IsPlayer());
  EXPECT_TRUE(garageCar->IsSoundEnabled());
  EXPECT_NE(garageCar->GetNearMissSensor(), nullptr);
  EXPECT_NE(garageCar->GetPulseEffect(), nullptr);
  EXPECT_TRUE(garageCar->IsEngineActive());
  // garageCar is declared after the spawner and so is deleted before it. The entry that refers to
  // it has to be gone by then, and the focus with it.
  spawner.Clear();
  EXPECT_EQ(hooks.destroyed, 0) << "the garage's car stays the garage's";
  f.track.level.SetFocusedCar(nullptr);
}

// The player car's model prepared ahead of its race (under the loading screen) is the model the
// player's car is spawned with when the paint is the one raced; a model prepared for another paint
// is released once the racers are spawned, and a race with nothing prepared (or a "Daily Run",
// whose paint is drawn at the spawn) loads its car's own.
TEST(RacerSpawnerDrawnCars, ThePlayersCarTakesTheModelPreparedForItsPaint) {
  kovo::cars::test::CarModelFolder models;
  RaceFixture f;
  DrawnCarHooks hooks(f);
  RacerSpawner spawner;
  Attach(spawner, hooks, f);
  // A second paint of the car, drawn with a model of its own.
  CarVisualDef other(nullptr);
  other.SetName(kovo::String("other"));
  other.model = kovo::String("car_low.mdl");
  std::vector<CarVisualDef*>& paints = f.track.carDef->visualDefs;
  paints.push_back(&other);
  // Takes the extra paint off the shared definition even when an ASSERT leaves the test early. As
  // it is declared after other, it runs before other is destroyed, so the list does not point at a
  // dead paint.
  struct RemovePaint {
    std::vector<CarVisualDef*>& paints;
    ~RemovePaint() { paints.pop_back(); }
  } removePaint{paints};
  kovo::scene::ModelMgr& manager = kovo::scene::ModelMgr::GetInstance();
  struct Case {
    const char* why;
    bool prepare;
    const char* preparedPaint;
    const char* racedPaint;
    const char* area;
    // prepared tells whether PreparePlayerCar gives a model at all, and taken whether the spawned
    // car ends up with that very instance and not just one of the same file.
    bool prepared;
    bool taken;
  } cases[] = {
      {"the paint raced", true, "paint", "paint", "", true, true},
      {"the other paint raced", true, "other", "other", "", true, true},
      {"prepared for another paint", true, "other", "paint", "", true, false},
      {"a Daily Run draws its paint at the spawn", true, "paint", "paint", RacerSpawner::kDailyRunArea, false, false},
      {"a race without a loading", false, "", "paint", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RaceSpawnRequest request;
    request.profileCar = kovo::String("car");
    request.profilePaint = kovo::String(c.preparedPaint);
    request.area = kovo::String(c.area);
    const kovo::scene::Model* prepared = c.prepare ? spawner.PreparePlayerCar(request) : nullptr;
    ASSERT_EQ(prepared != nullptr, c.prepared);
    EXPECT_EQ(kovo::cars::CarVisualEntity::GetPreparedModelCount(), c.prepared ? 1u : 0u);
    if (prepared != nullptr) {
      EXPECT_TRUE(manager.Holds(prepared)) << "a live instance: the loading's warm-up draws it";
      EXPECT_STREQ(prepared->GetBase()->GetName().c_str(), std::string(c.preparedPaint) == "other" ? "car_low.mdl" : "car.mdl");
    }
    // Changing the paint between preparing and spawning creates the mismatch of the third case:
    // "other" was prepared, "paint" is raced, so the car loads car.mdl and the prepared
    // car_low.mdl is let go.
    request.profilePaint = kovo::String(c.racedPaint);
    spawner.Enable();
    spawner.SpawnRace(request);
    auto* car = dynamic_cast<kovo::cars::CarVisualEntity*>(spawner.GetPlayerCar());
    ASSERT_NE(car, nullptr);
    ASSERT_NE(car->GetModel(), nullptr) << "the car has its model either way";
    // When nothing was prepared this compares with null, and the car's model was just checked not
    // to be null, so the result is false as those rows expect.
    EXPECT_EQ(car->GetModel() == prepared, c.taken);
    // A Daily Run's paint is drawn at random: either model.
    if (std::string(c.area).empty()) {
      EXPECT_STREQ(car->GetModel()->GetBase()->GetName().c_str(),
                   std::string(c.racedPaint) == "other" ? "car_low.mdl" : "car.mdl");
    }
    EXPECT_EQ(kovo::cars::CarVisualEntity::GetPreparedModelCount(), 0u) << "nothing stays prepared after the spawn";
    if (prepared != nullptr && !c.taken) {
      EXPECT_FALSE(manager.Holds(prepared)) << "the model no car took is released";
    }
    spawner.Clear();
    f.track.level.SetFocusedCar(nullptr);
  }
}

// The player's car makes its sound set once, when its set-up knows the engine: one engine loop
// with the two stunt loops, and the reverb bank read once.
TEST(RacerSpawnerDrawnCars, ThePlayersSoundSetIsMadeOnceWithItsEngine) {
  class CountingSounds : public RaceCarSoundPlayer {
   public:
    // Installs itself as the drawn cars' sound player. It has to exist before the spawner does,
    // because a spawner that finds no player installs its own.
    CountingSounds() { kovo::cars::CarSoundPlayer::Set(this); }
    ~CountingSounds() override { kovo::cars::CarSoundPlayer::Set(nullptr); }
    std::unique_ptr<kovo::cars::CarEngineSound> MakeGenerator(const kovo::String& package,
                                                             const char* configuration) override {
      packages.push_back(package.IsNull() ? std::string() : package.ToStdString());
      // Passing the call on keeps the real behaviour, so the test counts what the set-up asks for
      // without changing what it gets back.
      return RaceCarSoundPlayer::MakeGenerator(package, configuration);
    }
    void LoadReverbBank(const char* name) override {
      ++reverbs;
      RaceCarSoundPlayer::LoadReverbBank(name);
    }
    std::vector<std::string> packages;
    int reverbs = 0;
  };
  kovo::cars::test::CarModelFolder models;
  CountingSounds sounds;
  RaceFixture f;
  DrawnCarHooks hooks(f);
  f.track.carDef->engineSound = kovo::String("engine_v8.vsp");
  RacerSpawner spawner;
  ASSERT_EQ(kovo::cars::CarSoundPlayer::Get(), &sounds) << "the spawner keeps a player already installed";
  Attach(spawner, hooks, f);
  spawner.Enable();
  RaceSpawnRequest request;
  request.profileCar = kovo::String("car");
  spawner.SpawnRace(request);
  ASSERT_NE(spawner.GetPlayerCar(), nullptr);
  // The engine comes first, then the two stunt loops. A sound set made twice, or made before the
  // engine was known, would show here as extra or different names.
  EXPECT_EQ(sounds.packages, (std::vector<std::string>{"engine_v8.vsp", "grind_loop.wxvs", "sfx_twowheels_loop.wxvs"}));
  EXPECT_EQ(sounds.reverbs, 1);
  spawner.Clear();
  f.track.level.SetFocusedCar(nullptr);
}

// The race's loading makes the player's car's generators (PreparePlayerCar): the spawn then makes
// none, for a "Daily Run" too (its engine is the car's whatever the paint); prepared for another
// engine, the spawn makes its own. Nothing stays prepared after the spawn.
TEST(RacerSpawnerDrawnCars, ThePlayersSoundsArePreparedBeforeTheSpawn) {
  // Every package reads as a ready generator that plays nothing.
  class ReadyGenerator : public kovo::cars::CarEngineSound {
   public:
    // A generator that is not usable would be dropped by the sound set, and then none could be
    // counted as prepared. Reporting ready keeps all three without any sound file.
    bool IsReady() const override { return true; }
    void Play() override {}
    void Stop() override {}
    void SetVolume(float) override {}
    void SetSecondaryLevel(float) override {}
    void Update(int32_t, int32_t, const kovo::math::Vec3&, const kovo::math::Vec3&) override {}
    void Attach(const kovo::String&) override {}
    void Detach() override {}
  };
  class CountingSounds : public RaceCarSoundPlayer {
   public:
    CountingSounds() { kovo::cars::CarSoundPlayer::Set(this); }
    ~CountingSounds() override { kovo::cars::CarSoundPlayer::Set(nullptr); }
    std::unique_ptr<kovo::cars::CarEngineSound> MakeGenerator(const kovo::String& package, const char*) override {
      packages.push_back(package.IsNull() ? std::string() : package.ToStdString());
      return std::make_unique<ReadyGenerator>();
    }
    std::vector<std::string> packages;
  };
  const std::vector<std::string> all = {"engine_v8.vsp", "grind_loop.wxvs", "sfx_twowheels_loop.wxvs"};
  struct Case {
    const char* why;
    const char* area;
    const char* preparedEngine;  // null: no loading prepared the car
    // The packages asked for during the spawn itself. An empty list means that the prepared
    // generators were used; a different engine makes the spawn ask for all three again, the
    // unchanged stunt loops included.
    std::vector<std::string> atSpawn;
  } cases[] = {
      {"prepared for the car's engine", "", "engine_v8.vsp", {}},
      {"a Daily Run", RacerSpawner::kDailyRunArea, "engine_v8.vsp", {}},
      {"prepared for another engine", "", "engine_v6.vsp", all},
      {"a race without a loading", "", nullptr, all},
  };
  kovo::cars::test::CarModelFolder models;
  CountingSounds sounds;
  RaceFixture f;
  DrawnCarHooks hooks(f);
  RacerSpawner spawner;
  Attach(spawner, hooks, f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RaceSpawnRequest request;
    request.profileCar = kovo::String("car");
    request.profilePaint = kovo::String("paint");
    request.area = kovo::String(c.area);
    if (c.preparedEngine != nullptr) {
      // The definition is shared by all cases, so its engine is set for the preparation here and
      // put back to the raced one before the spawn. For "engine_v6.vsp" the two then differ.
      f.track.carDef->engineSound = kovo::String(c.preparedEngine);
      spawner.PreparePlayerCar(request);
      EXPECT_EQ(sounds.packages, (std::vector<std::string>{c.preparedEngine, all[1], all[2]}));
      EXPECT_EQ(kovo::cars::CarSoundSet::GetPreparedGeneratorCount(), 3);
    }
    // Drops the names recorded while preparing, so that the list checked after the spawn holds the
    // spawn's own requests only.
    sounds.packages.clear();
    f.track.carDef->engineSound = kovo::String("engine_v8.vsp");
    spawner.Enable();
    spawner.SpawnRace(request);
    ASSERT_NE(spawner.GetPlayerCar(), nullptr);
    EXPECT_EQ(sounds.packages, c.atSpawn);
    auto* car = dynamic_cast<kovo::cars::CarVisualEntity*>(spawner.GetPlayerCar());
    ASSERT_NE(car, nullptr);
    ASSERT_NE(car->GetSoundSet(), nullptr);
    EXPECT_NE(car->GetSoundSet()->GetEngine(), nullptr) << "the car has its engine either way";
    EXPECT_EQ(kovo::cars::CarSoundSet::GetPreparedGeneratorCount(), 0) << "nothing stays prepared after the spawn";
    spawner.Clear();
    f.track.level.SetFocusedCar(nullptr);
    // A second spawn without a new loading makes its own: the spawn released what it did not take.
    sounds.packages.clear();
    spawner.Enable();
    spawner.SpawnRace(request);
    EXPECT_EQ(sounds.packages, all);
    spawner.Clear();
    f.track.level.SetFocusedCar(nullptr);
    sounds.packages.clear();
  }
}

TEST(RacerSpawnerDrawnCars, OptionsFromThePerformanceSettings) {
  PerformanceSettings settings;
  settings.lowEnd = true;
  settings.carEffects = false;
  settings.shadowMaps = false;
  settings.paraboloidReflection = false;
  settings.nitroMaterial = false;
  // The null second argument means no level, which is why the reflection pass is expected off
  // whatever the settings say.
  const kovo::cars::CarVisualOptions low = RaceCarOptions(&settings, nullptr);
  EXPECT_FALSE(low.highDetailCars) << "a low-end device draws the second models";
  EXPECT_FALSE(low.carEffects);
  EXPECT_FALSE(low.shadowMaps);
  EXPECT_FALSE(low.paraboloidReflection);
  EXPECT_FALSE(low.reflectionPass) << "no level, no reflection pass";
  EXPECT_FALSE(low.hdr);
  EXPECT_FALSE(low.nitroMaterial);
  const PerformanceSettings fresh;
  EXPECT_TRUE(RaceCarOptions(&fresh, nullptr).nitroMaterial) << "the game's nitro-material option, on by default";
  settings.hdr = true;
  EXPECT_TRUE(RaceCarOptions(&settings, nullptr).hdr) << "the game's HDR option";
  // Without settings the options fall back to the full look: detailed cars with their effects.
  const kovo::cars::CarVisualOptions defaults = RaceCarOptions(nullptr, nullptr);
  EXPECT_TRUE(defaults.highDetailCars);
  EXPECT_TRUE(defaults.carEffects);
}

// The drawn cars' sound player without a sound manager or package: nothing plays, the tunnel is
// the sound manager's and so never entered, and an engine loop whose package is missing is no
// generator (the sound set then drops it).
TEST(RaceCarSoundPlayerTest, WithoutSoundManagerOrPackageNothingPlays) {
  RaceCarSoundPlayer sounds;
  // A result of -1 means that nothing was started. The calls after it use an id that was never
  // played, and must simply do nothing.
  EXPECT_EQ(sounds.Play("ev_engine", {}, 100), -1);
  EXPECT_FALSE(sounds.IsPlaying(3));
  sounds.Stop(3, 0.5f);
  sounds.SetInTunnel(true);
  EXPECT_FALSE(sounds.IsInTunnel());
  sounds.SetInTunnel(false);
  EXPECT_FALSE(sounds.IsInTunnel());
  EXPECT_EQ(sounds.MakeGenerator(kovo::String("no_such_package.vsp"), "engine"), nullptr);
}

// Converting a float that is negative beyond the fraction, NaN or too large to an unsigned integer
// is undefined in C++, so such values must be caught before the cast. 0.0015 s is 1.5 ms and gives
// 1; 1.0e10 s is 1.0e13 ms, far above 4294967295, and gives that maximum.
TEST(RaceCarSoundPlayerTest, FadeSecondsToWholeMilliseconds) {
  struct Case {
    const char* why;
    float seconds;
    uint32_t ms;
  } cases[] = {
      {"half a second", 0.5f, 500},
      {"a part of a millisecond is dropped", 0.0015f, 1},
      {"no fade", 0.0f, 0},
      {"a negative fade is none", -2.0f, 0},
      {"NaN is none", std::nanf(""), 0},
      {"too long saturates", 1.0e10f, 4294967295u},
  };
  for (const Case& c : cases) EXPECT_EQ(SecondsToWholeMs(c.seconds), c.ms) << c.why;
}

}  // namespace race_test
