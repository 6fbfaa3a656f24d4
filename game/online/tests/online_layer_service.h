#pragma once

// The online layer's loopback services (online_layer_service.py), started once per test binary
// over the HTTP task layer's test PKI; the settings are pointed at them.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "libs/ostrum/source/base_service_manager.h"
#include "libs/zkwebtools/json.h"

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
    char folder[] = "/tmp/kovo-online-service-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    pki_ = std::string(folder) + "/pki";
    const std::string tests = KOVO_TEST_SOURCE_DIR;
    const std::string make = "'" + tests + "/../../../libs/zkwebtools/tests/make_pki.sh' '" + pki_ + "'";
    if (std::system(make.c_str()) != 0) return;
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(toChild[0], 0);
      dup2(fromChild[1], 1);
      close(toChild[1]);
      close(fromChild[0]);
      const std::string script = tests + "/online_layer_service.py";
      execlp("python3", "python3", script.c_str(), pki_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    in_ = fdopen(toChild[1], "w");
    out_ = fdopen(fromChild[0], "r");
    const std::string ports = ReadLine();
    Json::Value value;
    if (zkwebtools::ParseJsonText(ports.data(), ports.data() + ports.size(), &value, 4) && value.isObject()) {
      plain_ = value["plain"].asUInt();
      tls_ = value["tls"].asUInt();
    }
    setenv(ostrum::kServiceCaBundleVariable, CaBundle().c_str(), 1);
  }

  std::string ReadLine() {
    std::string line;
    if (out_ == nullptr) return line;
    int c;
    while ((c = std::fgetc(out_)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    return line;
  }

  std::string Command(const std::string& command) {
    if (in_ == nullptr) return std::string();
    std::fprintf(in_, "%s\n", command.c_str());
    std::fflush(in_);
    return ReadLine();
  }

  std::string pki_;
  uint32_t plain_ = 0;
  uint32_t tls_ = 0;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

}  // namespace kovo::online::testing
