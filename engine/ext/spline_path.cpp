/*
 * Turns a few key points, with optional rotations and values, into a finely sampled polyline that
 * can be measured, searched, walked along and drawn as a line or a flat ribbon. The constructor
 * resamples the keys and derives tangents, lengths and running distances; places on the path are
 * then given as a segment index and a parameter t from 0 to 1. Bounds, geometry, material and
 * render job are made on demand and kept. FindClosestPoint uses the group bounds and remembers two
 * group numbers between calls. Drawing runs from Render through GetRenderJob to BuildGeometry,
 * which gets its ribbon from BuildRibbonStrip.
 */
#include "engine/ext/spline_path.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/ext/key_spline.h"
#include "engine/video/driver.h"
#include "engine/video/geometry.h"
#include "engine/video/material.h"
#include "engine/video/render_job.h"

namespace kovo::ext {

using math::Quaternion;
using math::Vec3;

namespace {

constexpr int32_t kKeyTimeStep = 1000;
constexpr float kBevelCosine = 0.8660254f;  // turns of more than 30 degrees get a bevel

float Clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

// Key i at time i * 1000, sampled s times per segment; the last sample is the last key.
template <typename T>
std::vector<T> Resample(const std::vector<T>& source, int32_t mode, uint32_t subdivisions, float tension, float bias) {
  KeySpline<T> spline(static_cast<uint8_t>(mode));
  for (size_t i = 0; i < source.size(); ++i) {
    spline.AddKey(source[i], static_cast<int32_t>(i) * kKeyTimeStep, tension, bias);
  }
  // Subdivisions count the samples between two keys, so 3 of them make 4 steps: two keys give 5
  // samples, at times 0, 250, 500, 750 and 1000. The source must not be empty, or size() - 1 wraps
  // round; the constructor passes at least two keys.
  const uint64_t steps = subdivisions + uint64_t{1};
  const uint64_t total = (source.size() - 1) * steps;
  std::vector<T> result;
  result.reserve(total + 1);
  result.push_back(source.front());
  for (uint64_t k = 1; k <= total; ++k) {
    // The product is formed in 64 bits and then truncated to a whole time: with 3 steps the
    // samples fall at 333, 666 and 1000.
    result.push_back(spline.Evaluate(static_cast<int32_t>(kKeyTimeStep * k / steps)));
  }
  return result;
}

// Projects the position on the segment and answers the parameter of the nearest point. The length
// must be above 0 because it divides twice. On a segment of length 10, a position 3 along it has a
// dot product of 30, so d is 3 and the result 0.3.
float ClosestParamOnSegment(const Vec3& position, const Vec3& a, const Vec3& b, float length) {
  const float d = math::Dot(position - a, b - a) / length;
  if (d < 0.0f) return 0.0f;
  if (d > length) return 1.0f;
  return d / length;
}

}  // namespace

// Grows this sphere to the smallest one holding both. A radius of 0 here means empty, so the first
// sphere with a size replaces it whole instead of being joined with a point at the origin.
void Sphere::Merge(const Sphere& other) {
  if (radius == 0.0f) {
    if (other.radius != 0.0f) *this = other;
    return;
  }
  const Vec3 offset = other.centre - centre;
  const float d = offset.Length();
  if (d + other.radius <= radius) return;
  if (other.radius >= radius + d) {
    *this = other;
    return;
  }
  // The new diameter runs from the far side of one sphere to the far side of the other. Two
  // spheres of radius 1 whose centres are 4 apart give radius 3, and the centre moves by 3 - 1 =
  // 2, halfway between them.
  const float merged = (radius + d + other.radius) * 0.5f;
  if (d > 0.0f) centre += offset * ((merged - radius) / d);
  radius = merged;
}

SplinePath::SplinePath(const std::vector<Vec3>& points, const std::vector<Quaternion>& rotations,
                       const std::vector<float>& values, float width, int32_t mode, int32_t subdivisions,
                       float tension, float bias, uint32_t colour)
    : m_width(width), m_mode(mode), m_subdivisions(std::clamp(subdivisions, 0, kMaxSubdivisions)),
      m_tension(tension), m_bias(bias), m_colour(colour) {
  std::vector<Vec3> keys(points.begin(), points.begin() + static_cast<ptrdiff_t>(std::min(points.size(), kMaxPoints)));
  if (points.size() > kMaxPoints) log::Print("Spline path: %zu points cut to %zu\n", points.size(), kMaxPoints);
  // One point is doubled, and none becomes two at the origin, so there is at least one segment,
  // perhaps of length 0. The n - 1 and n - 2 indexing below and the clamping of segments depend on
  // it.
  if (keys.size() < 2) keys.assign(2, keys.empty() ? Vec3{} : keys.front());
  // Rotations and values must pair one to one with the keys really used. When the points were cut,
  // or a single one was doubled, the sizes differ and the extra data is dropped as a whole.
  const bool useRotations = !rotations.empty() && rotations.size() == points.size() && points.size() == keys.size();
  const bool useValues = !values.empty() && values.size() == points.size() && points.size() == keys.size();
  if (!rotations.empty() && !useRotations) log::Print("Spline path: %zu rotations for %zu points ignored\n", rotations.size(), points.size());
  if (!values.empty() && !useValues) log::Print("Spline path: %zu values for %zu points ignored\n", values.size(), points.size());

  const uint64_t segments = keys.size() - 1;
  if (segments * (uint64_t(m_subdivisions) + 1) > kMaxSampledPoints) {
    // Takes the largest step count that fits. Were the limit 1000, 300 segments would get 1000 /
    // 300 = 3 steps, hence 2 subdivisions. The maximum with 1 keeps the subtraction from going
    // below 0 when there are more segments than the limit.
    m_subdivisions = static_cast<int32_t>(std::max<uint64_t>(kMaxSampledPoints / segments, 1) - 1);
  }
  const uint32_t s = static_cast<uint32_t>(m_subdivisions);
  // The same mode, subdivisions and key times are used for all three, so sample i of the rotations
  // and of the values belongs to point i.
  m_points = Resample(keys, mode, s, tension, bias);
  if (useRotations) m_rotations = Resample(rotations, mode, s, tension, bias);
  if (useValues) m_values = Resample(values, mode, s, tension, bias);

  const size_t n = m_points.size();
  // Weights of the incoming and the outgoing difference at a point. With tension and bias 0 both
  // are 0.5, which gives the plain average; a positive bias leans the tangent towards the incoming
  // segment.
  const float before = (1.0f - tension) * (1.0f + bias) * 0.5f;
  const float after = (1.0f - tension) * (1.0f - bias) * 0.5f;
  m_tangents.resize(n);
  // The two ends have a neighbour on one side only, so a single difference decides their
  // direction.
  m_tangents[0] = (m_points[1] - m_points[0]) * after;
  for (size_t i = 1; i + 1 < n; ++i) {
    m_tangents[i] = (m_points[i + 1] - m_points[i]) * after + (m_points[i] - m_points[i - 1]) * before;
  }
  m_tangents[n - 1] = (m_points[n - 1] - m_points[n - 2]) * before;
  for (Vec3& tangent : m_tangents) tangent.Normalize();

  m_segmentLengths.resize(n - 1);
  for (size_t i = 0; i + 1 < n; ++i) m_segmentLengths[i] = math::Distance(m_points[i], m_points[i + 1]);
  m_segmentStarts.resize(n - 1);
  float start = 0.0f;
  for (size_t i = 0; i + 1 < n; ++i) {
    m_segmentStarts[i] = start;
    start += m_segmentLengths[i];
  }
  // Without values of its own the path uses the distance from its start: segment lengths 2, 3 and
  // 5 give the values 0, 2, 5 and 10. GetValue then answers the distance travelled.
  if (m_values.empty()) {
    m_values.resize(n);
    m_values[0] = 0.0f;
    for (size_t i = 1; i < n; ++i) m_values[i] = m_values[i - 1] + m_segmentLengths[i - 1];
  }
}

SplinePath::~SplinePath() = default;

int32_t SplinePath::ClampSegment(int32_t segment) const { return std::clamp(segment, 0, GetSegmentCount() - 1); }

const std::vector<Sphere>& SplinePath::GetGroupSpheres() {
  if (m_boundsDirty) BuildBounds();
  return m_groups;
}

// Splits the segments into runs of kGroupSize and makes three bounds for each: the sphere with the
// value margin, the reach of the bare points from that sphere's centre, and the reach from a line
// between the run's ends. The first serves callers and the m_lastGroup rule, the other two let the
// search skip groups.
void SplinePath::BuildBounds() {
  m_groups.clear();
  m_overall = Sphere{};
  Sphere accumulator;
  const int32_t segments = GetSegmentCount();
  for (int32_t i = 0; i < segments; ++i) {
    // The value term widens the sphere for callers that use values as a margin; a negative one
    // must never shrink it below its segment, or the search would skip the nearest point.
    const float margin = std::max(0.0f, 0.5f * std::max(m_values[i], m_values[i + 1]));
    accumulator.Merge({(m_points[i] + m_points[i + 1]) * 0.5f, 0.5f * m_segmentLengths[i] + margin});
    // The last group may be shorter, so it is closed at the final segment too.
    if ((i + 1) % kGroupSize == 0 || i == segments - 1) {
      m_groups.push_back(accumulator);
      m_overall.Merge(accumulator);
      accumulator = Sphere{};
    }
  }
  // Measured from the points alone, since the sphere's radius includes the margin and would let
  // the search rule out far fewer groups. Testing the ends is enough: a ball that holds both ends
  // of a segment holds the whole segment.
  m_searchReach.assign(m_groups.size(), 0.0f);
  for (int32_t i = 0; i < segments; ++i) {
    if (!(m_segmentLengths[i] > 0.0f)) continue;  // never searched for
    const size_t group = static_cast<size_t>(i / kGroupSize);
    const Vec3& centre = m_groups[group].centre;
    const float reach = std::max(math::Distance(centre, m_points[i]), math::Distance(centre, m_points[i + 1]));
    m_searchReach[group] = std::max(m_searchReach[group], reach);
  }
  for (size_t g = 0; g < m_groups.size(); ++g) {
    // Slack for float rounding, growing with the coordinates, whose rounding error grows too.
    // Without it a group holding the nearest segment, or one that ties with it, could be skipped.
    m_searchReach[g] += 1e-5f * (m_searchReach[g] + math::Length(m_groups[g].centre)) + 1e-6f;
  }
  m_axes.assign(m_groups.size(), GroupAxis{});
  for (size_t g = 0; g < m_groups.size(); ++g) {
    const size_t first = g * kGroupSize;
    // Points outnumber segments by one, so this index is also valid as the end point of the last
    // segment, and neighbouring groups share a point.
    const size_t last = std::min(first + kGroupSize, static_cast<size_t>(segments));
    GroupAxis& axis = m_axes[g];
    axis.from = m_points[first];
    axis.to = m_points[last];
    axis.length = math::Distance(axis.from, axis.to);
    // A segment's points are never farther from the line than its ends are.
    for (size_t i = first; i <= last; ++i) axis.reach = std::max(axis.reach, DistanceToLine(axis, m_points[i]));
    axis.reach += 1e-5f * (axis.reach + std::max(math::Length(axis.from), math::Length(axis.to))) + 1e-6f;
  }
  // The path's own centre and radius, and that of a job already made, have to follow the overall
  // sphere. The flag is cleared last, once all bounds agree.
  centre = m_overall.centre;
  radius = m_overall.radius;
  if (m_renderJob) m_renderJob->SetCenter(m_overall.centre);
  m_boundsDirty = false;
}

// Distance to the stretch between the axis ends, not to the endless line. When both ends coincide,
// as on a closed loop, the distance to that one point is used and no division takes place.
float SplinePath::DistanceToLine(const GroupAxis& axis, const Vec3& position) {
  if (!(axis.length > 0.0f)) return math::Distance(position, axis.from);
  const float param = ClosestParamOnSegment(position, axis.from, axis.to, axis.length);
  return math::Distance(position, axis.from * (1.0f - param) + axis.to * param);
}

// Compares a lower limit of the distance to the group with the best found so far. With the centre
// 50 away and a reach of 10 nothing can be nearer than 40, so a best of 30 rules the group out.
// The axis test comes second and helps with long straight groups, whose sphere is large but whose
// points hardly leave the line. The slack lets an exact tie pass, as the tie rule in SearchGroup
// needs.
bool SplinePath::CanComeNearer(int32_t group, const Vec3& position, float best) const {
  const size_t g = static_cast<size_t>(group);
  if (math::Distance(position, m_groups[g].centre) * (1.0f - 1e-5f) - m_searchReach[g] >= best) return false;
  const GroupAxis& axis = m_axes[g];
  return DistanceToLine(axis, position) * (1.0f - 1e-5f) - axis.reach < best;
}

void SplinePath::SearchGroup(int32_t group, const Vec3& position, int32_t firstGroup, Nearest* nearest) const {
  // Ties go to the segment met first in the walk: the first group's, then the others by index.
  const auto before = [firstGroup](int32_t a, int32_t b) {
    // A negative segment means that nothing has been found yet.
    if (b < 0) return false;
    const bool aFirst = a / kGroupSize == firstGroup;
    const bool bFirst = b / kGroupSize == firstGroup;
    return aFirst != bFirst ? aFirst : a < b;
  };
  const int32_t end = std::min((group + 1) * kGroupSize, GetSegmentCount());
  for (int32_t i = group * kGroupSize; i < end; ++i) {
    const float length = m_segmentLengths[i];
    if (!(length > 0.0f)) continue;  // a zero-length segment is never the answer
    const float param = ClosestParamOnSegment(position, m_points[i], m_points[i + 1], length);
    const Vec3 q = m_points[i] * (1.0f - param) + m_points[i + 1] * param;
    const float d = math::Distance(position, q);
    // Because equal distances are settled by position in the walk and not by the time of the
    // visit, the caller may search the groups in whatever order is quickest and still get the same
    // segment.
    if (d < nearest->distance || (d == nearest->distance && before(i, nearest->segment))) {
      nearest->distance = d;
      nearest->segment = i;
      nearest->t = param;
    }
  }
}

Vec3 SplinePath::FindClosestPoint(const Vec3& position, int32_t* segment, float* t, float* distance) {
  if (m_boundsDirty) BuildBounds();
  // The answer is the nearest segment, ties going to the one met first when the groups are walked
  // from the group remembered (m_lastGroup) and then by index, and m_lastGroup becomes the last
  // group of that walk whose sphere is nearer than the nearest point found before it. The search
  // itself starts at the group of the previous answer and skips every group whose segments cannot
  // come nearer, so that a search close to the previous one reads few segments.
  const int32_t groups = static_cast<int32_t>(m_groups.size());
  // m_lastGroup decides ties, while m_hintGroup only supplies a small best distance early, so that
  // more groups are skipped below.
  const int32_t first = std::clamp(m_lastGroup, 0, groups - 1);
  Nearest nearest;
  SearchGroup(first, position, first, &nearest);
  const int32_t hint = std::clamp(m_hintGroup, 0, groups - 1);
  if (hint != first) SearchGroup(hint, position, first, &nearest);
  for (int32_t g = 0; g < groups; ++g) {
    if (g == first || g == hint) continue;
    if (CanComeNearer(g, position, nearest.distance)) SearchGroup(g, position, first, &nearest);
  }
  const float best = nearest.distance;
  const int32_t found = nearest.segment;
  // The walk's nearest point is the answer from the answer's group on (the first group's until
  // then, when the answer lies there), so the last group nearer than it is found from the end.
  const int32_t answerGroup = found >= 0 ? found / kGroupSize : first;
  int32_t last = answerGroup;
  // If group 2 is first of 6 and the answer lies in group 3, groups 5 and 4 are tested and 3 stays
  // when neither is near enough. If the answer lies in group 2 itself, the scan goes on down to
  // group 0. The sphere with its margin is used here, not the tighter search bounds.
  for (int32_t g = groups - 1; g > (answerGroup == first ? -1 : answerGroup); --g) {
    if (g == first) continue;
    if (math::Distance(position, m_groups[g].centre) - m_groups[g].radius < best) {
      last = g;
      break;
    }
  }
  m_lastGroup = last;
  if (found >= 0) m_hintGroup = found / kGroupSize;
  if (distance != nullptr) *distance = best;
  // This happens when no segment has a length above 0. The first point is returned, and segment
  // and t are left unwritten.
  if (found < 0) return m_points.front();
  if (segment != nullptr) *segment = found;
  if (t != nullptr) *t = nearest.t;
  Vec3 result;
  GetPosition(&result, found, nearest.t);
  return result;
}

// Walks a signed distance along the path from the given place and returns true when the path ends
// first; the result is then the end reached. The distance really covered is reported without sign.
bool SplinePath::Advance(int32_t segment, float t, float distance, int32_t* outSegment, float* outT, float* covered) {
  if (m_boundsDirty) BuildBounds();
  segment = ClampSegment(segment);
  t = Clamp01(t);
  const int32_t segments = GetSegmentCount();
  float moved = 0.0f;
  bool atEnd = true;
  int32_t resultSegment = 0;
  float resultT = 0.0f;
  if (distance > 0.0f) {
    // The target is measured from the start of the first segment, and moved begins negative to
    // take off the part before t. With lengths 10 and 10, t 0.5 and distance 8, the target is 13:
    // the first segment brings moved from -5 to 5, the second adds 3 and gives t 0.3. A distance
    // of 20 runs out after 15.
    const float target = distance + t * m_segmentLengths[segment];
    moved = -t * m_segmentLengths[segment];
    float start = 0.0f;
    resultSegment = segments - 1;
    resultT = 1.0f;
    for (int32_t j = segment; j < segments; ++j) {
      const float length = m_segmentLengths[j];
      // The strict comparison passes over segments of length 0, so the division is never by 0. A
      // target exactly on a joint becomes t 0 of the next segment, and one exactly on the last
      // point counts as the end.
      if (start + length > target) {
        resultSegment = j;
        resultT = (target - start) / length;
        moved += target - start;
        atEnd = false;
        break;
      }
      moved += length;
      start += length;
    }
  } else {
    // The mirror image, measured back from the segment's end. With lengths of 10, segment 1, t 0.3
    // and distance -8, the target is 15; segment 1 uses up 10, and the remaining 5 give t 0.5 on
    // segment 0. A distance of 0 also comes here and, at t 0, is answered as t 1 of the segment
    // before, or as the end on segment 0.
    const float target = -distance + (1.0f - t) * m_segmentLengths[segment];
    moved = -(1.0f - t) * m_segmentLengths[segment];
    float start = 0.0f;
    for (int32_t j = segment; j >= 0; --j) {
      const float length = m_segmentLengths[j];
      if (start + length > target) {
        resultSegment = j;
        resultT = 1.0f - (target - start) / length;
        moved += target - start;
        atEnd = false;
        break;
      }
      moved += length;
      start += length;
    }
  }
  if (outSegment != nullptr) *outSegment = resultSegment;
  if (outT != nullptr) *outT = resultT;
  // Rounding can leave the sum slightly below 0 when hardly anything was covered.
  if (covered != nullptr) *covered = std::max(0.0f, moved);
  return atEnd;
}

void SplinePath::GetPosition(Vec3* out, int32_t segment, float t) const {
  segment = ClampSegment(segment);
  t = Clamp01(t);
  *out = m_points[segment] * (1.0f - t) + m_points[segment + 1] * t;
}

// The blend of two unit tangents is not normalised again: halfway between directions 90 degrees
// apart its length is about 0.71.
void SplinePath::GetTangent(Vec3* out, int32_t segment, float t) const {
  segment = ClampSegment(segment);
  t = Clamp01(t);
  *out = m_tangents[segment] * (1.0f - t) + m_tangents[segment + 1] * t;
}

void SplinePath::GetRotation(Quaternion* out, int32_t segment, float t) const {
  if (m_rotations.empty()) {
    *out = Quaternion::Identity();
    return;
  }
  segment = ClampSegment(segment);
  *out = Quaternion::Slerp(m_rotations[segment], m_rotations[segment + 1], Clamp01(t));
}

float SplinePath::GetValue(int32_t segment, float t) const {
  segment = ClampSegment(segment);
  return m_values[segment] + Clamp01(t) * (m_values[segment + 1] - m_values[segment]);
}

// Gives the points themselves for a line when the width is 0, otherwise the vertices of a ribbon
// strip. BuildGeometry picks the primitive type by the same width test, so the two must stay in
// step.
std::vector<Vec3> SplinePath::BuildDrawVertices() const {
  if (m_width == 0.0f) return m_points;
  std::vector<Vec3> ups(m_points.size(), Vec3::Up);
  for (size_t i = 0; i < m_rotations.size(); ++i) {
    const Quaternion& q = m_rotations[i];
    // The third row of the quaternion's rotation matrix. The identity gives (0, 0, 1), and a
    // quarter turn about x gives (0, 1, 0). Swapping the signs of the w terms would give the up
    // vector of the opposite turn.
    ups[i] = {2.0f * (q.x * q.z - q.w * q.y), 2.0f * (q.y * q.z + q.w * q.x), 1.0f - 2.0f * (q.x * q.x + q.y * q.y)};
  }
  std::vector<Vec3> vertices;
  BuildRibbonStrip(m_points, ups, std::vector<float>(m_points.size(), m_width), &vertices);
  return vertices;
}

bool SplinePath::BuildGeometry() {
  // Built once. m_geometry is set only after the stream has been filled, so a failed attempt is
  // repeated on the next call.
  if (m_geometry) return true;
  video::GeometryPtr geometry = video::CreateGeometry();
  if (!geometry) {
    log::Print("Spline path: no geometry from the driver\n");
    return false;
  }
  const std::vector<Vec3> vertices = BuildDrawVertices();
  geometry->SetVertexCount(static_cast<uint32_t>(vertices.size()));
  const int32_t stream = geometry->AddStream("positions", video::kSemanticPositions, video::StreamStorage::Static,
                                             video::ComponentType::Float, 4);
  geometry->SetPrimitiveType(m_width != 0.0f ? video::PrimitiveType::TriangleStrip : video::PrimitiveType::LineStrip);
  geometry->SetDynamic(false);
  geometry->Commit();
  auto* destination = static_cast<uint8_t*>(geometry->LockStreamWriteRaw(stream));
  const video::GeometryStreamDesc* desc = geometry->GetStreamDesc(stream);
  if (destination == nullptr || desc == nullptr) {
    log::Print("Spline path: the positions stream cannot be locked\n");
    geometry->UnlockAll();
    return false;
  }
  for (size_t i = 0; i < vertices.size(); ++i) {
    const float record[4] = {vertices[i].x, vertices[i].y, vertices[i].z, 0.0f};
    // Steps by the stream's own stride, which need not equal the 16 bytes of a record.
    std::copy_n(reinterpret_cast<const uint8_t*>(record), sizeof(record), destination + i * desc->stride);
  }
  geometry->UnlockStream(stream);
  m_geometry = geometry;
  return true;
}

video::Material* SplinePath::GetMaterial() {
  // The material is made once and stays owned by the path, but its colour, technique and state are
  // set again on each call.
  if (!m_material) m_material = std::make_unique<video::Material>();
  m_material->SetColor(m_colour);
  m_material->SetTechnique("_vtxmatcolor3d");
  if (m_material->GetPassCount() > 0) {
    video::RenderState& state = m_material->EditRenderState(0);
    state.SetBlending(true);
    state.blendFunc = {video::kBlendSrcAlpha, video::kBlendSrcAlpha, video::kBlendInvSrcAlpha, video::kBlendInvSrcAlpha,
                       video::kBlendAdd};
    // The ribbon is flat and has to show from both sides.
    state.SetCulling(false);
    state.SetPolygonOffset(true);
    // A negative factor pulls the path towards the viewer in the depth test, so it does not
    // flicker against a surface it lies on.
    state.polygonOffsetFactor = -1.0f;
  }
  return m_material.get();
}

std::shared_ptr<video::RenderJob> SplinePath::GetRenderJob() {
  // The job is kept and refreshed on each call. If the geometry cannot be built, the job is still
  // returned, and the next call tries again.
  if (!m_renderJob) {
    m_renderJob = std::make_shared<video::RenderJob>();
    m_renderJob->SetName("Path");
  }
  if (m_boundsDirty) BuildBounds();
  m_renderJob->SetCenter(m_overall.centre);
  m_renderJob->SetTransformOrIdentity(nullptr);
  if (BuildGeometry()) m_renderJob->SetGeometry(m_geometry);
  m_renderJob->SetMaterial(GetMaterial());
  return m_renderJob;
}

void SplinePath::Render() {
  video::Driver* driver = video::GetCurrentDriver();
  if (driver == nullptr) return;
  const std::shared_ptr<video::RenderJob> job = GetRenderJob();
  driver->SubmitJob(*job);
}

void BuildRibbonStrip(const std::vector<Vec3>& points, const std::vector<Vec3>& ups, const std::vector<float>& widths,
                      std::vector<Vec3>* vertices, std::vector<float>* uvs) {
  // Vertices are appended in pairs, the side along up x direction first, without clearing what the
  // vectors hold. Three points give 8 vertices, or 10 when the corner gets a bevel. Input that is
  // too short adds nothing.
  const size_t n = points.size();
  if (n < 2 || ups.size() < n || widths.size() < n) return;
  auto append = [&](const Vec3& a, const Vec3& b, float u) {
    vertices->push_back(a);
    vertices->push_back(b);
    if (uvs != nullptr) uvs->insert(uvs->end(), {u, 1.0f, u, 0.0f});
  };
  Vec3 side = math::Cross(ups[0], points[1] - points[0]).Normalized() * (widths[0] * 0.5f);
  append(points[0] + side, points[0] - side, 0.0f);
  float u = 0.0f;
  float previousExtent = 0.0f;
  for (size_t i = 1; i + 1 < n; ++i) {
    const Vec3& p = points[i];
    const Vec3& up = ups[i];
    const float w = widths[i];
    const Vec3 dA = (p - points[i - 1]).Normalized();
    const Vec3 dB = (points[i + 1] - p).Normalized();
    Vec3 sA = math::Cross(up, dA).Normalized();
    Vec3 sB = math::Cross(up, dB).Normalized();
    // The directions with their part along up removed, so the corner's angle is measured in the
    // ribbon's plane and a change of slope alone does not count as a turn.
    const Vec3 nA = math::Cross(sA, up).Normalized();
    const Vec3 nB = math::Cross(sB, up).Normalized();
    const float k = std::clamp(math::Dot(nA, nB), -1.0f, 1.0f);
    const float h = w * 0.5f;
    // How far before and after the corner the ribbon is cut so that its inner edges meet: half the
    // width times the tangent of half the turn. Width 2 and a turn of 90 degrees give 1. In very
    // sharp turns the tangent grows without limit, hence the cap at one width; k is clamped so
    // that rounding cannot take acos out of its range.
    const float extent = std::min(w, std::max(0.0f, h * std::tan(std::acos(k) * 0.5f)));
    sA *= h;
    sB *= h;
    // Here u counts lengths in ribbon widths, leaving out the stretches already spent on corners.
    // With width 2, length 10 and an extent of 1 it grows by 4.5, and the corner then adds 0.5
    // twice.
    u += (math::Distance(p, points[i - 1]) - previousExtent - extent) / ((w + widths[i - 1]) * 0.5f);
    const Vec3 v1 = p + sA - dA * extent;
    const Vec3 v2 = p - sA - dA * extent;
    append(v1, v2, u);
    u += extent / w;
    if (k < kBevelCosine) {
      // The sign tells the inner side of the turn. The inner vertex is repeated and its partner
      // set one width away through the corner point, filling the outer gap; the order within the
      // pair is kept so that the strip does not twist.
      if (math::Dot(sB, nA) < 0.0f) {
        append(v1, v1 + (p - v1).Normalized() * w, u);
      } else {
        append(v2 + (p - v2).Normalized() * w, v2, u);
      }
    }
    u += extent / w;
    append(p + sB + dB * extent, p - sB + dB * extent, u);
    previousExtent = extent;
  }
  side = math::Cross(ups[n - 1], points[n - 1] - points[n - 2]).Normalized() * (widths[n - 1] * 0.5f);
  u += (math::Distance(points[n - 1], points[n - 2]) - previousExtent) / widths[n - 1];
  append(points[n - 1] + side, points[n - 1] - side, u);
}

}  // namespace kovo::ext
