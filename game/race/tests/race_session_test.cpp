#include "game/race/race_session.h"
#include "game/race/race_tutorial_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/ext/camera_manager.h"

#include "game/cars/boss_input.h"
#include "game/cars/level_collision_filter.h"
#include "game/level/tests/track_fixture.h"
#include "game/race/entity_ref_list.h"
#include "game/race/game_scoring.h"
#include "game/race/gameplay_state.h"
#include "game/race/quest_link.h"
#include "game/race/global_params.h"
#include "game/race/main_hud.h"
#include "game/online/online_game_config.h"
#include "game/race/race_set_pieces.h"
#include "game/race/score_keeper.h"
#include "game/race/stunt_base.h"
#include "game/race/traffic_car.h"
#include "game/race/tests/neutral_profile_link.h"
#include "game/missions/profile_race_link.h"
#include "game/online/achievements.h"
#include "game/race/race_services.h"
#include "game/profile/player_profile.h"
#include "game/race/tests/race_fixture.h"
#include "game/race/tests/scripted_quest_link.h"
#include "game/race/tests/race_records.h"
#include "game/race/tests/scripted_quest_link.h"
#include "game/race/tests/traffic_fixture.h"
#include "game/race/tests/neutral_hud_services.h"
#include "game/online/tests/recording_achievement_services.h"
#include "libs/flinta/tests/recording_movie.h"

namespace race_test {
namespace {

// The level's hooks with the recording stand-ins of the fixture.
class SessionHooks : public LevelRaceHooks {
 public:
  int32_t GetMissionState() override { return kMissionStarted; }
  int32_t GetHealth(CarEntity* car) override {
    const auto found = health.find(car);
    return found != health.end() ? found->second : LevelRaceHooks::GetHealth(car);
  }
  std::map<const CarEntity*, int32_t> health;
  void UpdatePoliceChase(uint32_t) override { ++chaseSteps; }
  void UpdateHudCombo(uint32_t) override { ++comboSteps; }
  void FailMission() override { ++failures; }
  int chaseSteps = 0, comboSteps = 0, failures = 0;
};

// A race session on the race fixture's level with the test cars, the recording hooks and the
// fake track's respawn points, started through the level.
struct SessionRace {
  explicit SessionRace(RaceFixture& fixture) : cars(fixture) {
    session.SetSpawnerHooks(&cars);
    session.SetRaceHooks(&hooks);
    session.SetSequencerLink(&sequencer);
  }
  ~SessionRace() { DestroyRaceScoreKeeper(); }
  // The session goes first: its spawner and manager call the hooks to the end.
  TrackCarHooks cars;
  SessionHooks hooks;
  FakeRaceTrack sequencer;
  RaceSession session;
};

TEST(RaceSessionTest, LevelRunsTheRaceThroughTheSession) {
  RaceFixture f;
  RaceSession session;
  TrackCarHooks cars(f);
  SessionHooks hooks;
  session.SetSpawnerHooks(&cars);
  session.SetRaceHooks(&hooks);
  FakeRaceTrack sequencer;
  session.SetSequencerLink(&sequencer);
  ASSERT_EQ(GameLevel::GetRaceLink(), &session);
  ASSERT_EQ(RaceManagerLink::Get(), &session);
  ASSERT_EQ(kovo::cars::ControllerRaceLink::Get(), &session);
  kovo::cars::CarRaceLink* carLink = kovo::cars::CarRaceLink::Get();
  ASSERT_NE(carLink, f.carLink.get()) << "the session answers the cars";

  GameLevel& level = f.track.level;
  level.StartRace();
  EXPECT_EQ(session.GetLevel(), &level);
  RaceManager& manager = session.GetRaceManager();
  ASSERT_NE(manager.GetPlayerCar(), nullptr) << "the level's race start spawned the player";
  EXPECT_EQ(level.GetFocusedCar(), manager.GetPlayerCar());
  EXPECT_EQ(RaceManagerLink::Get()->GetPlayerRacer(), manager.GetPlayerCar());
  EXPECT_TRUE(RacerSpawner::GetPlayerController()->IsEnabled()) << "the race manager's reset enabled it";

  for (int i = 0; i < 5; ++i) level.Update(RaceFixture::kStepMs);
  EXPECT_EQ(sequencer.updates, 5) << "the level stepped the race manager";
  EXPECT_EQ(hooks.chaseSteps, 5);
  EXPECT_GE(hooks.comboSteps, 5);
  EXPECT_FLOAT_EQ(manager.GetPlayerCar()->GetThrottleInput(), 1.0f) << "the player's controller drove its car";

  // The track's calls reach the same manager.
  RaceManagerLink* link = RaceManagerLink::Get();
  link->MarkCollectibleUsed(kovo::String("coin7"));
  EXPECT_TRUE(link->IsCollectibleUsed(kovo::String("coin7")));
  EXPECT_EQ(link->AsRacer(manager.GetPlayerCar()), manager.GetPlayerCar());
  EXPECT_TRUE(link->IsLiveCar(manager.GetPlayerCar()));

  // A takedown by the focused car runs the cinematic through the level's step.
  struct SlowMotion : TakedownSlowMotion::Hooks {
    void StartSlowMotion(float, int32_t, int32_t) override { ++starts; }
    void PlayCrashSound(const Vec3&) override {}
    void SetCameraRequest(bool) override {}
    int starts = 0;
  } slowMotion;
  session.SetTakedownHooks(&slowMotion);
  session.GetTakedown().OnTakedown(manager.GetPlayerCar(), nullptr);
  for (int i = 0; i < 6; ++i) level.Update(RaceFixture::kStepMs);
  EXPECT_EQ(slowMotion.starts, 1);
  session.SetTakedownHooks(nullptr);

  EXPECT_TRUE(carLink->IsMissionRunning());
  EXPECT_FALSE(carLink->IsRaceOver());
  hooks.health[manager.GetPlayerCar()] = 0;
  level.Update(RaceFixture::kStepMs);
  EXPECT_TRUE(carLink->IsRaceOver()) << "the player's health below 1 ended the race";

  level.ResetRace();
  EXPECT_EQ(manager.GetPlayerCar(), nullptr);
  EXPECT_EQ(RacerSpawner::GetPlayerController(), nullptr);
  EXPECT_EQ(level.GetFocusedCar(), nullptr);
}

TEST(RaceSessionTest, TheScoreKeeperFollowsTheLevelsRace) {
  RaceFixture f;
  SessionRace race(f);
  ScoreKeeper* keeper = CreateRaceScoreKeeper();
  kovo::cars::CarRaceLink* link = kovo::cars::CarRaceLink::Get();
  GameLevel& level = f.track.level;
  level.StartRace();
  CarEntity* player = race.session.GetRaceManager().GetPlayerCar();
  ASSERT_NE(player, nullptr);
  ASSERT_NE(keeper->GetPlayer(), nullptr) << "the level's score reset handed the keeper the player's car";
  EXPECT_EQ(link->GetScoreKeeperCar(), player);
  // The balance stunts play this race's mini-game, which holds the player's car.
  RaceSetPieces& pieces = race.session.GetRaceManager().GetSetPieces();
  EXPECT_EQ(StuntMiniGame::Get().game, &pieces.GetMiniGame());
  EXPECT_NE(StuntMiniGame::Get().scoring, nullptr);
  EXPECT_EQ(pieces.GetPlayerCar(), player);

  // The car's reports, by event: what reaches the score keeper, and what must not.
  struct Case {
    const char* why;
    const char* event;
    int32_t value;
    int32_t statistic;
    int64_t added;
  } cases[] = {
      {"a takedown", "takedown", 6, ScoreKeeper::kTakedowns, 1},
      {"a near miss", "near miss", 1, ScoreKeeper::kNearMiss, 1},
      {"the drafting award", "drafting", 40, ScoreKeeper::kDraftingCoins, 40},
      {"no drafting award below 1", "drafting", -5, ScoreKeeper::kDraftingCoins, 0},
      {"a pickup's event counts its statistic", "pickup event", 40, ScoreKeeper::kNitroFillBig, 1},
      {"an event of no pickup counts nothing", "pickup event", 35, ScoreKeeper::kNearMiss, 0},
  };
  const int32_t lastPickup = keeper->GetLastPickup();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const int64_t before = keeper->GetRunStats().GetInt(c.statistic);
    link->OnScoreEvent(player, c.event, c.value);
    EXPECT_EQ(keeper->GetRunStats().GetInt(c.statistic) - before, c.added);
    EXPECT_EQ(keeper->GetLastPickup(), lastPickup) << "no pickup reached the keeper";
  }
  EXPECT_EQ(keeper->GetDestructionCombo(), 1) << "the takedown counted in the combo";
  link->OnScoreEvent(player, "pickup state", 13);
  EXPECT_EQ(keeper->GetLastPickup(), 13) << "a pickup's state is the pickup held";
  link->OnScoreEvent(player, "pickup state", ScoreKeeper::kNoPickup);

