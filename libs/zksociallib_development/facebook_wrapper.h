/*
 * Splits Facebook support into an abstract platform interface, a stand-by that refuses requests,
 * and the wrapper that the rest of the social layer sees. Control enters through a wrapper method
 * with an SNSRequestState, goes on to the platform with a plain request id and decoded values, and
 * the outcome comes back through that id. The three queries (login state, URL handling, access
 * token) skip this path and return their answer directly. The platform in use is shared by the
 * whole program through SetFacebookPlatform and GetFacebookPlatform, so it has to be installed
 * before requests that should succeed.
 */
#pragma once

// The Facebook network. FacebookSNSWrapper, run by the request queue, decodes each request's
// parameters and hands them to the Facebook platform side (session, Graph API, dialogs), which
// answers later into the request whose id it was given, while that request is still running.
// The game installs its platform side (facebook_game_platform.h) when its social layer starts;
// without one every request fails at once.

#include <cstdint>
#include <string>

#include "libs/zksociallib_development/sns_wrapper_base.h"

namespace sociallib {

// The Facebook platform side. Request calls return at once and finish the request with the id
// later; the queries answer at once.
class FacebookPlatform {
 public:
  // Lets an implementation be destroyed through a FacebookPlatform pointer. SetFacebookPlatform
  // takes no ownership, so whoever created the object still has to do that, and not while it is
  // installed.
  virtual ~FacebookPlatform() = default;
  // Calls carry an id and not a request pointer, so an implementation that answers late holds
  // nothing that could dangle once the request has ended. All calls of this class are pure
  // virtual: adding one means adding it to AbsentFacebookPlatform and to any other implementation
  // too, or that class becomes abstract and can't be created.
  virtual void facebookiOSZKSocialLib_init(int32_t requestId) = 0;
  virtual void facebookiOSZKSocialLib_getMe(int32_t requestId) = 0;
  virtual void facebookiOSZKSocialLib_getUserLocale(int32_t requestId) = 0;
  // filter: 0 friends who use the application, 1 those who do not, others all.
  virtual void facebookiOSZKSocialLib_getFriends(int32_t requestId, uint32_t filter) = 0;
  // The ids come as one text and not as a list. JoinIds builds such a text: {"10", "20"} becomes
  // "10,20", so an id that itself holds a comma could not be told from two ids.
  virtual void facebookiOSZKSocialLib_getFriendsAmong(int32_t requestId, const std::string& joinedIds,
                                                      uint32_t filter) = 0;
  // offset and limit are signed, so the types don't keep negative values out; an implementation
  // can't take their range from the signature.
  virtual void facebookiOSZKSocialLib_getFriendsData(int32_t requestId, uint32_t filter, int32_t offset,
                                                     int32_t limit) = 0;
  virtual void facebookiOSZKSocialLib_queryPermission(int32_t requestId, const std::string& permission) = 0;
  virtual void facebookiOSZKSocialLib_requestPermissions(int32_t requestId, const std::string& permissions,
                                                         bool publish) = 0;
  virtual void facebookiOSZKSocialLib_getUserData(int32_t requestId, const std::string& joinedIds) = 0;
  virtual void facebookiOSZKSocialLib_getUserNames(int32_t requestId, const std::string& joinedIds) = 0;
  virtual void facebookiOSZKSocialLib_getAvatar(int32_t requestId) = 0;
  virtual void facebookiOSZKSocialLib_getAppId(int32_t requestId) = 0;
  virtual void facebookiOSZKSocialLib_likeObject(int32_t requestId, const std::string& objectId) = 0;
  virtual void facebookiOSZKSocialLib_getUserLikes(int32_t requestId, const std::string& objectId) = 0;
  // The seven texts of a feed post: message, link, name, picture, description, action name, caption.
  struct FeedPost {
    // The fields are all strings, so two that are swapped still compile. Their order matters for
    // brace initialization: FeedPost{"hi", "l"} sets message and link and leaves the other five
    // empty.
    std::string message, link, name, picture, description, actionName, caption;
  };
  // The locale is a separate argument because it is not part of the post; the variant without a
  // dialog takes the same FeedPost but no locale.
  virtual void facebookiOSZKSocialLib_postMessageToWall(int32_t requestId, const FeedPost& post,
                                                        const std::string& locale) = 0;
  virtual void facebookiOSZKSocialLib_postMessageToWallWithoutDialog(int32_t requestId, const FeedPost& post) = 0;
  virtual void facebookiOSZKSocialLib_postPhotoToWallWithoutDialog(int32_t requestId, const std::string& photo,
                                                                   const std::string& message) = 0;
  // An array parameter is really a pointer, so the 5 is a promise by the caller that the compiler
  // doesn't check. An array of four strings would compile, and reading texts[4] would then run
  // past its end.
  virtual void facebookiOSZKSocialLib_uploadVideo(int32_t requestId, const std::string texts[5]) = 0;
  // Needs four strings, again unchecked by the compiler. Since both this and uploadVideo receive a
  // plain string pointer, handing one the array meant for the other compiles as well.
  virtual void facebookiOSZKSocialLib_postOpenGraphAction(int32_t requestId, const std::string texts[4]) = 0;
  virtual void facebookiOSZKSocialLib_sendGameRequest(int32_t requestId, const std::string& joinedIds,
                                                      const std::string& message) = 0;
  virtual void facebookiOSZKSocialLib_login(int32_t requestId) = 0;
  virtual void facebookiOSZKSocialLib_logout(int32_t requestId) = 0;
  virtual void facebookiOSZKSocialLib_gotAchievement(int32_t requestId, const std::string& achievement) = 0;
  virtual void facebookiOSZKSocialLib_resetAchievement(int32_t requestId, const std::string& achievement) = 0;
  virtual void facebookiOSZKSocialLib_getApp(int32_t requestId) = 0;
  virtual void facebookiOSZKSocialLib_getUserScore(int32_t requestId, const std::string& userId) = 0;
  virtual void facebookiOSZKSocialLib_getAppScores(int32_t requestId, const std::string& appId) = 0;
  // The score is unsigned, so a negative one can't be expressed: -1 converted on the way in
  // arrives as 4294967295.
  virtual void facebookiOSZKSocialLib_updateUserScore(int32_t requestId, uint32_t score) = 0;
  virtual void facebookiOSZKSocialLib_deleteUserScore(int32_t requestId) = 0;
  virtual void facebookiOSZKSocialLib_getUserAchievements(int32_t requestId, const std::string& userId) = 0;
  // This query and the two after it have no request id, so the return value is the whole answer;
  // an implementation must know it at the time of the call and can't deliver it later.
  virtual bool facebookiOSZKSocialLib_isLoggedIn() = 0;
  virtual bool facebookiOSZKSocialLib_handleOpenURL(const std::string& url) = 0;
  virtual std::string facebookiOSZKSocialLib_getAccessToken() = 0;
};

// The platform side of a program that installed none: every request fails at once (status 4,
// result type 1, "Facebook platform not available"), so nothing waits; nobody is logged in.
class AbsentFacebookPlatform : public FacebookPlatform {
 public:
  // The one request call of this class without an inline body. The others below go straight to
  // Fail, so a change to Fail reaches them for certain, while init has to be checked at its own
  // definition.
  void facebookiOSZKSocialLib_init(int32_t requestId) override;
  // From here on the request calls drop their other arguments, left unnamed for that reason, and
  // pass on just the id, which is enough to end the request.
  void facebookiOSZKSocialLib_getMe(int32_t requestId) override { Fail(requestId); }
  void facebookiOSZKSocialLib_getUserLocale(int32_t requestId) override { Fail(requestId); }
  void facebookiOSZKSocialLib_getFriends(int32_t requestId, uint32_t) override { Fail(requestId); }
  void facebookiOSZKSocialLib_getFriendsAmong(int32_t requestId, const std::string&, uint32_t) override {
    Fail(requestId);
  }
  void facebookiOSZKSocialLib_getFriendsData(int32_t requestId, uint32_t, int32_t, int32_t) override {
    Fail(requestId);
  }
  void facebookiOSZKSocialLib_queryPermission(int32_t requestId, const std::string&) override { Fail(requestId); }
  void facebookiOSZKSocialLib_requestPermissions(int32_t requestId, const std::string&, bool) override {
    Fail(requestId);
  }
  void facebookiOSZKSocialLib_getUserData(int32_t requestId, const std::string&) override { Fail(requestId); }
  void facebookiOSZKSocialLib_getUserNames(int32_t requestId, const std::string&) override { Fail(requestId); }
  void facebookiOSZKSocialLib_getAvatar(int32_t requestId) override { Fail(requestId); }
  void facebookiOSZKSocialLib_getAppId(int32_t requestId) override { Fail(requestId); }
  void facebookiOSZKSocialLib_likeObject(int32_t requestId, const std::string&) override { Fail(requestId); }
  void facebookiOSZKSocialLib_getUserLikes(int32_t requestId, const std::string&) override { Fail(requestId); }
  void facebookiOSZKSocialLib_postMessageToWall(int32_t requestId, const FeedPost&, const std::string&) override {
    Fail(requestId);
  }
  void facebookiOSZKSocialLib_postMessageToWallWithoutDialog(int32_t requestId, const FeedPost&) override {
    Fail(requestId);
  }
  void facebookiOSZKSocialLib_postPhotoToWallWithoutDialog(int32_t requestId, const std::string&,
                                                           const std::string&) override {
    Fail(requestId);
  }
  // Overrides the base call because string[5] in a parameter list means const std::string* in both
  // places; a different number here would still override it.
  void facebookiOSZKSocialLib_uploadVideo(int32_t requestId, const std::string[5]) override { Fail(requestId); }
  void facebookiOSZKSocialLib_postOpenGraphAction(int32_t requestId, const std::string[4]) override {
    Fail(requestId);
  }
  void facebookiOSZKSocialLib_sendGameRequest(int32_t requestId, const std::string&, const std::string&) override {
    Fail(requestId);
  }
  void facebookiOSZKSocialLib_login(int32_t requestId) override { Fail(requestId); }
  void facebookiOSZKSocialLib_logout(int32_t requestId) override { Fail(requestId); }
  void facebookiOSZKSocialLib_gotAchievement(int32_t requestId, const std::string&) override { Fail(requestId); }
  void facebookiOSZKSocialLib_resetAchievement(int32_t requestId, const std::string&) override { Fail(requestId); }
  void facebookiOSZKSocialLib_getApp(int32_t requestId) override { Fail(requestId); }
  void facebookiOSZKSocialLib_getUserScore(int32_t requestId, const std::string&) override { Fail(requestId); }
  void facebookiOSZKSocialLib_getAppScores(int32_t requestId, const std::string&) override { Fail(requestId); }
  void facebookiOSZKSocialLib_updateUserScore(int32_t requestId, uint32_t) override { Fail(requestId); }
  void facebookiOSZKSocialLib_deleteUserScore(int32_t requestId) override { Fail(requestId); }
  void facebookiOSZKSocialLib_getUserAchievements(int32_t requestId, const std::string&) override {
    Fail(requestId);
  }
  // These fixed answers agree with each other: no login, no URL taken, and an empty token. They
  // touch no request, so they can be asked at any time.
  bool facebookiOSZKSocialLib_isLoggedIn() override { return false; }
  bool facebookiOSZKSocialLib_handleOpenURL(const std::string&) override { return false; }
  std::string facebookiOSZKSocialLib_getAccessToken() override { return std::string(); }

