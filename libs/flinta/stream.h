#pragma once

// The SWF reader: bit fields in SWF order, little-endian numbers, strings, the tag framing and the
// compound records, over a file adapter (a read-ahead block over the movie file, or the inflater).
// Every byte-oriented read first drops the unconsumed bits ("aligns"). Bytes missing past the end
// of the data read as zeros.
//
// Tags nest: a tag's end is clamped to the end of the tag that contains it (or to the data end),
// so a lying length never makes a tag extend its container or end before its own header. String
// reads stop at the innermost open tag's end.

#include <cstdint>

#include "libs/flinta/array.h"
#include "libs/flinta/file.h"
#include "libs/flinta/geometry.h"
#include "libs/flinta/player_string.h"

namespace flinta {

struct gradientRecord {
  uint8_t ratio = 0;
  RGBA color;
};

class Stream {
 public:
  // The file is borrowed. decompressing is true over the inflater: positions it gives then start
  // after the 8-byte uncompressed header of the file.
  Stream(File* file, bool decompressing);
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  bool isDecompressing() const { return decompressing_; }
  // The position after the last byte of the data (the header's file length); tags never pass it.
  void setDataEnd(int position) { dataEnd_ = position; }
  int dataEnd() const { return static_cast<int>(dataEnd_); }

  // n bits, most significant first; n below 1 gives 0 and reads nothing, n above 32 keeps the low 32.
  uint32_t readUInt(int n);
  int32_t readSInt(int n);
  bool readBool() { return readUInt(1) != 0; }
  void align() { unusedBits_ = 0; }

  uint8_t readU8();
  int8_t readS8() { return static_cast<int8_t>(readU8()); }
  uint16_t readU16();
  int16_t readS16() { return static_cast<int16_t>(readU16()); }
  uint32_t readU32();
  int32_t readS32() { return static_cast<int32_t>(readU32()); }
  uint64_t readU64();
  // Signed 16.16.
  float readFixed();
  // Sign, 5-bit exponent, 10-bit mantissa; exponent 31 is an ordinary large value.
  float readHalfFloat();
  uint32_t readEncodedU32();
  // A byte; 255 means a 16-bit count follows, which is returned instead.
  int readVariableCount();
  // Reads count bytes; false when fewer arrived (the rest of buffer is zeroed).
  bool readBytes(void* buffer, int count);

  // Bytes up to a zero byte (or the innermost tag's end), copied into out.
  void readString(String* out);
  // A length byte, then that many bytes (at most up to the tag's end), copied into out.
  void readStringWithLength(String* out);
  // Exactly n bytes into the stream's buffer, viewed by out without a copy until the next string
  // read on this stream. False (out empty) for a negative n or one past the innermost tag's end.
  bool readStringBytes(int n, String* out);

  int getPosition() const { return file_->tell(); }
  void setPosition(int position);

  // Reads a tag header, pushes the tag's end and returns the tag type.
  int openTag();
  // The innermost open tag's end, or the data end when none is open.
  int getTagEndPosition() const;
  // Pops the innermost tag and seeks to its end.
  void closeTag();
  int openTagCount() const { return tagEnds_.size(); }

  void readRect(Rect* out);
  // True when a scale, a rotation or a non-zero translation size was present.
  bool readMatrix(Matrix* out);
  // True when additive terms or multipliers were present.
  bool readCxForm(CxForm* out, bool withAlpha);
  void readRGB(RGBA* out);
  void readRGBA(RGBA* out);
  // RGB for tag types up to 22, RGBA above.
  void readColor(RGBA* out, int tagType);
  void readGradientRecord(gradientRecord* out, int tagType);

 private:
  // The end position that reads must stop at.
  int64_t readLimit() const;

  File* file_;
  bool decompressing_;
  uint8_t currentByte_ = 0;
  uint8_t unusedBits_ = 0;
  int64_t dataEnd_ = INT32_MAX;
  array<int32_t> tagEnds_;
  array<char> stringBuffer_;
};

}  // namespace flinta