  // The level's step runs the keeper's: the combo runs out.
  ScoreKeeper::Tuning tuning = keeper->GetTuning();
  tuning.comboTimeMs = 100;
  keeper->SetTuning(tuning);
  link->OnScoreEvent(player, "takedown", 6);
  for (int i = 0; i < 10; ++i) level.Update(RaceFixture::kStepMs);
  EXPECT_EQ(keeper->GetDestructionCombo(), 0) << "the combo timed out in the level's steps";

  level.ResetRace();
  EXPECT_EQ(keeper->GetPlayer(), nullptr) << "the race's end drops the player's car";
  EXPECT_EQ(pieces.GetPlayerCar(), nullptr) << "the spawner's cars left the set pieces";
  EXPECT_EQ(link->GetScoreKeeperCar(), nullptr);
}

// A pickup the player's car takes counts in the run's statistics once, through the race's car link
// to the score keeper, whichever car of the race calls it; the score keeper holds no pickup after.
TEST(RaceSessionTest, ThePlayersPickupsCountInTheRunsStatistics) {
  RaceFixture f;
  SessionRace race(f);
  ScoreKeeper* keeper = CreateRaceScoreKeeper();
  f.track.level.StartRace();
  CarEntity* player = race.session.GetRaceManager().GetPlayerCar();
  ASSERT_NE(player, nullptr);
  ASSERT_NE(keeper->GetPlayer(), nullptr);
  using Collect = void (*)(CarEntity*);
  struct Case {
    const char* why;
    Collect collect;
    int32_t kindStatistic;  // -1: none
  } cases[] = {
      {"the nitro pickup", [](CarEntity* car) { car->CollectNitroPickup(); }, ScoreKeeper::kNitroCollected},
      {"the big nitro fill", [](CarEntity* car) { car->CollectBigNitroPickup(); }, ScoreKeeper::kNitroFillBig},
      {"the small nitro fill", [](CarEntity* car) { car->CollectSmallNitroPickup(); }, ScoreKeeper::kNitroFillSmall},
      {"the pulse", [](CarEntity* car) { car->CollectPulsePickup(); }, ScoreKeeper::kPulseCollected},
      {"the rage", [](CarEntity* car) { car->CollectRagePickup(); }, ScoreKeeper::kRageCollected},
      {"the fix-it has no statistic of its own", [](CarEntity* car) { car->CollectFixitPickup(); }, -1},
      {"the wrench likewise", [](CarEntity* car) { car->CollectWrenchPickup(); }, -1},
      {"the fuel", [](CarEntity* car) { car->AddFuelPickup(); }, ScoreKeeper::kFuelCollected},
  };
  const int32_t kindStatistics[] = {ScoreKeeper::kNitroCollected, ScoreKeeper::kNitroFillBig,
                                    ScoreKeeper::kNitroFillSmall,  ScoreKeeper::kPulseCollected,
                                    ScoreKeeper::kRageCollected,   ScoreKeeper::kFuelCollected};
  const RaceStats& run = keeper->GetRunStats();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const int64_t taken = run.GetInt(ScoreKeeper::kCollectiblesPickedUp);
    const int64_t used = run.GetInt(ScoreKeeper::kCollectiblesUsed);
    std::map<int32_t, int64_t> before;
    for (const int32_t statistic : kindStatistics) before[statistic] = run.GetInt(statistic);
    c.collect(player);
    EXPECT_EQ(run.GetInt(ScoreKeeper::kCollectiblesPickedUp) - taken, 1);
    EXPECT_EQ(run.GetInt(ScoreKeeper::kCollectiblesUsed) - used, 1);
    for (const int32_t statistic : kindStatistics) {
      EXPECT_EQ(run.GetInt(statistic) - before[statistic], statistic == c.kindStatistic ? 1 : 0) << statistic;
    }
    EXPECT_EQ(keeper->GetLastPickup(), ScoreKeeper::kNoPickup);
  }

  // A traffic car's pickup acts on the player's car and counts in the player's run.
  std::unique_ptr<TestCar> other = f.track.MakeCar(3);
  const int64_t taken = run.GetInt(ScoreKeeper::kCollectiblesPickedUp);
  other->CollectBigNitroPickup();
  EXPECT_EQ(run.GetInt(ScoreKeeper::kCollectiblesPickedUp) - taken, 1);
  f.track.level.ResetRace();
}

