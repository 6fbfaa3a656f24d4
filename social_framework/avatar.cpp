/*
 * Fills a user's picture from one of several sources: a URL through the disk cache or a download,
 * Game Center, bytes held by the profile, or a social network's user data. DoLoad picks the
 * source, and the answer comes back later through static callbacks that carry the avatar as a void
 * pointer, or a ticket in the Game Center case. What is still in flight must therefore be
 * withdrawn before the avatar goes, which the destructors do. Encoded bytes are decoded into a
 * square buffer and handed to SetImage, which stores them, sets the load status and sends
 * EVENT_LOADED. A cached copy that does not decode leads to a fresh download.
 */
#include "social_framework/avatar.h"

#include <map>
#include <utility>

#include "libs/zkwebtools/encoding.h"
#include "libs/zksociallib_development/sns_types.h"
#include "social_framework/cache_files.h"
#include "social_framework/download_service.h"
#include "social_framework/framework.h"
#include "social_framework/game_center_helper.h"
#include "social_framework/profile.h"
#include "social_framework/sns_manager.h"
#include "social_framework/sns_network_data.h"
#include "social_framework/user.h"

namespace socialframework {
namespace {

constexpr int32_t kStatusOk = 200;
constexpr char kGameCenterType[] = "gamecenter";
constexpr char kPictureField[] = "picture";
constexpr int32_t kCacheReadEvent = 0;

// Game Center photo requests in flight by ticket: an avatar that goes withdraws its ticket, so a
// late photo reaches nobody.
std::map<uint32_t, AvatarMaravel*>& PhotoRequests() {
  // Built on the first call, so the map does not depend on the order in which globals are
  // constructed.
  static std::map<uint32_t, AvatarMaravel*> requests;
  return requests;
}
// Raised before each use, so the first ticket is 1; 0 is kept to mean that no request is in
// flight.
uint32_t g_lastPhotoTicket = 0;

// Enqueues a GET of the URL on the "avatar" channel; null when there is no such channel.
DownloadTask* StartDownload(const std::string& url, void* owner, DownloadCallback callback) {
  DownloadService* service = DownloadService::GetInstance();
  DownloadChannel* channel = service != nullptr ? service->GetChannel(AvatarMaravel::kChannel) : nullptr;
  if (channel == nullptr) return nullptr;
  RequestDescription description;
  description.url = url;
  description.method = RequestDescription::kGet;
  description.userData = owner;
  description.callback = callback;
  DownloadTask* task = service->CreateTask(description);
  // The caller keeps the returned pointer until its callback runs or StopDownload takes it back,
  // so one of the two has to release it.
  service->Enqueue(channel, task);
  return task;
}

// A download in flight is cancelled and told nothing: its answer would reach a dead object.
void StopDownload(DownloadTask*& task) {
  // Lets destructors and new loads call this without knowing whether a download is running.
  if (task == nullptr) return;
  if (DownloadService* service = DownloadService::GetInstance(); service != nullptr && task->GetChannel()) {
    service->Cancel(task, 0);
    service->Detach(task);
  }
  // The release happens even when there was no service or channel to cancel with. The parameter is
  // a reference, so the owner's own pointer is cleared and a second call does nothing.
  ReleaseTask(task);
  task = nullptr;
}

// The body of a 200 answer that did not fail; false otherwise.
bool OkBody(const zkwebtools::UrlResponse& response, bool failed, bool cancelled, const uint8_t*& bytes,
            size_t& length) {
  if (failed || cancelled || response.GetResponseCode() != kStatusOk) return false;
  const void* data = nullptr;
  unsigned size = 0;
  // GetData answers 0 on success; an empty body counts as a failure, so callers can rely on at
  // least one byte.
  if (response.GetData(data, size) != 0 || data == nullptr || size == 0) return false;
  // Nothing is copied here, so callers decode or store the bytes before their callback returns.
  bytes = static_cast<const uint8_t*>(data);
  length = size;
  return true;
}

// Gives an empty string when the hash fails; DoLoad and StoreInCache take an empty key as a sign
// to leave the cache alone.
std::string Md5Key(const std::string& text) {
  char hex[32];
  if (zkwebtools::GetMD5Hex(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), hex) == 0) {
    return std::string();
  }
  // The 32 digits fill the array with no room for a terminator, so the length is passed
  // explicitly.
  return std::string(hex, sizeof hex);
}

}  // namespace

