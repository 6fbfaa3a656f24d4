/*
 * Carries a clan call to the portal and its answer back into the caller's callback. The static
 * Send functions create the request on the heap and give it to the current sink; the portal sink
 * fills in the parameters with Prepare and starts it. The answer arrives in OnResponse, which
 * passes code and body to Complete, where they become either a failure with a prefixed text or a
 * result with a message. The request keeps the user data as a raw pointer, so an object that goes
 * away first has to be dropped through Forget.
 */
#include "game/online/clan_server_request.h"

#include "game/online/clan_json.h"
#include "game/online/online_settings.h"
#include "game/online/task_thread.h"
#include "libs/zkwebtools/json.h"

namespace kovo::online {

namespace {

constexpr const char* kServerError = "Server Error: ";
constexpr const char* kClanServerError = "Clan Server Error: ";
constexpr const char* kParseError = "Client Parse Error: ";

class PortalClanSink : public ClanRequestSink {
 public:
  // Prepare's answer is not a condition for starting: a request without a data center is started
  // too, so that it still ends in a callback.
  void Send(ClanServerRequest* request) override {
    request->Prepare();
    GamePortalRequest::Start(request);
  }
  void Forget(const void* userData) override { TaskThread::Get().RemoveCallbacksFor(userData); }
};

ClanRequestSink* installedSink = nullptr;

// Any other element, numbers included, gives an empty text.
std::string MessageText(const Json::Value& element) {
  if (element.isString()) return element.asString();
  if (element.isBool()) return element.asBool() ? "true" : "false";
  return std::string();
}

}  // namespace

ClanRequestSink& ClanRequestSink::Get() {
  static PortalClanSink portal;
  return installedSink != nullptr ? *installedSink : portal;
}

void ClanRequestSink::Install(ClanRequestSink* sink) { installedSink = sink; }

ClanServerRequest::ClanServerRequest(const std::string& method, const Json::Value& parameters,
                                     ClanServerCallback callback, void* userData)
    : ClanServerRequest(method, zkwebtools::CompactJson(parameters), callback, userData) {}

ClanServerRequest::ClanServerRequest(const std::string& method, const std::string& parametersText,
                                     ClanServerCallback callback, void* userData)
    : method_(method), parametersText_(parametersText), callback_(callback), callbackData_(userData) {
  // The base request gets the callback's own pointer, because Forget looks requests up by it.
  SetUserData(userData);
}

bool ClanServerRequest::Prepare() {
  Parameters parameters;
  parameters.emplace_back(method_, clan::Base64Encode(parametersText_));
  parameters.emplace_back("version", kProtocolVersion);
  GamePortalSource* source = GetSource();
  const char* dataCenter = source != nullptr ? source->GetDataCenter() : nullptr;
  if (dataCenter != nullptr) parameters.emplace_back("dataCenter", dataCenter);
  return GamePortalRequest::Send(method_, kPath, 1, parameters);
}

void ClanServerRequest::OnResponse() {
  GamePortalRequest::OnResponse();
  Complete(GetResultCode(), GetBody());
}

void ClanServerRequest::Complete(int32_t resultCode, const std::string& body) {
  if (completed_) return;
  // Set before the callback runs, so a second completion, even one made from inside the callback,
  // ends at the check above.
  completed_ = true;
  if (callback_ == nullptr) return;
  // Failures carry the number 0, not null, so a callback has to look at success first.
  const Json::Value failure(0);
  if (resultCode != 200) {
    callback_(false, failure, kServerError + body, callbackData_);
    return;
  }
  // A body over the cap is not decoded at all.
  if (body.size() > GetOnlineSettings().clanReplyLimit) {
    callback_(false, failure, kParseError, callbackData_);
    return;
  }
  const std::string decoded = clan::Base64Decode(body);
  Json::Value root;
  if (!clan::ParseBounded(decoded, root)) {
    callback_(false, failure, kParseError + decoded, callbackData_);
    return;
  }
  // A bare string is a refusal by the server: "Full" becomes "Clan Server Error: Full".
  if (root.isString()) {
    callback_(false, failure, kClanServerError + root.asString(), callbackData_);
    return;
  }
  if (!root.isArray()) {
    callback_(false, failure, kParseError + decoded, callbackData_);
    return;
  }
  // Both elements are optional: [] succeeds with null and an empty message, [5, "ok"] gives 5 and
  // "ok", and later elements are ignored.
  const Json::Value result = root.size() > 0 ? root[0u] : Json::Value();
  const std::string message = root.size() > 1 ? MessageText(root[1u]) : std::string();
  callback_(true, result, message, callbackData_);
}

void ClanServerRequest::Send(const std::string& method, const Json::Value& parameters, ClanServerCallback callback,
                             void* userData) {
  ClanRequestSink::Get().Send(new ClanServerRequest(method, parameters, callback, userData));
}

void ClanServerRequest::Send(const std::string& method, const std::string& parametersText,
                             ClanServerCallback callback, void* userData) {
  ClanRequestSink::Get().Send(new ClanServerRequest(method, parametersText, callback, userData));
}

}  // namespace kovo::online
