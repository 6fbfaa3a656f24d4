// The block format and the local save operations: what the manager writes reads back, here and
// in the outside reader; what it refuses, it refuses without a large allocation.

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <thread>

#include "libs/savemanager/save_format.h"
#include "libs/savemanager/tests/save_fixture.h"

namespace savemanager::testing {
namespace {

using SaveFormat = SaveFiles;

// Pins the smallest non-empty file. Three little-endian words (P, S, E) make a 12-byte header, the
// enciphered bytes follow, and AppendWord adds the block count as the trailer. One byte deflates
// to a 9-byte zlib stream; 4 more bytes give S = 13, padded to E = 16, so the file is 12 + 16 + 4
// = 32 bytes.
TEST(SaveFormatBlocks, AOneByteBlockMakesAThirtyTwoByteFile) {
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const uint8_t one = 0x01;
  Bytes file;
  ASSERT_EQ(EncodeBlock(&one, 1, key, file), 0);
  AppendWord(file, 1);
  ASSERT_EQ(file.size(), 32u);
  EXPECT_EQ(ReadWord(file.data()), 1u);       // P
  EXPECT_EQ(ReadWord(file.data() + 4), 13u);  // S = 9 + 4
  EXPECT_EQ(ReadWord(file.data() + 8), 16u);  // E
  BlockReader reader(file.data(), file.size());
  Bytes plain;
  ASSERT_EQ(reader.ReadBlock(key, plain), 0);
  EXPECT_EQ(plain, Bytes{1});
}

TEST(SaveFormatBlocks, EmptyBlockHasAnEightByteStream) {
  const uint8_t key[16] = {};
  Bytes file;
  ASSERT_EQ(EncodeBlock(nullptr, 0, key, file), 0);
  EXPECT_EQ(ReadWord(file.data()), 0u);
  EXPECT_EQ(ReadWord(file.data() + 4), 12u);
  // S = 8 + 4 = 12 is already a multiple of 4, so E equals S and no padding is added.
  EXPECT_EQ(ReadWord(file.data() + 8), 12u);
  AppendWord(file, 1);
  BlockReader reader(file.data(), file.size());
  // Starts non-empty, so the check below shows that ReadBlock replaces old contents even when the
  // block itself is empty.
  Bytes plain{9};
  EXPECT_EQ(reader.ReadBlock(key, plain), 0);
  EXPECT_TRUE(plain.empty());
  EXPECT_TRUE(reader.AtTrailer());
}

TEST(SaveFormatBlocks, CrcIsZlibs) {
  const Bytes text = TextBytes("The quick brown fox jumps over the lazy dog");
  // One check ties the function to the linked zlib, the next to the published CRC-32 of this
  // sentence, so both cannot drift together.
  EXPECT_EQ(Crc32(text.data(), text.size()), crc32(0, text.data(), static_cast<uInt>(text.size())));
  EXPECT_EQ(Crc32(text.data(), text.size()), 0x414FA339u);
}

// Every size row of a block: refused with -6 or -7 before any buffer of the claimed size exists.
TEST(SaveFormatBlocks, SizesFromTheFileAreCheckedFirst) {
  const uint8_t key[16] = {7};
  const Bytes plain = Pattern(100, 3);
  Bytes good;
  ASSERT_EQ(EncodeBlock(plain.data(), static_cast<uint32_t>(plain.size()), key, good), 0);
  const uint32_t stored = ReadWord(good.data() + 4);
  const uint32_t enciphered = ReadWord(good.data() + 8);
  struct Case {
    const char* why;
    uint32_t p, s, e;
    int32_t expected;
  };
  // Rows with -6 break a bound that the header and the file length alone can settle. The two -7
  // rows pass all those bounds and fail only because the stream inflates to 100 bytes, not 101 or
  // 99. In the row with E 4 too large, E is still a multiple of 4, so only the length check can
  // catch it: those 4 bytes are the trailer.
  const Case cases[] = {
      {"P far above the cap", 0x7FFFFFFF, stored, enciphered, -6},
      {"P beyond zlib's expansion of S", (stored - 4) * 1032 + 1, stored, enciphered, -6},
      {"S below 4", 100, 3, enciphered, -6},
      {"S zero", 100, 0, enciphered, -6},
      {"S above E", 100, enciphered + 4, enciphered, -6},
      {"E not a multiple of 4", 100, stored, enciphered + 1, -6},
      {"E below 8", 0, 4, 4, -6},
      {"E past the bytes before the trailer", 100, stored, enciphered + 4, -6},
      {"E enormous", 100, stored, 0xFFFFFFFC, -6},
      {"P one more than the stream holds", 101, stored, enciphered, -7},
      {"P one less than the stream holds", 99, stored, enciphered, -7},
  };
  for (const Case& row : cases) {
    // A fresh copy for each row, so only the three header words differ from a block that reads.
    Bytes file = good;
    // Stores the words low byte first, as ReadWord expects: 0x7FFFFFFF becomes FF FF FF 7F.
    for (int i = 0; i < 4; ++i) {
      file[i] = static_cast<uint8_t>(row.p >> (8 * i));
      file[4 + i] = static_cast<uint8_t>(row.s >> (8 * i));
      file[8 + i] = static_cast<uint8_t>(row.e >> (8 * i));
    }
    AppendWord(file, 1);
    BlockReader reader(file.data(), file.size());
    Bytes out;
    EXPECT_EQ(reader.ReadBlock(key, out), row.expected) << row.why;
    EXPECT_TRUE(out.empty()) << row.why;
    // A refused block does not count as read, which keeps the comparison with the trailer's count
    // honest.
    EXPECT_EQ(reader.GetBlocksRead(), 0) << row.why;
  }
}

// Every cut of a small file (and a count its length cannot hold) is refused.
TEST(SaveFormatBlocks, EveryCutOfAFileIsRefused) {
  const uint8_t key[16] = {5};
  Bytes file;
  const Bytes first = Pattern(20, 1);
  const Bytes second = Pattern(300, 2);
  ASSERT_EQ(EncodeBlock(first.data(), 20, key, file), 0);
  ASSERT_EQ(EncodeBlock(second.data(), 300, key, file), 0);
  AppendWord(file, 2);
  // Proves that the uncut file passes, so each refusal in the loop comes from the cut alone. The
  // loop covers length 0 too and stops one byte short of the whole.
  ASSERT_TRUE(ImageReadsWhole(file.data(), file.size(), key));
  for (size_t length = 0; length < file.size(); ++length) {
    EXPECT_FALSE(ImageReadsWhole(file.data(), length, key)) << "cut at " << length;
  }
  Bytes tooMany = file;
  // The fourth byte from the end is the low byte of the count, so 2 becomes 200. The headers of
  // 200 blocks alone would take 2400 bytes, more than this file has, and CheckTrailer can refuse
  // it without a key.
  tooMany[tooMany.size() - 4] = 200;
  BlockReader reader(tooMany.data(), tooMany.size());
  EXPECT_EQ(reader.CheckTrailer(), -6);
  Bytes spare = file;
  // The zeros go before the trailer, so the count still says 2 and both blocks still read; only
  // the 8 bytes left over give the file away.
  spare.insert(spare.end() - 4, 8, 0);
  EXPECT_FALSE(ImageReadsWhole(spare.data(), spare.size(), key)) << "bytes after the last block";
}

TEST_F(SaveFormat, ThreeBlocksReadBackAndTheTrailerIsThree) {
  const Blocks blocks = {Pattern(1, 1), Pattern(20, 2), Pattern(3000, 3)};
  ASSERT_EQ(Save("save.enc", blocks), 0);
  const Bytes file = FileBytes("save.enc");
  ASSERT_GE(file.size(), 4u);
  EXPECT_EQ(ReadWord(file.data() + file.size() - 4), 3u);
  Blocks read;
  EXPECT_EQ(Load("save.enc", read), 0);
  EXPECT_EQ(read, blocks);
  // The outside reader finds the same blocks.
  bool ok = false;
  const std::vector<std::string> outside = OutsideRead("save.enc", DeviceKeyHex(), &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(outside.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(outside[i], Hex(blocks[i]));
  // The working file must be gone once a save has succeeded.
  EXPECT_FALSE(Exists("tempSaveFile.dat"));
}

TEST_F(SaveFormat, AnotherZkuidFailsOnTheFirstBlock) {
  ASSERT_EQ(Save("save.enc", {Pattern(20, 1), Pattern(20, 2)}), 0);
  const Bytes file = FileBytes("save.enc");
  const uint8_t other[16] = {0x99, 1, 2, 3};
  BlockReader reader(file.data(), file.size());
  Bytes plain;
  const int32_t result = reader.ReadBlock(other, plain);
  // The sizes in the header are not enciphered, so a wrong key passes the size checks and never
  // gives -6. It fails on the contents: -7 or -10, depending on what the wrongly deciphered bytes
  // look like.
  EXPECT_TRUE(result == -7 || result == -10) << result;
  // Set to true so that the false expected below must come from OutsideRead.
  bool ok = true;
  OutsideRead("save.enc", Hex(other, 16), &ok);
  EXPECT_FALSE(ok);
}

// Walks one manager through its states in order: closed, open and read to the end, open and read
// in part, closed again. The code -16 covers both a missing file and a call made in the wrong
// state.
TEST_F(SaveFormat, ReadingStatesAndTheirCodes) {
  ASSERT_EQ(Save("save.enc", {Pattern(1, 1), Pattern(2, 2), Pattern(3, 3)}), 0);
  uint8_t* data = nullptr;
  int32_t size = 0;
  EXPECT_EQ(manager->ReadBlock(&data, &size), -16) << "nothing open";
  EXPECT_EQ(manager->OpenSaveForRead("missing.enc"), -16);
  ASSERT_EQ(manager->OpenSaveForRead("save.enc"), 0);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(manager->ReadBlock(&data, &size), 0);
    // The caller owns each block that ReadBlock hands out and releases it with free.
    std::free(data);
  }
  EXPECT_EQ(manager->ReadBlock(&data, &size), -6) << "a fourth block";
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0);
  // The failed fourth read does not spoil the close: all three counted blocks were read, and that
  // alone decides the result.
  EXPECT_EQ(manager->CloseSaveForRead(), 0);
  ASSERT_EQ(manager->OpenSaveForRead("save.enc"), 0);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(manager->ReadBlock(&data, &size), 0);
    std::free(data);
  }
  EXPECT_EQ(manager->CloseSaveForRead(), -18) << "two of three";
  EXPECT_EQ(manager->WriteBlock(data, 1), -16) << "no save begun";
  EXPECT_EQ(manager->EndSave("", 0, nullptr, nullptr), -16);
}

TEST_F(SaveFormat, ASaveFileOverItsBoundIsRefusedBeforeItIsRead) {
  manager->SetLimits(1024, 16u << 20);
  // Sparse: the size without the bytes; twice the plain limit is the most an image holds.
  std::ofstream(Path("big.enc"), std::ios::binary).put('x');
  // One byte over the bound of 2 * 1024 = 2048.
  ASSERT_EQ(::truncate(Path("big.enc").c_str(), 2049), 0);
  EXPECT_EQ(manager->OpenSaveForRead("big.enc"), -16) << "refused as a file, never read as a damaged save";
}

// Files of the outside writer, good and damaged.
TEST_F(SaveFormat, OutsideWrittenFilesAreReadOrRefused) {
  // The first block has no bytes, so an empty block is also carried from the outside writer
  // through Load.
  const Blocks blocks = {Pattern(0, 1), Pattern(17, 2), Pattern(5000, 3)};
  OutsideWrite("written.enc", DeviceKeyHex(), blocks);
  Blocks read;
  EXPECT_EQ(Load("written.enc", read), 0);
  EXPECT_EQ(read, blocks);

  struct Case {
    const char* how;
    int32_t open;
    // The results accepted from the first read; left empty when the open itself must fail.
    std::vector<int32_t> firstBlock;
  };
  // A wrong count shows at the open, which looks at the trailer. Damage inside a block passes the
  // open and shows only when that block is read.
  const Case cases[] = {
      {"flip", 0, {-7, -10}},
      {"count", -6, {}},
      {"crc", 0, {-10}},
      {"short", 0, {-7}},
  };
  for (const Case& row : cases) {
    // Written anew for each row, so the damages do not add up.
    OutsideWrite("damaged.enc", DeviceKeyHex(), {Pattern(64, 9)});
    OutsideDamage("damaged.enc", row.how);
    ASSERT_EQ(manager->OpenSaveForRead("damaged.enc"), row.open) << row.how;
    // A refused open leaves nothing to read or close.
    if (row.open != 0) continue;
    uint8_t* data = nullptr;
    int32_t size = 0;
    const int32_t result = manager->ReadBlock(&data, &size);
    EXPECT_NE(std::find(row.firstBlock.begin(), row.firstBlock.end(), result), row.firstBlock.end())
        << row.how << " gave " << result;
    EXPECT_EQ(data, nullptr);
    // The file counts one block and none was read successfully, so the close reports an incomplete
    // read.
    EXPECT_EQ(manager->CloseSaveForRead(), -18) << row.how;
  }
}

TEST_F(SaveFormat, BackupHoldsThePreviousSaveOnly) {
  ASSERT_EQ(Save("save.enc", {TextBytes("first")}), 0);
  EXPECT_FALSE(Exists("backup_save_file.dat")) << "no previous save, no backup";
  ASSERT_EQ(Save("save.enc", {TextBytes("second")}), 0);
  Blocks read;
  ASSERT_EQ(Load("backup_save_file.dat", read), 0);
  EXPECT_EQ(read, Blocks{TextBytes("first")});
  // Other targets are replaced without touching the backup of "save.enc".
  ASSERT_EQ(Save("_", {TextBytes("slot")}), 0);
  ASSERT_EQ(Save("_", {TextBytes("slot again")}), 0);
  ASSERT_EQ(Load("backup_save_file.dat", read), 0);
  EXPECT_EQ(read, Blocks{TextBytes("first")});
  ASSERT_EQ(Load("save.enc", read), 0);
  EXPECT_EQ(read, Blocks{TextBytes("second")});
}

TEST_F(SaveFormat, DamagedSaveSavedOverKeepsTheGoodBackup) {
  ASSERT_EQ(Save("save.enc", {TextBytes("one")}), 0);
  ASSERT_EQ(Save("save.enc", {TextBytes("two")}), 0);
  Bytes damaged = FileBytes("save.enc");
  // Byte 14 lies just past the 12-byte header, among the enciphered bytes. The sizes and the
  // trailer stay plausible, so the damage is found only by reading the block with the key.
  damaged[14] ^= 0x40;
  PutFile("save.enc", damaged);
  ASSERT_EQ(Save("save.enc", {TextBytes("three")}), 0);
  Blocks read;
  ASSERT_EQ(Load("backup_save_file.dat", read), 0);
  // The backup is still "one": the damaged "two" was not copied over it, or no readable older save
  // would remain.
  EXPECT_EQ(read, Blocks{TextBytes("one")});
  ASSERT_EQ(Load("save.enc", read), 0);
  EXPECT_EQ(read, Blocks{TextBytes("three")});
}

// Without the online endpoint settings the client's initialisation is started (and fails on its
// worker); saves work all the same.
TEST_F(SaveFormat, InitializeStartsTheClientOnceAndSavesWorkOffline) {
  ASSERT_FALSE(ostrum::Ostrum::IsInitialized());
  EXPECT_EQ(manager->Initialize("2519:86042:1.0.2a:ios:appstore"), 1);
  // Calling again is allowed and gives the same result as the first call.
  EXPECT_EQ(manager->Initialize("2519:86042:1.0.2a:ios:appstore"), 1);
  ASSERT_EQ(Save("save.enc", {TextBytes("offline")}), 0);
  Blocks read;
  ASSERT_EQ(Load("save.enc", read), 0);
  EXPECT_EQ(read, Blocks{TextBytes("offline")});
}

// The start removes what killed commits left (a planted link among them, never followed) and
// keeps the saves and every other file.
TEST_F(SaveFormat, InitializeRemovesWhatKilledCommitsLeft) {
  ASSERT_EQ(Save("save.enc", {TextBytes("kept")}), 0);
  PutFile("victim", TextBytes("precious"));
  // Covers the endings _next, _link and _tmp, and _tmp followed by a dot and six characters, on
  // several target names.
  const char* leftovers[] = {"save.enc_next", "backup_save_file.dat_link", "save.enc_tmp.Ab12Cd",
                             "save.enc_next_tmp.Zz99Yy", "tempCCSave.dat_tmp", "__tmp.Qw12Er"};
  for (const char* name : leftovers) PutFile(name, TextBytes("left"));
  const std::string link = Path("backup_save_file.dat_tmp.Lk00Lk");
  ASSERT_EQ(::symlink(Path("victim").c_str(), link.c_str()), 0);
  // Seven characters follow the dot instead of six, so the name does not fit the pattern and the
  // file must stay.
  PutFile("save.enc_tmp.toolong", TextBytes("not one of ours"));
  EXPECT_EQ(manager->Initialize("2519:86042:1.0.2a:ios:appstore"), 1);
  for (const char* name : leftovers) EXPECT_FALSE(Exists(name)) << name;
  // Asks about the link itself; Exists would follow it and report on "victim" instead.
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_EQ(FileBytes("victim"), TextBytes("precious"));
  EXPECT_TRUE(Exists("save.enc_tmp.toolong"));
  Blocks read;
  ASSERT_EQ(Load("save.enc", read), 0);
  EXPECT_EQ(read, Blocks{TextBytes("kept")});
}

TEST_F(SaveFormat, FileNamesKeepTheirCase) {
  ASSERT_EQ(Save("tempCCSave.dat", {TextBytes("cc")}), 0);
  EXPECT_TRUE(Exists("tempCCSave.dat"));
  // On a file system that tells case apart, this would exist if the manager lowered the name.
  EXPECT_FALSE(Exists("tempccsave.dat"));
}

}  // namespace
}  // namespace savemanager::testing

