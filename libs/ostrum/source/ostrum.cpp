#include "libs/ostrum/source/ostrum.h"

#include <chrono>
#include <cstring>
#include <mutex>

#include "libs/ostrum/source/ostrum_log.h"
#include "libs/zkwebtools/encoding.h"

namespace ostrum {
namespace {

constexpr const char* kIndexNames[kServiceBucketCount] = {
    nullptr,      "storage", "message",  "feeds",   "leaderboard", "social",   "asset",           "matchmaker",
    "lottery",    "voice",   "auth",     "tessary", "config",      "alert",    "schedule",        "globalidservice",
    "transaction"};
constexpr char kAnonymousPrefix[] = "iphone_";

std::mutex singletonLock;
std::atomic<Ostrum*> instance{nullptr};
std::atomic<bool> initialized{false};
std::atomic<bool> initializing{false};

int IndexOfLocateCode(int32_t code) {
  for (int index = 1; index < kServiceBucketCount; ++index) {
    if (kIndexNames[index] != nullptr && Tessary::GetLocateOperationCode(kIndexNames[index]) == code && code != 0) {
      return index;
    }
  }
  return -1;
}

void CancelAllOfTheClient() {
  if (Ostrum* client = instance.load()) client->CancelAllServiceRequests();
}

}  // namespace

// ---- Singleton

Ostrum* Ostrum::GetInstance() {
  if (Ostrum* existing = instance.load(std::memory_order_acquire)) return existing;
  std::lock_guard<std::mutex> lock(singletonLock);
  if (instance.load() == nullptr) instance.store(new Ostrum, std::memory_order_release);
  return instance.load();
}

int Ostrum::Shutdown() {
  std::lock_guard<std::mutex> lock(singletonLock);
  Ostrum* client = instance.load();
  if (client == nullptr || client->CanShutdown() != 1) return 0;
  client->StopThread();
  client->CancelAllServiceRequests();
  // Every queued call is answered (606) while the client is still whole, and no job runs into
  // its teardown.
  client->m_pool->CancelAllAndWait(CancelAllOfTheClient);
  client->Teardown();
  delete client;
  instance.store(nullptr);
  return 1;
}

int Ostrum::IsInitialized() { return initialized.load() ? 1 : 0; }
int Ostrum::IsInitializing() { return initializing.load() ? 1 : 0; }
zkwebtools::ZkWebTools& Ostrum::GetZkWebTools() { return GetSharedWebTools(); }

Ostrum::Ostrum()
    : m_lyrraApi(std::make_unique<Ostrum_Lyrra>()),
      m_dunmereApi(std::make_unique<Ostrum_Dunmere>()),
      m_maravelApi(std::make_unique<Ostrum_Maravel>()),
      m_sendraApi(std::make_unique<Ostrum_Sendra>()),
      m_vantisApi(std::make_unique<Ostrum_Vantis>()),
      m_calvetApi(std::make_unique<Ostrum_Calvet>()),
      m_pellisApi(std::make_unique<Ostrum_Pellis>()),
      m_kesslinApi(std::make_unique<Ostrum_Kesslin>()),
      m_briselApi(std::make_unique<Ostrum_Brisel>()) {
  InitLog();
  m_pool = ServiceThreadPool::GetInstance();
  ThreadManager::SetJobBodies(&Ostrum::ProcessAsyncRequest, &Ostrum::ProcessRequestObject);
  for (int index = 1; index < kServiceBucketCount; ++index) m_serviceNames[index] = kIndexNames[index];
  m_globalDeviceId = new GlobalDeviceIDManager;
  m_tessary = std::make_unique<Ostrum_Tessary>(*this);
  m_tolvekApi = std::make_unique<Ostrum_Tolvek>();
  m_globalDeviceIdApi = std::make_unique<Ostrum_GlobalDeviceID>();
}

Ostrum::~Ostrum() {
  if (IsInitialized()) {
    Log(kLogInfo, "%s", "Calling destructor on ZkWebTools before deintialization");
    Teardown();
  }
  delete m_globalDeviceId;
  m_globalDeviceId = nullptr;
  m_pool->Release();
  m_tessary.reset();
  m_tolvekApi.reset();
  TerminateSharedWebTools();
  m_globalDeviceIdApi.reset();
}

zkwebtools::Mutex& Ostrum::GetIndexLock(int index) {
  if (index == 0) return m_lockA;
  if (index == 7 || index == 8 || index == 9 || index == 14 || index == 15) return m_lockB;
  if (index == kLocatorIndex) return m_tessary->lock;
  if (ServiceFacade* facade = GetFacade(index)) return *facade;
  return m_apiLocks[index];
}

ServiceFacade* Ostrum::GetFacade(int index) {
  switch (index) {
    case kStorageIndex: return m_pellisApi.get();
    case kMessagingIndex: return m_kesslinApi.get();
    case kFeedsIndex: return m_sendraApi.get();
    case kLeaderboardIndex: return m_dunmereApi.get();
    case kSocialIndex: return m_maravelApi.get();
    case kAssetIndex: return m_lyrraApi.get();
    case kAlertIndex: return m_vantisApi.get();
    case kTransactionIndex: return m_calvetApi.get();
    case kConfigIndex: return m_briselApi.get();
    default: return nullptr;
  }
}

void Ostrum::SetService(int index, BaseServiceManager* service) { m_services[index].reset(service); }

std::shared_ptr<BaseServiceManager> Ostrum::GetService(int index) {
  zkwebtools::MutexLock lock(GetIndexLock(index));
  return m_services[index];
}

std::shared_ptr<Tessary> Ostrum::GetTessary() {
  zkwebtools::MutexLock lock(GetIndexLock(kLocatorIndex));
  return std::static_pointer_cast<Tessary>(m_services[kLocatorIndex]);
}

std::string Ostrum::GetServiceUrlSlot(int index) {
  zkwebtools::MutexLock lock(GetIndexLock(index));
  return m_serviceUrls[index];
}

// ---- Initialisation

int32_t Ostrum::Initialize(const std::string& clientId, int async, Callback callback, void* userData) {
  std::string discarded;
  return Initialize(clientId, &discarded, async, callback, userData);
}

int32_t Ostrum::Initialize(const std::string& clientId, std::string* response, int async, Callback callback,
                           void* userData) {
  {
    zkwebtools::MutexLock lock(m_stateLock);
    if (async == 1) {
      auto* call = new AsyncRequestImpl(kOperationInitialize, callback, userData);
      call->params["clientID"] = clientId;
      call->firstPointer = response;
      QueueStartLocked(call);
      return 0;
    }
    if (initialized.load()) return 0;
    GetDeviceIdentity(m_deviceRecord);
    GetUserIdentity(m_userRecord);
  }
  return InitializeNow(clientId, nullptr, response);
}

int32_t Ostrum::Initialize(const std::string& clientId, const std::string& dataCenter,
                           const std::string& dataCenterCountry, std::string* response, int async, Callback callback,
                           void* userData) {
  {
    zkwebtools::MutexLock lock(m_stateLock);
    if (async == 1) {
      auto* call = new AsyncRequestImpl(kOperationInitializeDataCenter, callback, userData);
      call->params["clientID"] = clientId;
      call->params["dataCenterName"] = dataCenter;
      call->params["dataCenterCountry"] = dataCenterCountry;
      call->firstPointer = response;
      QueueStartLocked(call);
      return 0;
    }
    if (initialized.load()) return 0;
    GetDeviceIdentity(m_deviceRecord);
    GetUserIdentity(m_userRecord);
  }
  return InitializeNow(clientId, &dataCenter, response);
}

// A queued start is queued also on a started client: its job then finds the client started and
// answers 0. A caller cannot know beforehand whether another start ends meanwhile, and a start
// that returned 0 without its answer would leave it waiting for ever (and its answer's data lost).
void Ostrum::QueueStartLocked(AsyncRequestImpl* call) {
  if (!initialized.load()) {
    GetDeviceIdentity(m_deviceRecord);
    GetUserIdentity(m_userRecord);
  }
  m_pool->AddAsyncRequest(call);
  m_pool->Update();
}

int32_t Ostrum::InitializeNow(const std::string& clientId, const std::string* dataCenter, std::string* response) {
  {
    zkwebtools::MutexLock lock(m_stateLock);
    if (initializing.load()) return kErrorInitializing;
    initializing.store(true);
    if (initialized.load()) {
      initializing.store(false);
      return 0;
    }
    {
      zkwebtools::MutexLock credentials(m_credentialLock);
      BuildAnonymousCredential(m_deviceRecord, m_anonymousCredential);
      m_credentials[BaseServiceManager::kAnonymous] = m_anonymousCredential;
    }
    if (m_useOwnThread) {
      m_isRunning.store(true);
      m_thread = std::make_unique<zkwebtools::Thread>(&Ostrum::ThreadEntry, this, nullptr, "Ostrum Thread");
      m_thread->Start(m_threadPriority, *m_scheduler);
    }
    m_clientId = clientId;
  }
  {
    zkwebtools::MutexLock lock(GetIndexLock(kLocatorIndex));
    if (m_services[kLocatorIndex] == nullptr) {
      auto* locator = new Tessary(clientId);
      // The account form of a locate sends the account's "type:user name".
      locator->SetCredentialReader(
          [this](int32_t accountType, std::string& text) { return GetCredentialDetails(accountType, 2, text); });
      m_services[kLocatorIndex].reset(locator);
    }
  }
  OstrumRequest request;
  request.SetOperationCode(kConfigOperationCode);
  request["serviceName"] = "tessary";
  if (dataCenter != nullptr) request["dataCenter"] = *dataCenter;
  request.SetKeepRawResponse(true);
  const int32_t result = m_tessary->GetClientConfig(request);
  if (response != nullptr) request.GetResponse(*response);
  if (result != 0) {
    Teardown();
    zkwebtools::MutexLock lock(m_stateLock);
    initialized.store(false);
    initializing.store(false);
    return result;
  }
  {
    zkwebtools::MutexLock lock(m_stateLock);
    GetDeviceInfo(m_deviceInfo);
    initialized.store(true);
    initializing.store(false);
    m_globalDeviceIdApi->Initialize(clientId);
    m_globalDeviceId->Start();
  }
  initializing.store(false);
  return result;
}

void Ostrum::BuildAnonymousCredential(const VexmoorID& record, Credential& out) {
  uint8_t bytes[sizeof kAnonymousPrefix - 1 + 16];
  std::memcpy(bytes, kAnonymousPrefix, sizeof kAnonymousPrefix - 1);
  std::memcpy(bytes + sizeof kAnonymousPrefix - 1, record.Bytes(), 16);
  out.accountType = BaseServiceManager::kAnonymous;
  out.userName.clear();
  zkwebtools::Base64Encode(bytes, sizeof bytes, out.userName, 0);
  out.password = record.password;
}

// ---- The thread and its update

void Ostrum::ThreadEntry(void* client, void*) { static_cast<Ostrum*>(client)->ThreadProc(); }

void Ostrum::ThreadProc() {
  while (m_isRunning.load()) {
    Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(kUpdatePeriodMs));
  }
}