 private:
  // Static because the id is all it needs. Keeping the failure in one place gives the inline calls
  // above the same status, result type and text.
  static void Fail(int32_t requestId);
};

// The platform side the wrapper calls; null: none (the absent platform answers). Not owned.
void SetFacebookPlatform(FacebookPlatform* platform);
// Returns a reference, so callers need no null test even when nothing is installed. Fetch it anew
// for each use: a reference kept across a later SetFacebookPlatform still names the earlier
// object, which its owner may have destroyed.
FacebookPlatform& GetFacebookPlatform();

// Translates between two interfaces: the queue calls it with a request object, while the platform
// takes ids and plain values. Operations of SNSWrapperBase that are not overridden here keep the
// base's behaviour, so supporting a further one takes an override here and, if no platform call
// fits, a new call in FacebookPlatform.
class FacebookSNSWrapper : public SNSWrapperBase {
 public:
  ~FacebookSNSWrapper() override;
  void init(SNSRequestState* request) override;
  void getUid(SNSRequestState* request) override;
  void getUserLocale(SNSRequestState* request) override;
  void getFriends(SNSRequestState* request) override;
  void getFriendsData(SNSRequestState* request) override;
  void checkPermission(SNSRequestState* request) override;
  void requestPermissions(SNSRequestState* request) override;
  void getUserData(SNSRequestState* request) override;
  void getUserNames(SNSRequestState* request) override;
  void getName(SNSRequestState* request) override;
  void getAvatar(SNSRequestState* request) override;
  void getAppid(SNSRequestState* request) override;
  void likeObject(SNSRequestState* request) override;
  void getUserLikes(SNSRequestState* request) override;
  void postMessageToWall(SNSRequestState* request) override;
  void postMessageToWallWithoutDialog(SNSRequestState* request) override;
  void postPhotoToWallWithoutDialog(SNSRequestState* request) override;
  // FacebookPlatform has no call for a friend's wall, with or without a dialog, so the methods
  // here and the platform calls don't pair up one to one. Look at the definition before changing a
  // platform call, as more than one operation may depend on it.
  void postMessageToFriendsWall(SNSRequestState* request) override;
  void postMessageToFriendsWallWithoutDialog(SNSRequestState* request) override;
  void uploadVideo(SNSRequestState* request) override;
  void postOpenGraphAction(SNSRequestState* request) override;
  void sendGameRequestToFriends(SNSRequestState* request) override;
  void login(SNSRequestState* request) override;
  void logout(SNSRequestState* request) override;
  void gotAchievement(SNSRequestState* request) override;
  void getApp(SNSRequestState* request) override;
  void getUserScore(SNSRequestState* request) override;
  void getAppScores(SNSRequestState* request) override;
  void updateUserScore(SNSRequestState* request) override;
  void deleteUserScore(SNSRequestState* request) override;
  void getUserAchievements(SNSRequestState* request) override;
  bool isLoggedIn() override;
  bool handleOpenURL(const std::string& url) override;
  std::string getAccessToken() override;
  // The platform offers an access token but no secret, so this has no query to pass on to, unlike
  // getAccessToken.
  std::string getLoginSecret() override;
  void resetAchievement(SNSRequestState* request) override;
  // Takes effect without a request and without calling the platform: it copies the text, so the
  // caller's string may go away afterwards. The form of the locale is not checked here, and a
  // later call replaces the earlier value.
  void setLocale(const std::string& locale) override { m_locale = locale; }

  // The texts of a list joined with "," between them.
  static std::string JoinIds(const std::vector<std::string>& ids);

 private:
  // Empty until setLocale is first called with a text, so code that reads it must cope with an
  // empty locale.
  std::string m_locale;
};

}  // namespace sociallib
