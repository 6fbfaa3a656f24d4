/*
 * Builds the store, gift, inbox, friends, tournament and identity managers and joins them through
 * callbacks and raw pointers taken from the links. CreateStoreGlue makes the store side and
 * CreateManagers the rest, and the two halves are updated by separate calls. Login steps arrive by
 * name and start the manager they concern. The store's blocking authorisation goes through the
 * task pool, and its answer is dropped once this object withdraws its callbacks. DestroyAll takes
 * the managers down in an order that lets an object outlive those that point to it.
 */
#include "game/online/account_managers.h"

#include <chrono>
#include <cstdio>

#include "game/app/flash_ui_bridge.h"
#include "game/online/clan_manager.h"
#include "game/online/store_identity.h"
#include "game/online/online_language.h"
#include "game/online/online_manager.h"
#include "game/online/online_texts.h"
#include "game/profile/player_profile.h"
#include "host/host_log.h"
#include "host/system_info.h"

namespace kovo::online {
namespace {

// The steady clock ignores changes of the device's date, so the difference of two readings stays
// right when the player moves the clock. The value has no calendar meaning, and part seconds are
// cut: 1999 ms count as 1.
int64_t MonotonicSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The store's token request: the blocking authorisation on a worker, its answer on the game thread.
class StoreTokenTask : public OnlineTask {
 public:
  StoreTokenTask(OnlineClientLink* client, std::string scope, std::function<void(int32_t)> answer)
      : client_(client), scope_(std::move(scope)), answer_(std::move(answer)) {}
  // Without a client the result is -1, the same value a task that did not run carries, so the
  // callback has one code for both cases.
  void Run() override { result_ = client_ != nullptr ? client_->Authorize(scope_, CrmIapManager::kStoreAccountType) : -1; }
  void OnComplete() override {
    if (answer_) answer_(result_);
  }
  // Emptying the callback makes a later OnComplete do nothing. The authorisation itself is not
  // interrupted, so the client must still outlive a task that is running.
  void RemoveCallbacksFor(const void* object) override {
    if (object == owner) answer_ = nullptr;
  }
  void OnNotRun() override { result_ = -1; }
  // Compared by address and not dereferenced. It has to be set before the task is submitted, or a
  // withdrawal by that object would not find the task.
  const void* owner = nullptr;

 private:
  OnlineClientLink* client_;
  std::string scope_;
  std::function<void(int32_t)> answer_;
  int32_t result_ = -1;
};

// A dialog button running a callback.
class CallbackButton : public AlertFunctor {
 public:
  explicit CallbackButton(std::function<void()> action) : action_(std::move(action)) {}
  void Invoke() override {
    if (action_) action_();
  }

