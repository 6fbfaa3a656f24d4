/*
 * Runs a table of flag combinations through ChoosePostEffect, where rows with several flags on pin
 * down which effect outranks which.
 */
#include "game/states/post_effects.h"

#include <gtest/gtest.h>

namespace kovo::states {
namespace {

TEST(PostEffectTest, TheFirstCaseThatAppliesWins) {
  struct Case {
    const char* why;
    // Filled by position, so reordering the members of PostEffectInputs would change what the rows
    // mean: in the nitro row the fifth to seventh flags are on, and the fifth must win.
    PostEffectInputs inputs;
    PostEffect effect;
    int32_t slot;
  } cases[] = {
      {"nothing on", {}, kFxDefault, 0},
      {"results of a won mission over every boost", {true, true, true, true, true, true, true}, kFxMissionEndWin, -1},
      {"results of a lost one", {true, false, false, false, true, false, false}, kFxMissionEndFail, -1},
      {"invincibility over light speed", {false, false, true, true, true, false, false}, kFxInvincibility, 6},
      {"light speed over nitro", {false, false, false, true, true, true, true}, kFxLightSpeed, 2},
      {"nitro over rage", {false, false, false, false, true, true, true}, kFxNitro, 4},
      {"rage over the pulse", {false, false, false, false, false, true, true}, kFxRage, 3},
      {"the pulse alone", {false, false, false, false, false, false, true}, kFxEmp, 5},
  };
  for (const Case& c : cases) {
    const PostEffectChoice choice = ChoosePostEffect(c.inputs);
    // A mismatch doesn't end the loop, so the row's text is what tells which case failed.
    EXPECT_EQ(choice.effect, c.effect) << c.why;
    EXPECT_EQ(choice.slot, c.slot) << c.why;
  }
}

}  // namespace
}  // namespace kovo::states
