// Turning live particles into quads: which particles are drawn, how each quad is oriented,
// spun, sized, pivoted, coloured and textured, with the orientation cached in the particle.

#include <cstring>

#include "engine/ps/particle_mgr.h"

namespace ps {

namespace {

// Facing modes of a definition.
enum FacingMode : uint32_t {
  // Values past the last mode are treated as this one by BuildQuads.
  kFaceCamera = 0,
  kStretchToCamera = 1,
  kAlongVelocityUp = 2,
  kAlongVelocityAxis = 3,
  kFixed = 4,
};

// v.x row0 + v.y row1 + v.z row2 of a matrix of rows with a stride of four.
Vec3 ApplyRows(const float* m, const Vec3& v) {
  return {v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
          v.x * m[2] + v.y * m[6] + v.z * m[10]};
}

// Maps -1, 0 and 1 to the bytes 0, 127 and 254. The mask wraps instead of clamping, so c has to
// stay close to that range: 1.02 gives 256, which is stored as 0.
uint8_t EncodeUnit(float c) { return static_cast<uint8_t>((127 + TruncateToInt32(c * 127.0f)) & 0xFF); }

// v + 2w (q x v) + 2 q x (q x v).
Vec3 Turn(const Vec3& q, float w, const Vec3& v) {
  // Rotates v about q by twice the angle whose sine is the length of q and whose cosine is w.
  const Vec3 t = Cross(q, v);
  return v + t * (2.0f * w) + Cross(q, t) * 2.0f;
}

}  // namespace

// BuildQuads carries on from these counters, so one call here can cover several emitters written
// to the same buffer. The capacity counts vertices, four to a quad.
void ParticleMgr::BeginQuads(const ParticleRenderParams& camera, uint32_t vertexCapacity) {
  camera_ = camera;
  frameVertices_ = 0;
  frameIndices_ = 0;
  frameDrawnParticles_ = 0;
  frameVertexCapacity_ = vertexCapacity;
}

void ParticleMgr::BuildQuads(Emitter& emitter, ParticleVertex*& out) {
  const ParticleDef* def = emitter.GetDef();
  ParticleSystem* system = emitter.GetOwner();
  // The keyframe clamp below subtracts one from the size, which would wrap on an empty list.
  if (def == nullptr || system == nullptr || def->keyframes.empty()) return;
  const float nearest = std::max(def->nearDistance, minDepth_);
  const float farthest = std::min(def->farDistance, maxDepth_);
  const float* m = system->GetRotationMatrix();
  const Vec3& origin = system->GetPosition();
  const Vec3& cameraPosition = camera_.position;
  const Vec3& front = camera_.front;
  const uint32_t facing = def->facingMode <= kFixed ? def->facingMode : kFaceCamera;
  const Vec3& facingAxis = def->facingAxis;

  Vec3 fixedA, fixedB;
  // These axes do not depend on the particle, so they are worked out once per call: rows 0 and 2
  // of the definition's rotation, turned by the system's matrix.
  if (facing == kFixed) {
    const Quat& q = def->facingRotation;
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const Vec3 row0(1 - 2 * y * y - 2 * z * z, 2 * x * y - 2 * z * w, 2 * x * z + 2 * y * w);
    const Vec3 row2(2 * x * z - 2 * y * w, 2 * y * z + 2 * x * w, 1 - 2 * x * x - 2 * y * y);
    fixedA = -ApplyRows(m, row0);
    fixedB = ApplyRows(m, row2);
  }

  std::vector<Particle>& particles = emitter.GetParticles();
  for (size_t i = particles.size(); i-- > 0;) {
    Particle& particle = particles[i];
    if (particle.age >= particle.life) continue;
    // The index count is tested before a quad is added: at 65496 one more is written, giving
    // 65502, and the next drawable particle ends the call. Particles are visited from last to
    // first, so those at the front of the vector are left out.
    if (frameIndices_ > kIndexLimit || frameVertices_ + 4 > frameVertexCapacity_) return;
    const Vec3 position = def->localSpace ? ApplyRows(m, particle.position) + origin : particle.position;
    const float depth = Dot(position - cameraPosition, front);
    // The negated range test also skips a particle whose depth is NaN.
    if (!(nearest <= depth && depth <= farthest)) continue;
    ++frameDrawnParticles_;
    const uint32_t k = static_cast<uint32_t>(particle.age) >> kKeyframeShift;
    const uint32_t key = k < def->keyframes.size() ? k : static_cast<uint32_t>(def->keyframes.size() - 1);

    uint32_t cached;
    std::memcpy(&cached, particle.renderCache, sizeof(cached));
    // The axes stay in the particle between refreshes, and the XOR with the index staggers the
    // work: with a mask of 3, particle 5 refreshes in keyframes 1, 5 and 9, particle 6 in 2, 6 and
    // 10. Four zero bytes force a refresh; a unit axis cannot encode to them, since a zero byte
    // stands for -1.
    if (((static_cast<uint32_t>(i) ^ k) & axisRefreshMask_) == 0 || cached == 0) {
      const Vec3 toCamera = camera_.orthographic ? -front : FastNormalize(cameraPosition - position);
      Vec3 velocity = particle.velocity;
      if (def->localSpace && (facing == kStretchToCamera || facing == kAlongVelocityUp)) {
        velocity = ApplyRows(m, velocity);
      }
      Vec3 a, b;
      switch (facing) {
        case kStretchToCamera: {
          const Vec3 v = FastNormalize(velocity);
          b = v;
          a = FastNormalize(Cross(toCamera, v));
          break;
        }
        // Both edges are square to the velocity, which is therefore the quad's normal.
        case kAlongVelocityUp: {
          const Vec3 v = FastNormalize(velocity);
          a = FastNormalize(Cross(v, camera_.up));
          b = Cross(v, a);
          break;
        }
        case kAlongVelocityAxis: {
          const Vec3 v = FastNormalize(particle.velocity);
          b = v;
          a = FastNormalize(Cross(facingAxis, v));
          break;
        }
        case kFixed:
          a = fixedA;
          b = fixedB;
          break;
        default:
          // The first edge points against camera right: toCamera (0,0,1) and right (1,0,0) give b
          // (0,1,0) and a (-1,0,0). The order of the texture corners below matches this.
          b = Cross(toCamera, camera_.right);
          a = Cross(toCamera, b);
          break;
      }
      // The spin angle with its lowest bit dropped: the quad turns by twice the table angle.
      if ((particle.angle >> 1) != 0) {
        // Shifting by 17 instead of 16 halves the angle, because Turn doubles it: a quarter turn
        // is 256 << 16 and picks entry 128.
        const uint32_t r = static_cast<uint32_t>(particle.angle >> 17) & 1023u;
        const float sine = sinCos_[r][0];
        const float cosine = sinCos_[r][1];
        Vec3 q;
        if (facing == kStretchToCamera || facing == kAlongVelocityUp) {
          q = FastNormalize(velocity) * -sine;
        } else {
          q = FastNormalize(Cross(a, b)) * sine;
        }
        a = Turn(q, cosine, a);
        b = Turn(q, cosine, b);
      }
      particle.renderCache[0] = EncodeUnit(a.x);
      particle.renderCache[1] = EncodeUnit(a.y);
      particle.renderCache[2] = EncodeUnit(a.z);
      particle.renderCache[3] = EncodeUnit(b.x);
      particle.renderCache[4] = EncodeUnit(b.y);
      particle.renderCache[5] = EncodeUnit(b.z);
    }
    const uint8_t* c = particle.renderCache;
    const Vec3 axisA(byteToUnit_[c[0]], byteToUnit_[c[1]], byteToUnit_[c[2]]);
    const Vec3 axisB(byteToUnit_[c[3]], byteToUnit_[c[4]], byteToUnit_[c[5]]);

    const ParticleKeyframe& frame = def->keyframes[key];
    // The product is not stored back, so drawing leaves the seed alone and the size does not
    // flicker from frame to frame. Low bits of 0 give -1, and 0x400000 gives 0.
    const float variation = BitsToFloat(0x40000000u | ((particle.seed * 16807u) & 0x7FFFFFu)) - 3.0f;
    const float sizeA = frame.size[0] + def->sizeVariation[0] * variation;
    const float sizeB = frame.size[1] + def->sizeVariation[1] * variation;
    const Vec3 edgeA = axisA * sizeA;
    const Vec3 edgeB = axisB * sizeB;
    // The pivot is a fraction of each edge: 0.5, 0.5 centres the quad on the particle, and 0, 0
    // puts this corner there.
    const Vec3 corner0 = position - edgeA * frame.pivot[0] - edgeB * frame.pivot[1];
    const Vec3 corners[4] = {corner0, corner0 + edgeA, corner0 + edgeB, corner0 + edgeA + edgeB};
    const std::array<uint16_t, 4>& tc = def->texCoords[key];  // first u, v, second u, v
    const uint16_t uvs[4][2] = {{tc[2], tc[3]}, {tc[0], tc[3]}, {tc[2], tc[1]}, {tc[0], tc[1]}};
    for (int corner = 0; corner < 4; ++corner) {
      ParticleVertex& vertex = out[corner];
      vertex.position[0] = corners[corner].x;
      vertex.position[1] = corners[corner].y;
      vertex.position[2] = corners[corner].z;
      std::memcpy(vertex.colour, frame.colour, 4);
      vertex.uv0[0] = uvs[corner][0];
      vertex.uv0[1] = uvs[corner][1];
      vertex.uv1[0] = frame.extra;
      vertex.uv1[1] = 0;
    }
    out += 4;
    frameVertices_ += 4;
    frameIndices_ += 6;
  }
}

}  // namespace ps
