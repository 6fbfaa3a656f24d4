/*
 * Forwards the stunt hooks to singletons fetched anew at each call, so a missing sound manager,
 * game, HUD or score keeper turns a hook into a no-op or a zero. The state held between calls is
 * the tutorial movie's pointer with its serial, and both prompt methods reach the movie through
 * LiveTutorialMovie. Install registers the one static instance with CarStuntLink.
 */
#include "game/race/race_stunt_link.h"

#include <algorithm>
#include <string>

#include "engine/ext/sound_mgr.h"
#include "engine/ext/text_mgr.h"
#include "game/app/game.h"
#include "game/race/global_sound_params.h"
#include "game/race/main_hud.h"
#include "game/race/score_keeper.h"
#include "libs/flinta/character.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/vistelle.h"

namespace {

RaceStuntLink raceStuntLink;

// The prompt's elements in the tutorial movie: each is looked up below the one before it.
constexpr const char* kPromptElement = "ingame";
constexpr const char* kDialogueElement = "dialogue";
constexpr const char* kLabelElement = "mc_label";
constexpr const char* kPromptLabel = "up";

void PlayAt(const kovo::String& name, const kovo::math::Vec3& position) {
  kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance();
  if (sound != nullptr && !name.IsEmpty()) sound->PlaySound(name, position, 0);
}

}  // namespace

void RaceStuntLink::PlaySoundGroupEntry(int32_t entry, const kovo::math::Vec3& position) {
  const GlobalSoundParams* params = GlobalSoundParams::GetInstance();
  if (params == nullptr || entry < 0 || entry >= static_cast<int32_t>(GlobalSoundParams::kSoundGroupCount)) return;
  PlayAt(params->GetSoundGroups()[static_cast<size_t>(entry)], position);
}

void RaceStuntLink::PlayInvincibilitySound() {
  if (const GlobalSoundParams* params = GlobalSoundParams::GetInstance()) {
    PlayAt(params->GetBoostSounds().invincibleActive, {});
  }
}

void RaceStuntLink::StartSlowMotion(float ratio, int32_t transitionMs, int32_t durationMs) {
  // A negative transition is raised to 0 before the cast, as -1 would become 4294967295; the
  // duration is passed on as given.
  if (Game* game = Game::Get()) game->StartSlowMotion(ratio, static_cast<uint32_t>(std::max(transitionMs, 0)), durationMs);
}

bool RaceStuntLink::ShowQtePrompt(const char* textKey) {
  flinta::Vistelle* movie = LiveTutorialMovie();
  if (movie == nullptr) return false;
  flinta::Character* prompt = movie->findCharacter(kPromptElement, nullptr);
  flinta::Character* dialogue = prompt != nullptr ? movie->findCharacter(kDialogueElement, prompt) : nullptr;
  flinta::Character* label = dialogue != nullptr ? movie->findCharacter(kLabelElement, dialogue) : nullptr;
  // Nothing has been changed up to here, so a false return for a missing element leaves the movie
  // as it was.
  if (label == nullptr) return false;
  const flinta::CharacterHandle promptHandle(prompt);
  promptHandle.setVisible(true);
  promptHandle.gotoAndPlay(kPromptLabel);
  const flinta::CharacterHandle dialogueHandle(dialogue);
  dialogueHandle.setVisible(true);
  // The key itself is the fallback text when there is no text manager; a null key gives an empty
  // label.
  std::string text = textKey != nullptr ? textKey : "";
  if (kovo::TextMgr* texts = kovo::TextMgr::GetInstance(); texts != nullptr && textKey != nullptr) {
    text = texts->GetText(kovo::String(textKey));
  }
  flinta::CharacterHandle(label).setMember(flinta::String("text"), flinta::ASValue(text.c_str()));
  // The dialogue plays again from its first frame.
  dialogue->gotoFrame(0);
  dialogue->setPlayState(flinta::Sprite::kPlaying);
  return true;
}

void RaceStuntLink::HideQtePrompt() {
  flinta::Vistelle* movie = LiveTutorialMovie();
  if (movie == nullptr) return;
  // Hides the outer element alone and leaves the dialogue's own flag as it is; ShowQtePrompt sets
  // both visible again.
  flinta::CharacterHandle(movie->findCharacter(kPromptElement, nullptr)).setVisible(false);
}

void RaceStuntLink::OnHudJump(bool start) {
  if (MainHud* hud = MainHud::Get()) hud->OnJump(start);
}

int32_t RaceStuntLink::GetStuntListCount() {
  const ScoreKeeper* keeper = ScoreKeeper::GetInstance();
  return keeper != nullptr ? keeper->GetAerialCombo() : 0;
}

void RaceStuntLink::OnJumpEnded() {
  if (ScoreKeeper* keeper = ScoreKeeper::GetInstance()) keeper->OnCarEvent();
}

void RaceStuntLink::OnCarLanded(kovo::cars::CarEntity* car) {
  (void)car;
  if (ScoreKeeper* keeper = ScoreKeeper::GetInstance()) keeper->OnCarEvent();
}

void RaceStuntLink::OnHudInvincibility(bool on) {
  if (MainHud* hud = MainHud::Get()) hud->SetInvincibilityVisible(on ? 1 : 0);
}

void RaceStuntLink::OnHudInvincibilityRatio(float ratio) {
  if (MainHud* hud = MainHud::Get()) hud->SetRemainingInvincibilityTime(ratio);
}

void RaceStuntLink::SetTutorialMovie(flinta::Vistelle* movie) {
  tutorialMovie_ = movie;
  // The serial is read from the movie itself, so the caller must pass one that is still alive, or
  // null.
  tutorialSerial_ = movie != nullptr ? movie->serial() : 0;
}

flinta::Vistelle* RaceStuntLink::LiveTutorialMovie() const {
  // The stored pointer may outlive its movie, so it goes to isLive together with the saved serial
  // and is not dereferenced here. Callers should fetch the movie through this method at each use
  // and not keep the result.
  if (tutorialMovie_ == nullptr || !flinta::Vistelle::isLive(tutorialMovie_, tutorialSerial_)) return nullptr;
  return tutorialMovie_;
}

RaceStuntLink& RaceStuntLink::Instance() { return raceStuntLink; }

void RaceStuntLink::Install() { kovo::cars::CarStuntLink::Set(&raceStuntLink); }
