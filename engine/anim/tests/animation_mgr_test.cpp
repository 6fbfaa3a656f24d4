/*
 * Runs the animation manager against real files in a folder mounted with the stream manager. Each
 * test asks the manager singleton for names and checks what it caches: loaded animations, failed
 * names, and entries whose keys were unloaded. A file written after the mount needs a rescan
 * before a lookup can see it, and a failed name needs Clear before it is tried again. The last
 * test reads the manager's statistics replies back from the stat server byte by byte.
 */
#include "engine/anim/animation_mgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/anim/tests/anim_file_writer.h"
#include "engine/core/stat_server.h"
#include "engine/stream/stream_mgr.h"
#include "engine/stream/tests/stream_test_folder.h"

namespace kovo::anim {
namespace {

// One node track whose x runs from 0 at tick 0 to 8 at tick 10, which is 80 ms, so a sample at 40
// ms reads 4. The material track has no channels; it gives the detail reply a second name to list.
std::vector<uint8_t> RampFile() {
  test::AnimDesc desc;
  test::NodeTrackDesc track;
  track.name = "door";
  track.position.times = {0, 10};
  track.position.values = {{0, 0, 0}, {8, 0, 0}};
  desc.nodeTracks = {track};
  desc.materialTracks = {{"glass", {}}};
  return test::WriteAnimationFile(desc).bytes;
}

class AnimationMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.Write("door.anim", RampFile());
    mount = stream::StreamMgr::GetInstance().Mount(String(folder.Path().c_str()), String());
    ASSERT_TRUE(mount);
  }
  // Both singletons outlive the fixture, so they are destroyed here to give the next test an empty
  // cache. The manager goes first, while the stream manager behind its animations' streams still
  // exists.
  void TearDown() override {
    AnimationMgr::Destroy();
    stream::StreamMgr::DestroyInstance();
  }
  void Rescan() { mount->Rescan(); }

  stream::testing::TestFolder folder;
  std::shared_ptr<stream::IStreamFactory> mount;
};

TEST_F(AnimationMgrTest, NamesIgnoreCaseAndStayCached) {
  AnimationMgr& manager = AnimationMgr::GetInstance();
  Animation* first = manager.Get("door.anim");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->IsLoaded());
  EXPECT_FALSE(first->GetStream()->IsOpen());  // kept closed for reloads
  EXPECT_EQ(manager.Get("DOOR.Anim"), first);
  EXPECT_EQ(manager.GetCount(), 1u);
  // An empty name adds no entry, unlike a name that fails to load, which is remembered.
  EXPECT_EQ(manager.Get(""), nullptr);
  EXPECT_EQ(manager.GetCount(), 1u);
}

TEST_F(AnimationMgrTest, FailedNamesAreRememberedUntilCleared) {
  AnimationMgr& manager = AnimationMgr::GetInstance();
  std::vector<uint8_t> cut = RampFile();
  cut.pop_back();  // no trailing byte
  folder.Write("cut.anim", cut);
  Rescan();
  EXPECT_EQ(manager.Get("missing.anim"), nullptr);
  EXPECT_EQ(manager.Get("cut.anim"), nullptr);
  // The files appear (or are mended): the cache still answers from its failed entries.
  folder.Write("missing.anim", RampFile());
  folder.Write("cut.anim", RampFile());
  // Without this rescan the nulls below could come from a stale mount instead of the remembered
  // failures.
  Rescan();
  EXPECT_EQ(manager.Get("missing.anim"), nullptr);
  EXPECT_EQ(manager.Get("cut.anim"), nullptr);
  manager.Clear();
  EXPECT_NE(manager.Get("missing.anim"), nullptr);
  EXPECT_NE(manager.Get("cut.anim"), nullptr);
}

