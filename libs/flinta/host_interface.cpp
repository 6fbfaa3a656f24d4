/*
 * Supplies the behaviour a host gets when it overrides nothing, and keeps the one pointer through
 * which the player reaches that host.
 */
#include "libs/flinta/host_interface.h"

namespace flinta {
namespace {

HostInterface* g_host = nullptr;

}  // namespace

void HostInterface::log(int, const char*) {}

void HostInterface::refusedFile(const char* path, const char* why) {
  logError("flinta: %s %s\n", path != nullptr ? path : "", why != nullptr ? why : "");
}

String HostInterface::mapMovieFileName(const char* name) { return String(name); }

String HostInterface::fullPath(const char* folder, const char* name) { return defaultFullPath(folder, name); }

uintptr_t HostInterface::exportedBitmap(const char*, ExportedTexture*) { return 0; }

void setHostInterface(HostInterface* host) { g_host = host; }

HostInterface* hostInterface() { return g_host; }

String defaultFullPath(const char* folder, const char* name) {
  if (!name) return String();
  // An empty name stops before name[1] is read. "/x" and "c:x" come back unchanged; "a" in folder
  // "d/" gives "d/a", no separator being added.
  if (name[0] == '/' || (name[0] != '\0' && name[1] == ':')) return String(name);
  String path(folder);
  path += name;
  return path;
}

}  // namespace flinta
