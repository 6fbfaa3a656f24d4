#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/stream/memory_stream.h"
#include "engine/stream/stream.h"

namespace kovo::stream {

// The key text of enciphered engine files used when a creator passes none. A setting: the
// environment variable kCipherKeyVariable, or SetDefaultCipherKey (which wins; null restores the
// built-in default, the build setting KOVO_STREAM_CIPHER_KEY).
inline constexpr char kCipherKeyVariable[] = "KOVO_STREAM_CIPHER_KEY";
String GetDefaultCipherKey();
void SetDefaultCipherKey(const String& key);

// A read-only stream over an engine file in the enciphered format (a 16-bit mode, then the body:
// plain, or XTEA blocks holding length, CRC-32 and payload). The whole file is decoded into memory
// when the stream is opened; Open fails when the inner stream cannot be opened or the file is
// damaged or was enciphered under another key.
class EncryptedStream : public IStream {
 public:
  KOVO_TYPE(EncryptedStream, IStream)

  static constexpr uint16_t kModePlain = 0;
  static constexpr uint16_t kModeEnciphered = 1;

  // Takes ownership of inner; a null key selects GetDefaultCipherKey().
  EncryptedStream(IStream* inner, const String& key = String());
  ~EncryptedStream() override;

  // The file bytes of content in the given mode under key (the format's writer).
  static std::vector<uint8_t> Encode(const void* content, uint32_t size, const String& key,
                                     uint16_t mode = kModeEnciphered);

  int32_t Open() override;
  void Close() override;
  bool IsOpen() const override;
  int32_t Read(void* destination, uint32_t count) override;
  int32_t ReadU8(uint8_t* value) override;
  int32_t ReadU16(uint16_t* value) override;
  int32_t ReadU32(uint32_t* value) override;
  void Seek(uint32_t position) override;
  void Skip(int32_t distance) override;
  uint32_t Tell() const override;
  void* Lock(uint32_t count) override;
  void Unlock() override;
  bool IsLocked() const override;
  uint32_t GetSize() override;
  // The inner stream's answer.
  bool HasChanged() override;
  // Records nothing.
  bool UpdateTimeStamp() override;

  bool IsDecoded() const { return decoded_; }

 private:
  // Decodes the inner stream into the content once; false when it is empty or damaged.
  bool Decode();

  IStream* inner_;
  MemoryStream content_;
  int32_t openCount_ = 0;
  bool decoded_ = false;
  String key_;
};

}  // namespace kovo::stream
