/*
 * Runs the particle manager against real files in a temporary folder and a recording driver,
 * covering creation, pooling, updating, drawing and statistics. The fixture writes the files,
 * mounts the folder and builds the manager; tests then create systems by file name, call Update to
 * emit and advance, call Render, and inspect the recorded jobs. Files added after the mount are
 * followed by a Rescan before they are first opened. A system stays in use as long as a test holds
 * its pointer, so holding or dropping that pointer is part of what is tested.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/stat_server.h"
#include "engine/ps/particle_mgr.h"
#include "engine/ps/particle_random.h"
#include "engine/ps/shape.h"
#include "engine/ps/tests/effect_writer.h"
#include "engine/stream/stream_mgr.h"
#include "engine/video/material.h"
#include "engine/video/tests/recording_fakes.h"

namespace ps {
namespace {

using test::EmitterRecord;

// A looping effect whose particles live long and sit in front of the camera.
EmitterRecord Steady(float y) {
  EmitterRecord record;
  // A small radius and zero speed keep each particle within 0.1 of the offset, so its distance
  // from the camera is predictable.
  record.shape = test::ShapeRecord::Sphere(0.1f, 3.14159265f);
  record.shape.offset[1] = y;
  record.shape.loop = 1;
  // 20 particles over the default duration of 1000 ms is one every 50 ms, so a single Update(50)
  // leaves one particle, which is one quad of 6 indices.
  record.shape.count = 20;
  record.shape.speed = 0.0f;
  return record;
}

ParticleRenderParams Camera() {
  // Looks along +y with the position left at its default, so an emitter at y = 20 is at distance
  // 20.
  ParticleRenderParams camera;
  camera.front = Vec3(0, 1, 0);
  camera.up = Vec3(0, 0, 1);
  camera.right = Vec3(1, 0, 0);
  return camera;
}

class ParticleManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ParticleRandom::Seed(21);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test name and process id keep tests that run in parallel out of each other's folders.
    folder_ = std::filesystem::temp_directory_path() /
              ("ps_manager_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    WriteFile("smoke.ps", test::WriteEffect({Steady(5.0f)}));
    // Three bytes cannot even hold the four-byte version, so the file opens but fails to load.
    WriteFile("broken.ps", {1, 2, 3});
    factory_ = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder_.string().c_str()), kovo::String());
    ASSERT_TRUE(factory_);
    manager_ = std::make_unique<ParticleMgr>();
  }
  void TearDown() override {
    // The manager goes before the folder it loads from is unmounted, and the folder is deleted
    // last.
    manager_.reset();
    kovo::stream::StreamMgr::GetInstance().Unmount(factory_);
    std::error_code ignored;
    // The error_code overload reports failure without throwing, so a leftover folder does not fail
    // the test.
    std::filesystem::remove_all(folder_, ignored);
  }
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    // Opening the stream truncates an existing file, so a second call with the same name replaces
    // the contents. The temporary closes at the end of the statement, so the bytes are on hand for
    // the next read.
    std::ofstream(folder_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // A created, started system that the manager advances and draws.
  ParticleSystemPtr Start(const char* name) {
    ParticleSystemPtr system = manager_->Create(name);
    if (system == nullptr) return nullptr;
    // A fresh clone is inactive. Reset starts it, and the two flags put it on the manager's update
    // and render lists.
    system->Reset();
    system->SetUpdated(true);
    system->SetRendered(true);
    return system;
  }

  // Declared before manager_, so it is destroyed after it and the manager has a driver for its
  // whole life.
  kovo::video::testing::RecordingDriver driver_;
  std::filesystem::path folder_;
  std::shared_ptr<kovo::stream::IStreamFactory> factory_;
  std::unique_ptr<ParticleMgr> manager_;
};

TEST_F(ParticleManagerTest, MissingFilesAreRememberedAndBrokenOnesRetried) {
  EXPECT_EQ(manager_->Create("missing.ps"), nullptr);
  WriteFile("missing.ps", test::WriteEffect({Steady(1)}));
  // The rescan makes the new file visible, so the second null must come from the manager's memory
  // of the failure and not from a stale file listing.
  factory_->Rescan();
  EXPECT_EQ(manager_->Create("missing.ps"), nullptr) << "the failed open is remembered";

  EXPECT_EQ(manager_->Create("broken.ps"), nullptr);
  WriteFile("broken.ps", test::WriteEffect({Steady(1)}));
  EXPECT_NE(manager_->Create("broken.ps"), nullptr) << "a file that did not load is tried again";
}

TEST_F(ParticleManagerTest, DroppedInstancesComeBackFromTheIdlePool) {
  ParticleSystemPtr first = manager_->Create("smoke.ps");
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->IsEmitting()) << "a fresh clone is inactive";
  // Kept to compare identity after the last shared pointer is gone.
  ParticleSystem* raw = first.get();
  first->Reset();
  // Gives the instance a particle, so that the later check for an empty list proves a reset took
  // place.
  first->Update(50);
  first.reset();
  ParticleSystemPtr again = manager_->Create("SMOKE.PS");
  EXPECT_EQ(again.get(), raw) << "names differing in case share the pool";
  EXPECT_TRUE(again->IsEmitting());
  EXPECT_TRUE(again->GetEmitter(0)->GetParticles().empty()) << "it was reset";
  EXPECT_FALSE(again->IsRendered());
  EXPECT_EQ(manager_->GetTemplate("Smoke.ps"), manager_->GetTemplate("smoke.ps"));
  ParticleSystemPtr other = manager_->Create("smoke.ps");
  // The one pooled instance is already in use again, so a second request has to make a new one;
  // both then count as live.
  EXPECT_NE(other.get(), raw);
  EXPECT_EQ(manager_->GetLiveCount(), 2u);
}

TEST_F(ParticleManagerTest, SystemsNobodyHoldsArePooledInsteadOfAdvanced) {
  ParticleSystemPtr system = Start("smoke.ps");
  ASSERT_NE(system, nullptr);
  manager_->Update(50);
  const uint32_t elapsed = system->GetEmitter(0)->GetShape()->elapsed;
  EXPECT_EQ(elapsed, 50u);
  ParticleSystem* raw = system.get();
  system.reset();
  manager_->Update(50);
  // Reading through the raw pointer is valid because the idle pool now owns the instance.
  EXPECT_EQ(raw->GetEmitter(0)->GetShape()->elapsed, 0u) << "reset, not advanced";
  EXPECT_TRUE(manager_->GetUpdateList().empty());
  EXPECT_TRUE(manager_->GetRenderList().empty());
  EXPECT_EQ(manager_->GetIdleCount("smoke.ps"), 1u);
  EXPECT_EQ(manager_->GetLiveCount(), 0u);
}

TEST_F(ParticleManagerTest, ListFlagsNeedTheManager) {
  ParticleSystemPtr system = manager_->Create("smoke.ps");
  // The system outlives its manager here, so setting the flag has no list to join and must leave
  // it false.
  manager_.reset();
  system->SetRendered(true);
  EXPECT_FALSE(system->IsRendered());
}

TEST_F(ParticleManagerTest, AxisRefreshIntervalsRoundToPowersOfTwo) {
  // The mask is the next power of two minus one, with 2 as the smallest power: 9 rounds up to 16
  // and gives 15, 8 stays and gives 7, and 0 and 1 both give 1.
  const struct {
    uint32_t n, mask;
  } cases[] = {{0, 1}, {1, 1}, {2, 1}, {7, 7}, {8, 7}, {9, 15}, {64, 63}};
  for (const auto& c : cases) {
    manager_->SetAxisRefreshInterval(c.n);
    EXPECT_EQ(manager_->GetAxisRefreshMask(), c.mask) << c.n;
  }
}

TEST_F(ParticleManagerTest, EqualMaterialsShareOneJobFarthestFirst) {
  WriteFile("near.ps", test::WriteEffect({Steady(5.0f)}));
  WriteFile("far.ps", test::WriteEffect({Steady(20.0f)}));
  factory_->Rescan();
  ParticleSystemPtr nearSystem = Start("near.ps");
  ParticleSystemPtr farSystem = Start("far.ps");
  ASSERT_NE(nearSystem, nullptr);
  ASSERT_NE(farSystem, nullptr);
  manager_->Update(50);
  manager_->Render(Camera());
  ASSERT_EQ(driver_.jobs.size(), 1u);
  const kovo::video::testing::SubmittedJob& job = driver_.jobs[0];
  EXPECT_STREQ(job.name.c_str(), "particle");
  EXPECT_FLOAT_EQ(job.radius, 1.0e9f);
  EXPECT_EQ(job.group, 1);
  EXPECT_EQ(job.start, 0u);
  // One particle from each system, at 6 indices a quad, merged into one job.
  EXPECT_EQ(job.count, 6u * 2u);
  EXPECT_EQ(manager_->GetFrameDrawnParticles(), 2u);
  EXPECT_EQ(manager_->GetFrameJobs(), 1u);
  // The first quad written belongs to the farther emitter.
  float firstY;
  // The position leads the vertex, so y is the second float, at byte 4. memcpy reads it from the
  // byte buffer without alignment or aliasing trouble.
  std::memcpy(&firstY, job.geometry->vertices.data() + 4, 4);
  // The tolerance covers the emitter radius and the quad's extent, yet is far too small to accept
  // the near system at y = 5.
  EXPECT_NEAR(firstY, 20.0f, 1.5f);
  EXPECT_FLOAT_EQ(farSystem->GetEmitter(0)->GetCameraDistance(), 20.0f);

  // Different colours make different materials: one job each.
  driver_.jobs.clear();
  // The two systems come from different files and have separate definitions, so this leaves the
  // near one white.
  farSystem->GetEmitter(0)->GetDef()->material->SetColor(0xFF00FF00u);
  manager_->Update(50);
  manager_->Render(Camera());
  EXPECT_EQ(driver_.jobs.size(), 2u);
  farSystem->GetEmitter(0)->GetDef()->material->SetColor(0xFFFFFFFFu);
}

TEST_F(ParticleManagerTest, MoreThanAHundredMaterialsStillDrawEveryOne) {
  std::vector<ParticleSystemPtr> systems;
  for (int i = 0; i < 105; ++i) {
    const std::string name = "fx" + std::to_string(i) + ".ps";
    WriteFile(name, test::WriteEffect({Steady(5.0f + static_cast<float>(i) * 0.01f)}));
  }
  factory_->Rescan();
  for (int i = 0; i < 105; ++i) {
    ParticleSystemPtr system = Start(("fx" + std::to_string(i) + ".ps").c_str());
    ASSERT_NE(system, nullptr);
    // Adding i gives each system its own colour; without it the equal materials would merge into
    // one job.
    system->GetEmitter(0)->GetDef()->material->SetColor(0xFF000000u + static_cast<uint32_t>(i));
    // Holding the pointers matters: a dropped system would be pooled by the next Update and not
    // drawn.
    systems.push_back(system);
  }
  manager_->Update(50);
  manager_->Render(Camera());
  EXPECT_EQ(driver_.jobs.size(), 105u);
  EXPECT_EQ(manager_->GetFrameJobs(), 105u);
}

TEST_F(ParticleManagerTest, NoGeometryMeansNothingIsDrawn) {
  ParticleSystemPtr system = Start("smoke.ps");
  manager_->Update(50);
  driver_.allowGeometry = false;
  manager_->Render(Camera());
  EXPECT_TRUE(driver_.jobs.empty());
  EXPECT_EQ(manager_->GetFrameJobs(), 0u);
  driver_.allowGeometry = true;
  manager_->Render(Camera());
  ASSERT_EQ(driver_.jobs.size(), 1u);
  // There is no Update between the renders. If the failed frame had left its quad queued, the
  // count would be 12.
  EXPECT_EQ(driver_.jobs[0].count, 6u) << "the buckets of the skipped frame were emptied";
}

TEST_F(ParticleManagerTest, DisabledRenderingStillUpdates) {
  ParticleSystemPtr system = Start("smoke.ps");
  ParticleMgr::SetRenderingDisabled(true);
  manager_->Update(50);
  manager_->Render(Camera());
  // The switch is static and outlives the manager, so it must be put back or later tests in this
  // process would draw nothing.
  ParticleMgr::SetRenderingDisabled(false);
  EXPECT_TRUE(driver_.jobs.empty());
  EXPECT_EQ(manager_->GetFrameDrawnParticles(), 0u);
  EXPECT_EQ(system->GetEmitter(0)->GetParticles().size(), 1u);
  EXPECT_TRUE(kovo::StatServer::Create().HasOption("Disable Particle Rendering"));
}

TEST_F(ParticleManagerTest, OrthographicCamerasGiveDistanceZero) {
  ParticleSystemPtr system = Start("smoke.ps");
  manager_->Update(50);
  ParticleRenderParams camera = Camera();
  camera.orthographic = true;
  manager_->Render(camera);
  // The same emitter seen in perspective would be at distance 5.
  EXPECT_FLOAT_EQ(system->GetEmitter(0)->GetCameraDistance(), 0.0f);
}

TEST_F(ParticleManagerTest, TheGeometryHoldsTheQuadIndexPattern) {
  kovo::video::GeometryPtr geometry = manager_->CreateGeometry();
  auto* fake = static_cast<kovo::video::testing::RecordingGeometry*>(geometry.get());
  ASSERT_EQ(fake->names.size(), 4u);
  EXPECT_STREQ(fake->names[0].c_str(), "positions");
  EXPECT_STREQ(fake->names[3].c_str(), "uv1");
  EXPECT_EQ(fake->vertexCount, 64000u);
  // 64000 vertices are 16000 quads, and 16000 * 6 = 96000 indices. The highest index, 63999, still
  // fits in 16 bits.
  ASSERT_EQ(fake->indices.size(), 96000u);
  // Each quad is the triangles 0, 3, 1 and 0, 2, 3, and the next quad repeats them with 4 added.
  const std::vector<uint16_t> firstTwo = {0, 3, 1, 0, 2, 3, 4, 7, 5, 4, 6, 7};
  EXPECT_EQ(std::vector<uint16_t>(fake->indices.begin(), fake->indices.begin() + 12), firstTwo);
  EXPECT_EQ(fake->indices.back(), 63999);
  EXPECT_EQ(fake->primitive, kovo::video::PrimitiveType::Triangles);
}

TEST_F(ParticleManagerTest, StatisticsPagesListTemplatesAndRenderedSystems) {
  ParticleSystemPtr system = Start("smoke.ps");
  // Subscribed before the frame runs, so that the pages are filled during it.
  manager_->GetLoadedPage().SetSubscribed(true);
  manager_->GetRenderedPage().SetSubscribed(true);
  manager_->Update(50);
  manager_->Render(Camera());
  auto text = [](const kovo::StatPage& page) {
    // The length is passed explicitly, so the page data need not end in a null character.
    return std::string(reinterpret_cast<const char*>(page.GetData().GetData()), page.GetData().GetSize());
  };
  const std::string loaded = text(manager_->GetLoadedPage());
  EXPECT_NE(loaded.find("Loaded PS"), std::string::npos);
  EXPECT_NE(loaded.find("smoke.ps"), std::string::npos);
  const std::string rendered = text(manager_->GetRenderedPage());
  EXPECT_NE(rendered.find("Rendered PS"), std::string::npos);
  EXPECT_NE(rendered.find("ps::Sphere"), std::string::npos);
  EXPECT_NE(rendered.find("Manual Rendered PS"), std::string::npos);
  EXPECT_NE(rendered.find("particles rendered "), std::string::npos);
  EXPECT_EQ(manager_->GetRenderedPage().GetColumns().size(), 7u);
  EXPECT_EQ(manager_->GetRenderedPage().GetColumns()[0].type, kovo::kStatString);
  EXPECT_EQ(manager_->GetLoadedPage().GetColumns()[2].type, kovo::kStatUInt);
}

}  // namespace
}  // namespace ps
