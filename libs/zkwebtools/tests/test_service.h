#pragma once

// The loopback test service (test_service.py) of one test binary, started on first use: plain
// HTTP and one TLS listener per certificate of the test PKI, which make_pki.sh makes with openssl.

#include <string>

#include "libs/zkwebtools/json.h"
#include "libs/zkwebtools/tests/service_process.h"

namespace zkwebtools::testing {

class TestService {
 public:
  static TestService& Get() {
    static TestService* service = new TestService;
    return *service;
  }

  bool IsRunning() const { return plain_ != 0; }
  const std::string& GetPkiFolder() const { return pki_; }
  std::string CaBundle() const { return pki_ + "/ca.pem"; }
  std::string PlainUrl(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(plain_) + path; }
  // The TLS listener of that certificate ("server", "unrelated", "otherhost", "expired").
  std::string TlsUrl(const std::string& cert, const std::string& path, const char* host = "127.0.0.1") const {
    return std::string("https://") + host + ":" + std::to_string(Port(cert)) + path;
  }
  uint32_t Port(const std::string& name) const {
    JsonReader reader(ports_);
    uint32_t port = 0;
    reader[name].read(port);
    return port;
  }

  // The last request as it arrived at the service.
  JsonReader Last() { return JsonReader(process_.Command("last")); }

 private:
  TestService() {
    const std::string folder = MakeTemporaryFolder("/tmp/zkwebtools-test-XXXXXX");
    if (folder.empty()) return;
    pki_ = folder + "/pki";
    if (!MakeTestPki(std::string(KOVO_TEST_SOURCE_DIR) + "/make_pki.sh", pki_)) return;
    if (!process_.Start(std::string(KOVO_TEST_SOURCE_DIR) + "/test_service.py", {pki_})) return;
    ports_ = process_.GetFirstLine();
    plain_ = Port("plain");
  }

  std::string pki_;
  std::string ports_;
  uint32_t plain_ = 0;
  ServiceProcess process_;
};

}  // namespace zkwebtools::testing
