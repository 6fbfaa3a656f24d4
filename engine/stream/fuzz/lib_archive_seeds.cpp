// Seeds of the library-archive fuzz target, made by the archive writer.

#include "cmake/fuzz_seeds.h"
#include "engine/stream/lib_stream_factory.h"

namespace kovo::fuzz {

void WriteSeeds(SeedFolder& folder) {
  stream::LibArchiveWriter sample;
  // The sizes leave out the literal's closing zero: "<car/>" is 6 bytes.
  sample.Add("car.xml", "<car/>", 6);
  sample.Add("Track.XML", "<track/>", 8, 3);
  sample.Add("noext", "plain", 5);
  sample.Add("empty.xml", "", 0, 3);
  // The hex escape ends at P, which is no hex digit, so this is 4 bytes.
  sample.Add("image.png", "\x89PNG", 4, 1);
  stream::LibArchiveWriter single;
  single.Add("only.bin", "0123456789", 10);
  const struct {
    const char* name;
    // The unnamed empty writer bound here lives as long as the array.
    const stream::LibArchiveWriter& writer;
  } seeds[] = {{"sample.lib", sample}, {"single.lib", single}, {"empty.lib", stream::LibArchiveWriter()}};
  for (const auto& seed : seeds) {
    std::vector<uint8_t> archive;
    // A failed build is reported and the remaining seeds are still written.
    if (!seed.writer.Build(&archive)) {
      folder.Fail(seed.name);
      continue;
    }
    folder.Write(seed.name, archive);
  }
}

}  // namespace kovo::fuzz
