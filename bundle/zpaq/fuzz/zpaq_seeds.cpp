// Seeds of the ZPAQ fuzz target: the test vectors' streams that decode under the target's limits
// within a step bound. The heaviest models take seconds each in an unoptimised sanitised build,
// which would leave a short run no time to mutate anything; their code is reached from the lighter
// streams of the same methods.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bundle/zpaq/fuzz/fuzz_limits.h"
#include "bundle/zpaq/zpaq_decoder.h"
#include "cmake/fuzz_seeds.h"

namespace kovo::fuzz {
namespace {

// Most decoding steps a seed may take: about a third of a second unoptimised. The seven streams
// over it (up to 1.5 * 10^6 steps and 2 s) are of the two larger inputs and of the archive of all
// inputs; the three smaller inputs keep a stream of every method.
constexpr uint64_t kSeedSteps = uint64_t{1} << 18;
// The target's -max_len: a longer seed would be cut short.
constexpr size_t kMaxSeedBytes = 8192;

}  // namespace

void WriteSeeds(SeedFolder& folder) {
  std::vector<std::filesystem::path> streams;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(KOVO_SOURCE_DIR) + "/tests/vectors")) {
    if (entry.path().extension() == ".zpaq") streams.push_back(entry.path());
  }
  std::sort(streams.begin(), streams.end());
  std::vector<uint8_t> output(1 << 20);
  for (const auto& path : streams) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> stream{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (stream.size() > kMaxSeedBytes) continue;
    // The target's limits with the seed bound as the whole budget: a heavier stream stops there.
    zpaq::Limits limits = zpaq::fuzz::FuzzLimits();
    limits.baseSteps = kSeedSteps;
    limits.stepsPerByte = 0;
    limits.stepsPerInputByte = 0;
    size_t written = 0;
    if (zpaq::Decompress(stream.data(), stream.size(), output.data(), output.size(), &written, limits)) {
      folder.Write(path.filename().string(), stream);
    }
  }
}

}  // namespace kovo::fuzz
