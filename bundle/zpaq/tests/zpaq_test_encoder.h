#pragma once

// A small ZPAQ stream writer for tests and benchmarks: it runs the decoder's own model in
// reverse, so it can build streams the archiver never writes (several segments per block,
// CONST and AVG components, custom post-processors).

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bundle/zpaq/predictor.h"
#include "bundle/zpaq/sha1.h"
#include "bundle/zpaq/zpaq_decoder.h"

namespace kovo::zpaq::testing {

inline constexpr uint8_t kLocator[13] = {0x37, 0x6B, 0x53, 0x74, 0xA0, 0x31, 0x83, 0xD3, 0x8C, 0xB2, 0x28, 0xB0, 0xD3};

// Header bytes from the level byte through HCOMP. components holds the descriptors back to back.
inline std::vector<uint8_t> MakeHeader(int level, int hh, int hm, int ph, int pm, int componentCount,
                                       const std::vector<uint8_t>& components, const std::vector<uint8_t>& hcomp) {
  size_t hsize = 5 + components.size() + 1 + hcomp.size();
  std::vector<uint8_t> header = {static_cast<uint8_t>(level), 1, static_cast<uint8_t>(hsize & 255),
                                 static_cast<uint8_t>(hsize >> 8)};
  for (int v : {hh, hm, ph, pm, componentCount}) header.push_back(static_cast<uint8_t>(v));
  header.insert(header.end(), components.begin(), components.end());
  header.push_back(0);
  header.insert(header.end(), hcomp.begin(), hcomp.end());
  return header;
}

// The decoded-stream prefix that selects a PCOMP post-processor.
inline std::vector<uint8_t> PcompPrefix(const std::vector<uint8_t>& program) {
  std::vector<uint8_t> prefix = {1, static_cast<uint8_t>(program.size() & 255), static_cast<uint8_t>(program.size() >> 8)};
  prefix.insert(prefix.end(), program.begin(), program.end());
  return prefix;
}

class StreamWriter {
 public:
  // Starts a block; header is as MakeHeader returns. False when the header is not accepted.
  bool BeginBlock(const std::vector<uint8_t>& header, bool fullTag = true) {
    // Byte by byte: GCC 12 misreports range inserts into a fresh vector as overflows.
    if (fullTag) {
      for (uint8_t byte : kLocator) bytes.push_back(byte);
    }
    for (uint8_t byte : {'z', 'P', 'Q'}) bytes.push_back(byte);
    for (uint8_t byte : header) bytes.push_back(byte);
    header_ = header;
    size_t position = 0;
    if (!ParseBlockHeader(header_.data(), header_.size(), &position, &parsed_)) return false;
    if (BlockMemory(parsed_) > Limits{}.maxBlockMemory) return false;
    modeled_ = parsed_.componentCount > 0;
    if (modeled_) {
      predictor_ = std::make_unique<Predictor>();
      // As in the decoder, so a runaway test program fails instead of hanging.
      budget_.remaining = uint64_t{1} << 26;
      budget_.perByte = uint64_t{1} << 14;
      if (!predictor_->Init(parsed_, &budget_)) return false;
      low_ = 1;
      high_ = 0xFFFFFFFF;
    }
    return true;
  }

  // Adds a segment whose decoded stream is decoded and whose post-processed bytes are output.
  void Segment(const std::vector<uint8_t>& decoded, const std::vector<uint8_t>& output, bool checksum = true,
               const std::string& name = "", const std::string& comment = "") {
    bytes.push_back(1);
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.push_back(0);
    bytes.insert(bytes.end(), comment.begin(), comment.end());
    bytes.push_back(0);
    bytes.push_back(0);
    if (modeled_) {
      for (uint8_t c : decoded) {
        budget_.Earn();
        Encode(0, 0);
        for (int bit = 7; bit >= 0; --bit) {
          int y = (c >> bit) & 1;
          Encode(y, 2 * static_cast<uint32_t>(predictor_->Predict()) + 1);
          predictor_->Update(y);
        }
      }
      Encode(1, 0);
      bytes.insert(bytes.end(), 4, 0);
    } else {
      for (size_t offset = 0; offset < decoded.size(); offset += 65536) {
        size_t length = std::min<size_t>(65536, decoded.size() - offset);
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(length >> shift));
        bytes.insert(bytes.end(), decoded.begin() + offset, decoded.begin() + offset + length);
      }
      bytes.insert(bytes.end(), 4, 0);
    }
    if (checksum) {
      bytes.push_back(0xFD);
      uint8_t digest[kSha1Size];
      Sha1(output.data(), output.size(), digest);
      bytes.insert(bytes.end(), digest, digest + kSha1Size);
    } else {
      bytes.push_back(0xFE);
    }
  }

  void EndBlock() {
    bytes.push_back(0xFF);
    predictor_.reset();
  }

  std::vector<uint8_t> bytes;

 private:
  void Encode(int y, uint32_t q) {
    uint32_t mid = low_ + static_cast<uint32_t>((uint64_t{high_ - low_} * q) >> 16);
    if (y != 0) {
      high_ = mid;
    } else {
      low_ = mid + 1;
    }
    while ((high_ ^ low_) < 0x1000000) {
      bytes.push_back(static_cast<uint8_t>(high_ >> 24));
      high_ = high_ << 8 | 0xFF;
      low_ <<= 8;
      if (low_ == 0) low_ = 1;
    }
  }

  std::vector<uint8_t> header_;
  BlockHeader parsed_;
  bool modeled_ = false;
  std::unique_ptr<Predictor> predictor_;
  StepBudget budget_;
  uint32_t low_ = 1, high_ = 0xFFFFFFFF;
};

}  // namespace kovo::zpaq::testing
