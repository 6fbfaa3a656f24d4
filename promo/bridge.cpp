/*
 * Serves the game's plain calls for folders, device facts, secure values, notifications and native
 * alerts, passing them to the platform or to the host held in g_host. SetBridgeHost has to come
 * first for notifications and alerts to reach a host. An alert with buttons runs in two halves: a
 * Show function stores its functors in g_slots and queues it, and the delegate later matches the
 * host's answer by id, runs at most one functor and deletes all three. This state is shared by the
 * whole file and has no lock.
 */
#include "promo/bridge.h"

#include <cstring>
#include <ctime>
#include <string>

#include "libs/zksociallib_development/secure_storage_values.h"
#include "promo/alerts.h"
#include "promo/redirector.h"
#include "host/host.h"
#include "host/host_log.h"
#include "host/system_info.h"

namespace promo {
namespace {

constexpr char kAlertTitle[] = "Corvane S";
constexpr size_t kPushTokenCapacity = 128;

kovo::host::Host* g_host = nullptr;
int g_statusBarOrientation = 1;
char g_pushToken[kPushTokenCapacity] = {};
// Owning pointers, slot n for button n; null means that button has no callback. There is one set
// only, so one alert at a time can be answered.
AlertFunctor* g_slots[3] = {nullptr, nullptr, nullptr};

// Null texts become empty ones, since a std::string must not be built from null. Without a host
// the result is 0, the id OnAlertAnswered treats as no alert.
int QueueHostAlert(const char* title, const char* message, std::initializer_list<const char*> buttons) {
  kovo::host::AlertRequest request;
  request.title = title;
  request.message = message != nullptr ? message : "";
  for (const char* button : buttons) request.buttons.emplace_back(button != nullptr ? button : "");
  if (g_host == nullptr) {
    kovo::host::LogFormat("native alert without a host: %s", request.message.c_str());
    return 0;
  }
  return g_host->QueueAlert(std::move(request));
}

// Remembering the new id drops the previous one, so a late answer to an earlier alert cannot run
// the new alert's functors.
void QueueBridgeAlert(const char* title, const char* message, std::initializer_list<const char*> buttons) {
  FunctorAlertDelegate::sharedFunctorAlertDelegate().SetShownAlert(QueueHostAlert(title, message, buttons));
}

}  // namespace

void SetBridgeHost(kovo::host::Host* host) { g_host = host; }
kovo::host::Host* GetBridgeHost() { return g_host; }

const char* GetDocumentsPath() { return kovo::platform::GetDocumentsPath(); }
const char* GetCachesPath() { return kovo::platform::GetCachesPath(); }

const char* GetResourcePath() {
  static std::string path;
  // The first non-empty folder is kept for the process, which keeps the returned pointer valid.
  // Attach the host before the first call, because the fallback is kept too.
  if (path.empty()) {
    path = g_host != nullptr ? g_host->GetResourcesFolder() : std::string("data/");
  }
  return path.c_str();
}

// Compares four characters only: "iPad4,1" matches, while "iPhone" already differs at the third.
bool IsTablet() { return std::strncmp(kovo::platform::GetDeviceModel(), "iPad", 4) == 0; }
const char* GetProductCode() { return IsTablet() ? "QXNI" : "QXNP"; }

void SetStatusBarOrientation(int orientation) { g_statusBarOrientation = orientation; }
int GetStatusBarOrientation() { return g_statusBarOrientation; }

int GetBannerOrientation() {
  return g_statusBarOrientation >= 1 && g_statusBarOrientation <= 4 ? g_statusBarOrientation : 3;
}

int GetPopupOrientation() {
  switch (g_statusBarOrientation) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 3;
    case 4: return 2;
    default: return 3;
  }
}

void SetPushNotificationToken(const char* token) {
  const char* text = token != nullptr ? token : "";
  size_t length = std::strlen(text);
  // Leaves room for the closing zero: a token of 200 characters is cut to 127, and the zero goes
  // to index 127. The log line then gives the shortened length.
  if (length >= kPushTokenCapacity) length = kPushTokenCapacity - 1;
  std::memcpy(g_pushToken, text, length);
  g_pushToken[length] = '\0';
  kovo::host::LogFormat("SetPushNotificationToken: a token of %zu characters arrived", length);
}

const char* GetPushNotificationToken() { return g_pushToken; }

void GetSecureValue(std::string& out, const char* key) { out = GetSecureStorageValue(key != nullptr ? key : ""); }

