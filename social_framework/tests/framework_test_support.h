#pragma once

// What the framework's tests share: captured diagnostic lines, a recording listener of user and
// service events, hooks that record what the framework told the game online layer, and a host
// with scripted network wrappers.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "libs/zksociallib_development/tests/sns_test_support.h"
#include "social_framework/diagnostics.h"
#include "social_framework/event_dispatcher.h"
#include "social_framework/framework.h"
#include "host/system_info.h"

namespace socialframework::testing {

// Every diagnostic line while it lives.
class CapturedLines {
 public:
  CapturedLines() {
    SetDiagnosticSink([this](const std::string& text) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_lines.push_back(text);
    });
  }
  ~CapturedLines() { SetDiagnosticSink(nullptr); }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> lines;
    lines.swap(m_lines);
    return lines;
  }
  std::vector<std::string> All() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

// One received event: id, success and the record's members that the tests look at.
struct Received {
  int32_t event;
  int32_t success;
  std::string message;
  int32_t errorCode;
  int32_t errorKind;
  bool cancelled;
  std::vector<std::string> values;
  bool operator==(const Received& other) const {
    return std::tie(event, success, message, errorCode, errorKind, cancelled, values) ==
           std::tie(other.event, other.success, other.message, other.errorCode, other.errorKind, other.cancelled,
                    other.values);
  }
};

inline std::ostream& operator<<(std::ostream& out, const Received& r) {
  out << "{" << r.event << "," << r.success << ",\"" << r.message << "\"," << r.errorCode << "," << r.errorKind << ","
      << r.cancelled << ",[";
  for (const std::string& value : r.values) out << value << " ";
  return out << "]}";
}

// Listens to events of dispatchers, keeping its registrations (returns 0).
class EventLog {
 public:
  template <int32_t kEvent>
  static int32_t Record(void* self, int32_t success, const OnlineEventData* data) {
    static_cast<EventLog*>(self)->events.push_back(
        {kEvent, success, data->message, data->errorCode, data->errorKind, data->cancelled, data->values});
    return 0;
  }
  template <int32_t... kEvents>
  void Listen(SimpleEventDispatcher<OnlineEventData>& dispatcher) {
    (dispatcher.RegisterEventListener(kEvents, &EventLog::Record<kEvents>, this), ...);
  }
  std::vector<int32_t> Ids() const {
    std::vector<int32_t> ids;
    for (const Received& r : events) ids.push_back(r.event);
    return ids;
  }
  std::vector<Received> events;
};

class RecordingHooks : public OnlineLayerHooks {
 public:
  void OnFrameworkReady(const std::vector<int32_t>& networks) override { ready.push_back(networks); }
  int32_t OnForbiddenReply(int32_t code) override {
    forbidden.push_back(code);
    return code;
  }
  int32_t OnFacebookLoginExpired(int32_t result) override {
    expired.push_back(result);
    return result;
  }
  void OnGameCenterLogin(int32_t success) override { gameCenterLogins.push_back(success); }
  void OnGameCenterLogout(int32_t success) override { gameCenterLogouts.push_back(success); }

  std::vector<std::vector<int32_t>> ready;
  std::vector<int32_t> forbidden;
  std::vector<int32_t> expired;
  std::vector<int32_t> gameCenterLogins;
  std::vector<int32_t> gameCenterLogouts;
};

// A host whose configuration lists the given networks, each with a scripted wrapper, none of them
// initialised; the framework's hooks record; Destroy at the end.
class FrameworkHost : public sociallib::testing::SnsHostFixture {
 protected:
  void SetUp() override {
    SnsHostFixture::SetUp();
    m_host->SetSocialServices(true, "6.0", false, false);
    Framework::SetHooks(&hooks);
    // The framework's disk caches go to a folder of the test's own.
    char folder[] = "/tmp/sf-framework-caches-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    cachesFolder = folder;
    kovo::platform::SetCachesPath(folder);
  }
  void TearDown() override {
    Framework::Destroy();
    Framework::SetHooks(nullptr);
    SnsHostFixture::TearDown();
    const std::string remove = "rm -rf '" + cachesFolder + "'";
    if (!cachesFolder.empty()) std::system(remove.c_str());
  }
  // Networks by configuration name and id.
  void MakeNetworks(const std::vector<std::pair<std::string, int32_t>>& networks) {
    std::vector<std::string> names;
    for (const auto& [name, id] : networks) names.push_back(name);
    sns = MakeInterface(names, false);
    for (const auto& [name, id] : networks) wrappers[id] = sociallib::testing::InstallScriptedWrapper(sns, id);
  }
  static FrameworkIdentity Identity() {
    return {"2519", "86042", "1.0.2a", "QXNI", "Racer", "Racer Full", "ios", "appstore"};
  }
  // Frames of the framework, bounded.
  static void Frames(int count, uint32_t elapsedMs = 33) {
    for (int i = 0; i < count; ++i) Framework::Update(elapsedMs);
  }

  RecordingHooks hooks;
  std::string cachesFolder;
  sociallib::ClientSNSInterface* sns = nullptr;
  std::map<int32_t, sociallib::testing::ScriptedWrapper*> wrappers;
};

}  // namespace socialframework::testing
