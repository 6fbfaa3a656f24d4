#include "libs/zkwebtools/encoding.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iomanip>
#include <limits>
#include <new>
#include <sstream>

#include "libs/zkwebtools/memory.h"
#include "libs/zkwebtools/result.h"
#include "libs/zkwebtools/thread.h"

namespace zkwebtools {

// ---- Number texts

std::string ToString(bool value) { return value ? "true" : "false"; }

std::string ToString(uint32_t value) { return std::to_string(value); }

std::string ToString(int32_t value) { return std::to_string(value); }

std::string ToString(double value, int precision) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << std::fixed << std::setprecision(precision < 0 ? 0 : precision) << value;
  return out.str();
}

namespace {

template <class T>
int32_t ReadNumber(const std::string& text, T& out) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  if constexpr (std::is_floating_point_v<T>) {
    T value{};
    in >> value;
    if (in.fail()) return kErrorInvalidArgument;
    out = value;
    return kResultOk;
  } else {
    long long value = 0;
    in >> value;
    if (in.fail()) return kErrorInvalidArgument;
    if (value < static_cast<long long>(std::numeric_limits<T>::min()) ||
        value > static_cast<long long>(std::numeric_limits<T>::max())) {
      return kErrorInvalidArgument;
    }
    out = static_cast<T>(value);
    return kResultOk;
  }
}

}  // namespace

int32_t FromString(const std::string& text, int32_t& out) { return ReadNumber(text, out); }
int32_t FromString(const std::string& text, uint32_t& out) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && text[i] == '-') return kErrorInvalidArgument;
  return ReadNumber(text, out);
}
int32_t FromString(const std::string& text, double& out) { return ReadNumber(text, out); }
int32_t FromString(const std::string& text, bool& out) {
  std::istringstream in(text);
  std::string word;
  in >> word;
  if (word.compare(0, 4, "true") == 0) {
    out = true;
  } else if (word.compare(0, 5, "false") == 0) {
    out = false;
  } else {
    return kErrorInvalidArgument;
  }
  return kResultOk;
}

// ---- Base64

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void EncodeWith(const uint8_t* bytes, uint32_t length, std::string& out, const char* alphabet) {
  uint32_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out.push_back(alphabet[(group >> 18) & 63]);
    out.push_back(alphabet[(group >> 12) & 63]);
    out.push_back(alphabet[(group >> 6) & 63]);
    out.push_back(alphabet[group & 63]);
  }
  if (length - i == 1) {
    const uint32_t group = bytes[i] << 16;
    out.push_back(alphabet[(group >> 18) & 63]);
    out.push_back(alphabet[(group >> 12) & 63]);
    out.append("==");
  } else if (length - i == 2) {
    const uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out.push_back(alphabet[(group >> 18) & 63]);
    out.push_back(alphabet[(group >> 12) & 63]);
    out.push_back(alphabet[(group >> 6) & 63]);
    out.push_back('=');
  }
}

int DigitOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Decodes digits (values 0-63) in groups of four.
uint32_t DecodeDigits(const uint8_t* digits, uint32_t count, uint8_t* out) {
  uint32_t written = 0;
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const uint32_t group = (digits[i] << 18) | (digits[i + 1] << 12) | (digits[i + 2] << 6) | digits[i + 3];
    out[written++] = static_cast<uint8_t>(group >> 16);
    out[written++] = static_cast<uint8_t>(group >> 8);
    out[written++] = static_cast<uint8_t>(group);
  }
  const uint32_t rest = count - i;
  if (rest >= 2) {
    const uint32_t group = (digits[i] << 18) | (digits[i + 1] << 12) | (rest == 3 ? digits[i + 2] << 6 : 0);
    out[written++] = static_cast<uint8_t>(group >> 16);
    if (rest == 3) out[written++] = static_cast<uint8_t>(group >> 8);
  }
  return written;
}

uint32_t LengthWithoutPadding(const char* text, uint32_t length) {
  while (length > 0 && text[length - 1] == '=') --length;
  return length;
}

}  // namespace

