#pragma once

// Steps shared by the request-object and explicit forms of the storage and messaging APIs: the
// client check, parameter validation in table order, queuing, and reading parameters back.

#include <json/json.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "libs/ostrum/source/async_request_impl.h"
#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/service_thread_pool.h"

namespace ostrum::steps {

struct Param {
  const char* name;
  Json::ValueType type;
  bool mandatory;
};

inline Ostrum& Client() { return *Ostrum::GetInstance(); }
inline bool Initialized() { return Ostrum::IsInitialized() == 1; }

inline int32_t Store(OstrumRequest& request, int32_t result) {
  request.SetResponseCode(result);
  return result;
}

// Client check and validation in order: true (with the result) when the form must stop.
inline bool CheckRequest(OstrumRequest& request, std::initializer_list<Param> params, int32_t& result) {
  if (!Initialized()) {
    result = Store(request, kErrorNotInitialized);
    return true;
  }
  for (const Param& param : params) {
    if (param.mandatory) {
      request.ValidateMandatoryParam(param.name, param.type);
    } else {
      request.ValidateOptionalParam(param.name, param.type);
    }
  }
  if (request.IsValid() == 0) {
    result = request.GetResponseCode();
    return true;
  }
  return false;
}

// A request marked asynchronous goes to its worker: true with the queue's result.
inline bool QueueRequest(OstrumRequest& request, int32_t operationCode, int32_t& result) {
  if (request.IsAsyncOperation() != 1) return false;
  request.SetOperationCode(operationCode);
  result = Client().AddAsyncRequest(request);
  return true;
}

inline bool Present(const OstrumRequest& request, const char* name) { return !request.GetInputValue(name).isNull(); }

inline std::string Text(const OstrumRequest& request, const char* name) {
  const Json::Value value = request.GetInputValue(name);
  return value.isString() ? value.asString() : std::string();
}

inline int32_t Int(const OstrumRequest& request, const char* name, int32_t absent = 0) {
  const Json::Value value = request.GetInputValue(name);
  return value.isInt() ? value.asInt() : absent;
}

inline bool Flag(const OstrumRequest& request, const char* name) {
  const Json::Value value = request.GetInputValue(name);
  return value.isBool() && value.asBool();
}

inline AsyncRequestImpl* NewCall(int32_t operationCode, Callback callback, void* userData) {
  return new AsyncRequestImpl(operationCode, callback, userData);
}

inline int32_t QueueCall(AsyncRequestImpl* call) { return ServiceThreadPool::GetInstance()->AddAsyncRequest(call); }

}  // namespace ostrum::steps
