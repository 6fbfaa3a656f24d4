#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "bundle/zpaq/tests/zpaq_test_support.h"
#include "bundle/zpaq/zpaq_decoder.h"

namespace kovo::zpaq {
namespace {

using testing::LoadVectors;
using testing::VectorCase;

const std::vector<VectorCase>& Vectors() {
  static const std::vector<VectorCase> vectors = LoadVectors(std::string(KOVO_TEST_SOURCE_DIR) + "/vectors");
  return vectors;
}

// True when output is the concatenation of some of the parts, in order: what a multi-block
// stream gives when damage turns one block into skipped bytes.
bool IsSubsequenceOfParts(const std::vector<uint8_t>& output, const std::vector<std::vector<uint8_t>>& parts) {
  size_t position = 0;
  for (const std::vector<uint8_t>& part : parts) {
    if (part.size() <= output.size() - position &&
        std::equal(part.begin(), part.end(), output.begin() + position)) {
      position += part.size();
    }
  }
  return position == output.size();
}

struct DecodeResult {
  bool ok = false;
  std::vector<uint8_t> output;
};

DecodeResult Decode(const std::vector<uint8_t>& archive, size_t capacity) {
  DecodeResult result;
  result.output.assign(capacity + 1, 0xEE);  // one guard byte past the capacity
  size_t written = SIZE_MAX;
  result.ok = Decompress(archive.data(), archive.size(), result.output.data(), capacity, &written);
  EXPECT_LE(written, capacity);
  EXPECT_EQ(result.output[capacity], 0xEE) << "wrote past the capacity";
  result.output.resize(std::min(written, capacity));
  return result;
}

bool IsPrefix(const std::vector<uint8_t>& prefix, const std::vector<uint8_t>& whole) {
  return prefix.size() <= whole.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

TEST(ZpaqVectors, FolderHoldsEveryMethodForEveryInput) {
  std::set<std::string> names;
  for (const VectorCase& item : Vectors()) names.insert(item.name);
  EXPECT_EQ(names.size(), 5u * 10u + 2u);
  EXPECT_TRUE(names.count("input-3.cm5.zpaq"));
  EXPECT_TRUE(names.count("all.cm4.zpaq"));
}

class ZpaqVectorTest : public ::testing::TestWithParam<std::string> {
 protected:
  const VectorCase& Case() const {
    for (const VectorCase& item : Vectors()) {
      if (item.name == GetParam()) return item;
    }
    static const VectorCase missing;
    ADD_FAILURE() << "no vector " << GetParam();
    return missing;
  }
};

TEST_P(ZpaqVectorTest, DecodesToItsInput) {
  const VectorCase& item = Case();
  DecodeResult result = Decode(item.archive, item.expected.size());
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.output, item.expected);

  // A larger buffer is fine and only the decoded bytes are reported.
  DecodeResult roomy = Decode(item.archive, item.expected.size() + 100);
  EXPECT_TRUE(roomy.ok);
  EXPECT_EQ(roomy.output, item.expected);
}

TEST_P(ZpaqVectorTest, OutputLongerThanTheBufferFails) {
  const VectorCase& item = Case();
  if (item.expected.empty()) {
    // Nothing to write: no buffer is needed at all.
    size_t written = 1;
    EXPECT_TRUE(Decompress(item.archive.data(), item.archive.size(), nullptr, 0, &written));
    EXPECT_EQ(written, 0u);
    return;
  }
  DecodeResult result = Decode(item.archive, item.expected.size() - 1);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(IsPrefix(result.output, item.expected));
}

TEST_P(ZpaqVectorTest, TruncatedStreamFails) {
  const VectorCase& item = Case();
  const size_t size = item.archive.size();
  std::set<size_t> cuts = {1, 2, 3, 13, 15, 16, 17, 19, 20, 24, 30, size / 4, size / 2, size * 3 / 4,
                           size - 22, size - 21, size - 20, size - 2, size - 1};
  for (size_t cut = 0; cut < std::min<size_t>(size, 140); cut += 7) cuts.insert(cut);
  for (size_t cut : cuts) {
    if (cut == 0 || cut >= size) continue;
    std::vector<uint8_t> truncated(item.archive.begin(), item.archive.begin() + cut);
    DecodeResult result = Decode(truncated, item.expected.size());
    // A multi-block stream cut at a block boundary is a shorter valid stream.
    if (item.blocks == 1) {
      EXPECT_FALSE(result.ok) << "cut at " << cut;
    }
    // What was written before the cut is still right.
    EXPECT_TRUE(IsPrefix(result.output, item.expected)) << "cut at " << cut;
  }
}

// Every segment carries a SHA-1, so a damaged stream either fails or still yields the exact input
// (a flip in a file name or comment, or one the model happens to absorb). In a multi-block stream
// a block whose tag is damaged is skipped like any bytes between blocks, so the others remain.
TEST_P(ZpaqVectorTest, FlippedBytesFailOrDecodeExactly) {
  const VectorCase& item = Case();
  const size_t size = item.archive.size();
  struct Flip {
    size_t position;
    uint8_t mask;
  };
  std::vector<Flip> flips;
  // Headers are where most parsing happens: every byte. Damage further on mostly costs a whole
  // decode before the checksum catches it, so sample it.
  for (size_t i = 0; i < std::min<size_t>(size, 120); ++i) flips.push_back({i, 0xFF});
  for (size_t i = 0; i < 12; ++i) {
    flips.push_back({120 + i * (size - std::min<size_t>(size, 120)) / 12, 0x01});
    flips.push_back({120 + i * (size - std::min<size_t>(size, 120)) / 12, 0x80});
  }
  for (size_t i = 1; i <= 22 && i <= size; ++i) flips.push_back({size - i, 0x01});
  for (const Flip& flip : flips) {
    if (flip.position >= size) continue;
    std::vector<uint8_t> damaged = item.archive;
    damaged[flip.position] ^= flip.mask;
    DecodeResult result = Decode(damaged, item.expected.size());
    if (!result.ok) continue;
    if (item.blocks == 1) {
      EXPECT_EQ(result.output, item.expected) << "byte " << flip.position << " ^ " << int{flip.mask};
    } else {
      EXPECT_TRUE(IsSubsequenceOfParts(result.output, item.parts)) << "byte " << flip.position;
    }
  }
}

// The vectors' real cost per byte of input stays far inside the bound a stream of that size is
// given: the margin that lets the bound stop damaged streams without refusing real ones.
TEST(ZpaqVectors, CostPerInputByteIsFarInsideTheBound) {
  const Limits limits;
  constexpr uint64_t kMargin = 16;
  uint64_t highest = 0;
  std::string costliest;
  for (const VectorCase& item : Vectors()) {
    std::vector<uint8_t> output(item.expected.size() + 1);
    DecodeStats stats;
    size_t written = 0;
    ASSERT_TRUE(Decompress(item.archive.data(), item.archive.size(), output.data(), output.size(), &written, limits,
                           &stats))
        << item.name;
    const uint64_t perInputByte = stats.steps / item.archive.size();
    if (perInputByte > highest) {
      highest = perInputByte;
      costliest = item.name;
    }
  }
  EXPECT_LE(highest * kMargin, limits.stepsPerInputByte) << costliest << " takes " << highest << " steps per byte";
  std::printf("costliest vector: %s, %llu steps per input byte\n", costliest.c_str(),
              static_cast<unsigned long long>(highest));
}

std::vector<std::string> VectorNames() {
  std::vector<std::string> names;
  for (const VectorCase& item : Vectors()) names.push_back(item.name);
  return names;
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(All, ZpaqVectorTest, ::testing::ValuesIn(VectorNames()), TestName);

}  // namespace
}  // namespace kovo::zpaq
