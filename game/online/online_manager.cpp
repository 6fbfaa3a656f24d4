/*
 * Brings the online connection up and keeps it alive as a chain of answers, with no step that
 * blocks the frame. Init needs a data center name: from memory or the cache file it starts the
 * client at once, otherwise a lookup task runs first and starts the client when it completes. The
 * client's start leads to the anonymous authorization and the version check, and Update then
 * watches for the main profile and runs the login. Blocking calls run as pool tasks that work on
 * values copied at submission and touch the manager only in their completion. The client's own
 * answers go through the framework's callback queue. Shutdown cuts the task completions off and
 * resets the progress flags, so that Init can run again.
 */
#include "game/online/online_manager.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/log.h"
#include "game/app/flash_ui_bridge.h"
#include "game/online/clan_manager.h"
#include "game/online/clan_player_link.h"
#include "game/online/crm_event_queue.h"
#include "game/online/cross_promo_mission_manager.h"
#include "game/online/data_center.h"
#include "game/online/online_language.h"
#include "game/online/online_mutex.h"
#include "game/online/online_settings.h"
#include "game/online/storage_manager.h"
#include "game/online/task_thread.h"
#include "game/tracking/game_tracking_manager.h"
#include "libs/ostrum/source/base_service_manager.h"
#include "libs/zkwebtools/json.h"
#include "libs/zkwebtools/thread.h"
#include "libs/zkwebtools/url_connection.h"
#include "libs/zkwebtools/zkwebtools.h"
#include "host/system_info.h"

namespace kovo::online {

namespace {

// Not owned: the manager's destructor clears it, but only if it still points to that manager.
OnlineManager* onlineInstance = nullptr;
constexpr uint32_t kTokenCheckPeriodMs = 1000;
constexpr uint32_t kLookupStepMs = 20;
constexpr int kMaxJsonNesting = 32;
// Passed to OnBanStatus at login both when a ban is found and when there is none; the bool
// argument tells the two apart.
constexpr int32_t kBannedFromGame = 3;

// rfind with position 0 can match only at the very start, so the rest of a long text is not
// searched.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The type is tested before indexing because jsoncpp's operator[] with a key is an error on a
// value such as a number or an array. A member of another type reads as empty text.
std::string TextMember(const Json::Value& object, const char* key) {
  if (!object.isObject()) return std::string();
  const Json::Value& value = object[key];
  return value.isString() ? value.asString() : std::string();
}

// Returns a reference into the given object, so that object must outlive the result. The static
// null gives the failing paths something that lasts to refer to, and callers can chain lookups
// without checking each step.
const Json::Value& ObjectMember(const Json::Value& object, const char* key) {
  static const Json::Value null;
  if (!object.isObject()) return null;
  const Json::Value& value = object[key];
  return value.isObject() ? value : null;
}

// Callers use the parsed value only when this returns true.
bool ParseJson(const std::string& text, Json::Value& out) {
  return zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &out, kMaxJsonNesting);
}

// The account type of a credential type name; anonymous when unknown.
int32_t AccountTypeOfName(const std::string& name) {
  for (int32_t type = 0; type < 64; ++type) {
    const char* known = ostrum::BaseServiceManager::GetCredentialTypeName(type);
    // The list of names ends at the first null or empty one, so a type after a gap would not be
    // found. This also means that an empty name matches nothing and gives the anonymous account.
    if (known == nullptr || *known == '\0') break;
    if (name == known) return type;
  }
  return kAnonymousAccount;
}

// An alert button that calls back into the manager while it lives.
class ManagerButton : public AlertFunctor {
 public:
  ManagerButton(OnlineManager* manager, void (OnlineManager::*action)()) : manager_(manager), action_(action) {}
  void Invoke() override {
    // A pointer to a virtual method still dispatches virtually, so an override in a derived
    // manager is what runs.
    if (OnlineManager* manager = manager_) (manager->*action_)();
  }
  void Forget() { manager_ = nullptr; }

 private:
  OnlineManager* manager_;
  void (OnlineManager::*action_)();
};

// Needs only the promotion link, so unlike ManagerButton it does not hold the manager.
class StoreButton : public AlertFunctor {
 public:
  explicit StoreButton(PromotionLink* promotion) : promotion_(promotion) {}
  void Invoke() override {
    if (promotion_ != nullptr) promotion_->EnterAppStore();
  }

