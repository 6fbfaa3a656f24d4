/*
 * Runs the model manager against files written to a temporary folder and mounted through the
 * stream manager, so each name passes through mounting, loading and the manager's cache. Models
 * made from one name share a base; releasing models drops bases, and the last release empties the
 * whole cache. The manager and the stream manager are singletons, which is why every fixture
 * teardown destroys both. Further tests swap in recording drivers to see when the manager waits
 * and how preparation is cut into slices, and read the statistics replies back byte by byte.
 */
#include "engine/scene/model_mgr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/core/refused_file.h"
#include "engine/core/stat_server.h"
#include "engine/scene/model.h"
#include "data/writers/model_file_writer.h"
#include "engine/stream/stream_mgr.h"
#include "engine/scene/tests/scene_fixtures.h"
#include "engine/stream/tests/stream_test_folder.h"
#include "engine/video/tests/recording_fakes.h"
#include "engine/core/tests/log_lines.h"

namespace kovo::scene {
namespace {

using SceneLogCapture = kovo::testing::LogLines;


// Relies on OneMeshModel giving exactly one node: the pushed node then lands at index 1, where it
// becomes "door" under node 0. ListAndDetailReplies counts on these two nodes.
std::vector<uint8_t> BoxFile(const char* material = "paint") {
  test::SubMeshDesc sub;
  sub.material = material;
  sub.textures = {"paint.pvr"};
  test::ModelDesc desc = test::OneMeshModel({sub});
  desc.nodes.push_back(test::NodeDesc());
  desc.nodes[1].name = "door";
  desc.nodes[1].parent = 0;
  return test::WriteModelFile(desc).bytes;
}

class ModelMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.Write("box.pig", BoxFile());
    folder.Write("car.pig", BoxFile("body"));
    std::vector<uint8_t> cut = BoxFile();
    // Half a file still starts like a model, so "cut.pig" is found and opened but fails while
    // loading, unlike a name that does not exist.
    cut.resize(cut.size() / 2);
    folder.Write("cut.pig", cut);
    // The mount comes after the writes. A test that adds files later has to call Rescan or make
    // another mount before they can be found.
    mount = stream::StreamMgr::GetInstance().Mount(String(folder.Path().c_str()), String());
    ASSERT_TRUE(mount);
  }
  // Without this, cached bases and failed names would live on in the singletons and upset the
  // exact cache counts the next test expects.
  void TearDown() override {
    ModelMgr::Destroy();
    stream::StreamMgr::DestroyInstance();
  }

  stream::testing::TestFolder folder;
  std::shared_ptr<stream::IStreamFactory> mount;
};

TEST_F(ModelMgrTest, SameNameSharesOneBase) {
  ModelMgr& manager = ModelMgr::GetInstance();
  Model* first = manager.Create(String("box.pig"));
  // The name differs from the first only in letter case and must still reach the same cache entry:
  // two models, one base, one entry.
  Model* second = manager.Create(String("BOX.pig"));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->GetBase(), second->GetBase());
  EXPECT_EQ(manager.GetCacheCount(), 1u);
  manager.Release(first);
  // The second model still uses the base, so the entry outlives the first release.
  EXPECT_EQ(manager.GetCacheCount(), 1u);
  manager.Release(second);
  EXPECT_EQ(manager.GetCacheCount(), 0u);
  manager.Release(second);  // already released: harmless
  EXPECT_EQ(manager.Create(String()), nullptr);
}

