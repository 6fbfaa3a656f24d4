/*
 * Connects the player profile, its tournaments, live events and restores to the social framework,
 * the storage client and the online managers. Slow requests run as tasks or framework loads that
 * keep their callback until the answer comes. Answers return through task completions and load
 * listeners, or through RunCompletions, which has to be called repeatedly for leaderboard ranges
 * and batch profiles to finish. Pending records leave their list before their callback runs, so a
 * callback may start a new request. Framework events are copied into LiveEvent values, so
 * receivers hold no framework object.
 */
#include "game/running/online_profile_links.h"

#include <json/writer.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <utility>

#include <json/reader.h>

#include "engine/core/log.h"
#include "engine/ext/text_mgr.h"
#include "game/app/alert_functor.h"
#include "game/app/flash_ui_bridge.h"
#include "game/app/language.h"
#include "game/online/account_managers.h"
#include "game/online/clan_manager.h"
#include "game/online/game_online_manager.h"
#include "game/online/gifts.h"
#include "game/online/online_game_config.h"
#include "game/online/online_texts.h"
#include "game/online/promotion_bridge_link.h"
#include "game/online/task_thread.h"
#include "game/tracking/game_tracking_manager.h"
#include "promo/alerts.h"
#include "promo/bridge.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_pellis.h"
#include "libs/ostrum/source/base_service_manager.h"
#include "libs/savemanager/save_manager.h"
#include "libs/zksociallib_development/sns_types.h"
#include "social_framework/framework.h"
#include "social_framework/event.h"
#include "social_framework/friends.h"
#include "social_framework/gift.h"
#include "social_framework/group.h"
#include "social_framework/loadable.h"
#include "social_framework/object_liveness.h"
#include "social_framework/server_clock.h"
#include "social_framework/sns_manager.h"
#include "social_framework/standard_profile.h"
#include "social_framework/tournament.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"
#include "social_framework/user_sns.h"

namespace kovo::profile {

namespace {

// In every other state the server clock is not read here: callers get 0 or the device's time
// instead.
constexpr int32_t kServerClockKnown = 2;
// The device's own account; every other account type is a signed-in network's.
constexpr int32_t kAnonymousAccountType = 19;
// The button of the incompatible profile's alert.
constexpr char kRestartButton[] = "Restart";

// Null while there is no user manager, so each caller checks the result. It is looked up on each
// use and not kept, which lets the player change between calls.
socialframework::UserMaravel* MainPlayer() {
  socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  return users != nullptr ? users->GetPlayer() : nullptr;
}

}  // namespace

// One request's answer: the task holds a callback bound to it, the holder keeps it until the
// answer comes or the request is cancelled.
struct ServerTimeRequests::Answer {
  // A plain pointer back: the holder owns this answer and removes its callbacks before it goes.
  ServerTimeRequests* holder = nullptr;
  // Compared in Cancel and never dereferenced, so it serves purely as a key.
  const void* owner = nullptr;
  std::function<void(int64_t)> done;
  // Finish frees this answer, so nothing may touch it after the call.
  void OnTime(int32_t serverTime) { holder->Finish(this, serverTime); }
};

ServerTimeRequests::ServerTimeRequests() = default;

ServerTimeRequests::~ServerTimeRequests() {
  // Tasks may still be under way; their callbacks are removed while the answers they are bound to
  // still exist.
  for (const auto& answer : pending_) online::TaskThread::Get().RemoveCallbacksFor(answer.get());
}

// Each call makes its own Answer and task, so one owner can have several requests pending at once.
void ServerTimeRequests::Request(const void* owner, std::function<void(int64_t serverTime)> done) {
  auto answer = std::make_unique<Answer>();
  answer->holder = this;
  answer->owner = owner;
  answer->done = std::move(done);
  // Taken before the move below empties the unique_ptr. The Answer itself stays at this address
  // however the list moves its elements, which the callback bound to it relies on.
  Answer* bound = answer.get();
  // Stored before the task is submitted, so that the answer finds its entry in Finish.
  pending_.push_back(std::move(answer));
  (new online::ServerTimeTask(online::MakeCallback(bound, &Answer::OnTime)))->Submit();
}

// Drops every pending request of the owner without calling its callback; an owner with none
// changes nothing.
void ServerTimeRequests::Cancel(const void* owner) {
  for (auto it = pending_.begin(); it != pending_.end();) {
    if ((*it)->owner != owner) {
      ++it;
      continue;
    }
    // The callback goes first: once the entry is erased, the address it is bound to is freed.
    online::TaskThread::Get().RemoveCallbacksFor(it->get());
    // erase gives the next element, so the loop advances by itself only past entries it keeps.
    it = pending_.erase(it);
  }
}

// The answer is found by its address. One that is no longer pending is compared but not read, and
// the call then does nothing.
void ServerTimeRequests::Finish(Answer* answer, int32_t serverTime) {
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if (it->get() != answer) continue;
    // The answer is taken out before it is handed on: the receiver may ask again at once.
    std::function<void(int64_t)> done = std::move(answer->done);
    // This frees the Answer; from here on only the local callback and the time may be used.
    pending_.erase(it);
    if (done) done(serverTime);
    // The callback may have added or cancelled requests, so the iterator must not be used again.
    return;
  }
}

