#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "libs/ostrum/source/base_service_manager.h"
#include "libs/ostrum/source/ostrum_request.h"

// The global device id service: it assigns the device an id of its own from the platform's
// identifiers, takes updates of them and answers look-ups. GlobalDeviceID is its HTTP layer (four
// GET requests); Ostrum_GlobalDeviceID the client's API object with the operations 8001 to 8004.
namespace ostrum {

inline constexpr int32_t kOperationAssignGlobalId = 8001;
inline constexpr int32_t kOperationUpdateDeviceId = 8002;
inline constexpr int32_t kOperationGetDeviceId = 8003;
inline constexpr int32_t kOperationGetGlobalId = 8004;
inline constexpr int32_t kGlobalIdRange = 8000;
inline constexpr int32_t kErrorNotFound = -3;
inline constexpr int32_t kErrorNoItem = -24;
inline constexpr int32_t kErrorNotLocated = -303;
inline constexpr char kGlobalIdServiceKey[] = "gdid";

// The request parameters' names.
namespace gdid {
inline constexpr char kSourceVersion[] = "source_version";
inline constexpr char kGlobalDeviceId[] = "global_device_id";
inline constexpr char kDeviceType[] = "device_type";
inline constexpr char kDeviceVersion[] = "device_version";
inline constexpr char kDeviceIdType[] = "device_id_type";
inline constexpr char kIdfv[] = "idfv";
inline constexpr char kIdfa[] = "idfa";
inline constexpr char kAid[] = "aid";
inline constexpr char kMac[] = "mac";
inline constexpr char kMacw32[] = "macw32";
inline constexpr char kHdidfv[] = "hdidfv";
inline constexpr char kImei[] = "imei";
inline constexpr char kUdid[] = "udid";
inline constexpr char kSn[] = "sn";
inline constexpr char kPhid[] = "phid";
}  // namespace gdid

// The texts of one request; an empty text is left out of the query, name included.
struct GlobalIdTexts {
  std::string source_version;
  std::string global_device_id;
  std::string device_type;
  std::string device_version;
  std::string device_id_type;
  std::string idfv;
  std::string idfa;
  std::string aid;
  std::string mac;
  std::string macw32;
  std::string hdidfv;
  std::string imei;
  std::string udid;
  std::string sn;
};

// The endpoint as the service's base: "https://" and a host of the locator's accepted form (one
// without a scheme gets that prefix); empty for anything else, since the requests carry the
// device's identifiers.
std::string MakeGlobalIdEndpoint(const std::string& located);

// The global device id of an answer body: 0 and the id, -12 (not JSON), -24 (no item) or -300
// (the first item is not an object with a text "gdid").
int32_t ReadGlobalIdAnswer(const std::string& body, std::string& id);

class GlobalDeviceID : public BaseServiceManager {
 public:
  GlobalDeviceID(const std::string& endpoint, const std::string& clientId);
  ~GlobalDeviceID() override = default;
  bool IsRelocationNeeded() override { return false; }

  // Each sends one GET and waits for it; the body is copied out whatever the result.
  int32_t AssignGlobalId(const GlobalIdTexts& texts, std::string& body, const OstrumRequest* request,
                         const std::map<std::string, std::string>& headers);
  int32_t UpdateDeviceId(const GlobalIdTexts& texts, std::string& body, const OstrumRequest* request);
  int32_t GetDeviceId(const GlobalIdTexts& texts, std::string& body, const OstrumRequest* request);
  int32_t GetGlobalId(const GlobalIdTexts& texts, std::string& body, const OstrumRequest* request,
                      const std::map<std::string, std::string>& headers);

  // The query of a request code from the texts (the client id first).
  std::string MakeQuery(int32_t operationCode, const GlobalIdTexts& texts) const;

 private:
  int32_t Exchange(int32_t operationCode, const char* path, const GlobalIdTexts& texts, std::string& body,
                   const OstrumRequest* request, const std::map<std::string, std::string>* headers);

  std::string clientId_;
};

class Ostrum;

class Ostrum_GlobalDeviceID {
 public:
  Ostrum_GlobalDeviceID() = default;
  Ostrum_GlobalDeviceID(const Ostrum_GlobalDeviceID&) = delete;
  Ostrum_GlobalDeviceID& operator=(const Ostrum_GlobalDeviceID&) = delete;

  // Locates "gdid" and makes the HTTP layer: 0, -21, -3 (unknown or refused endpoint), -34.
  int32_t Initialize(const std::string& clientId);
  // Cancels the layer's requests, completes them and drops the layer; an operation still in an
  // exchange keeps it until it returns.
  void Shutdown();
  void Update();
  void CancelAllRequests(int32_t mode);

  int32_t AssignGlobalId(OstrumRequest& request);
  int32_t UpdateDeviceId(OstrumRequest& request);
  int32_t GetDeviceId(OstrumRequest& request);
  int32_t GetGlobalId(OstrumRequest& request);

  std::shared_ptr<GlobalDeviceID> GetService();
  int IsStarted();

 private:
  int32_t Run(OstrumRequest& request, int32_t operationCode);

  std::recursive_mutex lock_;
  std::shared_ptr<GlobalDeviceID> service_;
  std::string clientId_;
  bool started_ = false;
};

}  // namespace ostrum
