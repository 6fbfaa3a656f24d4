/*
 * Connects the campaign manager to the game's pop-ups and tracking, and runs the configuration
 * calls whose answers come back through callbacks. Call answers and campaign actions are not
 * passed on directly: they are posted to a mutex-guarded Handover, and Update runs them on the
 * thread that calls it, so they arrive only while Update keeps being called. StartCrm sets the
 * action handler and passes the listener on; the destructor unregisters it and clears the links.
 */
#include "game/online/crm_services.h"

#include <mutex>
#include <utility>

#include "engine/core/log.h"
#include "game/tracking/game_tracking_manager.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_brisel.h"
#include "libs/ostrum/source/ostrum.h"
#include "libs/zkotv3/src/event.h"
#include "libs/zkotv3/src/library_events.h"
#include "libs/zkotv3/src/tracking_manager.h"
#include "libs/zkwebtools/json.h"
#include "promo/popup_front.h"

namespace kovo::online {

// --- Pop-ups and tracking ------------------------------------------------------------------------

bool CrmPopUps::IsShowingPopUp() {
  // GetInstance may give null; each pop-up call checks for that and answers as if no pop-up were
  // available.
  PopUpsLib::PopUps* front = PopUpsLib::PopUps::GetInstance();
  return front != nullptr && front->IsShowingPopUp();
}

bool CrmPopUps::IsPopUpReady(const std::string& id) {
  PopUpsLib::PopUps* front = PopUpsLib::PopUps::GetInstance();
  return front != nullptr && front->IsPopUpReady(id);
}

int32_t CrmPopUps::ShowPopUp(const std::string& id, const Json::Value& data) {
  PopUpsLib::PopUps* front = PopUpsLib::PopUps::GetInstance();
  if (front == nullptr) return ostrum::kCrmPopupNotAvailable;
  return front->ShowPopUp(id, data);
}

void CrmPopUps::DownloadPopUp(const std::string& id) {
  if (PopUpsLib::PopUps* front = PopUpsLib::PopUps::GetInstance()) front->DownloadPopUp(id);
}

void CrmTrackingOfGame::AddEvent(int32_t number, const std::vector<ostrum::CrmTrackingValue>& values) {
  auto event = std::make_shared<zkotv3::EventParams>(number);
  for (const ostrum::CrmTrackingValue& value : values) {
    if (value.isText) {
      event->values.emplace_back(value.text);
    } else {
      event->values.emplace_back(static_cast<int>(value.number));
    }
  }
  tracking::GameTrackingManager::GetInstance().SendEvent(event);
}

namespace {
// A function-local static is built on first use, so the source can be set even while other static
// objects are being constructed.
CrmTrackingOfGame::LibrarySource& LibrarySourceSlot() {
  static CrmTrackingOfGame::LibrarySource source;
  return source;
}
}  // namespace

void CrmTrackingOfGame::SetLibrarySource(LibrarySource source) { LibrarySourceSlot() = std::move(source); }

void CrmTrackingOfGame::QueueLog(const std::string& category, const std::string& text) {
  const LibrarySource& source = LibrarySourceSlot();
  // The shared pointer keeps the library alive until the event is pushed; a null one drops the log
  // entry.
  const std::shared_ptr<zkotv3::TrackingManager> library =
      source ? source() : zkotv3::TrackingManager::GetInstance();
  if (library == nullptr) return;
  constexpr int kLogKind = 1;
  library->PushEvent(zkotv3::event_new_delete::New<zkotv3::EventOfLog>(category, text, kLogKind), 0);
}

// --- The configuration service -------------------------------------------------------------------

struct OstrumConfigService::Handover {
  std::mutex mutex;
  std::vector<std::function<void()>> due;
  std::function<void(int32_t, const std::string&)> onAction;