bool OnlineServerClock::IsServerTimeKnown() {
  return socialframework::Framework::GetServerClock().GetState() == kServerClockKnown;
}

// A result of 0 means that the time is unknown, not that it is the epoch.
int64_t OnlineServerClock::GetServerTimeNow() {
  const socialframework::ServerClock& clock = socialframework::Framework::GetServerClock();
  return clock.GetState() == kServerClockKnown ? static_cast<int64_t>(clock.Now()) : 0;
}

// The timer is both the receiver and the key for cancelling. It is captured as a plain pointer, so
// it has to live until the answer comes or its requests are cancelled.
void OnlineServerClock::RequestServerTime(ServerTimer* timer) {
  requests_.Request(timer, [timer](int64_t serverTime) { timer->OnServerTime(serverTime); });
}

SocialTournamentLinks::~SocialTournamentLinks() = default;

// False covers three cases alike: no player yet, no standard profile, and one that has not
// finished loading.
bool SocialTournamentLinks::IsStandardProfileLoaded() {
  socialframework::UserMaravel* player = MainPlayer();
  if (player == nullptr) return false;
  socialframework::Loadable* standard = player->GetStandardProfile();
  return standard != nullptr && standard->IsLoaded();
}

// A time of 0 or less is dropped without a call, so the caller must not count on being answered.
void SocialTournamentLinks::RequestServerTime(TimeDone done) {
  times_.Request(this, [done = std::move(done)](int64_t serverTime) {
    if (serverTime > 0 && done) done(serverTime);
  });
}

// Starts the load and parks the leaderboard, its range handle and the callback together;
// RunCompletions polls them until the load ends. The leaderboard has to stay alive meanwhile,
// because each poll updates it before reading the range.
void SocialTournamentLinks::LoadRangeAroundPlayer(const std::string& leaderboard, RangeDone done) {
  PendingRange pending;
  pending.leaderboard =
      std::make_unique<socialframework::Leaderboard>(leaderboard, socialframework::Leaderboard::SORT_TYPE_DESC);
  pending.range = pending.leaderboard->LoadRangeAroundPlayer(1);
  pending.done = std::move(done);
  ranges_.push_back(std::move(pending));
}

// A null list asks just whether the friends are loaded. On false the list is left as it was; on
// true its former contents are replaced.
bool SocialTournamentLinks::GetFriendCredentials(std::vector<std::string>* credentials) {
  socialframework::UserMaravel* player = MainPlayer();
  const socialframework::FriendsMaravel* friends = player != nullptr ? player->GetFriendsMaravel() : nullptr;
  if (friends == nullptr || !friends->IsLoaded()) return false;
  if (credentials == nullptr) return true;
  credentials->clear();
  const socialframework::UserSet& set = friends->GetFriends();
  for (auto it = set.Begin(); it != set.End(); ++it) credentials->push_back((*it)->GetCredential());
  return true;
}

// One batch object is kept for each account type. The type is read at each call, so after a
// sign-in new requests go to another batch while RunCompletions still finishes those of the
// earlier one.
int32_t SocialTournamentLinks::GetBatchProfiles(const std::string& credentials, const std::string& includeFields,
                                                ProfilesDone done) {
  socialframework::UserMaravel* player = MainPlayer();
  const int32_t account = player != nullptr ? player->GetAccountType() : ostrum::BaseServiceManager::kAnonymous;
  // Indexing the map inserts an empty entry for a new account type; the reference lets the next
  // line fill it in place.
  std::unique_ptr<OstrumBatchProfiles>& batch = batches_[account];
  if (batch == nullptr) batch = std::make_unique<OstrumBatchProfiles>(account);
  return batch->Request(credentials, includeFields, std::move(done));
}

// Joins nothing when the event has no group id or the group registry does not exist.
void SocialTournamentLinks::JoinEventGroup(const std::string& groupId) {
  socialframework::GroupRegistry* groups = socialframework::GroupRegistry::GetInstance();
  if (groupId.empty() || groups == nullptr) return;
  groups->FindOrMake(groupId)->JoinGroup();
}

