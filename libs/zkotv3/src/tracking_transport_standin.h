#pragma once

namespace zkotv3 {

class TrackingManager;

// The tracking transport's steps (DNS client, inspection port, sender loop, one-second timer)
// until that part of the library is built: each answers neutrally and does nothing.
class NetworkUntilTrackingTransport {
 public:
  // The inspection server; true: created.
  static bool OpenInspectionPort(TrackingManager&) { return true; }
  // The processor's second start-up job: the sender loop.
  static void PostSenderLoop(TrackingManager&) {}
  static void StopSenderLoop(TrackingManager&) {}
  // The processor's periodic timer, first after one second.
  static void ArmTimer(TrackingManager&) {}
  // The network path of a fired timer.
  static void OnNetworkTimer(TrackingManager&) {}
  static void ResetResolution(TrackingManager&) {}
  static void StartResolution(TrackingManager&) {}
};

}  // namespace zkotv3
