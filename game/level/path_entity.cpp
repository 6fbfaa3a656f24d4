#include "game/level/path_entity.h"

#include <algorithm>

#include "engine/ext/spline_path.h"
#include "libs/orlet/param.h"

namespace {

constexpr uint32_t kPathColour = 0x5555FF55;

}  // namespace

void PathPoint::Init() { GetParamFloat("NodeWidth", nodeWidth_); }

Path::Path(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

Path::~Path() = default;

void Path::Init() {
  using kovo::math::Quaternion;
  using kovo::math::Vec3;
  GameEntity::Init();
  GetParamFloat("PathWidth", pathWidth_);
  GetParamUInt("interpType", interpType_);
  if (interpType_ >= 2 && interpType_ <= 4) {
    // The spline path cuts larger counts itself; the clamp keeps the value sane here too.
    if (GetParamUInt("numSamples", numSamples_, 0)) {
      numSamples_ = std::min<uint32_t>(numSamples_, kovo::ext::SplinePath::kMaxSubdivisions);
    }
    if (interpType_ == 4) {
      if (GetParamFloat("tension", tension_)) tension_ /= 100.0f;
      if (GetParamFloat("bias", bias_)) bias_ /= 100.0f;
    }
  }
  const orlet::Param* points = FindParam(kovo::String("Points"));
  if (points == nullptr) return;

  const Vec3 origin = GetPosition();
  const Quaternion turn = GetRotation();
  std::vector<Vec3> positions;
  std::vector<Quaternion> rotations;
  std::vector<float> widths;
  for (uint32_t i = 0; i < points->GetCount(); ++i) {
    GameEntity* point = kovo::TypeCast<GameEntity>(points->GetEntity(i));
    if (point == nullptr) continue;
    positions.push_back(origin + Quaternion::Rotate(turn, point->GetPosition()));
    // The point's rotation followed by the path's.
    rotations.push_back(Quaternion::Multiply(turn, point->GetRotation()));
    // Path points report the plain entity type, so the type id cannot tell them.
    const PathPoint* pathPoint = dynamic_cast<const PathPoint*>(point);
    const float width = pathPoint != nullptr ? pathPoint->GetNodeWidth() : 0.0f;
    widths.push_back(width > 0.0f ? width : pathWidth_);
  }
  // Nothing to build a path through.
  if (positions.empty()) {
    widths_.clear();
    spline_.reset();
    return;
  }
  if (std::all_of(widths.begin(), widths.end(), [this](float w) { return w == pathWidth_; })) widths.clear();
  if (positions.size() == 1) {
    // A unit segment along -Y; the added point repeats the first one's rotation and width so the
    // lists keep the length of the points.
    positions.push_back(positions[0] + Vec3{0.0f, -1.0f, 0.0f});
    rotations.push_back(rotations[0]);
    if (!widths.empty()) widths.push_back(widths[0]);
  }
  widths_ = widths;
  spline_ = std::make_unique<kovo::ext::SplinePath>(positions, rotations, widths, pathWidth_,
                                                    static_cast<int32_t>(interpType_),
                                                    static_cast<int32_t>(numSamples_), tension_, bias_, kPathColour);
}
