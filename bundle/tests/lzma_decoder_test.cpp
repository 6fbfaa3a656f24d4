// The LZMA and lzip decoder kept from one unpack to the next.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "bundle/packed_blob.h"
#include "bundle/tests/blob_test_support.h"

namespace kovo {
namespace {

using blobtest::Bytes;
using blobtest::MakeBlob;

Bytes PackedByTool(const Bytes& plain, const char* command) {
  blobtest::TempFolder folder;
  blobtest::WriteFile(folder.Path() / "in.txt", plain);
  if (!blobtest::RunIn(folder.Path(), command)) return {};
  return blobtest::ReadFile(folder.Path() / "out");
}

// One decoder is kept from one LZMA or lzip unpack to the next (with its dictionary): unpacks of
// either codec, with other dictionary sizes, after failures, and on several threads at once must
// each give what their own payload holds.
TEST(PackedBlobLzmaDecoderTest, UnpacksRightAfterOtherUnpacks) {
  struct Packed {
    const char* name;
    Bytes plain;
    Bytes blob;
  };
  std::vector<Packed> packed;
  const struct {
    const char* name;
    uint32_t codecId;
    const char* command;
    size_t size;
  } sources[] = {
      {"lzip -9", 4, "lzip -9 -c in.txt > out", 300000},
      {"lzma -1", 5, "xz --format=lzma -1 -c in.txt > out", 200000},
      {"lzip -0", 4, "lzip -0 -c in.txt > out", 50000},
      {"lzma -6", 5, "xz --format=lzma -6 -c in.txt > out", 120000},
  };
  for (const auto& source : sources) {
    Bytes plain = blobtest::SampleText(source.size);
    plain[source.size / 3] = static_cast<uint8_t>(source.codecId);  // no two plain texts alike
    const Bytes payload = PackedByTool(plain, source.command);
    ASSERT_FALSE(payload.empty()) << source.command;
    packed.push_back({source.name, plain, MakeBlob(source.codecId, static_cast<uint32_t>(plain.size()), payload)});
    // The same payload declared one byte short: the decoder ends on an error.
    Bytes shortBlob = MakeBlob(source.codecId, static_cast<uint32_t>(plain.size() - 1), payload);
    packed.push_back({"declared one byte short", {}, shortBlob});
  }
  auto unpackAll = [&packed](int rounds, int* mismatches) {
    for (int round = 0; round < rounds; ++round) {
      for (const Packed& item : packed) {
        ByteBuffer output;
        const bool unpacked = PackedBlob::Unpack(output, item.blob.data(), item.blob.size());
        const Bytes got(output.GetData(), output.GetData() + output.GetLength());
        if (unpacked != !item.plain.empty() || got != (item.plain.empty() ? item.blob : item.plain)) ++*mismatches;
      }
    }
  };
  int mismatches = 0;
  unpackAll(2, &mismatches);
  EXPECT_EQ(mismatches, 0) << "one thread";

  constexpr int kThreads = 4;
  std::vector<int> threadMismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back(unpackAll, 3, &threadMismatches[i]);
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(threadMismatches[i], 0) << "thread " << i;
}

}  // namespace
}  // namespace kovo
