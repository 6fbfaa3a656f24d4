/*
 * Links the HUD movie's player with the race in both directions. Constructing the opener makes it
 * the process's movie opener and hooks RegisterHudNatives into the preparation of menu movies. A
 * tap in the movie then arrives at QteInteraction, which hands it to the intro or to the running
 * race. Mission objects go the other way, built by whichever maker is installed. The tap target
 * and the maker are plain pointers shared by the whole process and not owned here, so a target
 * must be uninstalled before it is destroyed.
 */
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
HudMissionMaker g_missionMaker = nullptr;

constexpr const char* kHudPackage = "QF.HUD";
constexpr const char* kHudManagerClass = "HUDManager";
flinta::ASObject* NewPlainObject(flinta::Player* player) { return new flinta::ASObject(player); }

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
  // Another opener may have taken the slot since, so it is cleared only while it still points to
  // this one.
  if (flinta::movieOpener() == this) flinta::setMovieOpener(nullptr);
  FlashMenuMovie::SetExtraPreparer(nullptr);
}

flinta::Vistelle* HudMovieOpener::open(const char* path) { return OpenFlashMenuMovie(path); }

void SetHudIntroTapTarget(HudIntroTapTarget* target) { g_introTap = target; }

void OnHudQteInteraction() {
  const GameplayState* state = GameplayState::GetCurrent();
  // During the intro the tap is used up even when no target is installed, so it never reaches the
  // race's manager.
  if (state != nullptr && state->GetSubState() == GameplayState::kSubStateIntro) {
    if (g_introTap != nullptr) g_introTap->OnStartQteTap();
    return;
  }
  if (RaceSession* session = RaceSession::GetCurrent()) session->GetRaceManager().OnQTEInteraction();
}

void RegisterHudNatives(flinta::Player* player) {
  if (player == nullptr) return;
  flinta::AS3Engine& engine = player->as3Engine();
  // A class found under this name is kept, so a second call on the same player adds nothing.
  if (engine.getClass(flinta::String(kHudPackage), flinta::String(kHudManagerClass), false) == nullptr) {
    engine.addClass(flinta::String(kHudPackage),
                    MakeClass(kHudManagerClass, NewPlainObject, {{"QTEInteraction", QteInteraction}}).get());
  }
}

void SetHudMissionMaker(HudMissionMaker maker) { g_missionMaker = maker; }

flinta::ASObject* MakeHudMissionObject(flinta::Vistelle* movie, Quest* quest) {
  flinta::Player* player = movie != nullptr ? movie->getPlayer() : nullptr;
  if (player == nullptr || quest == nullptr || g_missionMaker == nullptr) return nullptr;
  return g_missionMaker(player, quest);
}
