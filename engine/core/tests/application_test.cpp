/*
 * Drives an application object through set-up, frames and shutdown against a fake driver, and
 * checks what reaches the stat server. The fixture installs the fake services before each test; a
 * test then sets the inputs, usually runs BeginFrame and EndFrame, and reads back page rows,
 * queued replies or counters. EndFrame is where most of the checked work shows up: page data,
 * snapshot replies, the service hook and the counter resets. The stat server is shared by the
 * tests and not reset by the fixture, so tests that subscribe or queue replies undo that
 * themselves. The start-up tests run in child processes and report through their exit code.
 */
#include "engine/core/application.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/memory.h"
#include "engine/core/net.h"
#include "engine/core/stat_server.h"
#include "engine/core/task_manager.h"

namespace kovo {
namespace {

// Counts its text-input bridges.
class TestApp : public Application {
 public:
  // Keeps the window indices in call order, so a test can check both which windows were set up and
  // when.
  void SetupFileSystem(int windowIndex) override { setups.push_back(windowIndex); }
  void OnIdle() override {}
  void Update() override {}
  void CreateTextInput() override { ++textInputs; }
  void DeleteTextInput() override { --textInputs; }
  std::vector<int> setups;
  // Creations minus deletions: 1 after Init and 0 after Shutdown when the calls pair up.
  int textInputs = 0;
};

// Driver stand-in: a 2 × 3 render target, a texture loader on demand.
class FakeServices : public ApplicationServices {
 public:
  void BeginTextureFrame() override { ++textureFrames; }
  // The figures are filled in even when the answer is false, so a caller has to go by the return
  // value. 1 MB used of a 4 MB budget makes the 25 % the summary test expects.
  bool GetTextureLoaderFigures(TextureLoaderFigures& figures) override {
    figures.budgetBytes = 4u << 20;
    figures.usedBytes = 1u << 20;
    return hasLoader;
  }
  // Chosen so that derived rows differ from their inputs: 3 MB total less 1 MB uncompressed leaves
  // 2 MB compressed, and 5 textures less 2 with mipmaps leave 3 without.
  void GetVideoMemoryFigures(VideoMemoryFigures& figures) override {
    figures.textureBytes = 3u << 20;
    figures.uncompressedTextureBytes = 1u << 20;
    figures.textureCount = 5;
    figures.mipmapTextureCount = 2;
  }
  void UpdateDriverStatPages() override { ++driverPages; }
  // Width and height differ so that swapping them would show. At 4 bytes a pixel the target takes
  // 2 * 3 * 4 = 24 bytes.
  bool GetRenderTargetSize(uint32_t& width, uint32_t& height) override {
    width = 2;
    height = 3;
    return true;
  }
  // Writes 24 bytes, which the destination must have room for. The reason is set on success too,
  // so only the return value tells whether the read worked.
  bool ReadColorPixels(uint8_t* destination, String& reason) override {
    std::memset(destination, 0xC0, 2 * 3 * 4);
    reason = "colour unreadable";
    return colorReadable;
  }
  // Fills with another byte than the colour read, so a reply shows which of the two reads supplied
  // its pixels.
  bool ReadDepthPixels(uint32_t, uint32_t, uint32_t width, uint32_t height, uint8_t* destination,
                       String& reason) override {
    std::memset(destination, 0xD0, width * height * 4);
    reason = "depth unreadable";
    return depthReadable;
  }

  bool colorReadable = true;
  bool depthReadable = true;

