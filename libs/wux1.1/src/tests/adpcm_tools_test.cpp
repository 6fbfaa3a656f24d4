// The ADPCM block kernels decode WAVs that sox and sndfile-convert encode to the samples sox decodes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "libs/wux1.1/src/tests/test_dir.h"
#include "libs/wux1.1/src/wux_kernels.h"

namespace wux {
namespace {

using testing::TestDir;

// The command runs in a child shell, so a `cd` inside it leaves the test's own directory alone. In
// an `a && b` chain the result is true only when both parts exit with 0, so a missing tool fails
// the assertion around the call.
bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A file that cannot be opened gives an empty vector, which ParseWav turns down as shorter than 12
// bytes.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// These read little-endian bytes at any alignment. S16 reinterprets the same bits, so FE FF gives
// -2, and U32 widens its upper half before the shift to keep it out of an int's sign bit.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
int16_t S16(const uint8_t* p) { return static_cast<int16_t>(U16(p)); }
uint32_t U32(const uint8_t* p) { return U16(p) | static_cast<uint32_t>(U16(p + 2)) << 16; }

// The parts of a WAV the block decoding needs.
struct Wav {
  int format = 0, channels = 0, blockAlign = 0, samplesPerBlock = 0;
  std::vector<int16_t> coefficients;  // Microsoft ADPCM: pairs
  std::vector<uint8_t> data;
};

// Walks the RIFF chunks and keeps what the block decoding needs. The final check keeps a zero
// block size out of the divisions in DecodeIma and DecodeMs.
bool ParseWav(const std::vector<uint8_t>& bytes, Wav* wav) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = U32(&bytes[at + 4]);
    const uint8_t* body = &bytes[at + 8];
    // Subtracting from the file size cannot wrap here, because the loop condition has already made
    // sure of at + 8 bytes.
    if (size > bytes.size() - at - 8) return false;
    // The samples per block sit at bytes 18 and 19, so a plain 16-byte PCM chunk is passed over
    // and the fields stay zero, which makes the parse fail.
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 20) {
      wav->format = U16(body);
      wav->channels = U16(body + 2);
      wav->blockAlign = U16(body + 12);
      wav->samplesPerBlock = U16(body + 18);
      if (wav->format == 2 && size >= 22) {
        const int count = U16(body + 20);
        // Each predictor has two coefficients, so a count of 7 reads 14 values and needs a chunk
        // of 22 + 28 = 50 bytes. The second condition stops at the chunk's end when the count
        // claims more.
        for (int i = 0; i < 2 * count && 22u + 2u * i + 2 <= size; ++i) wav->coefficients.push_back(S16(body + 22 + 2 * i));
      }
    } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
      wav->data.assign(body, body + size);
    }
    // RIFF chunks start on even offsets: a body of 5 bytes advances by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  return wav->blockAlign > 0 && wav->channels > 0;
}

// IMA: stereo blocks one at a time, mono blocks two at a time with the dual kernel, on the path.
std::vector<int16_t> DecodeIma(const Wav& wav, KernelPath path) {
  std::vector<int16_t> out;
  const size_t blocks = wav.data.size() / wav.blockAlign;
  const size_t header = 4u * wav.channels;
  const size_t words = (wav.blockAlign - header) / 4;
  if (wav.channels == 2) {
    for (size_t b = 0; b < blocks; ++b) {
      const uint8_t* block = &wav.data[b * wav.blockAlign];
      ImaPairState state;
      // Each pair of words carries eight codes per channel, 16 samples, after one header sample
      // per channel. A 256-byte block has 62 words, so it gives 2 + 31 * 16 = 498 samples, or 249
      // frames.
      std::vector<int16_t> frames(2 + words / 2 * 16);
      for (int c = 0; c < 2; ++c) {
        // The header's predictor is both the block's first output sample and the state from which
        // the kernel continues.
        state.predictor[c] = frames[c] = S16(block + 4 * c);
        state.index[c] = block[4 * c + 2];
      }
      DecodeImaStereoBlockVector(&state, block + header, block + header + words * 4, frames.data() + 2, path);
      out.insert(out.end(), frames.begin(), frames.end());
    }
    return out;
  }
  // An odd last block has no partner and is left out, so the result can be shorter than what sox
  // writes.
  for (size_t b = 0; b + 1 < blocks; b += 2) {
    const uint8_t* a = &wav.data[b * wav.blockAlign];
    const uint8_t* c = a + wav.blockAlign;
    ImaPairState state;
    std::vector<int16_t> da(1 + words * 8), dc(1 + words * 8);
    state.predictor[0] = da[0] = S16(a);
    state.predictor[1] = dc[0] = S16(c);
    state.index[0] = a[2];
    state.index[1] = c[2];
    DecodeImaMonoBlocksVector(&state, a + 4, a + 4 + words * 4, da.data() + 1, c + 4, dc.data() + 1, path);
    // The two blocks were decoded side by side but are appended one after the other, to keep the
    // order of the file.
    out.insert(out.end(), da.begin(), da.end());
    out.insert(out.end(), dc.begin(), dc.end());
  }
  return out;
}

