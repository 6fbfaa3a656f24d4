// The record file reader on outside bytes: every record is read into an event and the event's
// accessors and text are exercised. Nothing may end the process or allocate without bound.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "libs/zkotv3/src/event_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zkotv3::EventFileReader reader(std::vector<uint8_t>(data, data + size));
  std::vector<uint8_t> text;
  for (int records = 0; records < 1000; ++records) {
    zkotv3::EventPtr event = zkotv3::NewEvent();
    if (!event || !reader.ReadNext(event)) break;
    event->GetType();
    event->GetUUID();
    event->GetCount();
    event->GetDataString("ver");
    event->GetDataDouble("gt");
    event->SetCount(1);
    event->Serialize(text);
  }
  return 0;
}
