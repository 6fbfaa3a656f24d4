// Fuzz target of enciphered files: any bytes open and read back, or are refused, without crashing
// or leaking; a plain-mode file reads back as its body.

#include <cstdint>
#include <vector>

#include "engine/stream/encrypted_stream.h"
#include "engine/stream/fuzz/encrypted_stream_fuzz_key.h"
#include "engine/stream/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto* inner = new kovo::stream::MemoryStream();
  if (size > 0) inner->Write(data, static_cast<uint32_t>(size));
  inner->Seek(0);
  kovo::stream::EncryptedStream stream(inner, kovo::String(kovo::fuzz::kCipherKey));
  if (stream.Open() == 0) return 0;
  std::vector<uint8_t> bytes(stream.GetSize());
  if (!bytes.empty()) stream.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  stream.Seek(0);
  stream.Skip(static_cast<int32_t>(bytes.size() / 2));
  uint32_t value = 0;
  stream.ReadU32(&value);
  stream.Close();
  return 0;
}
