#include "libs/ostrum/source/global_device_id_manager.h"

namespace ostrum {

void GlobalDeviceIDManager::Advance() {}

void GlobalDeviceIDManager::Start() {
  zkwebtools::MutexLock lock(lock_);
  started_ = true;
}

void GlobalDeviceIDManager::CancelAndWait() {
  zkwebtools::MutexLock lock(lock_);
  started_ = false;
}

bool GlobalDeviceIDManager::IsStarted() {
  zkwebtools::MutexLock lock(lock_);
  return started_;
}

int32_t GlobalDeviceIDManager::CopyRecord(std::string (&out)[kRecordTexts]) {
  zkwebtools::MutexLock lock(lock_);
  if (state_ != kFinished || failed_) return 700;
  for (int i = 0; i < kRecordTexts; ++i) out[i] = record_[i];
  return 0;
}

}  // namespace ostrum
