/*
 * Runs the scripted host without a display and checks its graphics, its loop, alerts, launch
 * payload, font export and file replacement. Graphics tests create a window first, which gives the
 * thread a context, then draw with plain GL calls and read the result back through the host. Loop
 * tests queue events and alert answers before RunHostLoop and afterwards compare what the
 * application or an observer recorded. Font and file tests work in temporary folders and inspect
 * the bytes that were written.
 */
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>
#include <string>
#include <vector>

#include "host/atomic_write.h"
#include "host/host_loop.h"
#include "host/native_ui.h"
#include "host/scripted_host.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with this macro, clang through __has_feature. The clang
// query is nested in its own #if because a preprocessor without __has_feature could not parse the
// call, even behind a defined() test on the same line.
#define KOVO_HOST_TEST_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOVO_HOST_TEST_LEAK_CHECKED 1
#endif
#endif
#if defined(KOVO_HOST_TEST_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace kovo::host {
namespace {

// Returns an empty path when mkdtemp fails. Callers assert on that before joining file names to
// it, and remove the folder themselves at the end.
std::filesystem::path MakeTempFolder() {
  char pattern[] = "/tmp/platform_host_XXXXXX";
  const char* made = mkdtemp(pattern);
  return made != nullptr ? std::filesystem::path(made) : std::filesystem::path();
}

TEST(HeadlessGraphics, ClearsTheDrawableAndReadsItBack) {
  HostSettings settings;
  settings.windowWidth = 64;
  settings.windowHeight = 96;
  ScriptedHost host(settings);
  ASSERT_TRUE(host.CreateWindow());
  unsigned framebuffer = 0;
  ASSERT_TRUE(host.CreateDrawable(64, 96, false, &framebuffer));
  EXPECT_NE(framebuffer, 0u) << "the drawable is never framebuffer 0";
  glViewport(0, 0, 64, 96);
  glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  uint8_t pixel[4] = {};
  ASSERT_TRUE(host.ReadDrawablePixel(10, 90, pixel));
  EXPECT_EQ(pixel[0], 255);
  // 0.5 of 255 is 127.5, which may be stored as 127 or 128, hence the tolerance of one.
  EXPECT_NEAR(pixel[1], 128, 1);
  EXPECT_EQ(pixel[2], 0);
  EXPECT_TRUE(host.PresentDrawable());
  // Columns run from 0 to 63 in a drawable 64 wide, so 64 is the first one outside.
  EXPECT_FALSE(host.ReadDrawablePixel(64, 0, pixel)) << "outside the drawable";
}

TEST(HeadlessGraphics, ReadsTheWholeDrawableInOneGoBottomRowFirst) {
  HostSettings settings;
  ScriptedHost host(settings);
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(host.CreateWindow());
  // A window alone is not enough: the read fails until CreateDrawable has been called.
  EXPECT_FALSE(host.ReadDrawablePixels(&width, &height, &rgba)) << "no drawable yet";
  unsigned framebuffer = 0;
  ASSERT_TRUE(host.CreateDrawable(30, 20, false, &framebuffer));
  glViewport(0, 0, 30, 20);
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // The top five rows red: the whole read must agree with the pixel reads at both ends.
  glEnable(GL_SCISSOR_TEST);
  // GL counts rows from the bottom, so y = 15 with height 5 covers rows 15 to 19, the top of 20.
  // glClear respects the scissor box, which leaves the rows below blue.
  glScissor(0, 15, 30, 5);
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  ASSERT_TRUE(host.ReadDrawablePixels(&width, &height, &rgba));
  ASSERT_EQ(width, 30);
  ASSERT_EQ(height, 20);
  ASSERT_EQ(rgba.size(), 30u * 20u * 4u);
  // The points sit on the edges: the first pixel, the last blue row, the first red row and the
  // very last pixel.
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{29, 14}, std::pair{7, 15}, std::pair{29, 19}}) {
    uint8_t pixel[4] = {};
    ASSERT_TRUE(host.ReadDrawablePixel(x, y, pixel));
    // Rows follow one another without gaps, four bytes a pixel. For (29, 14) that is (14 * 30 +
    // 29) * 4 = byte 1796.
    const uint8_t* whole = &rgba[(static_cast<size_t>(y) * 30 + static_cast<size_t>(x)) * 4];
    EXPECT_EQ(std::vector<uint8_t>(whole, whole + 4), std::vector<uint8_t>(pixel, pixel + 4)) << x << "," << y;
    EXPECT_EQ(whole[0], y >= 15 ? 255 : 0) << x << "," << y;
  }
}

