#pragma once

// The video-frame holder a net stream keeps for the frames it would decode: a frame counter reset
// when the stream starts playing and three planes ("0", "1", "2") of frame data and textures.
// This player decodes no video, so the planes stay empty.

#include "libs/flinta/ref_counted.h"

namespace flinta {

class VideoHandler : public RefCounted {
 public:
  static constexpr int kPlaneCount = 3;
  struct Plane {
    smart_ptr<RefCounted> frameData;
    smart_ptr<RefCounted> texture;
    smart_ptr<RefCounted> nextTexture;
    int width = 0;
    int height = 0;
  };

  VideoHandler() = default;
  // Tells the render handler (when there is one) to let go of what it drew from the planes.
  ~VideoHandler() override;

  void reset() { frameCounter_ = 0; }
  int frameCounter() const { return frameCounter_; }
  const Plane& plane(int index) const { return planes_[index]; }

 private:
  int frameCounter_ = 0;
  Plane planes_[kPlaneCount];
};

}  // namespace flinta