TEST_F(AnimationMgrTest, UnloadAllKeepsEntriesThatReloadOnUse) {
  AnimationMgr& manager = AnimationMgr::GetInstance();
  Animation* animation = manager.Get("door.anim");
  ASSERT_NE(animation, nullptr);
  manager.UnloadAll();
  EXPECT_FALSE(animation->IsLoaded());
  EXPECT_EQ(manager.Get("door.anim"), animation);
  math::Vec3 v;
  // 40 ms is half of the 80 ms span, so x is 8 * 0.5 = 4. Generation 2 counts the first load and
  // this one reload.
  animation->SamplePosition(&v, 0, 40);
  EXPECT_TRUE(animation->IsLoaded());
  EXPECT_FLOAT_EQ(v.x, 4.0f);
  EXPECT_EQ(animation->GetNodeTrackGeneration(), 2u);
  manager.Clear();
  Animation* fresh = manager.Get("door.anim");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->GetNodeTrackGeneration(), 1u);  // a new object, loaded once
}

// Reads what the listings wrote.
class ReplyReader {
 public:
  explicit ReplyReader(const StatBuffer& buffer) : data_(buffer.GetData()), size_(buffer.GetSize()) {}
  // A short read gives 0 but still advances at_, so an overrun leaves at_ beyond size_ and AtEnd
  // reports it.
  uint32_t U32() {
    uint32_t v = 0;
    if (at_ + 4 <= size_) std::memcpy(&v, data_ + at_, 4);
    at_ += 4;
    return v;
  }
  uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
  std::string Str() {
    uint16_t length = 0;
    if (at_ + 2 <= size_) std::memcpy(&length, data_ + at_, 2);
    at_ += 2;
    std::string text(reinterpret_cast<const char*>(data_ + std::min(at_, size_)), std::min<size_t>(length, size_ - std::min(at_, size_)));
    at_ += length;
    return text;
  }
  bool AtEnd() const { return at_ == size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

TEST_F(AnimationMgrTest, ListAndDetailReplies) {
  StatServer& server = StatServer::Create();
  AnimationMgr& manager = AnimationMgr::GetInstance();
  ASSERT_NE(manager.Get("door.anim"), nullptr);
  EXPECT_EQ(manager.Get("gone.anim"), nullptr);

  ASSERT_TRUE(manager.AnswerStatRequest(AnimationMgr::kListRequest, String()));
  ReplyReader list(server.GetReplyStream());
  EXPECT_EQ(list.U32(), AnimationMgr::kListReply);
  EXPECT_EQ(list.U32(), 2u);
  // A braced list is evaluated left to right, so the two reads follow the reply. Sorting keeps the
  // test independent of the order in which the manager lists its entries.
  std::vector<std::string> names = {list.Str(), list.Str()};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"", "door.anim"}));  // the failed entry is empty
  EXPECT_TRUE(list.AtEnd());

  manager.UnloadAll();
  ASSERT_TRUE(manager.AnswerStatRequest(AnimationMgr::kDetailRequest, "Door.anim"));
  ReplyReader details(server.GetReplyStream());
  EXPECT_EQ(details.U32(), AnimationMgr::kDetailReply);
  EXPECT_EQ(details.Str(), "door.anim");
  EXPECT_EQ(details.U8(), 0);  // unloaded
  EXPECT_EQ(details.U32(), 1u);
  EXPECT_EQ(details.Str(), "door");
  EXPECT_EQ(details.U32(), 1u);
  EXPECT_EQ(details.Str(), "glass");
  EXPECT_TRUE(details.AtEnd());

  // A remembered failure and a name never asked for get the same answer.
  for (const char* name : {"gone.anim", "never.anim"}) {
    ASSERT_TRUE(manager.AnswerStatRequest(AnimationMgr::kDetailRequest, name));
    EXPECT_EQ(server.GetReplyStream().GetSize(), 4u) << name;  // the reply code alone
  }
  EXPECT_FALSE(manager.AnswerStatRequest(28, String()));
  StatServer::Destroy();
  EXPECT_FALSE(manager.AnswerStatRequest(AnimationMgr::kListRequest, String()));
}

}  // namespace
}  // namespace kovo::anim
