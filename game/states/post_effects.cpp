/*
 * A chain of returns ranks flags that are on together: nitro with rage gives nitro and slot 4,
 * which is not the enum's value.
 */
#include "game/states/post_effects.h"

namespace kovo::states {

PostEffectChoice ChoosePostEffect(const PostEffectInputs& inputs) {
  if (inputs.resultsShown) return {inputs.missionWon ? kFxMissionEndWin : kFxMissionEndFail, -1};
  if (inputs.invincible) return {kFxInvincibility, 6};
  if (inputs.lightSpeedWaiting) return {kFxLightSpeed, 2};
  if (inputs.nitro) return {kFxNitro, 4};
  if (inputs.rage) return {kFxRage, 3};
  if (inputs.emp) return {kFxEmp, 5};
  return {kFxDefault, 0};
}

}  // namespace kovo::states
