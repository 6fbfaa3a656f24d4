// Reads every file of a generated 50 MB tree: through the stream manager from folder mounts and
// from a zip package, with plain read(2), and with minizip's unzip API on the same package.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <unzip.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/stream/stream_mgr.h"
#include "engine/stream/zip_file_system.h"

namespace {

constexpr int kFolders = 5;
constexpr int kFilesPerFolder = 40;
constexpr size_t kFileSize = 256 * 1024;  // 5 x 40 x 256 KiB = 50 MiB

struct Tree {
  std::string root;                // temporary folder
  std::vector<std::string> names;  // bare file names, unique over the tree
  std::vector<std::string> paths;  // full paths on disk
  uint64_t totalBytes = 0;

  Tree() {
    // mkdtemp replaces the X's in place and returns the same pointer, so the pattern has to be a
    // writable array and not a string literal.
    char pattern[] = "/tmp/kovo-stream-bench-XXXXXX";
    root = mkdtemp(pattern);
    // The seed is fixed and the state runs on from file to file, so the tree holds the same bytes
    // on every run while its files differ from one another.
    uint32_t state = 12345;
    std::vector<char> bytes(kFileSize);
    for (int f = 0; f < kFolders; ++f) {
      const std::string folder = root + "/tree/set" + std::to_string(f);
      std::system(("mkdir -p '" + folder + "'").c_str());
      for (int i = 0; i < kFilesPerFolder; ++i) {
        // Text-like bytes that deflate about as well as game data does.
        for (char& c : bytes) {
          state = state * 1103515245u + 12345u;
          // The alphabet has 37 characters, so the remainder 0 to 36 never picks the terminating
          // zero. Repeated letters weight the result: 'a' fills four of the 37 places and 'c' one.
          // The shift drops the low bits, which repeat quickly in a generator of this kind.
          c = "aaaabbcdefghijklmnopqrstuvwxyz  \n0123"[(state >> 16) % 37];
        }
        // The folder number is part of the name, as in f2_7.dat, because the manager benchmarks
        // mount all five folders at the same place and open files by bare name.
        const std::string name = "f" + std::to_string(f) + "_" + std::to_string(i) + ".dat";
        // The temporary ofstream closes at the end of this statement, so the file is complete on
        // disk before zip runs.
        std::ofstream(folder + "/" + name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        names.push_back(name);
        paths.push_back(folder + "/" + name);
        totalBytes += bytes.size();
      }
    }
    // Running zip inside tree/ stores entries such as set0/f0_0.dat without the temporary root.
    // BM_ManagerFromZipPackage mounts set0 to set4 by these names.
    std::system(("cd '" + root + "/tree' && zip -q -r -6 ../tree.zip .").c_str());
  }
  ~Tree() { std::system(("rm -rf '" + root + "'").c_str()); }

  std::string Folder(int f) const { return root + "/tree/set" + std::to_string(f); }
  std::string Package() const { return root + "/tree.zip"; }
};

// The tree is built on the first call and removed at normal program exit. The benchmarks call this
// before their timing loops, so generating and zipping the files is not measured.
const Tree& GetTree() {
  static Tree tree;
  return tree;
}

// Returns the bytes actually read. A name that gives no stream, or a stream that does not open,
// adds nothing. The buffer only grows, so passing the same one for every pass keeps allocation out
// of all but the first reads.
uint64_t ReadThroughManager(const Tree& tree, std::vector<uint8_t>& buffer) {
  kovo::stream::StreamMgr& manager = kovo::stream::StreamMgr::GetInstance();
  uint64_t bytes = 0;
  for (const std::string& name : tree.names) {
    kovo::stream::IStream* stream = manager.Open(kovo::String(name.c_str()));
    if (stream == nullptr) continue;
    stream->Open();
    if (stream->IsOpen()) {
      const uint32_t size = stream->GetSize();
      if (buffer.size() < size) buffer.resize(size);
      const int32_t got = stream->Read(buffer.data(), size);
      if (got > 0) bytes += static_cast<uint64_t>(got);
      stream->Close();
    }
    // The caller owns the stream from Open, so it is deleted here whether or not it could be
    // opened.
    delete stream;
  }
  return bytes;
}

void BM_ManagerFromFolders(benchmark::State& state) {
  const Tree& tree = GetTree();
  // Start from a new manager, so that mounts left by another benchmark cannot answer the lookups.
  kovo::stream::StreamMgr::DestroyInstance();
  for (int f = 0; f < kFolders; ++f) kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(tree.Folder(f).c_str()), "");
  std::vector<uint8_t> buffer;
  uint64_t bytes = 0;
  for (auto _ : state) bytes += ReadThroughManager(tree, buffer);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  kovo::stream::StreamMgr::DestroyInstance();
}
BENCHMARK(BM_ManagerFromFolders)->Unit(benchmark::kMillisecond);

void BM_ManagerFromZipPackage(benchmark::State& state) {
  const Tree& tree = GetTree();
  kovo::stream::StreamMgr::DestroyInstance();
  // The package object is made once, outside the timing loop, whereas BM_MinizipUnzip opens and
  // closes the archive in every iteration.
  auto package = std::make_shared<kovo::stream::ZipFileSystem>(kovo::String(tree.Package().c_str()));
  kovo::stream::StreamMgr& manager = kovo::stream::StreamMgr::GetInstance();
  manager.AddPackage(package);
  for (int f = 0; f < kFolders; ++f) manager.MountIn(package, kovo::String(("set" + std::to_string(f)).c_str()), "");
  std::vector<uint8_t> buffer;
  uint64_t bytes = 0;
  for (auto _ : state) bytes += ReadThroughManager(tree, buffer);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  kovo::stream::StreamMgr::DestroyInstance();
}
BENCHMARK(BM_ManagerFromZipPackage)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& state) {
  const Tree& tree = GetTree();
  std::vector<uint8_t> buffer(kFileSize);
  uint64_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& path : tree.paths) {
      const int fd = open(path.c_str(), O_RDONLY);
      if (fd < 0) continue;
      // The buffer holds a whole file, so normally the first read returns 262144 bytes and the
      // second returns 0, which ends the loop. An error returns -1 and ends it too.
      ssize_t got;
      while ((got = read(fd, buffer.data(), buffer.size())) > 0) bytes += static_cast<uint64_t>(got);
      close(fd);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

void BM_MinizipUnzip(benchmark::State& state) {
  const Tree& tree = GetTree();
  std::vector<uint8_t> buffer(kFileSize);
  uint64_t bytes = 0;
  for (auto _ : state) {
    unzFile zip = unzOpen(tree.Package().c_str());
    if (zip == nullptr) {
      state.SkipWithError("minizip cannot open the package");
      return;
    }
    // zip -r also stores entries for the folders. They are visited here as well but yield no
    // bytes, so the total counts file contents only.
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
      if (unzOpenCurrentFile(zip) != UNZ_OK) continue;
      int got;
      while ((got = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
        bytes += static_cast<uint64_t>(got);
      }
      unzCloseCurrentFile(zip);
    }
    unzClose(zip);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_MinizipUnzip)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