void Ostrum::Update() {
  m_pool->Update();
  m_globalDeviceId->Update();
  m_globalDeviceIdApi->Update();
  for (int index = 0; index < kServiceBucketCount; ++index) {
    zkwebtools::MutexLock lock(GetIndexLock(index));
    BaseServiceManager* service = m_services[index].get();
    if (service == nullptr) continue;
    if (service->IsRelocationNeeded() && !m_locatePending[index]) {
      service->ResetIdleState();
      m_locatePending[index] = true;
      const int32_t queued = service->locateWithCredentials
                                 ? m_tessary->GetServiceUrl(service->locateAccountType, m_serviceNames[index], nullptr,
                                                            1, &Ostrum::OnServiceLocated, this)
                                 : m_tessary->GetServiceUrl(m_serviceNames[index], nullptr, 1, &Ostrum::OnServiceLocated,
                                                            this);
      if (queued != 0) m_locatePending[index] = false;
    }
    service->Update();
  }
}

void Ostrum::OnServiceLocated(int32_t operationCode, const std::string& response, int32_t result, void* clientData) {
  auto* client = static_cast<Ostrum*>(clientData);
  const int index = IndexOfLocateCode(operationCode);
  if (client == nullptr || index < 0) return;
  zkwebtools::MutexLock lock(client->GetIndexLock(index));
  client->m_locatePending[index] = false;
  if (result != 0 || response.empty() || client->m_services[index] == nullptr) return;
  client->m_serviceUrls[index] = response;
  client->m_services[index]->SetServerUrl(response);
}