 private:
  PromotionLink* promotion_;
};

// A blocking call of the online client on a worker, its result handed to the game thread.
class ClientCallTask : public OnlineTask {
 public:
  using Job = std::function<int32_t(std::string& out)>;
  using Done = std::function<void(int32_t result, const std::string& out)>;
  // The owner is only compared by address, never dereferenced. The job runs on a worker, so it
  // must capture what it needs by value; the completion may capture the manager because
  // RemoveCallbacksFor can drop it.
  ClientCallTask(const void* owner, Job job, Done done) : owner_(owner), job_(std::move(job)), done_(std::move(done)) {}
  void Run() override { result_ = job_(out_); }
  void OnComplete() override {
    if (done_) done_(result_, out_);
  }
  void RemoveCallbacksFor(const void* object) override {
    // Only the completion is dropped. The job may still run to its end, which is why it must not
    // use the owner.
    if (object == owner_) done_ = nullptr;
  }
  // A task that was never run reports -1, the same as a failed call, so completions need no
  // separate case for it.
  void OnNotRun() override { result_ = -1; }

 private:
  const void* owner_;
  Job job_;
  Done done_;
  int32_t result_ = -1;
  std::string out_;
};

}  // namespace

// The token keeper's check: the reachability and login values are taken when it is submitted.
struct OnlineManager::TokenCheckTask : public OnlineTask {
  // Runs on the thread that submits the task, so the links and the scope are copied here and Run
  // does not have to read the manager from a worker.
  TokenCheckTask(OnlineManager* owner, bool reachable, bool logged) : manager(owner), hasInternet(reachable), loggedIn(logged) {
    client = owner->links_.client;
    framework = owner->links_.framework;
    scope = owner->scope_;
  }
  void Run() override {
    // Taken before the early returns, so a check that is skipped while offline or logged out still
    // updates the time of the last check.
    checkTime = framework->GetServerTimeSeconds();
    if (!hasInternet || !loggedIn) return;
    // The usual case: the client still holds a token and nothing has to be repaired.
    if (client->GetAccessToken(kAnonymousAccount) != kTokenNotAvailable) return;
    std::string refreshToken;
    // The refresh answers the new token's text but does not hand it to the client: only a client
    // that holds a token afterwards counts as repaired; otherwise the device account is authorised.
    if (client->GetRefreshToken(kAnonymousAccount, refreshToken) == 0 &&
        RunRetryingAborted([&] { return client->RefreshToken(refreshToken, scope); }) == 0 &&
        client->GetAccessToken(kAnonymousAccount) != kTokenNotAvailable) {
      return;
    }
    // The result is not looked at. If no token comes of it, a later check finds it still missing
    // and tries again.
    RunRetryingAborted([&] { return client->Authorize(scope, kAnonymousAccount); });
  }
  void OnComplete() override {
    if (manager == nullptr) return;
    manager->lastTokenCheck_ = checkTime;
    // Lets Update submit the next check. When Shutdown has removed this callback, Shutdown resets
    // the flag itself.
    manager->tokenCheckRunning_ = false;
  }
  void RemoveCallbacksFor(const void* object) override {
    if (object == manager) manager = nullptr;
  }
  OnlineManager* manager;
  OnlineClientLink* client;
  SocialFrameworkLink* framework;
  std::string scope;
  bool hasInternet;
  bool loggedIn;
  int32_t checkTime = 0;
};

