#pragma once

// Stateless encoding helpers: number texts, Base64 (standard and keyed alphabets), URL encoding,
// MD5 and SHA-256 as upper-case hexadecimal, XXTEA, scrambled texts, the device's hardware
// addresses and a file stream. Functions that return codes use the library's result codes; the
// others return 1 for success and 0 for failure.

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace zkwebtools {

std::string ToString(bool value);
std::string ToString(uint32_t value);
std::string ToString(int32_t value);
std::string ToString(double value, int precision);
// Reads from the start (leading blanks skipped, trailing characters ignored): 0, or 0x80000002 when
// nothing could be read or the number is out of range. Booleans are the words "true" and "false".
int32_t FromString(const std::string& text, int32_t& out);
int32_t FromString(const std::string& text, uint32_t& out);
int32_t FromString(const std::string& text, double& out);
int32_t FromString(const std::string& text, bool& out);

// Appends; 0 for null or empty input. A line length L inserts "\r\n" after every L characters of
// the whole string (earlier content included), not after the last.
int Base64Encode(const uint8_t* bytes, uint32_t length, std::string& out, uint32_t lineLength);
// The bytes written, 0 for null or empty text or a null buffer. Strict mode refuses (0) a
// character outside the alphabet; lenient mode skips it.
uint32_t Base64Decode(const char* text, uint32_t length, uint8_t* out, bool lenient);
uint32_t Base64Decode(const std::string& text, uint8_t* out, bool lenient);
uint32_t GetBase64DecodedSize(const std::string& text, bool lenient);

int UrlEncode(const std::string& text, std::string& out);
// "%" with two hexadecimal digits becomes the byte; any other "%" is copied as it is.
int UrlDecode(const std::string& text, std::string& out);

class MD5Context {
 public:
  MD5Context() { Init(); }
  void Init();
  void Update(const uint8_t* bytes, int32_t length);
  void Final(uint8_t digest[16]);

 private:
  void Transform(const uint8_t block[64]);
  uint32_t count_[2];
  uint32_t state_[4];
  uint8_t buffer_[64];
};

// Write 32 / 64 characters without terminator; 0 for null or empty input or a null output.
// The value of one hexadecimal digit (either case), -1 for any other character.
int HexValue(char c);
int GetMD5Hex(const uint8_t* bytes, uint32_t length, char* out);
int GetSHA256Hex(const uint8_t* bytes, uint32_t length, char* out);
std::string GetSHA256HexString(const std::string& text);

uint32_t GetXXTEAPaddedSize(uint32_t length);
int EncryptXXTEA(const uint8_t* input, uint32_t length, uint8_t* output, uint32_t capacity, const uint8_t key[16]);
int DecryptXXTEA(const uint8_t* input, uint32_t length, uint8_t* output, uint32_t capacity, const uint8_t key[16]);

uint32_t NextKeyedRandom(uint32_t& seedA, uint32_t& seedB);
void MakeKeyedAlphabet(char* out, uint32_t seedA, uint32_t seedB);
int KeyedBase64Encode(const uint8_t* bytes, uint32_t length, std::string& out, const char* alphabet);
uint32_t KeyedBase64Decode(const char* text, uint32_t length, uint8_t* out, const char* alphabet);
uint32_t KeyedBase64Decode(const char* text, uint8_t* out, const char* alphabet);

// A text encoded under a keyed alphabet of two seeds, with the SHA-256 of the encoding.
class ScrambledText {
 public:
  ScrambledText() { Scramble(nullptr, 0); }
  // Takes two fresh seeds from the process-wide generator (guarded by a lock).
  void Scramble(const uint8_t* bytes, uint32_t length);
  void Assign(const std::string& text, uint32_t seedA, uint32_t seedB);
  std::string Unscramble() const;
  uint32_t GetSeedA() const { return seedA_; }
  uint32_t GetSeedB() const { return seedB_; }
  const std::string& GetText() const { return text_; }
  const std::string& GetHash() const { return hash_; }

 private:
  uint32_t seedA_ = 0;
  uint32_t seedB_ = 0;
  std::string text_;
  std::string hash_;
};

using MacAddressList = std::vector<std::pair<std::string, std::string>>;
// The Ethernet-type link-level entries (AF_PACKET of type ARPHRD_ETHER with 6 address bytes).
int ListMacAddresses(MacAddressList& out);
int GetMacAddress(uint32_t index, std::string& out);

class FileStream {
 public:
  static constexpr uint32_t kRead = 1;
  static constexpr uint32_t kWrite = 2;

  FileStream();
  virtual ~FileStream();
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  virtual int Open(const char* path, uint32_t flags);
  virtual int Close();
  virtual int IsOpen() const;
  virtual uint32_t Read(void* buffer, uint32_t count);
  virtual uint32_t Write(const void* buffer, uint32_t count);
  // Origin 0 current, 1 end, 2 beginning: 0, or -1.
  virtual int Seek(int64_t offset, int origin);
  virtual int64_t Tell();
  virtual int64_t GetSize();
  virtual int Flush() { return 1; }

 private:
  std::fstream* stream_;
};

}  // namespace zkwebtools
