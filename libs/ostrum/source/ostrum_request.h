#pragma once

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A request of the request-object API: named JSON parameters, an operation code, the result code
// and one result of four kinds, and a completion. Copies share one reference-counted state, so the
// copy kept by a queued job or an HTTP call sees the caller's cancellation and fills the caller's
// results. The two callbacks and the list output belong to the handle and are copied with it.
namespace ostrum {

class OstrumRequest;

// (operation code, response text, result code, user data)
using Callback = void (*)(int32_t operationCode, const std::string& response, int32_t result, void* userData);
// The alert stream's callback: (kind, text, user pointer); the text lives only during the call.
using AlertCallback = void (*)(int32_t kind, std::string* text, void* userData);
// Receives a handle sharing the completed request.
using RequestCallback = void (*)(OstrumRequest request);

// One item of a list result: a copy of an answer element and the item type its operation chose.
class BaseJsonServiceResponse {
 public:
  BaseJsonServiceResponse() = default;
  explicit BaseJsonServiceResponse(const Json::Value& value, int32_t itemType = 0) : value(value), itemType(itemType) {}
  const Json::Value& GetValue() const { return value; }
  int32_t GetItemType() const { return itemType; }

  Json::Value value;
  int32_t itemType = 0;
};

class OstrumRequest {
 public:
  enum eResponseType : int32_t { kNone = 0, kList = 1, kRaw = 2, kText = 3, kInteger = 4 };
  static constexpr int32_t kDefaultPriority = 50;
  static constexpr int32_t kNoResultYet = -1000;
  static constexpr int32_t kWrongResultKind = -300;
  static constexpr int32_t kNoCallback = -301;

  OstrumRequest();
  OstrumRequest(const OstrumRequest& other);
  OstrumRequest& operator=(const OstrumRequest& other);
  ~OstrumRequest();

  // The named input parameter, created as null when missing.
  Json::Value& operator[](const std::string& name);
  Json::Value GetInputValue(const std::string& name) const;
  void SetAdditionalParams(const std::map<std::string, std::string>& params);
  void GetAdditionalParams(std::map<std::string, std::string>& out) const;

  // Exact JSON type checks: 0, or -22 with the request marked invalid for good and its code -22.
  int32_t ValidateMandatoryParam(const std::string& name, int type);
  int32_t ValidateOptionalParam(const std::string& name, int type);
  int IsValid() const;

  void SetOperationCode(int32_t code);
  int32_t GetOperationCode() const;
  void SetResponseCode(int32_t code);
  int32_t GetResponseCode() const;

  // Either setter makes the request asynchronous.
  void SetCallback(Callback callback, void* userData);
  void SetRequestCallback(RequestCallback callback, void* userData);
  void SetAsyncOperation(bool async);
  int IsAsyncOperation() const;
  void* GetUserData() const;
  void SetResponseListOutput(std::vector<BaseJsonServiceResponse>* out) { responseListOutput_ = out; }

  void SetResponse(const std::vector<BaseJsonServiceResponse>& list);
  void SetResponse(const void* data, const int32_t* size);
  void SetResponse(const std::string& text);
  void SetResponse(int32_t value);
  // 0, or -300 (out-arguments untouched) when the stored result is of another kind. The raw
  // form hands out the request's own buffer; the text form also reads a raw result whole.
  int32_t GetResponse(std::vector<BaseJsonServiceResponse>& out) const;
  int32_t GetResponse(const void** data, int32_t* size) const;
  int32_t GetResponse(std::string& out) const;
  int32_t GetResponse(int32_t& out) const;
  int32_t GetResponseType() const;
  // The access token the caller hands over with the request; operations that need one send it
  // instead of authorizing.
  std::string GetTolvekToken() const;
  void SetTolvekToken(const std::string& token);

  // Result code 606 and the cancelled flag; from any thread.
  void Cancel();
  int IsCancelled() const;
  int32_t GetPriority() const;
  // Reorders the request on its worker's queue (the client's operations keep 50).
  void SetPriority(int32_t priority);

  // Classic callback: (code, "", result, user data). Else the request callback gets a handle
  // sharing the state; a cancelled request delivers 606 either way. -301 without a callback.
  int32_t RunCallback();

  // The raw HTTP body of the call kept as a raw result when asked for.
  void SetKeepRawResponse(bool keep);
  bool WantsRawResponse() const;
  void StoreRawResponse(const std::string& body);

  // The id of the shared state, for the HTTP call's identifier.
  const void* GetBodyAddress() const { return state_; }
  int64_t GetSerial() const;

  // The alert stream's callback of the request form of the alert read (null after construction;
  // it has no user pointer of its own). Copied with the handle.
  AlertCallback alertCallback = nullptr;

 private:
  struct State;
  void Release();

  State* state_;
  RequestCallback requestCallback_ = nullptr;
  Callback callback_ = nullptr;
  std::vector<BaseJsonServiceResponse>* responseListOutput_ = nullptr;
};

}  // namespace ostrum
