#include "libs/ostrum/source/global_device_id.h"

#include "libs/ostrum/source/locator_texts.h"
#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/ostrum_log.h"

namespace ostrum {
namespace {

constexpr char kHttps[] = "https://";
constexpr uint64_t kShutdownLimitMs = 5000;

// The members of each operation's row, mandatory and optional.
struct Row {
  int32_t code;
  std::vector<const char*> mandatory;
  std::vector<const char*> optional;
};

const std::vector<const char*> kIdentifierTexts = {gdid::kIdfv, gdid::kIdfa,   gdid::kAid,  gdid::kMac, gdid::kMacw32,
                                                   gdid::kHdidfv, gdid::kImei, gdid::kUdid, gdid::kSn};

const Row& RowOf(int32_t code) {
  static const Row rows[] = {
      {kOperationAssignGlobalId, {gdid::kDeviceType, gdid::kDeviceVersion, gdid::kSourceVersion}, kIdentifierTexts},
      {kOperationUpdateDeviceId,
       {gdid::kGlobalDeviceId, gdid::kDeviceType, gdid::kDeviceVersion, gdid::kSourceVersion},
       kIdentifierTexts},
      {kOperationGetDeviceId,
       {gdid::kDeviceType, gdid::kDeviceVersion, gdid::kGlobalDeviceId, gdid::kDeviceIdType, gdid::kSourceVersion},
       {}},
      {kOperationGetGlobalId, {gdid::kDeviceType, gdid::kDeviceVersion, gdid::kSourceVersion}, kIdentifierTexts},
  };
  return rows[code - kOperationAssignGlobalId];
}

std::string* Field(GlobalIdTexts& texts, const std::string& name) {
  struct Named {
    const char* name;
    std::string GlobalIdTexts::*field;
  };
  static const Named fields[] = {
      {gdid::kSourceVersion, &GlobalIdTexts::source_version}, {gdid::kGlobalDeviceId, &GlobalIdTexts::global_device_id},
      {gdid::kDeviceType, &GlobalIdTexts::device_type},       {gdid::kDeviceVersion, &GlobalIdTexts::device_version},
      {gdid::kDeviceIdType, &GlobalIdTexts::device_id_type},  {gdid::kIdfv, &GlobalIdTexts::idfv},
      {gdid::kIdfa, &GlobalIdTexts::idfa},                    {gdid::kAid, &GlobalIdTexts::aid},
      {gdid::kMac, &GlobalIdTexts::mac},                      {gdid::kMacw32, &GlobalIdTexts::macw32},
      {gdid::kHdidfv, &GlobalIdTexts::hdidfv},                {gdid::kImei, &GlobalIdTexts::imei},
      {gdid::kUdid, &GlobalIdTexts::udid},                    {gdid::kSn, &GlobalIdTexts::sn},
  };
  for (const Named& named : fields) {
    if (name == named.name) return &(texts.*named.field);
  }
  return nullptr;
}

uint64_t MonotonicMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

std::string MakeGlobalIdEndpoint(const std::string& located) {
  std::string host = located;
  if (host.compare(0, sizeof kHttps - 1, kHttps) == 0) host.erase(0, sizeof kHttps - 1);
  if (!IsAcceptableServiceBase(host)) return std::string();
  return kHttps + host;
}

int32_t ReadGlobalIdAnswer(const std::string& body, std::string& id) {
  std::vector<BaseJsonServiceResponse> items;
  int32_t result = BaseServiceManager::ParseJsonResponse(body.data(), static_cast<uint32_t>(body.size()), items, 0);
  if (result != 0) return result;
  if (items.empty()) return kErrorNoItem;
  const Json::Value& first = items.front().GetValue();
  static constexpr char kMember[] = "gdid";
  const Json::Value* found = first.isObject() ? first.find(kMember, kMember + sizeof kMember - 1) : nullptr;
  if (found == nullptr || !found->isString()) return OstrumRequest::kWrongResultKind;
  id = found->asString();
  return 0;
}

// ---- The HTTP layer

GlobalDeviceID::GlobalDeviceID(const std::string& endpoint, const std::string& clientId)
    : BaseServiceManager("globalDeviceID", clientId, GetConcurrencyLimit()), clientId_(clientId) {
  SetServerUrl(endpoint);
}

std::string GlobalDeviceID::MakeQuery(int32_t operationCode, const GlobalIdTexts& texts) const {
  std::string query;
  AppendEncodedParams(query, "cid=", clientId_);
  AppendEncodedParams(query, "&source=Ostrum_", texts.source_version);
  std::vector<const char*> names;
  switch (operationCode) {
    case kOperationUpdateDeviceId:
      names = {gdid::kGlobalDeviceId, gdid::kDeviceType, gdid::kDeviceVersion};
      break;
    case kOperationGetDeviceId:
      names = {gdid::kDeviceType, gdid::kDeviceVersion, gdid::kGlobalDeviceId, gdid::kDeviceIdType};
      break;
    default:
      names = {gdid::kDeviceType, gdid::kDeviceVersion};
      break;
  }
  if (operationCode != kOperationGetDeviceId) names.insert(names.end(), kIdentifierTexts.begin(), kIdentifierTexts.end());
  GlobalIdTexts copy = texts;
  for (const char* name : names) AppendEncodedParams(query, std::string("&") + name + "=", *Field(copy, name));
  return query;
}

int32_t GlobalDeviceID::Exchange(int32_t operationCode, const char* path, const GlobalIdTexts& texts,
                                 std::string& body, const OstrumRequest* request,
                                 const std::map<std::string, std::string>* headers) {
  auto* record = new ServiceRequest(request);
  record->operationCode = operationCode;
  record->method = ServiceRequest::kGet;
  record->path = path;
  record->query = MakeQuery(operationCode, texts);
  if (headers != nullptr) record->requestHeaders = *headers;
  body.clear();
  const int32_t result = SendCompleteRequest(record, body);
  // Diagnostics name the operation and its result, never the identifiers.
  Log(kLogInfo, "global device id %d %s: %d", operationCode, path, result);
  return result;
}

int32_t GlobalDeviceID::AssignGlobalId(const GlobalIdTexts& texts, std::string& body, const OstrumRequest* request,
                                       const std::map<std::string, std::string>& headers) {
  return Exchange(kOperationAssignGlobalId, "/assign_global_id", texts, body, request, &headers);
}

int32_t GlobalDeviceID::UpdateDeviceId(const GlobalIdTexts& texts, std::string& body, const OstrumRequest* request) {
  return Exchange(kOperationUpdateDeviceId, "/update_device_id", texts, body, request, nullptr);
}

int32_t GlobalDeviceID::GetDeviceId(const GlobalIdTexts& texts, std::string& body, const OstrumRequest* request) {
  return Exchange(kOperationGetDeviceId, "/get_device_id", texts, body, request, nullptr);
}

int32_t GlobalDeviceID::GetGlobalId(const GlobalIdTexts& texts, std::string& body, const OstrumRequest* request,
                                    const std::map<std::string, std::string>& headers) {
  return Exchange(kOperationGetGlobalId, "/get_global_id", texts, body, request, &headers);
}

// ---- The API object

int32_t Ostrum_GlobalDeviceID::Initialize(const std::string& clientId) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  clientId_ = clientId;
  Ostrum* client = Ostrum::GetInstance();
  std::string located;
  const int32_t result = client->GetTessaryApi().GetCachedServiceUrl(kGlobalIdServiceKey, located);
  if (result != 0) return result;
  const std::string endpoint = MakeGlobalIdEndpoint(located);
  if (endpoint.empty()) {
    Log(kLogMajor, "%s", "the global device id endpoint is not an https address; not used");
    return kErrorNotFound;
  }
  service_ = std::make_shared<GlobalDeviceID>(endpoint, clientId);
  started_ = true;
  return 0;
}

void Ostrum_GlobalDeviceID::Shutdown() {
  std::shared_ptr<GlobalDeviceID> service;
  {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    service = std::move(service_);
    started_ = false;
  }
  if (!service) return;
  // A caller waiting in an exchange wakes with 606 once its cancelled connection completes; it
  // holds its own reference, so the layer lives until it returns.
  service->CancelAllRequests(1);
  const uint64_t limit = MonotonicMs() + kShutdownLimitMs;
  do {
    service->Update();
    if (service->GetRunningCount() == 0 && service->GetQueueLength() == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (MonotonicMs() < limit);
}

void Ostrum_GlobalDeviceID::Update() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (service_) service_->Update();
}

void Ostrum_GlobalDeviceID::CancelAllRequests(int32_t mode) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (!started_ || !service_) return;
  if (mode == 1) ServiceThreadPool::GetInstance()->CancelRequests(kGlobalIdRange);
  service_->CancelAllRequests(mode);
}

std::shared_ptr<GlobalDeviceID> Ostrum_GlobalDeviceID::GetService() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return service_;
}

