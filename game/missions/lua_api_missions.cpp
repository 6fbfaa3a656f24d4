// The level scripts' mission, HUD, dialog, tutorial and persistent-value functions.

#include <cstdint>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "engine/core/log.h"
#include "engine/ext/sound_mgr.h"
#include "engine/ext/text_mgr.h"
#include "game/app/local_store.h"
#include "game/cars/car_entity.h"
#include "game/level/track_chunk.h"
#include "game/level/track_chunk_sequencer.h"
#include "game/missions/lua_api_links.h"
#include "game/missions/lua_game_api.h"
#include "game/missions/mission_map.h"
#include "game/missions/quest_manager.h"
#include "game/missions/tutorial_manager.h"
#include "game/race/gameplay_state.h"
#include "game/race/global_sound_params.h"
#include "game/race/main_hud.h"
#include "game/race/quest_link.h"
#include "game/race/race_manager.h"
#include "game/race/race_session.h"
#include "libs/flinta/as_value.h"
#include "libs/orlet/record_db.h"

using namespace LuaGameApi;

namespace {

// The key of the scripts' table inside the saved profile. With another name, values already saved
// under this one would no longer be found.
constexpr const char* kPersistentTable = "script_persistent_values";
// The tracking value reported when the intro's quick-time event starts.
constexpr int32_t kIntroQteTrackingValue = 108492;

// One switch for all scripts, on at start. It belongs to the process and not to a level, so
// whoever turns it off has to turn it on again.
bool g_dialogsEnabled = true;

// Null both without a quest manager and without a current quest. The mission queries that need a
// quest then return no values, which a script reads as nil.
Quest* CurrentQuest() {
  QuestManager* quests = QuestManager::GetInstance();
  return quests != nullptr ? quests->GetCurrentQuest() : nullptr;
}

// Pushes the text with its length, so zero bytes inside it survive. A null text becomes an empty
// string and not nil, so a script can tell a mission with an empty field from having no mission.
void PushText(lua_State* state, const kovo::String& text) {
  const std::string bytes = text.IsNull() ? std::string() : text.ToStdString();
  lua_pushlstring(state, bytes.data(), bytes.size());
}

// The scripts' table in the profile section; created empty when asked to.
orlet::RecordDB* PersistentTable(bool create) {
  LocalStore* store = LocalStore::GetInstance();
  if (store == nullptr) return nullptr;
  orlet::RecordDB& profile = store->GetProfile();
  // A plain lookup leaves the profile as it is. The result can be null, which callers have to
  // check.
  if (!create) return profile.Get(kovo::String(kPersistentTable)).GetTable();
  return profile.GetOrCreate(kovo::String(kPersistentTable), orlet::RecordDB::Value::MakeTable()).GetTable();
}

}  // namespace

