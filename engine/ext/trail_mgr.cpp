/*
 * Runs a fixed pool of ribbon trails, each a queue of cross-sections with the oldest first. Update
 * adds cross-sections at the new end from two edge positions, Render draws nothing but lets time
 * pass and frees released trails that have run empty, and Draw turns the rest into textured quads.
 * m_lengthBudget links these steps: AddPoint raises it, Tick lowers it and cuts the tail to it,
 * and a trail with none left is not drawn.
 */
#include "engine/ext/trail_mgr.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/scene/camera.h"

namespace kovo {

namespace {

using math::Vec3;

constexpr uint8_t kPainterVertexMode = 3;
constexpr int64_t kUnit = 65536;
// Cross-sections narrower than this are left untwisted: their direction is undefined.
constexpr float kMinTwistLength = 1e-6f;

// The square root on the float's bits: halves the exponent, close enough for segment lengths.
float ApproximateSqrt(float value) {
  constexpr int32_t kOneBits = 0x3F800000;
  int32_t bits;
  memcpy(&bits, &value, sizeof(bits));
  // Powers of four come out exact, so 4 gives 2, while 2 gives 1.5 instead of about 1.414. For
  // values below 1 the difference is negative, and the shift has to keep its sign.
  bits = ((bits - kOneBits) >> 1) + kOneBits;
  float result;
  memcpy(&result, &bits, sizeof(result));
  return result;
}

// The 16.16 factor a channel keeps over dt; the rate product is clamped before converting.
uint32_t DecayFactor(float ratePerSecond, uint32_t elapsedMs) {
  // A rate of 0.5 over 100 ms gives x = 3276.8 and a factor of 62260, which takes a channel of 255
  // to 242.
  const double x = static_cast<double>(ratePerSecond) * kUnit * elapsedMs * 0.001;
  if (!(x > 0)) return kUnit;  // negative or NaN counts as 0
  if (x > kUnit) return 0;
  return static_cast<uint32_t>(kUnit - static_cast<int64_t>(x));
}

struct Decay {
  uint32_t alpha, red, green, blue;
};

// Truncation takes at least 1 from a non-zero channel whenever the factor is below 65536, so a
// fading alpha reaches exactly 0, which the last loop of Tick tests for.
uint32_t DecayColour(uint32_t argb, const Decay& f) {
  const auto channel = [&](int shift, uint32_t factor) {
    return static_cast<uint32_t>((static_cast<uint64_t>((argb >> shift) & 0xFF) * factor) >> 16) << shift;
  };
  return channel(24, f.alpha) | channel(16, f.red) | channel(8, f.green) | channel(0, f.blue);
}

// a * (1 - t) + b * t by channel, each product truncated, each sum limited to 255.
uint32_t BlendColour(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t sum = static_cast<uint32_t>(((a >> shift) & 0xFF) * (1 - t)) +
                         static_cast<uint32_t>(((b >> shift) & 0xFF) * t);
    out |= std::min<uint32_t>(sum, 255) << shift;
  }
  return out;
}

void GrowBox(const Vec3& p, Vec3* boxMin, Vec3* boxMax) {
  boxMin->x = std::min(boxMin->x, p.x), boxMin->y = std::min(boxMin->y, p.y), boxMin->z = std::min(boxMin->z, p.z);
  boxMax->x = std::max(boxMax->x, p.x), boxMax->y = std::max(boxMax->y, p.y), boxMax->z = std::max(boxMax->z, p.z);
}

}  // namespace

TrailMgr::Trail::Trail() : m_points(kMaxPoints) {}

// m_params is left alone, so a reused slot keeps its former parameters until SetParams is called.
void TrailMgr::Trail::Reset() {
  m_owner = -1;
  m_lengthBudget = 0;
  m_age = 0;
  m_releasing = false;
  m_points.clear();
}

void TrailMgr::Trail::SetParams(const TrailParams& params) {
  m_params = params;
  m_lengthBudget = 0;
  m_age = 0;
}

