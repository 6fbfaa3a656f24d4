#pragma once

// The player's string: up to 14 characters live inside the object, longer text on the heap. A
// case-insensitive 23-bit hash is cached in the flags word so that member tables hash each name
// once. flinta::StringI is the same text compared ignoring ASCII case.
//
// Flags word: bits 0-22 the cached hash (0x7FFFFF: not computed yet); bit 23 a permanent string;
// bit 24 the heap text belongs to this string; bits 25-31 are kept by every operation and hold a
// permanent string's standard-member answer (see standardMemberMark). A string
// whose heap text belongs to something else (a permanent page, a reader's buffer) copies it into a
// buffer of its own before any change.
//
// Operations that allocate return false when the allocation fails or the size is refused, and
// leave the string as it was.

#include <cstdint>

#include "libs/flinta/array.h"

namespace flinta {

class String {
 public:
  static constexpr uint32_t kHashMask = 0x7FFFFF;
  static constexpr uint32_t kPermanentBit = 0x800000;
  static constexpr uint32_t kOwnsTextBit = 0x1000000;
  static constexpr uint32_t kKeptBits = 0xFE000000;
  static constexpr int kMaxInlineLength = 14;

  String() = default;
  String(const char* text);  // NOLINT: converts like a C string; null gives the empty string
  String(const char* text, int length);
  // Copies the text; the copy has the source's hash when the source has computed it.
  String(const String& other);
  String(String&& other) noexcept;
  ~String();

  // Copies the text and takes the source's hash (computing and caching it there); keeps this
  // string's bits 23-31.
  String& operator=(const String& other);
  String& operator=(String&& other) noexcept;
  // A null pointer leaves the string unchanged.
  String& operator=(const char* text);

  String& operator+=(const char* text);
  String& operator+=(const String& text);
  // The NUL character appends nothing.
  String& operator+=(char c);
  bool append(const char* text, int length);

  // Removes count characters at position; out of range does nothing (false).
  bool erase(int position, int count);
  // Sets the length to n characters; new characters are NUL until written.
  bool resize(int n);

  bool operator==(const String& other) const;
  bool operator!=(const String& other) const { return !(*this == other); }
  bool operator<(const String& other) const;
  bool operator==(const char* text) const;

  const char* c_str() const { return isHeap() ? heap_.text : local_; }
  int length() const { return (isHeap() ? static_cast<int>(heap_.lengthPlusOne) : form_) - 1; }
  int size() const { return length(); }
  bool empty() const { return length() == 0; }
  char operator[](int index) const { return c_str()[index]; }

  // The cached case-insensitive hash (23 bits), computed on first use.
  uint32_t cachedHash() const;
  // The same, sign-extended from 23 bits, as hash tables store it.
  uint32_t tableHash() const;
  void resetHash() { flags_ = (flags_ & ~kHashMask) | kHashMask; }

  uint32_t flags() const { return flags_; }
  void setKeptBits(uint32_t bits) { flags_ = (flags_ & ~kKeptBits) | (bits & kKeptBits); }
  // A permanent string's standard-member answer, asked once: 0 not asked yet, 1 no standard
  // member, id + 2 otherwise. Permanent texts never change, so the answer stays true.
  static constexpr int kStandardMarkShift = 25;
  uint32_t standardMemberMark() const { return flags_ >> kStandardMarkShift; }
  void setStandardMemberMark(uint32_t mark) const {
    flags_ = (flags_ & ~kKeptBits) | ((mark << kStandardMarkShift) & kKeptBits);
  }
  bool isPermanent() const { return (flags_ & kPermanentBit) != 0; }
  void setPermanent(bool permanent) { flags_ = permanent ? flags_ | kPermanentBit : flags_ & ~kPermanentBit; }
  bool isHeap() const { return form_ == kHeapForm; }
  bool ownsText() const { return (flags_ & kOwnsTextBit) != 0; }
  int heapCapacity() const { return isHeap() ? static_cast<int>(heap_.capacity) : 0; }

  // Makes this string a read-only view of length bytes at text (NUL-terminated, owned elsewhere
  // and outliving the view): heap form, bit 24 clear, hash reset.
  void assignView(const char* text, int length);

 protected:
  void adoptHash(const String& source);

 private:
  static constexpr uint8_t kHeapForm = 255;

  void freeText();
  // A string viewing text it does not own takes a copy of its own; false when that fails.
  bool ensureOwnText();