TEST(RaceSessionTest, RacerRecordsRespawnPointsAndTheMission) {
  RaceFixture f;
  SessionRace race(f);
  kovo::cars::CarRaceLink* link = kovo::cars::CarRaceLink::Get();
  f.track.level.StartRace();
  CarEntity* player = race.session.GetRaceManager().GetPlayerCar();
  ASSERT_NE(player, nullptr);
  std::unique_ptr<TestCar> outsider = f.track.MakeCar(3);

  // What the track asks of the race about the player's car.
  RaceManagerLink* track = RaceManagerLink::Get();
  EXPECT_GT(track->GetSelectedCarTopSpeed(), 0.0f);
  EXPECT_FLOAT_EQ(track->GetSelectedCarTopSpeed(), player->GetMaxSpeed());
  EXPECT_EQ(track->GetOnlineConfigRoot(), nullptr) << "no configuration loaded";

  EXPECT_TRUE(link->GetRacerRecord(player).found);
  EXPECT_FALSE(link->GetRacerRecord(player).hit);
  EXPECT_FALSE(link->GetRacerRecord(outsider.get()).found) << "a car outside the race has no record";
  link->MarkRacerHit(player);
  link->MarkRacerHit(outsider.get());
  EXPECT_TRUE(link->GetRacerRecord(player).hit);
  EXPECT_FALSE(link->GetRacerRecord(outsider.get()).hit);
  player->SetWrecked(true);
  EXPECT_EQ(link->GetRacerRecord(player).state, 3) << "a wrecked racer counts as taken down";
  player->SetWrecked(false);

  // Several respawn points on the player's chunk fail no mission: the car goes where it is sent.
  race.sequencer.points[player->GetTrackPosition().chunk] = {{0, -20, 0}, {0, -40, 0}};
  player->Respawn({0.0f, -100.0f, 1.0f}, 10.0f, 0);
  EXPECT_EQ(race.hooks.failures, 0);
  EXPECT_FLOAT_EQ(player->GetPosition().y, -100.0f);

  // A new race forgets the marks.
  f.track.level.ResetRace();
  f.track.level.StartRace();
  player = race.session.GetRaceManager().GetPlayerCar();
  ASSERT_NE(player, nullptr);
  EXPECT_FALSE(link->GetRacerRecord(player).hit);
}

// The running game sets no sequencer link: the session's own one answers the live chunk's spawn
// spots. The respawned player comes back at the spot nearest its last safe place, on that spot's
// lane, and a chunk with several spots fails no mission.
// The player's respawn also clears its new lane: the race's traffic cars on that lane go, the
// others stay.
TEST(RaceSessionTest, ThePlayerRespawnsAtTheNearestSpawnSpotOfItsChunkOnALaneClearedOfTraffic) {
  using kovo::cars::test::FakeTrack;
  RaceFixture f({{Vec3{FakeTrack::LaneX(2), -60.0f, 0.0f}, Vec3{FakeTrack::LaneX(6), -150.0f, 0.0f}}});
  TrackCarHooks cars(f);
  SessionHooks hooks;
  RaceSession session;
  session.SetSpawnerHooks(&cars);
  session.SetRaceHooks(&hooks);
  f.track.level.StartRace();
  RaceManager& manager = session.GetRaceManager();
  for (TrackChunk* chunk : f.track.chunks) manager.GetChunkSequencer().AppendChunk(chunk);
  Racer* player = manager.GetPlayerRacer();
  ASSERT_NE(player, nullptr);
  ASSERT_EQ(player->car->GetTrackPosition().chunk, 0);

  // Traffic listed through the race link, as the track lists what it spawns: two cars on lane 6
  // (one of them a chunk further on), one on lane 5.
  const orlet::RecordClass* trafficClass = f.track.records.Find("traffic")->GetRecordClass();
  const auto addTraffic = [&](int32_t chunk, int32_t lane) {
    auto* car = new TrafficCar(trafficClass);
    car->SetLanePosition({chunk, lane, 0, 0.0f});
    EXPECT_TRUE(RaceManagerLink::Get()->AddEntityRef(car, EntityRefList::kListOnly));
    return car;
  };
  addTraffic(0, 6);
  addTraffic(1, 6);
  TrafficCar* besideLane = addTraffic(0, 5);
  ASSERT_EQ(session.GetEntityRefs().GetEntries().size(), 3u);

  player->car->SetWrecked(true);
  player->lastSafePosition = Vec3{FakeTrack::LaneX(5), -140.0f, 0.0f};
  manager.RequestRespawn(player);
  manager.Update(RaceFixture::kStepMs);
  const Vec3 at = player->car->GetPosition();
  EXPECT_NEAR(at.x, FakeTrack::LaneX(6), 1e-3f) << "the nearer spot";
  EXPECT_NEAR(at.y, -150.0f, 1e-3f);
  EXPECT_EQ(player->car->GetTrackPosition().lane, 6);
  EXPECT_EQ(player->car->GetTargetPosition().lane, 6);
  EXPECT_EQ(session.GetEntityRefs().GetEntries(), (std::vector<GameEntity*>{besideLane}))
      << "the traffic on the respawn lane is destroyed, on every chunk";
  EXPECT_EQ(besideLane->GetLane(), 5);
  EXPECT_EQ(hooks.failures, 0);
}

// The player's car calls the race HUD movie through the session; other cars do not.
TEST(RaceSessionTest, TheCarsHudCallsReachTheRaceHudMovie) {
  RaceFixture f;
  SessionRace race(f);
  flinta_test::RecordingMovieOpener opener;
  hud_test::NeutralHudServices hudServices;
  MainHud hud("menus/MainHUD.swf", hudServices);
  flinta_test::RecordingMovie& movie = *opener.last;
  f.track.level.StartRace();
  CarEntity* player = race.session.GetRaceManager().GetPlayerCar();
  ASSERT_NE(player, nullptr);
  movie.calls.clear();
  player->AddNitro(50.0f, true);
  const std::vector<std::string> sent = movie.Texts();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].rfind("SetNitroLevel(", 0), 0u) << sent[0];
  EXPECT_EQ(sent[1].rfind("ShowNitroRaise(", 0), 0u) << sent[1];
  std::unique_ptr<TestCar> other = f.track.MakeCar(3);
  other->AddNitro(50.0f, true);
  EXPECT_EQ(movie.Texts().size(), 2u) << "a car that is not the player's is silent";

  // The car's camera shake reaches the level's camera manager.
  kovo::CameraManager* cameras = f.track.level.GetCameraManager();
  ASSERT_NE(cameras, nullptr);
  EXPECT_FALSE(cameras->IsShaking());
  kovo::cars::CarRaceLink::Get()->StartCameraShake(-10.0f, 10.0f, 1.0f, 5.0f, 500);
  EXPECT_TRUE(cameras->IsShaking());
}

// The nitro status reaches the HUD movie as a boolean: true when the player's nitro starts,
// false when it stops.
TEST(RaceSessionTest, TheNitroStatusReachesTheHudAsABoolean) {
  RaceFixture f;
  SessionRace race(f);
  flinta_test::RecordingMovieOpener opener;
  hud_test::NeutralHudServices hudServices;
  MainHud hud("menus/MainHUD.swf", hudServices);
  flinta_test::RecordingMovie& movie = *opener.last;
  f.track.level.StartRace();
  CarEntity* player = race.session.GetRaceManager().GetPlayerCar();
  ASSERT_NE(player, nullptr);
  player->AddNitro(50.0f, true);
  movie.calls.clear();
  player->StartNitro();
  ASSERT_TRUE(player->IsNitroActive());
  const std::vector<std::string> started = movie.Texts();
  EXPECT_NE(std::find(started.begin(), started.end(), "ChangedNitroStatus(true)"), started.end())
      << ::testing::PrintToString(started);
  movie.calls.clear();
  player->StopNitro();
  const std::vector<std::string> stopped = movie.Texts();
  EXPECT_NE(std::find(stopped.begin(), stopped.end(), "ChangedNitroStatus(false)"), stopped.end())
      << ::testing::PrintToString(stopped);
}

