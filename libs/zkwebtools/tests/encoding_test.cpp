// The encoding helpers, checked against the published test vectors and python3's hashlib, base64
// and a reference XXTEA.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "libs/zkwebtools/encoding.h"
#include "libs/zkwebtools/result.h"
#include "libs/zkwebtools/tests/service_process.h"

namespace zkwebtools {
namespace {

using testing::TestFolder;

std::string Md5(const std::string& text) {
  char hex[33] = {};
  if (!GetMD5Hex(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), hex)) return "-";
  return hex;
}

std::string Sha256(const std::string& text) { return GetSHA256HexString(text); }

std::string Base64(const std::string& text, uint32_t lineLength = 0) {
  std::string out;
  Base64Encode(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), out, lineLength);
  return out;
}

std::string Decode(const std::string& text, bool lenient) {
  std::string out(GetBase64DecodedSize(text, lenient) + 4, '\0');
  out.resize(Base64Decode(text, reinterpret_cast<uint8_t*>(out.data()), lenient));
  return out;
}

TEST(ZkEncoding, Base64Table) {
  EXPECT_EQ(Base64("abc"), "YWJj");
  EXPECT_EQ(Base64("ab"), "YWI=");
  EXPECT_EQ(Base64("a"), "YQ==");
  std::string none;
  EXPECT_EQ(Base64Encode(nullptr, 3, none, 0), 0);
  EXPECT_EQ(Base64Encode(reinterpret_cast<const uint8_t*>("a"), 0, none, 0), 0);
  const std::string sixty(60, 'z');
  const std::string broken = Base64(sixty, 76);
  EXPECT_EQ(broken.size(), 82u);
  EXPECT_EQ(broken.find("\r\n"), 76u);
  EXPECT_EQ(broken.rfind("\r\n"), 76u) << "one break";
  std::string exact = Base64(std::string(57 * 2, 'q'), 76);  // 152 = 2 x 76 characters
  EXPECT_EQ(exact.size(), 154u) << "no break after the last character";

  EXPECT_EQ(GetBase64DecodedSize("YQ==", false), 1u);
  EXPECT_EQ(GetBase64DecodedSize("YWI=", false), 2u);
  EXPECT_EQ(GetBase64DecodedSize("YWJj", false), 3u);
  EXPECT_EQ(GetBase64DecodedSize("", false), 0u);
  EXPECT_EQ(Decode(broken, true), sixty) << "lenient skips the breaks";
  EXPECT_EQ(Decode(broken, false), "") << "strict refuses a character outside the alphabet";
  EXPECT_EQ(Decode("YWJj", false), "abc");
  EXPECT_EQ(Decode("YQ", false), "a");
  uint8_t buffer[4];
  EXPECT_EQ(Base64Decode(nullptr, 4, buffer, false), 0u);
  EXPECT_EQ(Base64Decode("YWJj", 4, nullptr, false), 0u);
}

TEST(ZkEncoding, UrlTable) {
  struct Case {
    const char* why;
    const char* text;
    const char* encoded;
  };
  const Case encodings[] = {{"blank and ampersand", "a b&c", "a%20b%26c"}, {"unreserved stay", "A-z.0_~", "A-z.0_~"}};
  for (const Case& c : encodings) {
    std::string out;
    EXPECT_EQ(UrlEncode(c.text, out), 1);
    EXPECT_EQ(out, c.encoded) << c.why;
  }
  const Case decodings[] = {
      {"lower-case digits, + stays", "a%2fb+c", "a/b+c"},
      {"% without two digits stays", "100%", "100%"},
      {"% with one digit stays", "%4", "%4"},
      {"% with a non-digit stays", "%zz%41", "%zzA"},
  };
  for (const Case& c : decodings) {
    std::string out;
    EXPECT_EQ(UrlDecode(c.text, out), 1);
    EXPECT_EQ(out, c.encoded) << c.why;
  }
}

