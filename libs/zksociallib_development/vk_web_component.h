#pragma once

// The receiver of the web request runner's answers: the VK network's web component. The base
// routes an answer to OnSuccess or OnFailure; the VK components (vk_zk_social_lib.h) override
// those to read it.

#include <cstdint>
#include <string>

namespace sociallib {

class VKWebComponent {
 public:
  virtual ~VKWebComponent() = default;
  // The answer of request `id`; "606" with success false means the request was cancelled.
  virtual void OnUpdateResponse(int32_t id, const std::string& response, bool success);
  virtual int OnSuccess(int32_t code, const std::string& text);
  // Ends the running request through the core's OnRequestFailure.
  virtual int OnFailure(int32_t code, const std::string& text);

  // Queues a GET of url ("?" and data appended when data is not empty) with the answer going to
  // component; 0 and the running request failed when the runner still waits for an answer.
  int SendRequest(int32_t code, VKWebComponent* component, const std::string& url, const std::string& data);
  // Fails the request the running call serves with the text (result type 1, status 4).
  static void SetRequestError(const std::string& text);
};

// True when the answer is a JSON object with an "error" member: the service's failure answer.
bool IsVKErrorAnswer(const std::string& text);

}  // namespace sociallib