// The HUD's speed events, as the speed achievements hear them.
struct SpeedEventServices : hud_test::NeutralHudServices {
  std::vector<float> events;
  void OnSpeedEvent(float kmh) override { events.push_back(kmh); }
};

struct RecordingNotices : QuestNoticeListener {
  std::vector<std::string> heard;
  void OnCarNotice(bool playerCar, const char* notice) override {
    heard.push_back(std::string(playerCar ? "player " : "other ") + notice);
  }
};

// The tutorials as the race reaches them (the tutorial manager lies above the race).
struct RecordingTutorials : RaceTutorialLink {
  RecordingTutorials() { RaceTutorialLink::Set(this); }
  ~RecordingTutorials() override { RaceTutorialLink::Set(nullptr); }
  void ShowMiniPausePopUp() override {}
  bool TakesPlayerTaps() const override { return false; }
  void OnCarStateChanged(int32_t state) override { heard.push_back("state " + std::to_string(state)); }
  void OnCarJump(int32_t jump) override { heard.push_back("jump " + std::to_string(jump)); }
  void OnCarEvent(int32_t event, float value) override {
    heard.push_back("event " + std::to_string(event) + " " + std::to_string(static_cast<int>(value)));
  }
  std::vector<std::string> heard;
};

// The player's car's third state and lane-change requests reach the tutorials as their state
// notice and a car event of the direction and span.
TEST(RaceSessionTest, ThePlayersCarTellsTheTutorials) {
  RaceFixture f;
  SessionRace race(f);
  f.track.level.StartRace();
  CarEntity* player = race.session.GetRaceManager().GetPlayerCar();
  ASSERT_NE(player, nullptr);
  kovo::cars::CarRaceLink* link = kovo::cars::CarRaceLink::Get();
  ASSERT_EQ(link, &race.session.GetCarLink());
  link->OnTutorialStateChanged(1);
  RecordingTutorials tutorials;
  player->SetStateC(3);
  link->OnLaneChangeRequest(RaceTutorialLink::kLaneChangeRightEvent, 20.0f);
  EXPECT_EQ(tutorials.heard, (std::vector<std::string>{"state 3", "event 1 20"}));
}

// The cars' speed, notices and boss questions reach the HUD's speedometer, the mission tracker and
// the race's boss car; a beaten speed trap flashes through the HUD while the gameplay state runs.
TEST(RaceSessionTest, TheCarsSpeedNoticesAndBossQuestionsReachTheRace) {
  RaceFixture f;
  SessionRace race(f);
  flinta_test::RecordingMovieOpener opener;
  SpeedEventServices hudServices;
  MainHud hud("menus/MainHUD.swf", hudServices);
  f.track.level.StartRace();
  CarEntity* player = race.session.GetRaceManager().GetPlayerCar();
  ASSERT_NE(player, nullptr);
  kovo::cars::CarRaceLink* link = kovo::cars::CarRaceLink::Get();
  ASSERT_EQ(link, &race.session.GetCarLink());

  const struct {
    const char* why;
    float kmh;
    size_t events;
  } speeds[] = {
      {"below every mark", 200.0f, 0},
      {"past 230", 231.0f, 1},
      {"on a mark is not past it", 260.0f, 1},
      {"past 260 and 300 at once: one event", 320.0f, 2},
      {"slowing down raises none", 100.0f, 2},
      {"past 230, 260, 300 and 350 again", 351.0f, 3},
      {"not a number shows 0", NAN, 3},
  };
  for (const auto& row : speeds) {
    SCOPED_TRACE(row.why);
    link->ShowSpeed(row.kmh);
    EXPECT_FLOAT_EQ(hud.GetShownSpeed(), std::isfinite(row.kmh) ? row.kmh : 0.0f);
    EXPECT_EQ(hudServices.events.size(), row.events);
  }

  RecordingNotices notices;
  QuestLink::SetNoticeListener(&notices);
  player->AddNitro(100.0f, true);
  player->StartNitro();
  player->StopNitro();
  std::unique_ptr<TestCar> other = f.track.MakeCar(3);
  link->OnCarNotice(other.get(), "wrecked");
  QuestLink::SetNoticeListener(nullptr);
  link->OnCarNotice(player, "respawned");
  EXPECT_EQ(notices.heard, (std::vector<std::string>{"player nitro started", "player nitro stopped", "other wrecked"}));

  EXPECT_FALSE(link->IsBossFightRunning()) << "no boss car";
  std::unique_ptr<TestCar> boss = f.track.MakeCar(6);
  race.session.GetRaceManager().SetBossCar(boss.get());
  const RacerEntity* bossRacer = boss.get();
  const RacerEntity* playerRacer = player;
  EXPECT_TRUE(link->IsBossFightRunning());
  EXPECT_TRUE(link->IsBoss(bossRacer));
  EXPECT_FALSE(link->IsBoss(playerRacer));
  boss->SetWrecked(true);
  EXPECT_FALSE(link->IsBossFightRunning()) << "a wrecked boss fights no more";
  EXPECT_FALSE(link->IsBoss(bossRacer));
  race.session.GetRaceManager().SetBossCar(nullptr);

  // The fixture's gameplay state runs.
  RaceManagerLink* trackLink = RaceManagerLink::Get();
  ASSERT_NE(trackLink, nullptr);
  ASSERT_EQ(GameplayState::GetCurrent(), &f.gameplay);
  trackLink->FlashSpeedTrap(500);
  EXPECT_EQ(hud.GetFlashRemainingMs(), 500u);
  hud.UpdateTimeCombo(200);
  EXPECT_EQ(hud.GetFlashRemainingMs(), 300u);
  hud.UpdateTimeCombo(400);
  EXPECT_EQ(hud.GetFlashRemainingMs(), 0u);
}

