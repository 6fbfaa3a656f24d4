/*
 * Carries out what the account conflict resolver asks of the game: native alerts, calls into the
 * Flash movies, and actions on the player profile, friends, clan and sign-in. Each method looks up
 * its target through links_, Profile() or a singleton at the moment of the call. Where such a
 * target is checked and missing, the method does nothing or returns an empty or false value, so
 * the resolver can run before every part of the game is up. Button presses come back later through
 * ButtonAction objects kept in buttons_.
 */
#include "game/online/game_conflict_world.h"

#include <cstdio>

#include "engine/ext/text_mgr.h"
#include "game/app/flash_ui_bridge.h"
#include "game/app/game_state.h"
#include "game/online/clan_manager.h"
#include "game/online/friends_manager.h"
#include "game/online/game_online_manager.h"
#include "game/online/identity_manager.h"
#include "game/profile/player_profile.h"
#include "game/tracking/game_tracking_manager.h"
#include "libs/flinta/as_value.h"
#include "libs/flinta/vistelle.h"
#include "social_framework/profile.h"
#include "social_framework/user.h"

namespace kovo::online {

namespace {

// An alert button that runs its action.
class ButtonAction : public AlertFunctor {
 public:
  explicit ButtonAction(std::function<void()> action) : action_(std::move(action)) {}
  void Invoke() override {
    // An empty function is allowed and makes a button that does nothing.
    if (action_) action_();
  }

