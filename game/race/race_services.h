#pragma once

// The race's objects that live as long as the game, made when the game initialises: the police
// chase, the player position cache and the race HUD. The game's hooks make them
// (MakeRaceServices) and send the HUD's named messages (SendRaceHudMessage).

#include <memory>

#include "engine/core/math.h"
#include "game/app/game_hooks.h"
#include "game/race/main_hud.h"
#include "game/race/police_chase.h"
#include "game/race/quest_link.h"

class GameHudServices;
class HudMovieOpener;

// The player car's position, kept for the whole game; the gameplay state fills it each frame.
class PlayerPositionCache {
 public:
  PlayerPositionCache();
  ~PlayerPositionCache();
  PlayerPositionCache(const PlayerPositionCache&) = delete;
  PlayerPositionCache& operator=(const PlayerPositionCache&) = delete;
  // The game's cache, null when none lives.
  static PlayerPositionCache* Get();
  void Set(const kovo::math::Vec3& position) { position_ = position; }
  const kovo::math::Vec3& GetPosition() const { return position_; }

 private:
  kovo::math::Vec3 position_;
};

// The chase's and the HUD's view of the mission manager's current mission.
ChaseMission ChaseMissionOf(const Quest& quest);
HudMission HudMissionOf(const Quest& quest);

class QuestChaseMissions : public ChaseMissionSource {
 public:
  const ChaseMission* GetCurrentMission() override;

 private:
  ChaseMission mission_;
};

class RaceServices : public GameRaceServices {
 public:
  // The HUD loads "MainHUD.swf" of the menu folder (the game's data paths; none: the name alone).
  RaceServices();
  ~RaceServices() override;
  PoliceChase& GetPoliceChase() { return *chase_; }
  PlayerPositionCache& GetPositionCache() { return *positions_; }
  MainHud& GetHud() { return *hud_; }
  HudServices& GetHudServices();
  void RenewHud() override;
  void PrepareHud() override;
  // Through the level's race session; nothing without one.
  void PreparePlayerCar() override;

 private:
  QuestChaseMissions missions_;
  // Before the HUD, which loads its movie through it, and gone after it.
  std::unique_ptr<HudMovieOpener> movieOpener_;
  std::unique_ptr<PoliceChase> chase_;
  std::unique_ptr<PlayerPositionCache> positions_;
  std::unique_ptr<GameHudServices> hudServices_;
  std::unique_ptr<MainHud> hud_;
  // The HUD was made by PrepareHud and no race has taken it yet.
  bool hudPrepared_ = false;
};

// The danger overlay's material: technique "_default2d.xml", "fx_scanlines.tga" on its first
// sampler, source-alpha blending, no depth test. False (logged) without the technique.
bool BuildHudDangerMaterial(kovo::video::Material* material);

std::unique_ptr<GameRaceServices> MakeRaceServices();
// The HUD's root function of that name without arguments; false while there is no HUD.
bool SendRaceHudMessage(const char* message);
// Where a music track starts, in seconds: a random start of the level's sound parameters for its
// play mode; 0 without them.
float RaceMusicStartSeconds(const kovo::String& music);
// The level's slow-motion sound event and the focused car's position, where it plays; false
// without sound parameters naming one or without a focused car.
bool RaceSlowMotionSound(kovo::String* name, kovo::math::Vec3* position);
// The level's engine sound group ("k_SND_MainEngineGroup"); empty without sound parameters.
kovo::String RaceEngineSoundGroup();