  // Only queues: the work runs in a later Update, even when the poster is on the game thread.
  void Post(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(mutex);
    due.push_back(std::move(work));
  }
};

namespace {

using Handover = OstrumConfigService::Handover;

// One call in flight: the handover it answers to and what to run with the result.
struct PendingCall {
  // Shared ownership, so an answer that arrives after the service is gone still finds its
  // handover; the posted work is then freed without running.
  std::shared_ptr<Handover> handover;
  std::function<void(int32_t result)> answer;
};

// The library carries the call as a void pointer, so each one must reach OnCallAnswered exactly
// once: never would leak it, twice would use it after deletion.
void* NewPendingCall(const std::shared_ptr<Handover>& handover, std::function<void(int32_t)> answer) {
  return new PendingCall{handover, std::move(answer)};
}

// The worker's answer of a queued call, handed to the game thread.
void OnCallAnswered(int32_t operationCode, const std::string& response, int32_t result, void* userData) {
  (void)operationCode;
  (void)response;
  auto* call = static_cast<PendingCall*>(userData);
  call->handover->Post([answer = std::move(call->answer), result] {
    if (answer) answer(result);
  });
  delete call;
}

// A campaign's action (pop-up, gift, non-game pop-up, third-party ad, link, store item), handed to
// the game thread as compact JSON.
int OnCrmEvent(void* userData, int success, const Json::Value& data) {
  auto* handover = static_cast<Handover*>(userData);
  // Turned into text here, so the queued work does not depend on the caller's data object after
  // this returns.
  const std::string action = zkwebtools::CompactJson(data);
  handover->Post([handover, success, action] {
    // Copied under the lock but called after its release, because the handler may call StartCrm,
    // which takes the same non-recursive mutex. An action posted earlier goes to the handler set
    // last.
    std::function<void(int32_t, const std::string&)> onAction;
    {
      std::lock_guard<std::mutex> lock(handover->mutex);
      onAction = handover->onAction;
    }
    if (onAction) onAction(success, action);
  });
  return 1;
}

// The cast fits only the record of Initialize; the two functions below belong to
// RefreshWithCachedConfig and DownloadConfigs. The compiler cannot catch a mix-up.
void LogStartStatus(void* record) {
  const auto& status = *static_cast<const ostrum::ConfigInitStatus*>(record);
  log::Print("online: campaign manager start: crm %s, offline items %s%s%s\n", status.crmReady ? "ready" : "not ready",
             status.offlineItemsReady ? "ready" : "not ready", status.message.empty() ? "" : "; ",
             status.message.c_str());
}

void LogRefreshStatus(void* record) {
  const auto& status = *static_cast<const ostrum::ConfigRefreshStatus*>(record);
  if (status.failed) log::Print("online: the cached configuration was not applied: %s\n", status.message.c_str());
}

void LogDownloadStatus(void* record) {
  const auto& status = *static_cast<const ostrum::ConfigDownloadStatus*>(record);
  if (status.failed) log::Print("online: configuration download: %s", status.message.c_str());
}

}  // namespace

OstrumConfigService::OstrumConfigService(ostrum::Ostrum_Brisel* brisel, ostrum::CrmManager* crm)
    : brisel_(brisel),
      crm_(crm != nullptr ? crm : ostrum::CrmManager::GetInstance()),
      handover_(std::make_shared<Handover>()) {
  // Hands out the addresses of two members, so the destructor has to set the links back to null.
  crm_->SetLinks(&popups_, &tracking_);
  if (crm != nullptr) Brisel().SetCrmManager(crm);
  log::Print("online: campaign manager linked to the pop-up front and the tracking manager\n");
}

OstrumConfigService::~OstrumConfigService() {
  // Must name the same function and pointer that StartCrm passed, and run before handover_ is
  // released, since the listener holds only a raw pointer.
  crm_->UnregisterEventListener(&OnCrmEvent, handover_.get());
  crm_->SetLinks(nullptr, nullptr);
  if (crm_ != ostrum::CrmManager::GetInstance()) Brisel().SetCrmManager(nullptr);
}

ostrum::Ostrum_Brisel& OstrumConfigService::Brisel() {
  return brisel_ != nullptr ? *brisel_ : ostrum::Ostrum::GetInstance()->GetBriselApi();
}

std::vector<unsigned char> OstrumConfigService::DefaultConfigRecord() {
  const std::string text = "{}";
  std::vector<unsigned char> record;
  // A result of 0 means success; otherwise the record is the two plain bytes of the text.
  if (ostrum::Ostrum_Brisel::EncryptConfig(text, record) == 0) return record;
  return std::vector<unsigned char>(text.begin(), text.end());
}

void OstrumConfigService::RequestRefresh(std::function<void(int32_t result)> answer) {
  void* call = NewPendingCall(handover_, std::move(answer));
  const int32_t queued = Brisel().DownloadConfigs(1, &LogDownloadStatus, true, &OnCallAnswered, call);
  // When queuing fails, the answer is given here: this frees the call and posts the error code, so
  // the caller still hears of it through Update.
  if (queued != 0) OnCallAnswered(ostrum::kOpDownloadConfigs, std::string(), queued, call);
}

int32_t OstrumConfigService::GetConfigCount() { return Brisel().GetCachedConfigCount(); }

std::string OstrumConfigService::GetCurrentConfigText() {
  std::string text;
  if (Brisel().GetCurrentConfig(text) != 0) return std::string();
  return text;
}

void OstrumConfigService::StartCrm(int32_t accountType, const std::string& languageCode,
                                   const std::string& actionParameters,
                                   std::function<void(int32_t result, const std::string& action)> onAction,
                                   std::function<void()> done) {
  // The actions carry their own parameters; the defaults the game gives are an empty object.
  (void)actionParameters;
  {
    // Set before Initialize receives the listener, so an action that comes at once already finds
    // its handler.
    std::lock_guard<std::mutex> lock(handover_->mutex);
    handover_->onAction = std::move(onAction);
  }
  // Enciphered now: the game installs the record key after it made this service.
  defaultConfig_ = DefaultConfigRecord();
  ostrum::ConfigInitParams params;
  params.accountType = accountType;
  params.language = languageCode;
  // Points into a member, not a local, because the call is queued and may read the record after
  // StartCrm has returned.
  params.defaultConfig = defaultConfig_.data();
  params.defaultConfigSize = static_cast<int32_t>(defaultConfig_.size());
  params.crmListener = &OnCrmEvent;
  params.crmListenerUserData = handover_.get();
  // The result is dropped: done also runs after a failed start, including a failure to queue
  // below.
  void* call = NewPendingCall(handover_, [done = std::move(done)](int32_t) {
    if (done) done();
  });
  const int32_t queued = Brisel().Initialize(params, &LogStartStatus, true, &OnCallAnswered, call);
  if (queued != 0) OnCallAnswered(ostrum::kOpInitializeConfig, std::string(), queued, call);
}

void OstrumConfigService::SetLanguage(const std::string& languageCode) { Brisel().SetLanguage(languageCode); }

void OstrumConfigService::ApplyCachedConfig() { Brisel().RefreshWithCachedConfig(&LogRefreshStatus); }

void OstrumConfigService::Update() {
  std::vector<std::function<void()>> due;
  {
    std::lock_guard<std::mutex> lock(handover_->mutex);
    // Swapping lets the work post more without deadlock. If two entries are queued and the first
    // posts a third, the two run now in order and the third waits for the next Update.
    due.swap(handover_->due);
  }
  for (auto& work : due) work();
}

}  // namespace kovo::online