  bool hasLoader = false;
  int textureFrames = 0;
  int driverPages = 0;
};

// The (name, value) rows of one page frame: string and float cells.
struct SummaryRow {
  std::string name;
  float value;
};
// Walks the page bytes: a begin marker and four skipped bytes, then for each row a row marker, a
// tagged string with a two-byte length, and a tagged four-byte float. A row named "FPS" thus takes
// 1 + 1 + 2 + 3 + 1 + 4 = 12 bytes. Parsing ends at the first byte that is no row marker or at a
// cell of another type, and the rows read so far are returned; an empty page gives none.
std::vector<SummaryRow> ParseRows(const StatBuffer& data) {
  std::vector<SummaryRow> rows;
  const uint8_t* p = data.GetData();
  const uint8_t* end = p + data.GetSize();
  if (p == end || *p != kStatPageBegin) return rows;
  p += 5;
  while (p < end && *p == kStatRow) {
    ++p;
    if (p[0] != kStatString) break;
    // The length is little-endian and the shift binds tighter than the OR: bytes 0x2C, 0x01 give
    // 44 + 256 = 300.
    uint16_t length = static_cast<uint16_t>(p[1] | p[2] << 8);
    SummaryRow row{std::string(reinterpret_cast<const char*>(p + 3), length), 0.0f};
    p += 3 + length;
    if (p[0] != kStatFloat) break;
    // Copied byte by byte because the float follows a string of arbitrary length and may be
    // unaligned.
    std::memcpy(&row.value, p + 1, 4);
    p += 5;
    rows.push_back(row);
  }
  return rows;
}

// Each test gets fresh services and a fresh application. TearDown removes the services pointer
// before the members are destroyed, so the global never points at a dead object.
class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override { SetApplicationServices(&services_); }
  void TearDown() override { SetApplicationServices(nullptr); }
  FakeServices services_;
  TestApp app_;
};

// The fallback of 99 is used only when the key is missing; a stored value is always read as it
// stands. Text after the leading digits is dropped, so "42abc" gives 42.
TEST_F(ApplicationTest, SettingsIgnoreCaseAndReadAsIntegers) {
  app_.SetSetting("Server", "1");
  EXPECT_STREQ(app_.GetSetting("server").c_str(), "1");
  app_.SetSetting("SERVER", "2");
  EXPECT_STREQ(app_.GetSetting("Server").c_str(), "2") << "one setting, replaced";
  EXPECT_TRUE(app_.GetSetting("missing").IsNull());

  app_.SetSetting("empty", "");
  app_.SetSetting("number", "42abc");
  app_.SetSetting("negative", "-7");
  const struct {
    const char* key;
    int expected;
  } cases[] = {{"empty", 0}, {"number", 42}, {"negative", -7}, {"missing", 99}};
  for (const auto& c : cases) EXPECT_EQ(app_.GetSettingInt(c.key, 99), c.expected) << c.key;
}

// A time of zero gets the reciprocal 1 in place of a division by zero. Otherwise the reciprocal is
// taken of the milliseconds: 1 / 20 = 0.05.
TEST_F(ApplicationTest, TimingRecordsHoldFourForms) {
  app_.SetFrameTimeMs(0);
  EXPECT_EQ(app_.GetStepTime().value, 0u);
  EXPECT_EQ(app_.GetStepTime().reciprocal, 1.0f);
  app_.SetFrameTimeMs(20);
  EXPECT_EQ(app_.GetStepTime().value, 20000u) << "microseconds";
  EXPECT_FLOAT_EQ(app_.GetStepTime().ms, 20.0f);
  EXPECT_FLOAT_EQ(app_.GetStepTime().seconds, 0.02f);
  EXPECT_FLOAT_EQ(app_.GetStepTime().reciprocal, 0.05f);
  app_.SetElapsedTimeMs(40);
  // This record keeps its value in milliseconds, unlike the step record above, which holds 20 ms
  // as 20000.
  EXPECT_EQ(app_.GetElapsedTime().value, 40u);
  EXPECT_FLOAT_EQ(app_.GetElapsedTime().reciprocal, 0.025f);
  app_.SetUpdateTimeMs(0);
  EXPECT_EQ(app_.GetUpdateTime().reciprocal, 1.0f);
  // Setting the frame, elapsed and update times leaves the game clock alone; it moved only through
  // AdvanceGameClock here.
  EXPECT_EQ(app_.GetGameClockMs(), 0u);
  app_.AdvanceGameClock(20);
  EXPECT_EQ(app_.GetGameClockMs(), 20u);
}

// Pausing wins over the scale, and step-once wins over the pause but still applies the scale: 20 *
// 0.5 = 10. EndFrame uses up the step-once flag, so the next step is 0 again. The reset drops both
// the pause and the scale.
TEST_F(ApplicationTest, RemoteClockControlsScaleTheStep) {
  EXPECT_EQ(app_.ScaleStep(20), 20u);
  app_.SetTimeScale(0.5f);
  EXPECT_EQ(app_.ScaleStep(20), 10u);
  app_.SetPaused(true);
  EXPECT_EQ(app_.ScaleStep(20), 0u);
  app_.SetStepOnce(true);
  EXPECT_EQ(app_.ScaleStep(20), 10u) << "one frame's steps while paused";
  app_.EndFrame();
  EXPECT_FALSE(app_.IsStepOnce());
  EXPECT_EQ(app_.ScaleStep(20), 0u);
  app_.ResetRemoteControls();
  EXPECT_EQ(app_.ScaleStep(20), 20u);
}

// Scales a viewer may send: only finite values from 0 to the maximum are taken; the step time
// record never wraps.
TEST_F(ApplicationTest, TimeScalesOutsideTheRangeAreIgnored) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* why;
    float scale;
    bool taken;
    uint32_t step;  // of a 20 ms step, after the scale 2 set first
  } cases[] = {
      {"NaN", std::numeric_limits<float>::quiet_NaN(), false, 40},
      {"+inf", inf, false, 40},
      {"-inf", -inf, false, 40},
      {"negative", -1.0f, false, 40},
      {"zero stops", 0.0f, true, 0},
      {"half", 0.5f, true, 10},
      {"huge", 1e30f, false, 40},
      {"the maximum", Application::kMaxTimeScale, true, static_cast<uint32_t>(20 * Application::kMaxTimeScale)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Starting from 2 makes a refusal visible: a rejected scale must leave 20 * 2 = 40, neither
    // the default 20 nor a clamped value.
    ASSERT_TRUE(app_.SetTimeScale(2.0f));
    EXPECT_EQ(app_.SetTimeScale(c.scale), c.taken);
    EXPECT_EQ(app_.ScaleStep(20), c.step);
  }
  app_.SetFrameTimeMs(UINT32_MAX);
  EXPECT_EQ(app_.GetStepTime().value, UINT32_MAX) << "saturated, not wrapped";
  // 5,000,000 ms would be 5,000,000,000 microseconds, more than the 4,294,967,295 that 32 bits
  // hold.
  app_.SetFrameTimeMs(5000000);
  EXPECT_EQ(app_.GetStepTime().value, UINT32_MAX);
  app_.ResetRemoteControls();
}

