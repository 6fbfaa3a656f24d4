/*
 * Decodes an engine file into a memory stream and serves reads from that copy; Encode builds the
 * same format in the other direction. Open opens the inner stream and runs Decode, and Read, Seek,
 * Skip, Lock and GetSize run it too, so whichever comes first does the work and decoded_ lets
 * later calls go straight to content_. The key is fixed when the stream is built, from the caller
 * or from a process-wide setting guarded by its own mutex. That mutex covers the setting alone; a
 * stream has no lock.
 */
#include "engine/stream/encrypted_stream.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/core/codecs.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/stream/crc32.h"

// The built-in default of the cipher key setting; set at build time with -DKOVO_STREAM_CIPHER_KEY="...".
#ifndef KOVO_STREAM_CIPHER_KEY
#define KOVO_STREAM_CIPHER_KEY ""
#endif

namespace kovo::stream {
namespace {

// Encode and Decode copy between bytes and 32-bit words with memcpy, which gives the file's byte
// order on a little-endian host alone.
static_assert(std::endian::native == std::endian::little, "the cipher words are read in host order");

constexpr uint32_t kModeSize = 2;
constexpr uint32_t kBodyHeaderSize = 8;  // payload length and CRC-32
constexpr uint32_t kBlockSize = 8;

// The flag is separate from the value, so clearing it hands the choice back to the environment and
// the build default.
struct KeySetting {
  std::mutex mutex;
  bool set = false;
  String value;
};

// Never deleted, so code running during static destruction can still take the mutex.
KeySetting& Setting() {
  static KeySetting* setting = new KeySetting;  // lives until the process ends
  return *setting;
}

// Built by shifts, so body needs no alignment: bytes 78 56 34 12 give 0x12345678.
uint32_t LoadU32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 | static_cast<uint32_t>(bytes[2]) << 16 |
         static_cast<uint32_t>(bytes[3]) << 24;
}

void StoreU32(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

// The environment is read at each call rather than cached; a key set by SetDefaultCipherKey is
// returned before it is looked at.
String GetDefaultCipherKey() {
  KeySetting& setting = Setting();
  std::lock_guard<std::mutex> lock(setting.mutex);
  if (setting.set) return setting.value;
  const char* variable = std::getenv(kCipherKeyVariable);
  return String(variable != nullptr ? variable : KOVO_STREAM_CIPHER_KEY);
}

// Streams already built keep the key they copied; the change reaches those built afterwards with a
// null key.
void SetDefaultCipherKey(const String& key) {
  KeySetting& setting = Setting();
  std::lock_guard<std::mutex> lock(setting.mutex);
  setting.set = !key.IsNull();
  setting.value = key;
}

EncryptedStream::EncryptedStream(IStream* inner, const String& key)
    : inner_(inner), key_(key.IsNull() ? GetDefaultCipherKey() : key) {}

EncryptedStream::~EncryptedStream() { delete inner_; }

std::vector<uint8_t> EncryptedStream::Encode(const void* content, uint32_t size, const String& key, uint16_t mode) {
  std::vector<uint8_t> file;
  // Room for the plain form up front, so inserting the content never regrows a two-byte vector.
  file.reserve(2 + static_cast<size_t>(size));
  // The mode is stored low byte first and stays outside the cipher, since Decode must read it
  // before it knows how to treat the body.
  file.push_back(static_cast<uint8_t>(mode & 0xFF));
  file.push_back(static_cast<uint8_t>(mode >> 8));
  const uint8_t* bytes = static_cast<const uint8_t*>(content);
  // Any mode other than kModeEnciphered gets the content as it stands, but Decode accepts
  // kModePlain alone among those.
  if (mode != kModeEnciphered) {
    file.insert(file.end(), bytes, bytes + size);
    return file;
  }
  std::vector<uint8_t> plain(kBodyHeaderSize + static_cast<size_t>(size));
  StoreU32(plain.data(), size);
  // The checksum covers the payload without the header, the same range Decode checks.
  StoreU32(plain.data() + 4, Crc32(content, size));
  if (size != 0) std::memcpy(plain.data() + kBodyHeaderSize, content, size);
  std::vector<uint32_t> words;
  XteaEncipher(plain.data(), plain.size(), key, words);
  const size_t start = file.size();
  file.resize(start + words.size() * sizeof(uint32_t));
  std::memcpy(file.data() + start, words.data(), words.size() * sizeof(uint32_t));
  return file;
}

// A failure is not remembered: decoded_ stays false and the next call tries again from the start
// of the inner stream. Success is kept for the stream's life, through Close and a later Open.
bool EncryptedStream::Decode() {
  if (decoded_) return true;
  if (inner_ == nullptr) return false;
  inner_->Seek(0);
  const uint32_t size = inner_->GetSize();
  if (size < kModeSize) return false;  // empty or cut before the mode
  uint16_t mode = 0;
  if (inner_->ReadU16(&mode) != 2) return false;
  // The position is 2 here, so a 26-byte file has a 24-byte body.
  const uint32_t bodyLength = size - inner_->Tell();
  // At least one byte is asked for, so null can mean only a failed allocation; a plain file
  // holding just its mode decodes to empty content.
  uint8_t* body = static_cast<uint8_t*>(Alloc(bodyLength == 0 ? 1 : bodyLength));
  if (body == nullptr) return false;
  bool good = bodyLength == 0 || inner_->Read(body, bodyLength) == static_cast<int32_t>(bodyLength);
  content_.Clear();
  if (good && mode == kModePlain) {
    good = bodyLength == 0 || content_.Write(body, bodyLength) == static_cast<int32_t>(bodyLength);
  } else if (good && mode == kModeEnciphered) {
    // Whole blocks only: a 20-byte body gives 20 / 8 * 2 = 4 words, and its last 4 bytes are left
    // undeciphered.
    const size_t wordCount = bodyLength / kBlockSize * 2;
    if (wordCount != 0) {
      // Deciphered through aligned words, then put back over the body.
      uint32_t* words = static_cast<uint32_t*>(AllocUninitialized(wordCount * sizeof(uint32_t)));
      good = words != nullptr;
      if (good) {
        std::memcpy(words, body, wordCount * sizeof(uint32_t));
        XteaDecipher(words, wordCount, key_);
        std::memcpy(body, words, wordCount * sizeof(uint32_t));
        Free(words);
      }
    }
    // The order of these tests matters. The body must hold the header before the subtraction
    // below, which would otherwise wrap, and the length must fit before the CRC reads that many
    // bytes. A 24-byte body allows a payload of up to 16; bytes after a shorter payload are
    // ignored. A wrong key shows up here as a bad length or CRC.
    good = good && bodyLength >= kBodyHeaderSize;
    const uint32_t payloadLength = good ? LoadU32(body) : 0;
    good = good && payloadLength <= bodyLength - kBodyHeaderSize;
    good = good && Crc32(body + kBodyHeaderSize, payloadLength) == LoadU32(body + 4);
    good = good && (payloadLength == 0 || content_.Write(body + kBodyHeaderSize, payloadLength) ==
                                              static_cast<int32_t>(payloadLength));
  } else {
    good = false;  // an unknown mode is a damaged file
  }
  Free(body);
  if (!good) {
    content_.Clear();
    return false;
  }
  // Writing moved the position to the end; readers start at byte 0.
  content_.Seek(0);
  decoded_ = true;
  return true;
}

// Each successful call opens the inner stream once more, and Close undoes one, so the two counts
// stay paired. A failed decode closes the inner stream again before returning 0.
int32_t EncryptedStream::Open() {
  if (inner_ == nullptr) return 0;
  inner_->Open();
  if (!inner_->IsOpen()) return 0;
  if (!Decode()) {
    log::Print("EncryptedStream: the file is damaged or enciphered under another key\n");
    inner_->Close();
    return 0;
  }
  return ++openCount_;
}

void EncryptedStream::Close() {
  if (openCount_ == 0) return;
  inner_->Close();
  --openCount_;
}

bool EncryptedStream::IsOpen() const { return openCount_ != 0; }

int32_t EncryptedStream::Read(void* destination, uint32_t count) {
  return Decode() ? content_.Read(destination, count) : 0;
}
int32_t EncryptedStream::ReadU8(uint8_t* value) { return Decode() ? content_.ReadU8(value) : 0; }
int32_t EncryptedStream::ReadU16(uint16_t* value) { return Decode() ? content_.ReadU16(value) : 0; }
int32_t EncryptedStream::ReadU32(uint32_t* value) { return Decode() ? content_.ReadU32(value) : 0; }

void EncryptedStream::Seek(uint32_t position) {
  if (Decode()) content_.Seek(position);
}

void EncryptedStream::Skip(int32_t distance) {
  if (Decode()) content_.Skip(distance);
}

// Being const, this cannot decode; before the first decode it gives the position of the still
// empty content.
uint32_t EncryptedStream::Tell() const { return content_.Tell(); }

void* EncryptedStream::Lock(uint32_t count) {
  if (!Decode()) return nullptr;
  return content_.Lock(count);
}

void EncryptedStream::Unlock() { content_.Unlock(); }

bool EncryptedStream::IsLocked() const { return content_.IsLocked(); }

// The size of the decoded payload, not of the file, so asking for it can trigger the whole decode.
uint32_t EncryptedStream::GetSize() { return Decode() ? content_.GetSize() : 0; }

bool EncryptedStream::HasChanged() { return inner_ != nullptr && inner_->HasChanged(); }

bool EncryptedStream::UpdateTimeStamp() { return true; }

}  // namespace kovo::stream
