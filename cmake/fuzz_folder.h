#pragma once

// For fuzz targets whose readers take a file: a folder of the run's own for the inputs they write.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace kovo::fuzz {

// A folder made from a mkdtemp pattern ("/tmp/name_XXXXXX") and removed with everything in it when
// the run ends: hold it as a function-local static, and libFuzzer's exit() (or the end of the seed
// driver's main) destroys it. Made before anything is written into it, it goes after the statics
// made later, among them the background file writer, which lands what still waits first.
class RunFolder {
 public:
  explicit RunFolder(std::string pattern) : path_(std::move(pattern)) {
    if (mkdtemp(path_.data()) != nullptr) {
      made_ = true;
    } else {
      path_ = "/tmp";
    }
  }
  ~RunFolder() {
    // A forked child that exits leaves the folder to the process that made it.
    if (!made_ || getpid() != owner_) return;
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  // The folder without a trailing '/'; "/tmp" itself when none could be made (never removed).
  const std::string& Path() const { return path_; }
  bool IsMade() const { return made_; }

 private:
  std::string path_;
  bool made_ = false;
  pid_t owner_ = getpid();
};

}  // namespace kovo::fuzz