int Base64Encode(const uint8_t* bytes, uint32_t length, std::string& out, uint32_t lineLength) {
  if (bytes == nullptr || length == 0) return 0;
  EncodeWith(bytes, length, out, kBase64Alphabet);
  if (lineLength != 0) {
    std::string broken;
    broken.reserve(out.size() + out.size() / lineLength * 2);
    for (size_t i = 0; i < out.size(); ++i) {
      broken.push_back(out[i]);
      if ((i + 1) % lineLength == 0 && i + 1 < out.size()) broken.append("\r\n");
    }
    out.swap(broken);
  }
  return 1;
}

uint32_t Base64Decode(const char* text, uint32_t length, uint8_t* out, bool lenient) {
  if (text == nullptr || length == 0 || out == nullptr) return 0;
  length = LengthWithoutPadding(text, length);
  std::string digits;
  digits.reserve(length);
  for (uint32_t i = 0; i < length; ++i) {
    const int digit = DigitOf(text[i]);
    if (digit < 0) {
      if (lenient) continue;
      return 0;
    }
    digits.push_back(static_cast<char>(digit));
  }
  return DecodeDigits(reinterpret_cast<const uint8_t*>(digits.data()), static_cast<uint32_t>(digits.size()), out);
}

uint32_t Base64Decode(const std::string& text, uint8_t* out, bool lenient) {
  return Base64Decode(text.data(), static_cast<uint32_t>(text.size()), out, lenient);
}

uint32_t GetBase64DecodedSize(const std::string& text, bool lenient) {
  const uint32_t length = LengthWithoutPadding(text.data(), static_cast<uint32_t>(text.size()));
  uint32_t n = 0;
  for (uint32_t i = 0; i < length; ++i) {
    if (!lenient || DigitOf(text[i]) >= 0) ++n;
  }
  return n / 4 * 3 + (n % 4 == 3 ? 2 : 0) + (n % 4 == 2 ? 1 : 0);
}

// ---- URL encoding

int UrlEncode(const std::string& text, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return 1;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int UrlDecode(const std::string& text, std::string& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return 1;
}

// ---- MD5 (RFC 1321)

namespace {

constexpr uint32_t kMd5Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr uint32_t kMd5Shifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                     5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                     4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                     6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

uint32_t RotateLeft(uint32_t x, uint32_t n) { return (x << n) | (x >> (32 - n)); }

constexpr char kUpperHex[] = "0123456789ABCDEF";

void WriteHex(const uint8_t* bytes, size_t count, char* out) {
  for (size_t i = 0; i < count; ++i) {
    out[2 * i] = kUpperHex[bytes[i] >> 4];
    out[2 * i + 1] = kUpperHex[bytes[i] & 15];
  }
}

}  // namespace

void MD5Context::Init() {
  count_[0] = count_[1] = 0;
  state_[0] = 0x67452301;
  state_[1] = 0xefcdab89;
  state_[2] = 0x98badcfe;
  state_[3] = 0x10325476;
}

void MD5Context::Transform(const uint8_t block[64]) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i) {
    m[i] = block[4 * i] | (block[4 * i + 1] << 8) | (block[4 * i + 2] << 16) | (static_cast<uint32_t>(block[4 * i + 3]) << 24);
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (uint32_t i = 0; i < 64; ++i) {
    uint32_t f;
    uint32_t g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    const uint32_t next = d;
    d = c;
    c = b;
    b = b + RotateLeft(a + f + kMd5Sines[i] + m[g], kMd5Shifts[i]);
    a = next;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void MD5Context::Update(const uint8_t* bytes, int32_t length) {
  if (length <= 0 || bytes == nullptr) return;
  uint32_t index = (count_[0] >> 3) & 63;
  const uint32_t bits = static_cast<uint32_t>(length) << 3;
  count_[0] += bits;
  if (count_[0] < bits) ++count_[1];
  count_[1] += static_cast<uint32_t>(length) >> 29;
  for (int32_t i = 0; i < length; ++i) {
    buffer_[index++] = bytes[i];
    if (index == 64) {
      Transform(buffer_);
      index = 0;
    }
  }
}

void MD5Context::Final(uint8_t digest[16]) {
  uint8_t lengthBytes[8];
  for (int i = 0; i < 4; ++i) {
    lengthBytes[i] = static_cast<uint8_t>(count_[0] >> (8 * i));
    lengthBytes[4 + i] = static_cast<uint8_t>(count_[1] >> (8 * i));
  }
  const uint32_t index = (count_[0] >> 3) & 63;
  const uint32_t padding = index < 56 ? 56 - index : 120 - index;
  uint8_t pad[64] = {0x80};
  Update(pad, static_cast<int32_t>(padding));
  Update(lengthBytes, 8);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(state_[i] >> (8 * j));
  }
}

int GetMD5Hex(const uint8_t* bytes, uint32_t length, char* out) {
  if (bytes == nullptr || out == nullptr || length == 0 || length > 0x7FFFFFFF) return 0;
  MD5Context context;
  context.Update(bytes, static_cast<int32_t>(length));
  uint8_t digest[16];
  context.Final(digest);
  WriteHex(digest, 16, out);
  return 1;
}

int GetSHA256Hex(const uint8_t* bytes, uint32_t length, char* out) {
  if (bytes == nullptr || out == nullptr || length == 0) return 0;
  uint8_t digest[32];
  unsigned int size = 0;
  if (EVP_Digest(bytes, length, digest, &size, EVP_sha256(), nullptr) != 1 || size != 32) return 0;
  WriteHex(digest, 32, out);
  return 1;
}

std::string GetSHA256HexString(const std::string& text) {
  if (text.empty()) return std::string();
  std::string hex(64, '0');
  if (!GetSHA256Hex(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), hex.data())) {
    return std::string();
  }
  return hex;
}

