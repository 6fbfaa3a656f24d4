/*
 * Checks the pool of trails and the sections each trail holds, with time passed in by hand as
 * milliseconds to Tick and Render. Sections enter through AddPoint or Update, Tick ages and
 * removes them, and BuildVertices and Draw read what is left. A test that looks at one effect sets
 * the rates of the others to 0, so that the expected numbers follow from that effect alone. Each
 * test builds its own manager or trails, so no sections pass from one to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/ext/trail_mgr.h"
#include "engine/scene/camera.h"

namespace {

using kovo::TrailMgr;
using kovo::math::Vec3;

// A trail fed along +x, one unit a step, its edges one unit apart in y.
void Feed(TrailMgr::Trail& trail, int steps, float start = 0) {
  // Both edges move by the same step, so no section is refused within a feed. To extend a trail,
  // pass the next x as start: Feed(trail, 2) ends at x = 1, so go on with 2.
  for (int i = 0; i < steps; ++i) trail.AddPoint(Vec3{start + i, 0, 0}, Vec3{start + i, 1, 0});
}

// Also true for a trail without sections, as the loop then has nothing to look at.
bool AllFinite(const TrailMgr::Trail& trail) {
  for (const auto& point : trail.GetPoints()) {
    for (const Vec3& p : {point.currentA, point.currentB}) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    }
  }
  return true;
}

TEST(TrailMgrTest, PoolAndRelease) {
  TrailMgr trails;
  EXPECT_EQ(TrailMgr::GetInstance(), &trails);
  std::vector<TrailMgr::Trail*> taken;
  // Draining the pool makes the later checks exact: with no other slot free, the pointer
  // AllocTrail hands out must be the slot just released.
  for (size_t i = 0; i < TrailMgr::kTrailCount; ++i) taken.push_back(trails.AllocTrail());
  for (auto* trail : taken) ASSERT_NE(trail, nullptr);
  EXPECT_EQ(trails.AllocTrail(), nullptr);

  // No length left: a deferred free frees at once.
  EXPECT_EQ(trails.FreeTrail(taken[0], 1), 0);
  EXPECT_EQ(trails.AllocTrail(), taken[0]);

  // With length: marked, then a second deferred call frees it.
  Feed(*taken[1], 3);
  EXPECT_EQ(trails.FreeTrail(taken[1], 1), 1);
  // A marked trail still holds its slot, so the pool stays full until the second call returns 0.
  EXPECT_EQ(trails.AllocTrail(), nullptr);
  EXPECT_EQ(trails.FreeTrail(taken[1], 1), 0);
  EXPECT_EQ(trails.AllocTrail(), taken[1]);

  // Marked trails are freed by Render once their ring is empty.
  TrailMgr::TrailParams fast;
  fast.retractSpeed = 1000;
  taken[2]->SetParams(fast);
  Feed(*taken[2], 3);
  EXPECT_EQ(trails.FreeTrail(taken[2], 1), 1);
  // One call of 1000 ms at this retract speed uses up a trail about two units long, so it both
  // empties the ring and frees the slot.
  trails.Render(1000);
  EXPECT_EQ(trails.AllocTrail(), taken[2]);

  TrailMgr::Trail outsider;
  // A result of 0 does not prove that a slot was freed: a trail from outside the pool and a null
  // pointer give it too.
  EXPECT_EQ(trails.FreeTrail(&outsider, 0), 0);
  EXPECT_EQ(trails.FreeTrail(nullptr, 0), 0);
  trails.ReleaseAll();
  EXPECT_NE(trails.AllocTrail(), nullptr);
}

TEST(TrailMgrTest, AddPointRejectsDegenerateInput) {
  TrailMgr::Trail trail;
  EXPECT_TRUE(trail.AddPoint(Vec3{0, 0, 0}, Vec3{0, 1, 0}));
  EXPECT_FALSE(trail.AddPoint(Vec3{0, 0, 0}, Vec3{0, 1, 0}));        // the same position
  EXPECT_FALSE(trail.AddPoint(Vec3{1, 0, 0}, Vec3{-1, 1, 0}));       // edges moved apart
  // Refused points leave nothing behind, so this section is measured from x = 0 and its length is
  // about 4, not 3.
  EXPECT_TRUE(trail.AddPoint(Vec3{4, 0, 0}, Vec3{4, 1, 0}));
  ASSERT_EQ(trail.GetPoints().size(), 2u);
  EXPECT_FLOAT_EQ(trail.GetPoints()[0].length, 0);
  EXPECT_NEAR(trail.GetPoints()[1].length, 4.0f, 0.5f);  // the approximate root of 16
  EXPECT_FLOAT_EQ(trail.GetLengthBudget(), trail.GetPoints()[1].length);
}

TEST(TrailMgrTest, RingKeepsTheNewest1024) {
  TrailMgr::Trail trail;
  // The x values run from 0 to 1099, so the 76 oldest sections drop out of the ring.
  Feed(trail, 1100);
  EXPECT_EQ(trail.GetPoints().size(), TrailMgr::kMaxPoints);
  EXPECT_FLOAT_EQ(trail.GetPoints().back().centre.x, 1099);
}

TEST(TrailMgrTest, ExpandAndShrink) {
  TrailMgr::Trail trail;
  TrailMgr::TrailParams params;
  params.expandTime = 200;
  params.shrinkTime = 100;
  params.retractSpeed = 0;
  params.fadeRed = params.fadeGreen = params.fadeBlue = params.fadeAlpha = 0;
  trail.SetParams(params);
  Feed(trail, 2);
  // Far more than the one unit fed, so the budget cannot cut a section before its width is gone.
  trail.SetLengthBudget(100);
  EXPECT_FLOAT_EQ(trail.GetPoints()[1].currentB.y, 0.5f);  // starts at its centre
  // The centre is y = 0.5 and the full half width is 0.5. At 100 of 200 ms half of that is
  // reached, which puts the edges at 0.25 and 0.75.
  trail.Tick(100);
  EXPECT_NEAR(trail.GetPoints()[1].currentA.y, 0.25f, 1e-5);  // half width after half the time
  EXPECT_NEAR(trail.GetPoints()[1].currentB.y, 0.75f, 1e-5);
  // Ticks add up: 100 + 150 = 250 ms is 200 ms of expanding and 50 of the 100 ms of shrinking, so
  // the width is back at half.
  trail.Tick(150);  // 50 ms into shrinking
  EXPECT_NEAR(trail.GetPoints()[1].currentA.y, 0.25f, 1e-5);
  trail.Tick(50);  // fully shrunk: gone
  EXPECT_TRUE(trail.GetPoints().empty());
}

TEST(TrailMgrTest, LengthBudgetCutsOldSections) {
  TrailMgr::Trail trail;
  TrailMgr::TrailParams params;
  params.retractSpeed = 0;
  params.fadeRed = params.fadeGreen = params.fadeBlue = params.fadeAlpha = 0;
  trail.SetParams(params);
  // Segment lengths 0, 4, 4, 4 (oldest first): the root of 16 on the bits is exactly 4.
  for (int i = 0; i < 4; ++i) trail.AddPoint(Vec3{4.0f * i, 0, 0}, Vec3{4.0f * i, 1, 0});
  ASSERT_FLOAT_EQ(trail.GetPoints()[1].length, 4.0f);
  // Counted from the newest, the sections at x = 12 and x = 8 use 8 of the 10 units. The one at x
  // = 4 would make 12, so it and the older one go.
  trail.SetLengthBudget(10);
  trail.Tick(16);
  ASSERT_EQ(trail.GetPoints().size(), 2u);
  EXPECT_FLOAT_EQ(trail.GetPoints()[0].centre.x, 8);
}

TEST(TrailMgrTest, FadeAndAlphaZeroRemoval) {
  struct Case {
    float rate;
    uint32_t elapsed;
    uint32_t expected;
    const char* why;
  };
  // The rate is the share of full colour lost per second: at 1.0, 500 ms leave 255 * 0.5 = 127.5,
  // cut to 127 or 0x7F in each of the four channels.
  const Case cases[] = {
      {1.0f, 500, 0x7F7F7F7Fu, "half after half a second"},
      {0.0f, 500, 0xFFFFFFFFu, "no fade"},
      {-3.0f, 500, 0xFFFFFFFFu, "a negative rate counts as none"},
      {1e30f, 500, 0x00000000u, "a huge rate clamps to nothing"},
  };
  for (const Case& c : cases) {
    TrailMgr::Trail trail;
    TrailMgr::TrailParams params;
    params.retractSpeed = 0;
    params.fadeRed = params.fadeGreen = params.fadeBlue = params.fadeAlpha = c.rate;
    trail.SetParams(params);
    Feed(trail, 3);
    const float budget = trail.GetLengthBudget();
    trail.Tick(c.elapsed);
    if (c.expected == 0) {
      EXPECT_TRUE(trail.GetPoints().empty()) << c.why;
      EXPECT_NEAR(trail.GetLengthBudget(), 0.0f, 1e-5) << c.why;
      (void)budget;
    } else {
      ASSERT_EQ(trail.GetPoints().size(), 3u) << c.why;
      EXPECT_EQ(trail.GetPoints()[0].colourA, c.expected) << c.why;
      EXPECT_EQ(trail.GetPoints()[2].colourB, c.expected) << c.why;
    }
  }
}

TEST(TrailMgrTest, TwistAddsSubStepsAndStaysFinite) {
  TrailMgr::Trail trail;
  TrailMgr::TrailParams params;
  params.twist = true;
  params.spinRate = 1;
  params.driftSpeed = 0.5f;
  params.wideningRate = 0.1f;
  params.axis = Vec3{0, 0, 1};
  params.fadeRed = params.fadeGreen = params.fadeBlue = params.fadeAlpha = 0;
  params.retractSpeed = 0;
  trail.SetParams(params);
  trail.Update(Vec3{0, 0, 0}, Vec3{0, 1, 0});
  EXPECT_EQ(trail.GetPoints().size(), 1u);
  // The seven units of this one Update are split into seven sections, which with the first makes
  // eight.
  trail.Update(Vec3{7, 0, 0}, Vec3{7, 1, 0});
  EXPECT_EQ(trail.GetPoints().size(), 8u);
  trail.Tick(33);
  EXPECT_TRUE(AllFinite(trail));

  // A zero-width trail and a new section of an expanding trail are left untwisted, not NaN.
  TrailMgr::Trail flat;
  flat.SetParams(params);
  // With both edges in one place there is no direction across the trail to normalise, which is how
  // a NaN could arise.
  flat.AddPoint(Vec3{0, 0, 0}, Vec3{0, 0, 0});
  flat.SetLengthBudget(1);
  flat.Tick(33);
  EXPECT_TRUE(AllFinite(flat));
  params.expandTime = 100;
  TrailMgr::Trail growing;
  growing.SetParams(params);
  growing.AddPoint(Vec3{0, 0, 0}, Vec3{0, 1, 0});
  growing.SetLengthBudget(1);
  // No time has passed, so the section still has the zero width it starts with, although its fed
  // edges are one unit apart.
  growing.Tick(0);
  EXPECT_TRUE(AllFinite(growing));
}

TEST(TrailMgrTest, VerticesAndTextureLength) {
  TrailMgr trails;
  TrailMgr::Trail* trail = trails.AllocTrail();
  Vec3 boxMin, boxMax;
  Feed(*trail, 2);
  EXPECT_FALSE(trails.BuildVertices(*trail, &boxMin, &boxMax));  // two sections: not drawn
  // Carries on at x = 2 and 3: four sections make three segments, at four vertices each.
  Feed(*trail, 2, 2);
  ASSERT_TRUE(trails.BuildVertices(*trail, &boxMin, &boxMax));
  const auto& vertices = trails.GetVertices();
  ASSERT_EQ(vertices.size(), 12u);
  EXPECT_FLOAT_EQ(vertices[0].x, 3);  // the newest first edge
  EXPECT_FLOAT_EQ(vertices[0].u, 0);
  EXPECT_FLOAT_EQ(vertices[1].x, 2);
  EXPECT_FLOAT_EQ(vertices[1].u, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(vertices[2].v, 0);
  EXPECT_EQ(vertices[0].flags, 3);
  EXPECT_FLOAT_EQ(boxMin.x, 0);
  EXPECT_FLOAT_EQ(boxMax.y, 1);

  TrailMgr::TrailParams params;
  params.fixedTextureLength = true;
  params.textureLength = 0;  // counts as off
  const float budget = trail->GetLengthBudget();
  trail->SetParams(params);
  // The budget is read before SetParams and set again after it, so each build works on the same
  // length.
  trail->SetLengthBudget(budget);
  ASSERT_TRUE(trails.BuildVertices(*trail, &boxMin, &boxMax));
  for (const auto& vertex : trails.GetVertices()) EXPECT_TRUE(std::isfinite(vertex.u));
  params.textureLength = 2;
  trail->SetParams(params);
  trail->SetLengthBudget(budget);
  ASSERT_TRUE(trails.BuildVertices(*trail, &boxMin, &boxMax));
  // One unit of trail over a texture length of 2, no longer over the whole length of 3.
  EXPECT_FLOAT_EQ(trails.GetVertices()[1].u, 0.5f);

  // Without a camera nothing reaches the painter.
  trails.Draw(nullptr);
  EXPECT_EQ(trails.GetDrawCalls(), 0u);
}

}  // namespace

namespace {

TEST(TrailMgrTest, StatisticsPageCountsDrawCallsAndStartsAgainEveryCall) {
  TrailMgr trails;
  EXPECT_STREQ(trails.GetStatPage().GetName().c_str(), "TrailMgr");
  ASSERT_EQ(trails.GetStatPage().GetColumns().size(), 2u);
  EXPECT_EQ(trails.GetStatPage().GetColumns()[1].type, kovo::kStatUInt);
  // A camera 10 units above the trail's plane, turned a quarter about x to look straight down.
  kovo::scene::Camera camera;
  camera.SetPosition({2, 0.5f, 10});
  camera.SetRotation(kovo::math::Quaternion(-0.70710677f, 0, 0, 0.70710677f));
  camera.Update();
  ASSERT_NEAR(camera.GetForward().z, -1.0f, 1e-6f) << "looking down";
  TrailMgr::Trail* trail = trails.AllocTrail();
  ASSERT_NE(trail, nullptr);
  Feed(*trail, 5);
  trails.Draw(&camera);
  trails.Draw(&camera);
  EXPECT_EQ(trails.GetDrawCalls(), 2u);
  trails.UpdateStats();  // not subscribed: no rows, but the count starts again
  EXPECT_EQ(trails.GetStatPage().GetData().GetSize(), 0u);
  EXPECT_EQ(trails.GetDrawCalls(), 0u);

  trails.GetStatPage().SetSubscribed(true);
  // A single call, so the page must show 1; a count carried over from the two earlier calls would
  // give 3.
  trails.Draw(&camera);
  trails.UpdateStats();
  const std::string text(reinterpret_cast<const char*>(trails.GetStatPage().GetData().GetData()),
                         trails.GetStatPage().GetData().GetSize());
  // The length is given because the bytes include zeros, at which a plain C string would end.
  const std::string oneCall("\x0a\x01\x00\x00\x00", 5);  // an unsigned cell of 1
  const size_t dips = text.find("Dips");
  ASSERT_NE(dips, std::string::npos);
  EXPECT_NE(text.find(oneCall, dips), std::string::npos);
  EXPECT_EQ(trails.GetDrawCalls(), 0u);
}

}  // namespace
