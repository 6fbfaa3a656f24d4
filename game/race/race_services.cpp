#include "game/race/race_services.h"

#include "engine/ext/data_paths.h"
#include "engine/ext/text_mgr.h"
#include "game/app/game.h"
#include "game/race/main_hud.h"
#include "game/race/police_chase.h"
#include "game/race/score_keeper.h"

namespace {
PlayerPositionCache* g_positions = nullptr;
}  // namespace

ChaseMission ChaseMissionOf(const Quest& quest) {
  ChaseMission mission;
  mission.hasObjectives = !quest.objectives.empty();
  if (mission.hasObjectives) {
    const QuestObjective& first = quest.objectives.front();
    mission.firstObjectiveType = first.type;
    mission.objectiveDistance = first.distance;
    mission.qteLoseDistance = first.policeDistanceQTELose;
    mission.lostDistance = first.lostPoliceDistance;
    mission.speedPolice = first.speedPolice1;
    mission.pushbackBonusQteWin = first.policePushbackBonusQTEWin;
  }
  mission.tier = quest.tierLv;
  mission.bossMission = quest.designIntention == Quest::kBossIntention;
  mission.getawayQuest = mission.hasObjectives && mission.firstObjectiveType == QuestObjective::kGetaway &&
                         !mission.bossMission;
  mission.getawayBossFight = quest.getAwayBossFight;
  mission.remainingDistance = quest.remainingDistance;
  mission.remainingTimeSeconds = quest.remainingTime;
  return mission;
}

HudMission HudMissionOf(const Quest& quest) {
  HudMission mission;
  mission.id = quest.id;
  mission.hasObjectives = !quest.objectives.empty();
  if (mission.hasObjectives) {
    mission.firstObjectiveType = quest.objectives.front().type;
    mission.qteLoseDistance = quest.objectives.front().policeDistanceQTELose;
  }
  return mission;
}

const ChaseMission* QuestChaseMissions::GetCurrentMission() {
  const Quest* quest = QuestManager::GetCurrentQuest();
  if (quest == nullptr) return nullptr;
  mission_ = ChaseMissionOf(*quest);
  return &mission_;
}

// The HUD's reach into the running game.
class GameHudServices : public HudServices {
 public:
  const HudMission* GetCurrentMission() override {
    const Quest* quest = QuestManager::GetCurrentQuest();
    if (quest == nullptr) return nullptr;
    mission_ = HudMissionOf(*quest);
    return &mission_;
  }
  bool IsLowEnd() override {
    const Game* game = Game::Get();
    return game != nullptr && (game->GetPerformanceSettings().lowEnd || game->GetPerformanceSettings().lowEndPostEffects);
  }
  bool HasText(const char* id) override {
    kovo::TextMgr* texts = kovo::TextMgr::GetInstance();
    return texts != nullptr && id != nullptr && texts->HasText(kovo::String(id));
  }
  std::string GetText(const char* id) override {
    kovo::TextMgr* texts = kovo::TextMgr::GetInstance();
    if (texts == nullptr || id == nullptr) return HudServices::GetText(id);
    return texts->GetText(kovo::String(id));
  }
  float GetComboTimeFraction() override {
    const ScoreKeeper* keeper = ScoreKeeper::GetInstance();
    return keeper != nullptr ? keeper->GetComboTimeFraction() : 0.0f;
  }
  bool IsComboTimerPaused() override {
    const ScoreKeeper* keeper = ScoreKeeper::GetInstance();
    return keeper != nullptr && keeper->IsComboTimerPaused();
  }

 private:
  HudMission mission_;
};

PlayerPositionCache::PlayerPositionCache() { g_positions = this; }
PlayerPositionCache::~PlayerPositionCache() {
  if (g_positions == this) g_positions = nullptr;
}
PlayerPositionCache* PlayerPositionCache::Get() { return g_positions; }

RaceServices::RaceServices()
    : chase_(std::make_unique<PoliceChase>()),
      positions_(std::make_unique<PlayerPositionCache>()),
      hudServices_(std::make_unique<GameHudServices>()) {
  const kovo::DataPaths* paths = kovo::DataPaths::Get();
  const std::string path = paths != nullptr ? paths->GetMenuPath(MainHud::kMovieName) : MainHud::kMovieName;
  hud_ = std::make_unique<MainHud>(path, hudServices_.get());
  chase_->SetMissionSource(&missions_);
}

RaceServices::~RaceServices() = default;

std::unique_ptr<GameRaceServices> MakeRaceServices() { return std::make_unique<RaceServices>(); }

bool SendRaceHudMessage(const char* message) {
  MainHud* hud = MainHud::Get();
  if (hud == nullptr) return false;
  hud->SendMessage(message);
  return true;
}
