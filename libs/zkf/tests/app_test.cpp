#include "libs/zkf/app.h"

#include <gtest/gtest.h>

#include <atomic>

#include "libs/zkf/thread.h"
#include "host/scripted_host.h"

namespace zkf {
namespace {

// Counts its frames; its initialisation can be made to fail.
class CountingApp : public App {
 public:
  bool OnInit(const CreationSettings&) override {
    ++inits;
    return initResult;
  }
  void OnFrame() override { ++frames; }
  bool initResult = true;
  int inits = 0;
  int frames = 0;
};

// Takes a shared context on its own thread and ends without giving it back itself.
class ContextThread : public Thread {
 public:
  ~ContextThread() override { Join(); }
  void Run() override { acquired = App::GetCurrent()->AcquireThreadContext(); }
  std::atomic<bool> acquired{false};
};

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ThreadRegistry::Get();
    ASSERT_TRUE(host_.CreateWindow());
  }
  PlatformInfo WithSharedContext() {
    PlatformInfo info;
    info.contextVersion = 2;
    info.sharedContexts[0] = host_.CreateSharedContext(host_.GetMainContext());
    info.sharedCount = info.sharedContexts[0] != nullptr ? 1 : 0;
    return info;
  }
  kovo::host::ScriptedHost host_{kovo::host::HostSettings{}};
};

TEST_F(AppTest, InitRunsTheApplicationsInitialisationAndSetsRunning) {
  CountingApp app;
  EXPECT_EQ(App::GetCurrent(), &app);
  EXPECT_FALSE(app.IsRunning());
  app.RunFrame();
  EXPECT_EQ(app.frames, 0);  // not initialised: no frames
  ASSERT_TRUE(app.Init(host_, CreationSettings{}, PlatformInfo{}));
  EXPECT_TRUE(app.IsRunning());
  app.RunFrame();
  EXPECT_EQ(app.frames, 1);
  app.Stop();
  EXPECT_FALSE(app.IsRunning());
}

TEST_F(AppTest, FailedInitialisationGivesNoFrames) {
  CountingApp app;
  app.initResult = false;
  EXPECT_FALSE(app.Init(host_, CreationSettings{}, PlatformInfo{}));
  EXPECT_FALSE(app.IsRunning());
  app.RunFrame();
  EXPECT_EQ(app.frames, 0);
}

TEST_F(AppTest, SharedContextPool) {
  CountingApp app;
  ASSERT_TRUE(app.Init(host_, CreationSettings{}, WithSharedContext()));
  ASSERT_EQ(app.GetPlatformInfo().sharedCount, 1u);
  // The main thread holds the main context: nothing to release.
  EXPECT_FALSE(app.ReleaseThreadContext());

  // A framework thread's context comes back to the pool when the thread ends.
  {
    ContextThread worker;
    ASSERT_TRUE(worker.Start());
    worker.Join();
    EXPECT_TRUE(worker.acquired.load());
  }
  EXPECT_EQ(app.GetPlatformInfo().inUse, 0u);
  {
    ContextThread again;
    ASSERT_TRUE(again.Start());
    again.Join();
    EXPECT_TRUE(again.acquired.load());  // the context was free again
  }
  EXPECT_EQ(app.GetPlatformInfo().inUse, 0u);
}

TEST_F(AppTest, TheFactoryHookIsNullUnlessInstalled) {
  EXPECT_EQ(CreateAppHook(), nullptr);
  static CountingApp* made = nullptr;
  SetCreateAppHook([]() -> App* { return made = new CountingApp; });
  App* app = CreateAppHook();
  EXPECT_EQ(app, made);
  delete app;
  SetCreateAppHook(nullptr);
  EXPECT_EQ(CreateAppHook(), nullptr);
}

}  // namespace
}  // namespace zkf