// Runs the batches' completions, then looks at each range once: a loaded or failed one is answered
// and removed, while one still loading waits for the next call. A range that loaded without
// entries answers kRangeLoaded, false and kNoRank, so the status alone does not promise a rank.
void SocialTournamentLinks::RunCompletions() {
  for (const auto& [account, batch] : batches_) batch->RunCompletions();
  for (auto it = ranges_.begin(); it != ranges_.end();) {
    it->leaderboard->Update();
    const socialframework::LeaderboardRangeHandle& range = it->range;
    int32_t status = 0;
    bool hasEntry = false;
    uint32_t rank = kNoRank;
    if (range.IsLoaded()) {
      status = kRangeLoaded;
      hasEntry = range.GetEntryCount() > 0;
      // The first entry is read only once the count has shown that there is one.
      if (hasEntry) rank = static_cast<uint32_t>(range.GetFirstEntry().GetRank());
    } else if (range.GetLoadStatus().status == socialframework::Loadable::LOAD_ERROR) {
      status = kRangeLoadError;
    } else {
      ++it;
      continue;
    }
    // The leaderboard goes first: the caller may ask for another range from inside its answer.
    RangeDone done = std::move(it->done);
    it = ranges_.erase(it);
    if (done) done(status, hasEntry, rank);
  }
}


namespace {

// The stored profile whose visibility friends read: the anonymous account's.
constexpr int32_t kVisibilityAccount = ostrum::BaseServiceManager::kAnonymous;
// The visibility a reset writes with: none is sent, the stored settings stay.
constexpr int32_t kResetVisibility = 4;

// A missing player counts as the anonymous account, so storage calls have an account type at any
// time.
int32_t MainAccountType() {
  socialframework::UserMaravel* player = MainPlayer();
  return player != nullptr ? player->GetAccountType() : ostrum::BaseServiceManager::kAnonymous;
}

// One storage call of the online copy on a worker of the online layer's pool, sent again while
// the transfer is aborted (three sends at most); the completion runs on the game thread.
class StorageTask : public online::OnlineTask {
 public:
  using Call = std::function<int32_t(ostrum::Ostrum_Pellis& storage)>;
  using Done = std::function<void(int32_t result)>;
  StorageTask(std::string what, Call call, Done done)
      : what_(std::move(what)), call_(std::move(call)), done_(std::move(done)) {}
  // Runs on the worker. An aborted transfer runs call_ again, so a call has to bear repetition and
  // must not build on what an earlier send left behind.
  void Run() override {
    ostrum::Ostrum_Pellis* storage = socialframework::Framework::GetPellis();
    // result_ keeps its initial -1 here, so the completion sees a failure and the log shows 0
    // sends.
    if (storage == nullptr) return;
    result_ = online::RunRetryingAborted([&] {
      ++sends_;
      return call_(*storage);
    });
  }
  // The callback gets the result of a failure as well as of a success; 0 is the one value that
  // counts as success.
  void OnComplete() override {
    if (result_ != 0) kovo::log::Print("profile: the %s failed (%d after %d sends)\n", what_.c_str(), result_, sends_);
    if (done_) done_(result_);
  }
  void OnNotRun() override { result_ = -1; }

 private:
  std::string what_;
  Call call_;
  Done done_;
  int32_t result_ = -1;
  int32_t sends_ = 0;
};

// The customer-care download through the save manager, on a worker of the pool.
class RestoreDownloadTask : public online::OnlineTask {
 public:
  RestoreDownloadTask(Json::Value message, ProfileOnlineCopy::RestoreDone done)
      : message_(std::move(message)), done_(std::move(done)) {}
  // The save manager is initialised with the client identifier before it is given the message. The
  // file name is filled on the worker and read again only in OnComplete.
  void Run() override {
    savemanager::SaveManager* saves = savemanager::SaveManager::GetInstance();
    saves->Initialize(kSaveClientIdentifier);
    result_ = saves->HandleCCMessage(message_, &fileName_, 0, nullptr, nullptr);
  }
  void OnComplete() override {
    if (done_) done_(result_, fileName_);
  }
  void OnNotRun() override { result_ = -1; }

 private:
  Json::Value message_;
  ProfileOnlineCopy::RestoreDone done_;
  std::string fileName_;
  int32_t result_ = -1;
};

}  // namespace

