#pragma once

// The promotion test server (promo_server.py) of one test, and the frame loop that waits for the
// promotion classes' answers.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <json/json.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "promo/promo_connection.h"
#include "promo/promo_settings.h"

namespace promo::testing {

inline constexpr char kTestKey[] = "K3yT35t!";
inline constexpr char kTestKeyHex[] = "4b33795433357421";

class PromoServer {
 public:
  // With tls set the server also listens on TLS with the HTTP task layer's test PKI, made in its
  // folder ("pki/ca.pem" the authority, "pki/otherca.pem" an unrelated one).
  explicit PromoServer(bool tls = false) {
    char folder[] = "/tmp/promo_server_XXXXXX";
    m_folder = mkdtemp(folder);
    SetScript("{}");
    const std::string pki = m_folder + "/pki";
    if (tls && std::system(("bash '" + std::string(KOVO_MAKE_PKI) + "' '" + pki + "' >/dev/null").c_str()) != 0) return;
    m_child = fork();
    if (m_child == 0) {
      std::string script = PROMO_SERVER_SCRIPT;
      execlp("python3", "python3", script.c_str(), "--ports", (m_folder + "/ports.json").c_str(), "--script",
             (m_folder + "/script.json").c_str(), "--log", (m_folder + "/log.jsonl").c_str(), "--key", kTestKeyHex,
             "--pki", tls ? pki.c_str() : "", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int attempt = 0; attempt < 1000 && m_port == 0; ++attempt) {
      std::ifstream ports(m_folder + "/ports.json");
      Json::Value value;
      if (ports && (ports >> value)) {
        m_port = value["plain"].asInt();
        m_tlsPort = value["tls"].asInt();
      }
      if (m_port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~PromoServer() {
    if (m_child > 0) {
      kill(m_child, SIGTERM);
      waitpid(m_child, nullptr, 0);
    }
    std::system(("rm -rf '" + m_folder + "'").c_str());
  }

  bool IsRunning() const { return m_port != 0; }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
  // The TLS listener's base; empty without one.
  std::string TlsBase() const { return m_tlsPort != 0 ? "https://127.0.0.1:" + std::to_string(m_tlsPort) : ""; }
  const std::string& Folder() const { return m_folder; }

  // The answers by path (see promo_server.py).
  void SetScript(const std::string& json) {
    std::ofstream(m_folder + "/script.json.tmp") << json;
    std::rename((m_folder + "/script.json.tmp").c_str(), (m_folder + "/script.json").c_str());
  }

  // The requests that arrived, in order.
  std::vector<Json::Value> Requests() const {
    std::vector<Json::Value> requests;
    std::ifstream log(m_folder + "/log.jsonl");
    std::string line;
    while (std::getline(log, line)) {
      Json::Value value;
      std::istringstream(line) >> value;
      requests.push_back(value);
    }
    return requests;
  }

  // Settings with every base on this server and the test key.
  PromoSettings Settings() const {
    PromoSettings settings;
    settings.linkKey = kTestKey;
    settings.serverBase = Base();
    settings.secureServerBase = Base();
    settings.socialServerBase = Base();
    return settings;
  }

 private:
  std::string m_folder;
  pid_t m_child = -1;
  int m_port = 0;
  int m_tlsPort = 0;
};

// Runs frames (each pumping the connections) until the condition holds; false after the guard,
// which only stops a hang and plays no part in any passing test.
inline bool RunFramesUntil(const std::function<bool()>& done) {
  for (int frame = 0; frame < 20000; ++frame) {
    PromoConnection::PumpPromoConnections();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

inline bool RunFramesUntilIdle() {
  return RunFramesUntil([] { return PromoConnection::GetPendingCount() == 0; });
}

}  // namespace promo::testing