// The player's car's own step puts the displayed speed on the speedometer: the configuration's
// scaling applies, in km/h whatever the counter setting, and the HUD's speed events follow the
// number shown rather than the car's real speed.
TEST(RaceSessionTest, TheCarsStepShowsTheDisplayedSpeed) {
  RaceFixture f;
  SessionRace race(f);
  flinta_test::RecordingMovieOpener opener;
  SpeedEventServices hudServices;
  MainHud hud("menus/MainHUD.swf", hudServices);
  f.track.level.StartRace();
  CarEntity* player = race.session.GetRaceManager().GetPlayerCar();
  ASSERT_NE(player, nullptr);
  const float top = player->GetMaxSpeed();
  ASSERT_GT(top, 50.0f);
  ASSERT_LT(top, 230.0f) << "the scaled row passes the first speed mark only by the scaling";
  ASSERT_GT(50.0f + 4.0f * (top - 50.0f), 230.0f);
  // Shown above 50 km/h: 50 + 4 (v - 50).
  Json::Value config;
  config["modifier"]["speedThreshold"]["value"] = 50.0;
  config["modifier"]["multiplier"]["value"] = 4.0;
  struct Case {
    const char* why;
    bool scaled;
    float shown;
    size_t events;
  };
  const Case cases[] = {
      {"no configuration: the car's own speed, below every mark", false, top, 0},
      {"the configuration's scaling, past 230", true, 50.0f + 4.0f * (top - 50.0f), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    OnlineGameConfig::SetRoot(c.scaled ? config : Json::Value());
    player->SetBaseSpeed(top);
    player->Update();
    EXPECT_FLOAT_EQ(race.session.GetCarLink().GetShownSpeed(), c.shown);
    EXPECT_FLOAT_EQ(hud.GetShownSpeed(), c.shown);
    EXPECT_EQ(hudServices.events.size(), c.events);
  }
  OnlineGameConfig::SetRoot(Json::Value());
}

// The run's boosts from the menus: each one the inventory still has is taken off the score keeper
// and given to the player's car as its boost flags at the race start; the combo extender's flag is
// what the score keeper reads as the extender.
struct CountedBoostItems : NeutralProfileLink {
  std::vector<std::string> used;
  int32_t UseBoostItem(const char* name) override {
    used.push_back(name);
    return std::string(name) == "invincibility" ? 0 : 1;
  }
};

TEST(RaceSessionTest, TheRunsBoostsReachThePlayersCar) {
  RaceFixture f;
  SessionRace race(f);
  CountedBoostItems inventory;
  RaceProfileLink::Set(&inventory);
  ScoreKeeper* keeper = CreateRaceScoreKeeper();
  ASSERT_NE(keeper, nullptr);
  keeper->SetFullNitroBoost(1);
  keeper->SetInvincibilityBoost(1);
  keeper->SetComboExtenderBoost(1);
  f.track.level.StartRace();
  CarEntity* player = race.session.GetRaceManager().GetPlayerCar();
  ASSERT_NE(player, nullptr);
  EXPECT_FALSE(player->HasBoostFlagE());
  race.session.GetRaceManager().OnRaceStart();
  EXPECT_EQ(inventory.used, (std::vector<std::string>{"fullNitro", "invincibility", "comboExtender"}));
  const struct {
    const char* why;
    bool has;
    bool expected;
  } flags[] = {
      {"full nitro: the sixth flag", player->HasBoostFlagF(), true},
      {"invincibility the inventory had none of", player->HasBoostFlagA(), false},
      {"double bills was not chosen", player->HasBoostFlagD(), false},
      {"the combo extender: the fifth flag", player->HasBoostFlagE(), true},
  };
  for (const auto& row : flags) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(row.has, row.expected);
  }
  EXPECT_TRUE(CarScorePlayer(player).IsComboExtenderActive());
  EXPECT_FLOAT_EQ(player->GetNitroAmount(), player->GetNitroCapacity()) << "the full nitro filled the tank";
  DestroyRaceScoreKeeper();
  RaceProfileLink::Set(nullptr);
}

// The player's profile and inventory as the car reaches them through the race.
struct RecordingProfile : NeutralProfileLink {
  int32_t energy = 80;
  int32_t cash = 0;
  std::map<int32_t, int32_t> items;
  std::vector<int32_t> pickups;
  void RecordPickup(int32_t kind) override { pickups.push_back(kind); }
  int32_t GetItemCount(int32_t item) override { return items[item]; }
  void SetRaceItemStatistic(int32_t item, int32_t count) override { items[item] = count; }
  bool GetPlayerEnergy(int32_t* current, int32_t* maximum) override {
    *current = energy;
    *maximum = 100;
    return true;
  }
  void SetPlayerEnergy(int32_t value) override { energy = value; }
  void AddPlayerCash(int32_t amount) override { cash += amount; }
};

TEST(RaceSessionTest, TheCarsEnergyCashAndPickupsReachTheProfile) {
  RaceFixture f;
  SessionRace race(f);
  f.track.level.StartRace();
  CarEntity* player = race.session.GetRaceManager().GetPlayerCar();
  ASSERT_NE(player, nullptr);
  player->AddEnergy(10);
  player->AddCash(5);
  player->CountPickup(2);  // no profile: nothing to record, nothing fails

  RecordingProfile profile;
  RaceProfileLink::Set(&profile);
  const struct {
    const char* why;
    int32_t gift;
    int32_t energy;
  } gifts[] = {{"a gift below the maximum", 10, 90}, {"capped at the maximum", 50, 100}, {"a loss never lowers it", -30, 100}};
  for (const auto& row : gifts) {
    SCOPED_TRACE(row.why);
    player->AddEnergy(row.gift);
    EXPECT_EQ(profile.energy, row.energy);
  }
  player->AddCash(5);
  player->AddCash(7);
  EXPECT_EQ(profile.cash, 12);
  player->CountPickup(2);
  player->CountPickup(2);
  EXPECT_EQ(profile.pickups, (std::vector<int32_t>{2, 2}));
  ASSERT_EQ(profile.items.size(), 1u) << "one item statistic for the pickup kind";
  EXPECT_EQ(profile.items.begin()->second, 2);
  RaceProfileLink::Set(nullptr);
}

// The game's profile installed through its link: the car's energy and cash, a golden part's
// pickup, the run's boosts and the end of the run reach the inventory and the lifetime statistics.
TEST(RaceSessionTest, TheRaceReachesTheRealProfile) {
  RaceFixture f;
  SessionRace race(f);
  kovo::profile::PlayerProfile profile;
  kovo::profile::PlayerInventory& inventory = profile.GetInventory();
  inventory.SetMaxEnergy(20);
  inventory.AddBoost(kovo::profile::Boost::kFullNitro, 1);
  ProfileRaceLink link(profile, nullptr);
  ScoreKeeper* keeper = CreateRaceScoreKeeper();
  ASSERT_NE(keeper, nullptr);
  keeper->SetFullNitroBoost(1);
  keeper->SetInvincibilityBoost(1);
  f.track.level.StartRace();
  CarEntity* player = race.session.GetRaceManager().GetPlayerCar();
  ASSERT_NE(player, nullptr);
  race.session.GetRaceManager().OnRaceStart();
  EXPECT_EQ(inventory.GetFullNitro(), 0) << "the boost the inventory had was used";
  EXPECT_TRUE(player->HasBoostFlagF());
  EXPECT_FALSE(player->HasBoostFlagA()) << "no invincibility left in the inventory";
  const int32_t energy = inventory.GetEnergy();
  player->AddEnergy(3);
  EXPECT_EQ(inventory.GetEnergy(), energy + 3);
  player->AddEnergy(100);
  EXPECT_EQ(inventory.GetEnergy(), 20) << "capped at the inventory's maximum";
  player->AddCash(7);
  EXPECT_EQ(inventory.GetCash(), 7);
  player->CountPickup(2);
  EXPECT_EQ(inventory.GetGoldenCarParts(2), 1);
  EXPECT_EQ(keeper->GetRunStats().GetInt(7), 1) << "the run's statistic of the tier-2 part";
  keeper->GetRunStats().SetFloat(RaceStats::kMetersCovered, 250.0);
  EXPECT_EQ(keeper->CommitRunStats(), 1);
  EXPECT_DOUBLE_EQ(profile.GetRaceStats().Get(RaceStats::kMetersCovered), 250.0);
  EXPECT_DOUBLE_EQ(profile.GetRaceStats().Get(RaceStats::kBestDistance), 250.0);
  EXPECT_EQ(profile.GetRaceStats().GetInt(7), 1);
  DestroyRaceScoreKeeper();
}

