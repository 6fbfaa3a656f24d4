// A ".metadata" companion as the cache reads it: the bytes written as a file beside a data file,
// then read back through the runner's reader, and the text parsed directly.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cmake/fuzz_folder.h"
#include "social_framework/cache_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const kovo::fuzz::RunFolder made("/tmp/sf-metadata-fuzz-XXXXXX");
  const std::string& folder = made.Path();
  const std::string text(reinterpret_cast<const char*>(data), size);
  socialframework::ParseMetadataEtag(text);
  const std::string dataPath = folder + "/entry";
  if (FILE* file = std::fopen((dataPath + socialframework::kMetadataSuffix).c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  socialframework::ReadCacheEtag(dataPath);
  return 0;
}
