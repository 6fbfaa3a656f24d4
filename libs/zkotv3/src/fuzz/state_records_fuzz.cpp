// The queue processor's readers of its state and queue files on outside bytes: the single record of
// a state file with its typed values, the device comparison, and the whole-record prefix a queue
// writer keeps when it opens a file. Nothing may end the process or allocate without bound.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "libs/zkotv3/src/event_file.h"
#include "libs/zkotv3/src/state_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  zkotv3::EventPtr record = zkotv3::NewEvent();
  zkotv3::EventPtr device = zkotv3::NewEvent();
  if (!record || !device) return 0;
  if (zkotv3::ReadSingleRecord(bytes, record)) {
    zkotv3::ReadSessionRecord(record);
    record->GetDataUint("token");
    record->GetDataDouble("ses_t");
    record->GetDataDouble("gt");
    record->GetDataUint("previous_time");
    record->GetDataDouble("monotonic");
    zkotv3::DeviceDiffers(record, device);
  }
  if (zkotv3::WholeRecordsLength(bytes) > bytes.size()) __builtin_trap();
  return 0;
}
