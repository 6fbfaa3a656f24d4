#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "libs/ostrum/source/OstrumImplementation/ostrum_brisel.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_calvet.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_dunmere.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_lyrra.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_maravel.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_sendra.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_tolvek.h"
// Storage and messaging.
#include "libs/ostrum/source/OstrumImplementation/ostrum_kesslin.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_pellis.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_vantis.h"
#include "libs/ostrum/source/async_request_impl.h"
#include "libs/ostrum/source/base_service_manager.h"
#include "libs/ostrum/source/device_info.h"
#include "libs/ostrum/source/global_device_id.h"
#include "libs/ostrum/source/global_device_id_manager.h"
#include "libs/ostrum/source/ostrum_request.h"
#include "libs/ostrum/source/service_thread_pool.h"
#include "libs/ostrum/source/tessary.h"
#include "libs/ostrum/source/vexmoor_id.h"
#include "libs/zkwebtools/thread.h"
#include "libs/zkwebtools/zkwebtools.h"

// The online client: one process-wide object that holds the client id, the anonymous device
// account, one service object per service index and the "Ostrum Thread" that runs them every
// 100 ms; the public operations run at once or queue on their service's worker.
namespace ostrum {

inline constexpr int32_t kErrorNotLoggedIn = -19;
inline constexpr int32_t kErrorNotInitialized = -21;
inline constexpr int32_t kErrorInvalidParameter = -22;
inline constexpr int32_t kErrorInitializing = -23;
inline constexpr int32_t kErrorNoGlobalId = 701;
inline constexpr int32_t kOperationInitialize = 501;
inline constexpr int32_t kOperationInitializeDataCenter = 502;
inline constexpr int kLocatorIndex = 11;
inline constexpr int kStorageIndex = 1;
inline constexpr int kMessagingIndex = 2;
inline constexpr uint32_t kUpdatePeriodMs = 100;

struct Credential {
  int32_t accountType = 0;
  std::string userName;
  std::string password;
};

class Ostrum;

// The locator's API object: its operations in immediate and queued forms.
class Ostrum_Tessary {
 public:
  explicit Ostrum_Tessary(Ostrum& client) : client_(client) {}
  int32_t GetServiceUrl(const std::string& name, std::string* out, int async, Callback callback, void* userData);
  int32_t GetServiceUrl(int32_t accountType, const std::string& name, std::string* out, int async, Callback callback,
                        void* userData);
  int32_t GetServiceUrl(OstrumRequest& request);
  int32_t GetServerTimeStamp(int32_t* out, int async, Callback callback, void* userData);
  int32_t GetServerTimeStamp(OstrumRequest& request);
  int32_t GetClientConfig(OstrumRequest& request);
  int32_t GetCachedServiceUrl(const std::string& name, std::string& out);
  int32_t CancelAllRequests(int32_t mode);

  zkwebtools::Mutex lock;

 private:
  Ostrum& client_;
};

class Ostrum {
 public:
  static Ostrum* GetInstance();
  // 1 when the client existed and was destroyed; 0 when there is none or it is in use.
  static int Shutdown();
  static int IsInitialized();
  static int IsInitializing();
  static zkwebtools::ZkWebTools& GetZkWebTools();

  virtual int CanShutdown() { return m_usageCount.load() <= 0 ? 1 : 0; }

  int32_t Initialize(const std::string& clientId, std::string* response, int async, Callback callback, void* userData);
  int32_t Initialize(const std::string& clientId, int async, Callback callback, void* userData);
  int32_t Initialize(const std::string& clientId, const std::string& dataCenter, const std::string& dataCenterCountry,
                     std::string* response, int async, Callback callback, void* userData);