TEST(ZkEncoding, DigestTestVectors) {
  // RFC 1321, appendix A.5.
  EXPECT_EQ(Md5("a"), "0CC175B9C0F1B6A831C399E269772661");
  EXPECT_EQ(Md5("abc"), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(Md5("message digest"), "F96B697D7CB7938D525A2F31AAF161D0");
  EXPECT_EQ(Md5("abcdefghijklmnopqrstuvwxyz"), "C3FCD3D76192E4007DFB496CCA67E13B");
  EXPECT_EQ(Md5("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
            "57EDF4A22BE3C955AC49DA2E2107B67A");
  EXPECT_EQ(Md5(""), "-");
  // FIPS 180-2, appendix B.
  EXPECT_EQ(Sha256("abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
  EXPECT_EQ(Sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1");
  EXPECT_EQ(Sha256(std::string(1000000, 'a')), "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0");
  EXPECT_EQ(Sha256(""), "");
  MD5Context context;
  context.Update(reinterpret_cast<const uint8_t*>("message "), 8);
  context.Update(reinterpret_cast<const uint8_t*>("digest"), 6);
  context.Update(nullptr, 0);
  uint8_t digest[16];
  context.Final(digest);
  EXPECT_EQ(digest[0], 0xF9);
  EXPECT_EQ(digest[15], 0xD0);
}

TEST(ZkEncoding, XxteaRules) {
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  uint8_t in[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
  uint8_t out[16] = {};
  EXPECT_EQ(EncryptXXTEA(in, 7, out, 16, key), 0) << "7 bytes are refused";
  EXPECT_EQ(GetXXTEAPaddedSize(9), 12u);
  EXPECT_EQ(EncryptXXTEA(in, 9, out, 11, key), 0) << "9 bytes need 12";
  ASSERT_EQ(EncryptXXTEA(in, 9, out, 12, key), 1);
  EXPECT_EQ(DecryptXXTEA(out, 10, out, 12, key), 0) << "a length of 10 is refused";
  uint8_t back[12] = {};
  ASSERT_EQ(DecryptXXTEA(out, 12, back, 12, key), 1);
  EXPECT_EQ(std::memcmp(back, in, 9), 0);
  EXPECT_EQ(back[9] | back[10] | back[11], 0) << "the pad bytes stay";
  uint8_t word[4] = {1, 2, 3, 4};
  ASSERT_EQ(DecryptXXTEA(word, 4, word, 4, key), 1) << "one word is its own neighbour";
}

TEST(ZkEncoding, AgreesWithPythonOnRandomInputs) {
  const TestFolder made("/tmp/zkwebtools-encoding-XXXXXX");
  ASSERT_FALSE(made.Path().empty());
  const std::string& folder = made.Path();
  const std::string inputPath = std::string(folder) + "/in.txt";
  const std::string outputPath = std::string(folder) + "/out.txt";
  std::mt19937 random(1321);
  std::vector<std::pair<std::string, std::string>> cases;
  FILE* input = std::fopen(inputPath.c_str(), "w");
  ASSERT_NE(input, nullptr);
  for (int n = 0; n < 200; ++n) {
    std::string key(16, '\0');
    std::string data(1 + random() % 300, '\0');
    for (char& c : key) c = static_cast<char>(random());
    for (char& c : data) c = static_cast<char>(random());
    cases.emplace_back(key, data);
    for (unsigned char c : key) std::fprintf(input, "%02x", c);
    std::fprintf(input, " ");
    for (unsigned char c : data) std::fprintf(input, "%02x", c);
    std::fprintf(input, "\n");
  }
  std::fclose(input);
  const std::string command = std::string("python3 '") + KOVO_TEST_SOURCE_DIR + "/encoding_reference.py' < '" +
                              inputPath + "' > '" + outputPath + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  FILE* output = std::fopen(outputPath.c_str(), "r");
  ASSERT_NE(output, nullptr);
  static char md5[64], sha[128], b64[1024], cipher[1024];
  for (const auto& [key, data] : cases) {
    ASSERT_EQ(std::fscanf(output, "%63s %127s %1023s %1023s", md5, sha, b64, cipher), 4);
    EXPECT_EQ(Md5(data), md5);
    EXPECT_EQ(Sha256(data), sha);
    EXPECT_EQ(Base64(data), b64);
    EXPECT_EQ(Decode(b64, false), data);
    std::vector<uint8_t> encrypted(GetXXTEAPaddedSize(static_cast<uint32_t>(data.size())));
    const int ok = EncryptXXTEA(reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(data.size()),
                                encrypted.data(), static_cast<uint32_t>(encrypted.size()),
                                reinterpret_cast<const uint8_t*>(key.data()));
    std::string hex = "-";
    if (ok) {
      hex.clear();
      char digits[3];
      for (uint8_t b : encrypted) {
        std::snprintf(digits, sizeof(digits), "%02x", b);
        hex += digits;
      }
    }
    EXPECT_EQ(hex, cipher);
  }
  std::fclose(output);
}

TEST(ZkEncoding, KeyedAlphabetsAndScrambledTexts) {
  char first[64], again[64], other[64];
  MakeKeyedAlphabet(first, 0x12345678, 0x9ABCDEF0);
  MakeKeyedAlphabet(again, 0x12345678, 0x9ABCDEF0);
  MakeKeyedAlphabet(other, 0x12345679, 0x9ABCDEF0);
  EXPECT_EQ(std::string(first, 64), std::string(again, 64)) << "stable per seed";
  EXPECT_NE(std::string(first, 64), std::string(other, 64));
  const std::string source = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-._~";
  EXPECT_EQ(std::set<char>(first, first + 64).size(), 64u) << "distinct";
  for (char c : first) EXPECT_NE(source.find(c), std::string::npos);

  const std::string secret = "the player's key \x01\xff";
  std::string encoded;
  ASSERT_EQ(KeyedBase64Encode(reinterpret_cast<const uint8_t*>(secret.data()), static_cast<uint32_t>(secret.size()),
                              encoded, first),
            1);
  std::string decoded(secret.size() + 4, '\0');
  decoded.resize(KeyedBase64Decode(encoded.c_str(), reinterpret_cast<uint8_t*>(decoded.data()), first));
  EXPECT_EQ(decoded, secret);

  ScrambledText scrambled;
  scrambled.Scramble(reinterpret_cast<const uint8_t*>(secret.data()), static_cast<uint32_t>(secret.size()));
  EXPECT_EQ(scrambled.GetHash(), GetSHA256HexString(scrambled.GetText()));
  EXPECT_EQ(scrambled.Unscramble(), secret);
  ScrambledText copy;
  copy.Assign(scrambled.GetText(), scrambled.GetSeedA(), scrambled.GetSeedB());
  EXPECT_EQ(copy.Unscramble(), secret);
  EXPECT_TRUE(ScrambledText().GetText().empty());
}

TEST(ZkEncoding, NumberTexts) {
  EXPECT_EQ(ToString(true), "true");
  EXPECT_EQ(ToString(-5), "-5");
  EXPECT_EQ(ToString(2.5, 2), "2.50");
  int32_t i = 0;
  uint32_t u = 0;
  double d = 0;
  bool b = false;
  EXPECT_EQ(FromString("  42abc", i), kResultOk);
  EXPECT_EQ(i, 42);
  EXPECT_EQ(FromString("x", i), kErrorInvalidArgument);
  EXPECT_EQ(FromString("4000000000", i), kErrorInvalidArgument);
  EXPECT_EQ(FromString("4000000000", u), kResultOk);
  EXPECT_EQ(FromString("-1", u), kErrorInvalidArgument);
  EXPECT_EQ(FromString("2.25", d), kResultOk);
  EXPECT_EQ(d, 2.25);
  EXPECT_EQ(FromString("true", b), kResultOk);
  EXPECT_TRUE(b);
  EXPECT_EQ(FromString("1", b), kErrorInvalidArgument);
}

TEST(ZkEncoding, FileStreamAndHardwareAddresses) {
  char path[] = "/tmp/zkwebtools-file-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  FileStream stream;
  EXPECT_EQ(stream.Open(nullptr, FileStream::kRead), 0);
  EXPECT_EQ(stream.Open(path, 0x100 | FileStream::kWrite), 0);
  ASSERT_EQ(stream.Open(path, FileStream::kRead | FileStream::kWrite), 1);
  EXPECT_EQ(stream.Write("hello", 5), 5u);
  EXPECT_EQ(stream.GetSize(), 5);
  EXPECT_EQ(stream.Seek(1, 2), 0);
  char two[2];
  EXPECT_EQ(stream.Read(two, 2), 2u);
  EXPECT_EQ(std::string(two, 2), "el");
  // Origin 0 moves from the current position, once, for reading and writing alike.
  EXPECT_EQ(stream.Seek(1, 0), 0);
  EXPECT_EQ(stream.Tell(), 4);
  EXPECT_EQ(stream.Read(two, 1), 1u);
  EXPECT_EQ(two[0], 'o');
  EXPECT_EQ(stream.Seek(-3, 0), 0);
  EXPECT_EQ(stream.Tell(), 2);
  EXPECT_EQ(stream.Write("L", 1), 1u);
  EXPECT_EQ(stream.Seek(-2, 1), 0);
  EXPECT_EQ(stream.Tell(), 3) << "origin 1 is the end";
  EXPECT_EQ(stream.Seek(0, 2), 0);
  EXPECT_EQ(stream.Tell(), 0) << "origin 2 is the beginning";
  char five[5];
  EXPECT_EQ(stream.Read(five, 5), 5u);
  EXPECT_EQ(std::string(five, 5), "heLlo");
  EXPECT_EQ(stream.Seek(0, 3), -1);
  EXPECT_EQ(stream.Close(), 1);
  EXPECT_EQ(stream.Close(), 0);
  EXPECT_EQ(stream.Tell(), -1);
  unlink(path);

  MacAddressList addresses;
  ASSERT_EQ(ListMacAddresses(addresses), 1);
  for (const auto& [name, address] : addresses) {
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(address.size(), 17u) << address;
  }
  std::string address;
  EXPECT_EQ(GetMacAddress(static_cast<uint32_t>(addresses.size()), address), 0);
}

}  // namespace
}  // namespace zkwebtools
