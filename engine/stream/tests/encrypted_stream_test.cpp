/*
 * Tests the encrypted stream by encoding content to file bytes, opening an EncryptedStream over
 * them and comparing what it reads with the original. Most tests go through OverBytes, which puts
 * the bytes in a memory stream; the last one uses files on disk. A successful Open is what makes
 * decoded content available, and each one is paired with a Close. A file that fails its checks
 * must leave the stream closed and empty.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "engine/stream/encrypted_stream.h"
#include "engine/stream/file_stream.h"
#include "engine/stream/memory_stream.h"
#include "engine/stream/mmap_stream.h"
#include "engine/stream/tests/stream_test_folder.h"

namespace kovo::stream {
namespace {

using testing::PatternBytes;
using testing::TestFolder;

const String kKey("engine-test-key");

// Reads from the current position, so call it right after opening. The result shrinks to the count
// Read returned, with a negative count taken as 0, so a short read fails the comparison by length.
std::vector<uint8_t> ReadAll(IStream& stream) {
  std::vector<uint8_t> bytes(stream.GetSize());
  if (!bytes.empty()) bytes.resize(static_cast<size_t>(std::max(0, stream.Read(bytes.data(), static_cast<uint32_t>(bytes.size())))));
  return bytes;
}

// The enciphered stream over a copy of the file bytes.
struct OverBytes {
  explicit OverBytes(const std::vector<uint8_t>& file, const String& key = kKey) : bytes(file) {
    MemoryStream* inner = new MemoryStream();
    if (!bytes.empty()) inner->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Writing left the position at the end; the encrypted stream must get its source at the first
    // mode byte.
    inner->Seek(0);
    stream = std::make_unique<EncryptedStream>(inner, key);
  }
  std::vector<uint8_t> bytes;
  std::unique_ptr<EncryptedStream> stream;
};

TEST(EncryptedStreamTest, WrittenFilesReadBack) {
  // Sizes from 5 to 9 step across an 8-byte boundary, and 0 checks that empty content survives in
  // both modes.
  for (size_t size : {0u, 1u, 5u, 7u, 8u, 9u, 100u, 4096u}) {
    const auto content = PatternBytes(size, static_cast<uint32_t>(size));
    for (uint16_t mode : {EncryptedStream::kModePlain, EncryptedStream::kModeEnciphered}) {
      SCOPED_TRACE(::testing::PrintToString(size) + " bytes, mode " + ::testing::PrintToString(mode));
      const auto file = EncryptedStream::Encode(content.data(), static_cast<uint32_t>(size), kKey, mode);
      OverBytes over(file);
      ASSERT_NE(over.stream->Open(), 0);
      EXPECT_TRUE(over.stream->IsDecoded());
      EXPECT_EQ(over.stream->GetSize(), size);
      EXPECT_EQ(ReadAll(*over.stream), content);
      over.stream->Close();
    }
  }
}

TEST(EncryptedStreamTest, EncipheredFormat) {
  const auto content = PatternBytes(5, 1);
  const auto file = EncryptedStream::Encode(content.data(), 5, kKey, EncryptedStream::kModeEnciphered);
  // Length and CRC-32 take 8 bytes, so 5 bytes of content make 13, padded to 16.
  ASSERT_EQ(file.size(), 2u + 16u);  // mode, then length, CRC-32 and payload padded to blocks
  // The mode is 16 bits wide, low byte first, so mode 1 is stored as 1, 0.
  EXPECT_EQ(file[0], 1);
  EXPECT_EQ(file[1], 0);
  const auto plain = EncryptedStream::Encode(content.data(), 5, kKey, EncryptedStream::kModePlain);
  // Plain mode has only the 2 mode bytes before the content: no length, no CRC-32 and no padding.
  ASSERT_EQ(plain.size(), 7u);
  EXPECT_EQ(plain[0], 0);
  EXPECT_EQ(std::vector<uint8_t>(plain.begin() + 2, plain.end()), content);
}

TEST(EncryptedStreamTest, EmptyEncipheredPayloadCountsAsDecoded) {
  OverBytes over(EncryptedStream::Encode(nullptr, 0, kKey));
  ASSERT_NE(over.stream->Open(), 0);
  // A size of 0 is also what a failed open reports, so IsDecoded is what tells the two apart.
  EXPECT_TRUE(over.stream->IsDecoded());
  EXPECT_EQ(over.stream->GetSize(), 0u);
  over.stream->Close();
}

TEST(EncryptedStreamTest, DamagedFilesFailToOpen) {
  const auto content = PatternBytes(40, 9);
  const auto file = EncryptedStream::Encode(content.data(), 40, kKey);
  // Every single changed byte of the body breaks the length or the CRC-32.
  for (size_t at = 2; at < 2 + 8 + 40; ++at) {
    auto damaged = file;
    // Flipping one bit guarantees that the byte differs from the one it replaces. The loop covers
    // bytes 2 to 49: 8 of length and CRC-32, then 40 of content.
    damaged[at] ^= 0x20;
    OverBytes over(damaged);
    EXPECT_EQ(over.stream->Open(), 0) << "byte " << at;
    EXPECT_FALSE(over.stream->IsOpen());
    EXPECT_FALSE(over.stream->IsDecoded());
    uint8_t byte;
    EXPECT_EQ(over.stream->Read(&byte, 1), 0);
  }
  // Cut anywhere: it fails, unless only a whole block of padding was cut.
  for (size_t length = 0; length < file.size(); ++length) {
    OverBytes over(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(length)));
    // Opening is allowed here, but then the content must be complete; a shortened result is never
    // accepted.
    if (over.stream->Open() != 0) {
      EXPECT_EQ(ReadAll(*over.stream), content) << "cut at " << length;
      over.stream->Close();
    }
  }
  // Damaged modes.
  auto unknownMode = file;
  // Neither of the two modes, which are 0 and 1.
  unknownMode[0] = 7;
  EXPECT_EQ(OverBytes(unknownMode).stream->Open(), 0);
  // Enciphered mode with no body at all, then a file too short to hold even the mode.
  EXPECT_EQ(OverBytes(std::vector<uint8_t>{1, 0}).stream->Open(), 0);
  EXPECT_EQ(OverBytes(std::vector<uint8_t>{}).stream->Open(), 0);
}

TEST(EncryptedStreamTest, WrongKeyFailsToOpen) {
  const auto content = PatternBytes(64, 4);
  const auto file = EncryptedStream::Encode(content.data(), 64, kKey);
  OverBytes over(file, String("another-key"));
  // The file has no field that identifies its key; a wrong one shows because the deciphered length
  // or CRC-32 does not fit.
  EXPECT_EQ(over.stream->Open(), 0);
  EXPECT_FALSE(over.stream->IsOpen());
  EXPECT_EQ(over.stream->GetSize(), 0u);
}

TEST(EncryptedStreamTest, KeyBytesFoldOntoSixteen) {
  const std::string longKey = "0123456789abcdefZ";  // the 17th byte folds into the first
  std::string folded = longKey.substr(0, 16);
  // '0' ^ 'Z' is 0x30 ^ 0x5A = 0x6A, so the folded key is "j123456789abcdef". Encoding with the
  // long key and opening with this one proves that both give the same cipher key.
  folded[0] = static_cast<char>(folded[0] ^ longKey[16]);
  const auto content = PatternBytes(30, 2);
  const auto file = EncryptedStream::Encode(content.data(), 30, String(longKey.c_str()));
  OverBytes over(file, String(folded.c_str()));
  ASSERT_NE(over.stream->Open(), 0);
  EXPECT_EQ(ReadAll(*over.stream), content);
  over.stream->Close();
}

TEST(EncryptedStreamTest, DefaultKeyIsASetting) {
  const auto content = PatternBytes(20, 8);
  const String configured("configured-key");
  SetDefaultCipherKey(configured);
  EXPECT_EQ(GetDefaultCipherKey(), configured);
  const auto file = EncryptedStream::Encode(content.data(), 20, configured);
  OverBytes over(file, String());  // no key given: the setting's
  ASSERT_NE(over.stream->Open(), 0);
  EXPECT_EQ(ReadAll(*over.stream), content);
  over.stream->Close();
  // The setting outlives this test, so the configured key must not stay behind for later ones.
  SetDefaultCipherKey(String());
}

TEST(EncryptedStreamTest, FilesOnDisk) {
  TestFolder folder;
  const auto content = PatternBytes(1000, 6);
  folder.Write("level.dat", EncryptedStream::Encode(content.data(), 1000, kKey));
  // Stored as "level.dat" but opened in mixed case: the mapped stream finds the file by its
  // lower-case name.
  EncryptedStream stream(new MMapStream(String(folder.Path() + "/Level.DAT")), kKey);
  ASSERT_NE(stream.Open(), 0);
  EXPECT_EQ(ReadAll(stream), content);
  EXPECT_FALSE(stream.HasChanged());
  EXPECT_TRUE(stream.UpdateTimeStamp());
  // Opens are counted. This second one needs its own Close, so the stream stays open after the
  // first Close and shuts only after the next.
  stream.Open();
  stream.Close();
  EXPECT_TRUE(stream.IsOpen());
  stream.Close();
  EXPECT_FALSE(stream.IsOpen());
  // Reopened, the decoded content stays.
  ASSERT_NE(stream.Open(), 0);
  stream.Seek(10);
  uint8_t byte = 0;
  EXPECT_EQ(stream.ReadU8(&byte), 1);
  EXPECT_EQ(byte, content[10]);
  stream.Close();
  ::unlink(folder.File("level.dat").c_str());
  // A deleted file counts as changed, even though the stream still holds its decoded content.
  EXPECT_TRUE(stream.HasChanged());

  EncryptedStream missing(new FileStream(String(folder.File("missing.dat"))), kKey);
  EXPECT_EQ(missing.Open(), 0);
  EXPECT_FALSE(missing.IsOpen());
  // Without an inner stream Open must report failure, just as it does when the inner file cannot
  // be opened.
  EncryptedStream none(nullptr, kKey);
  EXPECT_EQ(none.Open(), 0);
}

}  // namespace
}  // namespace kovo::stream