namespace savemanager::testing {
namespace {

// Two threads save and load through one manager: the state lock keeps each save and each read
// whole, so no file ever holds the blocks of two saves.
TEST_F(SaveFormat, SaveThreadsTwoWritersNeverInterleave) {
  auto writer = [this](int who) {
    for (int round = 0; round < 60; ++round) {
      const Blocks blocks = {Bytes{static_cast<uint8_t>(who)}, Pattern(300, static_cast<uint32_t>(who * 1000 + round))};
      EXPECT_EQ(Save("save.enc", blocks), 0);
      Blocks read;
      // The other thread may have saved in between, so the file can hold either thread's blocks.
      // Only the shape is checked, 1 byte and then 300, which a mixture of two saves would break.
      EXPECT_EQ(Load("save.enc", read), 0);
      ASSERT_EQ(read.size(), 2u);
      EXPECT_EQ(read[0].size(), 1u);
      EXPECT_EQ(read[1].size(), 300u);
    }
  };
  std::thread other(writer, 2);
  writer(1);
  other.join();
  // A thread that does not hold the write state cannot write into another's save.
  ASSERT_EQ(manager->BeginSave("save.enc"), 0);
  std::thread intruder([this] {
    const uint8_t byte = 7;
    // The call is refused at once instead of waiting for the owner, so the join below returns
    // while the save is still open.
    EXPECT_EQ(manager->WriteBlock(&byte, 1), kResultFile);
  });
  intruder.join();
  // The owner's save survives the refused write and commits even though it has no blocks.
  EXPECT_EQ(manager->EndSave("", 0, nullptr, nullptr), 0);
}

}  // namespace
}  // namespace savemanager::testing
