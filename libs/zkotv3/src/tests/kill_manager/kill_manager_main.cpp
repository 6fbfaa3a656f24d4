// Runs a tracking manager on one documents folder with the tests' online client until it is
// killed: launches, resumes (printing "resumed"), then adds numbered events of the plain type,
// printing each number once the commit that stored it returned. With "clean" it launches,
// resumes, pauses and stops instead. With a tracking port it also sends to the test server there.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "libs/zkotv3/src/tests/manager_test_support.h"
#include "host/atomic_write.h"

namespace {

void Print(const std::string& line) {
  const std::string text = line + "\n";
  if (::write(STDOUT_FILENO, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(1);
}

// The secure storage outlives the process (it is the device's keychain): one file of key=value lines.
class KeptStorageClient : public zkotv3::testing::FakeOnlineClient {
 public:
  explicit KeptStorageClient(std::string path) : path_(std::move(path)) {
    initialized = false;
    std::ifstream file(path_);
    std::string line;
    while (std::getline(file, line)) {
      const size_t equals = line.find('=');
      if (equals != std::string::npos) values_[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  std::string GetPersistentValue(const std::string& key) override {
    std::lock_guard<std::mutex> lock(lock_);
    const auto found = values_.find(key);
    return found == values_.end() ? std::string() : found->second;
  }
  int SetPersistentValue(const std::string& key, const std::string& value) override {
    std::lock_guard<std::mutex> lock(lock_);
    values_[key] = value;
    std::string text;
    for (const auto& [name, kept] : values_) text += name + "=" + kept + "\n";
    return kovo::host::WriteFileAtomically(path_.c_str(), text.data(), text.size(), nullptr) ? 0 : 1;
  }

 private:
  std::string path_;
  std::mutex lock_;
  std::map<std::string, std::string> values_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s DOCUMENTS FIRST|clean [TRACKING_PORT]\n", argv[0]);
    return 2;
  }
  const std::string documents = argv[1];
  const bool clean = std::string(argv[2]) == "clean";
  KeptStorageClient client(documents + "/secure_storage.txt");
  zkotv3::Settings settings;
  settings.documentsFolder = documents;
  settings.configurationFolder = documents + "/cfg";
  if (argc == 4) {
    // Sending to the test server: the lookups answer its address, and a fast timer moves the queue
    // files to it every 0.3 s.
    client.initialized = true;
    client.SetUrl(std::string("http://127.0.0.1:") + argv[3]);
    settings.timerPeriodSeconds = 0.01;
  }
  zkotv3::Porting::SetOnlineClient(&client);
  std::shared_ptr<zkotv3::TrackingManager> manager =
      zkotv3::TrackingManager::Create(settings, zkotv3::Environment());
  manager->GetProcessor().SetStoredListener([](const std::vector<zkotv3::EventPtr>& events) {
    for (const zkotv3::EventPtr& event : events) {
      if (event->GetType() == 702) Print(std::to_string(event->GetDataUint("x")));
    }
  });
  manager->OnLaunch(86042, "1.0.2a", zkotv3::testing::kTestSchema);
  manager->OnResume();
  Print("resumed");
  // A run that adds events until it is killed ends within 3 s of its resume whatever happens.
  if (!clean) ::alarm(3);
  if (clean) {
    manager->OnPause();
    manager->StopWorkers();
    manager.reset();
    zkotv3::Porting::SetOnlineClient(nullptr);
    return 0;
  }
  for (uint32_t number = static_cast<uint32_t>(std::stoul(argv[2]));; ++number) {
    manager->AddEvent(702, zkotv3::EventValue(number), zkotv3::EventValue(0));
    if (number % 8 == 0) manager->GetProcessor().CheckBuffered();
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
}
