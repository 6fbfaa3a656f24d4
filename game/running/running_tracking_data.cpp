/*
 * Gathers the facts that tracking events carry, reading them at the call from the game's
 * singletons, the social framework and the online layer. A missing profile, quest, user or manager
 * becomes 0, false, an empty text or a struct left at its defaults, so callers need not check for
 * one. A few methods write instead: the race count, the progress date, invited friends, the
 * content packs' pause and the CRM sections. The object's own state is the social listener and the
 * flag that its registration was made; the registration hands out the object's address, which the
 * destructor takes back.
 */
#include "game/running/running_tracking_data.h"

#include <algorithm>
#include <cstdint>

#include "game/app/game.h"
#include "game/app/game_state.h"
#include "game/dlc/game_dlc_manager.h"
#include "game/level/game_level.h"
#include "game/missions/mission_map.h"
#include "game/missions/quest_manager.h"
#include "game/missions/running_quest_world.h"
#include "game/online/clan_manager.h"
#include "game/online/crm_event_queue.h"
#include "game/online/online_manager.h"
#include "game/profile/player_profile.h"
#include "game/race/quest_link.h"
#include "game/tracking/game_tracking_manager.h"
#include "libs/ostrum/source/ostrum.h"
#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/sns_request_state.h"
#include "libs/zksociallib_development/sns_types.h"
#include "promo/bridge_ads.h"
#include "social_framework/framework.h"
#include "social_framework/friends.h"
#include "social_framework/profile.h"
#include "social_framework/sns_manager.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"
#include "social_framework/user_sns.h"
#include "promo/language.h"