Avatar::Avatar(void* owner) : Loadable(owner, "avatar") {}

// The fields are filled before the status and the event, so a listener that reads the picture
// during EVENT_LOADED sees the new values. Failure paths pass a null buffer with zero sizes to end
// the load here too.
void Avatar::SetImage(AvatarPixels pixels, int32_t width, int32_t height, int32_t texSize, int32_t components) {
  m_pixels = std::move(pixels);
  m_width = width;
  m_height = height;
  m_texSize = texSize;
  m_components = components;
  // A buffer alone is not enough: a 64 x 64 picture with one or two components decodes, yet ends
  // as LOAD_ERROR.
  const bool usable = m_pixels != nullptr && width > 0 && height > 0 && texSize > 0 && components > 2;
  if (usable) {
    SetLoadStatus(LOADED, "");
    SendEvent(EVENT_LOADED, true);
  } else {
    SetLoadStatus(LOAD_ERROR, kCorruptAvatarData);
    SendEvent(EVENT_LOADED, false);
  }
}

// The decoder writes its outputs only on success, so bytes that do not decode reach SetImage as a
// null buffer with zero sizes and are reported as corrupt.
void Avatar::SetImageFromBytes(const uint8_t* bytes, size_t length) {
  int32_t width = 0;
  int32_t height = 0;
  int32_t texSize = 0;
  int32_t components = 0;
  AvatarPixels pixels = DecodeAvatarImage(bytes, length, &width, &height, &texSize, &components, m_sideLimit);
  SetImage(std::move(pixels), width, height, texSize, components);
}

bool Avatar::SetImageFromFile(const std::string& path) {
  // Only a regular file: a FIFO or device would block the game thread.
  CacheData file;
  if (!IsRegularCacheFile(path) || ReadCacheFile(path, kMaxPictureFileBytes, file) != 0 || !file.HasBytes()) {
    return false;
  }
  int32_t width = 0;
  int32_t height = 0;
  int32_t texSize = 0;
  int32_t components = 0;
  AvatarPixels pixels =
      DecodeAvatarImage(file.bytes, static_cast<size_t>(file.size), &width, &height, &texSize, &components, m_sideLimit);
  // Leaves before SetImage, so an undecodable file changes neither the picture on show nor the
  // load status and sends no event.
  if (pixels == nullptr) return false;
  SetImage(std::move(pixels), width, height, texSize, components);
  return true;
}

// Frees the buffer alone; width, height and the other sizes keep their last values.
void Avatar::ReleasePixels() { m_pixels.reset(); }

void Avatar::DoUnload() {
  // The buffer goes before the event, so a listener of EVENT_UNLOADED finds no image.
  ReleasePixels();
  SetLoadStatus(UNLOADED, "");
  SendEvent(EVENT_UNLOADED, true);
}

// ---- AvatarMaravel

AvatarMaravel::AvatarMaravel(User* owner, Profile* profile)
    : Avatar(owner), m_profile(profile), m_cache(Framework::GetCache(), kCacheName) {}

// Everything that could still call back with this object is withdrawn: the photo ticket, the cache
// listener and the download.
AvatarMaravel::~AvatarMaravel() {
  WithdrawPhotoRequest();
  if (m_cacheEntry.IsValid() && CacheLive()) {
    m_cacheEntry.UnregisterListener(this);
    // Unload frees the bytes in memory but keeps the file, so a later avatar of the same URL can
    // read it again.
    if (m_cacheEntry.GetState() == 1 && m_cache.IsValid()) m_cacheEntry.Unload();
  }
  DropTask();
}

std::string AvatarMaravel::GetUrl() {
  if (m_profile != nullptr && m_profile->IsLoaded()) {
    if (!m_profile->GetAvatarUrl().empty()) return m_profile->GetAvatarUrl();
    // A URL set earlier still counts. DoLoad sets "[GC]" for Game Center players, so their next
    // load goes back to Game Center instead of ending as "noAvatar".
    if (m_url.empty()) return kNoAvatar;
  }
  return m_url;
}

