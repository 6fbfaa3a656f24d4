// Fuzz target of the package readers: the input is mounted as a package file through the audio
// file system (the magic chooses the kind), then names are looked up and their members read. The
// input also mounts directly as each kind, with the hashed package's name and flag tables.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "libs/wux1.1/src/wux_archive.h"
#include "libs/wux1.1/src/wux_filesystem.h"
#include "libs/wux1.1/src/wux_memory.h"

namespace {

// A read-only back end over the fuzz input: every open gives a new cursor on the same bytes.
struct MemoryFile {
  int64_t offset = 0;
};
const uint8_t* g_data = nullptr;
int64_t g_size = 0;

int MemRead(void* destination, int itemSize, int itemCount, void* handle) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (!file) return -1;
  if (itemSize <= 0 || itemCount <= 0) return 0;
  const int64_t bytes = std::min<int64_t>(int64_t{itemSize} * itemCount, g_size - file->offset);
  if (bytes <= 0) return 0;
  std::memcpy(destination, g_data + file->offset, static_cast<size_t>(bytes));
  file->offset += bytes;
  return static_cast<int>(bytes / itemSize);
}
int MemWrite(const void*, int, int, void*) { return -1; }
int MemSeek(void* handle, int offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  int64_t target = whence == 0 ? offset : whence == 1 ? file->offset + offset : g_size + offset;
  if (target < 0 || target > g_size) return -1;
  file->offset = target;
  return 0;
}
int MemTell(void* handle) { return static_cast<int>(static_cast<MemoryFile*>(handle)->offset); }
void* MemOpen(const char* path, int) { return std::strcmp(path, "fuzz.pak") == 0 ? new MemoryFile : nullptr; }
int MemClose(void* handle) {
  delete static_cast<MemoryFile*>(handle);
  return 0;
}
constexpr wux::FileHooks kMemoryHooks{&MemRead, &MemWrite, &MemSeek, &MemTell, &MemOpen, &MemClose};

const char* const kNames[] = {"a.wav", "b.wav", "c.wav", "Music/Theme.OGG", "theme.ogg", "x", ""};

void ReadMembers(wux::FileSystemInterface& fs) {
  for (const char* name : kNames) {
    wux::FileInterface* file = fs.OpenFile(name, 6);
    if (!file) continue;
    char buffer[256];
    while (file->Read(buffer, 1, sizeof(buffer)) > 0) {
    }
    file->Seek(-1, 2);
    file->Seek(1, 1);
    fs.CloseFile(file);
  }
}

void FindAll(wux::Archive& archive) {
  for (const char* name : kNames) {
    int32_t offset = 0;
    int32_t size = 0;
    archive.Find(name, &offset, &size);
  }
  archive.GetCount();
  archive.GetFilePath();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  g_data = data;
  g_size = static_cast<int64_t>(size);
  {
    wux::FileSystemInterface fs(kMemoryHooks);
    if (fs.AddArchive("fuzz.pak", true, true, true) == 0) ReadMembers(fs);
    if (size > 16 && fs.AddArchiveRange("fuzz.pak", 8, static_cast<int32_t>(size - 16), false, false, false, "r") == 0) {
      ReadMembers(fs);
    }
  }
  const wux::FileRange range{true, 3, static_cast<int32_t>(size / 2)};
  for (int kind = 0; kind < 3; ++kind) {
    wux::FileInterface* file = wux::OpenRangeFile(kMemoryHooks, "fuzz.pak", 6, 0, static_cast<int32_t>(size));
    if (!file) return 0;
    std::unique_ptr<wux::Archive> archive;
    if (kind == 0) archive = std::make_unique<wux::ZipArchive>(*file, range, true, false, "z");
    if (kind == 1) archive = std::make_unique<wux::HashedArchive>(*file, range, true, true, true, "h");
    if (kind == 2) archive = std::make_unique<wux::HashedArchive>(*file, wux::FileRange{}, false, true, false, "h");
    wux::HostDelete(file);
    FindAll(*archive);
    if (auto* hashed = dynamic_cast<wux::HashedArchive*>(archive.get())) {
      for (uint32_t i = 0; i < 4; ++i) hashed->GetEntryName(i);
    }
  }
  return 0;
}
