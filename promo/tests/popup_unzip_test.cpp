/*
 * Installs zips made by python's zipfile into a temporary working folder and checks what ends up
 * on disk. Good zips must give the same tree as the unzip tool; bad ones must return false with a
 * reason and leave the earlier asset in place. A sentinel folder beside the working folder shows
 * whether an entry escaped. The tests need python3, unzip and a shell.
 */
#include "promo/popup_unzip.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace PopUpsLib {
namespace {

// Zips are made by python's zipfile from a small script of entries: name = content, or
// name = @zeros:<count>.
class PopUpUnzipTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/popup_unzip_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    working_ = root_ + "/popup_lib_wd/";
    sentinel_ = root_ + "/sentinel/";
    mkdir(working_.c_str(), 0755);
    mkdir(sentinel_.c_str(), 0755);
    std::ofstream(sentinel_ + "keep.txt") << "keep";
  }
  void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }

  // The entries are split at each '|' and then at the first '=', and they pass through a
  // single-quoted shell argument, so a content can hold neither '|' nor a single quote. For @zeros
  // the count is cut to whole MiB: 104857600 >> 20 writes 100 blocks. Those entries are deflated,
  // while entries with a ZipInfo of their own are stored.
  std::string MakeZip(const std::string& file, const std::string& entries) {
    const std::string path = root_ + "/" + file;
    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
        "for line in sys.argv[2].split('|'):\n"
        "    name, _, content = line.partition('=')\n"
        "    if content.startswith('@zeros:'):\n"
        "        with z.open(name, 'w', force_zip64=True) as out:\n"
        "            block = bytes(1 << 20)\n"
        "            for _ in range(int(content[7:]) >> 20): out.write(block)\n"
        "    else:\n"
        "        z.writestr(zipfile.ZipInfo(name), content)\n"
        "z.close()\n";
    std::ofstream(root_ + "/make_zip.py") << script;
    const std::string command = "python3 '" + root_ + "/make_zip.py' '" + path + "' '" + entries + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return Read(path);
  }
  static std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // Looks both for a changed sentinel and for anything named evil below root_, which covers names
  // that climb out of the asset's folder by one level or more.
  bool SentinelUntouched() {
    return Read(sentinel_ + "keep.txt") == "keep" &&
           std::system(("test $(find '" + root_ + "' -name evil | wc -l) -eq 0").c_str()) == 0;
  }

  std::string root_;
  std::string working_;
  std::string sentinel_;
};

TEST_F(PopUpUnzipTest, GoodAssetEqualsWhatUnzipGives) {
  const std::string zip = MakeZip("good.zip", "index.html=<p>hi</p>|img/=|img/a.png=PNG|css/b.css=body{}");
  std::string reason;
  ASSERT_TRUE(InstallAsset(working_, "promo1", zip, &reason)) << reason;
  // diff -r fails on a missing, extra or differing file, so both trees must match, the
  // empty-content folder entry img/ included.
  const std::string command = "cd '" + root_ + "' && unzip -l good.zip > /dev/null && unzip -q good.zip -d tool && diff -r tool '" +
                              working_ + "promo1'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_FALSE(std::ifstream(working_ + "promo1.zip").good()) << "the zip is removed";
}

TEST_F(PopUpUnzipTest, BackslashNamesAreFolders) {
  std::string reason;
  // On Linux zipfile keeps the backslash in the entry name, so the split into folder a and file b
  // is done by InstallAsset.
  ASSERT_TRUE(InstallAsset(working_, "promo2", MakeZip("slash.zip", "index.html=x|a\\b=inner"), &reason)) << reason;
  EXPECT_EQ(Read(working_ + "promo2/a/b"), "inner");
}

TEST_F(PopUpUnzipTest, BadZipsKeepTheOldAssetAndWriteNothingOutside) {
  // This asset is the one each bad zip below must leave alone. A null reason is accepted.
  ASSERT_TRUE(InstallAsset(working_, "promo1", MakeZip("old.zip", "index.html=old"), nullptr));
  struct Case {
    const char* why;
    const char* entries;
  };
  // From a folder inside the working folder, ../../sentinel/keep.txt leads exactly to the sentinel
  // file. The 100 MiB of zeros compress to a small zip, so it is the unpacked size that breaks the
  // limit.
  const Case cases[] = {
      {"no index.html", "page.html=x"},
      {"a name that climbs out", "../evil=x|../../sentinel/keep.txt=bad"},
      {"an absolute name", "/tmp/evil=x"},
      {"more than 64 MiB unpacked", "index.html=x|big.bin=@zeros:104857600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string reason;
    EXPECT_FALSE(InstallAsset(working_, "promo1", MakeZip("bad.zip", c.entries), &reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(Read(working_ + "promo1/index.html"), "old");
    EXPECT_TRUE(SentinelUntouched());
  }
  std::string reason;
  const std::string good = MakeZip("half.zip", "index.html=new|b.txt=" + std::string(2000, 'b'));
  // A zip's directory lies at its end, so the first half has none.
  EXPECT_FALSE(InstallAsset(working_, "promo1", good.substr(0, good.size() / 2), &reason)) << "a download cut in half";
  EXPECT_FALSE(InstallAsset(working_, "promo1", "", &reason));
  EXPECT_FALSE(InstallAsset(working_, "promo1", std::string(kMaxZipBytes + 1, 'z'), &reason));
  EXPECT_EQ(Read(working_ + "promo1/index.html"), "old");
  // ls -A also lists hidden names, so the one entry allowed is promo1 and a temporary file or
  // folder left by a refused zip would be counted.
  EXPECT_EQ(std::system(("test $(ls -A '" + working_ + "' | wc -l) -eq 1").c_str()), 0) << "no leftovers";

  // The same zip installs when whole, so the cut alone caused the refusal above, and the new asset
  // replaces the old one.
  ASSERT_TRUE(InstallAsset(working_, "promo1", good, &reason)) << reason;
  EXPECT_EQ(Read(working_ + "promo1/index.html"), "new");
}

TEST_F(PopUpUnzipTest, TooManyEntriesAreRefused) {
  std::string entries = "index.html=x";
  // With index.html this makes 4101 entries, over the limit of 4096 that the reason must name.
  // They are empty, so the unpacked size plays no part.
  for (int i = 0; i < 4100; ++i) entries += "|f" + std::to_string(i) + "=";
  std::string reason;
  EXPECT_FALSE(InstallAsset(working_, "many", MakeZip("many.zip", entries), &reason));
  EXPECT_NE(reason.find("4096"), std::string::npos) << reason;
}

}  // namespace
}  // namespace PopUpsLib