// The data-center lookup: the locator's list over plain HTTP, waited for in 20 ms steps.
struct OnlineManager::DataCenterLookup : public OnlineTask {
  DataCenterLookup(OnlineManager* owner, std::string deviceCountry)
      : manager(owner), country(std::move(deviceCountry)), webTools(&owner->GetWebTools()) {}
  void Run() override {
    const OnlineSettings& settings = GetOnlineSettings();
    // No locator named: nothing to ask, and no data center is found.
    if (settings.locatorHost.empty()) return;
    zkwebtools::UrlConnection connection = webTools->CreateUrlConnection();
    zkwebtools::UrlRequest request = webTools->CreateUrlRequest();
    request.SetUrl(0, settings.locatorHost, "config/" + PercentEncode(kClientId) + "/datacenters",
                   settings.locatorPort);
    request.SetMethod(zkwebtools::UrlRequest::kMethodGet);
    request.SetData("country=" + PercentEncode(country));
    if (connection.IsReadyForRequest() == 1 && connection.StartRequest(request) == 0) {
      // Sleeps before each poll and stops once the wait exceeds the limit. With a limit of 100 ms
      // it polls at 20, 40, 60, 80 and 100 ms and gives up at 120.
      for (uint32_t waited = 0;;) {
        zkwebtools::Sleep(kLookupStepMs);
        waited += kLookupStepMs;
        if (waited > settings.dataCenterLookupLimitMs) break;
        if (connection.IsRunning() == 1) continue;
        if (connection.HasFailed() == 1) break;
        zkwebtools::UrlResponse response = connection.GetUrlResponse();
        std::string body;
        // Any other outcome, such as a 404 or an unreadable body, leaves the name empty, which the
        // manager treats as a failed client start.
        if (response.IsHandleValid() && response.GetResponseCode() == 200 && response.GetDataAsString(body) == 0) {
          found = ChoosePreferredDataCenter(body);
        }
        if (response.IsHandleValid()) response.Release();
        // One finished request settles the lookup; a new one comes only from a later GetDataCenter
        // call.
        break;
      }
    }
    // Reached after success, failure and timeout alike, so a request still running at the time
    // limit is cancelled before its handles are released.
    if (connection.IsHandleValid()) {
      connection.CancelRequest();
      connection.Release();
    }
    if (request.IsHandleValid()) request.Release();
  }
  void OnComplete() override {
    // Also called with an empty name, since the manager must learn of a failed lookup to allow the
    // next one.
    if (manager != nullptr) manager->OnDataCenterFetched(found);
  }
  void RemoveCallbacksFor(const void* object) override {
    if (object == manager) manager = nullptr;
  }
  OnlineManager* manager;
  std::string country;
  zkwebtools::ZkWebTools* webTools;
  std::string found;
};

OnlineManager::OnlineManager(const OnlineNeighbours& neighbours) : links_(neighbours) {}

OnlineManager::~OnlineManager() {
  // Inside a destructor the call reaches this class's Shutdown and not an override, so a derived
  // manager has to undo its own part before this point.
  Shutdown();
  // Shutdown returns early when the manager is not initialized, so callbacks of tasks submitted
  // outside an Init are removed here.
  Pool().RemoveCallbacksFor(this);
  if (GamePortalRequest::GetSource() == this) GamePortalRequest::SetSource(nullptr);
  if (onlineInstance == this) onlineInstance = nullptr;
}

CrossPromoMissionManager& OnlineManager::GetCrossPromotion() {
  if (crossPromotion_ == nullptr) {
    crossPromotion_ = std::make_unique<CrossPromoMissionManager>(links_.client, links_.framework, &Pool());
  }
  return *crossPromotion_;
}

OnlineManager* OnlineManager::GetInstance() { return onlineInstance; }
void OnlineManager::SetInstance(OnlineManager* manager) { onlineInstance = manager; }

// Tasks must be submitted to and removed from the same pool, so the rest of the manager reaches it
// through this method.
TaskThread& OnlineManager::Pool() { return links_.pool != nullptr ? *links_.pool : TaskThread::Get(); }

int32_t OnlineManager::LanguageIndex() {
  const int32_t index = links_.promotion->GetDeviceLanguageIndex();
  // An index outside the table becomes 0, so the text and code lookups that use the result stay in
  // range.
  return index >= 0 && index < kLanguageCount ? index : 0;
}

std::string OnlineManager::DataCenterPath() const {
  // The file name is appended without a separator, which is why a folder given by the game needs
  // its trailing slash.
  const std::string folder = links_.documentsFolder.empty() ? std::string(platform::GetDocumentsPath())
                                                            : links_.documentsFolder;
  return folder + kDataCenterFileName;
}

void OnlineManager::AddResultListener(std::unique_ptr<ResultListener> listener) {
  if (listener != nullptr) resultListeners_.push_back(std::move(listener));
}

void OnlineManager::NotifyResultListeners(bool succeeded) {
  // A listener must not add another listener from its callback: the vector could reallocate while
  // it is being walked.
  for (const std::unique_ptr<ResultListener>& listener : resultListeners_) {
    if (succeeded) {
      listener->OnSuccess();
    } else {
      listener->OnFailure();
    }
  }
}

