#pragma once

// The VK sign-in: the OAuth 2.0 implicit flow in a sign-in page, the redirect catcher that reads
// the token, its lifetime and the user id from the redirect address, and the stored sign-in kept
// in the host's protected item store across launches. The page itself is the host's. Tokens,
// user ids and addresses with their query never reach a log or an error text. Without a sign-in
// page (sign_in_page.h; no factory set) a sign-in ends at once as failed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libs/zksociallib_development/sign_in_page.h"

namespace sociallib {

// Names of the stored sign-in in the protected item store.
inline constexpr char kVKAccessTokenKey[] = "VKAccessToken";
inline constexpr char kVKAccessUserIdKey[] = "VKAccessUserId";
inline constexpr char kVKAccessTokenDateKey[] = "VKAccessTokenDate";
inline constexpr int64_t kVKWatchdogMs = 15000;

using VKSignInPage = SNSSignInPage;

// The text between the first `start` and the next `end` after it; false when either is missing.
bool StringBetween(const std::string& text, const std::string& start, const std::string& end, std::string* out);

class VkScreen {
 public:
  explicit VkScreen(std::unique_ptr<VKSignInPage> page);

  // Starts a sign-in for the request with this id, unless one is showing.
  void ShowOnView(int32_t requestId);
  const std::string& GetVKLink();
  // The redirect catcher: true to let the page load the address.
  bool ShouldStartLoad(const std::string& url);
  void DidFinishLoad();
  void DidFailLoad(const std::string& description);
  void Cancel();
  // Fires the watchdog when no page finished loading in time.
  void Update(int64_t nowMs);

  void AuthorizeComplete(const std::string& token);
  void AuthorizeNotComplete(const std::string& message);

  bool IsInVKScreen() const { return m_isInVKScreen; }
  // Null without a sign-in page.
  VKSignInPage* Page() { return m_page.get(); }
  // Monotonic milliseconds of the watchdog; tests set it.
  static int64_t (*s_clock)();
  // Calendar seconds of the stored expiry; tests set it.
  static int64_t (*s_wallClock)();

 private:
  void QuitVK();

  std::unique_ptr<VKSignInPage> m_page;
  std::string m_urlAddressVKAuth;
  std::string m_state;
  bool m_isInVKScreen = false;
  int32_t m_requestId = -1;
  int64_t m_watchdogDeadline = -1;
};

// The shared screen made by vk_createInstance, or null.
VkScreen* GetVkScreen();
// The page vk_createInstance gives its screen; null: none.
void SetVKSignInPageFactory(std::unique_ptr<VKSignInPage> (*factory)());

// Creates the screen (with the restore of a stored sign-in).
void vk_createInstance();
void vk_destroyInstance();
// Starts a sign-in for the request with this id.
void vk_login(int32_t requestId);
// Forgets the page's VK cookies and the stored sign-in.
void vk_clearSession();
// Restores a stored, unexpired sign-in into the core.
void vk_restoreSession();

}  // namespace sociallib