// ---- XXTEA

namespace {

constexpr uint32_t kDelta = 0x9E3779B9;

uint32_t LoadWord(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

void StoreWord(uint8_t* p, uint32_t w) {
  p[0] = static_cast<uint8_t>(w);
  p[1] = static_cast<uint8_t>(w >> 8);
  p[2] = static_cast<uint8_t>(w >> 16);
  p[3] = static_cast<uint8_t>(w >> 24);
}

uint32_t Mix(uint32_t y, uint32_t z, uint32_t sum, uint32_t p, uint32_t e, const uint32_t key[4]) {
  return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
}

void XxteaWords(uint32_t* v, uint32_t n, const uint32_t key[4], bool encrypt) {
  const uint32_t rounds = 6 + 52 / n;
  if (encrypt) {
    uint32_t sum = 0;
    uint32_t z = v[n - 1];
    for (uint32_t r = 0; r < rounds; ++r) {
      sum += kDelta;
      const uint32_t e = (sum >> 2) & 3;
      for (uint32_t p = 0; p < n; ++p) {
        const uint32_t y = v[(p + 1) % n];
        z = v[p] += Mix(y, z, sum, p, e, key);
      }
    }
  } else {
    uint32_t sum = rounds * kDelta;
    uint32_t y = v[0];
    for (uint32_t r = 0; r < rounds; ++r) {
      const uint32_t e = (sum >> 2) & 3;
      for (uint32_t p = n; p-- > 0;) {
        const uint32_t z = v[(p + n - 1) % n];
        y = v[p] -= Mix(y, z, sum, p, e, key);
      }
      sum -= kDelta;
    }
  }
}

void RunXxtea(uint8_t* bytes, uint32_t length, const uint8_t keyBytes[16], bool encrypt) {
  uint32_t key[4];
  for (int i = 0; i < 4; ++i) key[i] = LoadWord(keyBytes + 4 * i);
  const uint32_t n = length / 4;
  std::vector<uint32_t> words(n);
  for (uint32_t i = 0; i < n; ++i) words[i] = LoadWord(bytes + 4 * i);
  XxteaWords(words.data(), n, key, encrypt);
  for (uint32_t i = 0; i < n; ++i) StoreWord(bytes + 4 * i, words[i]);
}

}  // namespace

uint32_t GetXXTEAPaddedSize(uint32_t length) { return (length + 3) / 4 * 4; }

int EncryptXXTEA(const uint8_t* input, uint32_t length, uint8_t* output, uint32_t capacity, const uint8_t key[16]) {
  if (input == nullptr || output == nullptr || key == nullptr || length < 8 || length > 0xFFFFFFF0u) return 0;
  const uint32_t padded = GetXXTEAPaddedSize(length);
  if (capacity < padded) return 0;
  if (input != output) std::memmove(output, input, length);
  std::memset(output + length, 0, padded - length);
  RunXxtea(output, padded, key, true);
  return 1;
}

int DecryptXXTEA(const uint8_t* input, uint32_t length, uint8_t* output, uint32_t capacity, const uint8_t key[16]) {
  if (input == nullptr || output == nullptr || key == nullptr || length == 0 || length % 4 != 0 || capacity < length) {
    return 0;
  }
  if (input != output) std::memmove(output, input, length);
  RunXxtea(output, length, key, false);
  return 1;
}

// ---- Keyed alphabet

namespace {

// Fixed taps of the two registers: rebuilding an alphabet needs the same ones everywhere.
constexpr uint32_t kTapA = 0xE1;  // over A's low byte, bit 0 included so that no seed bit is lost
constexpr uint32_t kTapB = 0x71;  // over B's seven top bits
constexpr uint32_t kTimeMaskA = 0x6D2B79F5;
constexpr uint32_t kTimeMaskB = 0x5BD1E995;
constexpr char kKeyedSource[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-._~";

uint32_t Parity(uint32_t x) { return static_cast<uint32_t>(__builtin_parity(x)); }

}  // namespace

uint32_t NextKeyedRandom(uint32_t& seedA, uint32_t& seedB) {
  seedA = (Parity(seedA & kTapA) << 31) | (seedA >> 1);
  seedB = (seedB << 1) | Parity((seedB >> 25) & kTapB);
  return seedA ^ seedB;
}

void MakeKeyedAlphabet(char* out, uint32_t seedA, uint32_t seedB) {
  std::string source(kKeyedSource);
  for (int i = 0; i < 64; ++i) {
    const uint32_t r = NextKeyedRandom(seedA, seedB);
    const size_t p = r % source.size();
    out[i] = source[p];
    source.erase(p, 1);
  }
}

int KeyedBase64Encode(const uint8_t* bytes, uint32_t length, std::string& out, const char* alphabet) {
  if (bytes == nullptr || length == 0 || alphabet == nullptr) return 0;
  EncodeWith(bytes, length, out, alphabet);
  return 1;
}

uint32_t KeyedBase64Decode(const char* text, uint32_t length, uint8_t* out, const char* alphabet) {
  if (text == nullptr || length == 0 || out == nullptr || alphabet == nullptr) return 0;
  uint8_t reverse[128] = {};
  for (int i = 0; i < 64; ++i) {
    const unsigned char c = static_cast<unsigned char>(alphabet[i]);
    if (c < 128) reverse[c] = static_cast<uint8_t>(i);
  }
  length = LengthWithoutPadding(text, length);
  std::string digits(length, '\0');
  for (uint32_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    digits[i] = static_cast<char>(c < 128 ? reverse[c] : 0);
  }
  return DecodeDigits(reinterpret_cast<const uint8_t*>(digits.data()), length, out);
}

uint32_t KeyedBase64Decode(const char* text, uint8_t* out, const char* alphabet) {
  if (text == nullptr) return 0;
  return KeyedBase64Decode(text, static_cast<uint32_t>(std::strlen(text)), out, alphabet);
}

// ---- Scrambled text

namespace {

Mutex& ScrambleLock() {
  static Mutex* lock = New<Mutex>();
  return *lock;
}

uint32_t g_scrambleA = 0;
uint32_t g_scrambleB = 0;
bool g_scrambleStarted = false;

}  // namespace

void ScrambledText::Scramble(const uint8_t* bytes, uint32_t length) {
  {
    MutexLock guard(ScrambleLock());
    if (!g_scrambleStarted) {
      const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
      g_scrambleA = (now & kTimeMaskA) | 1;
      g_scrambleB = (now & kTimeMaskB) | 1;
      g_scrambleStarted = true;
    }
    seedA_ = NextKeyedRandom(g_scrambleA, g_scrambleB);
    seedB_ = NextKeyedRandom(g_scrambleA, g_scrambleB);
  }
  text_.clear();
  if (bytes != nullptr && length != 0) {
    char alphabet[64];
    MakeKeyedAlphabet(alphabet, seedA_, seedB_);
    KeyedBase64Encode(bytes, length, text_, alphabet);
  }
  hash_ = GetSHA256HexString(text_);
}

void ScrambledText::Assign(const std::string& text, uint32_t seedA, uint32_t seedB) {
  text_ = text;
  seedA_ = seedA;
  seedB_ = seedB;
  hash_ = GetSHA256HexString(text_);
}

std::string ScrambledText::Unscramble() const {
  if (text_.empty()) return std::string();
  char alphabet[64];
  MakeKeyedAlphabet(alphabet, seedA_, seedB_);
  std::string out(GetBase64DecodedSize(text_, false) + 3, '\0');
  const uint32_t written = KeyedBase64Decode(text_.data(), static_cast<uint32_t>(text_.size()),
                                             reinterpret_cast<uint8_t*>(out.data()), alphabet);
  out.resize(written);
  return out;
}

// ---- Hardware addresses

int ListMacAddresses(MacAddressList& out) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return 0;
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET) continue;
    const sockaddr_ll* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    if (link->sll_hatype != ARPHRD_ETHER || link->sll_halen != 6) continue;
    char name[32];
    if (entry->ifa_name == nullptr) std::snprintf(name, sizeof(name), "Adapter %lu", static_cast<unsigned long>(out.size()));
    char address[18];
    std::snprintf(address, sizeof(address), "%02X:%02X:%02X:%02X:%02X:%02X", link->sll_addr[0], link->sll_addr[1],
                  link->sll_addr[2], link->sll_addr[3], link->sll_addr[4], link->sll_addr[5]);
    out.emplace_back(entry->ifa_name != nullptr ? std::string(entry->ifa_name) : std::string(name), address);
  }
  freeifaddrs(list);
  return 1;
}

