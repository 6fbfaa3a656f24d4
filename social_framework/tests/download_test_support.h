#pragma once

// The download tests' loopback service (download_test_service.py), started once per test binary
// through the shared service-process helper with its own copy of the test PKI, and a recorder of
// download callbacks.

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "libs/zkwebtools/json.h"
#include "libs/zkwebtools/tests/service_process.h"
#include "social_framework/download_service.h"

namespace socialframework::testing {

class DownloadTestService {
 public:
  static constexpr uint32_t kBodyCap = 64 * 1024;

  static DownloadTestService& Get() {
    static DownloadTestService* service = new DownloadTestService;
    return *service;
  }

  bool IsRunning() const { return plain_ != 0; }
  std::string CaBundle() const { return folder_ + "/pki/ca.pem"; }
  std::string SentinelPath() const { return folder_ + "/sentinel"; }
  std::string PlainUrl(const std::string& path) const { return Url("http", plain_, path); }
  std::string TlsUrl(const std::string& path) const { return Url("https", tls_, path); }
  std::string OtherCaUrl(const std::string& path) const { return Url("https", otherCa_, path); }
  // A service started from outside is not talked to.
  std::string Command(const std::string& command) { return process_.Command(command); }
  // [method, path, event] in arrival order.
  std::vector<std::vector<std::string>> Log() {
    zkwebtools::JsonReader reader(Command("log"));
    std::vector<std::vector<std::string>> entries;
    for (uint32_t i = 0; reader[i].IsValid(); ++i) {
      std::vector<std::string> entry(3);
      for (uint32_t j = 0; j < 3; ++j) reader[i][j].read(entry[j]);
      entries.push_back(entry);
    }
    return entries;
  }

 private:
  DownloadTestService() {
    // A service started from outside (the outside check): its ports and its PKI's folder.
    if (const char* ports = std::getenv("SF_DOWNLOAD_SERVICE_PORTS")) {
      const char* folder = std::getenv("SF_DOWNLOAD_SERVICE_FOLDER");
      folder_ = folder != nullptr ? folder : "";
      ReadPorts(ports);
      return;
    }
    folder_ = zkwebtools::testing::MakeTemporaryFolder("/tmp/sf-download-test-XXXXXX");
    if (folder_.empty()) return;
    FILE* sentinel = std::fopen(SentinelPath().c_str(), "wb");
    if (sentinel == nullptr) return;
    std::fputs("SENTINEL-BYTES", sentinel);
    std::fclose(sentinel);
    const std::string makePki = std::string(KOVO_TEST_SOURCE_DIR) + "/../../libs/zkwebtools/tests/make_pki.sh";
    if (!zkwebtools::testing::MakeTestPki(makePki, folder_ + "/pki", true)) return;
    const std::string script = std::string(KOVO_TEST_SOURCE_DIR) + "/download_test_service.py";
    if (!process_.Start(script, {folder_ + "/pki", SentinelPath(), std::to_string(kBodyCap + 1)})) return;
    ReadPorts(process_.GetFirstLine());
  }

  void ReadPorts(const std::string& text) {
    zkwebtools::JsonReader ports(text);
    ports["plain"].read(plain_);
    ports["server"].read(tls_);
    ports["unrelated"].read(otherCa_);
  }

  static std::string Url(const char* scheme, uint32_t port, const std::string& path) {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + path;
  }

  std::string folder_;
  uint32_t plain_ = 0;
  uint32_t tls_ = 0;
  uint32_t otherCa_ = 0;
  zkwebtools::testing::ServiceProcess process_;
};

// Every callback of the tasks whose user data is one of its tags.
class DownloadRecorder {
 public:
  struct Call {
    std::string tag;
    bool failed;
    bool cancelled;
    int32_t status;
    std::string body;
  };
  struct Tag {
    DownloadRecorder* recorder;
    std::string name;
  };

  static void Callback(const zkwebtools::UrlResponse& response, void* userData, bool failed, bool cancelled) {
    Tag& tag = *static_cast<Tag*>(userData);
    Call call{tag.name, failed, cancelled, response.GetResponseCode(), std::string()};
    response.GetDataAsString(call.body);
    tag.recorder->calls.push_back(call);
  }

  // A description of the URL whose callbacks land here under the name.
  RequestDescription Describe(const std::string& name, const std::string& url, int32_t priority = 1) {
    tags.push_back(new Tag{this, name});
    RequestDescription description;
    description.url = url;
    description.userData = tags.back();
    description.callback = &DownloadRecorder::Callback;
    description.priority = priority;
    return description;
  }
  ~DownloadRecorder() {
    for (Tag* tag : tags) delete tag;
  }

  std::vector<Call> calls;
  std::vector<Tag*> tags;
};

}  // namespace socialframework::testing
