// Seeds of the redundant-file fuzz target: payloads stored two and three times over by the stream
// itself, and a file written without redundancy.

#include <string>

#include "cmake/fuzz_seeds.h"
#include "engine/stream/memory_stream.h"
#include "engine/stream/redundant_stream.h"

namespace kovo::fuzz {

void WriteSeeds(SeedFolder& folder) {
  const std::string text = "coins=1200;car=7;";
  for (uint32_t copies : {2u, 3u}) {
    for (size_t length : {size_t{0}, size_t{5}, text.size()}) {
      stream::MemoryStream output;
      stream::RedundantStream redundant;
      redundant.SetOutput(&output, copies);
      redundant.Open();
      if (length > 0) redundant.Write(text.data(), static_cast<uint32_t>(length));
      redundant.Close();
      const std::string name = "copies" + std::to_string(copies) + "-" + std::to_string(length);
      if (redundant.HasFailed()) {
        folder.Fail(name);
        continue;
      }
      folder.Write(name + ".bin", output.GetBuffer().GetData(), output.GetBuffer().GetLength());
    }
  }
  folder.Write("plain.bin", std::string_view(text));
}

}  // namespace kovo::fuzz
