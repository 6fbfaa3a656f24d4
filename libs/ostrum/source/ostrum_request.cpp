#include "libs/ostrum/source/ostrum_request.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace ostrum {
namespace {
std::atomic<int64_t> nextSerial{1};
}

// The shared state. The recursive mutex guards the count and every field: cancellation comes
// from any thread while a worker stores the result.
struct OstrumRequest::State {
  ~State() { std::free(rawData); }

  mutable std::recursive_mutex mutex;
  int32_t refCount = 1;
  std::atomic<bool> cancelled{false};
  int32_t priority = kDefaultPriority;
  bool valid = true;
  int32_t responseType = kNone;
  int64_t serial = nextSerial.fetch_add(1);
  bool keepRaw = false;

  Json::Value params;
  std::map<std::string, std::string> additionalParams;
  int32_t responseCode = kNoResultYet;
  std::string tolvekToken;
  int32_t operationCode = 0;
  bool asyncOperation = false;
  void* userData = nullptr;
  void* rawData = nullptr;
  int32_t rawSize = 0;
  int32_t responseInt = 0;
  std::string responseText;
  std::vector<BaseJsonServiceResponse> responseList;
};

#define OSTRUM_LOCKED std::lock_guard<std::recursive_mutex> lock(state_->mutex)

OstrumRequest::OstrumRequest() : state_(new State) {}

OstrumRequest::OstrumRequest(const OstrumRequest& other) {
  std::lock_guard<std::recursive_mutex> lock(other.state_->mutex);
  state_ = other.state_;
  requestCallback_ = other.requestCallback_;
  callback_ = other.callback_;
  responseListOutput_ = other.responseListOutput_;
  alertCallback = other.alertCallback;
  ++state_->refCount;
}

OstrumRequest& OstrumRequest::operator=(const OstrumRequest& other) {
  if (this == &other) return *this;
  Release();
  std::lock_guard<std::recursive_mutex> lock(other.state_->mutex);
  state_ = other.state_;
  requestCallback_ = other.requestCallback_;
  callback_ = other.callback_;
  responseListOutput_ = other.responseListOutput_;
  alertCallback = other.alertCallback;
  ++state_->refCount;
  return *this;
}

OstrumRequest::~OstrumRequest() { Release(); }

void OstrumRequest::Release() {
  if (state_ == nullptr) return;
  bool last = false;
  {
    OSTRUM_LOCKED;
    if (state_->refCount > 0) last = --state_->refCount == 0;
  }
  if (last) delete state_;
  state_ = nullptr;
}

Json::Value& OstrumRequest::operator[](const std::string& name) {
  OSTRUM_LOCKED;
  return state_->params[name];
}

Json::Value OstrumRequest::GetInputValue(const std::string& name) const {
  OSTRUM_LOCKED;
  if (!state_->params.isObject()) return Json::Value();
  const Json::Value* value = state_->params.find(name.data(), name.data() + name.size());
  return value != nullptr ? *value : Json::Value();
}

void OstrumRequest::SetAdditionalParams(const std::map<std::string, std::string>& params) {
  OSTRUM_LOCKED;
  state_->additionalParams = params;
}

void OstrumRequest::GetAdditionalParams(std::map<std::string, std::string>& out) const {
  OSTRUM_LOCKED;
  out = state_->additionalParams;
}

int32_t OstrumRequest::ValidateMandatoryParam(const std::string& name, int type) {
  const Json::Value value = GetInputValue(name);
  if (!value.isNull() && value.type() == type) return 0;
  OSTRUM_LOCKED;
  state_->valid = false;
  state_->responseCode = -22;
  return -22;
}

int32_t OstrumRequest::ValidateOptionalParam(const std::string& name, int type) {
  const Json::Value value = GetInputValue(name);
  if (value.isNull() || value.type() == type) return 0;
  OSTRUM_LOCKED;
  state_->valid = false;
  state_->responseCode = -22;
  return -22;
}

int OstrumRequest::IsValid() const {
  OSTRUM_LOCKED;
  return state_->valid ? 1 : 0;
}

void OstrumRequest::SetOperationCode(int32_t code) {
  OSTRUM_LOCKED;
  state_->operationCode = code;
}

int32_t OstrumRequest::GetOperationCode() const {
  OSTRUM_LOCKED;
  return state_->operationCode;
}

void OstrumRequest::SetResponseCode(int32_t code) {
  OSTRUM_LOCKED;
  state_->responseCode = code;
}

int32_t OstrumRequest::GetResponseCode() const {
  OSTRUM_LOCKED;
  return state_->responseCode;
}

void OstrumRequest::SetCallback(Callback callback, void* userData) {
  OSTRUM_LOCKED;
  state_->asyncOperation = true;
  callback_ = callback;
  state_->userData = userData;
}

void OstrumRequest::SetRequestCallback(RequestCallback callback, void* userData) {
  OSTRUM_LOCKED;
  state_->asyncOperation = true;
  requestCallback_ = callback;
  state_->userData = userData;
}