// A context is current on one thread at a time, so the worker gets its own, created to share
// objects with the main one. The texture name crosses back in a local that is read only after the
// join.
TEST(HeadlessGraphics, SharedContextSeesTexturesMadeOnAWorker) {
  ScriptedHost host(HostSettings{});
  ASSERT_TRUE(host.CreateWindow());
  GlContext* worker = host.CreateSharedContext(host.GetMainContext());
  ASSERT_NE(worker, nullptr);
  GLuint texture = 0;
  std::thread thread([&] {
    // Inside the thread a failing ASSERT leaves just the lambda; the test itself goes on to the
    // join.
    ASSERT_TRUE(host.MakeCurrent(worker));
    glGenTextures(1, &texture);
    // Generating a name does not yet create a texture. The first bind does, and glIsTexture below
    // would be false without it.
    glBindTexture(GL_TEXTURE_2D, texture);
    const uint8_t texel[4] = {1, 2, 3, 4};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    // Waits until the upload has been carried out, so the main context does not meet a texture
    // whose commands are still pending.
    glFinish();
    // Releases the context before the thread ends, so that it is no longer current anywhere when
    // the test destroys it.
    host.MakeCurrent(nullptr);
  });
  thread.join();
  ASSERT_TRUE(host.MakeCurrent(host.GetMainContext()));
  EXPECT_TRUE(glIsTexture(texture));
  glDeleteTextures(1, &texture);
  host.DestroyContext(worker);
}

// Keeps what the loop delivers, in order of arrival, for the tests to compare after the run.
class RecordingApplication : public HostApplication {
 public:
  void OnEvent(const Event& event) override { events.push_back(event.type); }
  void OnAlertAnswered(int alertId, int button) override { answers.emplace_back(alertId, button); }
  void OnDisplayLink() override { ++ticks; }
  std::vector<EventType> events;
  std::vector<std::pair<int, int>> answers;
  int ticks = 0;
};

TEST(HostLoop, ShowsQueuedAlertsBetweenFramesAndStopsOnTerminate) {
  ScriptedHost host(HostSettings{});
  RecordingApplication application;
  const int first = host.QueueAlert({"title", "message", {"Close", "OK"}});
  // Buttons count from 0, so 1 picks "OK" and the application must hear the pair (first, 1).
  host.AnswerNextAlert(1);
  Event terminate;
  terminate.type = EventType::Terminate;
  // Default options are used for the run, so this event is what ends it. Queued at 3, it stops the
  // loop before a third tick, which leaves two frames counted.
  host.QueueEventAt(3, terminate);
  const int64_t frames = RunHostLoop(host, application, LoopOptions{});
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(application.ticks, 2);
  ASSERT_EQ(application.answers.size(), 1u);
  EXPECT_EQ(application.answers[0], std::make_pair(first, 1));
  ASSERT_EQ(application.events.size(), 1u);
  EXPECT_EQ(application.events[0], EventType::Terminate);
}

// An event with nothing but its type.
Event EventOfType(EventType type) {
  Event event;
  event.type = type;
  return event;
}

TEST(HostLoop, BecomeActiveObserversHearEachBecomeActiveUntilRemoved) {
  ScriptedHost host(HostSettings{});
  RecordingApplication application;
  std::vector<std::string> heard;
  const int first = AddBecomeActiveObserver([&] { heard.push_back("first"); });
  // Removes the first observer while a notification is under way, which the loop must tolerate.
  // The first BecomeActive reaches both, the second only this one, giving first, second, second.
  // By then the first id is already gone, so removing an id twice has to be harmless too.
  const int second = AddBecomeActiveObserver([&] {
    heard.push_back("second");
    RemoveBecomeActiveObserver(first);
  });
  const Event active = EventOfType(EventType::BecomeActive);
  const Event resign = EventOfType(EventType::ResignActive);
  host.QueueEventAt(0, active);
  host.QueueEventAt(1, resign);
  host.QueueEventAt(2, active);
  LoopOptions options;
  options.maxFrames = 4;
  RunHostLoop(host, application, options);
  // Observers are registered apart from the host and the application. One left behind would be
  // called in later tests with references to locals that no longer exist.
  RemoveBecomeActiveObserver(second);
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "second", "second"}));
}