void OnlineManager::Init(const InitParams& params) {
  RecursiveLock hold(GetOnlineMutex());
  if (initialized_) return;
  // Set before the client start below, because both the data-center lookup and the client's
  // initialization send the country.
  country_ = NormalizeDeviceCountry(links_.client->GetDeviceCountry());
  initialized_ = true;
  scope_ = params.scope;
  if (!storeGlueMade_) {
    links_.managers->CreateStoreGlue();
    storeGlueMade_ = true;
  }
  FrameworkStart start;
  start.productId = kProductId;
  start.gameId = kGameId;
  start.version = kVersion;
  // Chosen by the start of the model name: "iPad7,3" gives "QXNI", and anything that does not
  // begin with "iPad" gives "QXNP".
  start.promotionCode = StartsWith(links_.client->GetDeviceModel(), "iPad") ? "QXNI" : "QXNP";
  start.shortTitle = "Corvane S";
  start.fullTitle = "Corvane Stravel";
  start.platform = "ios";
  start.store = "appstore";
  start.flag = false;
  start.scope = scope_;
  links_.framework->Initialize(start);

  GamePortalRequest::SetSource(this);
  // With no known name, GetDataCenter has already submitted the lookup, and OnDataCenterFetched
  // starts the client later. The rest of Init does not wait for either.
  if (GetDataCenter() != nullptr) StartClient();

  AssetManagerSettings content;
  content.contentFolder = params.contentFolder.empty() ? std::string("./dlcs") : params.contentFolder;
  content.platform = params.platform.empty() ? std::string("ios") : params.platform;
  content.version = kVersion;
  content.contentProfile = params.contentProfile;
  content.clientId = kClientId;
  links_.managers->CreateAssetManager(content);

  links_.promotion->StartPromotionLayer();
  links_.managers->CreateManagers(params.identityFields, params.friendsFields);
  storageManager_ = std::make_unique<StorageManager>();
  // The asset manager, the managers and the storage manager exist by now, but the clan manager
  // does not, so an override of PostInit sees GetClanManager() return null on a first Init.
  PostInit();
  if (params.withClanManager) {
    if (ClanFactory* factory = CreateClanFactory()) {
      // The language is asked for on each call of the lambda and not stored, so the profile
      // follows a later change of the device language.
      clanPlayer_ = std::make_unique<ClanPlayerStandardProfile>(
          *links_.framework, [this] { return std::string(GetServerLanguageCode(LanguageIndex())); });
      // Holds a plain pointer to the clan player, so the player has to outlive it; Shutdown resets
      // the two in that order.
      clanManager_ = std::make_unique<ClanManager>(factory, clanPlayer_.get());
    }
  }
  if (params.withObjectList == 1) extraObjects_ = std::make_unique<AlertFunctorList>();
  ownedObjects_ = std::make_unique<AlertFunctorList>();
  links_.framework->SetInboxStreamListener([this](int32_t event) {
    // Event 0 clears the loss and events 1 and 2 record one; other events leave the flag as it is.
    // Reconnecting is left to Update, which does it only while logged in.
    if (event == 0) inboxStreamLost_ = false;
    if (event == 1 || event == 2) inboxStreamLost_ = true;
  });
}