// The caller hears nothing of the outcome: a failed send shows in the log alone. The task works on
// copies of all the arguments, since it runs after this call has returned.
void StorageOnlineCopy::SendStorageRequest(const std::string& selector, const std::string& operation,
                                           const Json::Value& object) {
  // Checked up front so that the log can name what was not sent. The task looks the client up
  // again when it runs, as it may have gone by then.
  if (socialframework::Framework::GetPellis() == nullptr) {
    kovo::log::Print("profile: no storage client; the %s of \"%s\" is not sent\n", operation.c_str(), selector.c_str());
    return;
  }
  // The storage request: the object as compact JSON text (a number for "add"), for the player's
  // own profile ("me"), its stored visibility left as it is.
  Json::StreamWriterBuilder compact;
  // With an empty indentation the writer adds no line breaks or spaces: an object with gold 5
  // becomes {"gold":5}, and a bare number 5 becomes the text 5.
  compact["indentation"] = "";
  const std::string text = Json::writeString(compact, object);
  // Read now and captured, so the request keeps the account of this moment even if the player
  // changes before a worker sends it.
  const int32_t account = MainAccountType();
  (new StorageTask(operation + " of \"" + selector + "\"",
                   [account, text, selector, operation](ostrum::Ostrum_Pellis& storage) {
                     ostrum::OstrumRequest request;
                     request["accountType"] = account;
                     request["credential"] = "me";
                     request["object"] = text;
                     request["selector"] = selector;
                     request["operation"] = operation;
                     return storage.SetProfile(request);
                   },
                   nullptr))
      ->Submit();
}

// The callback is called without a check, so it must not be empty. The response list is shared
// between the worker's call, which fills it, and the completion, which reads it once the call has
// ended.
void StorageOnlineCopy::RequestVisibility(VisibilityDone done) {
  auto answer = std::make_shared<ostrum::Ostrum_Pellis::ResponseList>();
  (new StorageTask(
       "visibility request",
       [answer](ostrum::Ostrum_Pellis& storage) {
         // An aborted send may have left entries behind; clearing makes the front entry that of
         // the last send.
         answer->clear();
         return storage.GetProfileVisibility(kVisibilityAccount, *answer, 0, nullptr, nullptr);
       },
       [answer, done = std::move(done)](int32_t result) {
         if (result != 0) {
           done(false, Json::Value());
           return;
         }
         // A success with no entries hands on a null value, so true does not promise an object.
         done(true, answer->empty() ? Json::Value() : answer->front().GetValue());
       }))
      ->Submit();
}

// Writes to the anonymous account whatever account the player uses, the same one RequestVisibility
// reads.
void StorageOnlineCopy::SendVisibility(const Json::Value& visibility) {
  (new StorageTask("visibility update",
                   [visibility](ostrum::Ostrum_Pellis& storage) {
                     return storage.SetProfileVisibility(kVisibilityAccount, visibility, 0, nullptr, nullptr);
                   },
                   nullptr))
      ->Submit();
}

void StorageOnlineCopy::DownloadRestore(const Json::Value& message, RestoreDone done) {
  (new RestoreDownloadTask(message, std::move(done)))->Submit();
}

// The account is chosen when the deletion is asked for, not when it is sent. The callback gets 0
// on success and -1 when there was no storage client.
void StorageOnlineCopy::DeleteStoredProfile(DeleteDone done) {
  const int32_t account = MainAccountType();
  (new StorageTask("deletion of the stored profile",
                   [account](ostrum::Ostrum_Pellis& storage) { return storage.DeleteProfile(account, 0, nullptr, nullptr); },
                   std::move(done)))
      ->Submit();
}

void StorageOnlineCopy::ReplaceStoredProfile(int32_t accountType, const Json::Value& replacement) {
  // One task: the write never reaches the service before the deletion it follows.
  (new StorageTask("replacement of the stored profile",
                   [accountType, replacement](ostrum::Ostrum_Pellis& storage) {
                     // A send repeated after an aborted write begins here again, so the deletion
                     // is made once more before the next write.
                     const int32_t deleted = storage.DeleteProfile(accountType, 0, nullptr, nullptr);
                     // A failed deletion does not hold back the write, and the task's result is
                     // that of the write alone.
                     if (deleted != 0) kovo::log::Print("profile: the stored profile was not deleted (%d)\n", deleted);
                     return storage.SetProfile(accountType, replacement, kResetVisibility, "me", "", "", 0, nullptr,
                                               nullptr);
                   },
                   nullptr))
      ->Submit();
}

// Without a player or a standard profile nothing is saved, and the caller is not told.
void StorageOnlineCopy::SaveToStandardProfile(const Json::Value& object) {
  socialframework::UserMaravel* player = MainPlayer();
  socialframework::StandardProfile* standard = player != nullptr ? player->GetStandardProfileObject() : nullptr;
  if (standard != nullptr) standard->Save(object);
}

OnlineCopyLoads::~OnlineCopyLoads() {
  // The listener was registered with this object's address, so a standard profile that lives
  // longer must forget it; one that is already gone gives null here and is not touched.
  if (socialframework::StandardProfile* standard = Listened()) standard->UnregisterListener(this);
}

