/*
 * Drives the process-wide stream manager against folders, zip packages and an archive file made on
 * disk, and ends with cases for two factories used without the manager. The fixture destroys the
 * manager around each of its cases, so mounts and packages from one cannot answer lookups in the
 * next. Two ways of searching are told apart: Open and Exists go through mounts, while
 * OpenInPackages and ExistsInPackages go through added packages. Streams come back as raw pointers
 * and go to TakeAll, which yields the bytes and can report success through a flag.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/stream/dir_stream_factory.h"
#include "engine/stream/lib_stream_factory.h"
#include "engine/stream/stream_mgr.h"
#include "engine/stream/tests/package_test_util.h"
#include "engine/stream/zip_file_system.h"
#include "engine/stream/zip_stream_factory.h"

namespace kovo::stream {
namespace {

using testing::Bytes;
using testing::MakeContent;
using testing::TakeAll;
using testing::TempFolder;
using testing::ToBytes;

// Each test works on a fresh manager.
class StreamMgrTest : public ::testing::Test {
 protected:
  void SetUp() override { StreamMgr::DestroyInstance(); }
  void TearDown() override { StreamMgr::DestroyInstance(); }
  // Fetched anew on each use, because a case may destroy the manager midway, as
  // ReadsEveryEntryThroughTheManager does; a reference kept across that would dangle.
  static StreamMgr& Mgr() { return StreamMgr::GetInstance(); }
  static String S(const std::string& text) { return String(text.c_str()); }
};

TEST_F(StreamMgrTest, MountChoosesTheFactoryByPathKind) {
  TempFolder folder;
  folder.Write("data/a.txt", "a");
  folder.Write("src/b.txt", "b");
  // Zipping from inside src puts b.txt at the package root, where the zip mount can find it. The
  // .bak copy holds the same bytes, so the choice of factory cannot rest on the name ending in
  // .zip.
  ASSERT_TRUE(folder.Shell("cd src && zip -q ../pack.zip b.txt && cp ../pack.zip ../pack.zip.bak"));
  ASSERT_TRUE(LibArchiveWriter().WriteFile(S(folder / "empty.lib")));

  // A dynamic_cast of null is null, so each of these checks fails both when the mount is refused
  // and when a factory of another kind is made.
  EXPECT_NE(dynamic_cast<DirStreamFactory*>(Mgr().Mount(S(folder / "data"), "").get()), nullptr);
  EXPECT_NE(dynamic_cast<DirStreamFactory*>(Mgr().Mount(S(folder / "data/"), "").get()), nullptr);
  EXPECT_NE(dynamic_cast<ZipStreamFactory*>(Mgr().Mount(S(folder / "pack.zip"), "").get()), nullptr);
  EXPECT_NE(dynamic_cast<ZipStreamFactory*>(Mgr().Mount(S(folder / "pack.zip.bak"), "").get()), nullptr);
  EXPECT_NE(dynamic_cast<LibStreamFactory*>(Mgr().Mount(S(folder / "empty.lib"), "").get()), nullptr);
  EXPECT_EQ(Mgr().Mount(S(folder / "missing"), ""), nullptr);
  EXPECT_EQ(Mgr().Mount("", ""), nullptr);
  EXPECT_EQ(Mgr().Mount("host://folder", ""), nullptr);  // no remote cache installed
  EXPECT_EQ(Mgr().Mount(S(std::string(2000, 'a')), ""), nullptr);

  // The path comes back with the trailing slash it was given, although the same folder was also
  // mounted without one.
  std::shared_ptr<IStreamFactory> withSlash = Mgr().Mount(S(folder / "data/"), "");
  EXPECT_EQ(withSlash->GetPath().ToStdString(), folder / "data/");
  // The upper-case request finds the lower-case file. The next lookup can be met only by the zip
  // mounts, since data holds no b.txt, so the search goes on past a mount that lacks the name.
  EXPECT_EQ(TakeAll(Mgr().Open("A.TXT")), ToBytes("a"));
  EXPECT_EQ(TakeAll(Mgr().Open("b.txt")), ToBytes("b"));
}

TEST_F(StreamMgrTest, FrontMountsWinAndUnmountRemovesOne) {
  TempFolder folder;
  folder.Write("one/same.txt", "one");
  folder.Write("two/same.txt", "two");
  std::shared_ptr<IStreamFactory> one = Mgr().Mount(S(folder / "one"), "");
  EXPECT_EQ(TakeAll(Mgr().Open("same.txt")), ToBytes("one"));
  std::shared_ptr<IStreamFactory> two = Mgr().MountFront(S(folder / "two"), "");
  EXPECT_EQ(TakeAll(Mgr().Open("same.txt")), ToBytes("two"));
  // The same name in two mounts is listed twice: List does not merge duplicates, even though Open
  // serves just the front one.
  EXPECT_EQ(Mgr().List("txt").size(), 2u);
  // The result tells whether a mount was removed: true the first time, false on the repeat, and
  // false for a factory that was never mounted.
  EXPECT_TRUE(Mgr().Unmount(two));
  EXPECT_FALSE(Mgr().Unmount(two));
  EXPECT_FALSE(Mgr().Unmount(std::make_shared<DirStreamFactory>(S(folder / "two"), "")));
  EXPECT_EQ(TakeAll(Mgr().Open("same.txt")), ToBytes("one"));
  EXPECT_EQ(Mgr().Open("unknown.txt"), nullptr);
  EXPECT_FALSE(Mgr().Exists("unknown.txt"));
  Mgr().UnmountAll();
  EXPECT_EQ(Mgr().Open("same.txt"), nullptr);
}

TEST_F(StreamMgrTest, RescanFindsNewFilesAndKeepsRemovedNames) {
  TempFolder folder;
  folder.Write("data/old.txt", "old");
  Mgr().Mount(S(folder / "data"), "");
  folder.Write("data/new.txt", "new");
  // The file was written after the mount took its index, and a lookup does not look at the disk
  // again by itself.
  EXPECT_FALSE(Mgr().Exists("new.txt"));
  ASSERT_TRUE(folder.Shell("rm data/old.txt"));
  Mgr().RescanAll();
  EXPECT_EQ(TakeAll(Mgr().Open("new.txt")), ToBytes("new"));
  // A rescan adds names but does not drop them, so Exists can still be true for a deleted file.
  // Callers must be ready for the open or read to fail.
  EXPECT_TRUE(Mgr().Exists("old.txt"));
  // Starts as true, so the check below passes only if TakeAll cleared it.
  bool ok = true;
  TakeAll(Mgr().Open("old.txt"), &ok);
  EXPECT_FALSE(ok);
}

TEST_F(StreamMgrTest, PackagesAreSearchedByBareName) {
  TempFolder folder;
  folder.Write("src/textures/a.png", "png bytes");
  folder.Write("src/levels/deep/level.bin", MakeContent(1, 40000));
  folder.Write("src/levels/inner.kpk", "");
  folder.Write("src/nested.zip", "not opened");
  ASSERT_TRUE(folder.Shell("cd src && zip -q -r -9 ../pack.zip ."));
  auto package = std::make_shared<ZipFileSystem>(S(folder / "pack.zip"));
  Mgr().AddPackage(package);
  // Adding the same package a second time must leave the lookups below working.
  Mgr().AddPackage(package);

  // Package search takes a bare file name and finds it at any depth: level.bin lies two folders
  // down. A name with a folder in front, or the name of a folder, finds nothing.
  EXPECT_EQ(TakeAll(Mgr().OpenInPackages("A.PNG")), ToBytes("png bytes"));
  EXPECT_EQ(TakeAll(Mgr().OpenInPackages("level.bin")), MakeContent(1, 40000));
  EXPECT_EQ(Mgr().OpenInPackages("textures/a.png"), nullptr);
  EXPECT_EQ(Mgr().OpenInPackages("textures"), nullptr);
  EXPECT_TRUE(Mgr().ExistsInPackages("level.bin"));
  EXPECT_FALSE(Mgr().ExistsInPackages("levels"));
  EXPECT_EQ(Mgr().Open("a.png"), nullptr);  // nothing mounted

  // MountIn goes by what the path names inside the package: a folder with or without a trailing
  // slash, "." for the root, or a .kpk entry, which gets a library factory even when empty. A
  // nested .zip and a missing path give null.
  ASSERT_NE(Mgr().MountIn(package, "textures", ""), nullptr);
  ASSERT_NE(Mgr().MountIn(package, "levels/deep/", ""), nullptr);
  EXPECT_NE(Mgr().MountIn(package, ".", ""), nullptr);
  EXPECT_EQ(Mgr().MountIn(package, "nested.zip", ""), nullptr);
  EXPECT_NE(dynamic_cast<LibStreamFactory*>(Mgr().MountIn(package, "levels/inner.kpk", "").get()), nullptr);
  EXPECT_EQ(Mgr().MountIn(package, "missing", ""), nullptr);
  EXPECT_EQ(TakeAll(Mgr().Open("a.png")), ToBytes("png bytes"));
  EXPECT_EQ(TakeAll(Mgr().Open("LEVEL.BIN")), MakeContent(1, 40000));
  // Folder deep is a child of levels. Neither the mounted root nor the mounted levels/deep has it
  // as a direct child, so the name is unknown.
  EXPECT_TRUE(Mgr().Exists("deep") == false);

  // This drops the mounts but keeps the added packages, so the bare-name search still answers
  // afterwards.
  Mgr().UnmountAll();
  EXPECT_EQ(Mgr().Open("a.png"), nullptr);
  EXPECT_EQ(TakeAll(Mgr().OpenInPackages("a.png")), ToBytes("png bytes"));
}

// Every entry of zip-made packages read through the manager, from a folder mount and from the package.
TEST_F(StreamMgrTest, ReadsEveryEntryThroughTheManager) {
  TempFolder folder;
  std::vector<std::pair<std::string, Bytes>> files;
  for (uint32_t i = 0; i < 12; ++i) {
    // File 4, for instance, becomes set1/file4.dat with 1000 + 4 * 3000 = 13000 bytes. The number
    // in each name keeps bare names unique across the three folders, which the lookup by bare name
    // below depends on.
    files.emplace_back("set" + std::to_string(i % 3) + "/file" + std::to_string(i) + ".dat", MakeContent(i, 1000 + i * 3000));
  }
  for (const auto& [name, bytes] : files) folder.Write("src/" + name, bytes);
  for (const char* level : {"-0", "-9"}) {
    SCOPED_TRACE(level);
    // The old package is removed first because zip would otherwise update it in place, and entries
    // could keep the storage method of the previous pass (-0 stores, -9 deflates).
    ASSERT_TRUE(folder.Shell(std::string("rm -f p.zip && cd src && zip -q -r ") + level + " ../p.zip ."));
    // Without this the mounts of the previous pass would still be there and could answer for the
    // new package.
    StreamMgr::DestroyInstance();
    auto package = std::make_shared<ZipFileSystem>(S(folder / "p.zip"));
    for (int set = 0; set < 3; ++set) {
      ASSERT_NE(Mgr().MountIn(package, S("set" + std::to_string(set)), ""), nullptr);
    }
    for (const auto& [name, bytes] : files) {
      const std::string bare = name.substr(name.find('/') + 1);
      EXPECT_EQ(TakeAll(Mgr().Open(S(bare))), bytes) << name;
    }
  }
}

TEST_F(StreamMgrTest, SearchesWhilePackagesAreAdded) {
  TempFolder folder;
  constexpr int kPackages = 12;
  for (int i = 0; i < kPackages; ++i) {
    folder.Write("src" + std::to_string(i) + "/dir/file" + std::to_string(i) + ".txt", "content " + std::to_string(i));
    ASSERT_TRUE(folder.Shell("cd src" + std::to_string(i) + " && zip -q -r ../p" + std::to_string(i) + ".zip ."));
  }
  folder.Write("data/always.txt", "always");
  // Mounted before the loaders start, so always.txt must be found on every pass while the mount
  // list grows behind it. This call also brings the manager into being before several threads ask
  // for it.
  Mgr().Mount(S(folder / "data"), "");

  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> loaders;
  for (int t = 0; t < 4; ++t) {
    loaders.emplace_back([&, t] {
      while (!done.load()) {
        for (int i = 0; i < kPackages; ++i) {
          const String name = S("file" + std::to_string(i) + ".txt");
          // A null stream is no error here, as the package may not have been added yet; only wrong
          // content counts. The two lookups may also disagree for a moment, since AddPackage runs
          // before MountIn.
          if (IStream* stream = Mgr().OpenInPackages(name)) {
            if (TakeAll(stream) != ToBytes("content " + std::to_string(i))) ++wrong;
          }
          if (IStream* stream = Mgr().Open(name)) {
            if (TakeAll(stream) != ToBytes("content " + std::to_string(i))) ++wrong;
          }
        }
        if (TakeAll(Mgr().Open("always.txt")) != ToBytes("always")) ++wrong;
        (void)t;
      }
    });
  }
  for (int i = 0; i < kPackages; ++i) {
    auto package = std::make_shared<ZipFileSystem>(S(folder / ("p" + std::to_string(i) + ".zip")));
    Mgr().AddPackage(package);
    Mgr().MountIn(package, "dir", "");
  }
  // Set after the last package is in, and followed by the joins, because the loaders use locals
  // captured by reference and would otherwise loop forever.
  done = true;
  for (std::thread& loader : loaders) loader.join();
  EXPECT_EQ(wrong.load(), 0);
  for (int i = 0; i < kPackages; ++i) EXPECT_TRUE(Mgr().ExistsInPackages(S("file" + std::to_string(i) + ".txt")));
}

TEST(DirStreamFactory, IndexesFilesOfOneFolder) {
  TempFolder folder;
  folder.Write("data/a.PNG", "upper");
  folder.Write("data/b.png", "lower");
  folder.Write("data/png", "no dot");
  folder.Write("data/c.xpng", "other");
  folder.Write("data/sub/inner.png", "inner");
  DirStreamFactory factory(String((folder / "data").c_str()), String());
  EXPECT_EQ(std::string(factory.GetPattern().c_str()), "*");
  // Counted are a.PNG, b.png, png and c.xpng; the subfolder and its content are left out. The
  // pattern "png" matches the whole extension in any case, so it lists two of them, passing over
  // the undotted png and c.xpng.
  EXPECT_EQ(factory.GetCount(), 4u);
  EXPECT_EQ(factory.List("png").size(), 2u);
  EXPECT_EQ(factory.List("*").size(), 4u);
  EXPECT_FALSE(factory.Exists("inner.png"));
  EXPECT_EQ(TakeAll(factory.CreateStream("B.PNG")), ToBytes("lower"));
  // Listed, but the lower-cased file name does not exist on a case-sensitive file system.
  EXPECT_TRUE(factory.Exists("a.png"));
  bool ok = true;
  TakeAll(factory.CreateStream("a.png"), &ok);
  EXPECT_FALSE(ok);
}

TEST(FileSystemDirStreamFactory, ServesOneFolderOfAPackage) {
  TempFolder folder;
  folder.Write("src/maps/level.bin", "level");
  folder.Write("src/maps/sub/x.txt", "x");
  folder.Write("src/maps/readme", "readme");
  ASSERT_TRUE(folder.Shell("cd src && zip -q -r ../p.zip ."));
  auto package = std::make_shared<ZipFileSystem>(String((folder / "p.zip").c_str()));
  FileSystemDirStreamFactory maps(package, "maps/", String());
  EXPECT_EQ(std::string(maps.GetPath().c_str()), "maps");
  // Unlike the disk folder factory, this one counts child folders: level.bin, sub and readme make
  // three. So Exists is true for sub, yet no stream can be made from it.
  EXPECT_EQ(maps.GetCount(), 3u);
  EXPECT_TRUE(maps.Exists("SUB"));
  EXPECT_EQ(maps.CreateStream("sub"), nullptr);
  EXPECT_EQ(TakeAll(maps.CreateStream("Level.bin")), ToBytes("level"));
  EXPECT_EQ(maps.List("bin").size(), 1u);
  EXPECT_EQ(maps.List("readme").size(), 1u);  // a name without "." is compared whole
  // A path that names a file, or a null package, gives a factory that serves nothing instead of
  // failing in the constructor.
  FileSystemDirStreamFactory onFile(package, "maps/level.bin", String());
  EXPECT_EQ(onFile.GetCount(), 0u);
  EXPECT_FALSE(onFile.Exists("level.bin"));
  FileSystemDirStreamFactory noPackage(nullptr, "maps", String());
  EXPECT_EQ(noPackage.CreateStream("level.bin"), nullptr);
}

}  // namespace
}  // namespace kovo::stream