TEST(HostLoop, ResignActiveObserversHearOnlyResignActive) {
  ScriptedHost host(HostSettings{});
  RecordingApplication application;
  std::vector<EventType> seenByApplication;
  int heard = 0;
  const int observer = AddResignActiveObserver([&] {
    ++heard;
    // A copy taken at the moment of the call. That it already contains ResignActive shows that the
    // application gets the event before the observers do.
    seenByApplication = application.events;
  });
  const Event active = EventOfType(EventType::BecomeActive);
  const Event resign = EventOfType(EventType::ResignActive);
  host.QueueEventAt(0, active);
  host.QueueEventAt(1, resign);
  LoopOptions options;
  options.maxFrames = 3;
  RunHostLoop(host, application, options);
  RemoveResignActiveObserver(observer);
  // Sends the same event again in a second run, now without an observer; the count has to stay at
  // 1.
  host.QueueEventAt(3, resign);
  options.maxFrames = 2;
  RunHostLoop(host, application, options);
  EXPECT_EQ(heard, 1) << "once, and not after removal";
  EXPECT_EQ(seenByApplication, (std::vector<EventType>{EventType::BecomeActive, EventType::ResignActive}))
      << "after the application had the event";
}

TEST(HostLoop, HeadlessAlertsTakeTheConfiguredButtonWithinRange) {
  HostSettings settings;
  // Applies to alerts for which no answer was scripted. Button 1 exists among two buttons; with
  // one button the index falls back to 0, and with none the result is -1.
  settings.headlessAlertButton = 1;
  ScriptedHost host(settings);
  EXPECT_EQ(host.RunAlert({"t", "m", {"Close", "OK"}}), 1);
  EXPECT_EQ(host.RunAlert({"t", "m", {"RETRY"}}), 0) << "a button past the last falls back to the first";
  EXPECT_EQ(host.RunAlert({"t", "m", {}}), -1);
}

TEST(HostLoop, RunsTheAskedNumberOfFrames) {
  ScriptedHost host(HostSettings{});
  RecordingApplication application;
  LoopOptions options;
  options.maxFrames = 5;
  EXPECT_EQ(RunHostLoop(host, application, options), 5);
}

TEST(HostLoop, EndsAfterTheTickAfterWhichItIsToldToStop) {
  ScriptedHost host(HostSettings{});
  RecordingApplication application;
  LoopOptions options;
  options.maxFrames = 10;
  std::vector<int64_t> seen;
  // The callback gets the number of finished ticks, starting at 1, and returns whether to go on.
  // At the third tick 3 < 3 is false, so the loop ends well before its limit of 10.
  options.afterTick = [&](int64_t ticks) {
    seen.push_back(ticks);
    return application.ticks < 3;
  };
  EXPECT_EQ(RunHostLoop(host, application, options), 3);
  EXPECT_EQ(application.ticks, 3) << "the tick that gave up runs, no tick after it";
  EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3}));
}

TEST(LaunchPayload, IsReadFromTheConfiguredFileOnly) {
  const std::filesystem::path folder = MakeTempFolder();
  ASSERT_FALSE(folder.empty());
  const std::filesystem::path file = folder / "push.json";
  std::ofstream(file) << "{\"type\":\"play\"}";
  HostSettings settings;
  settings.launchPayloadFile = file.string();
  EXPECT_EQ(ScriptedHost(settings).ReadLaunchPayload(), "{\"type\":\"play\"}");
  // A configured file that is absent reads as an empty payload, the same as no configured file at
  // all.
  settings.launchPayloadFile = (folder / "missing.json").string();
  EXPECT_EQ(ScriptedHost(settings).ReadLaunchPayload(), "");
  EXPECT_EQ(ScriptedHost(HostSettings{}).ReadLaunchPayload(), "");
  std::filesystem::remove_all(folder);
}

