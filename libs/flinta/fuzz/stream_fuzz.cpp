// Fuzz target: any bytes read as a movie (plain or compressed) through the file adapters and the
// SWF stream, with every record reader, must end without a crash, leak or hang.

#include <cstddef>
#include <cstdint>

#include "libs/flinta/file.h"
#include "libs/flinta/stream.h"

namespace {

// Bounds the top-level loop, whatever lengths the tags claim.
constexpr int kMaxTags = 4000;

void readTagBody(flinta::Stream& stream, int type, int depth) {
  flinta::Rect rect;
  flinta::Matrix matrix;
  flinta::CxForm cxform;
  flinta::RGBA color;
  flinta::gradientRecord gradient;
  flinta::String text;
  // The remainder gives each tag code one of nine readers, whether or not it is a real SWF tag:
  // code 10 goes to case 1, for example.
  switch (type % 9) {
    case 0:
      stream.readRect(&rect);
      stream.readMatrix(&matrix);
      break;
    case 1:
      stream.readCxForm(&cxform, false);
      stream.readCxForm(&cxform, true);
      break;
    case 2:
      stream.readString(&text);
      stream.readStringWithLength(&text);
      break;
    case 3:
      // The length comes from the data itself, so up to 65535 bytes may be asked for, however
      // short the tag is.
      stream.readStringBytes(stream.readU16(), &text);
      // Appending uses the length that the reader left in the string.
      text += "x";
      break;
    case 4:
      for (int i = 0; i < 8; ++i) stream.readEncodedU32();
      stream.readVariableCount();
      break;
    case 5:
      // The count is data too; the position test ends the loop at the tag's end when the count
      // claims more records than fit.
      for (int i = stream.readVariableCount(); i > 0 && stream.getPosition() < stream.getTagEndPosition(); --i) {
        stream.readGradientRecord(&gradient, type);
      }
      break;
    case 6:
      stream.readHalfFloat();
      stream.readFixed();
      // Six bits give the width, so anything from 0 to 63 bits is requested.
      stream.readSInt(static_cast<int>(stream.readUInt(6)));
      stream.readColor(&color, type);
      break;
    case 7:
      // Nested tags, as sprites hold them.
      stream.readU32();
      // Bodies at depth 0, 1 and 2 may open inner tags and those at depth 3 may not, which bounds
      // the recursion whatever the data says.
      for (int i = 0; depth < 3 && i < 64 && stream.getPosition() < stream.getTagEndPosition(); ++i) {
        const int inner = stream.openTag();
        readTagBody(stream, inner, depth + 1);
        // Closed before the end-tag test, so that each openTag has its closeTag even when the loop
        // stops.
        stream.closeTag();
        if (inner == 0) break;
      }
      break;
    default:
      // Starts one byte before the tag's end, so the eight-byte read runs seven bytes past it.
      stream.setPosition(stream.getTagEndPosition() - 1);
      stream.readU64();
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The header code below reads data[0] to data[7], so shorter input must stop here.
  if (size < 8 || size > (1u << 24)) return 0;
  flinta::File* memory = flinta::createMemoryFile(data, static_cast<int>(size));
  memory->seek(8);
  const bool compressed = data[0] == 'C';
  // Little-endian: bytes 16, 1, 0, 0 give 272. The top byte is widened to unsigned first, because
  // 128 or more shifted by 24 would not fit an int.
  const uint32_t fileLength = data[4] | (data[5] << 8) | (data[6] << 16) | (uint32_t{data[7]} << 24);
  flinta::File* source = compressed ? flinta::createInflaterFile(memory) : flinta::createReadAheadFile(memory);
  {
    // The inner block ends the stream before the files it reads from are deleted.
    flinta::Stream stream(source, compressed);
    // Compressed inputs may claim a long body: keep each run short.
    const uint32_t limit = compressed ? (16u << 20) : fileLength;
    // A plain input's limit equals its own length and changes nothing; a compressed one claiming
    // 100 MiB stops at 16 MiB.
    stream.setDataEnd(static_cast<int>(fileLength < limit ? fileLength : limit));
    flinta::Rect frame;
    stream.readRect(&frame);
    stream.readU16();
    stream.readU16();
    for (int i = 0; i < kMaxTags && stream.getPosition() < stream.dataEnd(); ++i) {
      const int type = stream.openTag();
      readTagBody(stream, type, 0);
      stream.closeTag();
      if (type == 0) break;
    }
  }
  // The source reads from the memory file, so it goes first.
  delete source;
  delete memory;
  return 0;
}
