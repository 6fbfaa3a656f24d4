#pragma once

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "libs/zkotv3/src/json.h"
#include "libs/zkotv3/src/tests/tracking_test_support.h"

namespace zkotv3::testing {

// The test PKI of the HTTP task layer, made in the folder: ca.pem, server.pem (localhost and
// 127.0.0.1), unrelated.pem (another CA), otherhost.pem, expired.pem, each with its key.
inline std::string MakeTestPki(const TestFolder& folder) {
  const std::string dir = folder.File("pki");
  RunCommand(std::string("bash ") + KOVO_TEST_SOURCE_DIR + "/../../../zkwebtools/tests/make_pki.sh '" + dir + "'");
  return dir;
}

// The python tracking server of the tests on 127.0.0.1, plain or TLS with one of the PKI's
// certificates, answering by a script (see tracking_server.py). Killed, by its own process id, at
// the end of the test.
class TrackingServer {
 public:
  TrackingServer(const TestFolder& folder, const std::string& name, const std::string& script,
                 const std::string& pki = std::string(), const std::string& certificate = "server")
      : folder_(folder), name_(name) {
    folder.Write(name + ".script", script);
    std::string command = "python3 " + std::string(KOVO_TEST_SOURCE_DIR) + "/tracking_server.py --port-file '" +
                          folder.File(name + ".port") + "' --log '" + folder.File(name + ".log") + "' --script '" +
                          folder.File(name + ".script") + "'";
    if (!pki.empty()) {
      command += " --cert '" + pki + "/" + certificate + ".pem' --key '" + pki + "/" + certificate + ".key'";
    }
    const std::string pid = RunCommand(command + " >/dev/null 2>&1 & echo $!");
    pid_ = std::atoi(pid.c_str());
    // A loaded machine may take seconds to start python: wait up to a minute.
    for (int i = 0; i < 6000 && !folder.Exists(name + ".port"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    port_ = static_cast<uint16_t>(std::atoi(folder.Read(name + ".port").c_str()));
  }
  ~TrackingServer() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
  }
  uint16_t Port() const { return port_; }
  // One parsed line per request the server read.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::istringstream text(folder_.Read(name_ + ".log"));
    std::string line;
    while (std::getline(text, line)) lines.push_back(line);
    return lines;
  }

 private:
  const TestFolder& folder_;
  std::string name_;
  int pid_ = 0;
  uint16_t port_ = 0;
};

}  // namespace zkotv3::testing