// The car the player races with, as the race start picks it through the game's profile: the car
// the quest lends for its run, else the car the player chose (the inventory's current car), else
// the level's default car, which also races when the choice names a car the level lacks. Each
// definition has a lane-change span of its own, which the spawned car takes.
TEST(RaceSessionTest, ThePlayerRacesTheCarChosenInTheProfile) {
  race_test::LoadedRecord<GlobalParams> params(
      "GlobalParams", {{"DefaultCar", orlet::test::kTPath}},
      [](TuningRecord& r) { r.Set("DefaultCar", race_test::ParamWriter().Element(race_test::element::Path("car_Car/car"))); });
  ASSERT_EQ(GlobalParams::GetInstance(), params.params);
  RaceFixture f;
  SessionRace race(f);
  struct Car {
    const char* entity;
    const char* carName;
    float laneChangeMeters;
  };
  const Car cars[] = {{"car", "Car", 11.0f}, {"racer", "Racer", 14.0f}, {"loaner", "Loaner", 17.0f}};
  std::vector<std::unique_ptr<kovo::cars::CarDefEntity>> definitions;
  for (const Car& car : cars) {
    definitions.push_back(std::make_unique<kovo::cars::CarDefEntity>(nullptr));
    definitions.back()->SetName(kovo::String(car.entity));
    definitions.back()->carName = kovo::String(car.carName);
    definitions.back()->laneChangeMeters = car.laneChangeMeters;
  }
  // The level's definitions by entity and by car name.
  struct LevelCars : TrackCarHooks {
    using TrackCarHooks::TrackCarHooks;
    kovo::cars::CarDefEntity* FindCarDefByEntityName(const kovo::String& name) override {
      for (const auto& definition : *definitions) {
        if (definition->GetName() == name) return definition.get();
      }
      return nullptr;
    }
    kovo::cars::CarDefEntity* FindCarDefByCarName(const kovo::String& name) override {
      for (const auto& definition : *definitions) {
        if (definition->carName == name) return definition.get();
      }
      return nullptr;
    }
    const std::vector<std::unique_ptr<kovo::cars::CarDefEntity>>* definitions = nullptr;
  } levelCars(f);
  levelCars.definitions = &definitions;
  race.session.SetSpawnerHooks(&levelCars);

  kovo::profile::PlayerProfile profile;
  ProfileRaceLink link(profile, nullptr);
  ScriptedQuestLink quests;
  const struct {
    const char* why;
    const char* chosen;
    const char* carTry;
    float laneChangeMeters;
  } rows[] = {
      {"the car the player chose", "racer", "", 14.0f},
      {"no choice: the level's default car", "", "", 11.0f},
      {"a choice the level lacks: the default car", "gone", "", 11.0f},
      {"the quest's car to try comes first", "racer", "Loaner", 17.0f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    profile.GetInventory().SetCurrentCar(row.chosen);
    quests.quest.carTry = kovo::String(row.carTry);
    f.track.level.StartRace();
    auto* player = static_cast<TestCar*>(race.session.GetRaceManager().GetPlayerCar());
    ASSERT_NE(player, nullptr);
    EXPECT_FLOAT_EQ(player->GetLaneChangeSpan(), row.laneChangeMeters);
    f.track.level.ResetRace();
  }
}

// The game's achievements through the profile's link: a stunt's statistic is checked on the
// lifetime value plus the run's, the shown speed unlocks every mark it passed, and a run's
// statistics that reach nothing unlock nothing.
TEST(RaceSessionTest, StuntsAndTheShownSpeedUnlockTheGamesAchievements) {
  kovo::online::RecordingServices services;
  kovo::online::GameAchievements achievements(services, nullptr);
  achievements.Start();
  services.Answer(-1, {});  // the trophy list fails: unlocks apply
  ASSERT_TRUE(achievements.IsReady());
  kovo::profile::PlayerProfile profile;
  profile.SetStat("normalJump", 990);
  profile.SetStat("barrelroll", 100);
  ProfileRaceLink link(profile, &achievements);
  ScoreKeeper* keeper = CreateRaceScoreKeeper();
  ASSERT_NE(keeper, nullptr);
  const auto unlocked = [&achievements](std::initializer_list<int32_t> indices) {
    for (int32_t index : indices) {
      if (!achievements.GetEntry(index).unlocked) return false;
    }
    return true;
  };
  keeper->GetRunStats().SetInt(ScoreKeeper::kNormalJump, 8);
  keeper->OnNormalJump(0);
  EXPECT_FALSE(unlocked({16})) << "990 + 9 jumps";
  keeper->OnBarrelRoll(0);
  EXPECT_FALSE(unlocked({19})) << "100 + 1 barrel rolls";
  keeper->OnNormalJump(0);
  EXPECT_TRUE(unlocked({16})) << "990 + 10 jumps";

  RaceServices race;
  race.GetHud().ShowSpeed(229.0f);
  EXPECT_FALSE(unlocked({11}));
  race.GetHud().ShowSpeed(310.0f);
  EXPECT_TRUE(unlocked({11, 12, 13}));
  EXPECT_FALSE(unlocked({14}));
  DestroyRaceScoreKeeper();
}

// The race's ends that wind the player's engine down, read from the gameplay state's sub-state:
// the lose fade and outro, and the win outro only of a high-score run.
TEST(SessionCarLinkTest, TheLoseEndsAndAHighScoreWinOutroWindTheEngineDown) {
  struct HighScoreQuests : ScriptedQuestLink {
    bool IsHighScoreQuest() override { return highScore; }
    bool highScore = false;
  } quests;
  QuietGameplayState gameplay;
  RaceSession session;
  kovo::cars::CarRaceLink& link = session.GetCarLink();
  struct Case {
    const char* why;
    int32_t subState;
    bool highScore;
    bool ending;
  };
  const Case cases[] = {
      {"playing", 2, false, false},          {"the lose fade", 3, false, true},
      {"the lose outro", 4, false, true},    {"the win fade", 5, false, false},
      {"the win outro", 6, false, false},    {"a high-score run's win outro", 6, true, true},
      {"a high-score run's play", 2, true, false}, {"the race's end", 7, false, false},
  };
  for (const Case& c : cases) {
    gameplay.SetSubState(c.subState);
    quests.highScore = c.highScore;
    EXPECT_EQ(link.IsRaceEnding(), c.ending) << c.why;
  }
}

// The global parameters the cars read by key: stored values for the table's keys (with their
// conversions), the record's own numbers for others, curves and lists.
TEST(SessionCarLinkTest, TuningByKeyFromTheGlobalParams) {
  using orlet::test::kTFloat;
  using orlet::test::kTInt32;
  using orlet::test::kTInt8;
  using orlet::test::kTVec4;
  RaceSession session;
  kovo::cars::CarRaceLink& link = session.GetCarLink();
  {
    race_test::LoadedRecord<GlobalParams> params(
        "GlobalParams",
        {{"Gravity", kTFloat},
         {"TakedownMinSpeedFactor", kTFloat},
         {"DriftMaxForcedAngle", kTFloat},
         {"DraftingLevel", kTInt32},
         {"LightSpeedEnableChangeLane", kTInt8},
         {"AccelerationUpgradesSlowdownFactor", kTFloat},
         {"DriftTorqueMultiplier", kTVec4}},
        [](TuningRecord& r) {
          r.SetFloat("Gravity", 9.5f).SetFloat("TakedownMinSpeedFactor", 90.0f).SetFloat("DriftMaxForcedAngle", 30.0f);
          r.Set("DraftingLevel", race_test::ParamWriter().Int32(3));
          r.Set("LightSpeedEnableChangeLane", race_test::ParamWriter().Int8(1));
          r.Set("AccelerationUpgradesSlowdownFactor", race_test::ParamWriter().Float(5).Float(10));
          r.Set("DriftTorqueMultiplier", race_test::ParamWriter()
                                             .Element(race_test::element::Floats({0, 2}))
                                             .Element(race_test::element::Floats({100, 4})));
        });
    ASSERT_TRUE(params.loaded);
    ASSERT_EQ(GlobalParams::GetInstance(), params.params);
    struct Case {
      const char* why;
      const char* key;
      float expected;
    } cases[] = {
        {"a percentage of the table as its fraction", "TakedownMinSpeedFactor", 0.9f},
        {"degrees of the table as radians", "DriftMaxForcedAngle", 30.0f * 3.14159265f / 180.0f},
        {"a whole number of the table", "DraftingLevel", 3.0f},
        {"a flag of the table", "LightSpeedEnableChangeLane", 1.0f},
        {"a key outside the table: the record's number", "Gravity", 9.5f},
        {"a key of neither: the fallback", "NoSuchKey", -2.0f},
        {"a table key the record lacks: its stored default", "DraftingSafeTime", 0.0f},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.why);
      EXPECT_NEAR(link.GetParam(c.key, -2.0f), c.expected, 1e-5f);
    }
    EXPECT_NEAR(link.GetCurve("DriftTorqueMultiplier", 50.0f, -1.0f), 3.0f, 1e-4f) << "half way between its keys";
    EXPECT_FLOAT_EQ(link.GetCurve("NoSuchCurve", 50.0f, -1.0f), -1.0f);
    std::vector<float> values{99.0f};
    ASSERT_TRUE(link.GetParamList("AccelerationUpgradesSlowdownFactor", &values));
    EXPECT_EQ(values, (std::vector<float>{5.0f, 10.0f})) << "a list as the record holds it";
    values = {99.0f};
    EXPECT_FALSE(link.GetParamList("NoSuchList", &values));
    EXPECT_EQ(values, (std::vector<float>{99.0f}));
  }
  EXPECT_FLOAT_EQ(link.GetParam("TakedownMinSpeedFactor", -2.0f), -2.0f) << "without the record: the fallback";
}

