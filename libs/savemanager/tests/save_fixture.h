#pragma once

// A save manager of its own over a temporary documents folder, with the device identity (a known
// ZKUID) in the in-memory identity stores; file helpers and the outside reader of the format.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/tests/identity_fixture.h"
#include "libs/savemanager/save_manager.h"
#include "libs/zkwebtools/json.h"
#include "host/system_info.h"

namespace savemanager::testing {

using Bytes = std::vector<uint8_t>;
using Blocks = std::vector<Bytes>;

inline Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline std::string Hex(const uint8_t* bytes, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}
inline std::string Hex(const Bytes& bytes) { return Hex(bytes.data(), bytes.size()); }

// Plain bytes of a given size that zlib cannot shrink to nothing.
inline Bytes Pattern(size_t size, uint32_t seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = static_cast<uint8_t>((seed >> 16) % 7 + 'a');
  }
  return bytes;
}

inline std::string RunOutput(const std::string& command, int* status = nullptr) {
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string output;
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  const int code = ::pclose(pipe);
  if (status != nullptr) *status = WIFEXITED(code) ? WEXITSTATUS(code) : -1;
  return output;
}

// Over the identity stores alone (a known device ZKUID), or over the client of the loopback
// online services (the identity the client made).
template <class Base>
class SaveFilesOf : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    if constexpr (std::is_same_v<Base, ostrum::testing::IdentityStores>) {
      this->PutApp(ostrum::kIdentityItem, ostrum::testing::StoredIdentity(ostrum::testing::Bytes16(kDeviceFirstByte)));
      this->PutApp(ostrum::kPasswordItem, ostrum::testing::StoredPassword("devicepassword01"));
    }
    char folder[] = "/tmp/savemanager-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    kovo::platform::SetDocumentsPath(folder_.c_str());
    manager = std::make_unique<SaveManager>();
  }
  void TearDown() override {
    manager.reset();
    if constexpr (std::is_same_v<Base, ostrum::testing::IdentityStores>) {
      // Whatever a case started in the online client ends with it.
      ostrum::Ostrum::GetInstance()->m_usageCount = 0;
      ostrum::Ostrum::Shutdown();
    }
    kovo::platform::SetDocumentsPath(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    Base::TearDown();
  }

  static constexpr uint8_t kDeviceFirstByte = 0x31;
  static Bytes DeviceKey() {
    ostrum::VexmoorID record;
    ostrum::GetDeviceIdentity(record);
    return Bytes(record.Bytes(), record.Bytes() + 16);
  }
  static std::string DeviceKeyHex() { return Hex(DeviceKey()); }

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }
  Bytes FileBytes(const std::string& name) const {
    std::ifstream file(Path(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  void PutFile(const std::string& name, const Bytes& bytes) const {
    std::ofstream file(Path(name), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // A whole save of the blocks: the first failing step's result, else EndSave's.
  static int32_t Save(SaveManager& saves, const std::string& name, const Blocks& blocks, int32_t upload = 0,
                      Callback callback = nullptr, void* userData = nullptr) {
    int32_t result = saves.BeginSave(name);
    for (const Bytes& block : blocks) {
      if (result == 0) result = saves.WriteBlock(block.data(), static_cast<int32_t>(block.size()));
    }
    return result == 0 ? saves.EndSave("", upload, callback, userData) : result;
  }
  int32_t Save(const std::string& name, const Blocks& blocks) { return Save(*manager, name, blocks); }

  // Reads every block the file's count names and closes: the first failure, else the close's result.
  static int32_t Load(SaveManager& saves, const std::string& name, Blocks& blocks) {
    blocks.clear();
    int32_t result = saves.OpenSaveForRead(name);
    if (result != 0) return result;
    for (;;) {
      uint8_t* data = nullptr;
      int32_t size = 0;
      result = saves.ReadBlock(&data, &size);
      if (result != 0) break;
      blocks.emplace_back(data, data + size);
      std::free(data);
    }
    // Reading past the last block is how the count ends; the close tells whether all were read.
    return saves.CloseSaveForRead();
  }
  int32_t Load(const std::string& name, Blocks& blocks) { return Load(*manager, name, blocks); }

  // The outside reader's blocks of a file as hex texts; empty with ok false when it refuses the file.
  std::vector<std::string> OutsideRead(const std::string& name, const std::string& keyHex, bool* ok) const {
    int status = 0;
    const std::string output = RunOutput("python3 '" + Script() + "' read '" + Path(name) + "' " + keyHex, &status);
    *ok = status == 0;
    std::vector<std::string> blocks;
    Json::Value parsed;
    zkwebtools::ParseJsonText(output.data(), output.data() + output.size(), &parsed, 8);
    for (const Json::Value& block : parsed["blocks"]) blocks.push_back(block.asString());
    return blocks;
  }
  void OutsideWrite(const std::string& name, const std::string& keyHex, const Blocks& blocks) const {
    std::string command = "python3 '" + Script() + "' write '" + Path(name) + "' " + keyHex;
    for (const Bytes& block : blocks) command += " '" + Hex(block) + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  void OutsideDamage(const std::string& name, const std::string& how) const {
    const std::string command =
        "python3 '" + Script() + "' damage '" + Path(name) + "' " + how + " " + DeviceKeyHex();
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  // The file's image as Base64 through the outside tool.
  std::string Base64Of(const std::string& name) const {
    return RunOutput("base64 -w0 '" + Path(name) + "'");
  }
  static std::string Script() { return std::string(KOVO_TEST_SOURCE_DIR) + "/save_format.py"; }

  std::string folder_;
  std::unique_ptr<SaveManager> manager;
};

using SaveFiles = SaveFilesOf<ostrum::testing::IdentityStores>;

}  // namespace savemanager::testing
