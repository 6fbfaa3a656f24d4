#pragma once

// The loopback online services (online_service.py) of the test binary, started on first use over
// the HTTP task layer's test PKI; and a pump that runs a service object's Update as the client's
// thread does.

#include <stdlib.h>

#include <atomic>
#include <string>
#include <thread>

#include "libs/ostrum/source/base_service_manager.h"
#include "libs/zkwebtools/json.h"
#include "libs/zkwebtools/tests/service_process.h"

namespace ostrum::testing {

class OnlineService {
 public:
  static OnlineService& Get() {
    static OnlineService* service = new OnlineService;
    return *service;
  }

  bool IsRunning() const { return tls_ != 0; }
  std::string CaBundle() const { return pki_ + "/ca.pem"; }
  uint32_t TlsPort() const { return tls_; }
  uint32_t PlainPort() const { return plain_; }
  // Base URLs as the locator hands them out (no scheme) and whole URLs.
  std::string Base() const { return "127.0.0.1:" + std::to_string(tls_); }
  std::string TlsUrl(const std::string& path) const { return "https://" + Base() + path; }

  void SetConfig(const std::string& json) { Command("config " + json); }
  void SetConfigHold(double seconds) { Command("confighold " + std::to_string(seconds)); }
  void SetLocate(const std::string& name, const std::string& text) { Command("locate " + name + " " + text); }
  zkwebtools::JsonReader Last() { return zkwebtools::JsonReader(Command("last")); }
  int Count() { return std::atoi(Command("count").c_str()); }
  // The next answers of the global device id service (a JSON list, see online_service.py).
  void SetGlobalIdAnswers(const std::string& json) { Command("gdid " + json); }
  int GlobalIdCount() { return std::atoi(Command("gdidcount").c_str()); }
  // The authentication service: scripted answers (a JSON list, see online_service.py), the log
  // of its requests, and the release of held answers.
  void SetAuthAnswers(const std::string& json) { Command("auth " + json); }
  Json::Value AuthLog() {
    Json::Value log;
    const std::string text = Command("authlog");
    zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &log, 64);
    return log;
  }
  void ClearAuth() { Command("authclear"); }
  int AuthCount(const std::string& path) { return std::atoi(Command("authcount " + path).c_str()); }
  void Release() { Command("release"); }
  // The storage and messaging services: scripted answers, the log of their requests (with
  // headers), forgetting everything they keep, and putting data or a profile into the storage.
  void SetStoreAnswers(const std::string& json) { Command("store " + json); }
  Json::Value StoreLog() {
    Json::Value log;
    const std::string text = Command("storelog");
    zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &log, 64);
    return log;
  }
  void ClearStore() { Command("storeclear"); }
  void StorePut(const std::string& json) { Command("storeput " + json); }
  void StoreToken(const std::string& token, const std::string& user) { Command("storetoken " + token + " " + user); }
  // The REST services (assets, leaderboards, feeds, alerts, transactions): scripted answers (a
  // JSON list, see online_service.py), their request log, stored assets and the alert stream.
  void SetServiceAnswers(const std::string& json) { Command("svc " + json); }
  Json::Value ServiceLog() { return JsonOf(Command("svclog")); }
  Json::Value LocateLog() { return JsonOf(Command("locatelog")); }
  void ClearServices() { Command("svcclear"); }
  // [{"etag": ..., "document": {"expiry": ..., ...}}, ...] in expiry order.
  void SetConfigTimeline(const std::string& json) { Command("configs " + json); }
  void SetAsset(const std::string& name, const std::string& text) { Command("asset " + name + " " + text); }
  // Sent in chunked encoding instead of with a Content-Length.
  void SetChunkedAsset(const std::string& name, const std::string& text) {
    Command("assetchunked " + name + " " + text);
  }
  void SetAssetBytes(const std::string& name, size_t count) {
    Command("assetbytes " + name + " " + std::to_string(count));
  }
  void SetAlerts(const std::string& json) { Command("alerts " + json); }
  void EndAlerts() { Command("alertsend"); }
  // Written into the held alert stream at once ("\\n" in the text stands for a line feed).
  void PushAlert(const std::string& text) { Command("alertpush " + text); }

 private:
  static Json::Value JsonOf(const std::string& text) {
    Json::Value value;
    zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &value, 64);
    return value;
  }

  OnlineService() {
    const std::string tests = KOVO_TEST_SOURCE_DIR;
    pki_ = zkwebtools::testing::SharedTestPki(tests + "/../../../zkwebtools/tests/make_pki.sh");
    if (pki_.empty()) return;
    if (!process_.Start(tests + "/online_service.py", {pki_})) return;
    zkwebtools::JsonReader ports(process_.GetFirstLine());
    ports["tls"].read(tls_);
    ports["plain"].read(plain_);
    setenv(kServiceCaBundleVariable, CaBundle().c_str(), 1);
  }

  std::string Command(const std::string& command) { return process_.Command(command); }

  std::string pki_;
  uint32_t tls_ = 0;
  uint32_t plain_ = 0;
  zkwebtools::testing::ServiceProcess process_;
};

// Runs Update of a service object on its own thread until destroyed.
class UpdatePump {
 public:
  explicit UpdatePump(BaseServiceManager& service) : thread_([this, &service] {
    while (!stop_.load()) {
      service.Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }) {}
  ~UpdatePump() {
    stop_.store(true);
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace ostrum::testing