// A model file the game cannot use is said in one warning line that names it and why, however
// often it is asked for, the manager's cache gone or not.
TEST_F(ModelMgrTest, AModelFileTheGameCannotUseIsSaidOnce) {
  std::vector<uint8_t> wrongMagic = BoxFile();
  // Overwrites just the first four bytes; everything after them stays valid, so the refusal can
  // come from the magic alone.
  std::memcpy(wrongMagic.data(), "GIF8", 4);
  std::vector<uint8_t> cut = BoxFile();
  // Losing three bytes at the very end leaves the start readable, so the loader gets past the
  // magic and reports the other reason.
  cut.resize(cut.size() - 3);
  std::vector<uint8_t> garbage(200);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* why;
  } cases[] = {
      {"refused_empty.pig", {}, "(not a model file)"},
      {"refused_magic.pig", wrongMagic, "(not a model file)"},
      {"refused_garbage.pig", garbage, "(not a model file)"},
      {"refused_cut.pig", cut, "(cut short or a count past its end)"},
  };
  for (const auto& c : cases) folder.Write(c.name, c.bytes);
  // A mount of its own: the fixture's was made before these files were.
  const auto own = stream::StreamMgr::GetInstance().Mount(String(folder.Path().c_str()), String());
  ASSERT_TRUE(own);
  SceneLogCapture lines;
  // Three rounds of four names make twelve failing requests. The manager is destroyed after each
  // round, so the record of what was already said has to live outside its cache.
  for (int round = 0; round < 3; ++round) {
    for (const auto& c : cases) EXPECT_EQ(ModelMgr::GetInstance().Create(String(c.name)), nullptr) << c.name;
    ModelMgr::Destroy();
  }
  EXPECT_GE(log::GetShownLevel(), log::kWarningLevel) << "warnings are shown by default";
  for (const auto& c : cases) {
    const std::string line =
        std::string("data file ") + c.name + " is no model the game can use " + c.why + "; it is not used";
    const size_t first = lines.text.find(line);
    EXPECT_NE(first, std::string::npos) << line << "\nin:\n" << lines.text;
    // Looks for the bare file name after the first full line, so a repeat in different wording
    // fails as well.
    EXPECT_EQ(lines.text.find(c.name, first + line.size()), std::string::npos) << "once: " << lines.text;
  }
}

TEST_F(ModelMgrTest, FailedNamesAreRemembered) {
  ModelMgr& manager = ModelMgr::GetInstance();
  // Held until the end of the test, because releasing the last model would empty the cache
  // together with its failed names.
  Model* keep = manager.Create(String("box.pig"));
  EXPECT_EQ(manager.Create(String("missing.pig")), nullptr);
  EXPECT_EQ(manager.Create(String("cut.pig")), nullptr);
  EXPECT_TRUE(manager.IsCached(String("missing.pig")));
  // The file appears, but the failed entry decides without the file system.
  folder.Write("missing.pig", BoxFile());
  // Makes the mount aware of the new file, so the null below comes from the remembered failure and
  // not from an outdated listing.
  mount->Rescan();
  EXPECT_EQ(manager.Create(String("missing.pig")), nullptr);
  StatBuffer details;
  manager.WriteDetails(String("cut.pig"), details);
  // A failed entry has no base to describe, so nothing is written for it, not even a header.
  EXPECT_TRUE(details.IsEmpty());
  manager.Release(keep);
}

TEST_F(ModelMgrTest, ReleaseDropsOnlyUnusedBases) {
  ModelMgr& manager = ModelMgr::GetInstance();
  Model* box = manager.Create(String("box.pig"));
  Model* car = manager.Create(String("car.pig"));
  Model* held = manager.Create(String("car.pig"));
  // A second owner of the base: releasing its one model cannot drop the entry while this pointer
  // lives.
  std::shared_ptr<ModelBase> outside = box->GetBase();
  manager.Release(box);
  EXPECT_TRUE(manager.IsCached(String("box.pig"))) << "held outside the manager";
  outside.reset();
  // Two models share the "car.pig" base, so releasing one of them keeps its entry.
  manager.Release(held);
  EXPECT_TRUE(manager.IsCached(String("car.pig")));
  // No model is left after this, so the "box.pig" entry goes too, although its own model was
  // released long before.
  manager.Release(car);
  EXPECT_EQ(manager.GetCacheCount(), 0u) << "the last release clears the cache";
}