// ---- Credentials

int Ostrum::IsLoggedIn(int32_t accountType) {
  if (accountType == BaseServiceManager::kAnonymous) return 1;
  zkwebtools::MutexLock lock(m_credentialLock);
  return m_credentials.count(accountType) != 0 ? 1 : 0;
}

void Ostrum::SetCredential(int32_t accountType, const Credential& credential) {
  zkwebtools::MutexLock lock(m_credentialLock);
  m_credentials[accountType] = credential;
}

void Ostrum::RemoveCredential(int32_t accountType) {
  if (accountType == BaseServiceManager::kAnonymous) return;
  zkwebtools::MutexLock lock(m_credentialLock);
  m_credentials.erase(accountType);
}

int32_t Ostrum::CheckLoggedIn(int32_t accountType) {
  if (!IsInitialized()) return kErrorNotInitialized;
  zkwebtools::MutexLock lock(m_stateLock);
  if (accountType != BaseServiceManager::kAnonymous && IsLoggedIn(accountType) == 0) return kErrorNotLoggedIn;
  return 0;
}

int32_t Ostrum::GetCredentialDetails(int32_t accountType, int32_t kind, std::string& out) {
  // Never under the state lock: the locator's workers read credentials while the teardown holds it,
  // also when the client is not (or no longer) initialised.
  const bool anonymous = accountType == BaseServiceManager::kAnonymous;
  if (!anonymous) {
    if (!IsInitialized()) return kErrorNotInitialized;
    if (IsLoggedIn(accountType) == 0) return kErrorNotLoggedIn;
  }
  out.clear();
  Credential credential;
  if (IsInitialized()) {
    zkwebtools::MutexLock credentials(m_credentialLock);
    if (anonymous) {
      credential = m_anonymousCredential;
    } else {
      // Signed out on another thread since the check: no entry is made for it.
      auto found = m_credentials.find(accountType);
      if (found == m_credentials.end()) return kErrorNotLoggedIn;
      credential = found->second;
    }
  } else {
    // Built afresh from the device's stored identity, which has a lock of its own.
    VexmoorID device;
    GetDeviceIdentity(device);
    BuildAnonymousCredential(device, credential);
  }
  const std::string typeName = anonymous ? "anonymous" : BaseServiceManager::GetCredentialTypeName(accountType);
  switch (kind) {
    case 0:
      out = credential.userName;
      break;
    case 1:
      out = credential.password;
      break;
    case 2:
      out = typeName + ":" + credential.userName;
      break;
    case 3:
      out = typeName;
      break;
    default:
      out = "ERROR";
  }
  return 0;
}

