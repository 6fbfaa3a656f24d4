#include "libs/zksociallib_development/vk_photo_upload.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "libs/zksociallib_development/vk_zk_social_lib.h"
#include "host/system_info.h"

namespace sociallib {

namespace {

bool StartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

std::vector<std::string> AllowedFolders() {
  std::vector<std::string> folders = GetVKSettings().photoFolders;
  if (folders.empty()) {
    folders.push_back(kovo::platform::GetDocumentsPath());
    folders.push_back(kovo::platform::GetCachesPath());
  }
  for (std::string& folder : folders) {
    if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  }
  return folders;
}

}  // namespace

std::string VKPhotoPath(const std::string& location) {
  std::string path = StartsWith(location, "file://") ? location.substr(7) : location;
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return "";
  // No segment may climb out of the folder.
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return "";
    start = end + 1;
  }
  // A link inside a folder may point outside it: the resolved path is what counts.
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return "";
  const std::string real = resolved;
  for (const std::string& folder : AllowedFolders()) {
    char folderResolved[PATH_MAX];
    if (folder.size() <= 1 || realpath(folder.c_str(), folderResolved) == nullptr) continue;
    std::string base = folderResolved;
    if (base.back() != '/') base.push_back('/');
    if (base.size() > 1 && StartsWith(real, base) && real.size() > base.size()) return real;
  }
  return "";
}

const char* BuildVKPhotoUpload(const std::string& location, const std::string& uploadUrl, std::string* body) {
  body->clear();
  if (!StartsWith(uploadUrl, "https://")) return "VKUser::PostPhotoToServer : the upload address is not https";
  const std::string path = VKPhotoPath(location);
  if (path.empty()) return "VKUser::PostPhotoToServer : the photo is not in the documents or caches folder";
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return "VKUser::PostPhotoToServer : the photo cannot be read";
  }
  if (static_cast<uint64_t>(info.st_size) > GetVKSettings().maxPhotoBytes) {
    return "VKUser::PostPhotoToServer : the photo is larger than the upload limit";
  }
  const std::string boundary = kVKMultipartBoundary;
  *body = "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"photo\"; filename=\"photo.jpg\"\r\n" +
          "Content-Type: image/jpg\r\n\r\n";
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    body->clear();
    return "VKUser::PostPhotoToServer : the photo cannot be read";
  }
  const size_t head = body->size();
  body->resize(head + static_cast<size_t>(info.st_size));
  const size_t read = std::fread(body->data() + head, 1, static_cast<size_t>(info.st_size), file);
  std::fclose(file);
  if (read != static_cast<size_t>(info.st_size)) {
    body->clear();
    return "VKUser::PostPhotoToServer : the photo cannot be read";
  }
  *body += "\r\n--" + boundary + "--\r\n";
  return nullptr;
}

}  // namespace sociallib
