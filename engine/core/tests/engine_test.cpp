#include "engine/core/engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/byte_buffer.h"
#include "engine/core/memory.h"
#include "host/system_info.h"

namespace kovo {
namespace {

// Stand-ins for the driver, windows and application: the engine core only passes them to hooks.
struct FakeWindow {
  int id;
};
struct FakeDriver {};

std::vector<std::string> g_calls;

std::string Name(video::Window* window) {
  return window == nullptr ? "null" : std::to_string(reinterpret_cast<FakeWindow*>(window)->id);
}

video::Window* AsWindow(FakeWindow& window) { return reinterpret_cast<video::Window*>(&window); }

EngineHooks RecordingHooks() {
  EngineHooks hooks;
  hooks.installAssertHandler = [](AssertHandler) { g_calls.push_back("assert"); };
  hooks.createStatRegistry = [] { g_calls.push_back("stats"); };
  hooks.startTaskManager = [] { g_calls.push_back("tasks"); };
  hooks.setupFileSystem = [](Application*, int index) { g_calls.push_back("setup " + std::to_string(index)); };
  hooks.attachWindow = [](video::Driver*, video::Window* w) {
    g_calls.push_back("attach " + Name(w));
    return true;
  };
  hooks.detachWindow = [](video::Driver*, video::Window* w) { g_calls.push_back("detach " + Name(w)); };
  hooks.makeWindowCurrent = [](video::Driver*, video::Window* w) {
    g_calls.push_back("current " + Name(w));
    return true;
  };
  hooks.deleteWindow = [](video::Window* w) { g_calls.push_back("delete " + Name(w)); };
  return hooks;
}

// The engine's start-up runs once per process and the slots keep what a test puts in them, so each
// test runs its body in a child process (RunInChild) and leaves the process that runs the other
// tests as it found it: not started, no console sink of the engine's, empty slots.
class EngineTest : public ::testing::Test {
 protected:
  void RunInChild(const std::function<void()>& body) {
    EXPECT_EXIT(
        {
          g_calls.clear();
          SetEngineHooks(RecordingHooks());
          SetApplication(String(), reinterpret_cast<Application*>(&application_), String());
          body();
          std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
  }

  int application_ = 0;
  FakeDriver driver_;
};

TEST_F(EngineTest, StartupRunsOnce) {
  RunInChild([&] {
    Startup();
    size_t afterFirst = g_calls.size();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"assert", "stats", "tasks"})) << "a fresh process starts once";
    Startup();
    EXPECT_EQ(g_calls.size(), afterFirst);
  });
}

TEST_F(EngineTest, InitInstallsWindowZeroThenAttachesIt) {
  RunInChild([&] {
    FakeWindow first{1}, second{2};
    video::Driver* driver = reinterpret_cast<video::Driver*>(&driver_);
    Startup();
    g_calls.clear();
    EXPECT_TRUE(Init(driver, AsWindow(first)));
    EXPECT_EQ(GetDriver(), driver);
    EXPECT_EQ(GetWindow(0), AsWindow(first));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"setup 0", "attach 1", "current 1"}));

    g_calls.clear();
    EXPECT_TRUE(Init(driver, AsWindow(second)));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"detach 1", "delete 1", "setup 0", "attach 2", "current 2"}));
  });
}

TEST_F(EngineTest, InitReportsARefusedWindow) {
  RunInChild([&] {
    EngineHooks hooks = RecordingHooks();
    hooks.attachWindow = [](video::Driver*, video::Window*) { return false; };
    SetEngineHooks(hooks);
    FakeWindow window{1};
    EXPECT_FALSE(Init(reinterpret_cast<video::Driver*>(&driver_), AsWindow(window)));
    EXPECT_EQ(GetWindow(0), AsWindow(window)) << "the slot still holds it";
  });
}

TEST_F(EngineTest, InitMovesByteBuffersToTheEngineAllocator) {
  RunInChild([&] {
    FakeWindow window{1};
    Init(reinterpret_cast<video::Driver*>(&driver_), AsWindow(window));
    uint32_t before = MemGetAllocCount();
    ByteBuffer buffer;
    ASSERT_TRUE(buffer.Reserve(100));
    EXPECT_EQ(MemGetAllocCount(), before + 1);
  });
}

TEST_F(EngineTest, SetWindowReplacesASlot) {
  RunInChild([&] {
    FakeWindow a{3}, b{4};
    Init(reinterpret_cast<video::Driver*>(&driver_), nullptr);
    g_calls.clear();
    EXPECT_TRUE(SetWindow(5, AsWindow(a)));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"setup 5", "attach 3"}));
    g_calls.clear();
    EXPECT_TRUE(SetWindow(5, AsWindow(b)));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"detach 3", "delete 3", "setup 5", "attach 4"}));
    EXPECT_EQ(GetWindow(5), AsWindow(b));
  });
}

