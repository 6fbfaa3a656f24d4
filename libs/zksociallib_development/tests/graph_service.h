#pragma once

// The Facebook tests' loopback Graph service (graph_service.py), started on first use over a test
// PKI that the HTTP task layer's make_pki.sh makes with openssl.

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include <json/json.h>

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
    if (m_in == nullptr) return;
    std::fprintf(m_in, "set %s %s\n", key.c_str(), value.empty() ? "-" : value.c_str());
    std::fflush(m_in);
    ReadLine();
  }
  Json::Value Log() {
    Json::Value log;
    if (m_in == nullptr) return log;
    std::fprintf(m_in, "log\n");
    std::fflush(m_in);
    const std::string line = ReadLine();
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    reader->parse(line.data(), line.data() + line.size(), &log, nullptr);
    return log;
  }

 private:
  GraphService() {
    char folder[] = "/tmp/zksociallib-graph-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    m_pki = std::string(folder) + "/pki";
    const std::string make = std::string("'") + KOVO_MAKE_PKI + "' '" + m_pki + "' >/dev/null 2>&1";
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
      const std::string script = std::string(KOVO_TEST_SOURCE_DIR) + "/graph_service.py";
      execlp("python3", "python3", script.c_str(), m_pki.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    m_in = fdopen(toChild[1], "w");
    m_out = fdopen(fromChild[0], "r");
    Json::Value ports;
    const std::string line = ReadLine();
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (reader->parse(line.data(), line.data() + line.size(), &ports, nullptr) && ports["port"].isUInt()) {
      m_port = ports["port"].asUInt();
    }
  }
  std::string ReadLine() {
    std::string line;
    int c;
    while (m_out != nullptr && (c = std::fgetc(m_out)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    return line;
  }

  std::string m_pki;
  uint32_t m_port = 0;
  FILE* m_in = nullptr;
  FILE* m_out = nullptr;
};

}  // namespace sociallib::testing
