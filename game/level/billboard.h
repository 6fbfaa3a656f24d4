#pragma once

// A decoration whose model nodes turn to face the camera every frame, freely or about one axis,
// and which fades (through its materials' "AlphaScale", "ColorScale" and "intensity" parameters)
// while solid geometry stands between the camera and it.

#include <cstdint>
#include <vector>

#include "engine/ext/transitions.h"
#include "game/level/deco.h"

namespace kovo::video {
class Material;
}  // namespace kovo::video

class Billboard : public Deco {
 public:
  KOVO_TYPE(Billboard, Deco)

  // The occlusion ray's filter and the frames between two tests.
  static constexpr uint16_t kRayGroup = 1;
  static constexpr uint16_t kRayMask = 19;
  static constexpr uint32_t kFramesBetweenTests = 5;
  static constexpr uint32_t kDefaultFadeMs = 100;

  // One shader parameter of a model material the fade drives.
  struct FadeParameter {
    kovo::video::Material* material = nullptr;
    uint32_t pass = 0;
    int32_t index = -1;
  };

  explicit Billboard(const orlet::RecordClass* recordClass) : Deco(recordClass) {}

  void Init() override;
  void Start() override;
  kovo::String GetClassName() const override { return kovo::String("Billboard"); }
  void Update() override;
  void Render() override;

  // The video driver's frame number; while no driver runs, the fallback value.
  static uint32_t GetFrameNumber();
  static void SetFallbackFrameNumber(uint32_t frame);

  const kovo::SmoothedFloat& GetFade() const { return fade_; }
  const kovo::math::Vec3& GetAlignedAxis() const { return alignedAxis_; }
  const std::vector<FadeParameter>& GetAlphaParameters() const { return alphaParameters_; }
  const std::vector<FadeParameter>& GetColorParameters() const { return colorParameters_; }
  const std::vector<FadeParameter>& GetIntensityParameters() const { return intensityParameters_; }
  uint32_t GetRayCount() const { return rayCount_; }

 private:
  void CollectParameters(const char* name, std::vector<FadeParameter>& out);
  void TestOcclusion();
  void TurnNodes();

  kovo::math::Vec3 alignedAxis_;
  kovo::math::Quaternion axisRotation_;
  bool axial_ = false;
  bool checkCollision_ = false;
  bool fadeAlpha_ = false;
  bool fadeColor_ = false;
  bool rotationIntensity_ = false;
  kovo::SmoothedFloat fade_{1.0f, static_cast<int32_t>(kDefaultFadeMs)};
  uint32_t lastTestFrame_ = 0;
  bool tested_ = false;
  uint32_t rayCount_ = 0;
  std::vector<FadeParameter> alphaParameters_;
  std::vector<FadeParameter> colorParameters_;
  std::vector<FadeParameter> intensityParameters_;
};
