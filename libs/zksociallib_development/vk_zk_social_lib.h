#pragma once

// The VK network's core: its sign-in values and three request components that call the VK API
// through the layer's web request runner (zkwt_manager.h) and read its JSON answers into the
// running request. Each call serves the request whose id the wrapper named when it started it
// (m_requestId): an answer writes only into that request while it is the running one, so a late
// answer never lands in another network's or a newer request. Game thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "libs/zksociallib_development/sns_platform.h"
#include "libs/zksociallib_development/vk_web_component.h"

namespace sociallib {

class SNSRequestState;

// Avatar sizes of an avatar request's m_intData.
enum SNSAvatarSize : int32_t { SNS_AVATAR_SMALL = 0, SNS_AVATAR_LARGE = 1, SNS_AVATAR_MEDIUM = 2 };

// Where the VK calls go, read once from KOVO_VK_API_HOST, KOVO_VK_OAUTH_HOST, KOVO_VK_SITE_HOST,
// KOVO_VK_LOGIN_HOST and KOVO_VK_LOGIN_APP_ID when set. Every address is https; tests point the
// hosts at a loopback service.
struct VKSettings {
  std::string siteHost = "vk.com";
  std::string apiHost = "api.vk.com";
  std::string loginHost = "login.vk.com";
  std::string oauthHost = "oauth.vk.com";
  // The application id of the HTTP sign-in page; empty: the configured m_appId.
  std::string loginAppId;
  // The photo upload: the folders a photo may be read from, the largest photo, the time limit.
  std::vector<std::string> photoFolders;
  uint64_t maxPhotoBytes = 8u << 20;
  int64_t uploadTimeoutMs = 60000;
};
VKSettings& GetVKSettings();

// The request codes that tie an answer to what asked for it.
enum VKRequestCode : int32_t {
  kVKCodeLogin = 15,
  kVKCodeLogout = 17,
  kVKCodeOwnName = 222,
  kVKCodeCountry = 223,
  kVKCodeAvatar = 224,
  kVKCodeAllFriends = 225,
  kVKCodeAppUsers = 226,
  kVKCodeFriendsNotPlaying = 227,
  kVKCodeFriendsData = 228,
  kVKCodeUploadServer = 229,
  kVKCodePhotoUpload = 230,  // the multipart POST to the upload address
  kVKCodeWallPost = 232,
  kVKCodeUserNames = 233,
  kVKCodeUserData = 234,
  kVKCodeSaveWallPhoto = 235,
};

class VKLogin : public VKWebComponent {
 public:
  void OnUpdateResponse(int32_t code, const std::string& text, bool ok) override;
  int OnSuccess(int32_t code, const std::string& text) override;
  int OnFailure(int32_t code, const std::string& text) override;
  virtual void OnUpdate() {}

  int Login();
  int Logout();
};

class VKUser : public VKWebComponent {
 public:
  int OnSuccess(int32_t code, const std::string& text) override;
  int OnFailure(int32_t code, const std::string& text) override;

  int GetProfiles(int32_t code, const std::string& ids, const std::string& fields, const std::string& domains,
                  const std::string& nameCase);
  int GetUserNames(int32_t code, const std::string& ids);
  int GetCountry(const std::string& ids);
  int GetUserData(const std::string& ids, const std::string& fields, bool loadPictures);
  int GetAvatar(const std::string& ids, int32_t size);

  int PostToWall(const std::string& ownerId, const std::string& message, const std::string& attachment,
                 const std::string& link);
  int PostPhoto(const std::string& location, const std::string& ownerId);
  int GetWallUploadServer();
  bool PostPhotoToServer();
  bool SaveWallPhoto(const std::string& server, const std::string& photo, const std::string& hash);

  void ProcessNameFromJSON(const std::string& text);
  void ProcessUserNamesFromJSON(const std::string& text);
  void ProcessUserDataFromJSON(const std::string& text);
  void ProcessAvatarUrlFromJSON(const std::string& text);
  void ProcessCountryFromJSON(const std::string& text);
  bool ProcessUploadServerFromJSON(const std::string& text);
  void ProcessPostPhotoToServerJSON(const std::string& text);
  void ProcessSaveWallPhotoJSON(const std::string& text);

  bool m_loadPictures = false;
  std::string m_photoOwnerId;
  std::string m_uploadUrl;
  std::string m_photoLocation;
};

class VKUserFriend : public VKWebComponent {
 public:
  int OnSuccess(int32_t code, const std::string& text) override;
  int OnFailure(int32_t code, const std::string& text) override;

  // count, offset and list id of -1 are left out.
  int GetFriendsList(int32_t code, bool loadPictures, const std::string& userId, const std::string& fields,
                     const std::string& nameCase, int32_t count, int32_t offset, int32_t listId,
                     const std::string& order);
  int GetFriendsNotPlaying(bool loadPictures);
  int GetAppUsers(bool loadPictures);

  void ProcessFriendsList(const std::string& text);
  bool SaveFriendsList(const std::string& text);
  void ProcessFriendsData(const std::string& text);

  int32_t m_loadPictures = 0;
  std::vector<std::string> m_friendIds;
};

class VKZKSocialLib {
 public:
  VKZKSocialLib() = default;
  virtual ~VKZKSocialLib();
  VKZKSocialLib(const VKZKSocialLib&) = delete;
  VKZKSocialLib& operator=(const VKZKSocialLib&) = delete;

  static VKZKSocialLib* getInstance() { return CSingleton<VKZKSocialLib>::getInstance(); }

  void CreateComponents();

  virtual void Update();
  virtual int Login();
  virtual int Logout();
  // Filter 0 friends who play, 1 friends who do not, 2 all friends.
  virtual int GetFriends(int32_t filter, int32_t flag);
  virtual int GetFriendsData(int32_t unused, bool loadPictures);
  virtual int GetUserNames(int32_t code, const std::string& ids);
  virtual int GetCountry(const std::string& ids);
  virtual int GetUserData(int32_t unused, const std::string& ids, bool loadPictures);
  virtual int PostToWall(const std::string& ownerId, const std::string& message, const std::string& attachment,
                         const std::string& link);
  virtual int GetAvatar(const std::string& id, int32_t size);
  virtual int PostPhoto(const std::string& location, const std::string& ownerId);
  virtual void OnNetworkError();
  virtual void OnRequestTimeout(int32_t code);
  virtual void OnRequestSuccess(int32_t code, const char* bytes, uint32_t length);
  virtual void OnRequestFailure(int32_t code, const std::string& reason);
  virtual int ProcessPhotoUploadAnswer(const std::string& text);

  // The request the running call serves: the running request of the layer when its id is the
  // one the call was started for, else null.
  SNSRequestState* ServedRequest();
  // The same, and only when it is of this network and type.
  SNSRequestState* ServedRequest(int32_t type);

  VKLogin* m_pVKLogin = nullptr;
  VKUser* m_pVKUser = nullptr;
  VKUserFriend* m_pVKUserFriend = nullptr;
  std::string m_appId;
  std::string m_accessToken;
  std::string m_uid;
  bool m_isLoggedIn = false;
  // The id of the request the calls now running were started for.
  int32_t m_requestId = -1;
};

}  // namespace sociallib
