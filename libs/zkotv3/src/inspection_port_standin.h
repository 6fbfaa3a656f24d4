#pragma once

namespace zkotv3 {

class TrackingManager;

// The QA inspection port until that part of the library is built: answers neutrally.
class NetworkUntilInspectionPort {
 public:
  // The inspection server; true: created.
  static bool OpenInspectionPort(TrackingManager&) { return true; }
};

}  // namespace zkotv3