int SetSecureValue(const char* key, const char* value) {
  return SetSecureStorageValue(key != nullptr ? key : "", value != nullptr ? value : "");
}

void ScheduleLocalNotification(const char* body, const char* action, int delaySeconds, const char* sound) {
  // The body is required; action and sound are optional and become empty texts when null.
  if (g_host == nullptr || body == nullptr) return;
  kovo::host::LocalNotification notification;
  notification.body = body;
  notification.action = action != nullptr ? action : "";
  // Wall-clock seconds: a call at 1000 with a delay of 60 fires at 1060.
  notification.fireTimeSeconds = static_cast<int64_t>(std::time(nullptr)) + delaySeconds;
  notification.badgeNumber = 1;
  notification.sound = sound != nullptr ? sound : "";  // empty: the system's default sound
  g_host->ScheduleLocalNotification(notification);
}

void CancelLocalNotifications() {
  if (g_host == nullptr) return;
  g_host->CancelLocalNotifications();
  // A badge counts down to zero, not below.
  const int badge = g_host->GetBadgeNumber();
  g_host->SetBadgeNumber(badge > 0 ? badge - 1 : 0);
}

// An alert without buttons is never answered, so it leaves the delegate's alert (and its functors)
// in place and is kept by the redirector instead.
void ShowNativeAlertNoButton(const char* message) {
  OpenURLRedirector::sharedOpenURLRedirector().setAlertView(QueueHostAlert(kAlertTitle, message, {}));
}

void ShowNativeAlertOneButton(const char* message, const char* button, AlertFunctor* functor) {
  // The slots are filled before the alert is queued, so its answer finds them. Passing null for
  // the unused slots also destroys what an earlier alert left there.
  SetAlertFunctors(functor, nullptr, nullptr);
  QueueBridgeAlert(kAlertTitle, message, {button});
}

void ShowNativeAlertTwoButtons(const char* message, const char* cancelTitle, const char* otherTitle,
                               AlertFunctor* functor0, AlertFunctor* functor1) {
  SetAlertFunctors(functor0, functor1, nullptr);
  QueueBridgeAlert(kAlertTitle, message, {cancelTitle, otherTitle});
}

void ShowNativeAlertThreeButtons(const char* message, const char* cancelTitle, const char* secondTitle,
                                 const char* thirdTitle, AlertFunctor* functor0, AlertFunctor* functor1,
                                 AlertFunctor* functor2) {
  SetAlertFunctors(functor0, functor1, functor2);
  QueueBridgeAlert("", message, {cancelTitle, secondTitle, thirdTitle});
}

void SetAlertFunctors(AlertFunctor* functor0, AlertFunctor* functor1, AlertFunctor* functor2) {
  AlertFunctor* incoming[3] = {functor0, functor1, functor2};
  for (int slot = 0; slot < 3; ++slot) {
    // A functor passed again for the slot that already holds it must survive, as it is stored
    // again on the next line.
    if (g_slots[slot] != incoming[slot]) delete g_slots[slot];
    g_slots[slot] = incoming[slot];
  }
}

FunctorAlertDelegate& FunctorAlertDelegate::sharedFunctorAlertDelegate() {
  static FunctorAlertDelegate delegate;
  return delegate;
}

bool FunctorAlertDelegate::OnAlertAnswered(int alertId, int buttonIndex) {
  if (alertId == 0 || alertId != m_shownAlert) return false;
  // Cleared before the callback runs: the callback may show another alert, whose id would be lost
  // if this came afterwards. It also makes a second answer to the same alert return false.
  m_shownAlert = 0;
  alertViewClickedButtonAtIndex(buttonIndex);
  return true;
}

void FunctorAlertDelegate::alertViewClickedButtonAtIndex(int buttonIndex) {
  // The slots are emptied before the callback runs, so that an alert the callback shows keeps its
  // own functors.
  AlertFunctor* held[3] = {g_slots[0], g_slots[1], g_slots[2]};
  g_slots[0] = g_slots[1] = g_slots[2] = nullptr;
  // A negative index counts as button 0. An index of 3 or more runs nothing, but the functors are
  // still destroyed below.
  int slot = buttonIndex <= 0 ? 0 : buttonIndex;
  if (slot <= 2 && held[slot] != nullptr) held[slot]->Invoke();
  // Deleted only after Invoke has returned, since it runs on one of these objects; deleting null
  // does nothing.
  for (AlertFunctor* functor : held) delete functor;
}

}  // namespace promo
