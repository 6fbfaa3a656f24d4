/*
 * Makes a uniquely named folder under the system's temporary directory for the object's lifetime,
 * with binary helpers that write and read files by name inside it.
 */
#pragma once

// A private temporary folder for a test's fixtures, removed with its contents afterwards.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace flinta::testing {

class TempFolder {
 public:
  TempFolder() {
    // mkdtemp overwrites the six X's in this very string, so they must come last and the buffer
    // must be writable.
    std::string pattern = (std::filesystem::temp_directory_path() / "flinta-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempFolder() {
    // With an error_code, remove_all reports a failed removal here instead of throwing it out of
    // the destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(*this / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<uint8_t> read(const std::string& name) const {
    std::ifstream in(*this / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
};

}  // namespace flinta::testing
