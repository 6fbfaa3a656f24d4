#pragma once

// Writes reverb preset banks (".fxb"): a big-endian 'CcnK'/'FxBk' header, 128 reserved bytes and
// 116-byte 'FxCk' programs of 15 normalised parameters. Every field can be set wrong, for tests of
// the reader's checks.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace wux::testing {

struct FxbProgram {
  std::string name;  // at most 28 bytes are written
  float params[15] = {1.0f, 1.0f, 0.89f, 0.6f, 0.18625f, 0.83f, 1.0f, 0.994f,
                      0.427f, 0.0375f, 0.07f, 0.945f, 0.11f, 1.0f, 0.2f};
  std::string magic = "FxCk";
  std::string pluginId = "hr1W";
  int32_t pluginVersion = 1;
  int32_t paramCount = 15;  // the count written; the 15 values are written whatever it says
};

struct FxbBank {
  std::vector<FxbProgram> programs;
  int32_t version = 1;
  std::string bankMagic = "FxBk";
  std::optional<int32_t> programCount;  // unset: the number of programs
  size_t truncateTo = SIZE_MAX;  // cut the file to this many bytes
};

namespace fxb_detail {
inline void Put32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}
inline void PutText(std::string& out, const std::string& text, size_t size) {
  std::string field = text.substr(0, size);
  field.resize(size, '\0');
  out += field;
}
}  // namespace fxb_detail

inline std::string WriteFxbProgram(const FxbProgram& program) {
  using namespace fxb_detail;
  std::string out;
  PutText(out, "CcnK", 4);
  Put32(out, 116 - 8);
  PutText(out, program.magic, 4);
  Put32(out, 1);
  PutText(out, program.pluginId, 4);
  Put32(out, static_cast<uint32_t>(program.pluginVersion));
  Put32(out, static_cast<uint32_t>(program.paramCount));
  PutText(out, program.name, 28);
  for (float value : program.params) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    Put32(out, bits);
  }
  return out;
}

inline std::string WriteFxb(const FxbBank& bank) {
  using namespace fxb_detail;
  std::string body;
  for (const FxbProgram& program : bank.programs) body += WriteFxbProgram(program);
  std::string out;
  PutText(out, "CcnK", 4);
  Put32(out, static_cast<uint32_t>(156 - 8 + body.size()));
  PutText(out, bank.bankMagic, 4);
  Put32(out, static_cast<uint32_t>(bank.version));
  PutText(out, "hr1W", 4);
  Put32(out, 1);
  Put32(out, static_cast<uint32_t>(bank.programCount.value_or(static_cast<int32_t>(bank.programs.size()))));
  out.append(128, '\0');
  out += body;
  if (out.size() > bank.truncateTo) out.resize(bank.truncateTo);
  return out;
}

// A bank of the two environments the game uses.
inline std::string WriteGameFxb() {
  FxbBank bank;
  FxbProgram exterior;
  exterior.name = "Exterior";
  exterior.params[4] = 0.1f;    // 0.8 s
  exterior.params[14] = 0.1f;
  FxbProgram tunnel;
  tunnel.name = "Tunnel";
  tunnel.params[4] = 0.5f;      // 4 s
  tunnel.params[14] = 0.5f;
  bank.programs = {exterior, tunnel};
  return WriteFxb(bank);
}

}  // namespace wux::testing
