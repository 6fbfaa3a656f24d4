// The game's frame saves: the saves a frame asks for are written once, with the frame's last
// content, off the calling thread; none is lost at the quit, and one handed over counts as a write
// in progress for the SIGTERM's grace.

#include <future>

#include "game/profile/tests/profile_fixture.h"
#include "host/atomic_write.h"

namespace kovo::profile::testing {
namespace {

// Files whose writes wait until the test lets them go.
class HeldFiles : public CountingFiles {
 public:
  using CountingFiles::CountingFiles;
  int32_t Write(bool serverStamp, const std::string& stamp, const std::string& text) override {
    started.set_value();
    release.get_future().wait();
    return CountingFiles::Write(serverStamp, stamp, text);
  }
  std::promise<void> started;
  std::promise<void> release;
};

class ProfileFrameSaves : public ProfileFiles {
 protected:
  std::unique_ptr<PlayerProfile> MakeFrameProfile() {
    auto profile = MakeProfile();
    profile->SetFrameSaves(true);
    profile->Load();
    return profile;
  }
};

// Every way a frame asks for a save: a record's change, a batch's end, an explicit request.
void AskInEveryWay(PlayerProfile& profile) {
  profile.GetInventory().AddCoins(1);
  profile.GetInventory().AddCash(2);
  {
    ProfileBatch batch(profile);
    profile.AddXp(3);
    profile.SetStat("raceCount", 4);
  }
  profile.GetQuestProgress().IncrementCounter(kovo::String("Tutorial_step_1"));
  profile.RequestSave();
  profile.GetInventory().AddCoins(10);
}

TEST_F(ProfileFrameSaves, TheSavesOfAFrameAreWrittenOnceWithItsLastContent) {
  auto profile = MakeFrameProfile();
  AskInEveryWay(*profile);
  EXPECT_EQ(files->writes, 0) << "nothing is written before the frame's end";
  EXPECT_TRUE(profile->IsDirty());
  profile->EndFrame();
  EXPECT_EQ(profile->Flush(), 0);
  EXPECT_EQ(files->writes, 1);
  EXPECT_FALSE(profile->IsDirty());
  EXPECT_TRUE(profile->IsUploadPending());
  Json::Value now;
  profile->BuildJson(now);
  EXPECT_EQ(SavedDocument(), now);
  EXPECT_EQ(SavedDocument()["inventory"]["coins"].asInt(), 11);
  // A frame that asks for nothing writes nothing.
  profile->EndFrame();
  EXPECT_EQ(profile->Flush(), 1);
  EXPECT_EQ(files->writes, 1);
}

// Whatever was asked for reaches the disk at the quit: the terminate and the shut-down flush, the
// frame saves turned off write, and a profile that ends writes what its writer holds.
TEST_F(ProfileFrameSaves, ASaveAskedForIsWrittenAtTheQuit) {
  const struct {
    const char* why;
    bool frameEnded;
    std::function<void(std::unique_ptr<PlayerProfile>&)> quit;
  } cases[] = {
      {"flushed before the frame's end", false, [](auto& profile) { EXPECT_EQ(profile->Flush(), 0); }},
      {"flushed after the frame's end", true, [](auto& profile) { EXPECT_EQ(profile->Flush(), 0); }},
      {"the frame saves turned off", false, [](auto& profile) { profile->SetFrameSaves(false); }},
      {"the profile ends with the save handed over", true, [](auto& profile) { profile.reset(); }},
  };
  int coins = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto profile = MakeFrameProfile();
    profile->GetInventory().AddCoins(5);
    coins += 5;
    if (c.frameEnded) profile->EndFrame();
    c.quit(profile);
    EXPECT_EQ(SavedDocument()["inventory"]["coins"].asInt(), coins);
  }
}

// A save written at once after one handed over is the newer: the older cannot land after it.
TEST_F(ProfileFrameSaves, AnImmediateSaveLandsAfterTheOneHandedOver) {
  auto profile = MakeFrameProfile();
  profile->GetInventory().AddCoins(1);
  profile->EndFrame();
  profile->GetInventory().AddCoins(2);
  EXPECT_EQ(profile->Save(), 0);
  EXPECT_EQ(SavedDocument()["inventory"]["coins"].asInt(), 3);
  EXPECT_FALSE(profile->IsDirty());
  // A change after the handed content keeps the profile dirty until its own save.
  profile->GetInventory().AddCoins(4);
  profile->EndFrame();
  profile->GetInventory().AddCoins(8);
  EXPECT_EQ(profile->Flush(), 0);
  EXPECT_EQ(SavedDocument()["inventory"]["coins"].asInt(), 15);
}

TEST_F(ProfileFrameSaves, AFailedWriteStaysDirtyAndIsAskedForAgainAfterFiveSeconds) {
  auto profile = MakeFrameProfile();
  files->failWrites = true;
  profile->GetInventory().AddCash(9);
  profile->EndFrame();
  // The handed write fails, and so does the flush's own.
  EXPECT_EQ(profile->Flush(), savemanager::kResultCommitFailed);
  EXPECT_EQ(files->writes, 2);
  EXPECT_TRUE(profile->IsDirty());
  files->failWrites = false;
  profile->Update(PlayerProfile::kSaveRetryMs - 1);
  profile->EndFrame();
  profile->Update(1);
  profile->EndFrame();
  EXPECT_EQ(profile->Flush(), 0);
  EXPECT_EQ(files->writes, 3);
  EXPECT_FALSE(profile->IsDirty());
  EXPECT_EQ(SavedDocument()["inventory"]["cash"].asInt(), 9);
}

TEST_F(ProfileFrameSaves, AHandedSaveCountsAsAWriteInProgressUntilWritten) {
  HeldFiles held(manager.get());
  auto profile = MakeProfile();
  profile->SetSaveFiles(&held);
  profile->SetFrameSaves(true);
  profile->Load();
  const int before = kovo::host::AtomicWritesInProgress();
  profile->GetInventory().AddCoins(6);
  profile->EndFrame();
  EXPECT_EQ(kovo::host::AtomicWritesInProgress(), before + 1) << "handed over";
  held.started.get_future().wait();
  EXPECT_GE(kovo::host::AtomicWritesInProgress(), before + 1) << "being written";
  held.release.set_value();
  EXPECT_EQ(profile->Flush(), 0);
  EXPECT_EQ(kovo::host::AtomicWritesInProgress(), before) << "written";
  EXPECT_EQ(held.writes, 1);
  EXPECT_EQ(SavedDocument()["inventory"]["coins"].asInt(), 6);
}

}  // namespace
}  // namespace kovo::profile::testing