 private:
  std::function<void()> action_;
};

// Calls the function of the movie's root with the arguments; false without a movie.
bool CallMovie(flinta::Vistelle* movie, const char* function, const std::vector<MovieArgument>& arguments) {
  // The result tells whether there was a movie to call, not what the function returned or whether
  // the movie has it.
  if (movie == nullptr) return false;
  std::vector<flinta::ASValue> values;
  values.reserve(arguments.size());
  for (const MovieArgument& argument : arguments) {
    switch (argument.kind) {
      // Each argument becomes one value in the given order. The text pointer comes from the
      // caller's list, which stays alive until the invocation below is over.
      case MovieArgument::Kind::kString: values.emplace_back(argument.text.c_str()); break;
      case MovieArgument::Kind::kNumber: values.emplace_back(argument.number); break;
      case MovieArgument::Kind::kBoolean: values.emplace_back(argument.flag); break;
    }
  }
  movie->getRoot().invokeMethod(function, values.data(), static_cast<int>(values.size()));
  // The references are dropped only after the invocation, since the movie reads the values during
  // it.
  for (flinta::ASValue& value : values) value.dropRefs();
  return true;
}

}  // namespace

GameConflictResolverWorld::GameConflictResolverWorld(Links links) : links_(std::move(links)) {}

std::string GameConflictResolverWorld::TopStateName() {
  const GameState* top = GameStateStack::Get().Top();
  return top != nullptr ? top->GetName() : std::string();
}

void GameConflictResolverWorld::CallMainMenuMovie(const char* function, const std::vector<MovieArgument>& arguments) {
  // An unset link counts as no movie. Unlike CallRootMovie, this gives the caller no sign that the
  // call was skipped.
  CallMovie(links_.mainMenuMovie ? links_.mainMenuMovie() : nullptr, function, arguments);
}

bool GameConflictResolverWorld::CallRootMovie(const char* function, const std::vector<MovieArgument>& arguments) {
  return CallMovie(links_.rootMovie ? links_.rootMovie() : nullptr, function, arguments);
}

void GameConflictResolverWorld::ShowAlertThreeButtons(const std::string& text, const std::vector<std::string>& buttons,
                                                      std::function<void(int32_t button)> pressed) {
  // With any other number of labels no dialog appears and the callback never runs, so a caller
  // must not wait for an answer in that case.
  if (buttons.size() != 3) return;
  AlertFunctor* actions[3];
  for (int32_t i = 0; i < 3; ++i) {
    // The callback and the index are captured by copy, because the press comes after this function
    // and its locals are gone. The second button therefore reports 1, whatever i became later.
    actions[i] = new ButtonAction([pressed, i] {
      if (pressed) pressed(i);
    });
    buttons_.Add(actions[i]);
  }
  ShowNative3OptionDialog(text, buttons[0], buttons[1], buttons[2], actions[0], actions[1], actions[2]);
}

void GameConflictResolverWorld::ShowAlert(const std::string& text, const std::string& button,
                                          std::function<void()> pressed) {
  auto* action = new ButtonAction(std::move(pressed));
  // The action is added to buttons_ before the dialog receives it, as in the three-button alert,
  // so it is already registered if the press comes at once.
  buttons_.Add(action);
  ShowNativeAlert(text, button, action);
}

// Without a text manager the id itself is shown, which keeps alerts usable, if untranslated.
std::string GameConflictResolverWorld::Text(const char* id) {
  TextMgr* texts = TextMgr::GetInstance();
  return texts != nullptr ? texts->GetText(id) : std::string(id);
}

// Without a player profile the summary keeps its default values, which a caller can't tell from a
// real profile holding the same numbers.
ProfileSummary GameConflictResolverWorld::PlayerSummary() {
  ProfileSummary summary;
  if (profile::PlayerProfile* player = Profile()) {
    summary.experience = player->GetXp();
    summary.coins = player->GetInventory().GetCoins();
    summary.cash = player->GetInventory().GetCash();
    summary.playtime = player->GetTotalPlaytime();
  }
  return summary;
}

std::string GameConflictResolverWorld::ProfileName(socialframework::User* user) {
  if (user == nullptr) return {};
  // The cast gives null both for a user without a profile and for a profile of another type;
  // either way the name is empty.
  const auto* profile = dynamic_cast<const socialframework::Profile*>(user->GetProfile());
  return profile != nullptr ? profile->GetName() : std::string();
}

std::string GameConflictResolverWorld::CredentialName(int32_t network) {
  return socialframework::CredentialTypeName(network);
}

// A missing identity manager reads as signed out, and in the next method as not loaded.
bool GameConflictResolverWorld::IsMainPlayerLoggedIn() {
  return links_.identity != nullptr && links_.identity->IsMainLoggedIn();
}

bool GameConflictResolverWorld::IsStandardProfileLoaded() {
  return links_.identity != nullptr && links_.identity->IsMainProfileLoaded();
}

void GameConflictResolverWorld::TrackLogin(int32_t network, bool success) {
  // The tracking's sign-in hooks: a sign-in is reported once the network's user has loaded, a
  // failed one as a disconnection while a request of the social library runs.
  tracking::GameTrackingManager& tracking = tracking::GameTrackingManager::GetInstance();
  // There are only two branches: every network other than Game Center is reported as Facebook.
  // LoadFriends splits the same way, so a third network would need a case in both.
  if (network == AccountConflictResolver::kGameCenter) {
    tracking.OnGameCenterLoginChanged(success);
  } else {
    tracking.OnFacebookLoginChanged(success);
  }
}

void GameConflictResolverWorld::LoadFriends(int32_t network) {
  FriendsListLink* friends =
      network == AccountConflictResolver::kGameCenter ? links_.gameCenterFriends : links_.friends;
  if (friends != nullptr) friends->Load();
}

void GameConflictResolverWorld::RecordFirstFacebookConnection() {
  if (profile::PlayerProfile* player = Profile()) player->SetHasConnectedToFacebook();
}

void GameConflictResolverWorld::UploadProfile() {
  if (profile::PlayerProfile* player = Profile()) player->UploadProfile();
}

void GameConflictResolverWorld::PostBestScores() {
  if (links_.postBestScores) links_.postBestScores();
}

// The reload is a new Start of the clan manager, reached through the online manager; if either is
// missing the clan stays as it is.
void GameConflictResolverWorld::ReloadClan() {
  ClanManager* clans = links_.online != nullptr ? links_.online->GetClanManager() : nullptr;
  if (clans != nullptr) clans->Start();
}

void GameConflictResolverWorld::ShowLinkRetry() {
  ConnectivityWatcher* watcher = links_.online != nullptr ? links_.online->GetWatcher() : nullptr;
  IdentityManager* identity = links_.identity;
  // Both are needed before anything is shown: the watcher puts up the retry and the identity
  // manager does the linking.
  if (watcher == nullptr || identity == nullptr) return;
  // The lambda holds a plain pointer to the identity manager and not this object, so the manager
  // must outlive the retry prompt.
  watcher->ShowLinkRetry([identity] { identity->LinkCurrentNetworkUser(); });
}

void GameConflictResolverWorld::RestartToGarage() {
  if (GarageRestart* restart = links_.online != nullptr ? links_.online->GetGarageRestart() : nullptr) {
    restart->RestartToGarage();
  }
}

void GameConflictResolverWorld::RestartToSecondAccountGarage() {
  if (GarageRestart* restart = links_.online != nullptr ? links_.online->GetGarageRestart() : nullptr) {
    restart->RestartToSecondAccountGarage();
  }
}

// This makes only the delete call; saving is disabled separately, through BlockSaving.
void GameConflictResolverWorld::DeleteLocalSaves() {
  if (profile::PlayerProfile* player = Profile()) player->DeleteSaveFilesKeepSaving();
}

void GameConflictResolverWorld::BlockSaving() {
  if (profile::PlayerProfile* player = Profile()) player->DisableSaving();
}

// This and the next two methods are the resolver's three ways to settle a conflict, each passed to
// a different call of the identity manager: refuse the change of user, merge into the current
// profile, or switch to the online one.
void GameConflictResolverWorld::CancelLinking() {
  if (links_.identity != nullptr) links_.identity->DenyChangeUser();
}

void GameConflictResolverWorld::KeepDeviceProfile() {
  if (links_.identity != nullptr) links_.identity->MergeToCurrentProfile();
}

void GameConflictResolverWorld::SwitchToOnlineProfile() {
  if (links_.identity != nullptr) links_.identity->SwitchToSNSProfile();
}

}  // namespace kovo::online
