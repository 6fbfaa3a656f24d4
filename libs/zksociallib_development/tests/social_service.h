#pragma once

// The Twitter and VK tests' loopback service (social_service.py), started on first use over the
// test PKI that the HTTP task layer's make_pki.sh makes with openssl.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "libs/zkwebtools/json.h"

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
    char folder[] = "/tmp/zksociallib-social-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    m_pki = std::string(folder) + "/pki";
    const std::string make = std::string("'") + KOVO_MAKE_PKI + "' '" + m_pki + "' >/dev/null";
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
      const std::string script = std::string(KOVO_TEST_SOURCE_DIR) + "/social_service.py";
      execlp("python3", "python3", script.c_str(), m_pki.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    m_in = fdopen(toChild[1], "w");
    m_out = fdopen(fromChild[0], "r");
    zkwebtools::JsonReader(ReadLine())["port"].read(m_port);
  }

  std::string ReadLine() {
    std::string line;
    if (m_out == nullptr) return line;
    int c;
    while ((c = std::fgetc(m_out)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    return line;
  }

  std::string Command(const char* command) {
    if (m_in == nullptr) return std::string();
    std::fprintf(m_in, "%s\n", command);
    std::fflush(m_in);
    return ReadLine();
  }

  std::string m_pki;
  uint32_t m_port = 0;
  FILE* m_in = nullptr;
  FILE* m_out = nullptr;
};

}  // namespace sociallib::testing
