#include "game/race/main_hud_movie.h"

#include "engine/core/log.h"
#include "game/race/gameplay_state.h"
#include "game/race/race_session.h"
#include "game/ui/flash_menu.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_value.h"
#include "libs/flinta/movie_def_impl.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"

namespace {

HudIntroTapTarget* g_introTap = nullptr;

constexpr const char* kHudPackage = "QF.HUD";
constexpr const char* kHudManagerClass = "HUDManager";
constexpr const char* kGamePackage = "QF.Game";
constexpr const char* kMissionClass = "Mission";

// The type id of the HUD's mission objects, apart from the player's own kinds.
constexpr int kClassHudMission = 0x4d49;

// A native instance of "Mission": the object base and its own copy of the mission's record.
class HudMissionObject : public flinta::ASObject {
 public:
  explicit HudMissionObject(flinta::Player* player) : ASObject(player) {}
  bool is(int classId) const override { return classId == kClassHudMission || ASObject::is(classId); }
  bool hasRecord = false;
  Quest quest;
};

HudMissionObject* MissionOf(const flinta::FunctionCall& call) {
  flinta::ASObject* self = call.thisObject;
  if (self == nullptr || !self->is(kClassHudMission)) return nullptr;
  auto* mission = static_cast<HudMissionObject*>(self);
  return mission->hasRecord ? mission : nullptr;
}

void MissionIsValid(const flinta::FunctionCall& call) { call.result->setBool(MissionOf(call) != nullptr); }

void MissionGetQuestId(const flinta::FunctionCall& call) {
  const HudMissionObject* mission = MissionOf(call);
  call.result->setString(flinta::String(mission != nullptr ? mission->quest.questId.c_str() : ""));
}

void MissionGetTierLvl(const flinta::FunctionCall& call) {
  const HudMissionObject* mission = MissionOf(call);
  call.result->setNumber(mission != nullptr ? static_cast<double>(mission->quest.tierLv) : 0.0);
}

flinta::ASObject* NewPlainObject(flinta::Player* player) { return new flinta::ASObject(player); }
flinta::ASObject* NewMissionObject(flinta::Player* player) { return new HudMissionObject(player); }

void QteInteraction(const flinta::FunctionCall& call) {
  (void)call;
  OnHudQteInteraction();
}

flinta::ASValue Native(flinta::NativeCallback callback) {
  flinta::ASValue value;
  value.setCppFunction(callback);
  return value;
}

// A service or record class without constructor and with the given members.
struct NativeMember {
  const char* name;
  flinta::NativeCallback callback;
};
flinta::smart_ptr<flinta::ASClass> MakeClass(const char* name, flinta::ASClass::NewOp newOp,
                                             std::initializer_list<NativeMember> members) {
  flinta::smart_ptr<flinta::ASClass> cls = new flinta::ASClass(flinta::String(name));
  cls->setNewOp(newOp);
  for (const NativeMember& member : members) cls->addBuiltinMember(flinta::StringI(member.name), Native(member.callback));
  return cls;
}

}  // namespace

HudMovieOpener::HudMovieOpener() {
  flinta::setMovieOpener(this);
  // The HUD's natives come after the menu's packages, so a package that has the class keeps it.
  FlashMenuMovie::SetExtraPreparer(RegisterHudNatives);
}

HudMovieOpener::~HudMovieOpener() {
  if (flinta::movieOpener() == this) flinta::setMovieOpener(nullptr);
  FlashMenuMovie::SetExtraPreparer(nullptr);
}

flinta::Vistelle* HudMovieOpener::open(const char* path) { return OpenFlashMenuMovie(path); }

void SetHudIntroTapTarget(HudIntroTapTarget* target) { g_introTap = target; }

void OnHudQteInteraction() {
  const GameplayState* state = GameplayState::GetCurrent();
  if (state != nullptr && state->GetSubState() == GameplayState::kSubStateIntro) {
    if (g_introTap != nullptr) g_introTap->OnStartQteTap();
    return;
  }
  if (RaceSession* session = RaceSession::GetCurrent()) session->GetRaceManager().OnQTEInteraction();
}

void RegisterHudNatives(flinta::Player* player) {
  if (player == nullptr) return;
  flinta::AS3Engine& engine = player->as3Engine();
  if (engine.getClass(flinta::String(kHudPackage), flinta::String(kHudManagerClass), false) == nullptr) {
    engine.addClass(flinta::String(kHudPackage),
                    MakeClass(kHudManagerClass, NewPlainObject, {{"QTEInteraction", QteInteraction}}).get());
  }
  if (engine.getClass(flinta::String(kGamePackage), flinta::String(kMissionClass), false) == nullptr) {
    flinta::smart_ptr<flinta::ASClass> mission =
        MakeClass(kMissionClass, NewMissionObject,
                  {{"IsValid", MissionIsValid}, {"GetQuestID", MissionGetQuestId}, {"GetTierLvl", MissionGetTierLvl}});
    engine.addClass(flinta::String(kGamePackage), mission.get());
  }
}

flinta::ASObject* MakeHudMissionObject(flinta::Vistelle* movie, const Quest& quest) {
  flinta::Player* player = movie != nullptr ? movie->getPlayer() : nullptr;
  if (player == nullptr) return nullptr;
  flinta::ASClass* cls = player->as3Engine().getClass(flinta::String(kGamePackage), flinta::String(kMissionClass), true);
  if (cls == nullptr) return nullptr;
  flinta::ASObject* object = cls->createInstance(player);
  if (object == nullptr) return nullptr;
  object->addRef();
  cls->initializeInstance(object);
  if (object->is(kClassHudMission)) {
    auto* mission = static_cast<HudMissionObject*>(object);
    mission->hasRecord = true;
    mission->quest = quest;
  }
  return object;
}