// Init creates the text input, declares the pages and registers the MemProfile option, but opens
// no listener unless a server setting exists.
TEST_F(ApplicationTest, InitDeclaresPagesAndMemProfile) {
  app_.Init();
  EXPECT_TRUE(app_.IsInitialised());
  EXPECT_EQ(app_.textInputs, 1);
  EXPECT_FALSE(app_.IsServerEnabled());
  EXPECT_EQ(app_.GetListener(), nullptr);

  const auto& summary = app_.GetSummaryPage().GetColumns();
  ASSERT_EQ(summary.size(), 2u);
  EXPECT_STREQ(summary[0].name.c_str(), "Name");
  EXPECT_EQ(summary[0].type, kStatString);
  EXPECT_STREQ(summary[1].name.c_str(), "Value");
  EXPECT_EQ(summary[1].type, kStatFloat);
  EXPECT_EQ(app_.GetSummaryPage().GetCatalogueFlag(), 1);
  EXPECT_STREQ(app_.GetMemoryPage().GetColumns()[1].name.c_str(), "Size (MB)");

  StatServer& server = StatServer::Create();
  ASSERT_TRUE(server.HasOption("MemProfile"));
  EXPECT_EQ(server.GetOptions().at("MemProfile").group, StatServer::kEngineOption);
  // Memory tracking is global, so its state is saved here and put back below. Flipping it,
  // whatever it was, proves that the option reaches the tracker in both starting states.
  const bool was = MemIsTracking();
  server.SetOptionValue("memprofile", !was);
  EXPECT_EQ(MemIsTracking(), !was);
  bool value = was;
  server.GetOptionValue("MemProfile", value);
  EXPECT_EQ(value, !was);
  MemSetTracking(was);
  EXPECT_TRUE(static_cast<bool>(server.GetFrameWriter()));

  app_.Shutdown();
  EXPECT_EQ(app_.textInputs, 0);
}

TEST_F(ApplicationTest, ServerSettingStartsALoopbackListener) {
  app_.SetSetting("server", "");
  // A free port of the system's choosing: another program may hold the usual one.
  app_.SetSetting("server_port", "0");
  app_.Init();
  EXPECT_TRUE(app_.IsServerEnabled());
  ASSERT_NE(app_.GetListener(), nullptr);
  ASSERT_TRUE(app_.GetListener()->IsListening());
  // The number has to be read back from the listener, since the setting of 0 doesn't tell which
  // port was bound.
  const uint32_t port = app_.GetListener()->GetBoundPort();
  net::TcpListener client;
  EXPECT_EQ(client.Connect("127.0.0.2", port), nullptr) << "loopback address only";
  std::unique_ptr<net::TcpConnection> near(client.Connect(net::kLoopbackAddress, port));
  EXPECT_NE(near, nullptr) << "this machine connects";
  app_.Shutdown();
  EXPECT_FALSE(app_.IsServerEnabled());
  EXPECT_EQ(app_.GetListener(), nullptr);
}

