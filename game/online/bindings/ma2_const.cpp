/*
 * Builds the MA2Const script class, whose methods read their arguments and pass on to the
 * promotion layer, the native dialogs or the connection check. That check is the one part with
 * state: the script's callback is stored as a member of the MA2Const class object, while
 * g_callbackPlayer remembers which player's class that is. RunConnectionCheck either calls the
 * callback at once or shows a dialog whose retry button runs the check again. The callback must
 * therefore be stored before the check starts.
 */
#include "game/online/bindings/ma2_const.h"

#include <string>

#include "game/app/alert_functor.h"
#include "game/app/flash_ui_bridge.h"
#include "game/online/bindings/native_object.h"
#include "game/online/bindings/ma2_managers.h"
#include "game/online/online_manager.h"
#include "game/online/online_texts.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/player.h"
#include "libs/flinta/player_string.h"
#include "promo/bridge_ads.h"
#include "promo/language.h"
#include "promo/promo_settings.h"

namespace kovo::online_bindings {
namespace {

// The member of the player's MA2Const class that holds the stored callback: the player owns it,
// so the callback goes with the movie's player and a later RETRY finds nothing to call.
constexpr const char kCallbackMember[] = "__connectionCallback";

// The player whose MA2Const class holds the stored callback (kept for the whole run, replaced by
// each check); a weak pointer, which reads null once that player has gone.
flinta::weak_ptr<flinta::Player> g_callbackPlayer;

flinta::StringI CallbackMember() { return flinta::StringI(flinta::String(kCallbackMember)); }

// When the player has gone, the weak pointer reads null, FindNativeClass returns null for it and
// only the pointer is left to clear.
void ForgetStoredCallback() {
  if (flinta::ASClass* cls = FindNativeClass(g_callbackPlayer.get(), kMA2Package, "MA2Const")) {
    cls->setMember(CallbackMember(), flinta::ASValue());
  }
  g_callbackPlayer = nullptr;
}

void StoreCallback(flinta::Player* player, const flinta::ASValue& callback) {
  // Clearing comes first, before the new argument is looked at, so a check started without a
  // function cannot end up calling the callback of an earlier check.
  ForgetStoredCallback();
  flinta::ASClass* cls = FindNativeClass(player, kMA2Package, "MA2Const");
  if (callback.toFunction() == nullptr || cls == nullptr) return;
  cls->setMember(CallbackMember(), callback);
  g_callbackPlayer = player;
}

// Calls the function with no arguments and a null this object. The callback stays stored
// afterwards, until the next StoreCallback or ResetConnectionCallback clears it.
void CallStoredCallback() {
  flinta::Player* player = g_callbackPlayer.get();
  flinta::ASClass* cls = FindNativeClass(player, kMA2Package, "MA2Const");
  flinta::ASValue callback;
  if (cls == nullptr || !cls->getMember(CallbackMember(), &callback)) return;
  flinta::ASFunction* function = callback.toFunction();
  if (function == nullptr) return;
  // The called script may start another check, which replaces the stored member; this reference
  // keeps the running function alive until the call returns.
  flinta::smart_ptr<flinta::ASFunction> hold(function);
  flinta::ASEnvironment env(player);
  flinta::ASValue result;
  function->call(flinta::FunctionCall(&result, nullptr, &env, 0, env.topIndex(), "callback"));
}

// An absent online manager counts as no connection, so the check then ends in the dialog.
bool HasConnection() {
  online::OnlineManager* online = online::OnlineManager::GetInstance();
  return online != nullptr && online->HasInternet();
}

// Declared ahead because the retry functor calls it and it in turn passes that functor to the
// dialog.
void RunConnectionCheck();

// "RETRY" checks again with the same stored callback.
class RetryConnectionCheck : public AlertFunctor {
 public:
  void Invoke() override { RunConnectionCheck(); }
};
// Lives for the whole run because the dialog is given its address and may invoke it after
// RunConnectionCheck has returned.
RetryConnectionCheck g_retry;

// Each RETRY runs this again from the top, so the dialog comes back until a check finds a
// connection or the user closes it.
void RunConnectionCheck() {
  if (HasConnection()) {
    CallStoredCallback();
    return;
  }
  const int language = promo::GetDeviceLanguageIndex();
  // Only the retry button has a functor; closing the dialog runs nothing here and leaves the
  // callback stored but uncalled.
  ShowNativeDialog(online::GetConnectionDialogMessage(language), online::GetRetryLabel(language),
                   online::GetCloseLabel(language), &g_retry, nullptr);
}

// A missing argument reads as 0: a script's ShowAds(5) becomes promo::ShowAds(5, 0, 0).
int IntArg(const flinta::FunctionCall& call, int index) {
  return index < call.argCount ? call.arg(index).toInt() : 0;
}

// Only web links open; a menu's link with another scheme (a file, an application's) is refused.
bool IsWebLink(const std::string& url) {
  auto starts = [&url](const char* prefix) {
    const std::string p(prefix);
    if (url.size() < p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i) {
      const char c = url[i];
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != p[i]) return false;
    }
    return true;
  };
  // The colon belongs to the prefix, so a scheme that merely begins with these letters, such as
  // "httpx:", does not match.
  return starts("http:") || starts("https:");
}

void ShowFreemiumXPN(const flinta::FunctionCall&) { promo::ShowFreemiumXPN(); }
void ShowSplashScreen(const flinta::FunctionCall&) { promo::ShowSplashScreen(); }
void ShowAds(const flinta::FunctionCall& call) { promo::ShowAds(IntArg(call, 0), IntArg(call, 1), IntArg(call, 2)); }
void HideAds(const flinta::FunctionCall&) { promo::HideAds(); }
// Scripts can call all three free-cash methods, but this one does nothing and the two queries
// answer false.
void ShowFreeCash(const flinta::FunctionCall&) {}
void IsFreeCashActive(const flinta::FunctionCall& call) { call.result->setBool(false); }
void IsCallToFreeCashActive(const flinta::FunctionCall& call) { call.result->setBool(false); }
void ShowCustomerCareScreen(const flinta::FunctionCall&) { promo::ShowCustomerCareScreen(); }
void ShowBannedCustomerCareScreen(const flinta::FunctionCall&) { promo::ShowBannedCustomerCareScreen(); }
void ShowForum(const flinta::FunctionCall&) { promo::ShowForum(); }
void ShowNews(const flinta::FunctionCall&) { promo::ShowNews(); }
void GetUnreadNewsNumber(const flinta::FunctionCall& call) { call.result->setNumber(promo::GetUnreadNewsNumber()); }
void OpenTermsOfUse(const flinta::FunctionCall&) { promo::OpenTermsOfUse(); }
void OpenPrivacyPolicy(const flinta::FunctionCall&) { promo::OpenPrivacyPolicy(); }

void OpenUrl(const flinta::FunctionCall& call) {
  // A missing or non-string argument becomes an empty text, which is shorter than either prefix,
  // so nothing opens.
  const std::string url = call.argCount > 0 && call.arg(0).isString() ? ArgText(call, 0) : std::string();
  if (IsWebLink(url)) promo::OpenUrl(url.c_str());
}

// Title and message fall back to empty texts one by one, and the alert is shown even when both are
// missing.
void ShowAlert(const flinta::FunctionCall& call) {
  auto text = [&call](int index) {
    return index < call.argCount && call.arg(index).isString() ? ArgText(call, index) : std::string();
  };
  ShowNativeAlert(text(0), text(1), nullptr);
}

void ShowRequireOnlineConnectionIfDisconnected(const flinta::FunctionCall& call) {
  // Must come before the check, which calls the stored callback straight away when there is a
  // connection.
  StoreCallback(CallPlayer(call), call.argCount > 0 ? call.arg(0) : flinta::ASValue());
  RunConnectionCheck();
}

void GetGameVersion(const flinta::FunctionCall& call) { call.result->setString(promo::kGameVersion); }

flinta::ASObject* NewPlainObject(flinta::Player* player) { return new flinta::ASObject(player); }

}  // namespace

