// Packages and folder mounts: the formats as written by our writers and by python3's zipfile, the
// name hash, range placement and poisoned packages.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <time.h>

#include "libs/wux1.1/src/tests/package_writer.h"
#include "libs/wux1.1/src/tests/test_dir.h"
#include "libs/wux1.1/src/wux_archive.h"
#include "libs/wux1.1/src/wux_filesystem.h"
#include "libs/wux1.1/src/wux_memory.h"

namespace wux {
namespace {

using testing::Bytes;
using testing::Member;
using testing::TestDir;
using testing::WriteFile;

std::string ReadMember(FileSystemInterface& fs, const std::string& name) {
  FileInterface* file = fs.OpenFile(name.c_str(), 6);
  if (!file) return "<none>";
  std::string out;
  char buffer[512];
  int got;
  while ((got = file->Read(buffer, 1, sizeof(buffer))) > 0) out.append(buffer, got);
  fs.CloseFile(file);
  return out;
}

// Opens a package file as the file system does and builds the archive kind it would.
template <typename ArchiveType, typename... Args>
std::unique_ptr<ArchiveType> Mount(const std::string& path, const FileRange& range, Args... args) {
  // An active range opens just that window of the file; otherwise the window is the whole file,
  // from 0 to its size on disk.
  FileInterface* file = range.active ? OpenRangeFile(GetPosixFileHooks(), path.c_str(), 6, range.offset, range.size)
                                     : OpenRangeFile(GetPosixFileHooks(), path.c_str(), 6, 0,
                                                     static_cast<int32_t>(std::filesystem::file_size(path)));
  if (!file) return nullptr;
  // The extra arguments go between the range and the path: two flags for a ZipArchive, three for a
  // HashedArchive. The file is released right after construction, so the lookups the tests make
  // later have to work from what the constructor read.
  auto archive = std::make_unique<ArchiveType>(*file, range, args..., path.c_str());
  HostDelete(file);
  return archive;
}

TEST(WuxNameHash, MurmurHash2VerificationValue) {
  // Keys of bytes 0..i-1 hashed with seed 256 - i, then their hashes hashed with seed 0.
  uint8_t key[256];
  uint8_t hashes[256 * 4];
  for (int i = 0; i < 256; ++i) {
    // key[i] is set before the call but lies just past the i bytes hashed, so it first counts in
    // the next round.
    key[i] = static_cast<uint8_t>(i);
    const uint32_t h = MurmurHash2(key, i, 256 - i);
    // The hashes are laid out low byte first whatever the host's byte order, since the final value
    // depends on it.
    for (int b = 0; b < 4; ++b) hashes[i * 4 + b] = static_cast<uint8_t>(h >> (8 * b));
  }
  // One constant covers every key length from 0 to 255, and with them all the tail lengths left
  // over after whole four-byte words.
  EXPECT_EQ(MurmurHash2(hashes, sizeof(hashes), 0), 0x27864C1Eu);
}

TEST(WuxNameHash, LowersAsciiOnlyWhateverTheLocale) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // The pairs probe the edges of A to Z. É and é in Latin-1, and also @ and the backquote, differ
  // by 0x20 just as A and a do, so lowering by that bit alone would wrongly merge them.
  const Case cases[] = {
      {"Music/Theme.OGG", "music/theme.ogg", true},
      {"ABCXYZ", "abcxyz", true},
      {"\xC9t\xE9", "\xE9t\xE9", false},  // Latin-1 capitals are not ASCII
      {"[\\]^_`", "[\\]^_`", true},
      {"@", "`", false},  // the neighbours of the capitals stay apart
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    uint32_t a1, a2, b1, b2;
    HashName(c.a, 1, 2, &a1, &a2);
    HashName(c.b, 1, 2, &b1, &b2);
    // A name is matched by two hashes with separate seeds; a difference in either one makes the
    // names different.
    EXPECT_EQ(a1 == b1 && a2 == b2, c.same);
  }
  uint32_t h1, h2;
  // Equal seeds must give equal halves. Each half is the plain MurmurHash2 of the lowered name
  // over its 9 characters, without the terminating zero.
  HashName("theme.ogg", 7, 7, &h1, &h2);
  EXPECT_EQ(h1, h2);
  EXPECT_EQ(h1, MurmurHash2("theme.ogg", 9, 7));
}

TEST(WuxPlacement, RangesClipAndShift) {
  struct Case {
    const char* why;
    FileRange range;
    uint32_t offset, size;
    bool ok;
    int32_t placedOffset, placedSize;
  };
  // In the first case 1000 + 480 gives 1480, and 500 - 480 leaves 20 of the 100 bytes. An offset
  // past the range is held at its end with size 0, which still succeeds. In the last two cases
  // 0x7FFFFF00 + 0xFF is the largest int32_t and is accepted, while one byte more is refused.
  const Case cases[] = {
      {"inside the range", {true, 1000, 500}, 480, 100, true, 1480, 20},
      {"beyond the range", {true, 1000, 500}, 600, 100, true, 1500, 0},
      {"no range", {}, 480, 100, true, 480, 100},
      {"an offset from 2^31", {}, 0x80000000u, 4, false, 0, 0},
      {"offset + size past 2^31", {}, 0x7FFFFFF0u, 0x20, false, 0, 0},
      {"a range near 2^31", {true, 0x7FFFFF00, 0xFF}, 0x80, 0x100, true, 0x7FFFFF80, 0x7F},
      {"a range ending at 2^31", {true, 0x7FFFFF00, 0x100}, 0x80, 0x100, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // No case expects -7, so a result that was never written fails the comparison.
    int32_t offset = -7, size = -7;
    EXPECT_EQ(PlaceInRange(c.range, c.offset, c.size, &offset, &size), c.ok);
    if (c.ok) {
      EXPECT_EQ(offset, c.placedOffset);
      EXPECT_EQ(size, c.placedSize);
    }
  }
}

TEST(WuxZipArchive, KeysAndMethods) {
  TestDir dir;
  const std::string path = dir / "p.zip";
  // The 8 after the third member's data is its compression method, deflate; the others are stored.
  // The first two members share a base name and differ in length, 5 and 6 bytes, so a size tells
  // which one was found.
  ASSERT_TRUE(WriteFile(path, testing::WriteZip({{"Sfx/A.wav", "first"}, {"music/a.wav", "second"},
                                                 {"deflated.ogg", "xxxx", 8}, {"Dir/Mixed.OGG", "mixed"}})));
  // With both flags on, names are lowered and cut to their base name, so four members share three
  // keys. With both off, names are kept as written.
  auto lowered = Mount<ZipArchive>(path, FileRange{}, true, true);
  ASSERT_TRUE(lowered && lowered->IsValid());
  EXPECT_EQ(lowered->GetCount(), 3);  // a.wav, deflated.ogg, mixed.ogg
  auto kept = Mount<ZipArchive>(path, FileRange{}, false, false);
  ASSERT_TRUE(kept && kept->IsValid());
  struct Case {
    const char* why;
    // The pointer is borrowed: lowered and kept own the archives and outlive the table.
    ZipArchive* archive;
    const char* name;
    bool found;
    int32_t size;
  };
  const Case cases[] = {
      {"two keys a.wav: the later entry holds it", lowered.get(), "a.wav", true, 6},
      {"the name's path is cut", lowered.get(), "elsewhere\\A.WAV", true, 6},
      {"a deflated member is listed but not found", lowered.get(), "deflated.ogg", false, 0},
      {"full names and case kept", kept.get(), "Dir/Mixed.OGG", true, 5},
      {"case kept: a lowered name misses", kept.get(), "dir/mixed.ogg", false, 0},
      {"paths kept: a base name misses", kept.get(), "Mixed.OGG", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    int32_t offset = 0, size = 0;
    EXPECT_EQ(c.archive->Find(c.name, &offset, &size), c.found);
    if (c.found) {
      EXPECT_EQ(size, c.size);
    }
  }
}

TEST(WuxZipArchive, NoHeaderNoTrailerMountsEmpty) {
  TestDir dir;
  ASSERT_TRUE(WriteFile(dir / "plain.bin", std::string("just some bytes, no package here")));
  auto archive = Mount<ZipArchive>(dir / "plain.bin", FileRange{}, true, true);
  ASSERT_TRUE(archive);
  // Bytes that hold no package still mount as a valid archive with no members, so IsValid alone
  // does not show that a package was found.
  EXPECT_TRUE(archive->IsValid());
  EXPECT_EQ(archive->GetCount(), 0);
}

TEST(WuxZipArchive, DirectoryBlockAndRanges) {
  TestDir dir;
  // The first member is 480 bytes long, so b.ogg starts at offset 480 of the package; the range
  // cases below rely on that.
  const Bytes package = testing::WriteZipDirectory({{"a.ogg", std::string(480, 'a')}, {"b.ogg", std::string(100, 'b')},
                                                    {"c.ogg", std::string(100, 'c')}});
  // A package stored inside a larger file, copied into place (gcc 12 warns wrongly about range
  // inserts that grow a vector).
  Bytes host(1000 + package.size() + 300, 't');
  // The bytes before the package are 'h' and those after it 't', letters no member contains, so a
  // misplaced read shows in the text compared.
  std::fill_n(host.begin(), 1000, 'h');
  std::copy(package.begin(), package.end(), host.begin() + 1000);
  ASSERT_TRUE(WriteFile(dir / "host.bin", host));
  FileSystemInterface fs(GetPosixFileHooks());
  // Member offsets count from the start of the package, so each read has to add the 1000 bytes in
  // front of it.
  ASSERT_EQ(fs.AddArchiveRange((dir / "host.bin").c_str(), 1000, static_cast<int32_t>(package.size()), true, true,
                               true, "inner"),
            0);
  EXPECT_EQ(ReadMember(fs, "a.ogg"), std::string(480, 'a'));
  EXPECT_EQ(ReadMember(fs, "b.ogg"), std::string(100, 'b'));
  EXPECT_EQ(ReadMember(fs, "c.ogg"), std::string(100, 'c'));

  // A mounted range clips the members: (1000, 500) cuts b.ogg at 480 + 20 and c.ogg entirely.
  auto clipped = Mount<ZipArchive>(dir / "host.bin", FileRange{true, 1000, static_cast<int32_t>(package.size())}, true,
                                   true);
  ASSERT_TRUE(clipped && clipped->IsValid() && clipped->HasDirectoryBlock());
  // The range ends at 1500 in the host file. b.ogg starts at 1000 + 480 = 1480, so 20 of its 100
  // bytes remain.
  const FileRange narrow{true, 1000, 500};
  int32_t offset, size;
  ASSERT_TRUE(PlaceInRange(narrow, 480, 100, &offset, &size));
  EXPECT_EQ(offset, 1480);
  EXPECT_EQ(size, 20);
}

// python3's zipfile writes the fixtures; each stored member must read back exactly as
// ZipFile.read returns it, deflated members fall through to the disk.
TEST(WuxZipArchive, PythonZipfilePackages) {
  TestDir dir;
  // The package mixes what a reader has to step over or turn down: a folder entry, an extra field
  // between name and data, a deflated member and an empty one. The script also leaves a loose
  // packed.txt with different text, so the test can tell which copy was read.
  const std::string script = R"PY(
import sys, zipfile, json, os
out = sys.argv[1]
with zipfile.ZipFile(out + "/py.zip", "w") as z:
    z.writestr(zipfile.ZipInfo("Sounds/"), b"")
    info = zipfile.ZipInfo("Sounds/Engine.OGG"); info.extra = b"\x99\x99\x04\x00abcd"
    z.writestr(info, bytes(range(256)) * 3, compress_type=zipfile.ZIP_STORED)
    z.writestr("music/Theme.wav", b"theme" * 100, compress_type=zipfile.ZIP_STORED)
    z.writestr("packed.txt", b"squeeze me " * 50, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr("empty.raw", b"", compress_type=zipfile.ZIP_STORED)
expected = {}
with zipfile.ZipFile(out + "/py.zip") as z:
    for i in z.infolist():
        if not i.is_dir() and i.compress_type == zipfile.ZIP_STORED:
            expected[i.filename] = z.read(i).hex()
json.dump(expected, open(out + "/expected.json", "w"))
with open(out + "/packed.txt", "w") as f:
    f.write("from disk")
)PY";
  ASSERT_TRUE(WriteFile(dir / "make.py", script));
  ASSERT_EQ(std::system(("python3 " + (dir / "make.py") + " " + dir.Path()).c_str()), 0);
  std::ifstream expectedFile(dir / "expected.json");
  std::stringstream json;
  json << expectedFile.rdbuf();
  // A tiny reader for the flat {"name": "hex", ...} object python wrote.
  std::vector<std::pair<std::string, std::string>> expected;
  const std::string text = json.str();
  // Each round starts at a key's opening quote and takes the next three quotes as the key's end
  // and the value's two ends. This works because neither the names nor the hex digits contain
  // quotes or escapes.
  for (size_t at = text.find('"'); at != std::string::npos;) {
    const size_t nameEnd = text.find('"', at + 1);
    const size_t valueStart = text.find('"', nameEnd + 1);
    const size_t valueEnd = text.find('"', valueStart + 1);
    std::string hex = text.substr(valueStart + 1, valueEnd - valueStart - 1), bytes;
    // Two hex digits make one byte, and the empty member's empty string gives no bytes.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    expected.emplace_back(text.substr(at + 1, nameEnd - at - 1), bytes);
    at = text.find('"', valueEnd + 1);
  }
  // Engine.OGG, Theme.wav and empty.raw are the stored members. Without this check an empty list
  // would let the loops below pass without comparing anything.
  ASSERT_EQ(expected.size(), 3u);

  FileSystemInterface fs(GetPosixFileHooks());
  // Names and case are kept, because the lookups use the names exactly as python wrote them.
  ASSERT_EQ(fs.AddArchive((dir / "py.zip").c_str(), false, false, true), 0);
  for (const auto& [name, bytes] : expected) {
    SCOPED_TRACE(name);
    FileInterface* file = fs.OpenFile(name.c_str(), 6);
    ASSERT_NE(file, nullptr);
    // A range file shows that the member came out of the package and not from a loose file on
    // disk.
    EXPECT_TRUE(file->IsRange());
    fs.CloseFile(file);
    EXPECT_EQ(ReadMember(fs, name), bytes);
  }
  // The pushed directory makes the loose packed.txt reachable. It is pushed only after the stored
  // members were read, so they could not have come from there.
  ASSERT_EQ(fs.PushDirectory(dir.Path().c_str()), 0);
  EXPECT_EQ(ReadMember(fs, "packed.txt"), "from disk");  // deflated: not in the package
  ASSERT_EQ(fs.PopDirectory(), 0);

  // The same package appended to another file mounts as a range of it.
  std::ifstream zipFile(dir / "py.zip", std::ios::binary);
  const std::string zipBytes((std::istreambuf_iterator<char>(zipFile)), std::istreambuf_iterator<char>());
  // The package follows 777 filler bytes, so its own offsets are all short by 777 and hold only if
  // the mount shifts them.
  ASSERT_TRUE(WriteFile(dir / "host.bin", std::string(777, '\x7f') + zipBytes));
  FileSystemInterface hosted(GetPosixFileHooks());
  ASSERT_EQ(hosted.AddArchiveRange((dir / "host.bin").c_str(), 777, static_cast<int32_t>(zipBytes.size()), false, false,
                                   true, "hosted"),
            0);
  for (const auto& [name, bytes] : expected) EXPECT_EQ(ReadMember(hosted, name), bytes) << name;
}

TEST(WuxZipArchive, ZipToolPackages) {
  TestDir dir;
  ASSERT_TRUE(WriteFile(dir / "one.wav", std::string(1234, 'o')));
  ASSERT_TRUE(WriteFile(dir / "Two.OGG", std::string("two two two")));
  // -0 stores the files without compression; a deflated member would be listed but not found.
  ASSERT_EQ(std::system(("cd " + dir.Path() + " && zip -q -0 tool.zip one.wav Two.OGG").c_str()), 0);
  auto archive = Mount<ZipArchive>(dir / "tool.zip", FileRange{}, true, true);
  ASSERT_TRUE(archive && archive->IsValid());
  EXPECT_EQ(archive->GetCount(), 2);
  FileSystemInterface fs(GetPosixFileHooks());
  ASSERT_EQ(fs.AddArchive((dir / "tool.zip").c_str(), true, true, true), 0);
  // The package holds Two.OGG and one.wav, so these two lookups cross the case in both directions.
  EXPECT_EQ(ReadMember(fs, "two.ogg"), "two two two");
  EXPECT_EQ(ReadMember(fs, "ONE.WAV"), std::string(1234, 'o'));
}

TEST(WuxHashedArchive, FindsByEitherCaseAndBaseName) {
  TestDir dir;
  ASSERT_TRUE(WriteFile(dir / "h.pak", testing::WriteHashed({{"Music/Theme.OGG", "theme data"},
                                                            {"sfx/crash.wav", "crash"}})));
  // Three flags on keep the folder in the name; three off reduce names to their base. The cases
  // below look up the same package through both.
  auto withPaths = Mount<HashedArchive>(dir / "h.pak", FileRange{}, true, true, true);
  auto baseNames = Mount<HashedArchive>(dir / "h.pak", FileRange{}, false, false, false);
  ASSERT_TRUE(withPaths && withPaths->IsValid() && baseNames && baseNames->IsValid());
  EXPECT_EQ(withPaths->GetKind(), 1);
  struct Case {
    const char* why;
    HashedArchive* archive;
    const char* name;
    bool found;
  };
  // The lookup "x\y/THEME.ogg" mixes both separators, and the cut has to happen after the last one
  // of either kind.
  const Case cases[] = {
      {"stored case", withPaths.get(), "Music/Theme.OGG", true},
      {"lower case", withPaths.get(), "music/theme.ogg", true},
      {"paths kept: the base name misses", withPaths.get(), "theme.ogg", false},
      {"base names: found without a path", baseNames.get(), "theme.ogg", true},
      {"base names: any path is cut", baseNames.get(), "x\\y/THEME.ogg", true},
      {"unknown", baseNames.get(), "nothing.ogg", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    int32_t offset, size;
    EXPECT_EQ(c.archive->Find(c.name, &offset, &size), c.found);
  }
  // The flag table hides an entry; the name table gives names back.
  int32_t offset, size;
  // The entry is found before it is flagged, so the miss further down can only come from the flag.
  ASSERT_TRUE(withPaths->Find("sfx/crash.wav", &offset, &size));
  bool hid = false;
  // The entry's index is searched by name because the order in the table need not be the order of
  // writing. The null test comes first, as std::string cannot be built from a null pointer.
  for (uint32_t i = 0; i < 2; ++i) {
    if (withPaths->GetEntryName(i) && std::string(withPaths->GetEntryName(i)) == "sfx/crash.wav") {
      withPaths->SetFlag(i, 1);
      hid = true;
    }
  }
  EXPECT_TRUE(hid);
  EXPECT_FALSE(withPaths->Find("sfx/crash.wav", &offset, &size));

  FileSystemInterface fs(GetPosixFileHooks());
  ASSERT_EQ(fs.AddArchive((dir / "h.pak").c_str(), true, true, true), 0);
  // The base name is found here although withPaths, also made with three true flags, misses it.
  // The flags of AddArchive therefore do not match those of HashedArchive one to one.
  EXPECT_EQ(ReadMember(fs, "THEME.ogg"), "theme data");
}

TEST(WuxHashedArchive, InfoPackagesAreRefused) {
  TestDir dir;
  testing::HashedOptions info;
  // Only the magic differs from an ordinary hashed package.
  info.magic = "Wuxinfo1";
  ASSERT_TRUE(WriteFile(dir / "i.pak", testing::WriteHashed({{"a.wav", "aaaa"}}, info)));
  auto archive = Mount<HashedArchive>(dir / "i.pak", FileRange{}, true, false, false);
  ASSERT_TRUE(archive);
  EXPECT_FALSE(archive->IsValid());
  EXPECT_EQ(archive->GetCount(), 0);
  FileSystemInterface fs(GetPosixFileHooks());
  // A refused package must not go on to the zip reader, which would accept it as an empty archive.
  // The count of 0 below shows that the failed call left nothing mounted.
  EXPECT_EQ(fs.AddArchive((dir / "i.pak").c_str(), true, true, true), -1);  // not a valid empty zip
  EXPECT_EQ(fs.GetArchiveCount(), 0);
}

// The processor time the process has used, in seconds: unlike the wall clock it does not grow while
// a loaded machine keeps its threads waiting.
double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Poisoned copies of good packages: each is refused, or keeps the entries before the damage, with
// no crash, no overrun (ASan) and within a bound on the processor time it takes.
TEST(WuxArchives, PoisonedPackages) {
  using testing::Set32;
  const Bytes zip = testing::WriteZip({{"a.wav", "aaaa"}, {"b.wav", "bbbbbbbb"}, {"c.wav", "cc"}});
  const Bytes block = testing::WriteZipDirectory({{"a.wav", "aaaa"}, {"b.wav", "bbbb"}});
  const Bytes hashed = testing::WriteHashed({{"a.wav", "aaaa"}, {"b.wav", "bbbb"}});
  // The block's length is in the last four bytes of the package. The low two are enough for this
  // small one, and subtracting the length from the size gives the start of the block, where the
  // entry count lies.
  const size_t blockStart = block.size() - (block[block.size() - 4] | block[block.size() - 3] << 8);
  // The first member takes a 30-byte header, the 5 letters of its name and 4 bytes of data, so the
  // second header starts at 39.
  const size_t secondHeader = 30 + 5 + 4;
  struct Case {
    const char* why;
    Bytes bytes;
    bool valid;
    int count;
  };
  // The package is taken by value, so every case damages its own copy and the good ones stay
  // whole.
  auto poisoned = [](Bytes bytes, auto change) {
    change(bytes);
    return bytes;
  };
  // A bad compressed size loses the way to the next header, so only the first member stays. A bad
  // stored size drops just its own entry, and the walk goes on to the third, leaving two. In the
  // directory block the count takes 4 bytes, the name length 4 and the name 5, which puts the
  // first entry's offset at blockStart + 13.
  const Case cases[] = {
      {"good local headers", zip, true, 3},
      {"a compressed size past the package", poisoned(zip, [&](Bytes& b) { Set32(b, secondHeader + 18, 0x7FFFFFFF); }), true, 1},
      {"a stored size past the package", poisoned(zip, [&](Bytes& b) { Set32(b, secondHeader + 22, 0xFFFFFFF0); }), true, 2},
      {"cut inside the second header", Bytes(zip.begin(), zip.begin() + secondHeader + 10), true, 1},
      {"cut inside the second name", Bytes(zip.begin(), zip.begin() + secondHeader + 32), true, 1},
      {"a name length of 65535", poisoned(zip, [&](Bytes& b) { b[secondHeader + 26] = 0xFF; b[secondHeader + 27] = 0xFF; }), true, 1},
      {"good directory block", block, true, 2},
      {"a count of 2^32 - 1", poisoned(block, [&](Bytes& b) { Set32(b, blockStart, 0xFFFFFFFF); }), false, 0},
      {"a block length past the package", poisoned(block, [&](Bytes& b) { Set32(b, b.size() - 4, 0x7FFFFFFF); }), false, 0},
      {"a block length below 9", poisoned(block, [&](Bytes& b) { Set32(b, b.size() - 4, 8); }), false, 0},
      {"a negative name length", poisoned(block, [&](Bytes& b) { Set32(b, blockStart + 4, 0xFFFFFFFE); }), true, 0},
      {"a name length past the block", poisoned(block, [&](Bytes& b) { Set32(b, blockStart + 4, 1000); }), false, 0},
      {"an entry offset from 2^31", poisoned(block, [&](Bytes& b) { Set32(b, blockStart + 13, 0x80000000); }), true, 1},
      {"good hashed package", hashed, true, 2},
      {"a hashed count past the package", poisoned(hashed, [&](Bytes& b) { Set32(b, 16, 0x10000001); }), false, 0},
      {"a hashed count of 2^32 - 1", poisoned(hashed, [&](Bytes& b) { Set32(b, 16, 0xFFFFFFFF); }), false, 0},
      {"a table offset past the package", poisoned(hashed, [&](Bytes& b) { Set32(b, 28, 0xFFFFFFF0); }), false, 0},
      {"a hashed package cut in its table", Bytes(hashed.begin(), hashed.end() - 40), false, 0},
      {"a hashed header cut short", Bytes(hashed.begin(), hashed.begin() + 100), true, 0},  // mounts as an empty zip
  };
  TestDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The clock starts before the mount, so the bound covers both parses and the reads.
    const double start = CpuSeconds();
    ASSERT_TRUE(WriteFile(dir / "poisoned.pak", c.bytes));
    FileSystemInterface fs(GetPosixFileHooks());
    const int mounted = fs.AddArchive((dir / "poisoned.pak").c_str(), true, false, true);
    EXPECT_EQ(mounted == 0, c.valid);
    // The full disk path opens the package file itself, so the archive can be built directly and
    // its count checked, even where the mount was refused.
    FileInterface* file = fs.OpenFile((dir / "poisoned.pak").c_str(), 6);
    ASSERT_NE(file, nullptr);
    char magic[8] = {};
    file->Read(magic, 1, 8);
    // Reading the magic moved the position, so it is set back before an archive reads the file.
    file->Seek(0, 0);
    std::unique_ptr<Archive> archive;
    // A package with the hashed magic but fewer than 128 bytes goes to the zip reader. That is why
    // the copy cut to 100 bytes is expected to be valid and empty.
    if (std::string(magic, 8) == "Wuxarch1" && c.bytes.size() >= 128) {
      archive = std::make_unique<HashedArchive>(*file, FileRange{}, true, true, true, "p");
    } else {
      archive = std::make_unique<ZipArchive>(*file, FileRange{}, true, false, "p");
    }
    fs.CloseFile(file);
    EXPECT_EQ(archive->IsValid(), c.valid);
    EXPECT_EQ(archive->GetCount(), c.count);
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) EXPECT_NE(ReadMember(fs, name).size(), 100000u);
    // A loop that believed a count of 2^32 - 1 would run far past this bound, while a refused
    // package takes next to no time.
    EXPECT_LT(CpuSeconds() - start, 20.0) << "no billions of reads";
  }
}

}  // namespace
}  // namespace wux
