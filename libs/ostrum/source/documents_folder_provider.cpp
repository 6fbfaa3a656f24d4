#include "libs/ostrum/source/documents_folder_provider.h"

#include "source/platform/host/system_info.h"

namespace ostrum {

std::string DocumentsFolderProvider::GetDocumentsFolder() {
  const char* path = kovo::platform::GetDocumentsPath();
  std::string folder = path != nullptr ? path : "";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace ostrum