// listened_ can outlast its object, so it is handed out only after the registry confirms the
// registration. The key and the serial are checked together, so that a later object under the same
// key is not taken for the one listened to.
socialframework::StandardProfile* OnlineCopyLoads::Listened() const {
  if (listened_ == nullptr || !socialframework::ObjectLiveness::IsAlive(listenedKey_, listenedSerial_)) return nullptr;
  return listened_;
}

// Made to be called repeatedly: it registers only when the player's standard profile differs from
// the live one listened to. With no standard profile the earlier registration stays.
void OnlineCopyLoads::Update() {
  socialframework::UserMaravel* player = MainPlayer();
  socialframework::StandardProfile* standard = player != nullptr ? player->GetStandardProfileObject() : nullptr;
  // The comparison goes through Listened, not the raw pointer: a new profile at a dead one's
  // address differs from the null that Listened returns, and so gets its listener.
  if (standard == nullptr || standard == Listened()) return;
  // Otherwise the former profile, if still alive, would go on loading its data into this one.
  if (socialframework::StandardProfile* old = Listened()) old->UnregisterListener(this);
  listened_ = standard;
  listenedKey_ = standard->LivenessKey();
  // Read while the object is known to be alive; Listened compares later checks with this serial.
  listenedSerial_ = socialframework::ObjectLiveness::SerialOf(listenedKey_);
  standard->AddLoadListener(&OnLoaded, this);
  // A load that ended before the listener came is the copy to load from.
  LoadFromStandardProfile();
}

// False leaves the profile as it was. True says that the load was made from the copy, not that the
// profile accepted it.
bool OnlineCopyLoads::LoadFromStandardProfile() {
  socialframework::StandardProfile* standard = Listened();
  if (standard == nullptr || !standard->IsLoaded() || !standard->IsAttached()) return false;
  Json::Value copy;
  standard->GetData("", copy);
  if (!copy.isObject()) return false;
  // A change a failed save still holds is written first: the load rebuilds from the saves.
  if (profile_.IsDirty()) profile_.Flush();
  kovo::log::Print("profile: loading with the online copy\n");
  profile_.Load(&copy);
  // A signed-in network's account brings its own progression.
  socialframework::UserMaravel* player = MainPlayer();
  if (player != nullptr && player->GetAccountType() != kAnonymousAccountType) TrackProgressionChange();
  return true;
}

// A failed load keeps the progress the profile has. The user data is the object that registered in
// Update.
int32_t OnlineCopyLoads::OnLoaded(void* userData, int32_t success, const socialframework::OnlineEventData*) {
  if (success != 0) static_cast<OnlineCopyLoads*>(userData)->LoadFromStandardProfile();
  return 0;
}

// A button of the restore's question: its press answers the open question.
struct GameRestoreServices::Button final : AlertFunctor {
  // The button refers back to the services object that owns it, so it cannot outlive the one it
  // answers to.
  Button(GameRestoreServices& owner, bool accepts) : owner(owner), accepts(accepts) {}
  void Invoke() override { owner.Answer(accepts); }
  GameRestoreServices& owner;
  bool accepts;
};

// The two buttons are made once and serve every question. Both hold a reference to this object,
// which therefore has to stay at its address.
GameRestoreServices::GameRestoreServices()
    : ok_(std::make_unique<Button>(*this, true)), ignore_(std::make_unique<Button>(*this, false)) {}

// Defaulted here, where Button is complete, because the unique_ptr members have to delete it.
GameRestoreServices::~GameRestoreServices() = default;

// Without a text manager the id itself comes back, so there is still something to show.
std::string GameRestoreServices::GetText(const std::string& id) {
  kovo::TextMgr* texts = kovo::TextMgr::GetInstance();
  return texts != nullptr ? texts->GetText(id.c_str()) : id;
}

void GameRestoreServices::AskRestore(const std::string& text, std::function<void(bool accepted)> answer) {
  // One question is open at a time: a new one first answers the earlier one as refused, so that
  // its caller is not left waiting.
  if (answer_) Answer(false);
  answer_ = std::move(answer);
  const int32_t language = online::PromotionBridgeLink().GetDeviceLanguageIndex();
  // The dialog gets plain pointers to buttons this object owns, so the object has to live as long
  // as the dialog can be pressed.
  ShowNativeDialog(text, online::GetOkLabel(language), online::GetIgnoreLabel(language), ok_.get(), ignore_.get());
}

