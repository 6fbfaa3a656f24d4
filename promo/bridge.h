#pragma once

// The promotion bridge, device half: plain functions through which the game reaches the platform
// side of the promotion layer (folders, device queries, secure values, the push token, local
// notifications and native alerts). Main thread only; every function returns at once.
#include <string>

namespace kovo::host {
class Host;
}

namespace promo {

class AlertFunctor;

// The host the bridge schedules notifications and queues alerts on (not owned; null detaches).
void SetBridgeHost(kovo::host::Host* host);
kovo::host::Host* GetBridgeHost();

// Folders with a trailing "/"; the texts live for the process.
const char* GetDocumentsPath();
const char* GetCachesPath();
const char* GetResourcePath();

// True when the device model begins with "iPad".
bool IsTablet();
// "QXNI" on tablets, "QXNP" on phones, by IsTablet.
const char* GetProductCode();

// The status-bar orientation (1 to 4 as the phone numbers them) the bridge answers for; the
// window layer reports each change.
void SetStatusBarOrientation(int orientation);
int GetStatusBarOrientation();
// The orientation when it is 1 to 4, otherwise 3.
int GetBannerOrientation();
// 1 gives 0, 2 gives 1, 3 gives 3, 4 gives 2, anything else 3.
int GetPopupOrientation();

// The push token is a secret of the device: only its arrival is logged. At most 127 characters
// are kept.
void SetPushNotificationToken(const char* token);
const char* GetPushNotificationToken();

// The secure storage of the online client under these names.
void GetSecureValue(std::string& out, const char* key);
int SetSecureValue(const char* key, const char* value);

// A notification firing now + delay with badge number 1; the default sound when sound is null.
void ScheduleLocalNotification(const char* body, const char* action, int delaySeconds, const char* sound);
// Cancels all notifications and lowers the badge number by one (not below zero).
void CancelLocalNotifications();

// Native alerts. The bridge owns the functors from the call on; a new alert destroys the
// functors of one still on screen unrun. The buttons are numbered in the order given.
void ShowNativeAlertNoButton(const char* message);
void ShowNativeAlertOneButton(const char* message, const char* button, AlertFunctor* functor);
void ShowNativeAlertTwoButtons(const char* message, const char* cancelTitle, const char* otherTitle,
                               AlertFunctor* functor0, AlertFunctor* functor1);
void ShowNativeAlertThreeButtons(const char* message, const char* cancelTitle, const char* secondTitle,
                                 const char* thirdTitle, AlertFunctor* functor0, AlertFunctor* functor1,
                                 AlertFunctor* functor2);

}  // namespace promo