// Microsoft ADPCM: stereo blocks two at a time, mono blocks four at a time; the bytes past the
// kernels' groups go through the single-code step.
std::vector<int16_t> DecodeMs(const Wav& wav, KernelPath path) {
  std::vector<int16_t> out;
  const size_t blocks = wav.data.size() / wav.blockAlign;
  const int ch = wav.channels;
  const size_t header = 7u * ch;
  const size_t body = wav.blockAlign - header;
  // Both layouts fill four lanes: two blocks of two channels, or four blocks of one.
  const int group = ch == 2 ? 2 : 4;
  auto coefficient = [&](int predictor, int which) -> int16_t {
    const size_t i = 2u * predictor + which;
    return i < wav.coefficients.size() ? wav.coefficients[i] : 0;
  };
  for (size_t b = 0; b + group <= blocks; b += group) {
    MsAdpcmLanes lanes;
    std::vector<std::vector<int16_t>> decoded(group, std::vector<int16_t>(2 * ch + 2 * body));
    const uint8_t* block[4] = {};
    for (int g = 0; g < group; ++g) {
      block[g] = &wav.data[(b + g) * wav.blockAlign];
      for (int c = 0; c < ch; ++c) {
        const int lane = g * ch + c;
        const int predictor = block[g][c];
        lanes.coefficient1[lane] = coefficient(predictor, 0);
        lanes.coefficient2[lane] = coefficient(predictor, 1);
        // The header groups its fields by kind, not by channel. In stereo the predictors are at 0,
        // the deltas at 2, the newer samples at 6 and the older ones at 10.
        lanes.delta[lane] = S16(block[g] + ch + 2 * c);
        lanes.sample1[lane] = S16(block[g] + 3 * ch + 2 * c);
        lanes.sample2[lane] = S16(block[g] + 5 * ch + 2 * c);
        // sample2 is the older of the two header samples, so it is output first.
        decoded[g][c] = lanes.sample2[lane];
        decoded[g][ch + c] = lanes.sample1[lane];
      }
    }
    size_t done;
    if (ch == 2) {
      // The kernel takes whole groups of four bytes. A 256-byte stereo block has 242 body bytes:
      // 240 go to the kernel and two to the loop below.
      done = body / 4 * 4;
      DecodeMsAdpcmStereoBlocksVector(&lanes, block[0] + header, block[0] + header + done, decoded[0].data() + 4,
                                      block[1] + header, decoded[1].data() + 4, path);
    } else {
      done = body / 2 * 2;
      const uint8_t* sources[4];
      int16_t* destinations[4];
      for (int g = 0; g < 4; ++g) {
        sources[g] = block[g] + header;
        destinations[g] = decoded[g].data() + 2;
      }
      DecodeMsAdpcmMonoBlocksVector(&lanes, sources, sources[0] + done, destinations, path);
    }
    // This continues from the lanes as the kernel left them, so it has to run after the kernel and
    // in byte order.
    for (int g = 0; g < group; ++g) {
      for (size_t i = done; i < body; ++i) {
        const uint8_t byte = block[g][header + i];
        int16_t* at = decoded[g].data() + 2 * ch + 2 * i;
        at[0] = DecodeMsAdpcmNibble(&lanes, g * ch, byte >> 4);
        // In stereo the high nibble is the left channel and the low one the right. In mono ch - 1
        // is 0, so both nibbles step the same lane and the high one must go first.
        at[1] = DecodeMsAdpcmNibble(&lanes, g * ch + (ch - 1), byte & 15);
      }
      out.insert(out.end(), decoded[g].begin(), decoded[g].end());
    }
  }
  return out;
}