void OstrumRequest::SetAsyncOperation(bool async) {
  OSTRUM_LOCKED;
  state_->asyncOperation = async;
}

int OstrumRequest::IsAsyncOperation() const {
  OSTRUM_LOCKED;
  return state_->asyncOperation ? 1 : 0;
}

void* OstrumRequest::GetUserData() const {
  OSTRUM_LOCKED;
  return state_->userData;
}

void OstrumRequest::SetResponse(const std::vector<BaseJsonServiceResponse>& list) {
  if (responseListOutput_ != nullptr) *responseListOutput_ = list;
  OSTRUM_LOCKED;
  state_->responseType = kList;
  state_->responseList = list;
}

void OstrumRequest::SetResponse(const void* data, const int32_t* size) {
  const int32_t bytes = size != nullptr && *size > 0 && data != nullptr ? *size : 0;
  void* copy = nullptr;
  if (bytes > 0) {
    copy = std::malloc(static_cast<size_t>(bytes));
    if (copy != nullptr) std::memcpy(copy, data, static_cast<size_t>(bytes));
  }
  OSTRUM_LOCKED;
  state_->responseType = kRaw;
  std::free(state_->rawData);
  state_->rawData = copy;
  state_->rawSize = copy != nullptr ? bytes : 0;
}

void OstrumRequest::SetResponse(const std::string& text) {
  OSTRUM_LOCKED;
  state_->responseType = kText;
  state_->responseText = text;
}

void OstrumRequest::SetResponse(int32_t value) {
  OSTRUM_LOCKED;
  state_->responseType = kInteger;
  state_->responseInt = value;
}

int32_t OstrumRequest::GetResponse(std::vector<BaseJsonServiceResponse>& out) const {
  OSTRUM_LOCKED;
  if (state_->responseType != kList) return kWrongResultKind;
  out = state_->responseList;
  return 0;
}

int32_t OstrumRequest::GetResponse(const void** data, int32_t* size) const {
  OSTRUM_LOCKED;
  if (state_->responseType != kRaw) return kWrongResultKind;
  if (data != nullptr) *data = state_->rawData;
  if (size != nullptr) *size = state_->rawSize;
  return 0;
}

int32_t OstrumRequest::GetResponse(std::string& out) const {
  OSTRUM_LOCKED;
  if (state_->responseType == kText) {
    out = state_->responseText;
    return 0;
  }
  if (state_->responseType == kRaw) {
    out.assign(static_cast<const char*>(state_->rawData), static_cast<size_t>(state_->rawSize));
    return 0;
  }
  return kWrongResultKind;
}

int32_t OstrumRequest::GetResponse(int32_t& out) const {
  OSTRUM_LOCKED;
  if (state_->responseType != kInteger) return kWrongResultKind;
  out = state_->responseInt;
  return 0;
}

int32_t OstrumRequest::GetResponseType() const {
  OSTRUM_LOCKED;
  return state_->responseType;
}

std::string OstrumRequest::GetTolvekToken() const {
  OSTRUM_LOCKED;
  return state_->tolvekToken;
}

void OstrumRequest::SetTolvekToken(const std::string& token) {
  OSTRUM_LOCKED;
  state_->tolvekToken = token;
}

void OstrumRequest::Cancel() {
  OSTRUM_LOCKED;
  state_->responseCode = 606;
  state_->cancelled.store(true);
}

int OstrumRequest::IsCancelled() const { return state_->cancelled.load() ? 1 : 0; }

int32_t OstrumRequest::GetPriority() const {
  OSTRUM_LOCKED;
  return state_->priority;
}

void OstrumRequest::SetPriority(int32_t priority) {
  OSTRUM_LOCKED;
  state_->priority = priority;
}

int32_t OstrumRequest::RunCallback() {
  int32_t operationCode;
  int32_t responseCode;
  void* userData;
  {
    OSTRUM_LOCKED;
    // A result stored after a cancellation does not replace the cancellation's 606.
    if (state_->cancelled.load()) state_->responseCode = 606;
    if (callback_ == nullptr && state_->cancelled.load()) state_->cancelled.store(false);
    operationCode = state_->operationCode;
    responseCode = state_->responseCode;
    userData = state_->userData;
  }
  if (callback_ != nullptr) {
    callback_(operationCode, std::string(), responseCode, userData);
    return 0;
  }
  if (requestCallback_ == nullptr) return kNoCallback;
  requestCallback_(OstrumRequest(*this));
  return 0;
}

void OstrumRequest::SetKeepRawResponse(bool keep) {
  OSTRUM_LOCKED;
  state_->keepRaw = keep;
}

bool OstrumRequest::WantsRawResponse() const {
  OSTRUM_LOCKED;
  return state_->keepRaw;
}

void OstrumRequest::StoreRawResponse(const std::string& body) {
  const int32_t size = static_cast<int32_t>(body.size());
  if (WantsRawResponse()) SetResponse(body.data(), &size);
}

int64_t OstrumRequest::GetSerial() const { return state_->serial; }

#undef OSTRUM_LOCKED

}  // namespace ostrum
