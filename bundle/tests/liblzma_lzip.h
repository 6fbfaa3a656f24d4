#pragma once

// liblzma's own decoding of concatenated lzip members, with its CRC-32 check: the reference the
// unpacker's lzip decoding is held against (its tests and its fuzz target).

#include <lzma.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kovo::test {

// The bytes in plain; false when the decoding fails or makes more than limit bytes.
inline bool LiblzmaLzip(const uint8_t* payload, size_t payloadSize, size_t limit, std::vector<uint8_t>* plain) {
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_lzip_decoder(&stream, 128u << 20, LZMA_CONCATENATED) != LZMA_OK) return false;
  plain->assign(limit + 1, 0);
  stream.next_in = payload;
  stream.avail_in = payloadSize;
  stream.next_out = plain->data();
  stream.avail_out = plain->size();
  lzma_ret status;
  do {
    status = lzma_code(&stream, LZMA_FINISH);
  } while (status == LZMA_OK);
  plain->resize(stream.total_out);
  lzma_end(&stream);
  return status == LZMA_STREAM_END && plain->size() <= limit;
}

}  // namespace kovo::test
