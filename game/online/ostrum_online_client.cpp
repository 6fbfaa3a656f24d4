#include "game/online/ostrum_online_client.h"

#include <cstdlib>

#include "libs/ostrum/source/OstrumImplementation/ostrum_kesslin.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_lyrra.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_sendra.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_tolvek.h"
#include "libs/ostrum/source/device_identifiers.h"
#include "libs/ostrum/source/device_info.h"
#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/secure_storage_manager.h"
#include "libs/ostrum/source/tessary.h"
#include "libs/ostrum/source/tolvek.h"

namespace kovo::online {

namespace {

constexpr uint32_t kGameNumericId = 86042;

// The answer of one asynchronous call, freed when it has run.
void RunAnswer(int32_t operationCode, const std::string& response, int32_t result, void* userData) {
  (void)operationCode;
  (void)response;
  auto* answer = static_cast<OnlineClientLink::Answer*>(userData);
  if (*answer) (*answer)(result);
  delete answer;
}

void IgnoreAnswer(int32_t, const std::string&, int32_t, void*) {}

// A body the client allocated on the C heap, copied out and freed.
void TakeBody(char* body, int32_t size, std::string& out) {
  if (body != nullptr && size > 0) out.assign(body, static_cast<size_t>(size));
  std::free(body);
}

}  // namespace

std::string OstrumOnlineClient::GetDeviceCountry() {
  ostrum::DeviceInfo info;
  ostrum::GetDeviceInfo(info);
  return info.country;
}

std::string OstrumOnlineClient::GetDeviceModel() {
  ostrum::DeviceInfo info;
  ostrum::GetDeviceInfo(info);
  return info.model;
}

void OstrumOnlineClient::Initialize(const std::string& clientId, const std::string& dataCenter,
                                    const std::string& country, Answer answer) {
  auto* pending = new Answer(std::move(answer));
  // The client answers every queued start once, also one on a client another user (the save
  // manager) started already or is just starting: a check here beforehand could not know whether
  // that start ends meanwhile.
  const int32_t result = ostrum::Ostrum::GetInstance()->Initialize(clientId, dataCenter, country, nullptr, 1,
                                                                   &RunAnswer, pending);
  // Refused before anything was queued: no answer will come.
  if (result != 0) RunAnswer(0, std::string(), result, pending);
}

int32_t OstrumOnlineClient::AuthorizeAnonymous(const std::string& scope, const std::string& language,
                                               const std::string& country, Answer answer) {
  auto* pending = new Answer(std::move(answer));
  const int32_t result = ostrum::Ostrum::GetInstance()->GetTolvekApi().Authorize(scope, kAnonymousAccount, language,
                                                                                 country, true, &RunAnswer, pending);
  if (result != 0) delete pending;
  return result;
}

std::string OstrumOnlineClient::GetVersionStatus() {
  std::shared_ptr<ostrum::Tessary> locator = ostrum::Ostrum::GetInstance()->GetTessary();
  return locator != nullptr ? locator->GetStatus() : std::string("Info Unavailable");
}

std::string OstrumOnlineClient::GetAccessToken(int32_t accountType) {
  return ostrum::Ostrum::GetInstance()->GetTolvekToken(accountType);
}

int32_t OstrumOnlineClient::GetServiceUrl(const std::string& name, std::string& out) {
  return ostrum::Ostrum::GetInstance()->GetServiceUrl(name, &out, 0, nullptr, nullptr);
}

int32_t OstrumOnlineClient::GetRefreshToken(int32_t accountType, std::string& out) {
  std::shared_ptr<ostrum::Tolvek> tolvek = ostrum::Ostrum::GetInstance()->GetTolvekApi().GetTolvek();
  return tolvek != nullptr ? tolvek->GetRefreshToken(accountType, out) : -1;
}

int32_t OstrumOnlineClient::RefreshToken(const std::string& refreshToken, const std::string& scope) {
  std::string answer;
  return ostrum::Ostrum::GetInstance()->GetTolvekApi().RefreshToken(answer, "refresh_token", refreshToken, scope,
                                                                    false, nullptr, nullptr);
}

int32_t OstrumOnlineClient::Authorize(const std::string& scope, int32_t accountType) {
  return ostrum::Ostrum::GetInstance()->GetTolvekApi().Authorize(scope, accountType, false, nullptr, nullptr);
}

void OstrumOnlineClient::ForgetToken(int32_t accountType) {
  std::shared_ptr<ostrum::Tolvek> tolvek = ostrum::Ostrum::GetInstance()->GetTolvekApi().GetTolvek();
  if (tolvek != nullptr) tolvek->InvalidateToken(accountType);
}

int32_t OstrumOnlineClient::AuthorizeWithLanguage(const std::string& scope, int32_t accountType,
                                                  const std::string& language) {
  return ostrum::Ostrum::GetInstance()->GetTolvekApi().Authorize(scope, accountType, language, std::string(), false,
                                                                 nullptr, nullptr);
}

int32_t OstrumOnlineClient::GetAsset(const std::string& name, std::string& out) {
  char* body = nullptr;
  int32_t size = 0;
  const int32_t result =
      ostrum::Ostrum::GetInstance()->GetLyrraApi().GetAsset(name, &body, &size, -1, -1, false, nullptr, nullptr);
  TakeBody(body, size, out);
  return result;
}

int32_t OstrumOnlineClient::SendMessage(int32_t accountType, int32_t transport, const std::string& userName,
                                        int32_t credentialType, const std::string& payload) {
  return ostrum::Ostrum::GetInstance()->GetKesslinApi().SendMessageToUser(
      accountType, transport, userName, credentialType, std::string(), 0, nullptr, payload.data(),
      static_cast<int32_t>(payload.size()), 0, 0, nullptr, nullptr);
}

void OstrumOnlineClient::SetSecureValue(const char* name, const std::string& value) {
  if (ostrum::SecureStorageManager* storage = ostrum::SecureStorageManager::GetInstance()) {
    storage->SetValue(name, value.c_str());
  }
}

void OstrumOnlineClient::RegisterPushEndpoint(int32_t accountType, const std::string& pushToken) {
  ostrum::Ostrum::GetInstance()->GetKesslinApi().RegisterEndpoint(accountType, pushToken, 1, 1, &IgnoreAnswer,
                                                                  nullptr);
}

zkwebtools::ZkWebTools& OstrumOnlineClient::GetWebTools() { return ostrum::Ostrum::GetZkWebTools(); }

bool OstrumOnlineClient::IsClientInitialized() { return ostrum::Ostrum::IsInitialized() == 1; }

int32_t OstrumOnlineClient::GetFeeds(int32_t accountType, const std::string& year, const std::string& month,
                                     const std::string& day, std::string& out) {
  char* body = nullptr;
  int32_t size = 0;
  const int32_t result = ostrum::Ostrum::GetInstance()->GetSendraApi().GetFeeds(
      accountType, &body, &size, year, month, day, 0, 0, "EN", kGameNumericId, false, nullptr, nullptr);
  TakeBody(body, size, out);
  return result;
}

}  // namespace kovo::online
