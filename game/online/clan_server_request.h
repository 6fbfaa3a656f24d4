#pragma once

// One call of a named clan server method through the game portal: the parameters travel as the
// Base64 of their compact JSON text, the reply comes back as one call of a plain completion on the
// game thread with (success, result, message, user data).

#include <json/value.h>

#include <string>

#include "game/online/game_portal_request.h"

namespace kovo::online {

using ClanServerCallback = void (*)(bool success, const Json::Value& result, const std::string& message,
                                    void* userData);

class ClanServerRequest;

// Where clan requests go: the game portal through the process's task pool; tests install their
// own to answer calls by hand. Forget drops every unanswered request whose user data is the object.
class ClanRequestSink {
 public:
  virtual ~ClanRequestSink() = default;
  // Takes ownership.
  virtual void Send(ClanServerRequest* request) = 0;
  virtual void Forget(const void* userData) = 0;

  // The installed sink; the portal's when none was installed.
  static ClanRequestSink& Get();
  // Null: back to the portal's.
  static void Install(ClanRequestSink* sink);
};

class ClanServerRequest : public GamePortalRequest {
 public:
  static constexpr const char* kPath = "server/clan/0.1.1/ClanServer.wsgi";
  static constexpr const char* kProtocolVersion = "0.1.1";

  ClanServerRequest(const std::string& method, const Json::Value& parameters, ClanServerCallback callback,
                    void* userData);
  // For callers that write their parameter text themselves.
  ClanServerRequest(const std::string& method, const std::string& parametersText, ClanServerCallback callback,
                    void* userData);

  // Builds the portal request (method = Base64 text, "version", "dataCenter" when known).
  // False when no data center is known: the request then ends with -1 and an empty body.
  bool Prepare();
  void OnResponse() override;
  // Turns a result code and body into the completion's call; runs it once.
  void Complete(int32_t resultCode, const std::string& body);

  const std::string& GetMethod() const { return method_; }
  const std::string& GetParametersText() const { return parametersText_; }
  void* GetCallbackData() const { return callbackData_; }
  bool IsCompleted() const { return completed_; }

  // Sends a call through the installed sink; its user data (for Forget) is the callback's.
  static void Send(const std::string& method, const Json::Value& parameters, ClanServerCallback callback,
                   void* userData);
  static void Send(const std::string& method, const std::string& parametersText, ClanServerCallback callback,
                   void* userData);

 private:
  std::string method_;
  std::string parametersText_;
  ClanServerCallback callback_;
  void* callbackData_;
  bool completed_ = false;
};

}  // namespace kovo::online
