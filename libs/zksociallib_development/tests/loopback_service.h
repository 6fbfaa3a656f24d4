#pragma once

// A python loopback service of the network clients' tests, started over its own test PKI (the
// HTTP task layer's make_pki.sh): the script gets the PKI folder and the extra arguments, prints
// one JSON line (its port), then answers "log" on stdin with the requests it received.

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "libs/zkwebtools/json.h"

namespace sociallib::testing {

class LoopbackService {
 public:
  LoopbackService(const std::string& script, const std::vector<std::string>& arguments) {
    char folder[] = "/tmp/zksociallib-loopback-XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    m_pki = std::string(folder) + "/pki";
    const std::string make = std::string("'") + KOVO_MAKE_PKI + "' '" + m_pki + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return;
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    const std::string path = std::string(KOVO_TEST_SOURCE_DIR) + "/" + script;
    std::vector<std::string> argv = {"python3", path, m_pki};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    m_pid = fork();
    if (m_pid == 0) {
      dup2(toChild[0], 0);
      dup2(fromChild[1], 1);
      close(toChild[1]);
      close(fromChild[0]);
      std::vector<char*> raw;
      for (std::string& arg : argv) raw.push_back(arg.data());
      raw.push_back(nullptr);
      execvp("python3", raw.data());
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    m_in = fdopen(toChild[1], "w");
    m_out = fdopen(fromChild[0], "r");
    zkwebtools::JsonReader(ReadLine())["port"].read(m_port);
  }
  ~LoopbackService() {
    if (m_in != nullptr) std::fclose(m_in);  // the service ends when its input closes
    if (m_out != nullptr) std::fclose(m_out);
    if (m_pid > 0) waitpid(m_pid, nullptr, 0);
  }

  bool IsRunning() const { return m_port != 0; }
  std::string CaBundle() const { return m_pki + "/ca.pem"; }
  std::string Url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(m_port) + path; }
  zkwebtools::JsonReader Log() { return zkwebtools::JsonReader(Command("log")); }

 private:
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
  pid_t m_pid = -1;
  FILE* m_in = nullptr;
  FILE* m_out = nullptr;
};

}  // namespace sociallib::testing
