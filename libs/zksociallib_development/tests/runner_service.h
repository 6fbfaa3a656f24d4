#pragma once

// The runner tests' loopback service (runner_service.py), started on first use over a test PKI
// that the HTTP task layer's make_pki.sh makes with openssl.

#include <string>

#include "libs/zkwebtools/json.h"
#include "libs/zkwebtools/tests/service_process.h"

namespace sociallib::testing {

class RunnerService {
 public:
  static RunnerService& Get() {
    static RunnerService* service = new RunnerService;
    return *service;
  }

  bool IsRunning() const { return m_plain != 0; }
  std::string CaBundle() const { return m_pki + "/ca.pem"; }
  // Where the service wrote the pictures it serves under /pic/<name> (as <name>.png).
  std::string PicturesFolder() const { return m_pki.substr(0, m_pki.rfind('/')) + "/pics"; }
  std::string Url(const std::string& listener, const std::string& path) const {
    const char* scheme = listener == "plain" ? "http" : "https";
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(Port(listener)) + path;
  }
  uint32_t Port(const std::string& name) const {
    uint32_t port = 0;
    zkwebtools::JsonReader(m_ports)[name].read(port);
    return port;
  }
  void Release() { Command("release"); }
  // The requests as they arrived: [{"method", "path", "body"}].
  zkwebtools::JsonReader Log() { return zkwebtools::JsonReader(Command("log")); }

 private:
  RunnerService() {
    const std::string folder = zkwebtools::testing::MakeTemporaryFolder("/tmp/zksociallib-runner-XXXXXX");
    if (folder.empty()) return;
    m_pki = folder + "/pki";
    if (!zkwebtools::testing::MakeTestPki(KOVO_MAKE_PKI, m_pki)) return;
    if (!m_process.Start(std::string(KOVO_TEST_SOURCE_DIR) + "/runner_service.py", {m_pki})) return;
    m_ports = m_process.GetFirstLine();
    m_plain = Port("plain");
  }

  std::string Command(const char* command) { return m_process.Command(command); }

  std::string m_pki;
  std::string m_ports;
  uint32_t m_plain = 0;
  zkwebtools::testing::ServiceProcess m_process;
};

}  // namespace sociallib::testing
