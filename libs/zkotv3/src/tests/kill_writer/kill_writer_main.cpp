// Writes numbered events into a record file one by one, printing each number once its write has
// returned, until it is killed. It goes on from the number of records the file already holds.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "libs/zkotv3/src/event_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  uint32_t next = 0;
  {
    zkotv3::EventFileReader reader(argv[1]);
    while (reader.ReadNext(zkotv3::NewEvent())) ++next;
  }
  zkotv3::EventFileWriter writer(argv[1]);
  if (!writer.IsGood()) return 1;
  for (;; ++next) {
    zkotv3::EventPtr event = zkotv3::NewEvent();
    event->SetType(51856);
    event->SetCount(next);
    if (!writer.Write(event)) return 1;
    const std::string line = std::to_string(next) + "\n";
    if (::write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 1;
  }
}