// Runs one frame without and one with a texture loader and compares the full row order. Seven rows
// always come first, the loader adds six, and twelve totals close the page: 19 or 25 rows.
TEST_F(ApplicationTest, SummaryRowsWithoutAndWithTextureLoader) {
  app_.Init();
  StatServer::Create().SubscribePage(app_.GetSummaryPage().GetId());

  const char* const kAlways[] = {"Frame Time", "FPS", "Dips", "Mem (MB)", "Updated Bones", "Skinned Vertices",
                                 "Allocations / s"};
  const char* const kLoader[] = {"MB Streamed / s", "Used Tex Budget (%)", "Min Used Tex Budget (%)",
                                 "Used Tex Budget (MB)", "Min Used Budget (MB)", "Idle TexMem (MB)"};
  const char* const kTotals[] = {"00 Total (MB)", "01 TEX Total (MB)", "02 GEO Total (MB)",
                                 "03 TEX Uncompressed (MB)", "04 TEX Compressed (MB)", "05 TEX CanBeStreamed (MB)",
                                 "06 TEX CannotBeUnloaded (MB)", "07 TEX No Mipmaps(MB)", "08 TEx Mipmaps (MB)",
                                 "09 TEX Textures with Mipmaps", "10 TEX Textures without Mipmaps", "11 GEO Count"};
  for (bool loader : {false, true}) {
    SCOPED_TRACE(loader ? "with loader" : "without loader");
    services_.hasLoader = loader;
    app_.BeginFrame();
    // The count must fall between BeginFrame and EndFrame to belong to this frame. In the second
    // round the row is again 3, not 6, so nothing carries over.
    AddDrawCount(3);
    app_.EndFrame();
    std::vector<std::string> expected(std::begin(kAlways), std::end(kAlways));
    if (loader) expected.insert(expected.end(), std::begin(kLoader), std::end(kLoader));
    expected.insert(expected.end(), std::begin(kTotals), std::end(kTotals));
    std::vector<SummaryRow> rows = ParseRows(app_.GetSummaryPage().GetData());
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].name, expected[i]);
    EXPECT_EQ(rows[2].value, 3.0f) << "Dips of this frame";
    if (loader) {
      EXPECT_FLOAT_EQ(rows[8].value, 25.0f) << "1 MB of a 4 MB budget";
    }
    // Index of the first total: 7 rows come before it, or 7 + 6 = 13 with the loader. The offsets
    // 4 and 10 below count from there.
    const size_t totals = loader ? 13 : 7;
    EXPECT_FLOAT_EQ(rows[totals + 4].value, 2.0f) << "compressed = total - uncompressed";
    EXPECT_FLOAT_EQ(rows[totals + 10].value, 3.0f) << "textures without mipmaps";
  }
  EXPECT_EQ(GetDrawCount(), 0u) << "frame counters reset at the end of the frame";
  EXPECT_EQ(services_.textureFrames, 2);
  EXPECT_EQ(services_.driverPages, 2);
  StatServer::Create().UnsubscribePage(app_.GetSummaryPage().GetId());
}

// Only the last row is pinned down; the number of rows before the total is left open.
TEST_F(ApplicationTest, MemoryRowsEndWithTheTotal) {
  app_.Init();
  StatServer::Create().SubscribePage(app_.GetMemoryPage().GetId());
  app_.BeginFrame();
  app_.EndFrame();
  std::vector<SummaryRow> rows = ParseRows(app_.GetMemoryPage().GetData());
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back().name, "<Total>");
  StatServer::Create().UnsubscribePage(app_.GetMemoryPage().GetId());
}

// Init isn't called: EndFrame answers the request flags without it. Each request must clear its
// flag and leave exactly one reply in the queue.
TEST_F(ApplicationTest, SnapshotsAreQueuedAsTheirOwnReplies) {
  StatServer& server = StatServer::Create();
  const struct {
    bool depth;
    uint32_t type;
    uint8_t fill;
  } cases[] = {{false, 26, 0xC0}, {true, 27, 0xD0}};
  for (const auto& c : cases) {
    server.GetQueuedReplies().clear();
    (c.depth ? server.depthSnapshotRequested : server.colorSnapshotRequested) = true;
    app_.EndFrame();
    EXPECT_FALSE(server.colorSnapshotRequested || server.depthSnapshotRequested);
    ASSERT_EQ(server.GetQueuedReplies().size(), 1u);
    const StatBuffer& reply = server.GetQueuedReplies().front();
    // Three 32-bit words (type, width, height) followed by 24 pixel bytes. Bytes 12 and 35,
    // checked below, are the first and last of these.
    ASSERT_EQ(reply.GetSize(), 12u + 24u);
    uint32_t header[3];
    std::memcpy(header, reply.GetData(), sizeof(header));
    EXPECT_EQ(header[0], c.type);
    EXPECT_EQ(header[1], 2u);
    EXPECT_EQ(header[2], 3u);
    EXPECT_EQ(reply.GetData()[12], c.fill);
    EXPECT_EQ(reply.GetData()[35], c.fill);
  }
  server.GetQueuedReplies().clear();
}

