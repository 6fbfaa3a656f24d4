// Leak checking of the sanitizer builds around the GL driver: the driver's modules stay loaded
// after the display is closed, so that leak reports name them, and a leak of our own code is still
// reported while the driver's suppressions are in force.

#include <gtest/gtest.h>
#include <link.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/egl_display.h"

#if defined(__SANITIZE_ADDRESS__)
#define KOVO_TEST_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOVO_TEST_LEAK_CHECKED 1
#endif
#endif

#if defined(KOVO_TEST_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

std::vector<std::string> LoadedModules() {
  std::vector<std::string> paths;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
          static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
        }
        return 0;
      },
      &paths);
  return paths;
}

bool Contains(const std::vector<std::string>& paths, const std::string& path) {
  for (const std::string& p : paths) {
    if (p == path) return true;
  }
  return false;
}

bool AnyNamed(const std::vector<std::string>& paths, const char* fragment) {
  for (const std::string& p : paths) {
    if (p.find(fragment) != std::string::npos) return true;
  }
  return false;
}

TEST(GLDriverModules, AreKeptLoadedAfterTheDisplayCloses) {
#if !defined(KOVO_TEST_LEAK_CHECKED)
  GTEST_SKIP() << "only the sanitizer builds keep the driver loaded";
#else
  std::vector<std::string> driver;
  {
    kovo::host::EglDisplay display;
    std::string error;
    if (!display.OpenSurfaceless(&error)) GTEST_SKIP() << error;
    for (const std::string& path : LoadedModules()) {
      if (AnyNamed({path}, "libEGL_mesa.so") || AnyNamed({path}, "_dri.so") || AnyNamed({path}, "libgallium")) {
        driver.push_back(path);
      }
    }
  }  // eglTerminate: Mesa unloads its driver here unless it is kept
  // The names must match the modules of the installed Mesa, or its frames go unnamed.
  EXPECT_TRUE(AnyNamed(driver, "libEGL_mesa.so")) << "Mesa's EGL vendor library";
  EXPECT_TRUE(AnyNamed(driver, "_dri.so") || AnyNamed(driver, "libgallium")) << "the driver itself";
  const std::vector<std::string> loaded = LoadedModules();
  for (const std::string& path : driver) EXPECT_TRUE(Contains(loaded, path)) << path << " was unloaded";
#endif
}

#if defined(KOVO_TEST_LEAK_CHECKED)
// The block's address, hidden from the leak scan, so that the test can free it after the check.
uintptr_t g_hiddenBlock = 0;
constexpr uintptr_t kHideMask = 0xA5A5A5A5A5A5A5A5u;

void LeakABlockOnAnotherThread() {
  // The pointer lives only on a thread that has ended, where the scan no longer looks.
  std::thread([] { g_hiddenBlock = reinterpret_cast<uintptr_t>(new int[10]) ^ kHideMask; }).join();
}
#endif

TEST(GLDriverModules, OurLeaksAreStillReportedWhileTheDriverIsLoaded) {
#if !defined(KOVO_TEST_LEAK_CHECKED)
  GTEST_SKIP() << "leaks are checked in the sanitizer builds";
#else
  kovo::host::EglDisplay display;
  std::string error;
  if (!display.OpenSurfaceless(&error)) GTEST_SKIP() << error;
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "nothing leaked yet";
  LeakABlockOnAnotherThread();
  EXPECT_NE(__lsan_do_recoverable_leak_check(), 0) << "a leak of ours was suppressed";
  delete[] reinterpret_cast<int*>(g_hiddenBlock ^ kHideMask);
#endif
}

}  // namespace
