#pragma once

// The runner tests' loopback service (runner_service.py), started on first use over a test PKI
// that the HTTP task layer's make_pki.sh makes with openssl.

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "libs/zkwebtools/json.h"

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
    char folder[] = "/tmp/zksociallib-runner-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    m_pki = std::string(folder) + "/pki";
    const std::string make = std::string("'") + KOVO_MAKE_PKI + "' '" + m_pki + "'";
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
      const std::string script = std::string(KOVO_TEST_SOURCE_DIR) + "/runner_service.py";
      execlp("python3", "python3", script.c_str(), m_pki.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    m_in = fdopen(toChild[1], "w");
    m_out = fdopen(fromChild[0], "r");
    m_ports = ReadLine();
    m_plain = Port("plain");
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
  std::string m_ports;
  uint32_t m_plain = 0;
  FILE* m_in = nullptr;
  FILE* m_out = nullptr;
};

}  // namespace sociallib::testing