// The callback is moved out before it is called, so it may ask the next question from inside its
// answer, and a second press finds no question and does nothing.
void GameRestoreServices::Answer(bool accepted) {
  std::function<void(bool)> answer = std::move(answer_);
  // A moved-from std::function has no specified state, so it is emptied explicitly for the checks
  // on answer_.
  answer_ = nullptr;
  if (answer) answer(accepted);
}

void GameRestoreServices::ShowAlert(const std::string& text) {
  const int32_t language = online::PromotionBridgeLink().GetDeviceLanguageIndex();
  ShowNativeAlert(text, online::GetOkLabel(language), nullptr);
}

// Without a main player the report is still sent, with an empty credential.
void TrackProgressionChange() {
  socialframework::UserMaravel* player = MainPlayer();
  tracking::GameTrackingManager::GetInstance().TrackProgressionChanged(player != nullptr ? player->GetCredential()
                                                                                        : std::string());
}

void GameRestoreServices::OnRestored() {
  TrackProgressionChange();
  if (restored_) restored_();
}

void GameRestoreServices::TrackRestore(bool accepted, const std::string& messageId) {
  kovo::log::Print("profile: the restore of message %s is %s\n", messageId.c_str(), accepted ? "accepted" : "refused");
  // The message id goes to the log alone; the tracking gets an empty text in its place.
  tracking::GameTrackingManager::GetInstance().TrackSaveRestore(accepted, "");
}

namespace {

// The incompatible profile's button: the restart into the garage through the online manager.
struct RestartButton final : promo::AlertFunctor {
  void Invoke() override {
    // Looked up at the press, not when the alert opens, because the manager may come or go while
    // the alert is shown.
    online::GameOnlineManager* manager = online::GameOnlineManager::Find();
    online::GarageRestart* restart = manager != nullptr ? manager->GetGarageRestart() : nullptr;
    if (restart == nullptr) {
      kovo::log::Print("profile: no online manager; the restart into the garage is not made\n");
      return;
    }
    kovo::log::Print("profile: the player restarts into the garage\n");
    restart->RestartToGarage();
  }
};

}  // namespace

// The text itself selects the alert: an exact match with kIncompatibleAlert gets the restart
// button, and any other text a plain OK button in the device's language.
void ShowProfileAlert(const std::string& text) {
  // The native alert: its button's action runs whatever the menus show.
  if (text == PlayerProfile::kIncompatibleAlert) {
    promo::ShowNativeAlertOneButton(text.c_str(), kRestartButton, new RestartButton);
    return;
  }
  promo::ShowNativeAlertOneButton(
      text.c_str(), online::GetOkLabel(online::PromotionBridgeLink().GetDeviceLanguageIndex()), nullptr);
}

// Copies what it needs, so the result stays usable after the framework's event has been freed by a
// later Sweep.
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
  // The attendees' group takes precedence; the event's own group id is the fallback.
  out.groupId = !event.GetAttendeesGroupId().empty() ? event.GetAttendeesGroupId() : event.groupId;
  // The framework reads an event without a tournament member as an empty tournament.
  const socialframework::Tournament* tournament = event.GetTournament();
  // A leaderboard id or a single award is enough to count as a tournament; with neither,
  // hasTournament is not set here.
  if (tournament != nullptr && (!tournament->GetLeaderboardId().empty() || !tournament->GetAwards().empty())) {
    out.hasTournament = true;
    out.tournamentName = tournament->GetLeaderboardId();
    Json::Reader().parse(tournament->ToJsonText(), out.tournament);
    for (const socialframework::TournamentAward& award : tournament->GetAwards()) {
      AwardBracket bracket;
      // Negative ranks are raised to 0 before the cast; -1 would otherwise become 4294967295.
      bracket.first = static_cast<uint32_t>(std::max(award.GetStartRank(), 0));
      bracket.last = static_cast<uint32_t>(std::max(award.GetEndRank(), 0));
      for (const socialframework::Gift& gift : award.Gifts()) bracket.gifts.emplace_back(gift.GetName(), gift.GetValue());
      out.awardBrackets.push_back(std::move(bracket));
    }
  }
  return out;
}

// The record's address is the listener's user data and the key for unregistering it. Records sit
// behind unique_ptr, so moving one from the pending to the done list leaves that address as it is.
struct SocialLiveOpsLinks::Load {
  SocialLiveOpsLinks* links = nullptr;
  std::unique_ptr<socialframework::Event> event;
  LoadDone done;
};

// Works as Load does, for a search.
struct SocialLiveOpsLinks::Search {
  SocialLiveOpsLinks* links = nullptr;
  std::unique_ptr<socialframework::EventSearch> search;
  SearchDone done;
};

SocialLiveOpsLinks::SocialLiveOpsLinks() = default;