  int IsLoggedIn(int32_t accountType);
  // The signed-in account of a type (the authentication service records its logins here); the
  // anonymous device account is always there once initialised.
  void SetCredential(int32_t accountType, const Credential& credential);
  void RemoveCredential(int32_t accountType);
  int32_t CheckLoggedIn(int32_t accountType);
  // The credentials of a signed-in type (the anonymous ones for 19); -19 when it has none.
  int32_t GetCredential(int32_t accountType, Credential& out);
  // A type signed in under the user name takes the new password; true when one did.
  bool ReplacePassword(int32_t accountType, const std::string& userName, const std::string& password);
  // Sign-in and tokens, through the authentication API object.
  int32_t Login(int32_t accountType, const std::string& userName, const std::string& password, int async,
                Callback callback, void* userData);
  int32_t Login(int32_t accountType, const std::string& userName, const std::string& password,
                const std::string& scope, int async, Callback callback, void* userData);
  int32_t Login(OstrumRequest& request);
  int32_t Authorize(const std::string& scope, int32_t accountType, int async, Callback callback, void* userData);
  int32_t Authorize(OstrumRequest& request);
  int32_t LinkCredential(const std::string& userName, const std::string& password, int32_t credentialType,
                         int32_t linkTo, const std::string& ifExists, int async, Callback callback, void* userData);
  int32_t RegisterDevice(int32_t accountType, int async, Callback callback, void* userData);
  int32_t GetUserInfo(int32_t accountType, ResponseList& out, int async, Callback callback, void* userData);
  std::string GetTolvekToken(int32_t accountType);
  Ostrum_Tolvek& GetTolvekApi() { return *m_tolvekApi; }
  // Storage and messaging.
  Ostrum_Pellis& GetPellisApi() { return *m_pellisApi; }
  Ostrum_Kesslin& GetKesslinApi() { return *m_kesslinApi; }
  Ostrum_Brisel& GetBriselApi() { return *m_briselApi; }
  const std::string& GetClientId() const { return m_clientId; }
  // The device's identifier sent with every authorize request: the device record's bytes in hex.
  std::string GetDeviceIdentifier();
  std::string GetForUserName();
  int32_t GetForUserCredentialType();
  void SetForUser(const std::string& userName, int32_t credentialType);
  int32_t GetCredentialDetails(int32_t accountType, int32_t kind, std::string& out);
  int32_t GetServerTimeStamp(int32_t* out, int async, Callback callback, void* userData);
  int32_t GetServerTimeStamp(OstrumRequest& request);
  int32_t GetServiceUrl(const std::string& name, std::string* out, int async, Callback callback, void* userData);
  int32_t GetServiceUrl(int32_t accountType, const std::string& name, std::string* out, int async, Callback callback,
                        void* userData);
  int32_t GetServiceUrl(OstrumRequest& request);
  int32_t GetGlobalDeviceIdentifier(std::string& out);
  void CancelUserProfileRequests();
  void CancelAllServiceRequests();
  void Update();
  // Stops and joins the "Ostrum Thread" (the first step of the teardown); tests then run Update.
  void StopThread();
  // The scheduler through which the next start of the thread sets its priority.
  void SetThreadScheduler(zkwebtools::ThreadScheduler& scheduler) { m_scheduler = &scheduler; }
  // The lock of the initialisation state and the thread, which the teardown holds while it waits
  // for the services' calls to end.
  zkwebtools::Mutex& StateLockForTests() { return m_stateLock; }

  int32_t AddAsyncRequest(OstrumRequest& request);
  void RunCallback(OstrumRequest& request);
  static void ProcessAsyncRequest(ThreadManager* manager, ThreadManager::Job& job);
  static void ProcessRequestObject(ThreadManager* manager, ThreadManager::Job& job);
  static void OnServiceLocated(int32_t operationCode, const std::string& response, int32_t result, void* client);

  // The service object of an index (null until made) under that index's lock.
  zkwebtools::Mutex& GetIndexLock(int index);
  // A reference to the service object of an index (null until made), taken under the index's
  // lock: whoever uses it outside the lock keeps it alive until done, even past the teardown.
  std::shared_ptr<BaseServiceManager> GetService(int index);
  // Puts a service object into its slot (owned from then on); the caller holds the index lock.
  void SetService(int index, BaseServiceManager* service);
  // For a caller that holds the index lock: the slot's object, and the slot's reference taken
  // out (the object goes with the last reference).
  BaseServiceManager* GetServiceLocked(int index) { return m_services[index].get(); }
  std::shared_ptr<BaseServiceManager> TakeServiceLocked(int index) { return std::move(m_services[index]); }
  // Held by a service's start step around finding and creating its object (before the index lock).
  zkwebtools::Mutex& GetCreationLock(int index) { return m_creationLocks[index]; }
  // The API objects of the REST services; each is its service slot's lock.
  Ostrum_Lyrra& GetLyrraApi() { return *m_lyrraApi; }
  Ostrum_Dunmere& GetDunmereApi() { return *m_dunmereApi; }
  Ostrum_Maravel& GetMaravelApi() { return *m_maravelApi; }
  Ostrum_Sendra& GetSendraApi() { return *m_sendraApi; }
  Ostrum_Vantis& GetVantisApi() { return *m_vantisApi; }
  Ostrum_Calvet& GetCalvetApi() { return *m_calvetApi; }
  // The API object of a REST service's index; null for the others.
  ServiceFacade* GetFacade(int index);
  std::shared_ptr<Tessary> GetTessary();
  // The same for a caller that holds the locator's index lock.
  Tessary* GetTessaryLocked() { return static_cast<Tessary*>(m_services[kLocatorIndex].get()); }
  Ostrum_Tessary& GetTessaryApi() { return *m_tessary; }
  Ostrum_GlobalDeviceID& GetGlobalDeviceIdApi() { return *m_globalDeviceIdApi; }
  GlobalDeviceIDManager& GetGlobalDeviceIdManager() { return *m_globalDeviceId; }
  const char* GetServiceName(int index) const { return m_serviceNames[index]; }
  std::string GetServiceUrlSlot(int index);
  const DeviceInfo& GetDeviceInformation() const { return m_deviceInfo; }