// The level design's default race event, on a race track of three chunks.
void AddThreeChunkRaceTrack(track_test::TrackWorld& world) {
  world.records.push_back(track_test::Record("RaceTrack", "raceTrack", {track_test::Int("NumChunks", 3)}));
  world.records.push_back(track_test::Record("RaceEvent", "raceEvent", {track_test::PathTo("RaceTrack", "raceTrack")}));
  world.records.push_back(track_test::Record("leveldef", "leveldef", {track_test::PathTo("DefaultRaceEvent", "raceEvent")}));
}

// The session's own track: the race start hands the race track of the level's design to the race
// manager's sequencer, which the track's entities then reach; respawned; let go with the session.
TEST(RaceSessionTrackTest, TheLevelsRaceStartRunsTheSessionsSequencer) {
  track_test::TrackWorld world(track_test::Chunks(6));
  AddThreeChunkRaceTrack(world);
  ASSERT_TRUE(world.Load());
  track_test::TestMission mission;
  mission.steps = {{0, 0.0f, 1.0f, 0}};
  TrackChunkSequencer* sequencer = nullptr;
  {
    RaceSession session;
    GameLevel* level = GameLevel::GetCurrent();
    ASSERT_NE(level, nullptr);
    session.SetSpeedIncrement(4.0f);
    level->StartRace();
    ASSERT_EQ(session.GetLevel(), level);
    sequencer = &session.GetRaceManager().GetChunkSequencer();
    EXPECT_EQ(TrackChunkSequencer::GetActive(), sequencer) << "the race's sequencer is the one the track reaches";
    EXPECT_EQ(sequencer->GetLiveCount(), 3u) << "the race track's chunk count";
    EXPECT_FLOAT_EQ(session.GetSpeedIncrement(), 0.0f) << "the start reset the race's speed increment";
    EXPECT_FALSE(session.StartTrack(nullptr));
    session.RespawnTrack();
    EXPECT_EQ(sequencer->GetLiveCount(), 3u);
    // The manager's forced chunks reach the same sequencer through the default link.
    ChunkSequencerLink defaults;
    defaults.SetTrackMode(*sequencer, 5, 2, false, 0, 10000);
    EXPECT_EQ(sequencer->GetPendingForcedPicks(), 2);
    level->ResetRace();
  }
  EXPECT_EQ(TrackChunkSequencer::GetActive(), nullptr) << "the session let go of its sequencer";
}

// The outro hides the road's chunks, and the traffic spawned on them goes with them: hidden and off
// the level's render list, still the race's until its purge. Other entities stay as they are.
TEST(RaceSessionTrackTest, HidingTheChunksHidesTheRacesTraffic) {
  track_test::TrackWorld world(track_test::Chunks(6));
  AddThreeChunkRaceTrack(world);
  ASSERT_TRUE(world.Load());
  track_test::TestMission mission;
  mission.steps = {{0, 0.0f, 1.0f, 0}};
  RaceSession session;
  GameLevel* level = GameLevel::GetCurrent();
  ASSERT_NE(level, nullptr);
  level->StartRace();
  auto* traffic = new TrafficCar(nullptr);
  auto* other = new GameEntity(nullptr);
  for (GameEntity* entity : {static_cast<GameEntity*>(traffic), other}) {
    ASSERT_TRUE(RaceManagerLink::Get()->AddEntityRef(entity, EntityRefList::kListOnly));
    entity->SetRenderEnabled(true);
    entity->SetVisible(true);
    ASSERT_TRUE(entity->IsRenderListed());
  }

  session.GetRaceManager().GetChunkSequencer().HideAll();

  EXPECT_FALSE((traffic->GetFlags() & orlet::DataEntity::FlagVisible) != 0) << "the traffic car is hidden";
  EXPECT_FALSE(traffic->IsRenderListed());
  EXPECT_TRUE(session.GetEntityRefs().Contains(traffic)) << "the race still owns it";
  EXPECT_TRUE((other->GetFlags() & orlet::DataEntity::FlagVisible) != 0);
  EXPECT_TRUE(other->IsRenderListed());
  level->ResetRace();
}

