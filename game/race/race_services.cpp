/*
 * Makes the race objects that outlive a single race and answers the chase's and the HUD's
 * questions by looking up the game's singletons at the time of the call. The current quest is
 * copied into small mission structs, kept by the object that hands out their address. A HUD is
 * either prepared ahead, with its movie held out of the menus' live set, or made at the moment a
 * race takes it; RenewHud handles both cases. The free functions let the rest of the game reach
 * the HUD and the level's sound parameters, with a neutral result where these are absent.
 */
#include "game/race/race_services.h"

#include "engine/core/log.h"
#include "engine/core/stat_server.h"
#include "engine/ext/data_paths.h"
#include "engine/ext/text_mgr.h"
#include "engine/video/material.h"
#include "engine/video/texture_loader.h"
#include "game/app/game.h"
#include "game/app/input_map.h"
#include "game/level/game_level.h"
#include "game/race/main_hud_movie.h"
#include "game/race/game_scoring.h"
#include "game/race/global_sound_params.h"
#include "game/race/main_hud.h"
#include "game/race/police_chase.h"
#include "game/race/race_session.h"
#include "game/race/race_tutorial_link.h"
#include "game/race/score_keeper.h"
#include "game/ui/flash_menu.h"

namespace {
// Not owned: the cache's constructor and destructor keep it.
PlayerPositionCache* g_positions = nullptr;

constexpr const char* kDangerTechnique = "_default2d.xml";
constexpr const char* kDangerTexture = "fx_scanlines.tga";
constexpr const char* kDisableHudOption = "DisableHUD";
// Source alpha over the frame: source factors 6, 6, destination factors 7, 7, added.
constexpr kovo::video::BlendFunc kDangerBlend{kovo::video::kBlendSrcAlpha, kovo::video::kBlendSrcAlpha,
                                              kovo::video::kBlendInvSrcAlpha, kovo::video::kBlendInvSrcAlpha,
                                              kovo::video::kBlendAdd};
}  // namespace

// Only the first objective is read. Without objectives its fields keep the struct's defaults, so
// readers must look at hasObjectives first.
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
  mission.tier = static_cast<int32_t>(quest.tierLv);
  mission.bossMission = quest.designIntention == Quest::kBossIntention;
  // A boss quest is not a getaway quest here, even when its first objective is of type kGetaway.
  mission.getawayQuest = mission.hasObjectives && mission.firstObjectiveType == QuestObjective::kGetaway &&
                         !mission.bossMission;
  // These values come from the quest link, not from the quest passed in; without a link they keep
  // their defaults.
  if (QuestLink* link = QuestLink::Get()) {
    mission.getawayBossFight = link->IsGetAwayBossFight();
    mission.remainingDistance = link->GetRemainingDistance();
    mission.remainingTimeSeconds = link->GetRemainingTime();
  }
  return mission;
}

HudMission HudMissionOf(const Quest& quest) {
  HudMission mission;
  mission.id = quest.questId.ToStdString();
  mission.hasObjectives = !quest.objectives.empty();
  if (mission.hasObjectives) {
    mission.firstObjectiveType = quest.objectives.front().type;
    mission.qteLoseDistance = quest.objectives.front().policeDistanceQTELose;
  }
  return mission;
}

// The mission is rebuilt on each call, so the remaining distance and time are current. The pointer
// leads to mission_, which the next call overwrites; callers must not keep it as a snapshot.
const ChaseMission* QuestChaseMissions::GetCurrentMission() {
  const Quest* quest = QuestLink::CurrentQuest();
  if (quest == nullptr) return nullptr;
  mission_ = ChaseMissionOf(*quest);
  return &mission_;
}

