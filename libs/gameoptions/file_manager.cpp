#include "libs/gameoptions/file_manager.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/stream/atomic_file_stream.h"

namespace gameoptions {

std::string FileManager::ReadFile(const std::string& path) {
  std::printf("FileManager::ReadFile Reading file: %s\n", path.c_str());
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::string();
  std::string text;
  char buffer[4096];
  size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
  std::fclose(file);
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

bool FileManager::SaveFile(const std::string& path, const std::string& text, std::string* reason) {
  std::printf("FileManager::SaveFile Saving file: %s\n", path.c_str());
  using kovo::stream::AtomicFileStream;
  auto fail = [&](const char* why) {
    std::printf("FileManager::SaveFile %s: %s\n", why, path.c_str());
    if (reason != nullptr) *reason = std::string(why) + ": " + path;
    return false;
  };
  if (text.size() > UINT32_MAX) return fail("text too large");
  AtomicFileStream stream(kovo::String(path.c_str()), AtomicFileStream::kModeWrite, AtomicFileStream::kPathAsGiven);
  if (stream.Open() == 0) return fail("cannot open for writing");
  if (!text.empty() && stream.Write(text.data(), static_cast<uint32_t>(text.size())) < 0) {
    stream.Discard();
    return fail("out of memory");
  }
  stream.Close();
  if (stream.HasFailed()) return fail("cannot commit");
  return true;
}

bool FileManager::FileExists(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  const bool exists = file != nullptr;
  if (file != nullptr) std::fclose(file);
  std::printf(exists ? "File exists: %s\n" : "File does not exist: %s\n", path.c_str());
  return exists;
}

std::string GetGOCheatsPath() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') return std::string();
  const std::string documents = std::string(home) + "/Documents";
  struct stat info {};
  if (stat(documents.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return documents;
  return home;
}

std::string DocumentsFolder() {
  const std::string folder = GetGOCheatsPath();
  return folder.empty() ? std::string(".") : folder;
}

int DefaultAssertHandler(int& result, const char* expression, const char* message, const char* file, int line) {
  std::printf("%s(%d): Assert Failure: ", file != nullptr ? file : "", line);
  if (expression != nullptr) std::printf("'%s' ", expression);
  if (message != nullptr) std::printf("%s", message);
  std::printf("\n");
  result = 1;
  return 1;
}

namespace {
std::atomic<AssertHandler> gAssertHandler{&DefaultAssertHandler};
}

void SetAssertHandler(AssertHandler handler) { gAssertHandler.store(handler != nullptr ? handler : &DefaultAssertHandler); }

AssertHandler GetAssertHandler() { return gAssertHandler.load(); }

}  // namespace gameoptions