 private:
  std::function<void()> action_;
};

}  // namespace

// Not an owner: whoever installs the managers keeps them alive, and the destructor clears the
// pointer.
AccountManagers* processAccounts = nullptr;

AccountManagers::~AccountManagers() {
  // The comparison keeps a newer installed instance registered when an older one dies. Clearing
  // comes before the teardown, so a claim made meanwhile through ClaimTournamentReward finds no
  // managers and gets false.
  if (processAccounts == this) processAccounts = nullptr;
  DestroyAll();
}

AccountManagers* AccountManagers::Process() { return processAccounts; }
void AccountManagers::SetProcess(AccountManagers* accounts) { processAccounts = accounts; }

bool ClaimTournamentReward(const std::string& eventId) {
  AccountManagers* accounts = AccountManagers::Process();
  // The claims exist between CreateManagers and DestroyAll; outside that span the answer is false,
  // as it is without any managers.
  TournamentRewardClaims* claims = accounts != nullptr ? accounts->GetTournamentClaims() : nullptr;
  return claims != nullptr && claims->Claim(eventId);
}

// Looked up again at each call, because the fallback profile can appear or change after this
// object was made.
profile::PlayerProfile* AccountManagers::Profile() const {
  return links_.profile != nullptr ? links_.profile : profile::PlayerProfile::Get();
}

TaskThread& AccountManagers::Pool() const { return links_.pool != nullptr ? *links_.pool : TaskThread::Get(); }

int32_t AccountManagers::LanguageIndex() const {
  const int32_t index = links_.promotion != nullptr ? links_.promotion->GetDeviceLanguageIndex() : 0;
  // An index outside the table becomes 0: both -1 and kLanguageCount itself give 0, while
  // kLanguageCount - 1 is kept.
  return index >= 0 && index < kLanguageCount ? index : 0;
}

void AccountManagers::CreateStoreGlue() {
  // A second call leaves the existing glue alone. Without a store none is made, and the update and
  // login steps for it then do nothing.
  if (storeGlue_ != nullptr || links_.store == nullptr) return;
  // The online manager may be set after the managers are made: read at each call.
  OnlineManager* const* online = &links_.online;
  OnlineClientLink* client = links_.client;
  CrmIapManager::Links glue;
  // The callback moves into the task, which carries this object as owner so that DestroyAll can
  // withdraw the answer before the glue behind it is gone.
  glue.authorize = [this, client](const std::string& scope, std::function<void(int32_t)> answer) {
    auto* task = new StoreTokenTask(client, scope, std::move(answer));
    task->owner = this;
    Pool().Submit(task);
  };
  // A missing client answers with the token-not-available text, unlike the credential below, which
  // is then an empty string.
  glue.accessToken = [client] {
    return client != nullptr ? client->GetAccessToken(CrmIapManager::kStoreAccountType) : std::string(kTokenNotAvailable);
  };
  StoreIdentityLink* identity = links_.storeIdentity;
  glue.credential = [identity] {
    return identity != nullptr ? identity->GetCredential(CrmIapManager::kStoreAccountType) : std::string();
  };
  glue.deviceUuid = [identity] { return identity != nullptr ? identity->GetDeviceUuid() : std::string(); };
  glue.bundleName = [identity] { return identity != nullptr ? identity->GetBundleIdentifier() : std::string(); };
  glue.languageIndex = [this] { return LanguageIndex(); };
  // The name may be null even with an online manager, and building a std::string from null is
  // undefined, so null becomes an empty string.
  glue.dataCenter = [online] {
    const char* name = *online != nullptr ? (*online)->GetDataCenter() : nullptr;
    return std::string(name != nullptr ? name : "");
  };
  glue.inIdleScreen = [online] { return *online != nullptr && (*online)->IsInIdleScreen(); };
  glue.serverSeconds = [online] { return static_cast<int64_t>(*online != nullptr ? (*online)->GetLastTokenCheck() : 0); };
  glue.monotonicSeconds = &MonotonicSeconds;
  glue.showAlert = [](const std::string& message, const std::string& button) {
    ShowNativeAlert(message, button, nullptr);
  };
  storeGlue_ = std::make_unique<CrmIapManager>(*links_.store, glue);
  storeGlue_->InitStore();
  ListenWithInventory();
}

void AccountManagers::ListenWithInventory() {
  profile::PlayerProfile* profile = Profile();
  // An existing credit_ means the listener has already joined. Making another would destroy the
  // object whose address the glue was given.
  if (storeGlue_ == nullptr || credit_ != nullptr || profile == nullptr) return;
  credit_ = std::make_unique<InventoryPurchaseCredit>(*profile);
  storeGlue_->AddListener(credit_.get());
}

void AccountManagers::UpdateStoreGlue() {
  if (storeGlue_ == nullptr) return;
  // The game makes its profile after the online start-up when it starts into the menus: the
  // inventory credits the purchases from then on (until then they wait in the store).
  ListenWithInventory();
  storeGlue_->Update(0);
}

void AccountManagers::CreateManagers(const std::vector<std::string>& identityFields,
                                     const std::vector<std::string>& friendsFields) {
  OnlineManager* const* online = &links_.online;
  GiftServices services;
  services.profile = Profile();
  services.league = links_.league;
  services.outlet = links_.outlet;
  services.setDataCenter = [online](const std::string& name) {
    if (*online != nullptr) (*online)->SetDataCenter(name);
  };
  services.documentsFolder = std::string(platform::GetDocumentsPath());
  // The profile is found at the time of the reset, and the account type falls back to anonymous
  // without an identity link. The relink has to follow the reset. identity_ is read through this
  // object because it is made further down, after this callback.
  services.resetProfile = [this] {
    profile::PlayerProfile* profile = Profile();
    if (profile == nullptr) return;
    profile->ResetProfile(links_.identity != nullptr ? links_.identity->GetMainAccountType() : kAnonymousAccount);
    // The player is signed in again and the game restarts from the stored profile the reset left.
    if (identity_ != nullptr) identity_->RelinkAfterReset();
  };
  services.languageIndex = [this] { return LanguageIndex(); };
  // The gift listener and the tournament claims both get this object's raw address, so it is made
  // before them and released after them.
  granter_ = std::make_unique<GiftGranter>(services);
  // The servers' restore commands go to the profile's cloud restores; without a profile they wait
  // in the secure inbox.
  InboxGiftListener::Links giftLinks;
  giftLinks.granter = granter_.get();
  // The returned flag says that a profile was there to take the command, not that the restore
  // succeeded.
  giftLinks.optionalRestore = [this](const std::string& messageId, const Json::Value& data) {
    profile::PlayerProfile* profile = Profile();
    if (profile != nullptr) profile->CheckCloudRestore(messageId, data);
    return profile != nullptr;
  };
  giftLinks.mandatoryRestore = [this](const std::string& messageId, const Json::Value& data) {
    profile::PlayerProfile* profile = Profile();
    if (profile != nullptr) profile->RestoreFromCloud(messageId, data);
    return profile != nullptr;
  };
  giftListener_ = std::make_unique<InboxGiftListener>(giftLinks);

  InboxWatcher::Links watcher;
  watcher.inbox = links_.inbox;
  watcher.inIdleScreen = [online] { return *online != nullptr && (*online)->IsInIdleScreen(); };
  watcher.monotonicSeconds = &MonotonicSeconds;
  InboxGiftListener* gifts = giftListener_.get();
  // The watcher asks the gift listener which messages were applied, and also has it as a listener.
  // For both reasons the listener must outlive the watcher.
  watcher.isApplied = [gifts](const std::string& id) { return gifts->IsApplied(id); };
  // The clan manager is made after these managers: asked at each message.
  watcher.clanHandleMessage = [online](const InboxMessage& message) {
    ClanManager* clans = *online != nullptr ? (*online)->GetClanManager() : nullptr;
    return clans != nullptr && clans->HandleInboxMessage(message);
  };
  inboxWatcher_ = std::make_unique<InboxWatcher>(watcher);
  inboxWatcher_->AddListener(giftListener_.get());

  FriendsManager::Links friends;
  friends.friends = links_.friends;
  friends.gameCenterFriends = links_.gameCenterFriends;
  friends.pool = links_.pool;
  // The graph pointer is captured by value, so these callbacks keep using the link present now.
  // Without one they stay unset.
  if (SocialGraphLink* graph = links_.socialGraph) {
    friends.gameCenterUserId = [graph] { return graph->GetGameCenterUserId(); };
    friends.accountType = [graph] { return graph->GetMainAccountType(); };
    friends.searchUsers = [graph](const Json::Value& request, Json::Value& users) {
      return graph->SearchUsers(request, users);
    };
    friends.createConnection = [graph](const Json::Value& request) { return graph->CreateConnection(request); };
    friends.deleteConnection = [graph](const Json::Value& request) { return graph->DeleteConnection(request); };
    kovo::host::LogDebug("online: friends search and connect through the online client's social graph");
  }
  friends_ = std::make_unique<FriendsManager>(friends);
  // Both fields are needed: with fewer than two elements, taking the second one's address would
  // reach past the vector's end.
  if (friendsFields.size() >= 2) friends_->SetSearchParams(&friendsFields[0], &friendsFields[1]);

  TournamentRewardClaims::Links claims;
  claims.granter = granter_.get();
  claims.events = links_.events;
  claims.awardRequest = links_.awardRequest;
  claims.pool = links_.pool;
  claims_ = std::make_unique<TournamentRewardClaims>(claims);
  if (links_.awardRequest) kovo::host::LogDebug("online: award claims ask the social service for the player's award");

  // Made last because it takes the friends manager's address. Without an identity link there is no
  // identity manager, and the updates and the relink after a reset skip it.
  if (links_.identity != nullptr) {
    IdentityManager::Links identity;
    identity.identity = links_.identity;
    identity.friends = friends_.get();
    identity.pool = links_.pool;
    identity.inIdleScreen = [online] { return *online != nullptr && (*online)->IsInIdleScreen(); };
    identity.country = [online] { return *online != nullptr ? (*online)->GetCountry() : std::string(); };
    identity.scope = [online] { return *online != nullptr ? (*online)->GetScope() : std::string(); };
    identity.languageCode = [this] { return std::string(GetServerLanguageCode(LanguageIndex())); };
    identity.languageIndex = [this] { return LanguageIndex(); };
    // Failed sign-ins and links of the main player reach the promotion layer's connection log.
    if (PromotionLink* promotion = links_.promotion) {
      identity.reportConnectionStatus = [promotion](const char* type, const char* status) {
        promotion->ReportConnectionStatus(type, status);
      };
    }
    // The dialog gets raw pointers to the two buttons and may be answered long after this call
    // returns, so the buttons go into the list first. Each dialog adds two, and they stay there
    // when DestroyAll runs, until this object itself is destroyed.
    identity.showDialog = [this](const std::string& text, const std::string& yes, const std::string& no,
                                 std::function<void()> onYes, std::function<void()> onNo) {
      auto* first = new CallbackButton(std::move(onYes));
      auto* second = new CallbackButton(std::move(onNo));
      buttons_.Add(first);
      buttons_.Add(second);
      ShowNativeDialog(text, yes, no, first, second);
    };
    identity_ = std::make_unique<IdentityManager>(identity);
    identity_->Init(identityFields);
  }
  kovo::host::LogDebug("online: accounts, purchases and rewards ready");
}

// The null checks let this run before CreateManagers, after DestroyAll, and without an identity
// manager.
void AccountManagers::UpdateManagers(uint32_t dtMs) {
  if (identity_ != nullptr) identity_->Update(dtMs);
  if (inboxWatcher_ != nullptr) inboxWatcher_->Update();
  if (friends_ != nullptr) friends_->Update();
}

void AccountManagers::CreateAssetManager(const AssetManagerSettings& settings) {
  if (links_.assets != nullptr) links_.assets->Create(settings);
}

void AccountManagers::UpdateAssetManager() {
  if (links_.assets != nullptr) links_.assets->Update();
}

void AccountManagers::EnableAssetManager(const std::string& locatorUrl) {
  if (links_.assets != nullptr) links_.assets->Enable(locatorUrl);
}

// The names are matched exactly. A null step counts as an empty name, and an unknown name, or one
// whose manager is not there, is passed over without a message.
void AccountManagers::OnLoginStep(const char* step) {
  const std::string name = step != nullptr ? step : "";
  if (name == "store glue login" && storeGlue_ != nullptr) {
    storeGlue_->OnLogin();
  } else if (name == "refresh products" && storeGlue_ != nullptr) {
    storeGlue_->RefreshProducts();
  } else if (name == "inbox watcher start" && inboxWatcher_ != nullptr) {
    inboxWatcher_->Start();
    // Signed in with the profile loaded: the awards whose claims did not end are claimed again.
    if (claims_ != nullptr) claims_->ClaimOpen();
  } else if (name == "friends start" && friends_ != nullptr) {
    friends_->Start();
  }
}

void AccountManagers::DestroyAll() {
  // Comes first, so that no token answer reaches the glue after its release. The condition avoids
  // touching the pool when nothing was made, or when an earlier call already took everything down.
  if (storeGlue_ != nullptr || granter_ != nullptr) Pool().RemoveCallbacksFor(this);
  // Users go before what they point to: claims before the granter, identity before friends, the
  // watcher before its gift listener, and that listener before the granter.
  claims_.reset();
  identity_.reset();
  friends_.reset();
  inboxWatcher_.reset();
  giftListener_.reset();
  granter_.reset();
  storeGlue_.reset();
  // The glue holds this listener's raw address, so the credit is released after it.
  credit_.reset();
  if (links_.assets != nullptr) links_.assets->Destroy();
}

}  // namespace kovo::online