// Chooses the source from the URL: "noAvatar" fails at once, an empty URL or "[GC]" tries Game
// Center, then the profile and its picture bytes, and any other URL goes through the cache to a
// download.
void AvatarMaravel::DoLoad() {
  const std::string url = GetUrl();
  if (url == kNoAvatar) {
    SetLoadStatus(LOAD_ERROR, kEmptyAvatar);
    SendEvent(EVENT_LOADED, false);
    return;
  }
  if (url.empty() || url == kGameCenterUrl) {
    const User* owner = static_cast<const User*>(GetOwner());
    const std::string credential = owner != nullptr ? owner->GetCredential() : std::string();
    // A Game Center credential has the form type, colon, player id. For "gamecenter:42" the colon
    // is at 10, the first 10 characters match the type and the id passed on is "42".
    const size_t colon = credential.find(':');
    if (colon != std::string::npos && credential.compare(0, colon, kGameCenterType) == 0) {
      m_url = kGameCenterUrl;
      // An older request loses its ticket, so only the answer to the newest one can reach this
      // avatar.
      WithdrawPhotoRequest();
      m_photoTicket = ++g_lastPhotoTicket;
      // After 4294967295 the counter wraps to 0, which means no request, so the next number, 1, is
      // taken instead.
      if (m_photoTicket == 0) m_photoTicket = ++g_lastPhotoTicket;
      // Entered before the request is made, so the ticket can be found even if the answer comes
      // during the call.
      PhotoRequests()[m_photoTicket] = this;
      GameCenterHelper::GetPlayerAvatar(credential.substr(colon + 1), &AvatarMaravel::OnGameCenterPhoto,
                                        reinterpret_cast<void*>(static_cast<uintptr_t>(m_photoTicket)));
      return;
    }
    if (m_profile != nullptr && m_profile->GetLoadState() == UNLOADED) {
      // The profile gives the URL: it loads first, then this load starts again.
      bool listed = false;
      // A repeated load must not add the profile to the dependencies a second time.
      for (const Loadable* dependency : GetDependencies()) listed = listed || dependency == m_profile;
      if (!listed) AddDependency(m_profile);
      SetLoadStatus(UNLOADED, "");
      Load();
      return;
    }
    size_t length = 0;
    // With no URL to follow, picture bytes held by the profile are the last source; without a
    // profile the length stays 0 and the load fails.
    const uint8_t* bytes = m_profile != nullptr ? m_profile->GetPictureData(&length) : nullptr;
    if (bytes == nullptr || length < 1) {
      SetLoadStatus(LOAD_ERROR, kInvalidAvatarUrl);
      SendEvent(EVENT_LOADED, false);
      return;
    }
    SetImageFromBytes(bytes, length);
    return;
  }
  // Kept in a member because StoreInCache needs the same key when the download ends, after this
  // method has returned.
  m_cacheKey = Md5Key(url);
  const bool useCache = !m_skipCache;
  // The flag counts for one load; later loads look in the cache again.
  m_skipCache = false;
  if (useCache && !m_cacheKey.empty() && CacheLive() && m_cache.IsValid() && m_cache.Contains(m_cacheKey)) {
    CacheHandle handle = m_cache.Open(m_cacheKey);
    if (handle.IsValid()) m_cacheEntry = handle;
    if (m_cacheEntry.IsValid()) {
      const int32_t state = m_cacheEntry.GetState();
      if (state == CacheEntry::kReading && !m_cacheEntry.HasRequest()) {
        // A read that failed while nobody listened left the entry reading with nothing to come.
        RemoveCacheEntry();
      } else if (state != CacheEntry::kInMemory && state != CacheEntry::kWriting) {
        // (An entry being written still holds its bytes in memory.)
        m_cacheEntry.RegisterListener(kCacheReadEvent, &AvatarMaravel::OnCacheRead, this);
        // Queued, or another avatar's read already running: its end reaches every listener.
        if (m_cacheEntry.LoadForListener()) return;
        // No read is coming (the entry is going): the copy counts as bad.
        m_cacheEntry.UnregisterListener(this);
        // The entry is left in place for now: OnDownloaded overwrites it with a good picture or
        // removes it.
        m_badCopy = true;
      } else if (LoadFromCacheEntry()) {
        return;
      } else {
        m_badCopy = true;
      }
    }
  }
  // Reached when the cache is skipped or unavailable, has no copy, or holds one that cannot be
  // used.
  Download(GetUrl());
}

