// Fuzz target of the framework's file readers: the input becomes a file that is opened as a
// checked, header-scrambled file and read in every way the stream offers.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cmake/fuzz_folder.h"
#include "libs/zkf/file_stream.h"
#include "libs/zkf/file_system.h"

namespace {

const std::string& Folder() {
  static const kovo::fuzz::RunFolder folder("/tmp/zkf-fuzz-XXXXXX");
  return folder.Path();
}

void OnRead(int64_t, zkf::FileStream*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Six bytes steer the run: four for the listed CRC, one of mode bits, one offset seed. The rest,
  // possibly nothing, is the file's content.
  if (size < 6) return 0;
  uint32_t listedCrc;
  std::memcpy(&listedCrc, data, 4);
  uint8_t mode = data[4];
  uint8_t offsetSeed = data[5];
  data += 6;
  size -= 6;

  std::string real = Folder() + "/input.bin";
  FILE* file = std::fopen(real.c_str(), "wb");
  if (file == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);

  // These tables outlive one input; entries left from the previous run would make results depend
  // on input order.
  zkf::FileSystem::ClearCheckedFiles();
  zkf::FileSystem::ClearRemaps();
  if ((mode & 1) != 0) zkf::FileSystem::AddCheckedFile("game.bin", listedCrc);
  // The remap also makes ResolvePath add the scrambled and CRC flags.
  if ((mode & 2) != 0) zkf::FileSystem::SetRemap("game.bin", real);
  const std::string path = (mode & 2) != 0 ? std::string("game.bin") : real;
  uint32_t flags = zkf::kFileRead | ((mode & 4) != 0 ? zkf::kFileCheckCrc : 0u);

  zkf::FileStream stream;
  if (!stream.Open(path, flags)) return 0;
  std::vector<uint8_t> buffer(size + 64);
  // Ranges from 0 to size + 7, so offsets past the end occur and the divisor is never zero.
  uint64_t offset = offsetSeed % (size + 8);
  stream.ReadWithOffset(buffer.data(), static_cast<uint32_t>(buffer.size()), offset);
  // Offsets run from -128 to 127 and origins from 0 to 3.
  stream.Seek(static_cast<int64_t>(offsetSeed) - 128, mode >> 6);
  stream.Peek(buffer.data(), 7);
  stream.Read(buffer.data(), static_cast<uint32_t>(buffer.size()));
  if ((mode & 8) != 0) {
    stream.ReadAsync(buffer.data(), static_cast<uint32_t>(buffer.size()), offset, &OnRead, nullptr);
    // The buffer is destroyed before the stream, so the worker must finish writing into it here.
    stream.WaitPending(-1);
  }
  return 0;
}
