#include "libs/zkotv3/src/ostrum_online_client.h"

#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/secure_storage_manager.h"

namespace zkotv3 {
namespace {

// What travels with a request as its user data until its completion.
struct PendingLookup {
  LookupDone done;
  uint64_t ticket;
};

void OnRequestDone(ostrum::OstrumRequest request) {
  auto* pending = static_cast<PendingLookup*>(request.GetUserData());
  if (pending == nullptr) return;
  LookupAnswer answer;
  answer.operation = request.GetOperationCode();
  answer.responseCode = request.GetResponseCode();
  answer.responseType = request.GetResponseType();
  if (answer.responseType == LookupAnswer::kTypeText) {
    answer.readResult = request.GetResponse(answer.text);
  } else if (answer.responseType == LookupAnswer::kTypeInteger) {
    int32_t number = 0;
    answer.readResult = request.GetResponse(number);
    answer.number = static_cast<uint32_t>(number);
  }
  pending->done(pending->ticket, answer);
  delete pending;
}

// Starts a request built by fill; the pending record is freed at once when the start fails.
template <class Start>
int StartRequest(ostrum::OstrumRequest& request, LookupDone done, uint64_t ticket, Start start) {
  auto* pending = new PendingLookup{done, ticket};
  request.SetRequestCallback(OnRequestDone, pending);
  const int result = start(request);
  if (result != 0) delete pending;
  return result;
}

}  // namespace

bool OstrumOnlineClient::IsInitialized() { return ostrum::Ostrum::IsInitialized() == 1; }

int OstrumOnlineClient::GetCredentialDetails(int accountType, int detail, std::string& out) {
  if (!IsInitialized()) return ostrum::kErrorNotInitialized;
  return ostrum::Ostrum::GetInstance()->GetCredentialDetails(accountType, detail, out);
}

int OstrumOnlineClient::GetAccessToken(int accountType, std::string& out) {
  if (!IsInitialized()) return ostrum::kErrorNotInitialized;
  const std::string token = ostrum::Ostrum::GetInstance()->GetTolvekToken(accountType);
  if (token.empty()) return ostrum::kErrorNotLoggedIn;
  out = token;
  return 0;
}

int OstrumOnlineClient::GetDeviceIdentifier(std::string& out) {
  if (!IsInitialized()) return ostrum::kErrorNoGlobalId;
  return ostrum::Ostrum::GetInstance()->GetGlobalDeviceIdentifier(out);
}

std::string OstrumOnlineClient::GetPersistentValue(const std::string& key) {
  return ostrum::SecureStorageManager::GetInstance()->GetValue(key.c_str());
}

int OstrumOnlineClient::SetPersistentValue(const std::string& key, const std::string& value) {
  return ostrum::SecureStorageManager::GetInstance()->SetValue(key.c_str(), value.c_str());
}

int OstrumOnlineClient::RequestServerTime(LookupDone done, uint64_t ticket) {
  ostrum::Ostrum* client = ostrum::Ostrum::GetInstance();
  ++client->m_usageCount;
  ostrum::OstrumRequest request;
  const int result = StartRequest(request, done, ticket,
                                  [client](ostrum::OstrumRequest& started) { return client->GetServerTimeStamp(started); });
  if (client->m_usageCount.fetch_sub(1) <= 0) client->m_usageCount = 0;
  return result;
}

int OstrumOnlineClient::RequestServiceUrl(const std::string& serviceName, LookupDone done, uint64_t ticket) {
  ostrum::Ostrum* client = ostrum::Ostrum::GetInstance();
  ++client->m_usageCount;
  ostrum::OstrumRequest request;
  request["serviceName"] = serviceName;
  const int result = StartRequest(request, done, ticket,
                                  [client](ostrum::OstrumRequest& started) { return client->GetServiceUrl(started); });
  if (client->m_usageCount.fetch_sub(1) <= 0) client->m_usageCount = 0;
  return result;
}

int OstrumOnlineClient::RequestAuthorization(int accountType, const std::string& scope, LookupDone done,
                                             uint64_t ticket) {
  ostrum::Ostrum* client = ostrum::Ostrum::GetInstance();
  ++client->m_usageCount;
  ostrum::OstrumRequest request;
  request["accountType"] = accountType;
  request["scope"] = scope;
  const int result = StartRequest(request, done, ticket,
                                  [client](ostrum::OstrumRequest& started) { return client->Authorize(started); });
  if (client->m_usageCount.fetch_sub(1) <= 0) client->m_usageCount = 0;
  return result;
}

}  // namespace zkotv3
