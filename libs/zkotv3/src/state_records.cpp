#include "libs/zkotv3/src/state_records.h"

#include "libs/zkotv3/src/event_file.h"
#include "libs/zkotv3/src/messages.h"

namespace zkotv3 {

bool ReadSingleRecord(const std::vector<uint8_t>& bytes, const EventPtr& record) {
  // The reader leaves the event as it was when the framing is whole but the data is not zlib; a
  // stored record always brings its own identifier.
  const std::string before = record->GetUUID();
  EventFileReader reader(bytes);
  return reader.ReadNext(record) && record->GetUUID() != before;
}

uint32_t ReadSessionRecord(const EventPtr& record) { return record->GetDataUint("ses_id"); }

bool DeviceDiffers(const EventPtr& stored, const EventPtr& current) {
  for (const char* name : {keys::kCarrier, keys::kDeviceCountry, keys::kDeviceLanguage, keys::kDeviceName, keys::kFirmware}) {
    if (stored->GetDataString(name) != current->GetDataString(name)) return true;
  }
  return false;
}

}  // namespace zkotv3