// A real traffic crash in Bullet through the pair filter the level installs from the session.
class SessionTrafficTest : public TrafficTest {
 protected:
  // The player's car raced in the session, with the session's pair filter in the world and the
  // car in the level's focus.
  TestCar* RacePlayer() {
    TestCar* player = MakePlayer();
    session.GetRaceManager().AddRacer(player, controller.get());
    GameLevel::GetRaceLink()->InstallPairFilter(track_.world());
    track_.level.SetFocusedCar(player);
    return player;
  }
  void EndRace(TestCar* player) {
    track_.level.SetFocusedCar(nullptr);
    session.GetRaceManager().RemoveRacer(player);
    track_.world()->SetContactListener(nullptr);
  }

  std::unique_ptr<kovo::cars::PlayerInputController> controller =
      std::make_unique<kovo::cars::PlayerInputController>(nullptr, kovo::cars::AiInputParams{},
                                                          kovo::cars::PlayerInputBlock{});
  RaceSession session;
};

TEST_F(SessionTrafficTest, APlayerCrashIntoTrafficThroughTheSessionsFilter) {
  TestCar* player = RacePlayer();
  ASSERT_EQ(session.GetPlayerCar(), player);

  DefValues values = BaseTrafficDef();
  values.insert_or_assign("Speed", DefValue(7.2));
  values.insert_or_assign("IgnorePlayer", DefValue(1.0));
  TrafficDefRecord record(values);
  TrafficCar* car = MakeTraffic(0, 4, 26.0f, 1, record.def);
  player->GetRigidBody()->SetPosition(Vec3{0, -20, FakeTrack::kRestHeight});
  for (int frames = 0; !car->IsHit() && frames < 200; ++frames) {
    player->GetRigidBody()->SetLinearVelocity({0, -4, 0});
    player->GetRigidBody()->SetAngularVelocity({0, 0, 0});
    Frame();
  }
  EXPECT_TRUE(car->IsHit()) << "the traffic car's own contact rule ran";
  EXPECT_EQ(car->GetLastHitSide(), 2) << "into its back";

  // What the cars read of the traffic car through the session.
  const kovo::cars::CarRaceLink::TrafficTraits traits = session.GetCarLink().GetTrafficTraits(car);
  EXPECT_TRUE(traits.alreadyHit);
  EXPECT_FALSE(traits.unbreakable);
  EXPECT_FLOAT_EQ(traits.halfLength, 2.5f) << "the 4 m box, moved 0.5 m by the centre-of-mass offset";
  session.GetCarLink().SetTrafficDamaging(car, true);
  EXPECT_TRUE(car->GetDamager().IsHeld());
  EXPECT_TRUE(session.GetCarLink().GetTrafficTraits(car).damaging);
  EXPECT_FALSE(session.GetCarLink().GetTrafficTraits(player).damaging) << "a car that is not traffic has none";

  EndRace(player);
}

// The player's car catching the racing boss in Bullet, through the session's pair filter: the two
// bodies touch, the contact reaches the player's car, whose hit on the boss ends the duel and
// starts its quick-time event; the boss races on through it.
TEST_F(SessionTrafficTest, ThePlayerCatchingTheBossInBulletStartsTheDuelsEvent) {
  TestCar* player = RacePlayer();
  std::unique_ptr<TestCar> bossCar = track_.MakeCar(4, 100.0f, 20.0f);
  kovo::cars::BossInputController boss(nullptr, kovo::cars::AiInputParams{});
  session.GetRaceManager().AddRacer(bossCar.get(), &boss);
  session.GetRaceManager().SetBossCar(bossCar.get());
  bossCar->StopNitro();
  ASSERT_TRUE(session.GetCarLink().IsBossFightRunning());
  // The player at 20 m/s from 10 m in, the boss at 8 m/s from 20 m in, both along the road (-y).
  int frames = 0;
  for (; !session.GetRaceManager().IsQteActive() && frames < 200; ++frames) {
    player->GetRigidBody()->SetLinearVelocity({0, -20, 0});
    player->GetRigidBody()->SetAngularVelocity({0, 0, 0});
    bossCar->GetRigidBody()->SetLinearVelocity({0, -8, 0});
    bossCar->GetRigidBody()->SetAngularVelocity({0, 0, 0});
    Frame();
  }
  EXPECT_TRUE(session.GetRaceManager().IsQteActive()) << "the catch starts the duel's event";
  EXPECT_LT(frames, 60) << "the 10 m between them close at 12 m/s: the cars touch in about 25 frames";
  EXPECT_LE(boss.GetHealth(), 0);
  EXPECT_FALSE(bossCar->IsWrecked()) << "the boss races on through the event";

  session.GetRaceManager().RemoveRacer(bossCar.get());
  EndRace(player);
}

// The level's contact pass hands the player's near-miss sensor its overlaps through the session:
// a traffic car beside the player becomes a near-miss entry of the car.
TEST_F(SessionTrafficTest, TheLevelsContactPassReachesThePlayersSensors) {
  TestCar* player = RacePlayer();
  player->CreateSensors();
  ASSERT_NE(player->GetNearMissSensor(), nullptr);

  TrafficCar* car = MakeTraffic(0, 5, 10.0f);
  // The traffic car's objects join the world after its activation test, within eight frames.
  const auto sensorTouchesTraffic = [&] {
    for (const kovo::physics::PhysicsContactManifold& contact : track_.world()->GetContacts()) {
      const bool sensorA = contact.objectA == player->GetNearMissSensor();
      const bool sensorB = contact.objectB == player->GetNearMissSensor();
      const auto* other = sensorA ? contact.objectB : sensorB ? contact.objectA : nullptr;
      if (other != nullptr && other->GetUserData() == static_cast<GameEntity*>(car)) return true;
    }
    return false;
  };
  for (int frames = 0; !sensorTouchesTraffic() && frames < 20; ++frames) Frame();
  ASSERT_TRUE(sensorTouchesTraffic());
  ASSERT_TRUE(player->GetNearMisses().empty()) << "the world's step alone tells the sensors nothing";
  track_.level.GameLevel::DispatchContacts();
  ASSERT_EQ(player->GetNearMisses().size(), 1u);
  EXPECT_EQ(player->GetNearMisses()[0].entity, car);
  EXPECT_TRUE(player->GetNearMisses()[0].touching);

  EndRace(player);
}

}  // namespace
}  // namespace race_test