  std::atomic<int32_t> m_usageCount{0};

 private:
  Ostrum();
  virtual ~Ostrum();
  int32_t InitializeNow(const std::string& clientId, const std::string* dataCenter, std::string* response);
  // Hands a queued start to the pool and starts it if its worker is free; under the state lock.
  void QueueStartLocked(AsyncRequestImpl* call);
  void BuildAnonymousCredential(const VexmoorID& record, Credential& out);
  void Teardown();
  static void ThreadEntry(void* client, void* unused);
  void ThreadProc();

  // Made before and destroyed after the service objects whose slots they lock.
  std::unique_ptr<Ostrum_Lyrra> m_lyrraApi;
  std::unique_ptr<Ostrum_Dunmere> m_dunmereApi;
  std::unique_ptr<Ostrum_Maravel> m_maravelApi;
  std::unique_ptr<Ostrum_Sendra> m_sendraApi;
  std::unique_ptr<Ostrum_Vantis> m_vantisApi;
  std::unique_ptr<Ostrum_Calvet> m_calvetApi;
  std::unique_ptr<Ostrum_Pellis> m_pellisApi;
  std::unique_ptr<Ostrum_Kesslin> m_kesslinApi;
  std::unique_ptr<Ostrum_Brisel> m_briselApi;
  std::shared_ptr<BaseServiceManager> m_services[kServiceBucketCount];
  const char* m_serviceNames[kServiceBucketCount] = {};
  std::string m_serviceUrls[kServiceBucketCount];
  // Whether a queued locate of the index waits for its answer.
  bool m_locatePending[kServiceBucketCount] = {};
  zkwebtools::Mutex m_lockA;
  zkwebtools::Mutex m_lockB;
  std::string m_clientId;
  VexmoorID m_deviceRecord;
  VexmoorID m_userRecord;
  DeviceInfo m_deviceInfo;
  Credential m_anonymousCredential;
  std::map<int32_t, Credential> m_credentials;
  zkwebtools::Mutex m_credentialLock;
  zkwebtools::Mutex m_stateLock;
  zkwebtools::Mutex m_creationLocks[kServiceBucketCount];
  std::unique_ptr<zkwebtools::Thread> m_thread;
  // The "Ostrum Thread"'s priority level (halfway down), set through the scheduler.
  int32_t m_threadPriority = 1;
  zkwebtools::ThreadScheduler* m_scheduler = &zkwebtools::ThreadScheduler::Posix();
  std::atomic<bool> m_isRunning{false};
  bool m_useOwnThread = true;
  std::unique_ptr<Ostrum_Tessary> m_tessary;
  std::unique_ptr<Ostrum_Tolvek> m_tolvekApi;
  std::string m_forUserName;
  int32_t m_forUserCredentialType = BaseServiceManager::kAnonymous;
  // Index locks of services whose API objects are not built yet.
  zkwebtools::Mutex m_apiLocks[kServiceBucketCount];
  ServiceThreadPool* m_pool = nullptr;
  GlobalDeviceIDManager* m_globalDeviceId = nullptr;
  std::unique_ptr<Ostrum_GlobalDeviceID> m_globalDeviceIdApi;
};

}  // namespace ostrum