namespace LuaMissionApi {

void SetDialogsEnabled(bool enabled) { g_dialogsEnabled = enabled; }
bool AreDialogsEnabled() { return g_dialogsEnabled; }

// --- Missions ---

int IsCurrentMissionCompleted(lua_State* state) {
  const Quest* quest = CurrentQuest();
  if (quest == nullptr) return 0;
  // A failed mission counts as completed here too: the answer is whether the mission is over, not
  // whether it was won.
  lua_pushboolean(state, quest->state == Quest::kStateFailed || quest->state == Quest::kStateCompleted);
  return 1;
}

int GetCurrentMissionObjectiveType(lua_State* state) {
  const Quest* quest = CurrentQuest();
  // Calling front() on an empty list is undefined, so a mission without objectives gives no value.
  // With several objectives, the type of the first one is reported.
  if (quest == nullptr || quest->objectives.empty()) return 0;
  lua_pushinteger(state, quest->objectives.front().type);
  return 1;
}

int IsCurrentMissionGetAwayBossFight(lua_State* state) {
  QuestManager* quests = QuestManager::GetInstance();
  // Without a quest manager this pushes false, where the queries around it return no value.
  lua_pushboolean(state, quests != nullptr && quests->IsGetAwayBossFight());
  return 1;
}

int GetCurrentMissionID(lua_State* state) {
  const Quest* quest = CurrentQuest();
  if (quest == nullptr) return 0;
  PushText(state, quest->questId);
  return 1;
}

int GetCurrentMissionTimeOfTheDay(lua_State* state) {
  const Quest* quest = CurrentQuest();
  if (quest == nullptr) return 0;
  PushText(state, quest->timeOfTheDay);
  return 1;
}

int GetCurrentMissionStartingBackgroundChunk(lua_State* state) {
  QuestManager* quests = QuestManager::GetInstance();
  const Quest* quest = CurrentQuest();
  if (quests == nullptr || quest == nullptr) return 0;
  const int32_t count = quests->GetLevelDesignCount();
  // With no entries even the fallback index 0 below would be out of range. With 3 entries, a
  // starting chunk of 2 stays 2, while 3 or -1 becomes 0.
  if (count <= 0) return 0;
  // An index outside the entries (negative ones too) takes the first entry.
  const int32_t index = quest->startingChunk >= 0 && quest->startingChunk < count ? quest->startingChunk : 0;
  const LevelDesignEntry* entry = quests->GetLevelDesignEntry(index);
  if (entry == nullptr) return 0;
  lua_pushinteger(state, entry->bkg);
  return 1;
}

int GetCurrentMissionCurrentBackgroundChunk(lua_State* state) {
  RaceSession* session = RaceSession::GetCurrent();
  // The answer comes from the chunk the player's car is on now, not from the mission's data as in
  // the starting chunk query, so it changes during the race.
  const kovo::cars::CarEntity* car = session != nullptr ? session->GetRaceManager().GetPlayerCar() : nullptr;
  TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  if (car == nullptr || sequencer == nullptr) return 0;
  // The car's chunk may no longer (or not yet) be live: no values then.
  const TrackChunk* chunk = sequencer->GetChunk(car->GetTrackPosition().chunk);
  if (chunk == nullptr) return 0;
  lua_pushinteger(state, chunk->GetPlacedBackgroundKind());
  return 1;
}

int CompleteCurrentMission(lua_State*) {
  if (QuestManager* quests = QuestManager::GetInstance()) quests->CompleteCurrentMission();
  return 0;
}

int NotifyBossTakedown(lua_State*) {
  if (QuestManager* quests = QuestManager::GetInstance()) quests->NotifyBossTakedown();
  return 0;
}

int CanPlayCopsVoice(lua_State* state) {
  lua_pushboolean(state, GlobalSoundParams::CanPlayCopsVoice());
  return 1;
}

// --- Level flow, HUD and dialogs ---

int EndLevel(lua_State*) {
  if (GameplayState* gameplay = GameplayState::GetCurrent()) gameplay->RequestEndLevel();
  return 0;
}

int StartIntroQTE(lua_State*) {
  GameplayState* gameplay = GameplayState::GetCurrent();
  if (gameplay == nullptr) return 0;
  gameplay->StartIntroQte();
  // Reported once the intro has been started; without a gameplay state the function has already
  // returned and no event is sent.
  LuaApiLinks::Tracking().TrackLoadingTime(kIntroQteTrackingValue);
  return 0;
}

int ShowHUD(lua_State*) {
  if (MainHud* hud = MainHud::Get()) hud->SetVisible(true);
  return 0;
}

int HideHUD(lua_State*) {
  if (MainHud* hud = MainHud::Get()) hud->SetVisible(false);
  return 0;
}

int StartAnnouncement(lua_State* state) {
  MainHud* hud = MainHud::Get();
  if (hud == nullptr) return 0;
  const kovo::String first = TextArg(state, 1);
  const kovo::String second = TextArg(state, 2);
  // A null text is passed as an empty string, so the HUD's function gets two arguments in every
  // case. Both strings are locals that live until the call is over, which keeps their character
  // pointers valid.
  flinta::ASValue arguments[2] = {flinta::ASValue(first.IsNull() ? "" : first.c_str()),
                                  flinta::ASValue(second.IsNull() ? "" : second.c_str())};
  hud->Call("StartAnnouncement", arguments, 2);
  return 0;
}

int IntroMinimapInit(lua_State*) {
  if (MainHud* hud = MainHud::Get()) hud->IntroMinimapInit();
  return 0;
}

int IntroMinimapStart(lua_State* state) {
  if (MainHud* hud = MainHud::Get()) hud->IntroMinimapStart(FlagArg(state, 1), IntegerArg(state, 2));
  return 0;
}

int IntroMinimapEnd(lua_State*) {
  if (MainHud* hud = MainHud::Get()) hud->IntroMinimapEnd();
  return 0;
}

int StartTutorial(lua_State* state) {
  TutorialManager* tutorials = TutorialManager::Get();
  // The type is tested first because a tutorial is named by a string. A number or a missing
  // argument starts nothing.
  if (lua_type(state, 1) == LUA_TSTRING && tutorials != nullptr) tutorials->StartTutorial(TextArg(state, 1).ToStdString());
  return 0;
}

int StartDialog(lua_State* state) {
  const kovo::String id = TextArg(state, 1);
  kovo::TextMgr* texts = kovo::TextMgr::GetInstance();
  // The text is read (no dialog is shown).
  if (g_dialogsEnabled && texts != nullptr && !id.IsNull()) (void)texts->GetText(id);
  return 0;
}

int IsDialogOpen(lua_State* state) {
  // Constantly false, in line with StartDialog, which opens nothing. A script that waits for a
  // dialog to close goes on at once.
  lua_pushboolean(state, 0);
  return 1;
}

// --- Persistent values ---

int SetPersistentValue(lua_State* state) {
  LocalStore* store = LocalStore::GetInstance();
  if (store == nullptr) return 0;
  // The table is created before the arguments are looked at, so even a call that stores nothing
  // can leave an empty table in the saved profile.
  orlet::RecordDB* table = PersistentTable(true);
  // A key may be a string or a number. Other types leave the key null, and the value is then not
  // stored.
  const kovo::String key = lua_type(state, 1) == LUA_TSTRING || lua_type(state, 1) == LUA_TNUMBER ? TextArg(state, 1)
                                                                                                  : kovo::String();
  orlet::RecordDB::Value value;
  switch (lua_type(state, 2)) {
    case LUA_TBOOLEAN: value = orlet::RecordDB::Value::MakeBool(lua_toboolean(state, 2) != 0); break;
    // Integers are stored as doubles as well, so one numeric type is enough when
    // GetPersistentValue reads them back.
    case LUA_TNUMBER: value = orlet::RecordDB::Value::MakeDouble(lua_tonumber(state, 2)); break;
    case LUA_TSTRING: {
      // The length is taken from Lua so that zero bytes inside the string are kept. The characters
      // belong to Lua and stay valid here because the argument remains on the stack.
      size_t length = 0;
      const char* text = lua_tolstring(state, 2, &length);
      value = orlet::RecordDB::Value::MakeString(std::string_view(text, length));
      break;
    }
    default: break;  // any other value stores nothing
  }
  if (table != nullptr && !key.IsNull() && !value.IsNone()) {
    // A record keeps its type: a value of another type replaces it.
    if (table->Has(key)) table->Remove(key);
    table->Set(key, value);
  }
  // The profile is saved in every case, a set that stored nothing included.
  store->SaveProfile();
  return 0;
}

int GetPersistentValue(lua_State* state) {
  const kovo::String key = TextArg(state, 1);
  // Read without creating, so asking for a value does not add the table to the profile.
  const orlet::RecordDB* table = key.IsNull() ? nullptr : PersistentTable(false);
  if (table == nullptr) return 0;
  const orlet::RecordDB::Value& value = table->Get(key);
  switch (value.type) {
    case orlet::RecordDB::kTypeString: lua_pushlstring(state, value.string.data(), value.string.size()); return 1;
    case orlet::RecordDB::kTypeDouble: lua_pushnumber(state, value.GetDouble()); return 1;
    case orlet::RecordDB::kTypeBool: lua_pushboolean(state, value.GetBool()); return 1;
    // The three types above are the ones SetPersistentValue writes. Anything else found under the
    // key gives the script no value.
    default: return 0;
  }
}

}  // namespace LuaMissionApi
