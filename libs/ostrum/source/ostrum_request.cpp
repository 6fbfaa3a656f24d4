#include "libs/ostrum/source/ostrum_request.h"

#include <atomic>

namespace ostrum {
namespace {
std::atomic<int64_t> nextSerial{1};
}

struct OstrumRequest::Body {
  mutable zkwebtools::Mutex lock;
  int32_t references = 1;
  int64_t serial = nextSerial.fetch_add(1);
  Json::Value parameters{Json::objectValue};
  int32_t operationCode = 0;
  int32_t responseCode = 0;
  int32_t resultKind = kResultNone;
  std::string responseText;
  int32_t responseInteger = 0;
  bool valid = true;
  bool async = false;
  bool cancelled = false;
  bool keepRaw = false;
  int32_t priority = kDefaultPriority;
  RequestCallback callback;
  PlainCallback plainCallback = nullptr;
  void* userData = nullptr;
};

OstrumRequest::OstrumRequest() : body_(new Body) {}

OstrumRequest::OstrumRequest(const OstrumRequest& other) : body_(other.body_) {
  zkwebtools::MutexLock lock(body_->lock);
  ++body_->references;
}

OstrumRequest& OstrumRequest::operator=(const OstrumRequest& other) {
  if (body_ == other.body_) return *this;
  {
    zkwebtools::MutexLock lock(other.body_->lock);
    ++other.body_->references;
  }
  Drop();
  body_ = other.body_;
  return *this;
}

OstrumRequest::~OstrumRequest() { Drop(); }

void OstrumRequest::Drop() {
  bool last;
  {
    zkwebtools::MutexLock lock(body_->lock);
    last = --body_->references == 0;
  }
  if (last) delete body_;
}

Json::Value& OstrumRequest::operator[](const std::string& name) {
  zkwebtools::MutexLock lock(body_->lock);
  return body_->parameters[name];
}

Json::Value OstrumRequest::GetParameter(const std::string& name) const {
  zkwebtools::MutexLock lock(body_->lock);
  return body_->parameters.isMember(name) ? body_->parameters[name] : Json::Value();
}

#define OSTRUM_LOCKED(expression)          \
  zkwebtools::MutexLock lock(body_->lock); \
  expression

void OstrumRequest::SetOperationCode(int32_t code) { OSTRUM_LOCKED(body_->operationCode = code;) }
int32_t OstrumRequest::GetOperationCode() const { OSTRUM_LOCKED(return body_->operationCode;) }
void OstrumRequest::SetResponseCode(int32_t code) { OSTRUM_LOCKED(body_->responseCode = code;) }
int32_t OstrumRequest::GetResponseCode() const { OSTRUM_LOCKED(return body_->responseCode;) }
void OstrumRequest::SetResponse(const std::string& text) {
  OSTRUM_LOCKED(body_->responseText = text; body_->resultKind = kResultText;)
}
void OstrumRequest::SetResponse(int32_t value) {
  OSTRUM_LOCKED(body_->responseInteger = value; body_->resultKind = kResultInteger;)
}
std::string OstrumRequest::GetResponseText() const { OSTRUM_LOCKED(return body_->responseText;) }
int32_t OstrumRequest::GetResponseInteger() const { OSTRUM_LOCKED(return body_->responseInteger;) }
int32_t OstrumRequest::GetResultKind() const { OSTRUM_LOCKED(return body_->resultKind;) }
int OstrumRequest::IsValid() const { OSTRUM_LOCKED(return body_->valid ? 1 : 0;) }
int OstrumRequest::IsAsyncOperation() const { OSTRUM_LOCKED(return body_->async ? 1 : 0;) }
void OstrumRequest::ClearAsync() { OSTRUM_LOCKED(body_->async = false;) }
bool OstrumRequest::IsCancelled() const { OSTRUM_LOCKED(return body_->cancelled;) }
void OstrumRequest::Cancel() { OSTRUM_LOCKED(body_->cancelled = true; body_->responseCode = 606;) }
void OstrumRequest::SetKeepRawResponse(bool keep) { OSTRUM_LOCKED(body_->keepRaw = keep;) }
bool OstrumRequest::WantsRawResponse() const { OSTRUM_LOCKED(return body_->keepRaw;) }
void OstrumRequest::StoreRawResponse(const std::string& text) {
  OSTRUM_LOCKED(if (body_->keepRaw) body_->responseText = text;)
}
void OstrumRequest::SetPriority(int32_t priority) { OSTRUM_LOCKED(body_->priority = priority;) }
int32_t OstrumRequest::GetPriority() const { OSTRUM_LOCKED(return body_->priority;) }
int64_t OstrumRequest::GetSerial() const { return body_->serial; }

#undef OSTRUM_LOCKED

namespace {

bool HasType(const Json::Value& value, Json::ValueType type) {
  switch (type) {
    case Json::intValue:
      return value.isInt();
    case Json::uintValue:
      return value.isUInt();
    case Json::realValue:
      return value.isNumeric();
    case Json::stringValue:
      return value.isString();
    case Json::booleanValue:
      return value.isBool();
    case Json::arrayValue:
      return value.isArray();
    case Json::objectValue:
      return value.isObject();
    default:
      return value.isNull();
  }
}

}  // namespace

int32_t OstrumRequest::ValidateMandatoryParam(const std::string& name, Json::ValueType type) {
  zkwebtools::MutexLock lock(body_->lock);
  if (body_->parameters.isMember(name) && HasType(body_->parameters[name], type)) return 0;
  body_->valid = false;
  body_->responseCode = -22;
  return -22;
}

int32_t OstrumRequest::ValidateOptionalParam(const std::string& name, Json::ValueType type) {
  zkwebtools::MutexLock lock(body_->lock);
  if (!body_->parameters.isMember(name) || body_->parameters[name].isNull() || HasType(body_->parameters[name], type)) {
    return 0;
  }
  body_->valid = false;
  body_->responseCode = -22;
  return -22;
}

void OstrumRequest::SetCallback(RequestCallback callback, bool queued) {
  zkwebtools::MutexLock lock(body_->lock);
  body_->callback = std::move(callback);
  body_->async = queued && body_->callback != nullptr;
}

void OstrumRequest::SetPlainCallback(PlainCallback callback, void* userData, bool queued) {
  zkwebtools::MutexLock lock(body_->lock);
  body_->plainCallback = callback;
  body_->userData = userData;
  body_->async = queued && callback != nullptr;
}

int32_t OstrumRequest::TriggerCallback() {
  PlainCallback plain;
  void* userData;
  RequestCallback callback;
  int32_t code;
  int32_t result;
  {
    zkwebtools::MutexLock lock(body_->lock);
    plain = body_->plainCallback;
    userData = body_->userData;
    callback = body_->callback;
    code = body_->operationCode;
    if (plain == nullptr && body_->cancelled) body_->responseCode = 606;
    result = body_->responseCode;
  }
  if (plain != nullptr) {
    plain(code, std::string(), result, userData);
    return 0;
  }
  if (!callback) return -301;
  callback(OstrumRequest(*this));
  return 0;
}

}  // namespace ostrum
