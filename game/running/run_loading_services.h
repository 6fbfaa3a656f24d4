#pragma once

#include <cstdint>
#include <string>

#include "game/states/gs_loading.h"

// The loading state's services in the running game: a failed load of the command line's level
// is remembered for the exit code, and the quests loaded, the command line's mission becomes the
// current quest of its race.
class RunLoadingServices : public kovo::states::RunningLoadingServices {
 public:
  void LoadQuests() override;
  std::string mission;  // --mission, until its race has taken it
  void OnLoadFailed(int32_t step, int32_t nextState, const std::string& what) override;
  bool raceFailed = false;
  std::string raceFailure;  // the loading state's words for what failed
};
