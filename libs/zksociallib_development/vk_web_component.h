#pragma once

// The receiver of the web request runner's answers: the VK network's web component.

#include <cstdint>
#include <string>

namespace sociallib {

class VKWebComponent {
 public:
  virtual ~VKWebComponent() = default;
  // The answer of request `id`; "606" with success false means the request was cancelled.
  virtual void OnUpdateResponse(int32_t id, const std::string& response, bool success) = 0;
};

}  // namespace sociallib
