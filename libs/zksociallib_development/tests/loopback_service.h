#pragma once

// A python loopback service of the network clients' tests, started over its own test PKI (the
// HTTP task layer's make_pki.sh): the script gets the PKI folder and the extra arguments, prints
// one JSON line (its port), then answers "log" on stdin with the requests it received.

#include <string>
#include <vector>

#include "libs/zkwebtools/json.h"
#include "libs/zkwebtools/tests/service_process.h"

namespace sociallib::testing {

class LoopbackService {
 public:
  LoopbackService(const std::string& script, const std::vector<std::string>& arguments) {
    const std::string folder = zkwebtools::testing::MakeTemporaryFolder("/tmp/zksociallib-loopback-XXXXXX");
    if (folder.empty()) return;
    m_pki = folder + "/pki";
    if (!zkwebtools::testing::MakeTestPki(KOVO_MAKE_PKI, m_pki, true)) return;
    std::vector<std::string> all = {m_pki};
    all.insert(all.end(), arguments.begin(), arguments.end());
    if (!m_process.Start(std::string(KOVO_TEST_SOURCE_DIR) + "/" + script, all)) return;
    zkwebtools::JsonReader(m_process.GetFirstLine())["port"].read(m_port);
  }

  bool IsRunning() const { return m_port != 0; }
  std::string CaBundle() const { return m_pki + "/ca.pem"; }
  std::string Url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(m_port) + path; }
  zkwebtools::JsonReader Log() { return zkwebtools::JsonReader(Command("log")); }

 private:
  std::string Command(const char* command) { return m_process.Command(command); }

  std::string m_pki;
  uint32_t m_port = 0;
  zkwebtools::testing::ServiceProcess m_process;
};

}  // namespace sociallib::testing