TEST_F(ModelMgrTest, ClearWithoutModelsKeepsFailedEntries) {
  ModelMgr& manager = ModelMgr::GetInstance();
  EXPECT_EQ(manager.Create(String("missing.pig")), nullptr);
  // With no model alive, Clear leaves the cache as it is and the failed name survives.
  manager.Clear();
  EXPECT_TRUE(manager.IsCached(String("missing.pig")));
  manager.Create(String("box.pig"));
  // Now one model exists, so Clear removes it and empties the cache, the failed name included.
  manager.Clear();
  EXPECT_EQ(manager.GetModelCount(), 0u);
  EXPECT_EQ(manager.GetCacheCount(), 0u);
}

// A driver that notes how many cache entries the manager still held each time it was waited for.
class WaitedDriver : public video::testing::RecordingDriver {
 public:
  // Runs in the middle of the manager's Release, so the count shows how far the cache has been
  // emptied at that moment.
  void Finish() override { cacheAtFinish.push_back(ModelMgr::GetInstance().GetCacheCount()); }
  std::vector<size_t> cacheAtFinish;
};

TEST_F(ModelMgrTest, TheLastReleaseWaitsForTheDriverBeforeEmptyingTheCache) {
  // Never handed to the manager: the test depends on construction alone making it the driver the
  // manager waits for.
  WaitedDriver driver;
  ModelMgr& manager = ModelMgr::GetInstance();
  Model* box = manager.Create(String("box.pig"));
  Model* car = manager.Create(String("car.pig"));
  EXPECT_EQ(manager.Create(String("missing.pig")), nullptr);
  manager.Release(box);
  EXPECT_TRUE(driver.cacheAtFinish.empty()) << "a base dropped while models live needs no wait";
  manager.Release(car);
  // Expects one wait that saw one entry. Of the three entries, "box.pig" went with the first
  // release and "car.pig" just before the wait, which leaves "missing.pig".
  EXPECT_EQ(driver.cacheAtFinish, std::vector<size_t>{1}) << "the failed name is still cached while the driver finishes";
  EXPECT_EQ(manager.GetCacheCount(), 0u);
}

TEST_F(ModelMgrTest, PrepareAllInSlices) {
  ModelMgr& manager = ModelMgr::GetInstance();
  for (int i = 0; i < 5; ++i) ASSERT_NE(manager.Create(String("box.pig")), nullptr);
  uint32_t cursor = 0;
  int calls = 0;
  while (!manager.PrepareAll(&cursor, 1)) {
    ++calls;
    // Stops the loop if the cursor fails to advance: with five models, slices that each move it by
    // at least one cannot stay unfinished more than five times.
    ASSERT_LE(calls, 5);
  }
  EXPECT_EQ(cursor, 5u);
  // A cursor already at the end has nothing left to prepare and reports completion again.
  EXPECT_TRUE(manager.PrepareAll(&cursor, 1));
  EXPECT_TRUE(manager.PrepareAll());
  manager.ReleaseAllGeometry();
}

// A driver whose every new geometry takes a few milliseconds of real time to make.
class SlowDriver : public video::testing::RecordingDriver {
 public:
  video::GeometryPtr CreateGeometry() override {
    // Sleeps longer than the 2 ms slice used below, so a single geometry spends the whole budget.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    return RecordingDriver::CreateGeometry();
  }
};