void AvatarMaravel::Download(const std::string& url) {
  // At most one download belongs to the avatar; an earlier one left running would still answer
  // with this pointer.
  DropTask();
  m_task = StartDownload(url, this, &AvatarMaravel::OnDownloaded);
  // Without the channel no answer would ever come: the load ends at once.
  if (m_task == nullptr) {
    if (m_badCopy) RemoveCacheEntry();
    m_badCopy = false;
    SetImage(nullptr, 0, 0, 0, 0);
  }
}

void AvatarMaravel::OnDownloaded(const zkwebtools::UrlResponse& response, void* self, bool failed,
                                 bool cancelled) {
  auto* avatar = static_cast<AvatarMaravel*>(self);
  if (avatar == nullptr) return;
  // The task is done; the channel lets it go after this call.
  ReleaseTask(avatar->m_task);
  // Cleared so that a later DropTask does not try to cancel a finished task.
  avatar->m_task = nullptr;
  const uint8_t* bytes = nullptr;
  size_t length = 0;
  AvatarPixels pixels;
  int32_t width = 0;
  int32_t height = 0;
  int32_t texSize = 0;
  int32_t components = 0;
  if (OkBody(response, failed, cancelled, bytes, length)) {
    pixels = DecodeAvatarImage(bytes, length, &width, &height, &texSize, &components, avatar->GetSideLimit());
  }
  // Only a picture that will show is kept; it takes the place of a bad copy, which otherwise goes.
  if (pixels != nullptr && components > 2) {
    // The encoded bytes are cached, not the pixels, so each later load decodes them again under
    // its own side limit.
    avatar->StoreInCache(bytes, length);
  } else if (avatar->m_badCopy) {
    avatar->RemoveCacheEntry();
  }
  avatar->m_badCopy = false;
  // Comes last, so the cache and the flags are settled before listeners hear of the picture and
  // perhaps start another load.
  avatar->SetImage(std::move(pixels), width, height, texSize, components);
}

// Ends a cache read that this avatar listened to. Each path returns 1, which makes
// CacheEntry::DispatchEvent deactivate the avatar's listeners, so every load registers anew.
int32_t AvatarMaravel::OnCacheRead(void* self, int32_t success, const std::string*) {
  auto* avatar = static_cast<AvatarMaravel*>(self);
  if (success != 0 && avatar->LoadFromCacheEntry()) return 1;
  // An entry with a failed read is still in the reading state or already being removed.
  // Cache::RemoveEntry queues the deletion or refuses, so the entry that is sending this event is
  // not destroyed during the callback.
  if (success == 0) {
    // A failed read leaves the entry reading, where it takes no store and answers later loads
    // with no read at all: it goes now, so that a later download can cache a fresh copy.
    avatar->RemoveCacheEntry();
  } else {
    avatar->m_badCopy = true;
  }
  // Sends the reload past the cache. Otherwise it could open the same bad copy, and a listener it
  // registered would be deactivated as soon as this callback returns 1.
  avatar->m_skipCache = true;
  avatar->SetLoadStatus(UNLOADED, "");
  avatar->Load();
  return 1;
}

