#pragma once

// The Twitter and VK tests' loopback service (social_service.py), started on first use over the
// test PKI that the HTTP task layer's make_pki.sh makes with openssl.

#include <string>

#include "libs/zkwebtools/json.h"
#include "libs/zkwebtools/tests/service_process.h"

namespace sociallib::testing {

class SocialService {
 public:
  static SocialService& Get() {
    static SocialService* service = new SocialService;
    return *service;
  }

  bool IsRunning() const { return m_port != 0; }
  std::string CaBundle() const { return m_pki + "/ca.pem"; }
  std::string Host() const { return "127.0.0.1:" + std::to_string(m_port); }
  // [{"method", "path", "query": {name: [values]}, "headers", "body", ...}]
  zkwebtools::JsonReader Log() { return zkwebtools::JsonReader(Command("log")); }
  void SetMode(const std::string& mode) { Command(("mode " + mode).c_str()); }
  // Lets every held request answer.
  void Release() { Command("release"); }

 private:
  SocialService() {
    const std::string folder = zkwebtools::testing::MakeTemporaryFolder("/tmp/zksociallib-social-XXXXXX");
    if (folder.empty()) return;
    m_pki = folder + "/pki";
    if (!zkwebtools::testing::MakeTestPki(KOVO_MAKE_PKI, m_pki, true)) return;
    if (!m_process.Start(std::string(KOVO_TEST_SOURCE_DIR) + "/social_service.py", {m_pki})) return;
    zkwebtools::JsonReader(m_process.GetFirstLine())["port"].read(m_port);
  }

  std::string Command(const char* command) { return m_process.Command(command); }

  std::string m_pki;
  uint32_t m_port = 0;
  zkwebtools::testing::ServiceProcess m_process;
};

}  // namespace sociallib::testing
