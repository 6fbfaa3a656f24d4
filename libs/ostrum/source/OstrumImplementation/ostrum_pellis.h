#pragma once

#include <json/json.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "libs/ostrum/source/OstrumImplementation/service_facade.h"
#include "libs/ostrum/source/ostrum_request.h"
#include "libs/ostrum/source/pellis.h"

// The storage API of the online client: data under keys (cloud saves among them) for the caller's
// account or another's, with entity-tag conditions; the player's profile, its visibility, batch
// reads of profiles and the server-side profile matchers; and the cached user profile. Every
// operation runs at once or is queued on the storage worker; request-object forms store their
// result in the request, explicit forms return it (their output locations must live until a
// queued call's callback has run).
namespace ostrum {

class UserProfile;

inline constexpr int32_t kProfileItemType = 21;
inline constexpr int32_t kProfileVisibilityItemType = 22;
inline constexpr int32_t kLocateStorageCode = 3007;
inline constexpr char kStorageScope[] = "storage";
inline constexpr char kStorageRestrictedScope[] = "storage storage_restricted";
inline constexpr char kStorageAdminScope[] = "storage_admin";

class Ostrum_Pellis : public ServiceFacade {
 public:
  Ostrum_Pellis();

  using ResponseList = std::vector<BaseJsonServiceResponse>;
  using ParamMap = std::map<std::string, std::string>;

  // Request-object forms.
  int32_t SetData(OstrumRequest& request);
  int32_t SetDataCheckEtag(OstrumRequest& request);
  int32_t GetData(OstrumRequest& request);
  int32_t GetDataCheckEtag(OstrumRequest& request);
  int32_t DeleteData(OstrumRequest& request);
  int32_t SetProfile(OstrumRequest& request);
  int32_t GetProfile(OstrumRequest& request);
  int32_t DeleteProfile(OstrumRequest& request);
  int32_t SetProfileVisibility(OstrumRequest& request);
  int32_t GetProfileVisibility(OstrumRequest& request);
  int32_t GetBatchProfiles(OstrumRequest& request);
  int32_t CreateMatcher(OstrumRequest& request);
  int32_t GetMatches(OstrumRequest& request);
  int32_t DeleteMatcher(OstrumRequest& request);
  int32_t GetMatchers(OstrumRequest& request);

  // Explicit forms: the call is queued when async is 1.
  int32_t SetData(const std::string& key, const std::string& data, int32_t accountType, int32_t credentialType,
                  const std::string& userName, int32_t visibility, int async, Callback callback, void* userData);
  int32_t SetDataCheckEtag(const std::string& key, const std::string& etag, const std::string& data,
                           int32_t accountType, int32_t credentialType, const std::string& userName,
                           int32_t visibility, int async, Callback callback, void* userData);
  int32_t GetData(const std::string& key, char** data, int32_t* size, int32_t accountType, int32_t credentialType,
                  const std::string& userName, int async, Callback callback, void* userData);
  int32_t GetDataCheckEtag(const std::string& key, const std::string& etag, char** data, int32_t* size,
                           int32_t accountType, int32_t credentialType, const std::string& userName, int async,
                           Callback callback, void* userData);
  int32_t GetDataWithToken(const std::string& key, const std::string& token, char** data, int32_t* size, int async,
                           Callback callback, void* userData);
  int32_t DeleteData(const std::string& key, int32_t accountType, int async, Callback callback, void* userData);
  int32_t SetProfile(int32_t accountType, const Json::Value& profile, int32_t visibility,
                     const std::string& credential, const std::string& selector, const std::string& operation,
                     int async, Callback callback, void* userData);
  int32_t GetProfile(int32_t accountType, ResponseList& out, const std::string& credential,
                     const std::string& includeFields, const std::string& selector, int async, Callback callback,
                     void* userData);
  int32_t DeleteProfile(int32_t accountType, int async, Callback callback, void* userData);
  int32_t SetProfileVisibility(int32_t accountType, const Json::Value& visibility, int async, Callback callback,
                               void* userData);
  int32_t GetProfileVisibility(int32_t accountType, ResponseList& out, int async, Callback callback, void* userData);
  int32_t GetBatchProfiles(int32_t accountType, ResponseList& out, const std::string& credentials,
                           const std::string& includeFields, int async, Callback callback, void* userData);
  int32_t CreateMatcher(int32_t accountType, const std::string& name, const std::string& condition, int async,
                        Callback callback, void* userData);
  int32_t GetMatches(int32_t accountType, ResponseList& out, const std::string& name,
                     const std::string& includeFields, uint32_t limit, const ParamMap* extraParams, int async,
                     Callback callback, void* userData);
  int32_t DeleteMatcher(int32_t accountType, const std::string& name, int async, Callback callback, void* userData);
  int32_t GetMatchers(int32_t accountType, ResponseList& out, int async, Callback callback, void* userData);

  // The cached user profile: made on first use; released (cancelled and destroyed) with 1.
  UserProfile* GetUserProfile();
  int32_t ReleaseUserProfile();

  // The queued calls and request objects of the storage codes, the cached profile's among them.
  int32_t RunQueuedCall(AsyncRequestImpl& call) override;
  int32_t RunRequest(OstrumRequest& request) override;

  // The service object (null until started), kept alive by the caller.
  std::shared_ptr<Pellis> GetPellis() const { return Service<Pellis>(); }

  // The account a data operation addresses: "me", or the type's name, ":" and the user name.
  static std::string CredentialText(int32_t credentialType, const std::string& userName);
  // The scope a profile write asks for.
  static const char* ProfileWriteScope(int32_t visibility);
  // The reader of a profile or visibility answer: one item holding the whole value (none for
  // null), or -12.
  static int32_t ParseWholeAnswer(const char* data, int32_t size, ResponseList& out, int32_t itemType);
  // The text form of a JSON argument: tab-indented, ending with a line feed.
  static std::string StyledText(const Json::Value& value);

 private:
  BaseServiceManager* MakeService(const std::string& url, const std::string& clientId) override {
    return new Pellis(url, clientId);
  }
};

}  // namespace ostrum
