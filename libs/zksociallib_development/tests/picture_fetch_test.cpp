// Picture fetches against the loopback TLS service: the bytes it wrote to disk come back, and
// every refusal (status, scheme, certificate, redirect, size, time, budget) leaves the buffer empty.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "libs/zksociallib_development/shared_routines.h"
#include "libs/zksociallib_development/tests/runner_service.h"

namespace sociallib {
namespace {

using testing::RunnerService;

// Reads through istreambuf_iterator in binary mode, so bytes arrive unchanged and no whitespace is
// skipped. A file that can't be opened gives an empty string, not an error.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The size is tested first, so data() is never read for an empty buffer.
std::string BufferBytes(const CDynamicMemoryStream& buffer) {
  return buffer.size() > 0 ? std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size()) : std::string();
}

// Matches the whole logged path exactly. The log covers earlier fetches too, so a count only says
// something when compared with one taken before.
int CountRequests(RunnerService& service, const std::string& path) {
  zkwebtools::JsonReader log = service.Log();
  int count = 0;
  for (uint32_t i = 0; i < log.size(); ++i) {
    std::string logged;
    log[i]["path"].read(logged);
    if (logged == path) ++count;
  }
  return count;
}

// The fetch settings are global and handed out by reference. SetUp copies them before changing
// them and TearDown writes the copy back, or the small limits would leak into later tests.
class PictureFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RunnerService::Get().IsRunning());
    m_saved = GetPictureFetchSettings();
    PictureFetchSettings& settings = GetPictureFetchSettings();
    settings.caBundlePath = RunnerService::Get().CaBundle();
    // 128u << 10 is 131072 bytes: enough for the three pictures that must arrive, while /big has
    // to exceed it.
    settings.maxBodyBytes = 128u << 10;
    settings.timeLimitMs = 1500;
  }
  void TearDown() override { GetPictureFetchSettings() = m_saved; }

  PictureFetchSettings m_saved;
};

TEST_F(PictureFetchTest, PicturesArriveAndRefusalsLeaveTheBufferEmpty) {
  RunnerService& service = RunnerService::Get();
  for (const char* name : {"small", "wide", "64k"}) {
    CDynamicMemoryStream buffer;
    downloadURLToBuffer(service.Url("server", std::string("/pic/") + name), buffer);
    const std::string expected = FileBytes(service.PicturesFolder() + "/" + name + ".png");
    // Without this check a missing picture file and a failed fetch would both be empty and compare
    // equal.
    ASSERT_FALSE(expected.empty()) << name;
    EXPECT_EQ(BufferBytes(buffer), expected) << name;
  }

  // A local file whose bytes must appear nowhere.
  const std::string local = "/tmp/zksociallib-picture-secret.txt";
  { std::ofstream(local) << "LOCAL-SECRET"; }
  struct Case {
    const char* why;
    std::string url;
  };
  const std::string closed = "https://127.0.0.1:" + std::to_string(service.Port("closed")) + "/pic/small";
  const Case cases[] = {
      {"404", service.Url("server", "/missing")},
      {"204", service.Url("server", "/empty")},
      {"a refused port", closed},
      {"a certificate of an unrelated CA", service.Url("unrelated", "/pic/small")},
      {"a redirect to a file", service.Url("server", "/to-file")},
      {"a file URL given directly", "file://" + local},
      {"a path without a scheme", local},
      {"an empty URL", ""},
      {"a body over the cap", service.Url("server", "/big")},
      {"a trickle past the time limit", service.Url("server", "/slow")},
  };
  for (const Case& c : cases) {
    CDynamicMemoryStream buffer;
    // The buffer starts with old bytes, so a size of 0 shows that the refusal emptied it and did
    // not merely write nothing.
    const std::string stale = "stale bytes";
    buffer.write(stale.data(), static_cast<int32_t>(stale.size()));
    downloadURLToBuffer(c.url, buffer);
    EXPECT_EQ(buffer.size(), 0) << c.why;
    EXPECT_EQ(BufferBytes(buffer).find("LOCAL-SECRET"), std::string::npos) << c.why;
  }
  std::remove(local.c_str());
}

TEST_F(PictureFetchTest, ASpentBudgetSkipsTheRest) {
  RunnerService& service = RunnerService::Get();
  const int before = CountRequests(service, "/pic/wide");
  // A budget of 0 is spent from the start. All twenty fetches must leave their buffers empty, and
  // the unchanged count below shows they were skipped before any request went out.
  PictureFetchBudget spent(0);
  for (int i = 0; i < 20; ++i) {
    CDynamicMemoryStream buffer;
    downloadURLToBuffer(service.Url("server", "/pic/wide"), buffer, spent);
    EXPECT_EQ(buffer.size(), 0) << i;
  }
  EXPECT_EQ(CountRequests(service, "/pic/wide"), before);
  // A budget with time left fetches.
  PictureFetchBudget open;
  CDynamicMemoryStream buffer;
  downloadURLToBuffer(service.Url("server", "/pic/wide"), buffer, open);
  EXPECT_EQ(BufferBytes(buffer), FileBytes(service.PicturesFolder() + "/wide.png"));
}

TEST(SharedRoutinesTest, TheClockCountsMillisecondsSinceTheEpoch) {
  const uint64_t ms = currentTimeMillis();
  const uint64_t seconds = static_cast<uint64_t>(time(nullptr));
  // One second of slack on both sides covers a second that turns between the two readings: ms =
  // 1999 gives 1, and with seconds = 2 both checks hold (1 <= 3 and 2 >= 2).
  EXPECT_LE(ms / 1000, seconds + 1);
  EXPECT_GE(ms / 1000 + 1, seconds);
}

}  // namespace
}  // namespace sociallib