int32_t Ostrum::GetCredential(int32_t accountType, Credential& out) {
  zkwebtools::MutexLock lock(m_credentialLock);
  if (accountType == BaseServiceManager::kAnonymous) {
    out = m_anonymousCredential;
    return 0;
  }
  auto found = m_credentials.find(accountType);
  if (found == m_credentials.end()) return kErrorNotLoggedIn;
  out = found->second;
  return 0;
}

bool Ostrum::ReplacePassword(int32_t accountType, const std::string& userName, const std::string& password) {
  zkwebtools::MutexLock lock(m_credentialLock);
  auto found = m_credentials.find(accountType);
  if (accountType == BaseServiceManager::kAnonymous || found == m_credentials.end() ||
      found->second.userName != userName) {
    return false;
  }
  found->second.password = password;
  return true;
}

std::string Ostrum::GetDeviceIdentifier() {
  zkwebtools::MutexLock lock(m_stateLock);
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (int i = 0; i < 16; ++i) {
    text.push_back(kHex[m_deviceRecord.Bytes()[i] >> 4]);
    text.push_back(kHex[m_deviceRecord.Bytes()[i] & 15]);
  }
  return text;
}

std::string Ostrum::GetForUserName() {
  zkwebtools::MutexLock lock(m_credentialLock);
  return m_forUserName;
}

int32_t Ostrum::GetForUserCredentialType() {
  zkwebtools::MutexLock lock(m_credentialLock);
  return m_forUserCredentialType;
}

void Ostrum::SetForUser(const std::string& userName, int32_t credentialType) {
  zkwebtools::MutexLock lock(m_credentialLock);
  m_forUserName = userName;
  m_forUserCredentialType = credentialType;
}

