/*
 * Gives the menu scripts the daily, league and weekly challenge managers as three native classes
 * and gathers them with the player classes into one package. A script call lands in a free
 * function that fetches its manager or the profile afresh with Get(), reads from it and writes to
 * call.result. No manager pointer is kept between calls, so a manager may appear or vanish from
 * one call to the next. Leaderboards and tournaments go out through ReturnLeaderboard and
 * ReturnTournament, JSON through JsonToScriptValue or SetArray. Without a manager, times read -1
 * and texts are empty, while most other readers leave the result untouched.
 */
#include "game/online/bindings/profile_classes.h"

#include <optional>
#include <string>
#include <vector>

#include "game/online/bindings/native_object.h"
#include "game/online/bindings/json_classes.h"
#include "game/online/bindings/social_class_defs.h"
#include "game/online/bindings/online_packages.h"
#include "game/profile/daily_challenges.h"
#include "game/profile/league.h"
#include "game/profile/live_events.h"
#include "game/profile/player_profile.h"
#include "game/profile/tournament_weeks.h"
#include "game/profile/weekly_challenges.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/player.h"
#include "libs/flinta/player_string.h"
#include "social_framework/leaderboard.h"
#include "social_framework/leaderboard_manager.h"
#include "social_framework/tournament.h"

