/*
 * Connects the live events to the social framework, the online manager, the gift granter and the
 * tracking manager. Event loads and searches are asynchronous: each gets a heap record that sits
 * in a running list, moves to a done list when its answer arrives, and is freed by Sweep at a
 * later request. Answers are turned into LiveEvent values before the receiver's callback runs. The
 * remaining methods pass a single question or action on, with a set fallback where the online
 * manager or the player is missing.
 */
#include "game/running/social_live_ops_links.h"

#include <json/reader.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <utility>

#include "engine/core/log.h"
#include "game/app/language.h"
#include "game/online/account_managers.h"
#include "game/online/clan_manager.h"
#include "game/online/game_online_manager.h"
#include "game/online/gifts.h"
#include "game/online/online_game_config.h"
#include "game/running/online_links_internal.h"
#include "game/tracking/game_tracking_manager.h"
#include "libs/zksociallib_development/sns_types.h"
#include "social_framework/event.h"
#include "social_framework/framework.h"
#include "social_framework/friends.h"
#include "social_framework/gift.h"
#include "social_framework/loadable.h"
#include "social_framework/server_clock.h"
#include "social_framework/sns_manager.h"
#include "social_framework/tournament.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"
#include "social_framework/user_sns.h"

namespace kovo::profile {

LiveEvent ToLiveEvent(const socialframework::Event& event) {
  LiveEvent out;
  out.id = event.GetId();
  out.name = event.name;
  out.description = event.description;
  out.category = event.category;
  out.start = event.GetStartTime();
  out.end = event.GetEndTime();
  out.status = event.status;
  out.attributes = event.customFields;
  // The attendees' group takes precedence; the event's own group id serves only when that one is
  // empty.
  out.groupId = !event.GetAttendeesGroupId().empty() ? event.GetAttendeesGroupId() : event.groupId;
  // The framework reads an event without a tournament member as an empty tournament.
  const socialframework::Tournament* tournament = event.GetTournament();
  // A leaderboard id or a single award is enough to count as a tournament. With neither,
  // hasTournament is not set and no brackets are added.
  if (tournament != nullptr && (!tournament->GetLeaderboardId().empty() || !tournament->GetAwards().empty())) {
    out.hasTournament = true;
    out.tournamentName = tournament->GetLeaderboardId();
    Json::Reader().parse(tournament->ToJsonText(), out.tournament);
    for (const socialframework::TournamentAward& award : tournament->GetAwards()) {
      AwardBracket bracket;
      // Ranks are signed in the framework and unsigned here. A negative one is raised to 0 first,
      // since a plain cast would turn -1 into 4294967295.
      bracket.first = static_cast<uint32_t>(std::max(award.GetStartRank(), 0));
      bracket.last = static_cast<uint32_t>(std::max(award.GetEndRank(), 0));
      for (const socialframework::Gift& gift : award.Gifts()) bracket.gifts.emplace_back(gift.GetName(), gift.GetValue());
      out.awardBrackets.push_back(std::move(bracket));
    }
  }
  return out;
}

// Its address is the user data of the framework's listener, so a record must not move while its
// load runs. The lists hold it by unique_ptr, which lets ownership pass from one list to the other
// with the address unchanged.
struct SocialLiveOpsLinks::Load {
  SocialLiveOpsLinks* links = nullptr;
  std::unique_ptr<socialframework::Event> event;
  LoadDone done;
};

struct SocialLiveOpsLinks::Search {
  SocialLiveOpsLinks* links = nullptr;
  std::unique_ptr<socialframework::EventSearch> search;
  SearchDone done;
};

SocialLiveOpsLinks::SocialLiveOpsLinks() = default;

// Running requests still point at records this object owns, so their listeners go before the lists
// are destroyed. Their receivers get no answer.
SocialLiveOpsLinks::~SocialLiveOpsLinks() {
  for (const auto& load : loads_) load->event->UnregisterListener(load.get());
  for (const auto& search : searches_) search->search->UnregisterListener(search.get());
}

// Frees the answered records, unless a receiver is being called at this moment. A receiver that
// calls LoadEvent gets here with answering_ at 1, while the event that is answering is still
// inside its own dispatch; clearing then would destroy it under its caller. The record waits for a
// later request instead.
void SocialLiveOpsLinks::Sweep() {
  if (answering_ > 0) return;
  doneLoads_.clear();
  doneSearches_.clear();
}

void SocialLiveOpsLinks::LoadEvent(const std::string& id, LoadDone done) {
  Sweep();
  auto load = std::make_unique<Load>();
  load->links = this;
  load->event = std::make_unique<socialframework::Event>(id);
  load->done = std::move(done);
  Load* started = load.get();
  // The record is in the list and the listener is attached before Load is called, so even an
  // answer that arrives during that call finds its record.
  loads_.push_back(std::move(load));
  started->event->AddLoadListener(&OnLoaded, started);
  started->event->Load();
}

// Moves the record to the done list, builds the result and only then calls the receiver, so a
// receiver that starts a new request meets lists that are already in order.
int32_t SocialLiveOpsLinks::OnLoaded(void* userData, int32_t success, const socialframework::OnlineEventData*) {
  auto* load = static_cast<Load*>(userData);
  SocialLiveOpsLinks& links = *load->links;
  for (auto it = links.loads_.begin(); it != links.loads_.end(); ++it) {
    if (it->get() != load) continue;
    // The event is freed after its own dispatch has returned.
    links.doneLoads_.push_back(std::move(*it));
    // Only the emptied slot is removed; doneLoads_ owns the record now, which keeps load valid for
    // the rest of the function.
    links.loads_.erase(it);
    break;
  }
  LiveEvent event;
  int32_t result = load->event->GetLoadState();
  if (success != 0 && load->event->IsLoaded()) {
    event = ToLiveEvent(*load->event);
    result = kEventLoaded;
  } else {
    event.id = load->event->GetId();
    // A failure must not reach the receiver as kEventLoaded, even if the load state says so; it
    // becomes LOAD_ERROR. The receiver then gets an event with nothing but its id filled in.
    if (result == kEventLoaded) result = socialframework::Loadable::LOAD_ERROR;
  }
  LoadDone done = std::move(load->done);
  // A counter, not a flag, because answers can nest: a receiver whose new request is answered at
  // once takes it from 1 to 2 and back. It is lowered after the receiver returns, so the receiver
  // must not destroy this object.
  ++links.answering_;
  if (done) done(result, event);
  --links.answering_;
  return 1;
}

// Follows the steps of LoadEvent: sweep, store the record, attach the listener, then start.
void SocialLiveOpsLinks::SearchEvents(const std::string& category, const std::string& status, SearchDone done) {
  Sweep();
  auto search = std::make_unique<Search>();
  search->links = this;
  search->search = std::make_unique<socialframework::EventSearch>();
  search->done = std::move(done);
  Search* started = search.get();
  searches_.push_back(std::move(search));
  started->search->AddLoadListener(&OnSearched, started);
  started->search->Search(category, status, 0, 0);
}

int32_t SocialLiveOpsLinks::OnSearched(void* userData, int32_t success, const socialframework::OnlineEventData*) {
  auto* search = static_cast<Search*>(userData);
  SocialLiveOpsLinks& links = *search->links;
  for (auto it = links.searches_.begin(); it != links.searches_.end(); ++it) {
    if (it->get() != search) continue;
    links.doneSearches_.push_back(std::move(*it));
    links.searches_.erase(it);
    break;
  }
  // Stays empty on failure. A successful search may also find nothing, so the receiver has to tell
  // the two apart by the result, not by the empty list.
  std::vector<LiveEvent> events;
  int32_t result = search->search->GetLoadState();
  if (success != 0 && search->search->IsLoaded()) {
    result = kEventLoaded;
    for (const auto& found : search->search->GetResults()) events.push_back(ToLiveEvent(*found));
  } else if (result == kEventLoaded) {
    result = socialframework::Loadable::LOAD_ERROR;
  }
  SearchDone done = std::move(search->done);
  ++links.answering_;
  if (done) done(result, events);
  --links.answering_;
  return 1;
}

void SocialLiveOpsLinks::PostLeaderboardScore(const std::string& leaderboard, float score, int32_t stars) {
  // Without an online manager the score is dropped; it is not kept for later.
  if (online::GameOnlineManager* online = online::GameOnlineManager::Find()) {
    online->PostLeaderboardScore(leaderboard, score, stars);
  }
}

int64_t SocialLiveOpsLinks::GetServerTime() {
  const socialframework::ServerClock& clock = socialframework::Framework::GetServerClock();
  // Falls back to the device's clock until the server clock is known. The answer can therefore
  // jump, forwards or backwards, once it is, so times taken before and after that moment should
  // not be compared closely.
  return clock.GetState() == kServerClockKnown ? static_cast<int64_t>(clock.Now()) : GetDeviceTime();
}

int64_t SocialLiveOpsLinks::GetDeviceTime() { return static_cast<int64_t>(std::time(nullptr)); }

std::string SocialLiveOpsLinks::GetRegionCode() {
  const online::GameOnlineManager* online = online::GameOnlineManager::Find();
  // Reads the manager's GetCountryCode, while this class's own GetCountryCode reads GetCountry.
  // The fallbacks differ too: "ALL" here, an empty text there.
  return online != nullptr ? online->GetCountryCode() : std::string("ALL");
}

bool SocialLiveOpsLinks::IsNetworkReachable() {
  const online::GameOnlineManager* online = online::GameOnlineManager::Find();
  return online != nullptr && online->HasInternet();
}

bool SocialLiveOpsLinks::AreSocialFeaturesActive() { return online::GameOnlineManager::AreSocialFeaturesActive(); }

std::string SocialLiveOpsLinks::GetCountryCode() {
  const online::GameOnlineManager* online = online::GameOnlineManager::Find();
  return online != nullptr ? online->GetCountry() : std::string();
}

int32_t SocialLiveOpsLinks::GetFriendCount() {
  socialframework::UserMaravel* player = MainPlayer();
  const socialframework::FriendsMaravel* friends = player != nullptr ? player->GetFriendsMaravel() : nullptr;
  // -1 means not known yet, which callers must keep apart from 0, a loaded list without friends.
  if (friends == nullptr || !friends->IsLoaded()) return -1;
  return friends->GetFriends().GetCount();
}

int32_t SocialLiveOpsLinks::GetClanMembership() {
  const online::GameOnlineManager* online = online::GameOnlineManager::Find();
  const online::ClanManager* clans = online != nullptr ? online->GetClanManager() : nullptr;
  // Three answers: -1 while the clans are not ready, 0 for a player without a clan, 1 for a
  // member.
  if (clans == nullptr || !clans->IsReady()) return -1;
  return clans->GetCurrentClan() != nullptr ? 1 : 0;
}

// The online configuration's rule (a clan of more than four members), as it names the energy
// settings it chose.
bool SocialLiveOpsLinks::IsInAGang() {
  // Filled in by the call below, whose returned settings are not used; the text compared has to
  // match the configuration's name exactly.
  std::string settingsName;
  ::OnlineGameConfig::GetInstance().GetEnergySettings(&settingsName);
  return settingsName == "inAGang";
}

void SocialLiveOpsLinks::PostXpToGameCenter(int32_t xp) {
  constexpr int32_t kScoreShareLocation = 116142;
  constexpr int32_t kGameCenterShareType = 104712;
  constexpr int32_t kGameCenterNetworkCode = 52010;
  constexpr char kXpLeaderboard[] = "qf_global_leaderboard";
  socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  socialframework::UserSNS* gameCenter = users != nullptr ? users->FindPlayerSNS(sociallib::CLIENT_SNS_GAME_CENTER) : nullptr;
  // Nothing is tracked or posted unless the player is logged in to Game Center.
  if (gameCenter == nullptr || gameCenter->GetLoginStatus() != socialframework::User::LOGGED_IN) return;
  tracking::GameTrackingManager::GetInstance().TrackShare(kScoreShareLocation, kGameCenterShareType,
                                                          kGameCenterNetworkCode);
  if (socialframework::SNSManager* bridge = socialframework::SNSManager::GetInstance()) {
    bridge->PostScore(sociallib::CLIENT_SNS_GAME_CENTER, xp, kXpLeaderboard);
  }
}

void SocialLiveOpsLinks::StartEventRewardTask(const std::string& eventId) { online::ClaimTournamentReward(eventId); }

void SocialLiveOpsLinks::ApplyGift(const Json::Value& gift, const GiftGrantInfo& info) {
  online::AccountManagers* accounts = online::AccountManagers::Process();
  online::GiftGranter* granter = accounts != nullptr ? accounts->GetGiftGranter() : nullptr;
  // The caller gets no result back, so this log line is the only trace of a gift that was not
  // granted.
  if (granter == nullptr) {
    kovo::log::Print("live events: no gift granter; the gift of %s is not granted\n", info.eventName.c_str());
    return;
  }
  // The bracket a reward pays is tracked as its threshold.
  tracking::RewardTrackingInfo reward;
  reward.threshold = info.tracking.bracket;
  online::GiftContext context;
  context.message = info.messageKey;
  // The context points at a local, which is enough because both last through the call. Unlike
  // RunningClanWorld::ApplyGifts, this hands over a single gift, passes no ledger kind or id, and
  // does not read the earned amounts back.
  context.reward = &reward;
  context.eventName = info.eventName;
  context.eventCategory = info.category;
  // The gift's "name" and "value" texts, as the social framework reads a gift object.
  const socialframework::Gift read(gift);
  granter->ApplyGift(online::Gift{read.GetName(), read.GetValue()}, context);
}

// The info parameter is this namespace's type with a bracket, not the tracking type of the same
// name, so the bracket is copied over as the threshold. A null event or info stays null for the
// tracker instead of turning into an empty struct.
void SocialLiveOpsLinks::TrackTimeLimitedEventAction(int32_t action, const LiveEvent* event,
                                                     const RewardTrackingInfo* info, int32_t value, int32_t force) {
  tracking::TimeLimitedEventInfo tracked;
  if (event != nullptr) {
    tracked.id = event->id;
    tracked.name = event->name;
  }
  tracking::RewardTrackingInfo reward;
  if (info != nullptr) reward.threshold = info->bracket;
  tracking::GameTrackingManager::GetInstance().TrackTimeLimitedEventAction(
      action, event != nullptr ? &tracked : nullptr, info != nullptr ? &reward : nullptr, value, force != 0);
}

void SocialLiveOpsLinks::TrackEntryFeeSpent(const Json::Value& fee) {
  // The first of coins, cash and energy the fee holds, as its text.
  std::vector<std::pair<std::string, std::string>> cost;
  for (const char* currency : {"coins", "cash", "energy"}) {
    // The look-up takes the key as a begin and end pointer, hence the added length. A fee that is
    // not an object yields no amounts, and the tracker is then given an empty cost.
    const Json::Value* amount = fee.isObject() ? fee.find(currency, currency + std::strlen(currency)) : nullptr;
    if (amount == nullptr) continue;
    // A text amount goes out as it stands; a number is read as an integer first, so 250 becomes
    // "250".
    cost.emplace_back(currency, amount->isString() ? amount->asString()
                                                   : std::to_string(ReadSaturatedInt(*amount)));
  }
  tracking::GameTrackingManager::GetInstance().TrackCostSpent(cost);
}

int32_t SocialLiveOpsLinks::GetTotalTransactions() {
  return tracking::GameTrackingManager::GetInstance().GetPurchaseCount();
}

int32_t SocialLiveOpsLinks::GetLanguageIndex() {
  // The game and the online manager number the languages differently, so the index is converted
  // before it is handed out.
  return online::GameOnlineManager::ToOnlineLanguage(GetGameLanguageIndex());
}

}  // namespace kovo::profile