bool AvatarMaravel::LoadFromCacheEntry() {
  // Points into the entry's own memory, so the decoding has to finish before Unload frees it.
  const uint8_t* bytes = m_cacheEntry.GetData();
  const int64_t size = m_cacheEntry.GetSize();
  int32_t width = 0;
  int32_t height = 0;
  int32_t texSize = 0;
  int32_t components = 0;
  AvatarPixels pixels =
      bytes != nullptr && size > 0
          ? DecodeAvatarImage(bytes, static_cast<size_t>(size), &width, &height, &texSize, &components, GetSideLimit())
          : nullptr;
  // The copy in memory goes with its last reader: other avatars of the URL still to hear the read
  // decode the same bytes.
  if (m_cacheEntry.GetState() == CacheEntry::kInMemory && !m_cacheEntry.HasOtherListener(kCacheReadEvent, this)) {
    m_cacheEntry.Unload();
  }
  // The same component rule as in SetImage, tested earlier: a copy that cannot be shown returns
  // false, and the caller downloads instead of ending the load with an error.
  if (pixels == nullptr || components < 3) return false;
  SetImage(std::move(pixels), width, height, texSize, components);
  return true;
}

void AvatarMaravel::RemoveCacheEntry() {
  // The handle may outlast its entry, so the key is looked up again before the removal.
  if (m_cacheEntry.IsValid() && CacheLive() && m_cache.IsValid() && m_cache.Contains(m_cacheEntry.GetKey())) {
    m_cacheEntry.Remove();
  }
}

// Replaces the bytes under the key or adds a new entry. The results are not passed on, because the
// picture is shown whether or not it could be cached.
void AvatarMaravel::StoreInCache(const uint8_t* bytes, size_t length) {
  if (!CacheLive() || !m_cache.IsValid() || m_cacheKey.empty()) return;
  if (m_cache.Contains(m_cacheKey)) {
    m_cacheEntry = m_cache.Open(m_cacheKey);
    m_cacheEntry.Store(bytes, length);
    return;
  }
  const CacheData data(bytes, length);
  if (m_cache.Add(m_cacheKey, data).IsOk()) m_cacheEntry = m_cache.Open(m_cacheKey);
}

void AvatarMaravel::OnGameCenterPhoto(bool success, std::string, const uint8_t* png, int32_t length, void* ticket) {
  // The pointer-sized value is a ticket number and is only looked up, never dereferenced; an
  // avatar that withdrew is no longer in the map.
  const auto found = PhotoRequests().find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ticket)));
  if (found == PhotoRequests().end()) return;  // the avatar went meanwhile
  AvatarMaravel* avatar = found->second;
  PhotoRequests().erase(found);
  // The ticket is spent before the outcome is reported, so a listener that starts another load
  // begins with no request in flight.
  avatar->m_photoTicket = 0;
  if (!success || png == nullptr || length < 1) {
    avatar->SetLoadStatus(LOAD_ERROR, kGameCenterFailed);
    avatar->SendEvent(EVENT_LOADED, false);
    return;
  }
  avatar->SetImageFromBytes(png, static_cast<size_t>(length));
}

void AvatarMaravel::WithdrawPhotoRequest() {
  if (m_photoTicket == 0) return;
  PhotoRequests().erase(m_photoTicket);
  m_photoTicket = 0;
}

void AvatarMaravel::DropTask() { StopDownload(m_task); }

void AvatarMaravel::DoUnload() {
  if (m_cacheEntry.IsValid() && CacheLive() && m_cacheEntry.GetState() == 1 && m_cache.IsValid()) m_cacheEntry.Unload();
  Avatar::DoUnload();
}

// Drops this avatar's interest in the entry; the read itself goes on, and other avatars listening
// to it still hear the end.
void AvatarMaravel::DoCancelLoad() {
  if (m_cacheEntry.IsValid() && CacheLive()) m_cacheEntry.UnregisterListener(this);
}

bool AvatarMaravel::CacheLive() const {
  // The null test matters: an avatar made without a manager would otherwise match a framework that
  // has none.
  return m_cache.GetManager() != nullptr && m_cache.GetManager() == Framework::GetCache();
}

// ---- AvatarSNS

AvatarSNS::AvatarSNS(User* owner, int32_t network) : Avatar(owner), m_network(network) {}

AvatarSNS::~AvatarSNS() {
  // The listener was registered with this object as its user data, so it must be gone before the
  // object is.
  if (SNSManager* bridge = SNSManager::GetInstance()) bridge->UnregisterListener(this);
  DropTask();
}

