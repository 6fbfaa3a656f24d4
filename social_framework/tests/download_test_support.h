#pragma once

// The download tests' loopback service (download_test_service.py), started once per test binary
// with its own copy of the test PKI, and a recorder of download callbacks.

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "libs/zkwebtools/json.h"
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
  std::string Command(const std::string& command) {
    if (in_ == nullptr) return std::string();
    std::fprintf(in_, "%s\n", command.c_str());
    std::fflush(in_);
    return ReadLine();
  }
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
    char folder[] = "/tmp/sf-download-test-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    folder_ = folder;
    static std::string madeFolder;
    madeFolder = folder_;
    std::atexit([] { std::system(("rm -rf '" + madeFolder + "'").c_str()); });
    FILE* sentinel = std::fopen(SentinelPath().c_str(), "wb");
    if (sentinel == nullptr) return;
    std::fputs("SENTINEL-BYTES", sentinel);
    std::fclose(sentinel);
    const std::string make = std::string("'") + KOVO_TEST_SOURCE_DIR +
                             "/../../libs/zkwebtools/tests/make_pki.sh' '" + folder_ + "/pki' >/dev/null";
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
      const std::string script = std::string(KOVO_TEST_SOURCE_DIR) + "/download_test_service.py";
      const std::string pki = folder_ + "/pki";
      const std::string big = std::to_string(kBodyCap + 1);
      execlp("python3", "python3", script.c_str(), pki.c_str(), SentinelPath().c_str(), big.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    in_ = fdopen(toChild[1], "w");
    out_ = fdopen(fromChild[0], "r");
    ReadPorts(ReadLine());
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

  std::string ReadLine() {
    std::string line;
    if (out_ == nullptr) return line;
    int c;
    while ((c = std::fgetc(out_)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    return line;
  }

  std::string folder_;
  uint32_t plain_ = 0;
  uint32_t tls_ = 0;
  uint32_t otherCa_ = 0;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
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
