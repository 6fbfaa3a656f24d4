#pragma once

// A python loopback service of a test binary, talked to over two pipes: the script starts with its
// arguments, the first line it prints is kept (its ports, as a JSON object), and each command is
// one line out and one line back. The services serve TLS with a test PKI that make_pki.sh makes
// with openssl beforehand.

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace zkwebtools::testing {

// The folders MakeTemporaryFolder made, removed with everything in them when the process ends
// normally (exit() or the end of main destroys this static); the services that use them live as
// long as the test binary.
class MadeFolders {
 public:
  static MadeFolders& Get() {
    static MadeFolders folders;
    return folders;
  }
  void Add(const std::string& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    folders_.push_back(folder);
  }
  ~MadeFolders() {
    // A forked child that exits leaves them to the process that made them.
    if (getpid() != owner_) return;
    for (const std::string& folder : folders_) {
      std::error_code error;
      std::filesystem::remove_all(folder, error);
    }
  }

 private:
  MadeFolders() = default;
  std::mutex mutex_;
  std::vector<std::string> folders_;
  pid_t owner_ = getpid();
};

// A new folder from a mkdtemp pattern ("/tmp/name-XXXXXX"), removed when the process ends; empty
// when none could be made.
inline std::string MakeTemporaryFolder(const char* pattern) {
  std::string folder = pattern;
  if (mkdtemp(folder.data()) == nullptr) return std::string();
  MadeFolders::Get().Add(folder);
  return folder;
}

// A folder of one test's own from a mkdtemp pattern, removed with everything in it when it goes.
class TestFolder {
 public:
  explicit TestFolder(const char* pattern) : path_(pattern) {
    if (mkdtemp(path_.data()) == nullptr) path_.clear();
  }
  ~TestFolder() {
    std::error_code error;
    if (!path_.empty()) std::filesystem::remove_all(path_, error);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  // Empty when none could be made.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Runs make_pki.sh (at makePki) into the folder; false when it fails.
inline bool MakeTestPki(const std::string& makePki, const std::string& folder, bool quiet = false) {
  const std::string command = "'" + makePki + "' '" + folder + "'" + (quiet ? " >/dev/null" : "");
  return std::system(command.c_str()) == 0;
}

// The process's one test PKI, made by the first caller: services of one test binary share it, since
// the online client trusts one authority bundle per process. Empty when it could not be made.
inline const std::string& SharedTestPki(const std::string& makePki) {
  static const std::string pki = [&makePki] {
    const std::string folder = MakeTemporaryFolder("/tmp/kovo-test-pki-XXXXXX");
    if (folder.empty() || !MakeTestPki(makePki, folder + "/pki")) return std::string();
    return folder + "/pki";
  }();
  return pki;
}

class ServiceProcess {
 public:
  ServiceProcess() = default;
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;
  // The service ends when its input closes.
  ~ServiceProcess() {
    if (in_ != nullptr) std::fclose(in_);
    if (out_ != nullptr) std::fclose(out_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

  // Starts python3 with the script and its arguments and reads the first line; false when the
  // service could not be started.
  bool Start(const std::string& script, const std::vector<std::string>& arguments) {
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return false;
    std::vector<const char*> argv = {"python3", script.c_str()};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      dup2(toChild[0], 0);
      dup2(fromChild[1], 1);
      close(toChild[1]);
      close(fromChild[0]);
      execvp("python3", const_cast<char* const*>(argv.data()));
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    in_ = fdopen(toChild[1], "w");
    out_ = fdopen(fromChild[0], "r");
    firstLine_ = ReadLine();
    return !firstLine_.empty();
  }

  bool IsStarted() const { return in_ != nullptr; }
  const std::string& GetFirstLine() const { return firstLine_; }

  // Sends one command line and returns the answer line.
  std::string Command(const std::string& command) {
    if (in_ == nullptr) return std::string();
    std::fprintf(in_, "%s\n", command.c_str());
    std::fflush(in_);
    return ReadLine();
  }

  std::string ReadLine() {
    std::string line;
    if (out_ == nullptr) return line;
    int c;
    while ((c = std::fgetc(out_)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    return line;
  }

 private:
  pid_t pid_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
  std::string firstLine_;
};

}  // namespace zkwebtools::testing
