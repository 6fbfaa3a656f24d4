/*
 * Connects the score keeper to the running game and owns the one keeper the game makes.
 * GameScoreServices turns the keeper's requests into calls on the HUD, the text and sound
 * managers, the quest, the profile link and the online config, and falls back to a neutral result
 * when its target is absent. The free functions handle lifetime: create once, reset with a player
 * car at each level start, clear the car at a level's end, then destroy. The keeper works through
 * raw pointers to the services and the player view held here, so teardown order matters.
 */
#include "game/race/game_scoring.h"

#include <cmath>
#include <memory>

#include "engine/ext/sound_mgr.h"
#include "engine/ext/text_mgr.h"
#include "game/cars/car_entity.h"
#include "game/race/main_hud.h"
#include "game/online/online_game_config.h"
#include "game/race/quest_link.h"
#include "game/race/stunt_base.h"

namespace {

std::unique_ptr<GameScoreServices> raceServices;
std::unique_ptr<ScoreKeeper> raceKeeper;
std::unique_ptr<CarScorePlayer> racePlayer;

}  // namespace

void GameScoreServices::DisplayCombo(int32_t aerial, int32_t ability, int32_t destruction, float score,
                                     float multiplier, bool ending, int32_t reason) {
  // A HUD given through SetHud takes precedence and receives the score as a float; otherwise
  // MainHud gets whole points. With neither, the call is dropped.
  if (hud_ != nullptr) {
    hud_->DisplayCombo(aerial, ability, destruction, score, multiplier, ending, reason);
  } else if (MainHud* hud = MainHud::Get()) {
    // The movie shows whole points; a score past the integer range shows its end.
    const float whole = std::isfinite(score) ? std::fmax(-2147483648.0f, std::fmin(score, 2147483520.0f)) : 0.0f;
    // The clamp comes before the cast because converting an out-of-range float to int32_t is
    // undefined. 2147483520 is the largest float below 2^31, so a score of 3e9 shows as
    // 2147483520, while NaN and infinities show as 0.
    hud->DisplayCombo(aerial, ability, destruction, static_cast<int32_t>(whole), multiplier, ending, reason);
  }
}

void GameScoreServices::DisplayMessage(const char* kind, int32_t a, const std::string& text,
                                       const std::string& amount, const char* b, int32_t c, int32_t rating) {
  if (hud_ != nullptr) {
    hud_->DisplayMessage(kind, a, text, amount, b, c, rating);
  } else if (MainHud* hud = MainHud::Get()) {
    hud->DisplayMessage(kind, a, text.c_str(), amount.c_str(), b, c, rating);
  }
}

std::string GameScoreServices::GetText(const char* id) {
  kovo::TextMgr* texts = kovo::TextMgr::GetInstance();
  // Without a text manager the id itself is shown.
  return texts != nullptr ? texts->GetText(id) : std::string(id);
}

void GameScoreServices::PlayVoice(const char* line, bool atCar) {
  kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance();
  if (sound == nullptr) return;
  const kovo::math::Vec3 position = atCar && player_ != nullptr ? player_->GetPosition() : kovo::math::Vec3();
  sound->PlayVoice(line, QuestLink::IsGetawayQuest(), position, 0);
}

void GameScoreServices::PlaySound(const char* event) {
  if (kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance()) sound->PlaySound(event, kovo::math::Vec3(), 0);
}

bool GameScoreServices::IsGroupPlaying(const char* group) {
  kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance();
  return sound != nullptr && sound->IsGroupPlaying(group);
}

bool GameScoreServices::IsQuestEnded() { return QuestLink::QuestEnded(); }

namespace {
RaceProfileLink* g_profileLink = nullptr;
}  // namespace

RaceProfileLink* RaceProfileLink::Get() { return g_profileLink; }
void RaceProfileLink::Set(RaceProfileLink* link) { g_profileLink = link; }

void GameScoreServices::OnStatisticChanged(int32_t statistic) {
  if (RaceProfileLink* link = RaceProfileLink::Get()) link->OnStatisticChanged(statistic);
}

int32_t GameScoreServices::MergeRunIntoProfile(const RaceStats& stats) {
  RaceProfileLink* link = RaceProfileLink::Get();
  return link != nullptr ? link->OnRaceFinished(stats) : 0;
}

void GameScoreServices::OfferTopSpeed(float kmh) {
  if (RaceProfileLink* link = RaceProfileLink::Get()) link->OfferTopSpeed(kmh);
}

int32_t GameScoreServices::UseBoostItem(const char* name) {
  RaceProfileLink* link = RaceProfileLink::Get();
  return link != nullptr ? link->UseBoostItem(name) : 0;
}

float GameScoreServices::GetCarPerkValue(int32_t perk, float fallback) {
  return OnlineGameConfig::GetCurrentCarPerkValue(perk, fallback);
}

ScoreKeeper* CreateRaceScoreKeeper() {
  // The services are made first because the keeper takes their pointer. A second call skips this
  // but still reads the tuning and installs the stunts again.
  if (raceKeeper == nullptr) {
    raceServices = std::make_unique<GameScoreServices>();
    raceKeeper = std::make_unique<ScoreKeeper>(raceServices.get());
  }
  raceKeeper->ReadTuning();
  StuntTuning::ReadFromGlobalParams();
  InstallStunts();
  return raceKeeper.get();
}

void DestroyRaceScoreKeeper() {
  // The keeper goes first, since it points to the services and may point to the player view.
  raceKeeper.reset();
  racePlayer.reset();
  raceServices.reset();
  kovo::cars::StuntFactory::SetMaker(nullptr);
}

GameScoreServices* GetRaceScoreServices() { return raceServices.get(); }

void ResetRaceScore(kovo::cars::CarEntity* playerCar) {
  ScoreKeeper* keeper = ScoreKeeper::GetInstance();
  if (keeper == nullptr) return;
  keeper->ReadTuning();
  StuntTuning::ReadFromGlobalParams();
  racePlayer = playerCar != nullptr ? std::make_unique<CarScorePlayer>(playerCar) : nullptr;
  // Only the keeper made here talks to raceServices; if another keeper is the current instance,
  // these services keep their own car.
  if (raceServices != nullptr && keeper == raceKeeper.get()) raceServices->SetPlayerEntity(playerCar);
  keeper->Reset(racePlayer.get());
}

void ClearRaceScorePlayer() {
  // The keeper lets go of the player view before racePlayer destroys it.
  if (ScoreKeeper* keeper = ScoreKeeper::GetInstance()) keeper->ClearPlayer();
  if (raceServices != nullptr) raceServices->SetPlayerEntity(nullptr);
  racePlayer.reset();
}
