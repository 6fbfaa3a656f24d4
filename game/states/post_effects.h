#pragma once

// Which post effect the race's frame is drawn with: the mission's end once the results show,
// else the strongest boost the player's car has on, else the default. Each boost also has its
// colour-grading slot in the level's stack.

#include <array>
#include <cstdint>

namespace kovo::states {

// The post-effect materials in the order of the race tuning's settings.
enum PostEffect : int32_t {
  kFxDefault = 0,
  kFxNitro,
  kFxLightSpeed,
  kFxQuickFix,
  kFxRage,
  kFxWrench,
  kFxEmp,
  kFxInvincibility,
  kFxMissionEndWin,
  kFxMissionEndFail,
  kFxCount,
};

struct PostEffectInputs {
  bool resultsShown = false;  // sub-state 7 with its end fade started
  bool missionWon = false;
  bool invincible = false;
  bool lightSpeedWaiting = false;
  bool nitro = false;
  bool rage = false;
  bool emp = false;
};

struct PostEffectChoice {
  PostEffect effect = kFxDefault;
  int32_t slot = 0;  // the colour-grading slot it takes; -1: none
};

// The first case that applies wins.
PostEffectChoice ChoosePostEffect(const PostEffectInputs& inputs);

}  // namespace kovo::states
