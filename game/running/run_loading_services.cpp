#include "game/running/run_loading_services.h"

#include "game/missions/quest_manager.h"

void RunLoadingServices::LoadQuests() {
  RunningLoadingServices::LoadQuests();
  QuestManager* quests = QuestManager::GetInstance();
  if (mission.empty() || (quests != nullptr && quests->HasCurrentQuest())) return;
  Quest* quest = quests != nullptr ? quests->FindQuest(kovo::String(mission.c_str())) : nullptr;
  if (quest == nullptr) {
    // A mission that is not there is the command line's mistake: the run ends at once with it.
    if (!raceFailed) {
      raceFailed = true;
      raceFailure = "the game configuration has no quest " + mission + " (--mission)";
    }
    return;
  }
  // The command line's race plays it once: the loadings after that race (the garage's, the
  // menu's races) choose their own.
  quests->MakeQuestCurrent(quest);
  mission.clear();
}

void RunLoadingServices::OnLoadFailed(int32_t step, int32_t nextState, const std::string& what) {
  (void)step;
  if (nextState != kovo::states::GS_Loading::kNextGamePlay || raceFailed) return;
  raceFailed = true;
  raceFailure = what;
}
