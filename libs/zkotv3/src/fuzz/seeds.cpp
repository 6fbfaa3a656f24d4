// Seeds of the record file reader: files written by the library's writer (one, three and a
// damaged record), and the header alone.

#include <vector>

#include "cmake/fuzz_seeds.h"
#include "libs/zkotv3/src/event_file.h"

namespace kovo::fuzz {

void WriteSeeds(SeedFolder& folder) {
  std::vector<uint8_t> file;
  for (uint32_t count = 1; count <= 3; ++count) {
    zkotv3::EventPtr event = zkotv3::NewEvent();
    event->SetType(51856);
    event->SetCount(count);
    event->SetDataMember("ver", "1.0.2a");
    event->SetDataDouble("gt", 100000.3);
    std::vector<uint8_t> text;
    event->Serialize(text);
    if (file.empty()) file = {0x88, 0x06, 0x21, 0x00, 0x01, 0x00, 0x00, 0x00};
    if (!zkotv3::AppendRecord(text, file)) folder.Fail("record");
    if (count == 1) folder.Write("one_record.bin", file);
  }
  folder.Write("three_records.bin", file);
  std::vector<uint8_t> flipped = file;
  flipped[flipped.size() - 3] ^= 0x40;
  folder.Write("flipped_byte.bin", flipped);
  folder.Write("header_only.bin", std::vector<uint8_t>(file.begin(), file.begin() + 8));
}

}  // namespace kovo::fuzz