// Without twist, or for the first point, one cross-section is offered to AddPoint. Otherwise
// kTwistSteps of them lead from the newest one to the new edges. In the last step e2 - e1 is as
// long as width, so d is 0 and, up to rounding, the points land on edgeA and edgeB.
void TrailMgr::Trail::Update(const Vec3& p, const Vec3& q) {
  const Vec3 edgeA = p;
  const Vec3 edgeB = p + (q - p) * m_params.edgeFactor;
  if (!m_params.twist || m_points.empty()) {
    AddPoint(edgeA, edgeB);
    return;
  }
  const TrailPoint& newest = m_points.back();
  // Copied by value because AddPoint changes the queue that newest refers into.
  const Vec3 startA = newest.currentA, startB = newest.currentB;
  const uint32_t colourA0 = newest.colourA, colourB0 = newest.colourB;
  const float width = (edgeA - edgeB).Length();
  for (int32_t i = 1; i <= kTwistSteps; ++i) {
    const float step = static_cast<float>(i) / kTwistSteps;
    const Vec3 e1 = startA + (edgeA - startA) * step;
    const Vec3 e2 = startB + (edgeB - startB) * step;
    Vec3 n = e2 - e1;
    n.Normalize();
    const float d = (e2 - (e1 + n * width)).Length();
    AddPoint(e1 + n * d, e1 + n * width);
    const float t = static_cast<float>(i - 1) / kTwistSteps;
    TrailPoint& last = m_points.back();
    last.colourA = BlendColour(colourA0, last.colourA, t);
    last.colourB = BlendColour(colourB0, last.colourB, t);
  }
}

bool TrailMgr::Trail::AddPoint(const Vec3& a, const Vec3& b) {
  const Vec3 centre = (a + b) * 0.5f;
  float length = 0;
  TrailPoint point;
  if (!m_points.empty()) {
    const TrailPoint& newest = m_points.back();
    const Vec3 previousCentre = (newest.currentA + newest.currentB) * 0.5f;
    const float distanceSquared = (centre - previousCentre).LengthSquared();
    // The limit is on the squared distance: a centre that moved less than 0.01 adds no point.
    if (distanceSquared < 0.0001f) return false;
    // Edges moving against each other would fold the ribbon over itself, so such a cross-section
    // is refused.
    if (math::Dot(a - newest.currentA, b - newest.currentB) <= 0) return false;
    length = ApproximateSqrt(distanceSquared);
    point.previousA = newest.currentA;
    point.previousB = newest.currentB;
  }
  m_lengthBudget += length;
  point.length = length;
  point.colourA = m_params.colourA;
  point.colourB = m_params.colourB;
  point.centre = centre;
  point.a = a;
  point.b = b;
  // With an expand time the cross-section starts closed on its centre, and Tick opens it.
  point.currentA = m_params.expandTime != 0 ? centre : a;
  point.currentB = m_params.expandTime != 0 ? centre : b;
  m_points.push_back(point);
  return true;
}

