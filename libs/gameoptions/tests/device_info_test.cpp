/*
 * Checks the host queries of UIDeviceApple in two ways: against a small imitation of the sysfs
 * tree, whose root folder is passed to the call, and against the live machine through sysconf and
 * sysinfo. The fixture makes a new temporary root for each of its tests and deletes it afterwards,
 * so a file written by one test cannot change the result of another.
 */
#include "libs/gameoptions/device_info.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <limits>

namespace gameoptions {
namespace {

class FakeSysTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/gameoptions_sys_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }
  void Write(const std::string& relative, const std::string& text) {
    // An ofstream does not create folders, so the parents are made first. The relative path must
    // begin with a slash, because it is joined to the root as it stands.
    std::system(("mkdir -p \"$(dirname '" + root_ + relative + "')\"").c_str());
    std::ofstream(root_ + relative) << text;
  }
  std::string root_;
};

TEST_F(FakeSysTest, CpuFrequencyFromCpufreqOrZero) {
  EXPECT_EQ(UIDeviceApple::cpuFrequency(root_), 0) << "absent";
  Write("/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "1800000\n");
  // The file holds kHz and the result is in Hz: 1800000 * 1000 = 1800000000 still fits below
  // 2147483647, while 3600000 * 1000 does not.
  EXPECT_EQ(UIDeviceApple::cpuFrequency(root_), 1800000000);
  Write("/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "3600000\n");
  EXPECT_EQ(UIDeviceApple::cpuFrequency(root_), std::numeric_limits<int32_t>::max()) << "3.6 GHz saturates";
  Write("/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "garbage\n");
  EXPECT_EQ(UIDeviceApple::cpuFrequency(root_), 0);
}

TEST_F(FakeSysTest, PlatformIsTheProductNameElseTheArchitecture) {
  EXPECT_FALSE(UIDeviceApple::platform(root_).empty());
  // The blank and the newline at the end are trimmed; the blanks between the words stay.
  Write("/devices/virtual/dmi/id/product_name", "Test Board 9 \n");
  EXPECT_EQ(UIDeviceApple::platform(root_), "Test Board 9");
}

TEST(DeviceInfoTest, QueriesAnswerFromTheHost) {
  EXPECT_EQ(UIDeviceApple::coreNumber(), static_cast<int32_t>(sysconf(_SC_NPROCESSORS_ONLN)));
  struct sysinfo info {};
  ASSERT_EQ(sysinfo(&info), 0);
  // totalram counts units of mem_unit bytes, and the operand is widened first so that the product
  // is formed in 64 bits.
  const unsigned long long total = static_cast<unsigned long long>(info.totalram) * info.mem_unit;
  const int32_t expected = total > 0x7fffffffULL ? 0x7fffffff : static_cast<int32_t>(total);
  EXPECT_EQ(UIDeviceApple::totalMemory(), expected) << "more than 2 GiB saturates instead of wrapping";
  EXPECT_NE(UIDeviceApple::firmware().find("Linux"), std::string::npos);

  DeviceSpecs specs;
  FillDeviceSpecs(specs, 1280, 720);
  EXPECT_EQ(specs[spec::kWidth].GetInt(), 1280);
  EXPECT_EQ(specs[spec::kHeight].GetString(), "720");
  EXPECT_EQ(specs[spec::kCores].GetInt(), UIDeviceApple::coreNumber());
  EXPECT_EQ(specs.count(spec::kDeviceId), 0u) << "the identifiers are the online client's";
}

}  // namespace
}  // namespace gameoptions