// Reads four bytes, highest first: {0, 0, 0, 44} gives 44. Each byte is widened to uint32_t before
// the shift, since as a plain int a byte of 0x80 or more moved by 24 would reach the sign bit. The
// caller makes sure that at + 3 lies inside the vector.
uint32_t Read32(const std::vector<uint8_t>& bytes, size_t at) {
  return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}
uint32_t Read16(const std::vector<uint8_t>& bytes, size_t at) {
  return (uint32_t{bytes[at]} << 8) | bytes[at + 1];
}

TEST(SfntFile, DirectoryFieldsFollowTheTableCount) {
  struct Case {
    size_t tables;
    uint32_t searchRange, entrySelector, rangeShift;
  };
  // The search range is 16 times the largest power of two not above the table count, the selector
  // is that power's exponent, and the shift is what remains of count * 16. For 10 tables: 8 * 16 =
  // 128, exponent 3, and 160 - 128 = 32.
  for (const Case& c : {Case{16, 256, 4, 0}, Case{10, 128, 3, 32}, Case{1, 16, 0, 0}}) {
    std::vector<FontTable> tables(c.tables);
    for (size_t i = 0; i < c.tables; ++i) {
      tables[i].tag = 0x61616100u + static_cast<uint32_t>(i);
    }
    std::vector<uint8_t> file;
    platform::BuildSfntFile(tables, &file);
    EXPECT_EQ(Read16(file, 4), c.tables);
    EXPECT_EQ(Read16(file, 6), c.searchRange) << c.tables;
    EXPECT_EQ(Read16(file, 8), c.entrySelector) << c.tables;
    EXPECT_EQ(Read16(file, 10), c.rangeShift) << c.tables;
  }
}

TEST(SfntFile, TablesArePaddedAndSummed) {
  std::vector<FontTable> tables(2);
  tables[0].tag = 0x43464620;  // "CFF "
  tables[0].data = {1, 2, 3, 4, 5};
  tables[1].tag = 0x68656164;  // "head"
  tables[1].data = {0, 0, 0, 7};
  std::vector<uint8_t> file;
  platform::BuildSfntFile(tables, &file);
  EXPECT_EQ(Read32(file, 0), 0x4F54544Fu) << "a CFF table makes an OTTO file";
  // 12 bytes of header, two directory entries of 16, five data bytes padded to 8, and 4 more: 56
  // in all. An ASSERT, as the reads below index into the file.
  ASSERT_EQ(file.size(), 12u + 32u + 8u + 4u);
  EXPECT_EQ(Read32(file, 12), 0x43464620u);
  // The checksum adds the data as big-endian words, so the lone fifth byte counts as 0x05000000.
  EXPECT_EQ(Read32(file, 16), 0x01020304u + 0x05000000u) << "last word zero-padded";
  // Data begins right after the header and both entries, at 12 + 32 = 44.
  EXPECT_EQ(Read32(file, 20), 44u);
  EXPECT_EQ(Read32(file, 24), 5u) << "unpadded length";
  // The second entry starts at byte 28 and holds its offset 8 bytes further on. The first table
  // takes up 8 bytes with padding, so the value is 44 + 8 = 52.
  EXPECT_EQ(Read32(file, 36), 52u) << "the next table starts after the padding";
  // The five data bytes fill 44 to 48, which makes 49 the first byte of padding.
  EXPECT_EQ(file[49], 0);
  // Without the CFF table the file must start with the other version number. The same vector is
  // passed again, so this also shows that its old content is replaced and not appended to.
  tables.erase(tables.begin());
  platform::BuildSfntFile(tables, &file);
  EXPECT_EQ(Read32(file, 0), 0x00010000u);
}