void OnlineManager::Update(uint32_t dtMs) {
  RecursiveLock hold(GetOnlineMutex());
  // Runs first, so a data center or an answer that a task delivers now already counts for the rest
  // of this frame.
  Pool().Update();
  links_.framework->Update(dtMs);
  links_.managers->UpdateStoreGlue();
  if (onlineStarted_) {
    links_.managers->UpdateAssetManager();
    if (links_.framework->IsMainProfileLoaded()) {
      if (!loggedIn_) OnLoggedIn();
      // Tested again because OnLoggedIn is virtual: while an override leaves the flag unset, the
      // steps below are skipped and the login is tried again next frame.
      if (loggedIn_) {
        if (inboxStreamLost_) {
          links_.framework->ReconnectInboxStream();
          inboxStreamLost_ = false;
        }
        CrmEventQueue::Get().Flush(lastTokenCheck_);
        GetCrossPromotion().Update(dtMs);
      }
    } else {
      // Losing the main profile ends the login, so OnLoggedIn runs again in full when a profile is
      // next loaded.
      loggedIn_ = false;
    }
    // The countdown starts at 0, so the first frame with a non-zero time checks at once. With 16
    // ms frames, 1000 falls to 8 after 62 frames and the 63rd checks again, after 1008 ms.
    // Comparing before subtracting keeps the unsigned value from wrapping below zero.
    if (tokenCheckCountdown_ < dtMs) {
      tokenCheckCountdown_ = kTokenCheckPeriodMs;
      // A check that takes longer than the period is not doubled; that turn is skipped and the
      // countdown starts over.
      if (!tokenCheckRunning_) {
        tokenCheckRunning_ = true;
        Pool().Submit(new TokenCheckTask(this, hasInternet_.load(), loggedIn_));
      }
    } else {
      tokenCheckCountdown_ -= dtMs;
    }
  } else {
    // Until the start has succeeded, the queued answers of the client are pumped here; they are
    // what sets onlineStarted_ in the end.
    links_.framework->PumpCallbacks();
  }
  links_.managers->UpdateManagers(dtMs);
  if (clanManager_ != nullptr) clanManager_->Update();
  OnUpdate(dtMs);
  // Blocks deferred during this update (or before it) are freed now; one deferred while they go
  // waits for the next update.
  std::vector<DeferredBlock> due;
  due.swap(deferredFrees_);
  due.clear();
}

void OnlineManager::DeferFree(DeferredBlock block) {
  if (block != nullptr) deferredFrees_.push_back(std::move(block));
}

void OnlineManager::OnPause() { CrmEventQueue::Get().Pause(); }

void OnlineManager::OnResume() {
  OnlineClientLink* client = links_.client;
  Pool().Submit(new ClientCallTask(
      this,
      [client](std::string& out) {
        out = NormalizeDeviceCountry(client->GetDeviceCountry());
        return 0;
      },
      [this](int32_t result, const std::string& country) {
        // The job always answers 0, so another value means that the task was never run, and the
        // old country is kept.
        if (result != 0) return;
        deviceCountry_ = country;
        // A client that is already running is not restarted; the new country is used by the next
        // lookup, client start or authorization and by GetCountryCode.
        country_ = deviceCountry_;
      }));
  links_.promotion->ResumePromotionLayer();
  CrmEventQueue::Get().Resume();
  GetCrossPromotion().Recheck();
}

void OnlineManager::Shutdown() {
  if (!initialized_) return;
  RecursiveLock hold(GetOnlineMutex());
  // No completion of this manager's tasks or requests may run after this.
  Pool().RemoveCallbacksFor(this);
  // The clan manager drops its own unanswered calls first.
  clanManager_.reset();
  clanPlayer_.reset();
  links_.managers->DestroyAll();
  links_.framework->Shutdown();
  ownedObjects_.reset();
  extraObjects_.reset();
  storageManager_.reset();
  storeGlueMade_ = false;
  onlineStarted_ = false;
  loggedIn_ = false;
  initialized_ = false;
  // The completions that would clear these flags were removed above, so they are cleared by hand;
  // left set, they would block every check, client start and lookup after the next Init. The data
  // center name is kept, so that Init can start the client at once.
  tokenCheckRunning_ = false;
  clientStartRequested_ = false;
  dataCenterLookupRunning_ = false;
  if (GamePortalRequest::GetSource() == this) GamePortalRequest::SetSource(nullptr);
}

// The returned pointer refers to the stored string and is valid only until the name is next set.
// While no name is known, each call reads the cache file again before falling back to the lookup.
const char* OnlineManager::GetDataCenter() {
  if (!dataCenter_.empty()) return dataCenter_.c_str();
  dataCenter_ = ReadDataCenterFile(DataCenterPath());
  if (!dataCenter_.empty()) return dataCenter_.c_str();
  SubmitDataCenterLookup();
  return nullptr;
}

void OnlineManager::SetDataCenter(const std::string& name) {
  const std::string checked = CheckDataCenterName(name);
  if (checked.empty()) {
    std::fprintf(stderr, "OnlineManager: data center name refused\n");
    return;
  }
  // Changes the stored name and the cache only; a running client keeps its data center until it is
  // next started.
  dataCenter_ = checked;
  WriteDataCenterFile(DataCenterPath(), dataCenter_);
}

void OnlineManager::SubmitDataCenterLookup() {
  if (dataCenterLookupRunning_) return;
  dataCenterLookupRunning_ = true;
  Pool().Submit(new DataCenterLookup(this, country_));
}

