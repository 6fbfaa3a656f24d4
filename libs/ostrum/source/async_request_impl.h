#pragma once

#include <json/json.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "libs/ostrum/source/ostrum_request.h"

// One queued explicit-argument call: its operation code, its arguments by name, the caller's
// output locations and its completion. What the pointers point to stays the caller's and must
// live until the callback has run.
namespace ostrum {

inline constexpr int32_t kResultNoOperation = -1996;

class AsyncRequestImpl {
 public:
  AsyncRequestImpl(int32_t operationCode, Callback callback, void* userData)
      : userData(userData), callback(callback), operationCode(operationCode) {}

  // Calls the callback, when there is one, with the current operation code.
  void InvokeCallback(const std::string& response, const int32_t& result) const {
    if (callback != nullptr) callback(operationCode, response, result, userData);
  }

  void* userData;
  Callback callback;
  int32_t operationCode;
  Json::Value params;
  std::vector<BaseJsonServiceResponse>* responseListOutput = nullptr;
  std::map<std::string, std::string>* additionalParamsInput = nullptr;
  // An output location of the caller (a text, data) or a parameter record, by operation.
  void* firstPointer = nullptr;
  // A second one (a size output, for instance).
  void* secondPointer = nullptr;
  // The alert stream's callback and its user pointer (queued alert reads).
  void* alertCallback = nullptr;
  void* alertUserData = nullptr;
};

}  // namespace ostrum
