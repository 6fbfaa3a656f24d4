/*
 * Builds the script classes through which the menus use two native singletons and read a table of
 * constants. Each Create function hands BuildNativeClass a factory and a list of script names with
 * their callbacks. The factories for the filter and the tracking manager make a NativeObject that
 * holds the address of the shared instance under a kind. A forwarding callback asks the call's
 * this object for that pointer under the same kind, converts the arguments and passes them on, or
 * does nothing when the pointer is null. JSON arguments and results travel as JsonValueObject
 * wrappers.
 */
#include "game/online/bindings/game_specific_classes.h"

#include <string>

#include "game/online/bindings/json_classes.h"
#include "game/online/bindings/native_object.h"
#include "game/online/online_game_config.h"
#include "game/online/words_filter.h"
#include "game/tracking/game_tracking_manager.h"

namespace kovo::online_bindings {
namespace {

using online::WordsFilter;
using tracking::GameTrackingManager;

// Both wrap a process-wide instance, made on first use and never released.
const NativeKind kWordsFilterKind = {"WordsFilter", nullptr, nullptr};
// Both kinds need static storage, because IsValid takes their addresses as template arguments.
const NativeKind kGameTrackingManagerKind = {"GameTrackingManager", nullptr, nullptr};

// Only the wrapper is new: it stores the address of the one filter, so two script objects share
// its state. The kind given to Set has to be the one ThisFilter asks for.
flinta::ASObject* NewWordsFilter(flinta::Player* player) {
  auto* object = new NativeObject(player, &kWordsFilterKind);
  object->Set(&kWordsFilterKind, &WordsFilter::GetInstance());
  return object;
}
// Calls made through different wrapper objects reach the same manager, so script may create a
// wrapper wherever it needs one.
flinta::ASObject* NewGameTrackingManager(flinta::Player* player) {
  auto* object = new NativeObject(player, &kGameTrackingManagerKind);
  object->Set(&kGameTrackingManagerKind, &GameTrackingManager::GetInstance());
  return object;
}
// Carries no native pointer, so callbacks of a class built with this factory must not look for one
// in the this object.
flinta::ASObject* NewPlainObject(flinta::Player* player) { return new flinta::ASObject(player); }

// The kind is a template argument because a callback receives nothing but the call. When
// ThisNative gives null the answer is false, so script gets a boolean here in either case.
template <const NativeKind* kind>
void IsValid(const flinta::FunctionCall& call) {
  NativeObject* self = ThisNative(call, kind);
  call.result->setBool(self != nullptr && self->IsValid());
}

// The type named here must be the type of the pointer NewWordsFilter stored under this kind.
WordsFilter* ThisFilter(const flinta::FunctionCall& call) { return ThisObject<WordsFilter>(call, &kWordsFilterKind); }
void ReplaceWords(const flinta::FunctionCall& call) {
  if (WordsFilter* filter = ThisFilter(call)) {
    // setString reads from the text the filter returned, which may be gone after this statement,
    // so do not split the expression around c_str().
    call.result->setString(filter->ReplaceWords(ArgText(call, 0), ArgText(call, 1)).c_str());
  }
}
// Without a filter the result is left alone instead of set to false, which keeps a missing filter
// distinct from a text with no match.
void ContainsWords(const flinta::FunctionCall& call) {
  if (WordsFilter* filter = ThisFilter(call)) call.result->setBool(filter->ContainsWords(ArgText(call, 0)));
}

// The tracking callbacks below all get the manager here and test it for null before use.
GameTrackingManager* ThisTracking(const flinta::FunctionCall& call) {
  return ThisObject<GameTrackingManager>(call, &kGameTrackingManagerKind);
}
// Turns a manager method taking one number into a callback: script passing 7 to OnEnterSection
// ends in tracking->OnEnterSection(7). Nothing is written to the result.
template <void (GameTrackingManager::*member)(int32_t)>
void WithNumber(const flinta::FunctionCall& call) {
  if (GameTrackingManager* tracking = ThisTracking(call)) (tracking->*member)(ArgInt(call, 0));
}
// The counterpart of WithNumber for methods taking a name. The member pointer type must match
// exactly, so a method with another parameter list needs a callback of its own.
template <void (GameTrackingManager::*member)(const std::string&)>
void WithName(const flinta::FunctionCall& call) {
  if (GameTrackingManager* tracking = ThisTracking(call)) (tracking->*member)(ArgText(call, 0));
}
// The file name is checked by the tracking manager (plain names only).
JsonValueObject* FileValue(const flinta::FunctionCall& call) {
  // The count is tested before argument 1 is read. Null makes both callers return without touching
  // a file.
  return call.argCount >= 2 ? ArgAs<JsonValueObject>(call, 1) : nullptr;
}
// Script gets no result, so a call dropped for a wrong second argument looks the same to it as a
// successful one.
void SaveJsonData(const flinta::FunctionCall& call) {
  GameTrackingManager* tracking = ThisTracking(call);
  JsonValueObject* value = FileValue(call);
  if (tracking != nullptr && value != nullptr) tracking->SaveJsonData(ArgText(call, 0).c_str(), value->value());
}
// The second argument is an output: the Value object that script passes in is changed in place.
// Reading goes to a local first, and only a successful read is moved over the old contents.
void LoadJsonData(const flinta::FunctionCall& call) {
  GameTrackingManager* tracking = ThisTracking(call);
  JsonValueObject* value = FileValue(call);
  if (tracking == nullptr || value == nullptr) return;
  // A missing, empty or unreadable file leaves the value as it was.
  Json::Value read;
  if (tracking->LoadJsonData(ArgText(call, 0).c_str(), read)) value->value() = std::move(read);
}

// MakeJsonValue copies the whole configuration tree into a new Value, so script can edit the
// result without changing the game's configuration. Each call pays for that copy.
void GetGameConfig(const flinta::FunctionCall& call) {
  MakeJsonValue(call.result, CallPlayer(call), ::OnlineGameConfig::GetRoot());
}
void ResetScreenTime(const flinta::FunctionCall& call) { (void)call; }

}  // namespace

flinta::smart_ptr<flinta::ASClass> CreateWordsFilterClass(flinta::Player* player) {
  // The strings are the names script calls; renaming a C++ callback is free, renaming a string is
  // not.
  return BuildNativeClass(player, "WordsFilter", nullptr, NewWordsFilter, {},
                          {{"IsValid", IsValid<&kWordsFilterKind>},
                           {"ReplaceWords", ReplaceWords},
                           {"ContainsWords", ContainsWords}});
}

flinta::smart_ptr<flinta::ASClass> CreateGameTrackingManagerClass(flinta::Player* player) {
  // Seven of the ten entries are plain forwards made by WithNumber and WithName. The two JSON
  // entries have their own callbacks because they take a second argument.
  return BuildNativeClass(player, "GameTrackingManager", nullptr, NewGameTrackingManager, {},
                          {{"IsValid", IsValid<&kGameTrackingManagerKind>},
                           {"OnEnterSection", WithNumber<&GameTrackingManager::OnEnterSection>},
                           {"OnExitSection", WithNumber<&GameTrackingManager::OnExitSection>},
                           {"OnEnterMissionSection", WithName<&GameTrackingManager::OnEnterMissionSection>},
                           {"OnExitMissionSection", WithName<&GameTrackingManager::OnExitMissionSection>},
                           {"OnVisitScreen", WithNumber<&GameTrackingManager::OnVisitScreen>},
                           {"OnFacebookShare", WithNumber<&GameTrackingManager::OnFacebookShare>},
                           {"OnVexmoorConnect", WithNumber<&GameTrackingManager::OnVexmoorConnect>},
                           {"SaveJsonData", SaveJsonData},
                           {"LoadJsonData", LoadJsonData}});
}

flinta::smart_ptr<flinta::ASClass> CreateGameSpecificConstClass(flinta::Player* player) {
  // Script reads these by name but native methods receive only the number, so changing a value
  // changes what they are told. The E_SECTION_ values run from 0 to 16 without a gap; inserting
  // one in the middle would shift the meaning of those after it.
  return BuildNativeClass(
      player, "GameSpecificConst", nullptr, NewPlainObject,
      {{"TRACKING_RATE_OPTIONS_LATER_", 117642},
       {"TRACKING_RATE_OPTIONS_NO_POPUP_CLOSED", 117641},
       {"TRACKING_RATE_OPTIONS_YES_REDIRECTED_TO_SHOP", 117640},
       {"TRACKING_SCREEN_ACTION_PHASE", 168512},
       {"TRACKING_SCREEN_BILL_PACKS", 169134},
       {"TRACKING_SCREEN_BOOST_SCREEN", 168513},
       {"TRACKING_SCREEN_GANGS_SUBSECTIONS", 166220},
       {"TRACKING_SCREEN_IAP_STORE", 111829},
       {"TRACKING_SCREEN_INBOX_SCREEN", 168514},
       {"TRACKING_SCREEN_LEADERBOARDS", 121721},
       {"TRACKING_SCREEN_MAIN_MENU", 156809},
       {"TRACKING_SCREEN_MISSION_SELECTION", 156816},
       {"TRACKING_SCREEN_NOT_ENOUGH_RESOURCES", 111830},
       {"TRACKING_SCREEN_OPTIONS_SUBSECTIONS", 168515},
       {"TRACKING_SCREEN_OPTIONS_SCREEN", 156811},
       {"TRACKING_SCREEN_PRERACE_SCREEN", 156817},
       {"TRACKING_SCREEN_PUSH_NOTIFICATION", 111826},
       {"TRACKING_SCREEN_RESULT_SCREEN", 156810},
       {"TRACKING_SCREEN_SHOP", 123359},
       {"TRACKING_SCREEN_SHOP_SUBSECTIONS", 111831},
       {"TRACKING_SCREEN_SOCIAL_ACHIEVEMENTS_SCREEN", 152162},
       {"TRACKING_SCREEN_SOCIAL_FRIENDS_SCREEN", 152161},
       {"TRACKING_SCREEN_SOCIAL_GANGS_SCREEN", 166219},
       {"TRACKING_SCREEN_SOCIAL_LEAGUES", 166217},
       {"TRACKING_SCREEN_SOCIAL_PROFILE_SCREEN", 152158},
       {"TRACKING_SCREEN_TIME_LIMITED_EVENT", 123358},
       {"TRACKING_SCREEN_WELCOME_SCREEN", 111828},
       {"TRACKING_SHARE_LOCATION_1ST_SCORE_POSTED", 116141},
       {"TRACKING_SHARE_LOCATION_ACHIEVEMENT_UNLOCKED", 116140},
       {"TRACKING_SHARE_LOCATION_COMPLETION_OF_A_TIER_BEATING_BOSS", 159989},
       {"TRACKING_SHARE_LOCATION_UPDATE_OF_THE_SCORE_POSTED", 116142},
       {"TRACKING_VEXMOOR_CONNECT_SECTIONS_VEXMOOR_CONNECT_ACCESS_POINT", 167664},
       {"TRACKING_VEXMOOR_CONNECT_SECTIONS_VEXMOOR_CONNECT_CUSTOMER_CARE", 167667},
       {"TRACKING_VEXMOOR_CONNECT_SECTIONS_VEXMOOR_CONNECT_FORUM", 167666},
       {"TRACKING_VEXMOOR_CONNECT_SECTIONS_VEXMOOR_CONNECT_MORE_FREE_GAMES_", 167668},
       {"TRACKING_VEXMOOR_CONNECT_SECTIONS_VEXMOOR_CONNECT_NEWS", 167665},
       {"E_SECTION_INVENTORY", 0},
       {"E_SECTION_SOCIAL", 1},
       {"E_SECTION_MULTIPLAYER", 2},
       {"E_SECTION_OFFLINE_STORE", 3},
       {"E_SECTION_ONLINE_STORE", 4},
       {"E_SECTION_MAIN_MENU", 5},
       {"E_SECTION_MAP", 6},
       {"E_SECTION_MISSION", 7},
       {"E_SECTION_GANGS", 8},
       {"E_SECTION_PROFILE", 9},
       {"E_SECTION_BOOST", 10},
       {"E_SECTION_CAR_DEALER", 11},
       {"E_SECTION_LEAGUE", 12},
       {"E_SECTION_EVENT", 13},
       {"E_SECTION_FRIEND", 14},
       {"E_SECTION_UPGRADE", 15},
       {"E_SECTION_CUSTOMIZATION", 16}},
      {{"GetGameConfig", GetGameConfig}, {"ResetScreenTime", ResetScreenTime}});
}

}  // namespace kovo::online_bindings
