/*
 * Builds the full path afresh on each call that takes a file name and hands it to the C library,
 * so a changed base path takes effect at once.
 */
#include "libs/ostrum/source/documents_folder_provider.h"

#include <sys/stat.h>

#include "host/system_info.h"

namespace ostrum {

std::string DocumentsFileHelper::GetBasePath() {
  const char* path = kovo::platform::GetDocumentsPath();
  // Null becomes an empty string. The size test below keeps back() off an empty string and leaves
  // a lone "/" whole, while "/data//" becomes "/data".
  std::string folder = path != nullptr ? path : "";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

int DocumentsFileHelper::RemoveFile(const std::string& name) {
  return std::remove(GetFullPath(name).c_str()) == 0 ? 0 : -1;
}

FILE* DocumentsFileHelper::OpenFile(const std::string& name, const std::string& mode) {
  return std::fopen(GetFullPath(name).c_str(), mode.c_str());
}

// fclose must not be given null, so null answers -1 here.
int DocumentsFileHelper::CloseFile(FILE* file) { return file != nullptr ? std::fclose(file) : -1; }

int DocumentsFileHelper::GetFileSize(const std::string& name, int64_t& size) {
  struct stat status {};
  const int result = stat(GetFullPath(name).c_str(), &status);
  if (result != 0) return -1;
  size = static_cast<int64_t>(status.st_size);
  return 0;
}

}  // namespace ostrum
