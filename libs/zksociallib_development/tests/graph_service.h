#pragma once

// The Facebook tests' loopback Graph service (graph_service.py), started on first use over a test
// PKI that the HTTP task layer's make_pki.sh makes with openssl.

#include <json/json.h>

#include <string>

#include "libs/zkwebtools/json.h"
#include "libs/zkwebtools/tests/service_process.h"

namespace sociallib::testing {

// The loopback Graph service (graph_service.py) over the test PKI, started once.
class GraphService {
 public:
  static GraphService& Get() {
    static GraphService* service = new GraphService;
    return *service;
  }
  bool IsRunning() const { return m_port != 0; }
  std::string CaBundle() const { return m_pki + "/ca.pem"; }
  std::string Host() const { return "https://127.0.0.1:" + std::to_string(m_port); }
  void Set(const std::string& key, const std::string& value) {
    m_process.Command("set " + key + " " + (value.empty() ? "-" : value));
  }
  Json::Value Log() {
    Json::Value log;
    const std::string line = m_process.Command("log");
    zkwebtools::ParseJsonText(line.data(), line.data() + line.size(), &log, 64);
    return log;
  }

 private:
  GraphService() {
    const std::string folder = zkwebtools::testing::MakeTemporaryFolder("/tmp/zksociallib-graph-XXXXXX");
    if (folder.empty()) return;
    m_pki = folder + "/pki";
    if (!zkwebtools::testing::MakeTestPki(KOVO_MAKE_PKI, m_pki, true)) return;
    if (!m_process.Start(std::string(KOVO_TEST_SOURCE_DIR) + "/graph_service.py", {m_pki})) return;
    const std::string& line = m_process.GetFirstLine();
    Json::Value ports;
    if (zkwebtools::ParseJsonText(line.data(), line.data() + line.size(), &ports, 4) && ports["port"].isUInt()) {
      m_port = ports["port"].asUInt();
    }
  }

  std::string m_pki;
  uint32_t m_port = 0;
  zkwebtools::testing::ServiceProcess m_process;
};

}  // namespace sociallib::testing
