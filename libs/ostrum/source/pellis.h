#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "libs/ostrum/source/base_service_manager.h"
#include "libs/ostrum/source/ostrum_request.h"

// The storage service's HTTP layer: data under a key for an account, the account's profile and its
// visibility, batch reads of profiles and the profile matchers. Each method sends one call, blocks
// until it is answered and returns its status; readers hand back a malloc copy of the body (null
// with size 0 when the body is empty), which the caller frees. Arguments are not checked here,
// except what would corrupt the request itself (see kErrorInvalidParameter below).
namespace ostrum {

enum PellisOperation : int32_t {
  kOpSetData = 1001,
  kOpGetData = 1002,
  kOpGetDataExplicit = 1003,
  kOpDeleteData = 1004,
  kOpSetDataCheckEtag = 1005,
  kOpGetDataCheckEtag = 1006,
  kOpSetProfile = 1007,
  kOpGetProfile = 1008,
  kOpDeleteProfile = 1009,
  kOpCreateMatcher = 1010,
  kOpGetMatches = 1011,
  kOpDeleteMatcher = 1012,
  kOpGetMatchers = 1013,
  kOpSetProfileVisibility = 1014,
  kOpGetProfileVisibility = 1015,
  kOpGetBatchProfiles = 1016,
  kOpUserProfileInitialize = 1018,
  kOpUserProfileSet = 1019,
  kOpUserProfileMerge = 1020,
  kOpUserProfileSetField = 1021,
  kOpUserProfileRewrite = 1022,
  kOpUserProfileDelete = 1023,
  kOpUserProfileRefresh = 1024,
};

inline constexpr char kStorageServiceKey[] = "pellis";

class Pellis : public BaseServiceManager {
 public:
  // Indexes of the visibility table; kUnspecified sends no visibility.
  enum Visibility : int32_t { kPrivate = 0, kPublic = 1, kPublicWrite = 2, kRestricted = 3, kUnspecified = 4 };

  Pellis(const std::string& host, const std::string& clientId);
  ~Pellis() override;

  // The text sent for a visibility index; false for an index outside the table.
  static bool GetVisibilityText(int32_t visibility, std::string& out);
  // An entity tag travels as a header value: one holding CR, LF or NUL would add header lines.
  static bool IsSafeEtag(const std::string& etag);

  // The writers that take a visibility index or an e-tag return -22 and send nothing when the
  // index is outside 0 to 4 or the tag is not a safe header value.
  int32_t SetData(const std::string& token, const std::string& key, const std::string& data,
                  const std::string& credential, int32_t visibility, const OstrumRequest* request);
  int32_t SetDataCheckEtag(const std::string& token, const std::string& key, const std::string& etag,
                           const std::string& data, const std::string& credential, int32_t visibility,
                           const OstrumRequest* request);
  int32_t GetData(const std::string& token, const std::string& key, char** data, int32_t* size,
                  const std::string& credential, const OstrumRequest* request);
  int32_t GetDataCheckEtag(const std::string& token, const std::string& key, const std::string& etag, char** data,
                           int32_t* size, const std::string& credential, const OstrumRequest* request);
  int32_t DeleteData(const std::string& token, const std::string& key, const OstrumRequest* request);
  int32_t SetProfile(const std::string& token, const std::string& object, int32_t visibility,
                     const std::string& credential, const std::string& selector, const std::string& operation,
                     const OstrumRequest* request);
  int32_t GetProfile(const std::string& token, const std::string& credential, char** data, int32_t* size,
                     const std::string& selector, const std::string& includeFields, const OstrumRequest* request);
  int32_t DeleteProfile(const std::string& token, const OstrumRequest* request);
  int32_t SetProfileVisibility(const std::string& token, const std::string& visibility, const OstrumRequest* request);
  int32_t GetProfileVisibility(const std::string& token, char** data, int32_t* size, const OstrumRequest* request);
  int32_t GetBatchProfiles(const std::string& token, char** data, int32_t* size, const std::string& credentials,
                           const std::string& includeFields, const OstrumRequest* request);
  int32_t CreateMatcher(const std::string& token, const std::string& name, const std::string& condition,
                        const OstrumRequest* request);
  int32_t GetMatches(const std::string& token, const std::string& name, char** data, int32_t* size, uint32_t limit,
                     const std::string& includeFields, const std::map<std::string, std::string>* extraParams,
                     const OstrumRequest* request);
  int32_t DeleteMatcher(const std::string& token, const std::string& name, const OstrumRequest* request);
  int32_t GetMatchers(const std::string& token, char** data, int32_t* size, const OstrumRequest* request);

 private:
  ServiceRequest* NewRequest(int32_t operationCode, int32_t method, std::string path, std::string query,
                             const OstrumRequest* request);
  int32_t SendReading(ServiceRequest* record, char** data, int32_t* size);
};

}  // namespace ostrum