TEST_F(EngineTest, SetWindowAgainKeepsTheWindowAlive) {
  RunInChild([&] {
    FakeWindow a{3};
    Init(reinterpret_cast<video::Driver*>(&driver_), nullptr);
    SetWindow(2, AsWindow(a));
    g_calls.clear();
    SetWindow(2, AsWindow(a));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"setup 2", "attach 3"})) << "no detach or delete of the same window";
  });
}

TEST_F(EngineTest, SetWindowOutsideTheSlotsDoesNothing) {
  RunInChild([&] {
    FakeWindow a{3};
    for (int index : {10, 11, -1}) {
      g_calls.clear();
      EXPECT_FALSE(SetWindow(index, AsWindow(a)));
      EXPECT_TRUE(g_calls.empty()) << index;
      EXPECT_EQ(GetWindow(index), nullptr);
    }
  });
}

TEST_F(EngineTest, ApplicationAndItsTexts) {
  RunInChild([&] {
    int other = 0;
    SetApplication(String("name"), reinterpret_cast<Application*>(&other), String("extra"));
    EXPECT_EQ(GetApplication(), reinterpret_cast<Application*>(&other));
    EXPECT_STREQ(GetApplicationName().c_str(), "name");
    EXPECT_STREQ(GetApplicationExtra().c_str(), "extra");
  });
}

struct Alert {
  std::string title;
  std::string message;
};
Alert g_alert;

TEST(ReportErrorTest, TitlesWithLineAndFileNameAndPrintsTheText) {
  platform::SetAlertHandler([](const char* title, const char* message) { g_alert = {title, message}; });
  struct Case {
    const char* file;
    const char* message;
    const char* title;
    const char* text;
  };
  const Case kCases[] = {
      {"/src/engine/core/thing.cpp", "went wrong", "Error!!!: 42 thing.cpp", "went wrong\n\nexp: a == b"},
      {"C:\\src\\win.cpp", nullptr, "Error!!!: 42 win.cpp", "exp: a == b"},
      {"plain.cpp", "100% %s %n", "Error!!!: 42 plain.cpp", "100% %s %n\n\nexp: a == b"},
  };
  for (const Case& c : kCases) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReportError("a == b", c.file, 42, c.message), 0);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, std::string(c.text) + "\n");
    EXPECT_EQ(g_alert.title, c.title);
    EXPECT_EQ(g_alert.message, c.text);
  }
  platform::SetAlertHandler(nullptr);
}

TEST(ReportErrorTest, TitleFitsIn256Bytes) {
  std::string longName = "/x/" + std::string(400, 'n') + ".cpp";
  String title = FormatErrorTitle(longName.c_str(), 7);
  EXPECT_EQ(title.Length(), 255u);
  EXPECT_EQ(std::string(title.c_str()).rfind("Error!!!: 7 nnn", 0), 0u);
}

TEST(ReportErrorTest, AssertHandlerSetsResultAndGoesOn) {
  platform::SetAlertHandler([](const char*, const char*) {});
  int result = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(EngineAssertHandler(&result, "x", "msg", "f.cpp", 1), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 1);
  platform::SetAlertHandler(nullptr);
}

TEST(DeviceQueriesTest, AnswersComeFromThePlatform) {
  char folder[] = "/tmp/core-buf-engine-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string documents = std::string(folder) + "/docs";
  platform::SetDocumentsPath(documents.c_str());
  platform::SetDeviceModel("iPhone5,2");
  std::string caches = std::string(folder) + "/caches";
  platform::SetCachesPath(caches.c_str());
  EXPECT_EQ(std::string(GetDocumentsFolder().c_str()), documents + "/");
  EXPECT_STREQ(GetDeviceModel().c_str(), "iPhone5,2");
  uint64_t freeBytes = GetFreeDiskSpace();
  EXPECT_GT(freeBytes, 0u);
  EXPECT_NE(freeBytes, kFreeDiskSpaceUnknown);
  EXPECT_FALSE(GetOSVersion().IsEmpty());
  EXPECT_EQ(std::string(GetCachesFolder().c_str()), caches + "/");
  String out;
  GetDocumentsFolder(out);
  EXPECT_EQ(out, GetDocumentsFolder());
  GetCachesFolder(out);
  EXPECT_STREQ(out.c_str(), GetPlatformCachesPath());
  GetOSVersionString(out);
  EXPECT_STREQ(out.c_str(), GetPlatformOSVersion());
  EXPECT_NE(GetPlatformFreeDiskSpace(), 0u);

  uint32_t page = GetPageSize();
  EXPECT_GE(page, 1u);
  EXPECT_EQ(page & (page - 1), 0u) << "a power of two";
  EXPECT_EQ(GetPageSize(), page);

  platform::SetDocumentsPath(nullptr);
  platform::SetCachesPath(nullptr);
  platform::SetDeviceModel(nullptr);
  std::string command = std::string("rm -rf '") + folder + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace kovo
