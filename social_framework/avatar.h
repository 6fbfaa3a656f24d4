#pragma once

// A user's picture as a loadable square texture buffer. Every load path of the avatar kinds ends in
// SetImage, which keeps the decoded buffer and reports the load; the menus read the buffer and its
// sizes. Game thread only.

#include <cstdint>
#include <string>

#include "libs/zkwebtools/url_connection.h"
#include "social_framework/avatar_image.h"
#include "social_framework/cache.h"
#include "social_framework/loadable.h"

namespace socialframework {

class Avatar : public Loadable {
 public:
  static constexpr char kEmptyAvatar[] = "Empty Avatar";
  static constexpr char kInvalidAvatarUrl[] = "Invalid Avatar Url";
  static constexpr char kGameCenterFailed[] = "Error loading Avatar from GameCenter";
  static constexpr char kCorruptAvatarData[] = "Corrupt Avatar Data";

  explicit Avatar(void* owner);
  ~Avatar() override = default;

  // Keeps the buffer and its sizes; a usable picture (a buffer, positive sizes and at least three
  // components) makes the avatar LOADED, anything else a LOAD_ERROR with "Corrupt Avatar Data".
  // Either way EVENT_LOADED reports the outcome.
  void SetImage(AvatarPixels pixels, int32_t width, int32_t height, int32_t texSize, int32_t components);
  // Decodes the bytes and ends the load with the picture, or with "Corrupt Avatar Data".
  void SetImageFromBytes(const uint8_t* bytes, size_t length);
  // The picture of an image file on disk (a downloaded content file): the whole file decoded and
  // set when that gives a buffer; true then. A file that cannot be read or decoded, or is larger
  // than kMaxPictureFileBytes, leaves the avatar as it is.
  static constexpr uint64_t kMaxPictureFileBytes = 4u << 20;
  bool SetImageFromFile(const std::string& path);

  virtual std::string GetUrl() = 0;
  virtual void SetUrl(const std::string& url) = 0;

  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  int32_t GetTexSize() const { return m_texSize; }
  int32_t GetComponents() const { return m_components; }
  const uint8_t* GetImage() const { return m_pixels.get(); }

  // The largest picture side this avatar decodes.
  void SetSideLimit(int32_t limit) { m_sideLimit = limit; }
  int32_t GetSideLimit() const { return m_sideLimit; }

 protected:
  // Frees the buffer, becomes UNLOADED and reports EVENT_UNLOADED with success.
  void DoUnload() override;
  void ReleasePixels();

 private:
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_texSize = 0;
  int32_t m_components = 0;
  AvatarPixels m_pixels;
  int32_t m_sideLimit = kDefaultAvatarSideLimit;
};

class DownloadTask;
class Profile;
class User;

// The picture of an online-services user: from the URL of its profile, downloaded on the
// "avatar" channel and kept in the cache "avatars" under the URL's MD5, or from Game Center for
// a Game Center player ("[GC]").
class AvatarMaravel : public Avatar {
 public:
  static constexpr char kNoAvatar[] = "noAvatar";
  static constexpr char kGameCenterUrl[] = "[GC]";
  static constexpr char kCacheName[] = "avatars";
  static constexpr char kChannel[] = "avatar";

  // owner is the user whose picture this is; profile (not owned, may be null) gives the URL.
  AvatarMaravel(User* owner, Profile* profile);
  ~AvatarMaravel() override;

  // The profile's URL when it is loaded and has one; "noAvatar" when it is loaded without one and
  // no URL was set; otherwise the URL set (possibly empty).
  std::string GetUrl() override;
  void SetUrl(const std::string& url) override { m_url = url; }
  // The MD5 of the URL last loaded, in upper-case hex: the cache key.
  const std::string& GetCacheKey() const { return m_cacheKey; }

 protected:
  void DoLoad() override;
  void DoUnload() override;
  void DoCancelLoad() override;

 private:
  static void OnDownloaded(const zkwebtools::UrlResponse& response, void* self, bool failed, bool cancelled);
  static int32_t OnCacheRead(void* self, int32_t success, const std::string* key);
  static void OnGameCenterPhoto(bool success, std::string playerID, const uint8_t* png, int32_t length,
                                void* ticket);
  // Decodes the entry's bytes into the picture; true when one came out. The copy in memory is
  // released either way.
  bool LoadFromCacheEntry();
  void StoreInCache(const uint8_t* bytes, size_t length);
  void RemoveCacheEntry();
  // The cache manager this avatar was made with is still the framework's: the game's menus may
  // keep avatars past the framework's end, when the cache and the entry's handle point at nothing.
  bool CacheLive() const;
  void Download(const std::string& url);
  void DropTask();
  void WithdrawPhotoRequest();

  Profile* m_profile;
  DownloadTask* m_task = nullptr;
  CacheHandle m_cacheEntry;
  CacheRef m_cache;
  std::string m_cacheKey;
  std::string m_url;
  uint32_t m_photoTicket = 0;  // the Game Center photo request in flight, 0 for none
  bool m_skipCache = false;    // the cached copy did not decode: the next load downloads
  // The cached copy did not decode: the download replaces it, or it is removed when the download
  // brings no picture. (Removing it first would race the fresh copy's store with the removal.)
  bool m_badCopy = false;
};

// The picture of a social-network user: raw bytes of the network's user data, or the URL of its
// "picture" field downloaded on the "avatar" channel (not cached).
class AvatarSNS : public Avatar {
 public:
  AvatarSNS(User* owner, int32_t network);
  ~AvatarSNS() override;

  // The "picture" field of the user's record in the network's user data, or empty.
  std::string GetUrl() override;
  void SetUrl(const std::string&) override {}
  int32_t GetNetwork() const { return m_network; }

 protected:
  void DoLoad() override;
  void DoCancelLoad() override {}

 private:
  static int32_t OnUserData(void* self, int32_t success, int32_t network);
  static void OnDownloaded(const zkwebtools::UrlResponse& response, void* self, bool failed, bool cancelled);
  int32_t HandleUserData(bool success);
  std::string OwnerUid() const;
  void DropTask();

  int32_t m_network;
  int32_t m_call = 0;  // the bridge's number of this avatar's user-data call
  DownloadTask* m_task = nullptr;
};

}  // namespace socialframework
