// The nearest-point search of a spline path on a 2,000-point lane, for query points moving along
// it (the search starts from the last group found) and for random points, against a brute-force
// scan of every segment of the same path.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/common/paired.h"
#include "engine/ext/key_spline.h"
#include "engine/ext/spline_path.h"

namespace {

using kovo::ext::SplinePath;
using kovo::math::Vec3;

constexpr int kLanePoints = 2000;
constexpr int kQueriesPerBatch = 500;

// A winding lane: 2,000 points 5 units apart along x, swinging in y and climbing gently.
SplinePath MakeLane() {
  std::vector<Vec3> points;
  for (int i = 0; i < kLanePoints; ++i) {
    const float x = 5.0f * static_cast<float>(i);
    points.push_back({x, 40.0f * std::sin(x * 0.01f), 0.002f * x});
  }
  return SplinePath(points, {}, {}, 0.0f, kovo::ext::kSplineLinear, 0, 0.0f, 0.0f, 0);
}

// The nearest point of every segment, the plain way.
float BruteForceDistance(const std::vector<Vec3>& points, const Vec3& q) {
  float best = 3.4e38f;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const Vec3 a = points[i], ab = points[i + 1] - a, aq = q - a;
    const float length2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
    float t = length2 > 0.0f ? (aq.x * ab.x + aq.y * ab.y + aq.z * ab.z) / length2 : 0.0f;
    t = std::fmin(1.0f, std::fmax(0.0f, t));
    const Vec3 d = aq - ab * t;
    best = std::fmin(best, d.x * d.x + d.y * d.y + d.z * d.z);
  }
  return std::sqrt(best);
}

// Query points: a car's positions along the lane, 1.5 units a query and 3 units off to the side;
// or points anywhere over the lane's area.
std::vector<Vec3> MovingQueries(const SplinePath& lane) {
  std::vector<Vec3> queries;
  const std::vector<Vec3>& points = lane.GetPoints();
  for (int i = 0; i < kQueriesPerBatch; ++i) {
    const float along = 1.5f * static_cast<float>(i);
    const size_t segment = static_cast<size_t>(along / 5.0f);
    const Vec3 at = points[segment] + (points[segment + 1] - points[segment]) * (along / 5.0f - segment);
    queries.push_back(at + Vec3{0.0f, 3.0f, 0.0f});
  }
  return queries;
}

std::vector<Vec3> RandomQueries() {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> x(0.0f, 5.0f * kLanePoints), y(-60.0f, 60.0f), z(-2.0f, 22.0f);
  std::vector<Vec3> queries;
  for (int i = 0; i < kQueriesPerBatch; ++i) queries.push_back({x(random), y(random), z(random)});
  return queries;
}

void RunSearch(benchmark::State& state, bool moving) {
  SplinePath lane = MakeLane();
  const std::vector<Vec3> queries = moving ? MovingQueries(lane) : RandomQueries();
  const std::vector<Vec3>& points = lane.GetPoints();
  auto ours = [&](int calls) {
    const uint64_t start = kovo::bench::ThreadCpuNs();
    float sum = 0.0f;
    for (int i = 0; i < calls; ++i) {
      int32_t segment = 0;
      float t = 0.0f, distance = 0.0f;
      lane.FindClosestPoint(queries[static_cast<size_t>(i) % queries.size()], &segment, &t, &distance);
      sum += distance;
    }
    benchmark::DoNotOptimize(sum);
    return kovo::bench::ThreadCpuNs() - start;
  };
  auto base = [&](int calls) {
    const uint64_t start = kovo::bench::ThreadCpuNs();
    float sum = 0.0f;
    for (int i = 0; i < calls; ++i) sum += BruteForceDistance(points, queries[static_cast<size_t>(i) % queries.size()]);
    benchmark::DoNotOptimize(sum);
    return kovo::bench::ThreadCpuNs() - start;
  };
  kovo::bench::RunPaired(state, kQueriesPerBatch, ours, base);
}

void BM_FindClosestPoint_MovingVsBruteForce(benchmark::State& state) { RunSearch(state, true); }
void BM_FindClosestPoint_RandomVsBruteForce(benchmark::State& state) { RunSearch(state, false); }
BENCHMARK(BM_FindClosestPoint_MovingVsBruteForce)->Iterations(30);
BENCHMARK(BM_FindClosestPoint_RandomVsBruteForce)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