TEST(AdpcmKernelsAgainstTools, DecodeWhatSoxDecodes) {
  struct Case {
    const char* name;
    std::string encode;  // makes a.wav from in.wav (or from nothing)
  } cases[] = {
      {"sox IMA stereo", "sox -n -r 22050 -c 2 -e ima-adpcm a.wav synth 2 sine 440 sine 554"},
      {"sox IMA mono", "sox -n -r 22050 -c 1 -e ima-adpcm a.wav synth 2 sine 440"},
      {"sox MS stereo", "sox -n -r 22050 -c 2 -e ms-adpcm a.wav synth 2 sine 440 sine 554"},
      {"sox MS mono", "sox -n -r 22050 -c 1 -e ms-adpcm a.wav synth 2 sine 440"},
      {"sox MS mono noise", "sox -n -r 44100 -c 1 -e ms-adpcm a.wav synth 1 whitenoise"},
      {"sndfile IMA stereo", "sox -n -r 44100 -c 2 -b 16 in.wav synth 1 pinknoise && sndfile-convert -ima-adpcm in.wav a.wav"},
      {"sndfile IMA mono", "sox -n -r 8000 -c 1 -b 16 in.wav synth 1 sine 300-3000 && sndfile-convert -ima-adpcm in.wav a.wav"},
      {"sndfile MS stereo", "sox -n -r 44100 -c 2 -b 16 in.wav synth 1 pinknoise && sndfile-convert -ms-adpcm in.wav a.wav"},
      {"sndfile MS mono", "sox -n -r 16000 -c 1 -b 16 in.wav synth 1 whitenoise && sndfile-convert -ms-adpcm in.wav a.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDir dir;
    ASSERT_TRUE(Shell("cd " + dir.Path() + " && " + c.encode));
    // -D turns off dithering, which would otherwise be free to add noise to the samples compared
    // below.
    ASSERT_TRUE(Shell("sox -D " + (dir / "a.wav") + " -t raw -e signed -b 16 " + (dir / "a.raw")));
    Wav wav;
    ASSERT_TRUE(ParseWav(ReadAll(dir / "a.wav"), &wav));
    const std::vector<uint8_t> raw = ReadAll(dir / "a.raw");
    std::vector<int16_t> expected(raw.size() / 2);
    std::memcpy(expected.data(), raw.data(), expected.size() * 2);
    ASSERT_TRUE(wav.format == 0x11 || wav.format == 2);
    for (const KernelPath path : {KernelPath::kScalar, KernelPath::kSse2, KernelPath::kAvx2}) {
    if (!KernelPathSupported(path)) continue;
    SCOPED_TRACE(::testing::Message() << "path " << static_cast<int>(path));
    const std::vector<int16_t> decoded = wav.format == 0x11 ? DecodeIma(wav, path) : DecodeMs(wav, path);
    ASSERT_GT(decoded.size(), 1000u);
    // Blocks that do not fill a kernel group are missing from the decoded side, so only its length
    // is compared. This bound also keeps the loop below inside expected.
    ASSERT_LE(decoded.size(), expected.size());
    EXPECT_EQ(decoded.size() % (static_cast<size_t>(wav.samplesPerBlock) * wav.channels), 0u);
    size_t mismatches = 0, first = decoded.size();
    for (size_t i = 0; i < decoded.size(); ++i) {
      // The counter is raised only on a difference, so first keeps the index of the earliest one
      // and a bad block reports one failure instead of thousands.
      if (decoded[i] != expected[i] && mismatches++ == 0) first = i;
    }
    EXPECT_EQ(mismatches, 0u) << "first at " << first << " block align " << wav.blockAlign;
    }
  }
}

}  // namespace
}  // namespace wux
