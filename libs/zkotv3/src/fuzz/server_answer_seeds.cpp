// Seeds of the server-answer reader: replies as a tracking server sends them, and a backup text
// made by the package's own writer.

#include <string>
#include <vector>

#include "cmake/fuzz_seeds.h"
#include "libs/zkotv3/src/event_list.h"

namespace kovo::fuzz {

namespace {
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }
}  // namespace

void WriteSeeds(SeedFolder& folder) {
  folder.Write("delivered.txt", Bytes("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n200"));
  folder.Write("refused.txt", Bytes("HTTP/1.1 200 OK\r\n\r\n 408\r\n"));
  folder.Write("busy.txt", Bytes("HTTP/1.1 503 Busy\r\n\r\n"));
  folder.Write("not_http.txt", Bytes("FTP/1.0 200\r\n\r\nabc"));
  zkotv3::EventList package(zkotv3::PackageIdentifiers::Defaults(1, "v"));
  zkotv3::EventPtr event = zkotv3::NewEvent();
  event->SetType(702);
  package.AddEvent(event);
  std::vector<uint8_t> backup;
  package.SerializeEvents(backup);
  folder.Write("backup.txt", backup);
}

}  // namespace kovo::fuzz
