/*
 * Reconciles the player's main account with the social networks the player logs in to, and tells
 * the listeners how each step ends. A network login is queued, and Update takes it up once the
 * main account is ready; CheckNetworkAccount and OnProfileAnswer then settle it, merge it or leave
 * the choice to a listener. Blocking calls run as jobs on a worker, and their continuations change
 * the manager's state on the game thread. busy_ keeps Update from starting another check while one
 * is open, and currentNetwork_ names the network that the follow-up calls act on, so it must be
 * set before they run.
 */
#include "game/online/identity_manager.h"

#include <cstdio>

#include "game/online/friends_manager.h"
#include "game/online/online_texts.h"
#include "game/tracking/game_tracking_manager.h"

namespace kovo::online {
namespace {

// Ties together the three ways an account kind is named: the prefix of a credential, the network
// number and the account type. The numbers are not interchangeable: Facebook is network 4 but
// account type 0, while network 0 is the "iphone" row.
struct CredentialType {
  const char* name;
  int32_t network;
  int32_t accountType;
};
constexpr CredentialType kCredentialTypes[] = {
    {"iphone", 0, 19}, {"ldap", 3, 11}, {"facebook", 4, 0}, {"gamecenter", 5, 13}, {"zklive", 6, 6},
};

const char* TypeNameOfNetwork(int32_t network) {
  for (const CredentialType& type : kCredentialTypes) {
    if (type.network == network) return type.name;
  }
  return "";
}

// Modes for LinkCredential. Where both are used, the first is tried and the second is the fallback
// when it gives a nonzero result.
constexpr const char* kRelinkAll = "relink_all";
constexpr const char* kRelink = "relink";

}  // namespace

// One step of a flow: its blocking job on a worker, its continuation on the game thread.
class IdentityManager::StepTask : public OnlineTask {
 public:
  StepTask(IdentityManager* manager, std::function<int32_t()> job, std::function<void(int32_t)> then)
      : manager_(manager), job_(std::move(job)), then_(std::move(then)) {}
  // An empty job counts as success with result 0, which lets a step serve just to reach the game
  // thread.
  void Run() override { result_ = job_ ? job_() : 0; }
  void OnComplete() override {
    if (manager_ != nullptr && then_) then_(result_);
  }
  // The continuations capture the manager, so clearing the pointer is what keeps OnComplete from
  // calling into a destroyed one. The job itself is left alone and may still run.
  void RemoveCallbacksFor(const void* object) override {
    if (object == manager_) manager_ = nullptr;
  }
  // A job that did not run reads as a failure to any continuation that looks at the result.
  void OnNotRun() override { result_ = -1; }