// Prepares four fresh models in 2 ms slices with the logic clock standing still; 0 when every
// slice prepared exactly one, as the real time each geometry takes spends the budget.
int PrepareSlowModelsInSlices() {
  // The stepped clock is never moved on here, so a budget measured with it would not run out and
  // the first slice would prepare all four models.
  SetSteppedLogicClock(0);
  SlowDriver driver;
  ModelMgr& manager = ModelMgr::GetInstance();
  for (int i = 0; i < 4; ++i) {
    Model* model = manager.Create(String(("slow" + std::to_string(i) + ".pig").c_str()));
    // A code of its own, to tell a failed load from wrong slicing, which returns 1.
    if (model == nullptr) return 2;
    // A material that reads positions, so that preparing makes the model's geometry.
    model->GetMaterialForWrite(0).SetTechnique(test::MakeTechnique({0}));
  }
  // Keeps geometries made during loading out of the count.
  const size_t madeBefore = driver.made.size();
  uint32_t cursor = 0;
  std::vector<uint32_t> slices;
  while (!manager.PrepareAll(&cursor, 2) && slices.size() < 8) slices.push_back(cursor);
  // The loop stores the cursor after unfinished slices only; this adds the one that finished. Four
  // models give 1, 2, 3 from the loop and 4 here.
  slices.push_back(cursor);
  std::fprintf(stderr, "geometries made while preparing: %zu; cursor after each slice:", driver.made.size() - madeBefore);
  for (uint32_t at : slices) std::fprintf(stderr, " %u", at);
  std::fprintf(stderr, "\n");
  const bool ok = driver.made.size() - madeBefore == 4 && slices == std::vector<uint32_t>{1, 2, 3, 4};
  return ok ? 0 : 1;
}

// The budget is real time: a logic clock that stands still between frames must not let one slice
// prepare every model. Run in a child process, since the stepped logic clock stays for the process.
TEST_F(ModelMgrTest, TheSliceBudgetIsRealTimeWhileTheLogicClockStandsStill) {
  // Four different names give four bases, where one shared name would give a single base for all
  // the models.
  for (int i = 0; i < 4; ++i) folder.Write("slow" + std::to_string(i) + ".pig", BoxFile());
  mount->Rescan();
  EXPECT_EXIT(std::_Exit(PrepareSlowModelsInSlices()), ::testing::ExitedWithCode(0), "");
}

// Reads back what the listings wrote.
struct Reader {
  // Borrowed from the server's reply stream, so a reader must be done before the next request
  // replaces the reply.
  const uint8_t* data;
  size_t size, at = 0;
  uint32_t U32() {
    uint32_t v = 0;
    if (at + 4 <= size) std::memcpy(&v, data + at, 4);
    at += 4;
    return v;
  }
  // A string is a 16-bit length followed by its characters with no terminator: "box.pig" takes 2 +
  // 7 = 9 bytes.
  std::string Str() {
    uint16_t length = 0;
    if (at + 2 <= size) std::memcpy(&length, data + at, 2);
    at += 2;
    std::string text(reinterpret_cast<const char*>(data + at), std::min<size_t>(length, size - std::min(at, size)));
    at += length;
    return text;
  }
};

TEST_F(ModelMgrTest, ListAndDetailReplies) {
  ModelMgr& manager = ModelMgr::GetInstance();
  manager.Create(String("box.pig"));
  manager.Create(String("missing.pig"));
  // Has to exist before the requests, since the manager's answers are read from its reply stream.
  StatServer& server = StatServer::Create();
  ASSERT_TRUE(manager.AnswerStatRequest(ModelMgr::kListRequest, String()));
  Reader list{server.GetReplyStream().GetData(), server.GetReplyStream().GetSize()};
  EXPECT_EQ(list.U32(), ModelMgr::kListReply);
  EXPECT_EQ(list.U32(), 2u);
  // Braces evaluate left to right, so the strings are read in stream order. Sorting then frees the
  // checks from the order in which the cache lists its entries.
  std::vector<std::string> names = {list.Str(), list.Str()};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names[0], "");
  EXPECT_EQ(names[1], "box.pig");
  ASSERT_TRUE(manager.AnswerStatRequest(ModelMgr::kDetailRequest, String("box.pig")));
  // The stream now starts with the detail reply, so a new answer replaces the previous one and is
  // not appended to it.
  Reader details{server.GetReplyStream().GetData(), server.GetReplyStream().GetSize()};
  EXPECT_EQ(details.U32(), ModelMgr::kDetailReply);
  EXPECT_EQ(details.U32(), 1u);  // instances
  EXPECT_EQ(details.U32(), 2u);  // nodes
  EXPECT_EQ(details.Str(), "root");
  EXPECT_FALSE(manager.AnswerStatRequest(30, String()));
  StatServer::Destroy();
}

}  // namespace
}  // namespace kovo::scene