namespace kovo::tracking {
namespace {

// The launch state the shell handed the current game.
const ShellState* Shell() {
  // Either the game or its shell state can be missing, and both cases end as null, so callers test
  // the result before reading a flag.
  const Game* game = Game::Get();
  return game != nullptr ? game->GetShell().state : nullptr;
}

// Holds a 64-bit amount at the 32-bit limits instead of letting it wrap: 3000000000 becomes
// 2147483647, not a negative number.
int32_t Clamp(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// No quest at all is kNone, while a quest in a state other than the three listed is kOther, so the
// two cases stay distinguishable.
MissionState StateOf(const Quest* quest) {
  if (quest == nullptr) return MissionState::kNone;
  switch (quest->state) {
    case Quest::kStateStarted: return MissionState::kStarted;
    case Quest::kStateCompleted: return MissionState::kCompleted;
    case Quest::kStateFailed: return MissionState::kFailed;
    default: return MissionState::kOther;
  }
}

}  // namespace

// These six flags are read from the shell state at the call, so a change there shows in the next
// answer. Without a shell state they are all false.
bool RunningTrackingData::IsStartedFromRemote() { return Shell() != nullptr && Shell()->startedFromRemote; }
bool RunningTrackingData::IsResumedFromRemote() { return Shell() != nullptr && Shell()->resumedFromRemote; }
bool RunningTrackingData::IsStartedFromLocal() { return Shell() != nullptr && Shell()->startedFromLocal; }
bool RunningTrackingData::IsResumedFromLocal() { return Shell() != nullptr && Shell()->resumedFromLocal; }
bool RunningTrackingData::HasPromotionCode() { return Shell() != nullptr && !Shell()->pendingPromotionCode.empty(); }
bool RunningTrackingData::IsExternalScreenConnected() { return Shell() != nullptr && Shell()->externalScreenConnected; }

std::string RunningTrackingData::GetTopStateName() {
  const GameState* top = GameStateStack::Get().Top();
  return top != nullptr ? top->GetName() : "";
}

bool RunningTrackingData::IsTopStateActive() {
  const GameState* top = GameStateStack::Get().Top();
  return top != nullptr && top->IsActive() != 0;
}

int32_t RunningTrackingData::CountCompletedGetaways() {
  // The quest progress counts no mission kinds yet: the completed quests stand in for them.
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  return profile != nullptr ? static_cast<int32_t>(profile->GetQuestProgress().GetKeys().size()) : 0;
}

int32_t RunningTrackingData::GetCash() {
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  return profile != nullptr ? profile->GetInventory().GetCash() : 0;
}

int32_t RunningTrackingData::GetCoins() {
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  return profile != nullptr ? profile->GetInventory().GetCoins() : 0;
}

int32_t RunningTrackingData::GetEnergy() {
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  return profile != nullptr ? profile->GetInventory().GetEnergy() : 0;
}

int32_t RunningTrackingData::GetEnergyCapacity() {
  // The inventory's maximum; without one configured every refill counts as filling it.
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  const int32_t maximum = profile != nullptr ? profile->GetInventory().GetMaxEnergy() : 0;
  // INT32_MAX is read as "no maximum" and becomes 0, the same answer as without a profile; a
  // maximum of 20 passes through unchanged.
  return maximum != INT32_MAX ? maximum : 0;
}

int32_t RunningTrackingData::GetXp() {
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  // The total goes through Clamp, so a value above the 32-bit range is reported as the largest one
  // instead of turning negative.
  return profile != nullptr ? Clamp(profile->GetXp()) : 0;
}

int32_t RunningTrackingData::GetTotalStars() {
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  return profile != nullptr ? profile->GetQuestProgress().GetTotalStars() : 0;
}

int32_t RunningTrackingData::GetOwnedCarCount() {
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  return profile != nullptr ? profile->GetInventory().GetCarCount() : 0;
}

int32_t RunningTrackingData::GetUnlockedMissionCount() {
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  return profile != nullptr ? static_cast<int32_t>(profile->GetQuestProgress().GetKeys().size()) : 0;
}

bool RunningTrackingData::IsTutorialStepRecorded(const std::string& step) {
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  // Tutorial steps share the quest progress with the quests: the step's name is looked up there as
  // if it were a quest id.
  return profile != nullptr && profile->GetQuestProgress().IsCompleted(String(step.c_str()));
}

std::string RunningTrackingData::GetSelectedCarName() {
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  return profile != nullptr ? profile->GetInventory().GetCurrentCarName() : std::string();
}

void RunningTrackingData::CountRaceAndSave() {
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  if (profile == nullptr) return;
  // This is the stat that GetMissionFacts reports as the race counter, so facts gathered after
  // this call include the race just counted and facts gathered before it do not.
  profile->AddStat("raceCount", 1);
  profile->RequestSave();
}

// Requests no save itself, unlike CountRaceAndSave.
void RunningTrackingData::StampQuestProgress() {
  if (profile::PlayerProfile* profile = profile::PlayerProfile::Get()) profile->GetQuestProgress().SetLastProgressDateNow();
}

void RunningTrackingData::AddInvitedFriend(const std::string& id) {
  if (profile::PlayerProfile* profile = profile::PlayerProfile::Get()) profile->AddInvitedFriend(id);
}

// Finds the area by address, not by name, so the quest's area must be one of the objects the quest
// manager owns. An area at index 2 gives 3. No quest, no entry point, no area and an area missing
// from the list all give 0, which is why the count starts at 1.
int32_t RunningTrackingData::AreaNumberOf(const QuestManager& quests, const Quest* quest) {
  const MapArea* area = quest != nullptr && quest->entryPoint != nullptr ? quest->entryPoint->area : nullptr;
  if (area == nullptr) return 0;
  const auto& areas = quests.GetMapAreas();
  for (size_t index = 0; index < areas.size(); ++index) {
    if (areas[index].get() == area) return static_cast<int32_t>(index + 1);
  }
  return 0;
}

// Fills the facts in layers: first those that need no quest, then the rewards from the quest
// manager, last those of the current quest. Each layer leaves its fields at their defaults when
// its source is missing.
MissionFacts RunningTrackingData::GetMissionFacts() {
  MissionFacts facts;
  // Only reported, not used as a condition: the remaining facts are filled in even when no level
  // is loaded.
  facts.levelLoaded = GameLevel::GetCurrent() != nullptr;
  QuestManager* quests = QuestManager::GetInstance();
  Quest* quest = quests != nullptr ? quests->GetCurrentQuest() : nullptr;
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  facts.state = StateOf(quest);
  // The selected car is the starting value; a quest that lends a car replaces it further down, so
  // this must stay ahead of that step.
  facts.carName = GetSelectedCarName();
  facts.totalStars = GetTotalStars();
  if (profile != nullptr) facts.raceCounter = Clamp(profile->GetStat("raceCount"));
  if (quests != nullptr) {
    facts.cashEarned = Clamp(quests->GetRewardCash());
    facts.coinsEarned = Clamp(quests->GetRewardCoins());
    facts.xpEarned = Clamp(quests->GetRewardXp());
    facts.coinsWithSpeedBonus = facts.coinsEarned;
    facts.rewardItemName = quests->GetRewardItem().c_str();
  }
  // Without a quest the facts still hold the selected car, the stars, the race counter and the
  // rewards, with the state kNone. Past this point the quest manager is known to exist, since the
  // quest came from it, and can be dereferenced.
  if (quest == nullptr) return facts;
  facts.missionId = quest->questId.c_str();
  facts.areaNumber = AreaNumberOf(*quests, quest);
  // A quest's try car wins over the selected one: with "A" selected and "B" to try, the facts name
  // "B". An empty try car leaves the selected one standing.
  if (!quest->carTry.IsEmpty()) facts.carName = quest->carTry.c_str();
  facts.rewardCarName = quest->carUnlock.c_str();
  if (profile != nullptr) facts.rewardCarCompletions = profile->GetQuestProgress().GetCompletionCount(quest->questId);
  // A quest may have no entry point. The mission type is then worked out from false and an empty
  // name, and the chain name keeps its default.
  const EntryPoint* chain = quest->entryPoint;
  facts.missionTypeCode =
      GameTrackingManager::GetMissionTypeCode(chain != nullptr, 0, chain != nullptr ? chain->name.c_str() : "");
  if (chain != nullptr) facts.chainName = chain->name.c_str();
  facts.missionLevel = RunningQuestWorld::MissionLevelOf(*quests, quest);
  return facts;
}

int32_t RunningTrackingData::GetLoadedLevelArea() {
  // The level is tested first because a current quest can exist with no level loaded, and the
  // answer must then be 0. A null quest needs no test here, as AreaNumberOf turns it into 0.
  if (GameLevel::GetCurrent() == nullptr) return 0;
  QuestManager* quests = QuestManager::GetInstance();
  return quests != nullptr ? AreaNumberOf(*quests, quests->GetCurrentQuest()) : 0;
}

void RunningTrackingData::SetContentPacksPaused(bool paused) { dlc::GameDLCManager::GetInstance().SetPaused(paused); }

int32_t RunningTrackingData::GetLeagueIndex() {
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  return profile != nullptr ? profile->GetInventory().GetLeagueRank() : 0;
}

bool RunningTrackingData::IsWelcomeScreenOnScreen() { return promo::IsWelcomeScreenOnScreen(); }

void RunningTrackingData::SetPAU(bool paying) { promo::SetPAU(paying); }

int32_t RunningTrackingData::GetLanguageIndex() { return promo::GetDeviceLanguageIndex(); }

// --- Social framework, online client and social-network library ---

namespace {

constexpr int32_t kRequestFinishedEvent = 5;
// Inclusive upper end of the registration loop in ListenToSocialRequests, which starts at 1.
constexpr int32_t kLastNetwork = 15;

// The user manager is asked for only once the framework reports itself ready. The user look-ups
// below all go through here, so before that moment they behave as if there were no user.
socialframework::UserManager* Users() {
  return socialframework::Framework::IsReady() ? socialframework::UserManager::GetInstance() : nullptr;
}

}  // namespace

// The SNS manager holds this object's address as the callbacks' user data; without the removal a
// later request would call into a destroyed object. The manager is looked up again because it may
// be gone by now, and nothing is removed when no registration was made.
RunningTrackingData::~RunningTrackingData() {
  if (listening_ && socialframework::SNSManager::GetInstance() != nullptr) {
    socialframework::SNSManager::GetInstance()->UnregisterListener(this);
  }
}

bool RunningTrackingData::IsFrameworkReady() { return socialframework::Framework::IsReady(); }

// A missing player leaves the whole struct at its defaults, with exists false. Once the player
// exists, the account type, name and credentials are read whether or not the profile has loaded,
// so a caller that needs loaded data must test loaded as well.
MainPlayer RunningTrackingData::GetMainPlayer() {
  MainPlayer out;
  socialframework::UserManager* users = Users();
  const socialframework::UserMaravel* player = users != nullptr ? users->GetPlayer() : nullptr;
  if (player == nullptr) return out;
  out.exists = true;
  const socialframework::ProfileMaravel* profile = player->GetProfileMaravel();
  out.loaded = profile != nullptr && profile->IsLoaded();
  out.accountType = player->GetAccountType();
  out.userName = player->GetUserName();
  out.credentials = player->GetCredentialList();
  if (const socialframework::FriendsMaravel* friends = player->GetFriendsMaravel()) {
    out.friendCount = friends->GetFriends().GetCount();
  }
  return out;
}

// Separates the stages a network user goes through: exists, logged in, load running, loaded. The
// id is taken from the credential regardless of the login status, while name and load state need a
// profile object.
NetworkUser RunningTrackingData::GetNetworkUser(int32_t network) {
  NetworkUser out;
  socialframework::UserManager* users = Users();
  socialframework::UserSNS* user = users != nullptr ? users->GetPlayerSNS(network) : nullptr;
  if (user == nullptr) return out;
  out.exists = true;
  out.loggedIn = user->GetLoginStatus() == socialframework::User::LOGGED_IN;
  out.id = socialframework::GetCredentialUid(user->GetCredential());
  if (const socialframework::Profile* profile = user->GetProfileSNS()) {
    out.loaded = profile->IsLoaded();
    out.loadRequested = profile->GetLoadState() == socialframework::Loadable::LOADING;
    out.name = profile->GetName();
  }
  return out;
}

void RunningTrackingData::LoadNetworkUser(int32_t network) {
  socialframework::UserManager* users = Users();
  socialframework::UserSNS* user = users != nullptr ? users->GetPlayerSNS(network) : nullptr;
  // Starts a load without looking at the current load state; the loaded and loadRequested fields
  // of GetNetworkUser tell a caller whether one is still needed.
  if (user != nullptr && user->GetProfileSNS() != nullptr) user->GetProfileSNS()->Load();
}

ActiveSocialRequest RunningTrackingData::GetActiveSocialRequest() {
  ActiveSocialRequest out;
  const sociallib::SNSRequestState* request = sociallib::ClientSNSInterface::getInstance()->getCurrentActiveRequestState();
  if (request == nullptr) return out;
  out.exists = true;
  out.type = request->m_requestType;
  out.network = request->m_sns;
  // Two fields change their names on the way: the request's result strings become the user ids,
  // and its discarded mark becomes the flag.
  out.userIds = request->m_resultStrings;
  out.flag = request->m_discarded;
  return out;
}

// Static because the SNS manager takes a plain function with a user pointer; self is the object
// given at registration. Any non-zero success counts as true, and the last argument is not used.
int32_t RunningTrackingData::OnSocialRequest(void* self, int32_t success, int32_t) {
  auto* data = static_cast<RunningTrackingData*>(self);
  if (data->socialListener_) data->socialListener_(success != 0);
  return 0;  // keeps listening
}

void RunningTrackingData::ListenToSocialRequests(std::function<void(bool success)> listener) {
  // Stored before the registration test, so a later call swaps the receiver without registering
  // again. With no SNS manager yet the listener is still kept and listening_ stays false, which
  // lets a later call make the registration.
  socialListener_ = std::move(listener);
  socialframework::SNSManager* sns = socialframework::SNSManager::GetInstance();
  if (listening_ || sns == nullptr) return;
  listening_ = true;
  // One registration per network, fifteen in all, each with the same callback and the same user
  // pointer; the callback is therefore not told which network finished.
  for (int32_t network = 1; network <= kLastNetwork; ++network) {
    sns->RegisterEventListener(kRequestFinishedEvent, network, &OnSocialRequest, this);
  }
}

std::string RunningTrackingData::GetAccountUserName(int32_t accountType) {
  std::string name;
  ostrum::Ostrum* client = ostrum::Ostrum::GetInstance();
  // The client reports success as 0. On any other result a fresh empty text is returned, so
  // whatever the call may have written into name is not passed on.
  if (client == nullptr || client->GetCredentialDetails(accountType, 0, name) != 0) return std::string();
  return name;
}

std::string RunningTrackingData::GetSocialCredential() {
  socialframework::UserManager* users = Users();
  const socialframework::UserMaravel* player = users != nullptr ? users->GetPlayer() : nullptr;
  if (player == nullptr) return std::string();
  // The order sets the preference. A network is passed over when its user is missing or not logged
  // in, and also when the main player does not hold its credential: a signed-in Facebook user that
  // fails that last test still leaves Game Center its turn.
  for (const int32_t network : {sociallib::CLIENT_SNS_FACEBOOK, sociallib::CLIENT_SNS_GAME_CENTER}) {
    const socialframework::UserSNS* user = users->GetPlayerSNS(network);
    if (user == nullptr || user->GetLoginStatus() != socialframework::User::LOGGED_IN) continue;
    const std::string credential = user->GetCredentialText();
    const std::vector<std::string>& held = player->GetCredentialList();
    if (std::find(held.begin(), held.end(), credential) != held.end()) return credential;
  }
  return std::string();
}

// --- Game online layer ---

namespace {

// Any of three links may be missing: the online manager, its clan manager or the clan. The pointer
// refers to the clan manager's own object, so callers copy what they need at once and do not keep
// it.
const online::Clan* CurrentClan() {
  const online::OnlineManager* manager = online::OnlineManager::GetInstance();
  const online::ClanManager* clans = manager != nullptr ? manager->GetClanManager() : nullptr;
  return clans != nullptr ? clans->GetCurrentClan() : nullptr;
}

}  // namespace

bool RunningTrackingData::AreOnlineServicesInitialised() {
  const online::OnlineManager* manager = online::OnlineManager::GetInstance();
  return manager != nullptr && manager->IsInitialized();
}

// Numbered and named sections go to the same process-wide queue. Nothing here pairs an exit with
// its enter; that is up to the caller.
void RunningTrackingData::EnterSection(int32_t number) { online::CrmEventQueue::Get().EnterSection(number); }
void RunningTrackingData::ExitSection(int32_t number) { online::CrmEventQueue::Get().ExitSection(number); }
void RunningTrackingData::EnterSection(const std::string& name) { online::CrmEventQueue::Get().EnterSection(name); }
void RunningTrackingData::ExitSection(const std::string& name) { online::CrmEventQueue::Get().ExitSection(name); }

// Before the clan manager has the player's clan (or without clans) the profile keeps the clan the
// clan layer last loaded or saved, which is the current clan whenever the manager has one.
std::string RunningTrackingData::GetGangId() {
  // A clan held by the manager decides the answer even if its id is empty. The cached id is the
  // one RunningClanWorld::SetCachedClan puts into the profile.
  if (const online::Clan* clan = CurrentClan()) return clan->id;
  const profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  return profile != nullptr ? profile->GetCachedClanId() : std::string();
}

std::string RunningTrackingData::GetGangName() {
  // Id and name pick their source separately by the same test, so they belong to one clan only as
  // long as the clan manager's state does not change between the two calls.
  if (const online::Clan* clan = CurrentClan()) return clan->name;
  const profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  return profile != nullptr ? profile->GetCachedClanName() : std::string();
}

}  // namespace kovo::tracking
