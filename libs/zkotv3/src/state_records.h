#pragma once

#include <cstdint>
#include <vector>

#include "libs/zkotv3/src/event.h"

// Reading the queue processor's state files, which hold one record each (outside data: a damaged
// or foreign file must read as broken, never crash).
namespace zkotv3 {

// The file's first record into the event: false when the header or the first record is damaged,
// or the record's text is not an event.
bool ReadSingleRecord(const std::vector<uint8_t>& bytes, const EventPtr& record);
// The stored session number: data "ses_id", 0 when missing or not an unsigned number.
uint32_t ReadSessionRecord(const EventPtr& record);
// Whether the device description of the two events differs in carrier, country, language, model
// or firmware (a missing or non-text member reads as the empty text).
bool DeviceDiffers(const EventPtr& stored, const EventPtr& current);

}  // namespace zkotv3
