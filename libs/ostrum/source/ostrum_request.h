#pragma once

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <string>

#include "libs/zkwebtools/thread.h"

// A request of the request-object API: named JSON parameters, an operation code, the result code
// and result, and a completion. Copies share one reference-counted body, so a copy kept by a
// queued job or an HTTP call sees the caller's cancellation and fills the caller's results.
namespace ostrum {

class OstrumRequest;
using RequestCallback = std::function<void(const OstrumRequest&)>;
// (operation code, result text, result code, user data)
using PlainCallback = void (*)(int32_t, const std::string&, int32_t, void*);

class OstrumRequest {
 public:
  static constexpr int32_t kDefaultPriority = 50;
  static constexpr int32_t kResultNone = 0;
  static constexpr int32_t kResultText = 3;
  static constexpr int32_t kResultInteger = 4;

  OstrumRequest();
  OstrumRequest(const OstrumRequest& other);
  OstrumRequest& operator=(const OstrumRequest& other);
  ~OstrumRequest();

  // The named input parameter, created as null when missing.
  Json::Value& operator[](const std::string& name);
  Json::Value GetParameter(const std::string& name) const;

  void SetOperationCode(int32_t code);
  int32_t GetOperationCode() const;
  void SetResponseCode(int32_t code);
  int32_t GetResponseCode() const;
  void SetResponse(const std::string& text);
  void SetResponse(int32_t value);
  std::string GetResponseText() const;
  int32_t GetResponseInteger() const;
  int32_t GetResultKind() const;

  // Checks a parameter's JSON type: 0, or -22 with the request marked invalid and its code -22.
  int32_t ValidateMandatoryParam(const std::string& name, Json::ValueType type);
  int32_t ValidateOptionalParam(const std::string& name, Json::ValueType type);
  int IsValid() const;

  // The completion queues the request when the caller asks for it.
  void SetCallback(RequestCallback callback, bool queued);
  void SetPlainCallback(PlainCallback callback, void* userData, bool queued);
  int IsAsyncOperation() const;
  void ClearAsync();
  // Plain callback: (code, "", result, data); else a cancelled request's code becomes 606 and the
  // request callback gets a copy; -301 without a callback.
  int32_t TriggerCallback();

  // Result code 606 and the cancelled flag.
  void Cancel();
  bool IsCancelled() const;

  // The raw HTTP body of the call is kept as the response text when asked for.
  void SetKeepRawResponse(bool keep);
  bool WantsRawResponse() const;
  void StoreRawResponse(const std::string& text);

  void SetPriority(int32_t priority);
  int32_t GetPriority() const;
  // The id of the shared body, for the HTTP call's identifier.
  const void* GetBodyAddress() const { return body_; }
  int64_t GetSerial() const;

 private:
  struct Body;
  void Drop();
  Body* body_;
};

}  // namespace ostrum