void OnlineManager::OnDataCenterFetched(const std::string& name) {
  dataCenterLookupRunning_ = false;
  log::Print("online: the data-center lookup found %s\n", name.empty() ? "none" : name.c_str());
  if (name.empty()) {
    // Reported as a failed client start, so an override has a single place to react to and can
    // call RestartClient from there.
    OnClientInitialized(-1);
    return;
  }
  dataCenter_ = name;
  WriteDataCenterFile(DataCenterPath(), dataCenter_);
  StartClient();
}

void OnlineManager::RestartClient() {
  // Clearing the flag first lets StartClient pass, whether it is called here or after a lookup.
  clientStartRequested_ = false;
  if (GetDataCenter() != nullptr) StartClient();
}

void OnlineManager::StartClient() {
  if (clientStartRequested_) return;
  clientStartRequested_ = true;
  SocialFrameworkLink* framework = links_.framework;
  // A weak handle, so that the pending answer neither keeps the manager's token alive nor uses a
  // manager that is gone.
  std::weak_ptr<OnlineManager*> life = life_;
  links_.client->Initialize(kClientId, dataCenter_, country_, [framework, life](int32_t result) {
    // The client's answer is only queued here; the manager is looked up and called when the
    // framework runs its queue.
    framework->QueueCallback([life, result] {
      if (auto manager = life.lock()) (*manager)->OnClientInitialized(result);
    });
  });
}

void OnlineManager::OnClientInitialized(int32_t result) {
  log::Print("online: the online client start answered %d\n", result);
  if (result != 0) {
    links_.promotion->ReportConnectionStatus("auth", "FAILED");
    return;
  }
  SocialFrameworkLink* framework = links_.framework;
  std::weak_ptr<OnlineManager*> life = life_;
  const int32_t call = links_.client->AuthorizeAnonymous(
      scope_, GetServerLanguageCode(LanguageIndex()), country_, [framework, life](int32_t answer) {
        framework->QueueCallback([life, answer] {
          if (auto manager = life.lock()) (*manager)->OnAuthorized(answer);
        });
      });
  // A non-zero return is handled as the answer itself, so a call that could not be started also
  // ends in OnAuthorized.
  if (call != 0) OnAuthorized(call);

  const std::string status = links_.client->GetVersionStatus();
  if (status == "required") {
    pendingNotice_ = Notice::kRequired;
    LoadUpdateMessages();
    // Leaves before onlineStarted_ is set, so Update runs no login and no token checks behind the
    // required notice. An optional update goes on with the start.
    return;
  }
  if (status == "optional") {
    pendingNotice_ = Notice::kOptional;
    LoadUpdateMessages();
  }
  links_.framework->InitializeNetworks();
  onlineStarted_ = true;
  OnlineClientLink* client = links_.client;
  OnlineManagersLink* managers = links_.managers;
  Pool().Submit(new ClientCallTask(
      this, [client](std::string& out) { return client->GetServiceUrl("tessary", out); },
      [managers](int32_t result, const std::string& url) { managers->EnableAssetManager(result == 0 ? url : std::string()); }));
}

void OnlineManager::OnAuthorized(int32_t result) {
  const std::string token = links_.client->GetAccessToken(kAnonymousAccount);
  // Decided by the token the client holds, not by the result. The stored text is non-empty from
  // here on, even after a failure, and SetLanguage reads that as a sign that an authorization has
  // been answered.
  accessToken_ = token.empty() ? std::string(kTokenNotAvailable) : token;
  log::Print("online: the anonymous authorization answered %d, %s\n", result, token.empty() ? "no token" : "token kept");
}

