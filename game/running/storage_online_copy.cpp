/*
 * Turns each operation on the profile's online copy into a task that a worker runs and whose
 * result comes back through OnComplete. Account, texts and JSON are gathered before submission and
 * captured by value, so a task never reaches back into the StorageOnlineCopy or reads the main
 * player from a worker. Storage calls share StorageTask and its resending, while the customer-care
 * download has its own task and is tried once. Saving to the standard profile is the exception: it
 * uses no task.
 */
#include "game/running/storage_online_copy.h"

#include <json/writer.h>

#include <functional>
#include <memory>
#include <utility>

#include "engine/core/log.h"
#include "game/online/task_thread.h"
#include "game/profile/profile_save_files.h"
#include "game/running/online_links_internal.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_pellis.h"
#include "libs/ostrum/source/base_service_manager.h"
#include "libs/savemanager/save_manager.h"
#include "social_framework/framework.h"
#include "social_framework/standard_profile.h"
#include "social_framework/user_maravel.h"

namespace kovo::profile {

namespace {

// The stored profile whose visibility friends read: the anonymous account's.
constexpr int32_t kVisibilityAccount = ostrum::BaseServiceManager::kAnonymous;
// The visibility a reset writes with: none is sent, the stored settings stay.
constexpr int32_t kResetVisibility = 4;

// Falls back to the anonymous account, so requests can still be formed before there is a main
// player.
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
  void Run() override {
    ostrum::Ostrum_Pellis* storage = socialframework::Framework::GetPellis();
    // The client is looked up when the task runs, not when it is made. Without one, result_ keeps
    // its initial -1 and OnComplete reports a failure after 0 sends.
    if (storage == nullptr) return;
    result_ = online::RunRetryingAborted([&] {
      // Counted inside the retried call, so the log shows the real number of sends: two aborted
      // transfers and a third try give 3.
      ++sends_;
      return call_(*storage);
    });
  }
  void OnComplete() override {
    if (result_ != 0) kovo::log::Print("profile: the %s failed (%d after %d sends)\n", what_.c_str(), result_, sends_);
    if (done_) done_(result_);
  }
  void OnNotRun() override { result_ = -1; }

 private:
  std::string what_;
  Call call_;
  Done done_;
  // Starts as a failure, so 0 can only come from a call that was really made.
  int32_t result_ = -1;
  int32_t sends_ = 0;
};

// The customer-care download through the save manager, on a worker of the pool.
class RestoreDownloadTask : public online::OnlineTask {
 public:
  RestoreDownloadTask(Json::Value message, ProfileOnlineCopy::RestoreDone done)
      : message_(std::move(message)), done_(std::move(done)) {}
  void Run() override {
    savemanager::SaveManager* saves = savemanager::SaveManager::GetInstance();
    // The save manager is given its client identifier before it handles the message, on every
    // download.
    saves->Initialize(kSaveClientIdentifier);
    result_ = saves->HandleCCMessage(message_, &fileName_, 0, nullptr, nullptr);
  }
  void OnComplete() override {
    // The file name is handed on whatever the result. A task that did not run answers with -1 and
    // an empty name, so the caller has to look at the result first.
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

void StorageOnlineCopy::SendStorageRequest(const std::string& selector, const std::string& operation,
                                           const Json::Value& object) {
  if (socialframework::Framework::GetPellis() == nullptr) {
    kovo::log::Print("profile: no storage client; the %s of \"%s\" is not sent\n", operation.c_str(), selector.c_str());
    return;
  }
  // The storage request: the object as compact JSON text (a number for "add"), for the player's
  // own profile ("me"), its stored visibility left as it is.
  Json::StreamWriterBuilder compact;
  // An empty indentation puts the text on one line without padding: an object becomes {"a":1} and
  // the number 5 becomes just 5.
  compact["indentation"] = "";
  const std::string text = Json::writeString(compact, object);
  // Read here and not in the worker, so the request goes to the account that was current when it
  // was asked for, even if the player changes before it is sent.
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

void StorageOnlineCopy::RequestVisibility(VisibilityDone done) {
  // Shared by the two callbacks below: the worker's call fills the list and the completion reads
  // it. Shared ownership keeps it alive until both are gone.
  auto answer = std::make_shared<ostrum::Ostrum_Pellis::ResponseList>();
  (new StorageTask(
       "visibility request",
       [answer](ostrum::Ostrum_Pellis& storage) {
         // The call may be sent again after an aborted transfer; clearing first keeps entries of
         // an earlier try out of the answer.
         answer->clear();
         return storage.GetProfileVisibility(kVisibilityAccount, *answer, 0, nullptr, nullptr);
       },
       [answer, done = std::move(done)](int32_t result) {
         if (result != 0) {
           done(false, Json::Value());
           return;
         }
         // Success with an empty list is still success: the caller gets true with a null JSON
         // value, whereas a failed call gives false with a null value. Only the first response is
         // used.
         done(true, answer->empty() ? Json::Value() : answer->front().GetValue());
       }))
      ->Submit();
}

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

void StorageOnlineCopy::DeleteStoredProfile(DeleteDone done) {
  // The completion receives the raw storage result: 0 for success, -1 when no client was there to
  // call.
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
                     const int32_t deleted = storage.DeleteProfile(accountType, 0, nullptr, nullptr);
                     // A failed deletion is only logged and the write follows anyway. The task's
                     // result is the write's alone, so an aborted write repeats the whole pair,
                     // deletion included, while an aborted deletion by itself causes no resend.
                     if (deleted != 0) kovo::log::Print("profile: the stored profile was not deleted (%d)\n", deleted);
                     return storage.SetProfile(accountType, replacement, kResetVisibility, "me", "", "", 0, nullptr,
                                               nullptr);
                   },
                   nullptr))
      ->Submit();
}

void StorageOnlineCopy::SaveToStandardProfile(const Json::Value& object) {
  socialframework::UserMaravel* player = MainPlayer();
  // Either pointer may be missing, for example before a main player exists; the object is then
  // dropped without a log line or a later try.
  socialframework::StandardProfile* standard = player != nullptr ? player->GetStandardProfileObject() : nullptr;
  if (standard != nullptr) standard->Save(object);
}

}  // namespace kovo::profile