SocialLiveOpsLinks::~SocialLiveOpsLinks() {
  // The listeners are removed from what is still pending before its records are freed, so that no
  // later answer arrives with a dead record.
  for (const auto& load : loads_) load->event->UnregisterListener(load.get());
  for (const auto& search : searches_) search->search->UnregisterListener(search.get());
}

// Frees the answered records. answering_ is above 0 while a callback runs inside its event's
// dispatch, and freeing then would destroy the object whose code is still on the stack. A callback
// that calls LoadEvent meets a count of 1, so the records stay until a later request sweeps them.
void SocialLiveOpsLinks::Sweep() {
  if (answering_ > 0) return;
  doneLoads_.clear();
  doneSearches_.clear();
}

// Answered records are freed at the start of a request, so the last ones remain until another load
// or search is made.
void SocialLiveOpsLinks::LoadEvent(const std::string& id, LoadDone done) {
  Sweep();
  auto load = std::make_unique<Load>();
  load->links = this;
  load->event = std::make_unique<socialframework::Event>(id);
  load->done = std::move(done);
  Load* started = load.get();
  loads_.push_back(std::move(load));
  // The record is stored and the listener added before the load starts, so an answer that comes
  // from inside Load finds both.
  started->event->AddLoadListener(&OnLoaded, started);
  started->event->Load();
}

// Runs inside the event's own dispatch: it moves the record to the done list, converts the event,
// then calls the receiver with the result.
int32_t SocialLiveOpsLinks::OnLoaded(void* userData, int32_t success, const socialframework::OnlineEventData*) {
  auto* load = static_cast<Load*>(userData);
  SocialLiveOpsLinks& links = *load->links;
  for (auto it = links.loads_.begin(); it != links.loads_.end(); ++it) {
    if (it->get() != load) continue;
    // The event is freed after its own dispatch has returned.
    links.doneLoads_.push_back(std::move(*it));
    links.loads_.erase(it);
    break;
  }
  LiveEvent event;
  // The record is still valid after the move above, since only its owner changed.
  int32_t result = load->event->GetLoadState();
  if (success != 0 && load->event->IsLoaded()) {
    event = ToLiveEvent(*load->event);
    result = kEventLoaded;
  } else {
    // A failed answer still carries the id, so the receiver can tell which event it concerns.
    event.id = load->event->GetId();
    // A failure can meet a load state equal to kEventLoaded; passed on unchanged, it would look
    // like a success with an empty event.
    if (result == kEventLoaded) result = socialframework::Loadable::LOAD_ERROR;
  }
  LoadDone done = std::move(load->done);
  // A count and not a flag, because answers can nest: if a callback starts a load that ends at
  // once, this function is entered again before the outer call returns.
  ++links.answering_;
  if (done) done(result, event);
  --links.answering_;
  return 1;
}

// Follows the same order as LoadEvent: sweep, store the record, add the listener, then start.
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