void OnlineManager::OnLoggedIn() {
  links_.promotion->ReportConnectionStatus("auth", "SUCCESS");
  // Set before the ban check, so a banned profile is handled once and not again on every frame.
  loggedIn_ = true;
  Json::Value ban;
  if (links_.framework->IsBannedFromGame(&ban)) {
    OnBanStatus(kBannedFromGame, true);
    const int32_t language = LanguageIndex();
    const std::string builtIn = GetBuiltInBanNotice(language);
    const Json::Value& message = ObjectMember(ban, "message");
    const std::string assetName = TextMember(message, "asset_name");
    const std::string textId = TextMember(message, "text_id");
    if (assetName.empty()) {
      ShowServerMessage(builtIn.c_str());
      // Both ban paths return before RunLoginSteps, so a banned player gets the notice but none of
      // the login steps.
      return;
    }
    OnlineClientLink* client = links_.client;
    const std::string code = GetServerLanguageCode(language);
    Pool().Submit(new ClientCallTask(
        this, [client, assetName](std::string& out) {
          return RunRetryingAborted([&] { return client->GetAsset(assetName, out); });
        },
        [this, builtIn, textId, code](int32_t result, const std::string& data) {
          // The built-in text was picked at login and stays in use when the download fails or its
          // data does not parse.
          std::string notice = builtIn;
          Json::Value asset;
          if (result == 0 && ParseJson(data, asset)) notice = SelectBanNotice(asset, textId, code);
          ShowServerMessage(notice.c_str());
        }));
    return;
  }
  RunLoginSteps();
}

void OnlineManager::RunLoginSteps() {
  OnBanStatus(kBannedFromGame, false);
  const Json::Value transactions = links_.framework->GetProfileMember("total_transactions");
  // A missing, non-integer or negative total counts as 0: with -2 the player has no purchases and
  // is not marked as paying.
  const int32_t purchases = transactions.isInt() ? std::max(transactions.asInt(), 0) : 0;
  tracking::GameTrackingManager& tracking = tracking::GameTrackingManager::GetInstance();
  // The live events' restrictions count the purchases from the profile's total on.
  tracking.SetPurchaseCount(purchases);
  links_.promotion->SetPayingUser(purchases > 0);
  links_.promotion->StartAdPartners();
  links_.managers->OnLoginStep("store glue login");
  CrmEventQueue::Get().OnLogin(tracking.IsFirstSession());
  GetCrossPromotion().Start();
  links_.managers->OnLoginStep("inbox watcher start");
  links_.managers->OnLoginStep("friends start");
  if (clanManager_ != nullptr) clanManager_->Start();
  links_.promotion->RefreshBrowserNews();
  links_.promotion->CheckFreeCashReward("vexmoor");
}

void OnlineManager::ShowServerMessage(const char* text) {
  links_.promotion->ShowNativeAlertNoButton(text != nullptr ? text : "");
}

void OnlineManager::LoadUpdateMessages() {
  OnlineClientLink* client = links_.client;
  Pool().Submit(new ClientCallTask(
      this, [client](std::string& out) {
        return RunRetryingAborted([&] { return client->GetAsset("update_messages", out); });
      },
      [this](int32_t result, const std::string& data) {
        Json::Value messages;
        // A failed download leaves the earlier messages in place, and the notice below is shown
        // either way.
        if (result == 0 && ParseJson(data, messages)) updateMessages_ = messages;
        const Notice notice = pendingNotice_;
        // Cleared before showing, so a later load that no notice asked for only refreshes the
        // messages.
        pendingNotice_ = Notice::kNone;
        if (notice == Notice::kRequired) ShowRequiredUpdate();
        if (notice == Notice::kOptional) ShowOptionalUpdate();
      }));
}

std::string OnlineManager::GetUpdateMessage() {
  const int32_t language = LanguageIndex();
  return SelectUpdateMessage(updateMessages_, GetServerLanguageCode(language), GetBuiltInUpdateNotice(language));
}

void OnlineManager::ShowRequiredUpdate() {
  // Made once and used again, because the alert can come back many times; alertFunctors_ keeps it
  // until the manager goes.
  if (requiredUpdateButton_ == nullptr) {
    requiredUpdateButton_ = new ManagerButton(this, &OnlineManager::OnRequiredUpdateConfirmed);
    alertFunctors_.Add(requiredUpdateButton_);
  }
  ShowNativeAlert(GetUpdateMessage(), GetOkText(LanguageIndex()), requiredUpdateButton_);
}

void OnlineManager::OnRequiredUpdateConfirmed() {
  links_.promotion->EnterAppStore();
  // Shows the alert again after each confirmation, so a player who returns from the store without
  // updating cannot get past it.
  ShowRequiredUpdate();
}

void OnlineManager::ShowOptionalUpdate() {
  if (storeButton_ == nullptr) {
    storeButton_ = new StoreButton(links_.promotion);
    alertFunctors_.Add(storeButton_);
  }
  const int32_t language = LanguageIndex();
  // Only the OK button has an action; the ignore button is given none.
  ShowNativeDialog(GetUpdateMessage(), GetOkText(language), GetIgnoreText(language), storeButton_, nullptr);
}

