// Fuzz target of zip packages: the directory is read over the bytes in memory and from the file,
// and every file entry is opened whole and streamed; nothing may crash, leak or hang, and both
// reads of the directory must agree.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/stream/fuzz/fuzz_file.h"
#include "engine/stream/memory_stream.h"
#include "engine/stream/zip_file_system.h"

namespace {

using kovo::stream::IStream;
using kovo::stream::ZipFileSystem;

void ReadInPieces(IStream* stream) {
  if (stream == nullptr) return;
  if (stream->Open() != 0) {
    std::vector<uint8_t> piece(333);
    while (stream->Read(piece.data(), static_cast<uint32_t>(piece.size())) > 0) {
    }
    stream->Seek(stream->GetSize() / 2);
    stream->Read(piece.data(), static_cast<uint32_t>(piece.size()));
    stream->Close();
  }
  delete stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = kovo::fuzz::InputFile(".zip");
  if (!kovo::fuzz::WriteInputFile(path, data, size)) return 0;

  std::vector<uint8_t> copy(data, data + size);
  kovo::stream::MemoryStream memory(copy.empty() ? nullptr : copy.data(), static_cast<uint32_t>(copy.size()));
  ZipFileSystem package(kovo::String(path.c_str()));
  const uint32_t fromFile = package.GetEntryCount();
  package.ReadDirectory(memory, [](const ZipFileSystem::DirectoryRecord&) { return true; });
  if (package.GetEntryCount() != fromFile) std::abort();

  for (int32_t index = 0; index < static_cast<int32_t>(package.GetEntryCount()); ++index) {
    package.FindPath(0, package.GetFullPath(index));
    package.FindName(0, package.GetEntry(index).name, true);
    package.SetStreamingMode(false);
    ReadInPieces(package.OpenEntry(index));
    package.SetStreamingMode(true);
    ReadInPieces(package.OpenEntry(index));
  }
  return 0;
}