  uint8_t form_ = 1;
  union {
    char local_[15] = {};
    struct {
      uint32_t lengthPlusOne;
      uint32_t capacity;
      char* text;
    } heap_;
  };
  mutable uint32_t flags_ = kHashMask | kOwnsTextBit;
};

// The same text compared ignoring ASCII case.
class StringI : public String {
 public:
  using String::String;
  StringI() = default;
  // Copies the text and takes the source's hash (caching it in the source too).
  StringI(const String& other);  // NOLINT
  StringI& operator=(const String& other) {
    String::operator=(other);
    return *this;
  }
  bool operator==(const StringI& other) const;
  bool operator!=(const StringI& other) const { return !(*this == other); }
};

// Hash-table keys naming a (usually permanent) string: equal when the pointers are, or the texts
// are (byte-exact for StringPointer, ignoring ASCII case for StringIPointer).
struct StringPointer {
  const String* string = nullptr;
  bool operator==(const StringPointer& other) const;
};
struct StringIPointer {
  const String* string = nullptr;
  bool operator==(const StringIPointer& other) const;
};

// The case-insensitive hash of a text of length bytes, 23 bits.
uint32_t caseInsensitiveHash(const char* text, int length);
// Sign extension of a 23-bit hash to the 32-bit form hash tables store.
inline uint32_t signExtendHash(uint32_t hash) { return static_cast<uint32_t>(static_cast<int32_t>(hash << 9) >> 9); }
// ASCII case-insensitive equality of two texts.
bool equalsIgnoringCase(const char* a, int aLength, const char* b, int bLength);

template <class S>
struct string_hash_functor;
// Case-sensitive 32-bit hash, computed each time.
template <>
struct string_hash_functor<String> {
  uint32_t operator()(const String& s) const;
};
template <class S>
struct stringi_hash_functor;
template <>
struct stringi_hash_functor<StringI> {
  uint32_t operator()(const StringI& s) const { return s.tableHash(); }
};
struct string_pointer_hash_functor {
  uint32_t operator()(const StringPointer& p) const { return p.string->tableHash(); }
  uint32_t operator()(const StringIPointer& p) const { return p.string->tableHash(); }
};

// UTF-8. The decoder reads one code point and advances the cursor: a NUL gives 0 with the cursor
// left on it; a bad lead byte gives U+FFFD after one byte; a continuation that is not one gives
// U+FFFD with the cursor on it; overlong forms, surrogates and U+FFFE/U+FFFF give U+FFFD.
inline constexpr uint32_t kReplacementChar = 0xFFFD;
uint32_t utf8_decode_next(const char** cursor);
// Bytes the encoder writes for a code point (0 when bit 31 is set).
int utf8_encoded_size(uint32_t codePoint);
// Writes 1 to 6 bytes at buffer + *index and advances the index; bit 31 set writes nothing.
void utf8_encode_char(char* buffer, int* index, uint32_t codePoint);

// Text functions.
String toUpperCopy(const String& text);
String toLowerCopy(const String& text);
bool appendCodePoint(String* text, uint32_t codePoint);
// Code points in [begin, end) up to a NUL; end null means up to the NUL.
int utf8CharCount(const char* begin, const char* end);
// The code point at a character index; 0 past the end.
uint32_t codePointAt(const String& text, int index);
// The bytes from the start of character `from` to the start of character `to` (or the end).
String substringByChars(const String& text, int from, int to);
// Every separator starts a new element; the last element is the remainder, possibly empty.
bool split(const String& text, char separator, array<String>* parts);
// One 16-bit unit per decoded code point; code points above U+FFFF become U+FFFD.
bool decodeUtf16(const String& text, array<uint16_t>* units);
// Builds UTF-8 text from a NUL-terminated array of units, resizing once.
template <class Unit>
bool encode_utf8_from_wchar_generic(String* out, const Unit* units) {
  int64_t bytes = 0;
  for (const Unit* u = units; *u; ++u) bytes += utf8_encoded_size(static_cast<uint32_t>(*u));
  if (bytes > kMaxBlockBytes || !out->resize(static_cast<int>(bytes))) return false;
  // resize made the text our own, so it may be written in place.
  char* text = const_cast<char*>(out->c_str());
  int index = 0;
  for (const Unit* u = units; *u; ++u) utf8_encode_char(text, &index, static_cast<uint32_t>(*u));
  out->resetHash();
  return true;
}

// The game's typographic copy: a space right before one of "!$%:;?" becomes U+00A0 and every
// `marker` becomes the control code 0x11. Writes at most outSize bytes including the NUL; false
// (and a log line) when the text had to be cut.
inline constexpr int kTypographicBufferSize = 2048;
bool typographicCopy(const char* text, char marker, char* out, int outSize);

// Bounded copies. boundedCopy returns 34 for a null pointer or size 0, and 34 with an emptied
// destination when the source and its NUL do not fit; else copies and returns 0.
int boundedCopy(char* destination, size_t size, const char* source);
// Returns 1 when the destination is smaller than count or a pointer is null; else copies at most
// count characters, stopping at a NUL, adds a NUL when there is room, and returns 0.
int countedCopy(char* destination, size_t size, const char* source, size_t count);

}  // namespace flinta