// The owner's credential doubles as the key of the user's record in the network data.
std::string AvatarSNS::OwnerUid() const {
  const User* owner = static_cast<const User*>(GetOwner());
  return owner != nullptr ? owner->GetCredential() : std::string();
}

std::string AvatarSNS::GetUrl() {
  SNSManager* bridge = SNSManager::GetInstance();
  SNSNetworkData* data = bridge != nullptr ? bridge->GetNetworkData(m_network) : nullptr;
  if (data == nullptr) return std::string();
  const auto& users = data->GetUserDataMap();
  const auto found = users.find(OwnerUid());
  return found != users.end() ? found->second.getField(kPictureField) : std::string();
}

void AvatarSNS::DoLoad() {
  SNSManager* bridge = SNSManager::GetInstance();
  if (bridge == nullptr) {
    SetImage(nullptr, 0, 0, 0, 0);
    return;
  }
  // A repeated load replaces its registration instead of adding a second. The listener is in place
  // before the request, so the answer cannot be missed.
  bridge->UnregisterListener(this);
  bridge->RegisterEventListener(SNS_GET_USER_DATA_ALL, m_network, &AvatarSNS::OnUserData, this);
  bridge->GetUserData(m_network, {OwnerUid()}, m_network == sociallib::CLIENT_SNS_GAME_CENTER ? 1 : 0);
  // Read straight after the request, while the network's last call is this avatar's own;
  // HandleUserData compares it with the call that completes.
  m_call = bridge->GetLastUserDataCall(m_network);
}

int32_t AvatarSNS::OnUserData(void* self, int32_t success, int32_t) {
  return static_cast<AvatarSNS*>(self)->HandleUserData(success != 0);
}

int32_t AvatarSNS::HandleUserData(bool success) {
  SNSManager* bridge = SNSManager::GetInstance();
  // Another caller's answer: this avatar's own call is still to come.
  if (bridge == nullptr || bridge->GetCompletingUserDataCall() != m_call) return 0;
  if (!success) {
    SetImage(nullptr, 0, 0, 0, 0);
    return 1;
  }
  SNSNetworkData* data = bridge->GetNetworkData(m_network);
  const auto& users = data->GetUserDataMap();
  const auto found = users.find(OwnerUid());
  if (found == users.end()) {
    SetImage(nullptr, 0, 0, 0, 0);
    return 1;
  }
  const sociallib::SNSUserData& record = found->second;
  // Raw image data takes precedence over the URL. A record marked as having image data but holding
  // no bytes fails the load without trying the URL.
  if (record.m_hasImageData) {
    if (record.m_imageData.size() > 0) {
      SetImageFromBytes(record.m_imageData.data(), static_cast<size_t>(record.m_imageData.size()));
    } else {
      SetImage(nullptr, 0, 0, 0, 0);
    }
    return 1;
  }
  const std::string picture = record.getField(kPictureField);
  if (picture.empty()) {
    SetImage(nullptr, 0, 0, 0, 0);
    return 1;
  }
  DropTask();
  m_task = StartDownload(picture, this, &AvatarSNS::OnDownloaded);
  // No task means no callback, so the load has to end here.
  if (m_task == nullptr) SetImage(nullptr, 0, 0, 0, 0);
  return 1;
}

void AvatarSNS::OnDownloaded(const zkwebtools::UrlResponse& response, void* self, bool failed, bool cancelled) {
  auto* avatar = static_cast<AvatarSNS*>(self);
  if (avatar == nullptr) return;
  ReleaseTask(avatar->m_task);
  avatar->m_task = nullptr;
  const uint8_t* bytes = nullptr;
  size_t length = 0;
  if (!OkBody(response, failed, cancelled, bytes, length)) {
    // A failed download ends as "Corrupt Avatar Data", like bytes that do not decode.
    avatar->SetImage(nullptr, 0, 0, 0, 0);
    return;
  }
  avatar->SetImageFromBytes(bytes, length);
}

void AvatarSNS::DropTask() { StopDownload(m_task); }

}  // namespace socialframework
