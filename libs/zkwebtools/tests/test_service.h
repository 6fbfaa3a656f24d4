#pragma once

// The loopback test service (test_service.py) of one test binary, started on first use: plain
// HTTP and one TLS listener per certificate of the test PKI, which make_pki.sh makes with openssl.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "libs/zkwebtools/json.h"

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
  JsonReader Last() { return JsonReader(Command("last")); }

 private:
  TestService() {
    char folder[] = "/tmp/zkwebtools-test-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    pki_ = std::string(folder) + "/pki";
    const std::string make = std::string("'") + KOVO_TEST_SOURCE_DIR + "/make_pki.sh' '" + pki_ + "'";
    if (std::system(make.c_str()) != 0) return;
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(toChild[0], 0);
      dup2(fromChild[1], 1);
      close(toChild[1]);
      close(fromChild[0]);
      const std::string script = std::string(KOVO_TEST_SOURCE_DIR) + "/test_service.py";
      execlp("python3", "python3", script.c_str(), pki_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    in_ = fdopen(toChild[1], "w");
    out_ = fdopen(fromChild[0], "r");
    ports_ = ReadLine();
    plain_ = Port("plain");
  }

  std::string ReadLine() {
    std::string line;
    if (out_ == nullptr) return line;
    int c;
    while ((c = std::fgetc(out_)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    return line;
  }

  std::string Command(const char* command) {
    if (in_ == nullptr) return std::string();
    std::fprintf(in_, "%s\n", command);
    std::fflush(in_);
    return ReadLine();
  }

  std::string pki_;
  std::string ports_;
  uint32_t plain_ = 0;
  pid_t pid_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

}  // namespace zkwebtools::testing