void OnlineManager::SetLanguage(int32_t languageIndex) {
  if (languageIndex < 0 || languageIndex >= kLanguageCount) return;
  // The stored code and the one sent to the server come from two separate tables, so one must not
  // be used in place of the other.
  links_.client->SetSecureValue("language", GetStoredLanguageCode(languageIndex));
  if (!accessToken_.empty()) {
    OnlineClientLink* client = links_.client;
    const std::string scope = scope_;
    const std::string code = GetServerLanguageCode(languageIndex);
    Pool().Submit(new ClientCallTask(
        this, [client, scope, code](std::string&) {
          // The old token is dropped in the same job, just before the new authorization, so the
          // two steps stay in order on the worker.
          client->ForgetToken(kAnonymousAccount);
          return RunRetryingAborted([&] { return client->AuthorizeWithLanguage(scope, kAnonymousAccount, code); });
        },
        [this](int32_t result, const std::string&) {
          // Registering for push and refreshing the products need a login, so they are left out
          // when the language changes before one.
          if (result != 0 || !loggedIn_) return;
          const std::string pushToken = links_.promotion->GetPushToken();
          if (!pushToken.empty()) links_.client->RegisterPushEndpoint(kAnonymousAccount, pushToken);
          links_.managers->OnLoginStep("refresh products");
        }));
  }
  // Applied at once, without waiting for the server's answer or depending on it.
  links_.promotion->SetWelcomeScreenLanguage(languageIndex);
}

std::string OnlineManager::GetCountryCode() const { return RegionCodeForCountry(country_); }

std::string OnlineManager::GetAccessToken() { return links_.client->GetAccessToken(kAnonymousAccount); }

zkwebtools::ZkWebTools& OnlineManager::GetWebTools() { return links_.client->GetWebTools(); }

std::string BuildPushPayload(const std::string& text) {
  Json::Value payload;
  // Built as a JSON value and not by joining strings, so quotes and line breaks in the text are
  // escaped when it is written.
  payload["aps"]["alert"] = text;
  return zkwebtools::CompactJson(payload);
}

void OnlineManager::SendPushNotification(const std::string& text, const std::string& targetCredential) {
  // Splits at the first colon only: "name:ab:cd" gives the type name "name" and the user "ab:cd".
  // Without a colon the whole text is the type name and the user is empty.
  const size_t colon = targetCredential.find(':');
  const std::string typeName = colon == std::string::npos ? targetCredential : targetCredential.substr(0, colon);
  const std::string userName = colon == std::string::npos ? std::string() : targetCredential.substr(colon + 1);
  const int32_t credentialType = AccountTypeOfName(typeName);
  const int32_t accountType = links_.framework->GetMainAccountType();
  const std::string payload = BuildPushPayload(text);
  OnlineClientLink* client = links_.client;
  Pool().Submit(new PushMessageTask([client, accountType, userName, credentialType, payload] {
    return client->SendMessage(accountType, 1, userName, credentialType, payload);
  }));
}

std::string SelectBanNotice(const Json::Value& asset, const std::string& textId, const std::string& languageCode) {
  const Json::Value& texts = ObjectMember(asset, textId.c_str());
  const std::string text = TextMember(texts, languageCode.c_str());
  // An empty text in the wanted language counts as missing and falls back to "en"; the result is
  // empty when that is missing too.
  return text.empty() ? TextMember(texts, "en") : text;
}

std::string SelectUpdateMessage(const Json::Value& messages, const std::string& languageCode, const std::string& builtIn) {
  const Json::Value& version = ObjectMember(messages, OnlineManager::kVersion);
  // An entry for this version wins as a whole over "default". With
  // {"1.0.2a":{"en":"A"},"default":{"fr":"B"}} and "fr", the answer is "A", because the fallback
  // to "en" stays within the chosen entry.
  const Json::Value& chosen = !version.isNull() ? version : ObjectMember(messages, "default");
  if (chosen.isNull()) return builtIn;
  const std::string text = TextMember(chosen, languageCode.c_str());
  return text.empty() ? TextMember(chosen, "en") : text;
}

}  // namespace kovo::online