namespace kovo::online_bindings {
namespace {

using profile::DailyChallengesMgr;
using profile::LeagueMgr;
using profile::WeeklyChallengesMgr;

// Instances carry no native pointer or state; the methods below never look at `this`, so a plain
// object is enough.
flinta::ASObject* NewPlainObject(flinta::Player* player) { return new flinta::ASObject(player); }

void SetText(const flinta::FunctionCall& call, const std::string& text) { call.result->setString(text.c_str()); }

// The league's methods all read event 0, the current league event.
constexpr size_t kCurrentEvent = 0;

// A Leaderboard borrowing the social framework's global board of that name (the board the
// managers post to, descending, kept by the leaderboard manager); no result without a name or a
// leaderboard manager.
void ReturnLeaderboard(const flinta::FunctionCall& call, const std::optional<std::string>& name) {
  socialframework::LeaderboardManager* boards = socialframework::LeaderboardManager::GetInstance();
  if (!name.has_value() || boards == nullptr) return;
  socialframework::LeaderboardParams params;
  params.name = *name;
  params.sortType = socialframework::Leaderboard::SORT_TYPE_DESC;
  // The braces pass just the pointer, and the ownership argument that ReturnTournament gives is
  // left out here, because the board belongs to the leaderboard manager.
  ReturnSocial(call, "Leaderboard", {boards->GetGlobalLeaderboard(params)});
}
// A Tournament of the event's tournament; no result without one. The managers keep their events
// as copies, so the object is a copy too, owned by its wrapper: it reads the same and stays valid
// however the manager's event changes.
void ReturnTournament(const flinta::FunctionCall& call, const profile::LiveEvent* event) {
  if (event == nullptr || !event->hasTournament) return;
  // A copy, since the next step may write into it and the event is const and belongs to its
  // manager.
  Json::Value form = event->tournament;
  // An event may carry only the tournament's name. A null value becomes an object on the first
  // operator[], so a name of "week_12" gives {"leaderboard": {"name": "week_12"}}, a document with
  // just enough to identify the board.
  if (!form.isObject()) form["leaderboard"]["name"] = event->tournamentName;
  auto* tournament = new socialframework::Tournament(nullptr, form);
  // The final true hands the new Tournament to the wrapper; without it nothing would free the
  // object.
  ReturnSocial(call, "Tournament", SocialLoadablePointers("Tournament", tournament), true);
}

void LeagueLeaderboard(const flinta::FunctionCall& call) {
  if (LeagueMgr* league = LeagueMgr::Get()) ReturnLeaderboard(call, league->GetLeagueLeaderboard());
}
void LeagueTournament(const flinta::FunctionCall& call) {
  if (LeagueMgr* league = LeagueMgr::Get()) ReturnTournament(call, league->GetLeagueEvent(kCurrentEvent));
}
// Leaves the result unset without a manager, so a script can tell "not ready" from a real score of
// 0.
void LeagueCurrentPoints(const flinta::FunctionCall& call) {
  if (LeagueMgr* league = LeagueMgr::Get()) call.result->setNumber(league->GetCurrentLeaguePoints());
}
void LeagueRank(const flinta::FunctionCall& call) {
  // The rank is kept in the player's inventory, not in the league manager, so it can be answered
  // even while LeagueMgr is absent.
  if (profile::PlayerProfile* player = profile::PlayerProfile::Get()) {
    call.result->setNumber(player->GetInventory().GetLeagueRank());
  }
}
void LeagueTimeLeft(const flinta::FunctionCall& call) {
  LeagueMgr* league = LeagueMgr::Get();
  // -1 marks a missing manager; 0 would look like an event that has just ended.
  call.result->setNumber(league != nullptr ? league->GetLeagueEventTimeLeft(kCurrentEvent) : -1);
}
void LeagueTimeTotal(const flinta::FunctionCall& call) {
  LeagueMgr* league = LeagueMgr::Get();
  call.result->setNumber(league != nullptr ? league->GetLeagueEventTimeTotal(kCurrentEvent) : -1);
}
// Undefined while there is no event.
void LeagueRewards(const flinta::FunctionCall& call) {
  LeagueMgr* league = LeagueMgr::Get();
  flinta::Player* player = CallPlayer(call);
  // The list of challenges is checked first because GetRewards is asked for event 0, which exists
  // only when the list has an entry.
  if (league == nullptr || player == nullptr || league->GetChallenges().empty()) return;
  JsonToScriptValue(call.result, player, league->GetRewards(kCurrentEvent));
}
// The getter is a template argument rather than a function argument, so each instantiation is an
// ordinary function with the signature the method table needs. Only const getters that take an
// event index and return a std::string fit.
template <std::string (LeagueMgr::*Read)(size_t) const>
void LeagueText(const flinta::FunctionCall& call) {
  LeagueMgr* league = LeagueMgr::Get();
  // The result is set in both cases: a menu can put the text straight into a field without testing
  // for undefined.
  SetText(call, league != nullptr ? (league->*Read)(kCurrentEvent) : std::string());
}
void LeagueChallengeScore(const flinta::FunctionCall& call) {
  if (LeagueMgr* league = LeagueMgr::Get()) call.result->setNumber(league->GetCurrentChallengeScore(kCurrentEvent));
}

// Undefined entries stay holes of the Array (a day's unfilled places).
void SetArray(const flinta::FunctionCall& call, flinta::Player* player, const Json::Value& values) {
  flinta::smart_ptr<flinta::ASArray> list = flinta::createArray(player);
  for (const Json::Value& value : values) {
    // Declared inside the loop so that each entry starts from an undefined value and nothing of
    // the previous entry can carry over.
    flinta::ASValue element;
    JsonToScriptValue(&element, player, value);
    // Entries are pushed even when undefined. Skipping them would shift the later ones: with
    // places [a, null, c], c must stay at index 2.
    list->push(element);
  }
  call.result->setObject(list.get());
}
void DailyCurrentChallenges(const flinta::FunctionCall& call) {
  DailyChallengesMgr* daily = DailyChallengesMgr::Get();
  flinta::Player* player = CallPlayer(call);
  // The player is needed to create the Array, so without one there is no result even if the
  // manager is ready.
  if (daily == nullptr || player == nullptr) return;
  SetArray(call, player, daily->GetCurrentChallengeArray());
}
// The dealt entries shown as the day's views, each with no progress yet.
void DailyGenerate(const flinta::FunctionCall& call) {
  DailyChallengesMgr* daily = DailyChallengesMgr::Get();
  profile::PlayerProfile* owner = profile::PlayerProfile::Get();
  flinta::Player* player = CallPlayer(call);
  if (daily == nullptr || owner == nullptr || player == nullptr) return;
  // This asks the manager to deal anew instead of reading the current challenges, so it is not
  // interchangeable with DailyCurrentChallenges.
  const Json::Value dealt = daily->GenerateNewChallenges();
  const Json::Value& config = owner->ConfigMember("dailyChallenge");
  Json::Value views(Json::arrayValue);
  for (const Json::Value& entry : dealt) {
    // An entry that is not an object, or has no "challengeId", gives a null id instead of ending
    // the loop; get() is called on objects only.
    const Json::Value id = entry.isObject() ? entry.get("challengeId", Json::Value()) : Json::Value();
    // Definitions are looked up by member name, which in JSON is a string, so a numeric id is
    // turned into text: 12 finds the member "12". An id of another type gives an empty key.
    const std::string key = id.isString() ? id.asString() : id.isNumeric() ? id.asString() : std::string();
    const Json::Value definition = config.isObject() ? config.get(key, Json::Value()) : Json::Value();
    // Reads one field of the definition, or null when the definition is not an object. The null is
    // then handled field by field below, so an unknown challenge still gives a view.
    const auto member = [&](const char* name) {
      return definition.isObject() ? definition.get(name, Json::Value()) : Json::Value();
    };
    Json::Value view(Json::objectValue);
    // The type is tested before asString(), so a missing or non-text objective shows as an empty
    // string.
    view["objectiveSTR"] = member("objectiveSTR").isString() ? member("objectiveSTR").asString() : std::string();
    view["objectiveProgress"] = 0;
    // Numbers of the online configuration saturate as the day's current challenges read them.
    view["objectiveValue"] = profile::ReadSaturatedInt(member("objectiveValue"));
    view["rewardXP"] = profile::ReadSaturatedInt(member("rewardXP"));
    // One view is appended for each dealt entry, known or not, so index i of the Array belongs to
    // dealt entry i.
    views.append(view);
  }
  SetArray(call, player, views);
}
void DailyLeaderboard(const flinta::FunctionCall& call) {
  if (DailyChallengesMgr* daily = DailyChallengesMgr::Get()) ReturnLeaderboard(call, daily->GetChallengeLeaderboard());
}
void DailyTournament(const flinta::FunctionCall& call) {
  if (DailyChallengesMgr* daily = DailyChallengesMgr::Get()) ReturnTournament(call, daily->GetChallengeEvent());
}
void DailyCompletedToday(const flinta::FunctionCall& call) {
  if (DailyChallengesMgr* daily = DailyChallengesMgr::Get()) call.result->setNumber(daily->GetChallengesCompletedToday());
}
void DailyRewards(const flinta::FunctionCall& call) {
  DailyChallengesMgr* daily = DailyChallengesMgr::Get();
  flinta::Player* player = CallPlayer(call);
  // Unlike LeagueRewards this makes no check for an event first; whatever GetRewards returns is
  // converted as it is.
  if (daily != nullptr && player != nullptr) JsonToScriptValue(call.result, player, daily->GetRewards());
}
// The counterpart of LeagueText for getters that take no event index.
template <std::string (DailyChallengesMgr::*Read)() const>
void DailyText(const flinta::FunctionCall& call) {
  DailyChallengesMgr* daily = DailyChallengesMgr::Get();
  SetText(call, daily != nullptr ? (daily->*Read)() : std::string());
}
// Shared by the time left and the total time, both int32_t getters; -1 stands for a missing
// manager, as in the league's times.
template <int32_t (DailyChallengesMgr::*Read)() const>
void DailyTime(const flinta::FunctionCall& call) {
  DailyChallengesMgr* daily = DailyChallengesMgr::Get();
  call.result->setNumber(daily != nullptr ? (daily->*Read)() : -1);
}

void WeeklyName(const flinta::FunctionCall& call) {
  WeeklyChallengesMgr* weekly = WeeklyChallengesMgr::Get();
  SetText(call, weekly != nullptr ? weekly->GetChallengeName() : std::string());
}
void WeeklyLeaderboard(const flinta::FunctionCall& call) {
  if (WeeklyChallengesMgr* weekly = WeeklyChallengesMgr::Get()) ReturnLeaderboard(call, weekly->GetLeaderboard());
}
// Every prize of every bracket holding the position, bracket by bracket; empty when none does.
void WeeklyPrizes(const flinta::FunctionCall& call) {
  flinta::Player* player = CallPlayer(call);
  if (player == nullptr) return;
  std::vector<profile::TournamentPrize> prizes;
  // The script's position is signed while the manager takes uint32_t. The test for a negative
  // value comes before the cast, because -1 would turn into 4294967295 and be looked up as a real
  // position.
  const int position = ArgInt(call, 0);
  if (WeeklyChallengesMgr* weekly = WeeklyChallengesMgr::Get(); weekly != nullptr && position >= 0) {
    weekly->GetPrizesForPosition(static_cast<uint32_t>(position), &prizes);
  }
  // Created whether or not any prize was found, so a script can read the length without a check.
  // Only a missing player leaves the result unset.
  flinta::smart_ptr<flinta::ASArray> list = flinta::createArray(player);
  for (const profile::TournamentPrize& prize : prizes) {
    flinta::smart_ptr<flinta::ASObject> object = new flinta::ASObject(player);
    flinta::ASValue amount;
    // The amount is held as JSON, so it goes through the converter and keeps whatever type it has;
    // the currency is plain text and is wrapped directly.
    JsonToScriptValue(&amount, player, prize.amount);
    object->setMember(flinta::StringI(flinta::String("prize")), amount);
    object->setMember(flinta::StringI(flinta::String("currency")), flinta::ASValue(prize.currency.c_str()));
    list->push(flinta::ASValue(object.get()));
  }
  call.result->setObject(list.get());
}
void WeeklyTimeLeft(const flinta::FunctionCall& call) {
  WeeklyChallengesMgr* weekly = WeeklyChallengesMgr::Get();
  call.result->setNumber(weekly != nullptr ? weekly->GetChallengeTimeLeft() : -1);
}

}  // namespace

// The names on the left are what scripts call, so renaming one breaks the menus even though the
// code still compiles. The empty braces before the table are the class constants, of which there
// are none.
flinta::smart_ptr<flinta::ASClass> CreateDailyChallengesMgrClass(flinta::Player* player) {
  return BuildNativeClass(player, "DailyChallengesMgr", nullptr, NewPlainObject, {},
                          {{"GetCurrentChallengeArray", DailyCurrentChallenges},
                           {"GenerateNewChallenges", DailyGenerate},
                           {"GetChallengesCompletedToday", DailyCompletedToday},
                           {"GetChallengeLeaderboard", DailyLeaderboard},
                           {"GetChallengeTournament", DailyTournament},
                           {"GetRewards", DailyRewards},
                           {"GetChallengeEventName", DailyText<&DailyChallengesMgr::GetChallengeEventName>},
                           {"GetChallengeEventDescription", DailyText<&DailyChallengesMgr::GetChallengeEventDescription>},
                           {"GetChallengeEventTimeLeft", DailyTime<&DailyChallengesMgr::GetChallengeEventTimeLeft>},
                           {"GetChallengeEventTimeTotal", DailyTime<&DailyChallengesMgr::GetChallengeEventTimeTotal>},
                           {"GetChallengeEventCategory", DailyText<&DailyChallengesMgr::GetChallengeEventCategory>}});
}

// GetLeagueRank is the one entry here that depends on the player's profile instead of LeagueMgr.
// Entries using LeagueText need a getter that takes the event index.
flinta::smart_ptr<flinta::ASClass> CreateLeagueMgrClass(flinta::Player* player) {
  return BuildNativeClass(player, "LeagueMgr", nullptr, NewPlainObject, {},
                          {{"GetLeagueLeaderboard", LeagueLeaderboard},
                           {"GetLeagueTournament", LeagueTournament},
                           {"GetCurrentLeaguePoints", LeagueCurrentPoints},
                           {"GetLeagueRank", LeagueRank},
                           {"GetLeagueEventTimeLeft", LeagueTimeLeft},
                           {"GetLeagueEventTimeTotal", LeagueTimeTotal},
                           {"GetRewards", LeagueRewards},
                           {"GetChallengeName", LeagueText<&LeagueMgr::GetChallengeName>},
                           {"GetChallengeDescription", LeagueText<&LeagueMgr::GetChallengeDescription>},
                           {"GetChallengeLongDescription", LeagueText<&LeagueMgr::GetChallengeLongDescription>},
                           {"GetCurrentChallengeScore", LeagueChallengeScore},
                           {"GetCurrentLeagueEventCategory", LeagueText<&LeagueMgr::GetCurrentLeagueEventCategory>},
                           {"GetBannerImage", LeagueText<&LeagueMgr::GetBannerImage>}});
}

// GetChallengeName exists on LeagueMgr as well, but there it reads event 0 through LeagueText,
// while here WeeklyName asks the weekly manager without an index.
flinta::smart_ptr<flinta::ASClass> CreateWeeklyChallengesMgrClass(flinta::Player* player) {
  return BuildNativeClass(player, "WeeklyChallengesMgr", nullptr, NewPlainObject, {},
                          {{"GetChallengeName", WeeklyName},
                           {"GetLeaderboard", WeeklyLeaderboard},
                           {"GetPrizesForPosition", WeeklyPrizes},
                           {"GetChallengeTimeLeft", WeeklyTimeLeft}});
}

// A class is reachable under "QF.Profile" only if its creator is in this list, so a new class
// needs its Create function added here.
flinta::smart_ptr<flinta::ASPackage> BuildProfilePackage(flinta::Player* player) {
  return BuildNativePackage(player, kProfilePackage,
                            {CreatePlayerProfileClass, CreateFriendProfileClass, CreatePlayerInventoryClass,
                             CreateWeeklyChallengesMgrClass, CreateDailyChallengesMgrClass, CreateLeagueMgrClass});
}

}  // namespace kovo::online_bindings

// Sits outside the namespace, so that code which knows only this global function can create the
// package.
flinta::smart_ptr<flinta::ASPackage> CreateProfilePackage(flinta::Player* player) {
  return kovo::online_bindings::BuildProfilePackage(player);
}