 private:
  IdentityManager* manager_;
  std::function<int32_t()> job_;
  std::function<void(int32_t)> then_;
  int32_t result_ = -1;
};

IdentityManager::IdentityManager(Links links) : links_(std::move(links)) {}

// Detaches the manager from steps still in the pool. The pool is chosen as in RunStep, since the
// steps must be looked for where they were submitted.
IdentityManager::~IdentityManager() {
  TaskThread& pool = links_.pool != nullptr ? *links_.pool : TaskThread::Get();
  pool.RemoveCallbacksFor(this);
}

// Builds the "type:uid" form that the main account's credentials are compared with: network 4 and
// uid 123 give "facebook:123".
std::string IdentityManager::NetworkCredential(int32_t network, const std::string& uid) {
  return std::string(TypeNameOfNetwork(network)) + ":" + uid;
}

// Network 0 and unknown networks fall back to the device account; network 5, for example, gives
// 13.
int32_t IdentityManager::AccountTypeOfNetwork(int32_t network) {
  for (const CredentialType& type : kCredentialTypes) {
    if (type.network == network && network != 0) return type.accountType;
  }
  return kDeviceAccount;
}

// Reads the part before the first colon, so "gamecenter:G1" gives 13. Without a colon the whole
// text is taken as the name, and an unknown name counts as the device account.
int32_t IdentityManager::AccountTypeOfCredential(const std::string& credential) {
  const std::string name = credential.substr(0, credential.find(':'));
  for (const CredentialType& type : kCredentialTypes) {
    if (name == type.name) return type.accountType;
  }
  return kDeviceAccount;
}

// The online scope is used to authorize the device account; the framework scope below is used to
// log in with a network's credentials.
std::string IdentityManager::Scope() const { return links_.scope ? links_.scope() : std::string(); }
std::string IdentityManager::FrameworkScope() const { return links_.identity->GetFrameworkScope(); }

// Jobs capture the values they need beforehand and do not touch the manager, whose fields belong
// to the game thread. Keep it so in new steps; state changes go into the continuation, which may
// be null when nothing follows.
void IdentityManager::RunStep(std::function<int32_t()> job, std::function<void(int32_t)> then) {
  TaskThread& pool = links_.pool != nullptr ? *links_.pool : TaskThread::Get();
  pool.Submit(new StepTask(this, std::move(job), std::move(then)));
}

void IdentityManager::Init(const std::vector<std::string>& identityFields) {
  identityFields_ = identityFields;
  if (links_.identity != nullptr) links_.identity->Register(this);
}

void IdentityManager::AddListener(std::unique_ptr<IdentityListener> listener) {
  if (listener == nullptr) return;
  listener->owner = this;
  listeners_.push_back(std::move(listener));
}

// Listeners hear an event in the order they were added. The loop walks the vector itself, so a
// handler must not call AddListener: growth would invalidate the iteration.
void IdentityManager::Notify(int32_t code, const IdentityEventData* data) {
  for (const std::unique_ptr<IdentityListener>& listener : listeners_) IdentityListener::Dispatch(*listener, code, data);
}

void IdentityManager::Enable() {
  if (enabled_) return;
  // Set before the notification, so a handler that calls Enable again returns at once.
  enabled_ = true;
  Notify(IdentityListener::kIdentityChecksEnabled);
}

// Falls back to the device user when the main account is logged out or its login failed. Any other
// status is left alone, so a main login that works is not replaced.
void IdentityManager::LinkDeviceWhenMainIsOut() {
  IdentityLink& identity = *links_.identity;
  const int32_t status = identity.GetMainLoginStatus();
  if (identity.IsDeviceUserLoggedIn() && (status == IdentityLink::kLoggedOut || status == IdentityLink::kLoginError)) {
    identity.LinkDeviceUserToMain();
  }
}

void IdentityManager::OnMainLoggedIn(bool success) {
  if (!success) {
    Notify(IdentityListener::kPlayerLoginFailed);
    if (links_.reportConnectionStatus) links_.reportConnectionStatus("auth", "FAILED");
    return;
  }
  // After a switch to a network's account the login is not announced yet: the device credential is
  // relinked first, and listeners hear of the login when that flow ends.
  if (!relinkPending_) {
    Notify(IdentityListener::kPlayerLoggedIn);
    return;
  }
  RelinkAfterLogin([this] { Notify(IdentityListener::kPlayerLoggedIn); });
}

// Two chained steps: link the device credential to the account type now in use, then authorize the
// device account again. Neither continuation looks at its result, so the flow reaches done, and
// the login is announced, even after a failed link.
void IdentityManager::RelinkAfterLogin(std::function<void()> done) {
  // Both flags are consumed up front and relinkAll_ is kept in a local, so the next ordinary login
  // does not relink again.
  relinkPending_ = false;
  const bool all = relinkAll_;
  relinkAll_ = false;
  IdentityLink* identity = links_.identity;
  const int32_t accountType = identity->GetMainAccountType();
  busy_ = true;
  RunStep(
      [identity, all, accountType] {
        std::string user;
        std::string password;
        identity->GetDeviceCredential(user, password);
        int32_t result = -1;
        if (all) result = identity->LinkCredential(user, password, kDeviceAccount, accountType, kRelinkAll);
        // Runs when a full relink was not asked for, or as the fallback after it failed.
        if (!all || result != 0) result = identity->LinkCredential(user, password, kDeviceAccount, accountType, kRelink);
        return result;
      },
      [this, identity, done](int32_t) {
        RefreshAfterLink();
        const std::string scope = Scope();
        RunStep(
            [identity, scope] {
              // A token held from before the link is dropped first, so that authorizing starts
              // afresh.
              identity->ForgetToken(kDeviceAccount);
              return identity->Authorize(scope, kDeviceAccount);
            },
            [this, done](int32_t) {
              Notify(currentNetwork_ == kFacebook ? IdentityListener::kFacebookCredentialHandled
                                                  : IdentityListener::kOtherCredentialHandled);
              busy_ = false;
              done();
            });
      });
}

void IdentityManager::OnMainCredentialLinked(bool success) {
  if (!success) {
    Notify(IdentityListener::kCredentialLinkFailed);
    if (links_.reportConnectionStatus) links_.reportConnectionStatus("auth", "FAILED");
    return;
  }
  const int32_t status = links_.identity->GetMainLoginStatus();
  // The main login is started before the link is announced, and just when no login stands.
  if (status == IdentityLink::kLoggedOut || status == IdentityLink::kLoginError) links_.identity->StartMainLogin();
  Notify(IdentityListener::kCredentialLinked);
}

void IdentityManager::OnFacebookLoggedIn(bool success) {
  if (!success) {
    Notify(IdentityListener::kFacebookLoginFailed);
    return;
  }
  // Queued rather than checked here, because the check needs the main account's profile and login,
  // which may come later. Update picks it up.
  pendingNetworks_.push_back(kFacebook);
  tracking::GameTrackingManager::GetInstance().OnFacebookLoginChanged(true);
  Notify(IdentityListener::kFacebookLoggedIn);
}

void IdentityManager::OnFacebookLoggedOut() {
  tracking::GameTrackingManager::GetInstance().OnFacebookLoginChanged(false);
  Notify(IdentityListener::kFacebookLoggedOut);
  LinkDeviceWhenMainIsOut();
}

void IdentityManager::OnGameCenterLoggedIn(bool success) {
  // Remembered for the poll in Update: 0 makes it look for a chance to log in, any other value
  // makes it watch for a lost login.
  gameCenterLoggedIn_ = success ? 1 : 0;
  if (!success) {
    Notify(IdentityListener::kGameCenterLoginFailed);
    return;
  }
  pendingNetworks_.push_back(kGameCenter);
  tracking::GameTrackingManager::GetInstance().OnGameCenterLoginChanged(true);
  LinkDeviceWhenMainIsOut();
  Notify(IdentityListener::kGameCenterLoggedIn);
}

void IdentityManager::OnGameCenterLoggedOut() {
  tracking::GameTrackingManager::GetInstance().OnGameCenterLoginChanged(false);
  LinkDeviceWhenMainIsOut();
}

void IdentityManager::OnInboxConnectionMessage() {
  // With no job, the step's sole effect is to deliver the notification later, from the game
  // thread, instead of inside the caller.
  RunStep(nullptr, [this](int32_t) { Notify(IdentityListener::kInboxConnectionMessage); });
}

// Does nothing until the main account is logged in with its profile loaded. It then works off the
// queued networks and, on an idle screen, compares the Game Center state at intervals.
void IdentityManager::Update(uint32_t dtMs) {
  IdentityLink& identity = *links_.identity;
  if (!identity.IsMainProfileLoaded() || identity.GetMainLoginStatus() != IdentityLink::kLoggedIn) return;
  if (enabled_ && !busy_) {
    while (!pendingNetworks_.empty()) {
      const int32_t network = pendingNetworks_.front();
      if (!identity.IsNetworkProfileLoaded(network)) {
        // A load is requested just when none has begun; the network stays at the front of the
        // queue and is looked at again on a later update.
        if (identity.IsNetworkProfileUnloaded(network)) identity.LoadNetworkProfile(network);
        break;
      }
      pendingNetworks_.pop_front();
      // Busy from the start: an answer that comes at once may end the check inside the call.
      busy_ = true;
      // 1 means the network is settled and the next may follow. 0 means an answer is awaited, so
      // busy_ stays set until a callback or a listener's decision ends the flow.
      if (CheckNetworkAccount(network, 0) != 1) break;
      busy_ = false;
    }
  }
  if (!links_.inIdleScreen || !links_.inIdleScreen()) return;
  // Compared before subtracting, so the countdown cannot drop below zero. With 40 left and 16 ms
  // frames it goes to 24, then 8, and the next frame runs the check because 8 is less than 16.
  if (gameCenterCountdown_ >= dtMs) {
    gameCenterCountdown_ -= dtMs;
    return;
  }
  gameCenterCountdown_ = kGameCenterCheckMs;
  const int32_t status = identity.GetNetworkLoginStatus(kGameCenter);
  if (gameCenterLoggedIn_ == 0) {
    // Game Center has a player although our login is out or failed, so the login is tried again.
    if (identity.IsNetworkLoggedIn(kGameCenter) &&
        (status == IdentityLink::kLoggedOut || status == IdentityLink::kLoginError)) {
      identity.StartNetworkLogin(kGameCenter);
    }
  } else if (!identity.IsNetworkLoggedIn(kGameCenter)) {
    identity.LogoutNetwork(kGameCenter);
    gameCenterLoggedIn_ = 0;
  }
}

void IdentityManager::RequestProfile(int32_t network, int32_t code) {
  const std::string credential = NetworkCredential(network, links_.identity->GetNetworkUserId(network));
  // The network and code travel with the request, so the answer does not depend on currentNetwork_
  // at the time it arrives.
  links_.identity->GetProfile(links_.identity->GetMainAccountType(), credential,
                              [this, network, code](int32_t result, const Json::Value& profiles) {
                                OnProfileAnswer(network, code, result, profiles);
                              });
}

// Compares the network's player with the main account's credential of the same type. None: the
// profile is requested as a possible conflict. The same: the account is imported and the check is
// done. A different one: the player is asked, and Yes calls this again with confirmed set to 1.
// With "facebook:1" on the main account and player 2 logged in, the question appears. Returns 1
// when settled, 0 while an answer is awaited.
int32_t IdentityManager::CheckNetworkAccount(int32_t network, int32_t confirmed) {
  IdentityLink& identity = *links_.identity;
  const std::string credential = NetworkCredential(network, identity.GetNetworkUserId(network));
  const int32_t accountType = AccountTypeOfNetwork(network);
  const std::vector<std::string> credentials = identity.GetMainCredentials();
  const std::string* found = nullptr;
  for (const std::string& own : credentials) {
    if (AccountTypeOfCredential(own) == accountType) {
      found = &own;
      break;
    }
  }
  if (found == nullptr) {
    if (!credentials.empty()) otherCredential_ = credentials.front();
    currentNetwork_ = network;
    RequestProfile(network, IdentityListener::kAccountConflict);
    return 0;
  }
  if (*found == credential) {
    IdentityLink* link = links_.identity;
    const int32_t mainType = identity.GetMainAccountType();
    const std::string secret = identity.GetNetworkSecret(network);
    RunStep([link, mainType, credential, secret] { return link->ImportAccount(mainType, credential, secret); }, nullptr);
    Notify(network == kFacebook ? IdentityListener::kFacebookCredentialHandled : IdentityListener::kOtherCredentialHandled);
    return 1;
  }
  currentNetwork_ = network;
  if (confirmed == 0) {
    if (links_.showDialog) {
      const int32_t language = links_.languageIndex ? links_.languageIndex() : 0;
      links_.showDialog(
          GetAccountQuestion(language, identity.GetNetworkProfileName(network)), GetYesLabel(language),
          GetNoLabel(language),
          [this] {
            // Plays the part of Update for this second call: a settled check must release busy_
            // here.
            if (CheckNetworkAccount(currentNetwork_, 1) == 1) busy_ = false;
          },
          [this] { DenyChangeUser(); });
    }
    return 0;
  }
  // A network other than Facebook does not displace an account tied to Facebook, by login or by
  // credential: the check ends without a profile request. Account type 0 in the loop is the
  // Facebook row.
  if (network != kFacebook) {
    bool facebook = identity.GetNetworkLoginStatus(kFacebook) == IdentityLink::kLoggedIn;
    for (const std::string& own : credentials) facebook = facebook || AccountTypeOfCredential(own) == 0;
    if (facebook) {
      busy_ = false;
      return 1;
    }
  }
  otherCredential_ = *found;
  RequestProfile(network, IdentityListener::kLinkedAccountProfile);
  return 0;
}

void IdentityManager::OnProfileAnswer(int32_t network, int32_t code, int32_t result, const Json::Value& profiles) {
  networkProfiles_[network] = profiles;
  // A copy, since the login step below keeps it after the answer's own value may be gone.
  const Json::Value first = profiles.isArray() && !profiles.empty() ? profiles[0] : Json::Value();
  // The record points at a local, so listeners must copy the profile if they need it after the
  // call.
  const IdentityEventData data{links_.identity->GetMainUser(), network, links_.identity->GetNetworkUser(network), &first};
  // Passed on whatever the result, with an empty profile if none came. busy_ stays set until the
  // player's choice leads to a switch, merge or denial.
  if (code == IdentityListener::kLinkedAccountProfile) {
    Notify(code, &data);
    return;
  }
  // 404 means no profile exists for the credential, so nothing conflicts and the network joins the
  // current profile.
  if (result == 404) {
    currentNetwork_ = network;
    MergeToCurrentProfile();
    return;
  }
  if (result != 0) {
    // Other errors end the check quietly. The network has already left the queue, so it is checked
    // again after its next login.
    busy_ = false;
    return;
  }
  currentNetwork_ = network;
  IdentityLink* identity = links_.identity;
  if (network == kGameCenter) identity->SaveSocialTokenToGameCenterCloud();
  const int32_t accountType = AccountTypeOfNetwork(network);
  // When the main account already has this type, the credentials are authorized instead of logged
  // in.
  const bool sameType = accountType == identity->GetMainAccountType();
  const std::string uid = identity->GetNetworkUserId(network);
  const std::string secret = identity->GetNetworkSecret(network);
  const std::string scope = FrameworkScope();
  RunStep(
      [identity, sameType, accountType, uid, secret, scope] {
        return sameType ? identity->AuthorizeWithCredentials(scope, accountType, uid, secret)
                        : identity->Login(accountType, uid, secret, scope);
      },
      [this, network, first](int32_t loggedIn) {
        // A conflict is announced just for an account that can be entered; otherwise the network
        // is logged out and the check ends.
        if (loggedIn != 0) {
          links_.identity->LogoutNetwork(network);
          busy_ = false;
          return;
        }
        IdentityLink& players = *links_.identity;
        // The users are fetched again because they may have changed while the worker ran.
        const IdentityEventData conflict{players.GetMainUser(), network, players.GetNetworkUser(network), &first};
        Notify(IdentityListener::kAccountConflict, &conflict);
      });
}

// While a switch is pending this is the chosen network's user; if that is null, or no switch is
// pending, the device network's user.
socialframework::User* IdentityManager::GetRelinkUser() const {
  IdentityLink& players = *links_.identity;
  if (relinkPending_) {
    if (socialframework::User* user = players.GetNetworkUser(currentNetwork_)) return user;
  }
  return players.GetNetworkUser(kDeviceNetwork);
}

void IdentityManager::MergeToCurrentProfile() {
  IdentityLink* identity = links_.identity;
  const int32_t network = currentNetwork_;
  const std::string uid = identity->GetNetworkUserId(network);
  const std::string secret = identity->GetNetworkSecret(network);
  const std::string credential = NetworkCredential(network, uid);
  // Taken before the new credential is added, as its size decides the route below: one earlier
  // credential, such as "iphone:a", takes the first branch, and none or several take the second.
  const std::vector<std::string> before = identity->GetMainCredentials();
  identity->AddMainCredential(credential);
  busy_ = true;
  const int32_t accountType = AccountTypeOfNetwork(network);
  if (network == kGameCenter) identity->SaveSocialTokenToGameCenterCloud();
  if (before.size() == 1) {
    const std::string scope = FrameworkScope();
    const std::string onlineScope = Scope();
    const std::string own = before.front();
    FriendsManager* friends = links_.friends;
    RunStep(
        [identity, friends, accountType, uid, secret, scope, onlineScope, own, credential] {
          // Login comes before the friends are touched, so a failure here leaves them as they
          // were.
          if (identity->Login(accountType, uid, secret, scope) != 0) return -1;
          if (friends != nullptr) friends->RemoveAllFriends();
          std::string user;
          std::string password;
          identity->GetDeviceCredential(user, password);
          if (identity->LinkCredential(user, password, kDeviceAccount, accountType, kRelink) != 0) {
            // The friends stay with the account the player keeps.
            if (friends != nullptr) friends->RestoreRemovedFriends(own);
            return -2;
          }
          identity->ForgetToken(kDeviceAccount);
          identity->Authorize(onlineScope, kDeviceAccount);
          // The friends removed above are added under the network's credential once the device is
          // linked to it.
          if (friends != nullptr) friends->AddFriendsTo(credential);
          return 0;
        },
        [this](int32_t result) {
          // Both failure codes skip the refresh, but the merge is ended in either case so that
          // busy_ is released.
          if (result == 0) {
            Notify(IdentityListener::kMergedToCurrentProfile);
            RefreshAfterLink();
          }
          EndMerge();
        });
    return;
  }
  RunStep(
      [identity, uid, secret, accountType] {
        // The link runs the other way from the first branch: the network's credential is attached
        // to the device account.
        if (identity->LinkCredential(uid, secret, accountType, kDeviceAccount, kRelinkAll) == 0) return 0;
        return identity->LinkCredential(uid, secret, accountType, kDeviceAccount, kRelink);
      },
      [this](int32_t) { EndMerge(); });
}

void IdentityManager::EndMerge() {
  // Released before the notifications, so a flow that a handler starts keeps the busy_ it sets.
  busy_ = false;
  Notify(IdentityListener::kMergeFinished);
  Notify(currentNetwork_ == kFacebook ? IdentityListener::kFacebookCredentialHandled
                                      : IdentityListener::kOtherCredentialHandled);
}

bool IdentityManager::IsMainLoggedIn() const {
  return links_.identity != nullptr && links_.identity->GetMainLoginStatus() == IdentityLink::kLoggedIn;
}

bool IdentityManager::IsMainProfileLoaded() const {
  return links_.identity != nullptr && links_.identity->IsMainProfileLoaded();
}

void IdentityManager::LinkCurrentNetworkUser() {
  if (links_.identity != nullptr) links_.identity->LinkNetworkUserToMain(currentNetwork_);
}

// Goes back to the device user, network 0, after logging the main account out. It does not set
// relinkPending_, so it asks for no relink at the next login.
void IdentityManager::RelinkAfterReset() {
  if (links_.identity != nullptr) {
    links_.identity->LogoutMain();
    links_.identity->LinkNetworkUserToMain(0);
  }
  Notify(IdentityListener::kSwitchedToNetworkProfile);
}

void IdentityManager::SwitchToSNSProfile() {
  IdentityLink* identity = links_.identity;
  const int32_t network = currentNetwork_;
  identity->LogoutMain();
  // Makes the coming main login pass through RelinkAfterLogin.
  relinkPending_ = true;
  busy_ = true;
  const int32_t accountType = AccountTypeOfNetwork(network);
  const std::string uid = identity->GetNetworkUserId(network);
  const std::string secret = identity->GetNetworkSecret(network);
  const std::string scope = FrameworkScope();
  // Chosen now because RelinkAfterLogin clears relinkAll_, possibly before the continuation runs.
  const int32_t code = relinkAll_ ? IdentityListener::kMergedToNetworkProfile : IdentityListener::kSwitchedToNetworkProfile;
  RunStep([identity, accountType, uid, secret, scope] { return identity->Login(accountType, uid, secret, scope); },
          [this, network, code](int32_t) {
            links_.identity->LinkNetworkUserToMain(network);
            Notify(code);
            busy_ = false;
          });
}

void IdentityManager::MergeToSNSProfile() {
  // Must be set before the switch, which reads it to choose the event and leaves it for the
  // relink.
  relinkAll_ = true;
  SwitchToSNSProfile();
}

// The player keeps the current account: the network is logged out and Update may check the next
// one.
void IdentityManager::DenyChangeUser() {
  relinkPending_ = false;
  links_.identity->LogoutNetwork(currentNetwork_);
  busy_ = false;
}

// Brings the main account in line with the current network, if that is still logged in. Game
// Center takes a different path from the others: no import or friend reload, but an account update
// with its name, language and country, then its friends are connected.
void IdentityManager::RefreshAfterLink() {
  IdentityLink* identity = links_.identity;
  const int32_t network = currentNetwork_;
  if (identity->GetNetworkLoginStatus(network) != IdentityLink::kLoggedIn) return;
  const int32_t mainType = identity->GetMainAccountType();
  if (network != kGameCenter) {
    const std::string credential = NetworkCredential(network, identity->GetNetworkUserId(network));
    const std::string secret = identity->GetNetworkSecret(network);
    RunStep([identity, mainType, credential, secret] { return identity->ImportAccount(mainType, credential, secret); },
            nullptr);
    identity->ReloadMainFriends();
  }
  identity->SetMainProfileFromNetwork(network);
  if (network == kGameCenter) {
    const std::string name = identity->GetNetworkProfileName(network);
    // Without a language source "en" is sent; without a country source, an empty text.
    const std::string language = links_.languageCode ? links_.languageCode() : std::string("en");
    const std::string country = links_.country ? links_.country() : std::string();
    RunStep([identity, name, language, country] {
      return identity->UpdateAccount(AccountTypeOfNetwork(kGameCenter), name, language, country);
    }, nullptr);
    if (links_.friends != nullptr) links_.friends->AutoConnectGameCenterFriends();
  }
}

}  // namespace kovo::online