int32_t Ostrum::Login(int32_t accountType, const std::string& userName, const std::string& password, int async,
                      Callback callback, void* userData) {
  return m_tolvekApi->Login(accountType, userName, password, async == 1, callback, userData);
}
int32_t Ostrum::Login(int32_t accountType, const std::string& userName, const std::string& password,
                      const std::string& scope, int async, Callback callback, void* userData) {
  return m_tolvekApi->Login(accountType, userName, password, scope, async == 1, callback, userData);
}
int32_t Ostrum::Login(OstrumRequest& request) { return m_tolvekApi->Login(request); }
int32_t Ostrum::Authorize(const std::string& scope, int32_t accountType, int async, Callback callback,
                          void* userData) {
  return m_tolvekApi->Authorize(scope, accountType, async == 1, callback, userData);
}
int32_t Ostrum::Authorize(OstrumRequest& request) { return m_tolvekApi->Authorize(request); }
int32_t Ostrum::LinkCredential(const std::string& userName, const std::string& password, int32_t credentialType,
                               int32_t linkTo, const std::string& ifExists, int async, Callback callback,
                               void* userData) {
  return m_tolvekApi->LinkCredential(userName, password, credentialType, linkTo, ifExists, async == 1, callback,
                                     userData);
}
int32_t Ostrum::RegisterDevice(int32_t accountType, int async, Callback callback, void* userData) {
  const DeviceInfo info = m_deviceInfo;
  return m_tolvekApi->RegisterDevice(accountType, info.model, info.carrier, info.country, info.language, async == 1,
                                     callback, userData);
}
int32_t Ostrum::GetUserInfo(int32_t accountType, ResponseList& out, int async, Callback callback, void* userData) {
  return m_tolvekApi->GetUserInfo(accountType, out, async == 1, callback, userData);
}
std::string Ostrum::GetTolvekToken(int32_t accountType) { return m_tolvekApi->GetTolvekToken(accountType); }

int32_t Ostrum::GetGlobalDeviceIdentifier(std::string& out) {
  DeviceIdentifiers record;
  if (m_globalDeviceId->GetDeviceIdentifiers(record) != 0) return kErrorNoGlobalId;
  out = record.gdid;
  return 0;
}

// ---- Cancelling and teardown

void Ostrum::CancelUserProfileRequests() {
  {
    zkwebtools::MutexLock lock(GetIndexLock(kStorageIndex));
    if (BaseServiceManager* storage = m_services[kStorageIndex].get()) {
      for (int32_t code = 1018; code <= 1024; ++code) storage->CancelRequest(code);
      return;
    }
  }
  zkwebtools::MutexLock lock(GetIndexLock(kLocatorIndex));
  if (BaseServiceManager* locator = m_services[kLocatorIndex].get()) locator->CancelRequest(3007);
}

void Ostrum::CancelAllServiceRequests() {
  m_tessary->CancelAllRequests(1);
  m_tolvekApi->CancelAllRequests(1);
  // The transaction service has no cancel.
  for (ServiceFacade* facade : {static_cast<ServiceFacade*>(m_pellisApi.get()), static_cast<ServiceFacade*>(m_kesslinApi.get()),
                                static_cast<ServiceFacade*>(m_sendraApi.get()), static_cast<ServiceFacade*>(m_dunmereApi.get()),
                                static_cast<ServiceFacade*>(m_maravelApi.get()),
                                static_cast<ServiceFacade*>(m_lyrraApi.get()), static_cast<ServiceFacade*>(m_vantisApi.get()),
                                static_cast<ServiceFacade*>(m_briselApi.get())}) {
    facade->CancelAllRequests(1);
  }
  for (int index = 0; index < kServiceBucketCount; ++index) {
    if (index == kLocatorIndex || GetFacade(index) != nullptr) continue;
    zkwebtools::MutexLock lock(GetIndexLock(index));
    if (m_services[index] != nullptr) m_services[index]->CancelAllRequests(1);
  }
  m_globalDeviceIdApi->CancelAllRequests(1);
  m_globalDeviceIdApi->Update();
  for (int index = 0; index < kServiceBucketCount; ++index) {
    zkwebtools::MutexLock lock(GetIndexLock(index));
    if (m_services[index] != nullptr) m_services[index]->Update();
  }
}

void Ostrum::StopThread() {
  std::unique_ptr<zkwebtools::Thread> thread;
  {
    zkwebtools::MutexLock lock(m_stateLock);
    m_isRunning.store(false);
    thread = std::move(m_thread);
  }
  if (thread) thread->Join();
}

void Ostrum::Teardown() {
  StopThread();
  zkwebtools::MutexLock lock(m_stateLock);
  m_globalDeviceIdApi->Shutdown();
  initialized.store(false);
  for (int index = 0; index < kServiceBucketCount; ++index) {
    zkwebtools::MutexLock indexLock(GetIndexLock(index));
    // A caller still in an exchange keeps its reference: its cancelled call is completed here,
    // since no update runs any more, and the object goes with the last reference.
    if (m_services[index] && m_services[index].use_count() > 1) {
      BaseServiceManager& service = *m_services[index];
      service.CancelAllRequests(1);
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      do {
        service.Update();
        if (service.GetRunningCount() == 0 && service.GetQueueLength() == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      } while (std::chrono::steady_clock::now() < limit);
    }
    m_services[index].reset();
    m_locatePending[index] = false;
  }
  m_globalDeviceId->Stop();
}

}  // namespace ostrum
