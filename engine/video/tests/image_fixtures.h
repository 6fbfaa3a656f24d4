#pragma once

// Helpers of the image tests: a private temporary folder, the image tools, and PVR containers
// built around raw level data.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kovo::video::testing {

// A fresh folder under the system's temporary folder, removed with its files at destruction.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs a shell command; true when it exits with 0.
bool Run(const std::string& command);
// Whether ImageMagick's convert and etc1tool can be run.
bool HaveImageMagick();
bool HaveEtc1Tool();

std::vector<uint8_t> ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// The picture as ImageMagick decodes it, as 8-bit RGBA; empty when convert fails.
std::vector<uint8_t> ReferenceRgba(const std::string& path, int32_t* width, int32_t* height);

// The picture of a TGA file as netpbm's tgatoppm reads it (alpha from its alpha output).
std::vector<uint8_t> ReferenceRgbaNetpbmTga(const std::string& path, int32_t* width, int32_t* height);

// A PVR version 3 file: header (format number or channel/bit words), metadata, then data.
std::vector<uint8_t> MakePvr3(uint64_t pixelFormat, uint32_t width, uint32_t height, uint32_t levels,
                              uint32_t faces, const std::vector<uint8_t>& data, uint32_t metadataSize = 0);
// A PVR version 2 file: pixel type and flags, then data.
std::vector<uint8_t> MakePvr2(uint32_t flags, uint32_t width, uint32_t height, uint32_t extraLevels,
                              uint32_t surfaces, const std::vector<uint8_t>& data);

// One PNG chunk: length, type, data and the CRC-32 of type and data.
std::vector<uint8_t> MakePngChunk(const char type[4], const std::vector<uint8_t>& data);
// Offset of the first chunk of that type in a PNG file, or the file's size when there is none.
size_t FindPngChunk(const std::vector<uint8_t>& png, const char type[4]);

// Offsets of the FF byte of every JPEG segment with that marker, found by a plain byte search
// (enough for files written by libjpeg, whose entropy-coded data stuffs every FF).
std::vector<size_t> FindJpegMarkers(const std::vector<uint8_t>& jpeg, uint8_t marker);

// An RGB PSD file of the given channel planes (each width * height samples; 16-bit samples are the
// 8-bit ones repeated in both bytes), uncompressed or in PackBits runs of literal bytes per row.
std::vector<uint8_t> MakePsd(uint32_t width, uint32_t height, const std::vector<std::vector<uint8_t>>& planes,
                             uint32_t depth, bool runLength);

// An 8-bit RGB PNG of width * height * 3 bytes of pixels: IHDR, one IDAT (zlib, filter 0 rows), IEND.
std::vector<uint8_t> MakePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb);
// A one-pixel PNG that ends after its IHDR in the header of an empty IDAT chunk and the first
// crcBytes (0 to 3) bytes of that chunk's CRC.
std::vector<uint8_t> MakePngEndingInCutEmptyIdat(size_t crcBytes);

// Largest difference of any channel and the mean difference of two equally sized images.
void CompareRgba(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int* maxDifference,
                 double* meanDifference);

}  // namespace kovo::video::testing