void TrailMgr::Trail::Tick(uint32_t dt) {
  if (m_points.empty() || (m_lengthBudget <= 0 && !m_params.twist)) return;
  m_lengthBudget = std::max(0.0f, m_lengthBudget - dt * 0.001f * m_params.retractSpeed);
  m_age += dt;
  const Decay decay{DecayFactor(m_params.fadeAlpha, dt), DecayFactor(m_params.fadeRed, dt),
                    DecayFactor(m_params.fadeGreen, dt), DecayFactor(m_params.fadeBlue, dt)};
  const float seconds = dt * 0.001f;
  const uint32_t expand = m_params.expandTime, shrink = m_params.shrinkTime;

  float walked = 0;
  // Goes from newest to oldest so that walked measures the distance from the head. With a budget
  // of 5 and lengths of 2, walked reaches 6 at the third point, which is dropped with all older
  // ones.
  for (size_t i = m_points.size(); i-- > 0;) {
    TrailPoint& point = m_points[i];
    point.colourA = DecayColour(point.colourA, decay);
    point.colourB = DecayColour(point.colourB, decay);
    point.age += dt;
    if (expand != 0 && point.age <= expand) {
      const float k = static_cast<float>(point.age) / expand;
      point.currentA = point.centre + (point.a - point.centre) * k;
      point.currentB = point.centre + (point.b - point.centre) * k;
    }
    // With expand 100 and shrink 200, a point is half open at age 50, half closed at 200 and
    // dropped at 300 together with the older ones. Testing age > expand also keeps the unsigned
    // subtraction from wrapping.
    if (shrink != 0 && point.age > expand) {
      const float k = std::min(1.0f, static_cast<float>(point.age - expand) / shrink);
      point.currentA = point.a + (point.centre - point.a) * k;
      point.currentB = point.b + (point.centre - point.b) * k;
      if (k >= 1.0f) {
        m_points.erase_begin(i + 1);
        break;
      }
    }
    if (m_params.twist) {
      // Spin, widening and drift start from the current edges, so they add up from tick to tick
      // unless expanding or shrinking has just recomputed those edges.
      const Vec3 middle = (point.currentA + point.currentB) * 0.5f;
      const Vec3 across = point.currentB - point.currentA;
      const float width = across.Length();
      if (width > kMinTwistLength) {
        const Vec3 unit = across / width;
        const Vec3 angles = m_params.axis * (seconds * m_params.spinRate);
        const Vec3 turned = math::Quaternion::Rotate(math::Quaternion::FromEuler(angles), unit);
        const float half = (width + seconds * m_params.wideningRate) * 0.5f;
        const Vec3 drift = m_params.axis * (seconds * m_params.driftSpeed);
        point.currentA = middle - turned * half + drift;
        point.currentB = middle + turned * half + drift;
      }
    }
    walked += point.length;
    if (walked > m_lengthBudget) {
      m_points.erase_begin(i + 1);
      break;
    }
  }

  // Only the oldest end is trimmed, since a transparent point further in still joins its
  // neighbours. The budget gives up the lengths removed.
  while (!m_points.empty() && (m_points.front().colourA >> 24) == 0 && (m_points.front().colourB >> 24) == 0) {
    m_lengthBudget -= m_points.front().length;
    m_points.pop_front();
  }
}

TrailMgr* TrailMgr::s_instance = nullptr;

TrailMgr::TrailMgr() : m_painter(5000, 100, 100) {
  s_instance = this;
  m_stats.SetName(String("TrailMgr")).AddColumn("NoTrails").AddColumn("").AddColumn("Dips").SetColumnType(kStatUInt);
}

void TrailMgr::UpdateStats() {
  if (m_stats.IsSubscribed()) {
    m_stats.BeginFrame();
    m_stats.NewRow().WriteCString("Dips").WriteUInt(m_drawCalls);
    m_stats.EndFrame();
  }
  // Cleared even without a subscriber, so that a later one does not get a count summed over many
  // frames.
  m_drawCalls = 0;
}

TrailMgr::~TrailMgr() {
  if (s_instance == this) s_instance = nullptr;
}

// Compares addresses without reading through the pointer, so FreeTrail can turn away null and
// foreign pointers before touching them.
int32_t TrailMgr::IndexOf(const Trail* trail) const {
  for (size_t i = 0; i < kTrailCount; ++i) {
    if (&m_trails[i] == trail) return static_cast<int32_t>(i);
  }
  return -1;
}

TrailMgr::Trail* TrailMgr::AllocTrail() {
  for (size_t i = 0; i < kTrailCount; ++i) {
    if (m_inUse[i]) continue;
    m_inUse[i] = true;
    m_trails[i].Reset();
    return &m_trails[i];
  }
  return nullptr;
}

void TrailMgr::Free(size_t index) {
  m_inUse[index] = false;
  m_trails[index].m_points.clear();
  m_trails[index].m_releasing = false;
}

