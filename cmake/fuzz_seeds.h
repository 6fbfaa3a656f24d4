#pragma once

// The frame of a seed writer: a program that writes the seed inputs of one fuzz target into the
// folder named by its only argument. It defines WriteSeeds, which adds files through the folder.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace kovo::fuzz {

class SeedFolder {
 public:
  explicit SeedFolder(std::filesystem::path path) : path_(std::move(path)) {}

  void Write(const std::string& name, const void* bytes, size_t size) {
    std::ofstream file(path_ / name, std::ios::binary | std::ios::trunc);
    file.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    if (!file) {
      std::fprintf(stderr, "cannot write seed %s\n", (path_ / name).c_str());
      failed_ = true;
    }
    ++count_;
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) { Write(name, bytes.data(), bytes.size()); }
  void Write(const std::string& name, std::string_view text) { Write(name, text.data(), text.size()); }
  // A seed writer whose writer refused an input it should make reports it here.
  void Fail(const std::string& what) {
    std::fprintf(stderr, "seed %s could not be made\n", what.c_str());
    failed_ = true;
  }

  bool Failed() const { return failed_ || count_ == 0; }

 private:
  std::filesystem::path path_;
  int count_ = 0;
  bool failed_ = false;
};

void WriteSeeds(SeedFolder& folder);

}  // namespace kovo::fuzz

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  std::error_code error;
  std::filesystem::create_directories(argv[1], error);
  kovo::fuzz::SeedFolder folder{std::filesystem::path(argv[1])};
  kovo::fuzz::WriteSeeds(folder);
  return folder.Failed() ? 1 : 0;
}
