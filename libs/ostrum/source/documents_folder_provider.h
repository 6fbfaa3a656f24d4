#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The application's documents folder, where the client keeps its cached configuration files, and
// the file operations of the configuration service relative to it. No state: any thread may ask.
namespace ostrum {

class DocumentsFileHelper {
 public:
  virtual ~DocumentsFileHelper() = default;
  // The folder in UTF-8 without a trailing "/"; empty when the platform gives none.
  virtual std::string GetBasePath();
  std::string GetDocumentsFolder() { return GetBasePath(); }

  // Base path, "/" and the name, not normalised.
  std::string GetFullPath(const std::string& name) { return GetBasePath() + "/" + name; }
  // 0, or -1 when the file cannot be removed.
  int RemoveFile(const std::string& name);
  // Null when the file cannot be opened.
  FILE* OpenFile(const std::string& name, const std::string& mode);
  int CloseFile(FILE* file);
  // 0 and the size, or -1 with the size untouched.
  int GetFileSize(const std::string& name, int64_t& size);
};

using DocumentsFolderProvider = DocumentsFileHelper;

}  // namespace ostrum
