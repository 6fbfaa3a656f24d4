// The library object: settings, the User-Agent, shared cores, instance ids, CancelAll.

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "libs/zkwebtools/zkwebtools.h"

namespace zkwebtools {
namespace {

// Settings with the update thread turned off, so that a test's own calls are what drives the
// library, and counts and states stay the same between two checks.
ZkWebTools::CreationSettings QuietSettings() {
  ZkWebTools::CreationSettings settings;
  settings.useUpdateThread = false;
  return settings;
}

TEST(ZkLibrary, UserAgentTable) {
  struct Case {
    const char* why;
    const char* appName;
    const char* appVersion;
    const char* osVersion;
    const char* deviceModel;
    const char* expected;
  };
  const Case cases[] = {
      {"the example", "MyApp", "1.0.2", "6.1", "iPhone5,2", "MyApp/1.0.2 ZkWebTools/2.0 iOS/6.1 (iPhone5,2)"},
      {"an empty appName keeps the leading blank", "", "9", "6.1", "iPad2,1", " ZkWebTools/2.0 iOS/6.1 (iPad2,1)"},
  };
  // Each case is checked twice, once through BuildUserAgent alone and once through an initialised
  // library, so the two ways to the text cannot drift apart.
  for (const Case& c : cases) {
    ZkWebTools::CreationSettings settings = QuietSettings();
    settings.appName = c.appName;
    settings.appVersion = c.appVersion;
    settings.osVersion = c.osVersion;
    settings.deviceModel = c.deviceModel;
    EXPECT_EQ(BuildUserAgent(settings), c.expected) << c.why;
    // A new library for each case, since Initialize on a handle that is already initialised is
    // refused with kErrorWrongState.
    ZkWebTools library;
    ASSERT_EQ(library.Initialize(settings), kResultOk);
    EXPECT_EQ(library.GetUserAgent(), c.expected) << c.why;
  }
}

TEST(ZkLibrary, CreationSettingsDescribeTheHost) {
  // The last argument 0 keeps a value the environment already has, so the check on deviceModel
  // below can only ask that it is not empty. The variable has to be set before the settings object
  // is constructed.
  setenv("KOVO_DEVICE_MODEL", "iPhone5,2", 0);
  const ZkWebTools::CreationSettings settings;
  EXPECT_TRUE(settings.useUpdateThread);
  EXPECT_EQ(settings.updateIntervalMs, 100);
  EXPECT_EQ(settings.updateThreadPriority, 1);
  EXPECT_EQ(settings.taskGroupSettings.maxWorkers, 100u);
  EXPECT_EQ(settings.taskGroupSettings.workerPriority, 1);
  EXPECT_EQ(settings.taskGroupSettings.idleTrimMs, 0u);
  EXPECT_EQ(settings.osName, "iOS");
  EXPECT_FALSE(settings.osVersion.empty());
  // The version stands between "iOS/" and a blank in the User-Agent, so a blank inside it would
  // break that text into other parts.
  EXPECT_EQ(settings.osVersion.find(' '), std::string::npos);
  EXPECT_FALSE(settings.deviceModel.empty());
  EXPECT_EQ(settings.appName, "iOSApp") << "the build's name holds no dot";
  // The name is what follows the last dot: "com.kovo.Racer" gives "Racer", not "kovo.Racer".
  EXPECT_EQ(ApplicationNameFor("com.kovo.Racer"), "Racer");
}

TEST(ZkLibrary, TwoHandlesShareOneCore) {
  ZkWebTools first;
  ASSERT_EQ(first.Initialize(QuietSettings()), kResultOk);
  EXPECT_EQ(first.Initialize(QuietSettings()), kErrorWrongState);
  ZkWebTools second;
  // Assignment copies no settings into a second core: both handles now refer to the same one,
  // which the reference count of 2 shows.
  second = first;
  EXPECT_EQ(first.GetReferenceCount(), 2);
  // Shutdown asks for the last handle and is refused from either one while two exist. Terminate
  // lets go of its own handle whatever the count, and the core lives on for the other.
  EXPECT_EQ(first.Shutdown(), kErrorWrongState);
  EXPECT_EQ(second.Shutdown(), kErrorWrongState);
  EXPECT_EQ(first.Terminate(), kResultOk);
  EXPECT_EQ(first.IsInitialized(), 0);
  EXPECT_EQ(first.Update(), kErrorInvalidHandle);
  EXPECT_EQ(second.IsInitialized(), 1);
  EXPECT_EQ(second.Update(), kResultOk);
  UrlRequest request = second.CreateUrlRequest();
  EXPECT_EQ(request.IsHandleValid(), 1) << "the remaining handle still works";
  request.Release();
  EXPECT_EQ(second.Shutdown(), kResultOk);
  EXPECT_EQ(second.IsInitialized(), 0);
  // The successful Shutdown emptied the handle, so this answer is kErrorInvalidHandle and not the
  // kErrorWrongState of a core that is still shared.
  EXPECT_EQ(second.Shutdown(), kErrorInvalidHandle);
}

TEST(ZkLibrary, CancelAllRefusesNewHandlesUntilTerminated) {
  ZkWebTools library;
  // Without a core, CancelAll reports an error code, while the create calls have no code to return
  // and answer with a handle that is not valid.
  EXPECT_EQ(library.CancelAll(), kErrorInvalidHandle);
  EXPECT_EQ(library.CreateUrlConnection().IsHandleValid(), 0);
  ASSERT_EQ(library.Initialize(QuietSettings()), kResultOk);
  EXPECT_EQ(library.CreateUrlConnection().IsHandleValid(), 1);
  EXPECT_EQ(library.CancelAll(), kResultOk);
  EXPECT_EQ(library.CreateUrlConnection().IsHandleValid(), 0);
  EXPECT_EQ(library.CreateUrlRequest().IsHandleValid(), 0);
  // CancelAll leaves the core in place but closed to new handles. The same library object gives
  // out handles again only after it has let go of that core and initialised a new one.
  library.Terminate();
  ASSERT_EQ(library.Initialize(QuietSettings()), kResultOk);
  EXPECT_EQ(library.CreateUrlRequest().IsHandleValid(), 1);
}

TEST(ZkLibrary, InstanceNameAndTaskGroups) {
  ZkWebTools library;
  ASSERT_EQ(library.Initialize(QuietSettings()), kResultOk);
  const std::string name = library.GetInstanceName();
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
  // The settings are fine here; the call fails because Initialize has already made a group of the
  // default name.
  EXPECT_EQ(library.CreateTaskGroup(ZkWebTools::kDefaultTaskGroupName, {0, 1, 2, 0, 1000}), kErrorInvalidArgument);
  // The second number is the greatest count of workers, and a group that may have none is refused.
  EXPECT_EQ(library.CreateTaskGroup("mine", {0, 0, 2, 0, 1000}), kErrorNoWorkerAllowed);
  EXPECT_EQ(library.CreateTaskGroup("mine", {0, 2, 2, 0, 1000}), kResultOk) << "a failed group leaves its name free";
  UrlConnection::CreationSettings settings;
  settings.taskGroupName = "mine";
  EXPECT_EQ(library.CreateUrlConnection(settings).IsHandleValid(), 1);
  // The group name is looked up when the connection is made, so an unknown name shows as an
  // invalid handle at once and not at the first request.
  settings.taskGroupName = "nobody's";
  EXPECT_EQ(library.CreateUrlConnection(settings).IsHandleValid(), 0);
  settings.eventStream = true;
  EXPECT_EQ(library.CreateUrlConnection(settings).IsHandleValid(), 1) << "event streams run on the stream group";

  ZkWebTools::CreationSettings named = QuietSettings();
  named.instanceName = "racer";
  ZkWebTools other;
  ASSERT_EQ(other.Initialize(named), kResultOk);
  EXPECT_EQ(other.GetInstanceName(), "racer");
}

// The ids of this process's threads named "ZkWebToolsThread".
std::set<std::string> UpdateThreadIds() {
  std::set<std::string> ids;
  DIR* tasks = opendir("/proc/self/task");
  // An empty set also stands for a folder that could not be read; the test then stops at its check
  // that a new thread was found.
  if (tasks == nullptr) return ids;
  while (dirent* entry = readdir(tasks)) {
    const std::string id = entry->d_name;
    if (id == "." || id == "..") continue;
    std::ifstream comm("/proc/self/task/" + id + "/comm");
    std::string name;
    std::getline(comm, name);
    // Linux keeps at most 15 characters of a thread's name, so the 16 of "ZkWebToolsThread" read
    // back as "ZkWebToolsThrea".
    if (name == "ZkWebToolsThrea" || name == "ZkWebToolsThread") ids.insert(id);
  }
  closedir(tasks);
  return ids;
}

// How often the thread has given up the processor of its own accord: once per wait it woke from.
long VoluntarySwitches(const std::string& id) {
  std::ifstream status("/proc/self/task/" + id + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The match must be at the start of the line, since "nonvoluntary_ctxt_switches:" contains the
    // same text. The prefix is 24 characters long, and stol skips the blank space after it.
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  // No count is negative, so -1 tells that the thread is gone or its status has no such line.
  return -1;
}

TEST(ZkLibrary, AnIdleUpdateThreadSleepsUntilThereIsWork) {
  // Taken before Initialize, so that a thread of the same name from elsewhere in the process is
  // not mistaken for this library's.
  const std::set<std::string> before = UpdateThreadIds();
  ZkWebTools::CreationSettings settings;
  settings.updateIntervalMs = 5;
  ZkWebTools library;
  ASSERT_EQ(library.Initialize(settings), kResultOk);
  std::string thread;
  for (const std::string& id : UpdateThreadIds()) {
    if (before.count(id) == 0) thread = id;
  }
  ASSERT_FALSE(thread.empty()) << "the library runs its update thread";

  // With no connection and no request, a 5 ms interval would wake it about 80 times in 400 ms.
  const auto settledSwitches = [&] {
    long last = VoluntarySwitches(thread);
    // Reads the counter every 100 ms until two readings agree, for at most 50 rounds or about 5 s.
    // A thread that has ended reads -1 twice and so also returns -1, which the callers' checks
    // refuse.
    for (int round = 0; round < 50; ++round) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const long now = VoluntarySwitches(thread);
      if (now == last) return now;
      last = now;
    }
    // The suffix is needed: the other return gives a long, and a lambda without a written return
    // type must return one type throughout.
    return -1L;
  };
  const long idle = settledSwitches();
  ASSERT_GE(idle, 0) << "the update thread never settles";
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_LE(VoluntarySwitches(thread) - idle, 1) << "an idle library's update thread keeps waking";

  // A request wakes it; once the request is released and swept, it sleeps again.
  UrlRequest request = library.CreateUrlRequest();
  ASSERT_EQ(request.IsHandleValid(), 1);
  request.Release();
  const long afterWork = settledSwitches();
  ASSERT_GE(afterWork, 0) << "the update thread never settles after the request";
  EXPECT_GT(afterWork, idle) << "a new request wakes the update thread";
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_LE(VoluntarySwitches(thread) - afterWork, 1);
  EXPECT_EQ(library.Shutdown(), kResultOk) << "a stop wakes the waiting thread";
}

// Runs in a fresh process (the threadsafe death-test style runs the test binary again).
void FreshProcessIdsAndTransferSetUp() {
  const TransferLibraryCounts before = GetTransferLibraryCounts();
  // Each check has its own exit code, so the code in a failed death test's report tells which
  // check failed.
  if (before.users != 0 || before.initialisations != 0) std::_Exit(10);
  ZkWebTools first;
  if (first.Initialize(QuietSettings()) != kResultOk) std::_Exit(11);
  UrlConnection connection = first.CreateUrlConnection();
  UrlRequest request = first.CreateUrlRequest();
  if (connection.GetId() != 0x00800001u) std::_Exit(12);
  // Both kinds of handle draw on one serial counter and one table: the connection has serial 1 and
  // entry 0, the request serial 2 and entry 1, that is 2 << 23 | 1 << 7 | 2.
  if (request.GetId() != 0x01000082u) std::_Exit(13);
  ZkWebTools second;
  if (second.Initialize(QuietSettings()) != kResultOk) std::_Exit(14);
  // Read after the second Initialize, to show that another library in the process does not start
  // the ids again.
  if (GetConnectionInstanceId() != 1 || GetRequestInstanceId() != 2) std::_Exit(15);
  if (GetTransferLibraryCounts().initialisations != 1 || GetTransferLibraryCounts().users != 2) std::_Exit(16);
  connection.Release();
  request.Release();
  first.Terminate();
  // The transfer library is set up once for the process and counts its users, so the first library
  // to go must leave it working for the second.
  if (GetTransferLibraryCounts().cleanups != 0) std::_Exit(17);
  second.Terminate();
  const TransferLibraryCounts after = GetTransferLibraryCounts();
  if (after.cleanups != 1 || after.users != 0 || after.initialisations != 1) std::_Exit(18);
  std::_Exit(0);
}

TEST(ZkLibraryFreshProcess, InstanceIdsAndOneCleanupAfterTheLast) {
  // The "fast" style would fork this process, and the child would inherit the counters that
  // earlier tests have moved. Running the binary again starts them at zero.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(FreshProcessIdsAndTransferSetUp(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zkwebtools