// The HUD's reach into the running game.
class GameHudServices : public HudServices {
 public:
  void ShowMiniPausePopUp() override {
    if (RaceTutorialLink* tutorials = RaceTutorialLink::Get()) tutorials->ShowMiniPausePopUp();
  }
  // As with the chase's source, the result points to a member that the next call with a quest
  // overwrites.
  const HudMission* GetCurrentMission() override {
    const Quest* quest = QuestLink::CurrentQuest();
    if (quest == nullptr) return nullptr;
    mission_ = HudMissionOf(*quest);
    return &mission_;
  }
  // Either setting is enough: a device with only reduced post effects counts as low end too.
  bool IsLowEnd() override {
    const Game* game = Game::Get();
    return game != nullptr && (game->GetPerformanceSettings().lowEnd || game->GetPerformanceSettings().lowEndPostEffects);
  }
  bool HasText(const char* id) override {
    kovo::TextMgr* texts = kovo::TextMgr::GetInstance();
    return texts != nullptr && id != nullptr && texts->HasText(kovo::String(id));
  }
  // Without a text manager the id itself comes back marked: "ABC" gives "!ABC", and a null id
  // gives "!".
  std::string GetText(const char* id) override {
    kovo::TextMgr* texts = kovo::TextMgr::GetInstance();
    if (texts == nullptr || id == nullptr) return std::string("!") + (id != nullptr ? id : "");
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
  float GetFrameTimeMs() override {
    const Game* game = Game::Get();
    return game != nullptr ? static_cast<float>(game->GetFrameTimer().lastFrameTimeMs) : 0.0f;
  }
  // The level's debug option, switched from the statistics viewer's option list; off while no
  // level has registered it.
  bool IsHudDisabled() override {
    const kovo::StatServer* server = kovo::StatServer::GetInstance();
    bool disabled = false;
    // The order matters: the lookup fills the variable, and only a successful lookup lets its
    // value count.
    return server != nullptr && server->GetOptionValue(kovo::String(kDisableHudOption), disabled) && disabled;
  }
  flinta::ASObject* MakeMissionObject(flinta::Vistelle* movie) override {
    return MakeHudMissionObject(movie, QuestLink::CurrentQuest());
  }
  // Before a mission's end calls: no touch carries over and no lock of a sequence or script stays.
  void ResetInputMap() override {
    if (InputMap* map = InputMap::Get()) {
      map->Reset();
      map->SetInputLock(0);
    }
  }
  void OnSpeedEvent(float kmh) override {
    if (RaceProfileLink* link = RaceProfileLink::Get()) link->UnlockBySpeed(kmh);
  }
  kovo::video::Painter* GetOverlayPainter() override {
    Game* game = Game::Get();
    return game != nullptr ? game->GetPrimitivePainter() : nullptr;
  }
  int32_t GetScreenWidth() override {
    const Game* game = Game::Get();
    return game != nullptr ? static_cast<int32_t>(game->GetScreenWidth()) : 0;
  }
  int32_t GetScreenHeight() override {
    const Game* game = Game::Get();
    return game != nullptr ? static_cast<int32_t>(game->GetScreenHeight()) : 0;
  }
  bool BuildDangerMaterial(kovo::video::Material* material) override { return BuildHudDangerMaterial(material); }

 private:
  HudMission mission_;
};

// Sets up the material from its technique outwards: passes, samplers and render states exist only
// once the technique is set. On failure the material keeps the technique name it was given, so it
// must not be drawn.
bool BuildHudDangerMaterial(kovo::video::Material* material) {
  if (material == nullptr) return false;
  material->SetTechnique(kovo::String(kDangerTechnique));
  if (material->GetTechnique() == nullptr || material->GetPassCount() == 0) {
    kovo::log::Print("MainHud: no technique %s for the danger overlay", kDangerTechnique);
    return false;
  }
  const kovo::video::MaterialPass& pass = material->GetPass(0);
  // A pass without samplers simply gets no texture; the blending below is still set and the result
  // is true.
  if (pass.samplerCount > 0) {
    material->GetBinding(pass.firstSampler).texture = kovo::video::TextureLoader::GetInstance().Get(kovo::String(kDangerTexture));
  }
  // The blend function matters only with blending on. With the depth test off the overlay covers
  // the frame whatever depth was drawn before.
  kovo::video::RenderState& state = material->EditRenderState(0);
  state.SetBlending(true);
  state.SetBlendFunc(kDangerBlend);
  state.SetDepthTest(false);
  return true;
}

// The newest cache becomes the one Get returns.
PlayerPositionCache::PlayerPositionCache() { g_positions = this; }
PlayerPositionCache::~PlayerPositionCache() {
  // If a second cache was made after this one, destroying this one must leave the second
  // registered.
  if (g_positions == this) g_positions = nullptr;
}
PlayerPositionCache* PlayerPositionCache::Get() { return g_positions; }

// The member order in the class carries the lifetimes: the HUD holds a reference to hudServices_
// and the chase a pointer to missions_, and both are declared before their users, so they are
// destroyed after them. The movie opener must exist before the HUD is made.
RaceServices::RaceServices()
    : chase_(std::make_unique<PoliceChase>()),
      positions_(std::make_unique<PlayerPositionCache>()),
      hudServices_(std::make_unique<GameHudServices>()) {
  // A movie opener already installed (a test's recording movies) is kept.
  if (flinta::movieOpener() == nullptr) movieOpener_ = std::make_unique<HudMovieOpener>();
  const kovo::DataPaths* paths = kovo::DataPaths::Get();
  const std::string path = paths != nullptr ? paths->GetMenuPath(MainHud::kMovieName) : MainHud::kMovieName;
  hud_ = std::make_unique<MainHud>(path, *hudServices_);
  chase_->SetMissionSource(&missions_);
}

// Defined here because the header only forward-declares some of the owned types, and unique_ptr
// needs the complete type to delete it.
RaceServices::~RaceServices() = default;

// Gives a race a HUD no earlier race has used. After one PrepareHud, the first RenewHud takes that
// HUD as it is, while a second RenewHud makes another.
void RaceServices::RenewHud() {
  if (!hudPrepared_) PrepareHud();
  // Cleared after the possible PrepareHud call, which sets it.
  hudPrepared_ = false;
  // Its movie plays from here on, as one made now would.
  FlashMenu::AddToLiveSet(&hud_->GetMovie());
}

// Replaces the HUD even if an unused prepared one is waiting, so references taken from GetHud
// before this call are no longer valid.
void RaceServices::PrepareHud() {
  const kovo::DataPaths* paths = kovo::DataPaths::Get();
  const std::string path = paths != nullptr ? paths->GetMenuPath(MainHud::kMovieName) : MainHud::kMovieName;
  // The old one goes first: the HUD's pointer is the new one's.
  hud_.reset();
  hud_ = std::make_unique<MainHud>(path, *hudServices_);
  hudPrepared_ = true;
  // Until a race takes it the movie stands still: the frames' update of the menus leaves it out.
  FlashMenu::RemoveFromLiveSet(&hud_->GetMovie());
}

void RaceServices::PreparePlayerCar() {
  // The level's race link may be null or another implementation; the cast gives null for both.
  if (auto* session = dynamic_cast<RaceSession*>(GameLevel::GetRaceLink())) session->PreparePlayerCar();
}

std::unique_ptr<GameRaceServices> MakeRaceServices() { return std::make_unique<RaceServices>(); }

// True says that a HUD was there to take the message, not that its movie has such a function.
bool SendRaceHudMessage(const char* message) {
  MainHud* hud = MainHud::Get();
  if (hud == nullptr) return false;
  hud->SendMessage(message);
  return true;
}

// Out of line since the conversion to the base needs GameHudServices to be complete, which it
// isn't in the header.
HudServices& RaceServices::GetHudServices() { return *hudServices_; }

float RaceMusicStartSeconds(const kovo::String& music) {
  const GlobalSoundParams* params = GlobalSoundParams::GetInstance();
  return params != nullptr ? params->PickMusicStart(music) : 0.0f;
}

kovo::String RaceEngineSoundGroup() {
  const GlobalSoundParams* params = GlobalSoundParams::GetInstance();
  return params != nullptr ? params->GetSoundGroups()[GlobalSoundParams::kMainEngineGroup] : kovo::String();
}

// Both outputs are written only after every check has passed, so on false they keep what the
// caller had in them.
bool RaceSlowMotionSound(kovo::String* name, kovo::math::Vec3* position) {
  const GlobalSoundParams* params = GlobalSoundParams::GetInstance();
  const GameLevel* level = GameLevel::GetCurrent();
  const GameEntity* car = level != nullptr ? level->GetFocusedCarEntity() : nullptr;
  if (params == nullptr || car == nullptr) return false;
  const kovo::String& event = params->GetSoundGroups()[GlobalSoundParams::kSlowMotion];
  if (event.IsEmpty()) return false;
  *name = event;
  *position = car->GetPositionValue();
  return true;
}