int Ostrum_GlobalDeviceID::IsStarted() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return started_ ? 1 : 0;
}

int32_t Ostrum_GlobalDeviceID::AssignGlobalId(OstrumRequest& request) { return Run(request, kOperationAssignGlobalId); }
int32_t Ostrum_GlobalDeviceID::UpdateDeviceId(OstrumRequest& request) { return Run(request, kOperationUpdateDeviceId); }
int32_t Ostrum_GlobalDeviceID::GetDeviceId(OstrumRequest& request) { return Run(request, kOperationGetDeviceId); }
int32_t Ostrum_GlobalDeviceID::GetGlobalId(OstrumRequest& request) { return Run(request, kOperationGetGlobalId); }

int32_t Ostrum_GlobalDeviceID::Run(OstrumRequest& request, int32_t operationCode) {
  if (!Ostrum::IsInitialized()) return kErrorNotInitialized;
  const Row& row = RowOf(operationCode);
  for (const char* name : row.mandatory) request.ValidateMandatoryParam(name, Json::stringValue);
  for (const char* name : row.optional) request.ValidateOptionalParam(name, Json::stringValue);
  if (request.IsValid() == 0) return request.GetResponseCode();
  if (request.IsAsyncOperation() != 0) {
    request.SetOperationCode(operationCode);
    return Ostrum::GetInstance()->AddAsyncRequest(request);
  }
  // The layer stays alive for the whole exchange, even when Shutdown drops it meanwhile.
  const std::shared_ptr<GlobalDeviceID> service = GetService();
  if (!service) {
    request.SetResponseCode(kErrorNotLocated);
    return kErrorNotLocated;
  }
  GlobalIdTexts texts;
  for (const auto* names : {&row.mandatory, &row.optional}) {
    for (const char* name : *names) {
      const Json::Value value = request.GetInputValue(name);
      if (value.isString()) *Field(texts, name) = value.asString();
    }
  }
  const std::map<std::string, std::string> headers = {{"X-ZK-mimetype", "json"}};
  std::string body;
  int32_t result = 0;
  switch (operationCode) {
    case kOperationAssignGlobalId:
      result = service->AssignGlobalId(texts, body, &request, headers);
      break;
    case kOperationUpdateDeviceId:
      result = service->UpdateDeviceId(texts, body, &request);
      break;
    case kOperationGetDeviceId:
      result = service->GetDeviceId(texts, body, &request);
      break;
    default:
      result = service->GetGlobalId(texts, body, &request, headers);
      break;
  }
  std::string text = body;
  if (operationCode == kOperationAssignGlobalId || operationCode == kOperationGetGlobalId) {
    text.clear();
    if (result == 0) result = ReadGlobalIdAnswer(body, text);
  }
  request.SetResponseCode(result);
  request.SetResponse(text);
  return result;
}

}  // namespace ostrum
