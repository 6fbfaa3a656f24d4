/*
 * Decodes numbers, strings, tags and small records from a file that mixes bit fields with whole
 * bytes. Bit reads take from currentByte_ and count what is left in unusedBits_, while byte reads
 * align first and drop those leftovers. Open tags form a stack of end positions, and the innermost
 * end limits string reads and nested tags. Each openTag should be paired with a closeTag, which
 * moves to the tag's end however much was read.
 */
#include "libs/flinta/stream.h"

#include <cstring>

#include "libs/flinta/log.h"

namespace flinta {
namespace {

constexpr int kInitialStringCapacity = 256;
constexpr int kLongTagLength = 63;
// Tag types up to this one hold RGB colours; later ones RGBA.
constexpr int kLastRGBTagType = 22;

}  // namespace

Stream::Stream(File* file, bool decompressing) : file_(file), decompressing_(decompressing) {
  stringBuffer_.reserve(kInitialStringCapacity);
}

// Takes bits from the highest down, across bytes as needed. With bytes 0xB4 0xC0, reading 5 bits
// gives 10110 = 22 and leaves 3; the next 5 take 100, shifted up by 2 to 16, plus the top bits 11
// of the second byte, giving 19.
uint32_t Stream::readUInt(int n) {
  if (n < 1) return 0;
  uint64_t result = 0;
  int wanted = n;
  while (wanted > 0) {
    if (unusedBits_ == 0) {
      // Starts at 0 so that a failed read at the end of the file supplies zero bits.
      uint8_t byte = 0;
      file_->read(&byte, 1);
      currentByte_ = byte;
      unusedBits_ = 8;
    }
    const uint32_t remaining = currentByte_ & ((1u << unusedBits_) - 1);
    if (wanted < unusedBits_) {
      result |= remaining >> (unusedBits_ - wanted);
      unusedBits_ = static_cast<uint8_t>(unusedBits_ - wanted);
      break;
    }
    wanted -= unusedBits_;
    result |= static_cast<uint64_t>(remaining) << wanted;
    unusedBits_ = 0;
  }
  return static_cast<uint32_t>(result);
}

int32_t Stream::readSInt(int n) {
  const uint32_t value = readUInt(n);
  if (n < 1) return 0;
  // A full-width value is already signed as it stands, and shifting 1u by 32 below would be
  // undefined.
  if (n >= 32) return static_cast<int32_t>(value);
  // The top bit is the sign: 5 bits holding 22 (10110) have ones filled in above and become -10.
  if (value & (1u << (n - 1))) return static_cast<int32_t>(value | ~((1u << n) - 1));
  return static_cast<int32_t>(value);
}

bool Stream::readBytes(void* buffer, int count) {
  align();
  if (count <= 0) return count == 0;
  const int got = file_->readFully(buffer, count);
  // A short read zeroes the rest of the buffer, so the fixed-size readers, which ignore the
  // result, return zeros instead of stale memory.
  if (got < count) std::memset(static_cast<uint8_t*>(buffer) + (got < 0 ? 0 : got), 0, static_cast<size_t>(count - (got < 0 ? 0 : got)));
  return got == count;
}

uint8_t Stream::readU8() {
  uint8_t b[1];
  readBytes(b, 1);
  return b[0];
}

uint16_t Stream::readU16() {
  uint8_t b[2];
  readBytes(b, 2);
  // The low byte comes first: 0x34 0x12 gives 0x1234.
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t Stream::readU32() {
  uint8_t b[4];
  readBytes(b, 4);
  return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

uint64_t Stream::readU64() {
  // Separate statements fix the reading order, which two calls inside one expression would not
  // guarantee.
  const uint64_t low = readU32();
  const uint64_t high = readU32();
  return low | (high << 32);
}

float Stream::readFixed() { return static_cast<float>(readS32()) / 65536.0f; }

float Stream::readHalfFloat() {
  const uint32_t half = readU16();
  const uint32_t sign = (half >> 15) & 1;
  const uint32_t exponent = (half >> 10) & 0x1F;
  const uint32_t mantissa = half & 0x3FF;
  uint32_t bits = (sign << 31) | (mantissa << 13);
  // Moves the exponent bias from 15 to 127, a difference of 112. For 0x3C00 the exponent 15
  // becomes 127, giving 1.0.
  if (exponent != 0) bits |= (exponent + 112) << 23;
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

// Each byte gives seven bits, lowest group first, and its high bit says that another follows: 0xAC
// 0x02 is 44 + (2 << 7) = 300.
uint32_t Stream::readEncodedU32() {
  uint32_t value = 0;
  for (int shift = 0; shift < 28; shift += 7) {
    const uint8_t byte = readU8();
    value |= static_cast<uint32_t>(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return value;
  }
  // The fifth byte ends the number whatever its high bit says, and just its low four bits fit.
  return value | (static_cast<uint32_t>(readU8()) << 28);
}

int Stream::readVariableCount() {
  const int count = readU8();
  // 255 is an escape to a 16-bit count, so 255 itself must be stored in the long form.
  return count == 255 ? readU16() : count;
}

int64_t Stream::readLimit() const { return tagEnds_.empty() ? dataEnd_ : tagEnds_.back(); }

// The terminating zero is consumed but not stored. A string without one stops at the limit, so it
// does not run into the next tag.
void Stream::readString(String* out) {
  align();
  stringBuffer_.clear();
  const int64_t limit = readLimit();
  for (int64_t position = getPosition(); position < limit; ++position) {
    uint8_t byte = 0;
    if (file_->read(&byte, 1) != 1 || byte == 0) break;
    if (!stringBuffer_.push_back(static_cast<char>(byte))) break;
  }
  *out = String(stringBuffer_.data(), stringBuffer_.size());
}

void Stream::readStringWithLength(String* out) {
  align();
  int length = readU8();
  const int64_t left = readLimit() - getPosition();
  // A length past the limit is cut to what remains: 40 with 10 bytes left reads 10.
  if (length > left) length = left > 0 ? static_cast<int>(left) : 0;
  stringBuffer_.clear();
  if (!stringBuffer_.resize(length)) {
    *out = String();
    return;
  }
  readBytes(stringBuffer_.data(), length);
  *out = String(stringBuffer_.data(), length);
}

bool Stream::readStringBytes(int n, String* out) {
  align();
  const int64_t left = readLimit() - getPosition();
  // Unlike readStringWithLength, a length that does not fit is refused and no string bytes are
  // consumed. The extra byte holds the terminator.
  if (n < 0 || n > left || !stringBuffer_.resize(n + 1)) {
    if (n < 0 || n > left) logError("flinta::Stream: string of %d bytes passes the tag end at %lld\n", n, static_cast<long long>(readLimit()));
    *out = String();
    return false;
  }
  readBytes(stringBuffer_.data(), n);
  stringBuffer_[n] = '\0';
  // The bytes lie in the shared stringBuffer_, which the next string read overwrites.
  out->assignView(stringBuffer_.data(), n);
  return true;
}

void Stream::setPosition(int position) {
  // Leftover bits belong to the old position and would otherwise be returned after the seek.
  align();
  file_->seek(position);
}

int Stream::openTag() {
  align();
  const int header = readU16();
  // The upper 10 bits are the type and the lower 6 the length: 0x00C5 is type 3 with 5 bytes. A
  // length of 63 means that a 32-bit length follows.
  const int type = header >> 6;
  int64_t length = header & 0x3F;
  if (length == kLongTagLength) length = readU32();
  const int64_t start = getPosition();
  int64_t end = start + length;
  const int64_t limit = readLimit();
  // A nested tag cannot end beyond the one around it; if the position is already past the limit,
  // the tag is treated as empty.
  if (end > limit) end = limit;
  if (end < start) end = start;
  if (!tagEnds_.push_back(static_cast<int32_t>(end))) logError("flinta::Stream: tag nesting too deep\n");
  return type;
}

int Stream::getTagEndPosition() const { return static_cast<int>(readLimit()); }

void Stream::closeTag() {
  if (tagEnds_.empty()) return;
  const int end = tagEnds_.back();
  tagEnds_.pop_back();
  // Seeking to the recorded end lets a loader stop early without upsetting the next tag.
  file_->seek(end);
  unusedBits_ = 0;
}

void Stream::readRect(Rect* out) {
  align();
  // One 5-bit width serves all four fields, stored as both x values and then both y values in
  // twentieths: 11000 becomes 550.
  const int bits = static_cast<int>(readUInt(5));
  out->x_min = static_cast<float>(readSInt(bits)) / 20.0f;
  out->x_max = static_cast<float>(readSInt(bits)) / 20.0f;
  out->y_min = static_cast<float>(readSInt(bits)) / 20.0f;
  out->y_max = static_cast<float>(readSInt(bits)) / 20.0f;
}

bool Stream::readMatrix(Matrix* out) {
  align();
  *out = Matrix();
  bool present = false;
  if (readBool()) {
    const int bits = static_cast<int>(readUInt(5));
    out->m[0][0] = finiteOrZero(static_cast<float>(readSInt(bits)) / 65536.0f);
    out->m[1][1] = finiteOrZero(static_cast<float>(readSInt(bits)) / 65536.0f);
    present = true;
  }
  if (readBool()) {
    const int bits = static_cast<int>(readUInt(5));
    // The [1][0] term is stored before [0][1]; swapping the reads would mirror the rotation.
    out->m[1][0] = finiteOrZero(static_cast<float>(readSInt(bits)) / 65536.0f);
    out->m[0][1] = finiteOrZero(static_cast<float>(readSInt(bits)) / 65536.0f);
    present = true;
  }
  // Translation has no presence bit; a width of 0 means that it is absent.
  const int bits = static_cast<int>(readUInt(5));
  if (bits > 0) {
    out->m[0][2] = finiteOrZero(static_cast<float>(readSInt(bits)) / 20.0f);
    out->m[1][2] = finiteOrZero(static_cast<float>(readSInt(bits)) / 20.0f);
    present = true;
  }
  return present;
}

bool Stream::readCxForm(CxForm* out, bool withAlpha) {
  align();
  *out = CxForm();
  const bool hasAdd = readBool();
  const bool hasMult = readBool();
  const int bits = static_cast<int>(readUInt(4));
  const int channels = withAlpha ? 4 : 3;
  // Without alpha the multipliers are in 255ths; with alpha in 256ths.
  const float divisor = withAlpha ? 256.0f : 255.0f;
  // The add flag comes first in the data, but the multipliers are stored before the add terms, so
  // this order must stay.
  if (hasMult) {
    for (int i = 0; i < channels; ++i) out->m[i][0] = static_cast<float>(readSInt(bits)) / divisor;
  }
  if (hasAdd) {
    for (int i = 0; i < channels; ++i) out->m[i][1] = static_cast<float>(readSInt(bits));
    if (!withAlpha) out->m[3][1] = 1;
  }
  return hasAdd || hasMult;
}

void Stream::readRGB(RGBA* out) {
  uint8_t b[3];
  readBytes(b, 3);
  *out = {b[0], b[1], b[2], 255};
}

void Stream::readRGBA(RGBA* out) {
  uint8_t b[4];
  readBytes(b, 4);
  *out = {b[0], b[1], b[2], b[3]};
}

void Stream::readColor(RGBA* out, int tagType) {
  if (tagType <= kLastRGBTagType) {
    readRGB(out);
  } else {
    readRGBA(out);
  }
}

void Stream::readGradientRecord(gradientRecord* out, int tagType) {
  out->ratio = readU8();
  readColor(&out->color, tagType);
}

}  // namespace flinta