TEST(NativeFont, ExportsAnInstalledFontAndRefusesUnknownOnes) {
  const std::filesystem::path folder = MakeTempFolder();
  ASSERT_FALSE(folder.empty());
  // Needs the DejaVu Sans font installed on the machine. The output file is named after the font
  // in lower case.
  ASSERT_TRUE(platform::ExportNativeFont("DejaVuSans", folder.c_str()));
  std::ifstream in(folder / "dejavusans.nttf", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 1000u);
  EXPECT_EQ(Read32(bytes, 0), 0x00010000u);
  EXPECT_FALSE(platform::ExportNativeFont("NoSuchFontAnywhere-Bold", folder.c_str()));
  // A name with path parts is refused as well, even though the font at its end exists.
  EXPECT_FALSE(platform::ExportNativeFont("../DejaVuSans", folder.c_str()));
  EXPECT_FALSE(std::filesystem::exists(folder / "nosuchfontanywhere-bold.nttf"));
  std::filesystem::remove_all(folder);
}

// An export hands fontconfig's configuration back when it ends, so that a leak check later in the
// process sees nothing of it.
TEST(NativeFont, AnExportLeavesNothingOfFontconfigBehind) {
#if !defined(KOVO_HOST_TEST_LEAK_CHECKED)
  GTEST_SKIP() << "leaks are checked in the sanitizer builds";
#else
  const std::filesystem::path folder = MakeTempFolder();
  ASSERT_FALSE(folder.empty());
  // Sets a baseline: without it, a leak from an earlier test would be blamed on the export. The
  // recoverable check reports through its return value and lets the process go on, so it can be
  // made twice.
  ASSERT_EQ(__lsan_do_recoverable_leak_check(), 0) << "nothing leaked before the export";
  ASSERT_TRUE(platform::ExportNativeFont("DejaVuSans", folder.c_str()));
  // The refused export is included because its early way out has to release fontconfig's memory
  // too.
  EXPECT_FALSE(platform::ExportNativeFont("NoSuchFontAnywhere-Bold", folder.c_str()));
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the exports left memory behind";
  std::filesystem::remove_all(folder);
#endif
}

// A planted link at the temporary's name (the name older saves used) must not steer the write
// elsewhere: the link goes, its target keeps its content, and the font lands complete.
TEST(NativeFont, ExportIgnoresALinkPlantedAtTheTemporaryName) {
  const std::filesystem::path folder = MakeTempFolder();
  ASSERT_FALSE(folder.empty());
  const std::filesystem::path victim = folder / "victim.txt";
  { std::ofstream(victim) << "keep"; }
  // The link leads to the victim file, so a writer that simply opened this name would overwrite
  // the victim's "keep" with font data.
  std::filesystem::create_symlink(victim, folder / "dejavusans.nttf_tmp");
  ASSERT_TRUE(platform::ExportNativeFont("DejaVuSans", folder.c_str()));
  std::ifstream kept(victim);
  std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "keep");
  // Looks at the entry itself without following it, and is also false when nothing is there.
  EXPECT_FALSE(std::filesystem::is_symlink(folder / "dejavusans.nttf_tmp"));
  EXPECT_GT(std::filesystem::file_size(folder / "dejavusans.nttf"), 1000u);
  std::filesystem::remove_all(folder);
}

TEST(AtomicWrite, ReplacesTheWholeFileAndLeavesNoTemporary) {
  const std::filesystem::path folder = MakeTempFolder();
  ASSERT_FALSE(folder.empty());
  const std::string path = (folder / "save.bin").string();
  AtomicWriteError error;
  ASSERT_TRUE(WriteFileAtomically(path.c_str(), "first content", 13, &error));
  // Shorter than the first content on purpose: writing over the old file in place would leave
  // "2ndst content".
  ASSERT_TRUE(WriteFileAtomically(path.c_str(), "2nd", 3, &error));
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "2nd");
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++entries;
  EXPECT_EQ(entries, 1) << "no temporary stays beside the target";
  // A folder that does not exist: the create step fails and says so.
  const std::string missing = (folder / "no-such-folder" / "save.bin").string();
  EXPECT_FALSE(WriteFileAtomically(missing.c_str(), "x", 1, &error));
  // The error names the step that failed and carries its errno value, here ENOENT because the
  // parent folder is absent.
  EXPECT_STREQ(error.step, "create");
  EXPECT_EQ(error.error, ENOENT);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kovo::host
