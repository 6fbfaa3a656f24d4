// Fuzz target of library archives: the index is built from the file and every listed entry is
// opened and read; nothing may crash, leak or read outside the archive.

#include <cstdint>
#include <vector>

#include "engine/stream/fuzz/fuzz_file.h"
#include "engine/stream/lib_stream_factory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = kovo::fuzz::InputFile(".lib");
  if (!kovo::fuzz::WriteInputFile(path, data, size)) return 0;
  kovo::stream::LibStreamFactory factory(kovo::String(path.c_str()), kovo::String());
  for (const kovo::String& name : factory.List("*")) {
    factory.Exists(name);
    kovo::stream::IStream* stream = factory.CreateStream(name);
    if (stream == nullptr) continue;
    if (stream->Open() != 0) {
      std::vector<uint8_t> bytes(stream->GetSize());
      if (!bytes.empty()) stream->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
      stream->Close();
    }
    delete stream;
  }
  return 0;
}
