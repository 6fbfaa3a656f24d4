#pragma once

// The HUD movie as the game's Flash player plays it: the controller of one playing movie, the
// opener the HUD's movie host loads through, and the natives the HUD movie reaches the race with:
// "QTEInteraction" of the class "HUDManager" in the package "QF.HUD", and the maker of the mission
// objects of "QF.Game".

#include <memory>

#include "libs/flinta/movie_controller.h"
#include "libs/flinta/player.h"
#include "libs/flinta/vistelle.h"
#include "game/race/quest_link.h"

// Opens movies for the game's movie hosts, each a menu's movie on its own player, with the menu's
// packages and then the HUD's natives registered before its first frame. While it lives it is
// the process's movie opener; the game starts the player (with its host) before it opens anything.
class HudMovieOpener : public flinta::MovieOpener {
 public:
  HudMovieOpener();
  ~HudMovieOpener() override;
  HudMovieOpener(const HudMovieOpener&) = delete;
  HudMovieOpener& operator=(const HudMovieOpener&) = delete;
  flinta::Vistelle* open(const char* path) override;
};

// The gameplay state's graded start: while the intro runs, a tap of the HUD's quick-time event is
// its, not the race's. Installed by the gameplay state; null: the race takes every tap.
class HudIntroTapTarget {
 public:
  virtual ~HudIntroTapTarget() = default;
  virtual void OnStartQteTap() = 0;
};
void SetHudIntroTapTarget(HudIntroTapTarget* target);

// The HUD's natives on a player's ActionScript 3 engine: "QF.HUD"."HUDManager" with its member
// "QTEInteraction". A package that has the class already keeps its own.
void RegisterHudNatives(flinta::Player* player);
// The HUD movie's tap of a quick-time event: the intro's graded start takes it while the intro
// runs, otherwise the current race's manager.
void OnHudQteInteraction();

// The mission objects the HUD hands its movie are those of the package "QF.Game", whose library
// lies above the race and installs its maker at start-up (null: none). The maker returns an
// object of the player for the mission record with one reference held by the caller, or null.
using HudMissionMaker = flinta::ASObject* (*)(flinta::Player* player, Quest* quest);
void SetHudMissionMaker(HudMissionMaker maker);
// The maker's object for the mission; null without a maker, a player or a mission.
flinta::ASObject* MakeHudMissionObject(flinta::Vistelle* movie, Quest* quest);
