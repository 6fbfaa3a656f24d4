/*
 * Builds small PVR, PNG and PSD files byte by byte and gets reference pixels from command-line
 * tools, so that decoders can be checked against an independent reading. Shell work goes through
 * Run, which reduces a command to success or failure; the reference readers let a tool write raw
 * pixels next to the input file and load them back. Those side files land in the input's folder,
 * so inputs belong in a TempFolder, which deletes its contents when destroyed. Failures are
 * reported by empty buffers or false, not by exceptions, and CompareRgba turns a size mismatch
 * into the largest difference.
 */
#include "image_fixtures.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <zlib.h>

namespace kovo::video::testing {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kovo-textures-XXXXXX").string();
  // mkdtemp replaces the six X characters in place and creates the folder. If it fails, path_
  // stays empty, which the destructor takes as nothing to delete.
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The overload with an error code does not throw on a file system error, which matters inside a
  // destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

bool Run(const std::string& command) {
  // The parentheses make a subshell, so the redirection silences every part of a command joined
  // with && and not just the last one.
  const int status = std::system(("(" + command + ") >/dev/null 2>&1").c_str());
  // WEXITSTATUS has a meaning only after WIFEXITED, so a command killed by a signal counts as
  // failed.
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool HaveImageMagick() { return Run("convert -version"); }
bool HaveEtc1Tool() { return Run("command -v etc1tool"); }

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, just like an empty file, so callers check
  // for emptiness.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

std::vector<uint8_t> ReferenceRgba(const std::string& path, int32_t* width, int32_t* height) {
  // Raw RGBA has no header, so the size has to come from a second tool, identify. An early return
  // leaves width and height unwritten.
  const std::string raw = path + ".ref.rgba";
  // "[0]": the first picture (level 0) of files that hold several.
  if (!Run("convert '" + path + "[0]' -depth 8 rgba:'" + raw + "'")) return {};
  FILE* identify = popen(("identify -format '%w %h' '" + path + "[0]' 2>/dev/null").c_str(), "r");
  if (!identify) return {};
  if (std::fscanf(identify, "%d %d", width, height) != 2) *width = *height = 0;
  pclose(identify);
  return ReadFile(raw);
}

std::vector<uint8_t> ReferenceRgbaNetpbmTga(const std::string& path, int32_t* width, int32_t* height) {
  const std::string ppm = path + ".ref.ppm", alpha = path + ".ref.alpha.pgm";
  if (!Run("tgatoppm '" + path + "' > '" + ppm + "'")) return {};
  // The result is not checked: if no alpha file appears, aw and ah stay 0 and the size test below
  // keeps the alpha from the first reading.
  Run("tgatoppm --alphaout='" + alpha + "' '" + path + "' > /dev/null");
  std::vector<uint8_t> rgba = ReferenceRgba(ppm, width, height);
  int32_t aw = 0, ah = 0;
  const std::vector<uint8_t> alphaRgba = ReferenceRgba(alpha, &aw, &ah);
  const std::vector<uint8_t> tga = ReadFile(path);
  // Alpha is taken when pixels have 32 bits (byte 16) or the low four bits of the descriptor (byte
  // 17) count any alpha bits.
  const bool hasAlpha = tga.size() > 17 && (tga[16] == 32 || (tga[17] & 0x0F) != 0);
  if (hasAlpha && aw == *width && ah == *height && alphaRgba.size() == rgba.size()) {
    // The alpha picture is grey and was itself expanded to RGBA, so its red byte holds the alpha
    // value.
    for (size_t p = 0; p + 3 < rgba.size(); p += 4) rgba[p + 3] = alphaRgba[p];
  }
  return rgba;
}

namespace {
// Writes little-endian over bytes that must already exist; the vector is not grown.
void Put32(std::vector<uint8_t>& out, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[offset + i] = uint8_t(value >> (8 * i));
}
}  // namespace

std::vector<uint8_t> MakePvr3(uint64_t pixelFormat, uint32_t width, uint32_t height, uint32_t levels,
                              uint32_t faces, const std::vector<uint8_t>& data, uint32_t metadataSize) {
  // The header is 52 bytes, and the metadata after it is all zeros. Height comes before width in
  // both PVR versions, which is easy to swap when editing.
  std::vector<uint8_t> out(52 + metadataSize, 0);
  Put32(out, 0, 0x03525650);
  Put32(out, 8, uint32_t(pixelFormat));
  Put32(out, 12, uint32_t(pixelFormat >> 32));
  Put32(out, 24, height);
  Put32(out, 28, width);
  Put32(out, 32, 1);
  Put32(out, 36, 1);
  Put32(out, 40, faces);
  Put32(out, 44, levels);
  Put32(out, 48, metadataSize);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::vector<uint8_t> MakePvr2(uint32_t flags, uint32_t width, uint32_t height, uint32_t extraLevels,
                              uint32_t surfaces, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out(52, 0);
  Put32(out, 0, 52);
  Put32(out, 4, height);
  Put32(out, 8, width);
  // This field counts the levels beyond the first, so 0 means a single level. Header fields not
  // written here stay 0.
  Put32(out, 12, extraLevels);
  Put32(out, 16, flags);
  Put32(out, 20, uint32_t(data.size()));
  std::memcpy(out.data() + 44, "PVR!", 4);
  Put32(out, 48, surfaces);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::vector<uint8_t> MakePngChunk(const char type[4], const std::vector<uint8_t>& data) {
  std::vector<uint8_t> chunk;
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(uint8_t(data.size() >> shift));
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  uint32_t crc = 0xFFFFFFFFu;
  // The CRC covers the type and the data but not the length, so it starts at byte 4.
  for (size_t i = 4; i < chunk.size(); ++i) {
    crc ^= chunk[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xFFFFFFFFu;
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(uint8_t(crc >> shift));
  return chunk;
}

size_t FindPngChunk(const std::vector<uint8_t>& png, const char type[4]) {
  // Chunks start after the 8-byte signature, and each adds 12 bytes of length, type and CRC to its
  // data. In a file from MakePng the IHDR is at 8 and the IDAT at 8 + 12 + 13 = 33. When the type
  // is absent the result is png.size().
  size_t at = 8;
  while (at + 12 <= png.size()) {
    const uint64_t length = uint64_t(png[at]) << 24 | uint64_t(png[at + 1]) << 16 | uint64_t(png[at + 2]) << 8 | png[at + 3];
    if (std::memcmp(png.data() + at + 4, type, 4) == 0) return at;
    at += size_t(12 + length);
  }
  return png.size();
}

std::vector<size_t> FindJpegMarkers(const std::vector<uint8_t>& jpeg, uint8_t marker) {
  std::vector<size_t> found;
  // This is a plain byte scan that does not follow segment lengths, so a matching pair inside a
  // segment's payload is reported too.
  for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) found.push_back(i);
  }
  return found;
}

void CompareRgba(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int* maxDifference,
                 double* meanDifference) {
  *maxDifference = a.size() == b.size() ? 0 : 255;
  *meanDifference = a.size() == b.size() ? 0.0 : 255.0;
  // Two empty buffers count as equal, with both results 0, and returning here avoids dividing by
  // zero.
  if (a.size() != b.size() || a.empty()) return;
  uint64_t sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const int d = std::abs(int(a[i]) - int(b[i]));
    sum += uint64_t(d);
    if (d > *maxDifference) *maxDifference = d;
  }
  *meanDifference = double(sum) / double(a.size());
}

std::vector<uint8_t> MakePsd(uint32_t width, uint32_t height, const std::vector<std::vector<uint8_t>>& planes,
                             uint32_t depth, bool runLength) {
  std::vector<uint8_t> file;
  const auto put = [&file](uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) file.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  put(0x38425053, 4);  // "8BPS"
  put(1, 2);
  put(0, 4);
  put(0, 2);
  put(static_cast<uint32_t>(planes.size()), 2);
  put(height, 4);
  put(width, 4);
  put(depth, 2);
  put(3, 2);  // RGB
  for (int section = 0; section < 3; ++section) put(0, 4);
  put(runLength ? 1 : 0, 2);
  if (!runLength) {
    for (const std::vector<uint8_t>& plane : planes) {
      // Multiplying by 0x101 repeats the byte, so 0xFF becomes 0xFFFF and full white stays full
      // white at 16 bits.
      for (uint8_t sample : plane) put(depth == 16 ? sample * 0x101u : sample, depth == 16 ? 2 : 1);
    }
    return file;
  }
  // Each row in literal runs of at most 128 bytes, preceded by the byte counts of all rows.
  std::vector<std::vector<uint8_t>> rows;
  for (const std::vector<uint8_t>& plane : planes) {
    for (uint32_t y = 0; y < height; ++y) {
      std::vector<uint8_t> row;
      for (uint32_t x = 0; x < width; x += 128) {
        const uint32_t run = std::min<uint32_t>(128, width - x);
        // A literal run starts with its length minus one. A row of 200 samples becomes runs of 128
        // and 72 with heads 127 and 71, 202 bytes in all.
        row.push_back(static_cast<uint8_t>(run - 1));
        row.insert(row.end(), plane.begin() + y * width + x, plane.begin() + y * width + x + run);
      }
      rows.push_back(row);
    }
  }
  for (const std::vector<uint8_t>& row : rows) put(static_cast<uint32_t>(row.size()), 2);
  for (const std::vector<uint8_t>& row : rows) file.insert(file.end(), row.begin(), row.end());
  return file;
}

std::vector<uint8_t> MakePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  for (uint32_t value : {width, height}) {
    for (int i = 3; i >= 0; --i) header.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, filters, no interlace
  std::vector<uint8_t> rows;
  for (uint32_t y = 0; y < height; ++y) {
    // Every PNG row starts with a filter type, and 0 means the bytes are stored unfiltered.
    rows.push_back(0);
    rows.insert(rows.end(), rgb.begin() + y * width * 3, rgb.begin() + (y + 1) * width * 3);
  }
  // compress needs room for the worst case and then writes the real size back, to which the buffer
  // is cut.
  uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
  std::vector<uint8_t> packed(packedSize);
  compress(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()));
  packed.resize(packedSize);
  for (const auto& chunk : {MakePngChunk("IHDR", header), MakePngChunk("IDAT", packed), MakePngChunk("IEND", {})}) {
    file.insert(file.end(), chunk.begin(), chunk.end());
  }
  return file;
}

std::vector<uint8_t> MakePngEndingInCutEmptyIdat(size_t crcBytes) {
  std::vector<uint8_t> file = MakePng(1, 1, {0, 0, 0});
  // Cutting at the IDAT also drops the IEND, so the file ends with the piece added below.
  file.resize(FindPngChunk(file, "IDAT"));
  const std::vector<uint8_t> empty = MakePngChunk("IDAT", {});
  // The 8 bytes of length and type are kept, with at most 3 of the 4 CRC bytes, so the chunk is
  // incomplete whatever crcBytes says.
  file.insert(file.end(), empty.begin(), empty.begin() + 8 + long(std::min<size_t>(crcBytes, 3)));
  return file;
}

}  // namespace kovo::video::testing