int GetMacAddress(uint32_t index, std::string& out) {
  MacAddressList list;
  if (!ListMacAddresses(list) || index >= list.size()) return 0;
  out = list[index].second;
  return 1;
}

// ---- FileStream

FileStream::FileStream() : stream_(New<std::fstream>()) {}

FileStream::~FileStream() {
  if (stream_ != nullptr && stream_->is_open()) stream_->close();
  Delete(stream_);
}

int FileStream::Open(const char* path, uint32_t flags) {
  if (path == nullptr || stream_ == nullptr || (flags & 0x300) != 0) return 0;
  std::ios::openmode mode = std::ios::binary;
  if (flags & kRead) mode |= std::ios::in;
  if (flags & kWrite) mode |= std::ios::out | std::ios::trunc;
  stream_->open(path, mode);
  return stream_->good() ? 1 : 0;
}

int FileStream::Close() {
  if (stream_ == nullptr || !stream_->is_open()) return 0;
  stream_->close();
  return 1;
}

int FileStream::IsOpen() const { return stream_ != nullptr && stream_->is_open() ? 1 : 0; }

uint32_t FileStream::Read(void* buffer, uint32_t count) {
  if (!IsOpen() || buffer == nullptr) return 0;
  stream_->read(static_cast<char*>(buffer), count);
  return static_cast<uint32_t>(stream_->gcount());
}

uint32_t FileStream::Write(const void* buffer, uint32_t count) {
  if (!IsOpen() || buffer == nullptr) return 0;
  stream_->write(static_cast<const char*>(buffer), count);
  return stream_->good() ? count : 0;
}

int FileStream::Seek(int64_t offset, int origin) {
  if (stream_ == nullptr) return -1;
  std::ios::seekdir direction;
  switch (origin) {
    case 0: direction = std::ios::cur; break;
    case 1: direction = std::ios::end; break;
    case 2: direction = std::ios::beg; break;
    default: return -1;
  }
  stream_->clear();
  // The file buffer keeps one position for reading and writing: a second, relative seek would move it again.
  stream_->seekg(offset, direction);
  return stream_->fail() ? -1 : 0;
}

int64_t FileStream::Tell() {
  if (!IsOpen()) return -1;
  return static_cast<int64_t>(stream_->tellg());
}

int64_t FileStream::GetSize() {
  if (!IsOpen()) return 0;
  stream_->clear();
  stream_->seekg(0, std::ios::end);
  const int64_t size = static_cast<int64_t>(stream_->tellg());
  stream_->seekg(0, std::ios::beg);
  return size < 0 ? 0 : size;
}

}  // namespace zkwebtools