// The class name has to stay the same as the one the callback functions look up in kMA2Package;
// otherwise they find no class and no callback is stored or called.
flinta::smart_ptr<flinta::ASClass> CreateMA2ConstClass(flinta::Player* player) {
  return BuildNativeClass(player, "MA2Const", nullptr, NewPlainObject, {},
                          {{"ShowFreemiumXPN", ShowFreemiumXPN},
                           {"ShowSplashScreen", ShowSplashScreen},
                           {"ShowAds", ShowAds},
                           {"HideAds", HideAds},
                           {"ShowFreeCash", ShowFreeCash},
                           {"IsFreeCashActive", IsFreeCashActive},
                           {"IsCallToFreeCashActive", IsCallToFreeCashActive},
                           {"ShowCustomerCareScreen", ShowCustomerCareScreen},
                           {"ShowBannedCustomerCareScreen", ShowBannedCustomerCareScreen},
                           {"ShowForum", ShowForum},
                           {"ShowNews", ShowNews},
                           {"GetUnreadNewsNumber", GetUnreadNewsNumber},
                           {"OpenTermsOfUse", OpenTermsOfUse},
                           {"OpenPrivacyPolicy", OpenPrivacyPolicy},
                           {"OpenUrl", OpenUrl},
                           {"ShowAlert", ShowAlert},
                           {"ShowRequireOnlineConnectionIfDisconnected", ShowRequireOnlineConnectionIfDisconnected},
                           {"GetGameVersion", GetGameVersion}});
}

void ResetConnectionCallback() { ForgetStoredCallback(); }

}  // namespace kovo::online_bindings