// A reply written before the snapshot keeps its place; both snapshots leave in request order.
TEST_F(ApplicationTest, SnapshotsKeepAPendingReplyAndEachOther) {
  StatServer& server = StatServer::Create();
  server.GetQueuedReplies().clear();
  // This reply is still in the stream, not in the queue. EndFrame has to close it before adding a
  // snapshot; run together, the two would form one entry and the list of types would come out
  // shorter than three.
  server.GetReplyStream().WriteU32(13);
  server.GetReplyStream().WriteU32(0);
  server.colorSnapshotRequested = true;
  server.depthSnapshotRequested = true;
  app_.EndFrame();
  std::vector<uint32_t> types;
  for (const StatBuffer& reply : server.GetQueuedReplies()) {
    uint32_t type;
    std::memcpy(&type, reply.GetData(), 4);
    types.push_back(type);
  }
  EXPECT_EQ(types, (std::vector<uint32_t>{13, 26, 27}));
  server.GetQueuedReplies().clear();
}

// A read that fails answers an empty picture and says why, rather than sending zeros.
TEST_F(ApplicationTest, AFailedSnapshotAnswersZeroByZeroWithTheReason) {
  StatServer& server = StatServer::Create();
  server.GetQueuedReplies().clear();
  server.GetPendingPairs().clear();
  // The fake still fills the buffer, so a reply carrying 0xD0 bytes would mean that the failure
  // was overlooked.
  services_.depthReadable = false;
  server.depthSnapshotRequested = true;
  app_.EndFrame();
  ASSERT_EQ(server.GetQueuedReplies().size(), 1u);
  const StatBuffer& reply = server.GetQueuedReplies().front();
  ASSERT_EQ(reply.GetSize(), 12u);
  uint32_t header[3];
  std::memcpy(header, reply.GetData(), sizeof(header));
  EXPECT_EQ(header[0], 27u);
  EXPECT_EQ(header[1], 0u);
  EXPECT_EQ(header[2], 0u);
  // The reason travels apart from the reply, as a pair under the name "default", because the
  // 12-byte header has no room for text.
  ASSERT_EQ(server.GetPendingPairs().size(), 1u);
  EXPECT_STREQ(server.GetPendingPairs().front().first.c_str(), "default");
  EXPECT_STREQ(server.GetPendingPairs().front().second.c_str(), "depth unreadable");
  server.GetQueuedReplies().clear();
  server.GetPendingPairs().clear();
}

TEST_F(ApplicationTest, StatServerServiceRunsAtTheEndOfEveryFrame) {
  // Static, so that the lambda can use it without a capture.
  static int served = 0;
  // Set again on each run, since a static's initialiser runs only once even if the test is
  // repeated in one process.
  served = 0;
  SetStatServerService([](Application&) { ++served; });
  app_.EndFrame();
  app_.EndFrame();
  // The hook is global; left in place, it would also run in the EndFrame calls of later tests.
  SetStatServerService(nullptr);
  EXPECT_EQ(served, 2);
}

TEST(EngineStartup, CreatesTheRegistryAndTheTaskManager) {
  // In a fresh process: the start-up runs once per process.
  EXPECT_EXIT(
      {
        SetEngineHooks(EngineHooks{});
        Startup();
        bool ok = StatServer::GetInstance() != nullptr && TaskMgr::GetInstance() != nullptr;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Init sets up window 0 and SetWindow then sets up window 4, giving {0, 4}. The local application
// stays valid to the end of the child, because std::exit doesn't destroy automatic objects.
TEST(EngineStartup, InitMountsTheCurrentApplicationsFileSystem) {
  EXPECT_EXIT(
      {
        SetEngineHooks(EngineHooks{});
        TestApp app;
        SetApplication("", &app, "");
        Init(nullptr, nullptr);
        SetWindow(4, nullptr);
        std::exit(app.setups == std::vector<int>{0, 4} ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kovo