// A failure answers with an empty list, so the result has to be read first: an empty list with
// kEventLoaded is a search that found nothing.
int32_t SocialLiveOpsLinks::OnSearched(void* userData, int32_t success, const socialframework::OnlineEventData*) {
  auto* search = static_cast<Search*>(userData);
  SocialLiveOpsLinks& links = *search->links;
  for (auto it = links.searches_.begin(); it != links.searches_.end(); ++it) {
    if (it->get() != search) continue;
    links.doneSearches_.push_back(std::move(*it));
    links.searches_.erase(it);
    break;
  }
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

// The score is dropped when there is no online manager.
void SocialLiveOpsLinks::PostLeaderboardScore(const std::string& leaderboard, float score, int32_t stars) {
  if (online::GameOnlineManager* online = online::GameOnlineManager::Find()) {
    online->PostLeaderboardScore(leaderboard, score, stars);
  }
}

// Unlike OnlineServerClock::GetServerTimeNow, which gives 0, this falls back on the device's
// clock, so the result may follow whatever time the player has set.
int64_t SocialLiveOpsLinks::GetServerTime() {
  const socialframework::ServerClock& clock = socialframework::Framework::GetServerClock();
  return clock.GetState() == kServerClockKnown ? static_cast<int64_t>(clock.Now()) : GetDeviceTime();
}

int64_t SocialLiveOpsLinks::GetDeviceTime() { return static_cast<int64_t>(std::time(nullptr)); }

// The region is the manager's country code, or "ALL" without a manager.
std::string SocialLiveOpsLinks::GetRegionCode() {
  const online::GameOnlineManager* online = online::GameOnlineManager::Find();
  return online != nullptr ? online->GetCountryCode() : std::string("ALL");
}

bool SocialLiveOpsLinks::IsNetworkReachable() {
  const online::GameOnlineManager* online = online::GameOnlineManager::Find();
  return online != nullptr && online->HasInternet();
}

bool SocialLiveOpsLinks::AreSocialFeaturesActive() { return online::GameOnlineManager::AreSocialFeaturesActive(); }

// Gives the manager's GetCountry, not its GetCountryCode, which GetRegionCode uses.
std::string SocialLiveOpsLinks::GetCountryCode() {
  const online::GameOnlineManager* online = online::GameOnlineManager::Find();
  return online != nullptr ? online->GetCountry() : std::string();
}

// -1 means that the friends are not loaded; 0 is a loaded list without friends.
int32_t SocialLiveOpsLinks::GetFriendCount() {
  socialframework::UserMaravel* player = MainPlayer();
  const socialframework::FriendsMaravel* friends = player != nullptr ? player->GetFriendsMaravel() : nullptr;
  if (friends == nullptr || !friends->IsLoaded()) return -1;
  return friends->GetFriends().GetCount();
}

// Three answers: -1 while no clan manager is ready, 0 for a player without a clan, 1 for a member.
int32_t SocialLiveOpsLinks::GetClanMembership() {
  const online::GameOnlineManager* online = online::GameOnlineManager::Find();
  const online::ClanManager* clans = online != nullptr ? online->GetClanManager() : nullptr;
  if (clans == nullptr || !clans->IsReady()) return -1;
  return clans->GetCurrentClan() != nullptr ? 1 : 0;
}

// The online configuration's rule (a clan of more than four members), as it names the energy
// settings it chose.
bool SocialLiveOpsLinks::IsInAGang() {
  // The call below writes the chosen settings' name here. It is compared as exact text, so
  // renaming those settings would change this answer.
  std::string settingsName;
  ::OnlineGameConfig::GetInstance().GetEnergySettings(&settingsName);
  return settingsName == "inAGang";
}

// Does nothing unless the player is signed in to Game Center. The share is tracked ahead of the
// post, whether or not there is an SNS manager to make it.
void SocialLiveOpsLinks::PostXpToGameCenter(int32_t xp) {
  constexpr int32_t kScoreShareLocation = 116142;
  constexpr int32_t kGameCenterShareType = 104712;
  constexpr int32_t kGameCenterNetworkCode = 52010;
  constexpr char kXpLeaderboard[] = "qf_global_leaderboard";
  socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  socialframework::UserSNS* gameCenter = users != nullptr ? users->FindPlayerSNS(sociallib::CLIENT_SNS_GAME_CENTER) : nullptr;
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
  if (granter == nullptr) {
    kovo::log::Print("live events: no gift granter; the gift of %s is not granted\n", info.eventName.c_str());
    return;
  }
  // The bracket a reward pays is tracked as its threshold.
  tracking::RewardTrackingInfo reward;
  reward.threshold = info.tracking.bracket;
  online::GiftContext context;
  context.message = info.messageKey;
  // Points to the local above, so the context is valid only during this call.
  context.reward = &reward;
  context.eventName = info.eventName;
  context.eventCategory = info.category;
  // The gift's "name" and "value" texts, as the social framework reads a gift object.
  const socialframework::Gift read(gift);
  granter->ApplyGift(online::Gift{read.GetName(), read.GetValue()}, context);
}

void SocialLiveOpsLinks::TrackTimeLimitedEventAction(int32_t action, const LiveEvent* event,
                                                     const RewardTrackingInfo* info, int32_t value, int32_t force) {
  // The two locals are filled only from what the caller gave. A null event or info goes on as
  // null, which keeps "none" apart from an empty one.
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
    // find takes the key as a begin and an end pointer. A fee that is not an object gives null for
    // each currency, and an empty list is then tracked.
    const Json::Value* amount = fee.isObject() ? fee.find(currency, currency + std::strlen(currency)) : nullptr;
    if (amount == nullptr) continue;
    // Each currency present adds a pair, in the loop's order: a fee with cash 5 and coins "20"
    // gives coins 20, then cash 5. Texts are kept as written, and other values go through
    // ReadSaturatedInt.
    cost.emplace_back(currency, amount->isString() ? amount->asString()
                                                   : std::to_string(ReadSaturatedInt(*amount)));
  }
  tracking::GameTrackingManager::GetInstance().TrackCostSpent(cost);
}

int32_t SocialLiveOpsLinks::GetTotalTransactions() {
  return tracking::GameTrackingManager::GetInstance().GetPurchaseCount();
}

// The result is in the online layer's numbering, so it must not be used as an index into the
// game's own languages.
int32_t SocialLiveOpsLinks::GetLanguageIndex() {
  return online::GameOnlineManager::ToOnlineLanguage(GetGameLanguageIndex());
}

}  // namespace kovo::profile
