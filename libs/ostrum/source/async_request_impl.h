#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

// One queued explicit-argument call: its operation code, its arguments by name, the caller's
// output targets and its completion.
namespace ostrum {

// (operation code, response text, result code, user data)
using Callback = void (*)(int32_t operationCode, const std::string& response, int32_t result, void* userData);

inline constexpr int32_t kResultNoOperation = -1996;

class AsyncRequestImpl {
 public:
  AsyncRequestImpl(int32_t operationCode, Callback callback, void* userData)
      : m_userData(userData), m_callback(callback), m_operationCode(operationCode), m_params(Json::objectValue) {}

  // Calls the callback, when there is one, with the current operation code.
  void InvokeCallback(const std::string& response, int32_t result) const {
    if (m_callback != nullptr) m_callback(m_operationCode, response, result, m_userData);
  }

  void* m_userData;
  Callback m_callback;
  int32_t m_operationCode;
  Json::Value m_params;
  void* m_responseList = nullptr;
  void* m_additionalParams = nullptr;
  Json::Value m_extra;
  void* m_target1 = nullptr;
  void* m_target2 = nullptr;
  void* m_target3 = nullptr;
  void* m_target4 = nullptr;
};

}  // namespace ostrum
