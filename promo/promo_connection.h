#pragma once

// The promotion classes' URL connections: a GET or POST with its body, headers and time-out run on
// a connection of the HTTP task layer (its TLS verification, redirect and size rules), whose
// outcome reaches the caller on the main thread, in the frame after it happens: a pump posted to
// the main thread's queue (PostToMainThread) delivers it, and so does any earlier call of
// PumpPromoConnections.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace promo {

inline constexpr uint32_t kMaxTextAnswerBytes = 64u << 10;  // redirect, news and reward answers
inline constexpr uint32_t kMaxPageBytes = 2u << 20;         // a page

struct PromoRequest {
  std::string url;
  bool post = false;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  int timeoutSeconds = 15;
  uint32_t maxBytes = kMaxTextAnswerBytes;
};

struct PromoResponse {
  bool failed = false;     // no answer: no connection, time-out, a body beyond the bound
  int32_t error = 0;       // the task layer's error when failed
  int status = 0;          // the HTTP status of an answer
  std::string etag;        // the ETag header, empty when none
  std::string data;
};

using PromoCallback = std::function<void(const PromoResponse& response)>;

class PromoConnection {
 public:
  // Starts the request (main thread); the callback runs from a later pump (also for a request
  // that could not start). The id names it for Cancel.
  static int Start(const PromoRequest& request, PromoCallback callback);
  // Drops the request; its callback never runs.
  static void Cancel(int id);
  static bool IsRunning(int id);
  // Delivers the outcomes of finished requests; main thread, once a frame.
  static void PumpPromoConnections();
  // Requests not yet delivered.
  static size_t GetPendingCount();
  // Drops every request (no callback runs) and ends the web tools with their worker; the next
  // Start begins again. Runs by itself when the process exits.
  static void Shutdown();
};

}  // namespace promo
