#pragma once

// The Twitter sign-in view: the service's authorisation page in a sign-in page (sign_in_page.h)
// under a bar with a Cancel button. It catches the service's redirect to the game's callback
// address, takes the OAuth verifier from it and has the engine trade it for an access token; the
// delegate hears success only when that exchange gave a token with key and secret.

#include <memory>
#include <string>

#include "libs/zksociallib_development/sign_in_page.h"
#include "libs/zksociallib_development/twitter_auth_engine.h"

namespace sociallib {

class TwitterSignInView;

class TwitterSignInViewDelegate {
 public:
  virtual ~TwitterSignInViewDelegate() = default;
  virtual void signInViewSucceeded(TwitterSignInView* view, const std::string& username) = 0;
  virtual void signInViewFailed(TwitterSignInView* view) = 0;
  virtual void signInViewCanceled(TwitterSignInView* view) = 0;
};

// The frames of the view, in points, from the main screen's width and height.
struct SignInRect {
  int x, y, width, height;
  bool operator==(const SignInRect& other) const {
    return x == other.x && y == other.y && width == other.width && height == other.height;
  }
};
struct TwitterSignInLayout {
  SignInRect view, webView, navigationBar;
  int spinnerX, spinnerY;
};
// Orientations 3 and 4 are landscape, every other value portrait.
TwitterSignInLayout LayOutTwitterSignIn(int screenWidth, int screenHeight, int orientation);

class TwitterSignInView {
 public:
  // True when the engine has no usable access token.
  static bool credentialEntryRequired(TwitterAuthEngine& engine);

  TwitterSignInView(TwitterAuthEngine* engine, TwitterSignInViewDelegate* delegate, int orientation,
                    SNSSignInPage* page);

  // Opens the authorisation page; false when no page can be shown.
  bool Show();
  // The decision on every navigation: true to load it. body is the request's body.
  bool shouldStartLoadWithRequest(const std::string& url, const std::string& body);
  void webViewDidStartLoad() { m_loading = true; }
  void webViewDidFinishLoad() {
    m_loading = false;
    m_firstLoad = false;
  }
  // The access-token exchange started by gotPin ended.
  void accessTokenExchangeEnded(bool gotToken);

  void gotPin(const std::string& verifier);
  void denied();
  void cancel();
  void hide();

  bool IsWaitingForToken() const { return m_waitingForToken; }
  bool IsShowing() const { return m_showing; }
  int orientation() const { return m_orientation; }

 private:
  TwitterAuthEngine* m_engine;
  TwitterSignInViewDelegate* m_delegate;
  int m_orientation;
  SNSSignInPage* m_page;
  bool m_loading = false;
  bool m_firstLoad = true;
  bool m_showing = false;
  bool m_waitingForToken = false;
  bool m_ended = false;
};

}  // namespace sociallib
