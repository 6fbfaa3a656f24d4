#pragma once

// The online layer's loopback services (online_layer_service.py), started once per test binary
// over the HTTP task layer's test PKI; the settings are pointed at them.

#include <stdlib.h>

#include <string>

#include "libs/ostrum/source/base_service_manager.h"
#include "libs/zkwebtools/json.h"
#include "libs/zkwebtools/tests/service_process.h"

// The folder of the online layer's test scripts; test binaries of other folders name it.
#ifndef KOVO_ONLINE_TESTS_DIR
#define KOVO_ONLINE_TESTS_DIR KOVO_TEST_SOURCE_DIR
#endif

namespace kovo::online::testing {

class OnlineLayerService {
 public:
  static OnlineLayerService& Get() {
    static OnlineLayerService* service = new OnlineLayerService;
    return *service;
  }

  bool IsRunning() const { return tls_ != 0 && plain_ != 0; }
  uint32_t PlainPort() const { return plain_; }
  uint32_t TlsPort() const { return tls_; }
  std::string CaBundle() const { return pki_ + "/ca.pem"; }

  void SetDataCenterAnswers(const std::string& json) { Command("dc " + json); }
  void SetPortalAnswers(const std::string& json) { Command("portal " + json); }
  void SetPromotionAnswers(const std::string& json) { Command("promo " + json); }
  // The clan server's scripted answers by method (see online_layer_service.py).
  void SetClanAnswers(const std::string& json) { Command("clan " + json); }
  void Clear() { Command("clear"); }
  Json::Value ClanLog() {
    const std::string text = Command("clanlog");
    Json::Value log;
    zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &log, 32);
    return log;
  }
  Json::Value Log() {
    const std::string text = Command("log");
    Json::Value log;
    zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &log, 16);
    return log;
  }

 private:
  OnlineLayerService() {
    const std::string tests = KOVO_ONLINE_TESTS_DIR;
    pki_ = zkwebtools::testing::SharedTestPki(tests + "/../../../libs/zkwebtools/tests/make_pki.sh");
    if (pki_.empty()) return;
    if (!process_.Start(tests + "/online_layer_service.py", {pki_})) return;
    const std::string& ports = process_.GetFirstLine();
    Json::Value value;
    if (zkwebtools::ParseJsonText(ports.data(), ports.data() + ports.size(), &value, 4) && value.isObject()) {
      plain_ = value["plain"].asUInt();
      tls_ = value["tls"].asUInt();
    }
    setenv(ostrum::kServiceCaBundleVariable, CaBundle().c_str(), 1);
  }

  std::string Command(const std::string& command) { return process_.Command(command); }

  std::string pki_;
  uint32_t plain_ = 0;
  uint32_t tls_ = 0;
  zkwebtools::testing::ServiceProcess process_;
};

}  // namespace kovo::online::testing
