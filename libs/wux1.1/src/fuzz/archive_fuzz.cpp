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
#include "libs/wux1.1/src/fuzz/memory_hooks.h"

namespace {

using wux::fuzz::kMemoryHooks;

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
  wux::fuzz::SetInput(data, size);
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
