#include "engine/video/image_psd.h"

#include <cstring>

namespace kovo::video {

namespace {

constexpr uint32_t kSignature = 0x38425053;  // "8BPS"
constexpr uint32_t kRgbMode = 3;
constexpr uint32_t kMaxChannels = 16;
constexpr size_t kHeaderSize = 26;

// Reads as the image library does: bytes past the end read as 0, a negative skip goes to the end.
class Reader {
 public:
  Reader(const uint8_t* bytes, size_t length) : bytes_(bytes), length_(length) {}
  uint32_t U8() { return at_ < length_ ? bytes_[at_++] : 0; }
  uint32_t U16() {
    const uint32_t high = U8();
    return high << 8 | U8();
  }
  uint32_t U32() {
    const uint32_t high = U16();
    return high << 16 | U16();
  }
  void Skip(uint32_t count) {
    const int32_t signedCount = static_cast<int32_t>(count);
    at_ = signedCount < 0 || static_cast<uint64_t>(signedCount) > length_ - at_ ? length_ : at_ + signedCount;
  }

 private:
  const uint8_t* bytes_;
  size_t length_;
  size_t at_ = 0;
};

// One channel of PackBits runs into every fourth byte; false for a run longer than what is left.
bool ReadRunLengthChannel(Reader& reader, uint8_t* out, uint64_t pixelCount) {
  uint64_t count = 0;
  while (count < pixelCount) {
    const uint32_t code = reader.U8();
    if (code == 128) continue;
    const uint64_t run = code < 128 ? code + 1 : 257 - code;
    if (run > pixelCount - count) return false;
    const uint32_t repeated = code > 128 ? reader.U8() : 0;
    for (uint64_t i = 0; i < run; ++i, out += 4) *out = static_cast<uint8_t>(code < 128 ? reader.U8() : repeated);
    count += run;
  }
  return true;
}

}  // namespace

bool RaisePsdColoursToMatte(const uint8_t* bytes, size_t length, std::vector<uint8_t>* matted) {
  if (bytes == nullptr || length < kHeaderSize) return false;
  Reader reader(bytes, length);
  if (reader.U32() != kSignature || reader.U16() != 1) return false;
  reader.Skip(6);
  const uint32_t channels = reader.U16();
  const uint32_t height = reader.U32();
  const uint32_t width = reader.U32();
  const uint32_t depth = reader.U16();
  if (channels < 4 || channels > kMaxChannels || (depth != 8 && depth != 16) || reader.U16() != kRgbMode) return false;
  const uint64_t pixelCount = uint64_t{width} * height;
  // Only an image the library can hold: it refuses more than 2^31 bytes of four channels.
  if (pixelCount == 0 || pixelCount * 4 > 0x7FFFFFFFu) return false;
  for (int section = 0; section < 3; ++section) reader.Skip(reader.U32());
  const uint32_t compression = reader.U16();
  if (compression > 1) return false;

  // The four channels interleaved, as the library gathers them.
  std::vector<uint8_t> pixels(static_cast<size_t>(pixelCount * 4));
  if (compression == 1) {
    reader.Skip(height * channels * 2);  // the row byte counts, which the runs do not need
    for (int channel = 0; channel < 4; ++channel) {
      if (!ReadRunLengthChannel(reader, pixels.data() + channel, pixelCount)) return false;
    }
  } else {
    for (int channel = 0; channel < 4; ++channel) {
      uint8_t* out = pixels.data() + channel;
      for (uint64_t i = 0; i < pixelCount; ++i, out += 4) *out = static_cast<uint8_t>(depth == 16 ? reader.U16() >> 8 : reader.U8());
    }
  }

  // Removing the matte maps colour c under alpha a (0 < a < 255) to (c - (255 - a)) * 255 / a.
  bool raised = false;
  for (size_t i = 0; i < pixels.size(); i += 4) {
    const uint8_t alpha = pixels[i + 3];
    if (alpha == 0 || alpha == 255) continue;
    const uint8_t floor = static_cast<uint8_t>(255 - alpha);
    for (int colour = 0; colour < 3; ++colour) {
      if (pixels[i + colour] < floor) {
        pixels[i + colour] = floor;
        raised = true;
      }
    }
  }
  if (!raised) return false;

  uint8_t header[kHeaderSize + 3 * 4 + 2] = {'8', 'B', 'P', 'S', 0, 1};
  const auto put = [&header](size_t at, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) header[at + i] = static_cast<uint8_t>(value >> (8 * (count - 1 - i)));
  };
  put(12, 4, 2);
  put(14, height, 4);
  put(18, width, 4);
  put(22, 8, 2);
  put(24, kRgbMode, 2);  // three empty sections and compression 0 follow as zeros
  matted->resize(sizeof(header) + pixels.size());
  std::memcpy(matted->data(), header, sizeof(header));
  uint8_t* plane = matted->data() + sizeof(header);
  for (int channel = 0; channel < 4; ++channel) {
    for (size_t i = static_cast<size_t>(channel); i < pixels.size(); i += 4) *plane++ = pixels[i];
  }
  return true;
}

}  // namespace kovo::video
