#pragma once

#include <cstdint>
#include <string>

#include "libs/zkwebtools/thread.h"

// The global device id requester: a state machine advanced every tick that obtains the device's
// global identifier from its service. Until that service exists it never finishes: its record
// answers 700 and the client's identifier query 701.
namespace ostrum {

class GlobalDeviceIDManager {
 public:
  static constexpr int32_t kFinished = 5;
  static constexpr int32_t kRecordTexts = 13;

  void Advance();
  void Start();
  // Cancels the request in flight and waits until none is.
  void CancelAndWait();
  // 0 when finished without failure, else 700.
  int32_t CopyRecord(std::string (&out)[kRecordTexts]);
  bool IsStarted();

 private:
  zkwebtools::Mutex lock_;
  int32_t state_ = 0;
  bool failed_ = false;
  bool started_ = false;
  std::string record_[kRecordTexts];
};

}  // namespace ostrum