// A deferred release returns 1 and leaves the trail to run out, after which Render frees it. A
// second call while it is releasing, or a call with no length left, frees the slot at once and
// returns 0.
int32_t TrailMgr::FreeTrail(Trail* trail, int32_t deferred) {
  const int32_t index = IndexOf(trail);
  if (index < 0) return 0;
  if (deferred == 1 && trail->m_lengthBudget > 0 && !trail->m_releasing) {
    trail->m_releasing = true;
    return 1;
  }
  Free(static_cast<size_t>(index));
  return 0;
}

void TrailMgr::ReleaseAll() {
  for (size_t i = 0; i < kTrailCount; ++i) Free(i);
}

void TrailMgr::Render(uint32_t elapsedMs) {
  for (size_t i = 0; i < kTrailCount; ++i) {
    if (!m_inUse[i]) continue;
    m_trails[i].Tick(elapsedMs);
    if (m_trails[i].m_releasing && m_trails[i].m_points.empty()) FreeTrail(&m_trails[i], 0);
  }
}

bool TrailMgr::BuildVertices(const Trail& trail, Vec3* boxMin, Vec3* boxMax) {
  m_vertices.clear();
  const auto& points = trail.m_points;
  if (points.size() <= 2 || trail.m_lengthBudget <= 0) return false;
  const TrailParams& params = trail.m_params;
  // A fixed texture length of 0 would divide by zero: it counts as off.
  const bool fixed = params.fixedTextureLength && params.textureLength > 0;
  const float textureLength = fixed ? params.textureLength : trail.m_lengthBudget;
  *boxMin = Vec3{INFINITY, INFINITY, INFINITY};
  *boxMax = Vec3{-INFINITY, -INFINITY, -INFINITY};
  float walked = 0;
  const auto vertex = [&](const Vec3& p, float u, float v, uint32_t colour) {
    video::PainterVertex out;
    out.x = p.x, out.y = p.y, out.z = p.z, out.u = u, out.v = v, out.colour = colour;
    out.flags = kPainterVertexMode;
    m_vertices.push_back(out);
    GrowBox(p, boxMin, boxMax);
  };
  // Starts at the newest point with u at 0, and each quad begins at the u where the last one
  // ended, so the texture runs on without a seam. With a fixed length of 2 and segments of 1, u
  // goes 0, 0.5, 1.
  for (size_t i = points.size() - 1; i > 0; --i) {
    const TrailPoint& newer = points[i];
    const TrailPoint& older = points[i - 1];
    const float u0 = walked / textureLength, u1 = (walked + newer.length) / textureLength;
    vertex(newer.currentA, u0, 1, newer.colourA);
    vertex(older.currentA, u1, 1, older.colourA);
    vertex(older.currentB, u1, 0, older.colourB);
    vertex(newer.currentB, u0, 0, newer.colourB);
    walked += newer.length;
  }
  return true;
}

void TrailMgr::Draw(scene::Camera* camera) {
  for (size_t i = 0; i < kTrailCount; ++i) {
    Trail& trail = m_trails[i];
    if (!m_inUse[i] || !trail.m_enabled || trail.m_params.layer != 0) continue;
    Vec3 boxMin, boxMax;
    // The box is filled only when BuildVertices returns true, so the culling below depends on this
    // test.
    if (!BuildVertices(trail, &boxMin, &boxMax) || camera == nullptr) continue;
    if (camera->IsDirty() || camera->IsScreenSizeChanged()) camera->Update();
    if (camera->GetFrustum().TestBox(boxMin, boxMax) == scene::Frustum::kOutside) continue;
    m_painter.SetMaterial(trail.m_params.material);
    for (size_t v = 0; v + 3 < m_vertices.size(); v += 4) {
      m_painter.DrawQuad(m_vertices[v], m_vertices[v + 1], m_vertices[v + 2], m_vertices[v + 3]);
    }
    ++m_drawCalls;
  }
  m_painter.Flush();
}

}  // namespace kovo
