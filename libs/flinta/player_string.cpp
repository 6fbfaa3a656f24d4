/*
 * Keeps text either in the object's own bytes or in a heap block; form_ holds the length plus one
 * for inline text and 255 for the heap form. Changes of text mostly go through resize, which
 * switches between the two forms, replaces borrowed text with an owned copy and leaves a writable
 * buffer that the caller then fills. Since resize leaves the cached hash alone when the length
 * stays the same, whoever writes characters afterwards must reset or replace it. The
 * case-insensitive hash and comparison fold the same ASCII letters, so texts that compare equal
 * also hash equal.
 */
#include "libs/flinta/player_string.h"

#include <cctype>
#include <cstring>

namespace flinta {
namespace {

// Rounds up to a multiple of 16 with room for the NUL: 15 characters give 16 bytes, 16 give 32.
int capacityFor(int length) { return (length + 16) & ~15; }

char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

}  // namespace

// Walks from the last byte to the first and folds only A to Z, so bytes of multi-byte UTF-8
// characters enter the hash unchanged.
uint32_t caseInsensitiveHash(const char* text, int length) {
  uint32_t h = 5381;
  for (int i = length; i-- > 0;) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
    h = (h * 33) ^ c;
  }
  return h & String::kHashMask;
}

bool equalsIgnoringCase(const char* a, int aLength, const char* b, int bLength) {
  if (aLength != bLength) return false;
  for (int i = 0; i < aLength; ++i) {
    if (foldAscii(a[i]) != foldAscii(b[i])) return false;
  }
  return true;
}

String::String(const char* text) {
  if (text) append(text, static_cast<int>(std::strlen(text)));
  resetHash();
}

String::String(const char* text, int length) {
  if (text && length > 0) append(text, length);
  resetHash();
}

String::String(const String& other) {
  append(other.c_str(), other.length());
  // The source's hash when it has one; a copy does not compute it (values copy long texts often).
  flags_ = (flags_ & ~kHashMask) | (other.flags_ & kHashMask);
}

// Takes over form and flags as they are, so moving from a view gives another view of the same
// borrowed text. A heap source is left empty and inline so that its destructor does not free the
// block; an inline source keeps its text.
String::String(String&& other) noexcept : form_(other.form_), flags_(other.flags_) {
  if (other.isHeap()) {
    heap_ = other.heap_;
    other.form_ = 1;
    other.local_[0] = '\0';
    other.flags_ = (other.flags_ & kKeptBits) | kHashMask | kOwnsTextBit;
  } else {
    std::memcpy(local_, other.local_, sizeof(local_));
  }
}

String::~String() { freeText(); }

void String::freeText() {
  if (isHeap() && ownsText()) freeMemory(heap_.text, heap_.capacity);
}

String& String::operator=(const String& other) {
  if (this == &other) return *this;
  if (resize(other.length())) {
    std::memcpy(const_cast<char*>(c_str()), other.c_str(), static_cast<size_t>(other.length()));
    adoptHash(other);
  }
  return *this;
}

String& String::operator=(String&& other) noexcept {
  if (this == &other) return *this;
  // Blocks change hands only when both strings own their text. If either is a view, the characters
  // are copied, so this string does not come to depend on the lifetime of borrowed text.
  if (!ownsText() || !other.ownsText()) return *this = static_cast<const String&>(other);
  const uint32_t kept = flags_ & (kKeptBits | kPermanentBit);
  // Computed while the source still has its text, because the hash is carried over in the flags
  // below.
  other.cachedHash();
  freeText();
  form_ = other.form_;
  if (other.isHeap()) {
    heap_ = other.heap_;
    other.form_ = 1;
    other.local_[0] = '\0';
  } else {
    std::memcpy(local_, other.local_, sizeof(local_));
  }
  flags_ = kept | kOwnsTextBit | (other.flags_ & kHashMask);
  other.resetHash();
  return *this;
}

String& String::operator=(const char* text) {
  if (!text) return *this;
  const int length = static_cast<int>(std::strlen(text));
  const char* mine = c_str();
  // Includes the terminating NUL. Without the copy, assigning c_str() + 3 to "abcdef" would go
  // wrong: resize(3) writes a NUL at index 3, just where the source begins.
  if (text >= mine && text <= mine + this->length()) {
    // Assigning part of our own text: copy it out first.
    String copy(text, length);
    return *this = copy;
  }
  if (resize(length)) {
    std::memcpy(const_cast<char*>(c_str()), text, static_cast<size_t>(length));
    resetHash();
  }
  return *this;
}

// Writes to the source's flags too, although it is const, when its hash was not computed yet.
void String::adoptHash(const String& source) {
  flags_ = (flags_ & ~kHashMask) | source.cachedHash();
}

String& String::operator+=(const char* text) {
  if (text) append(text, static_cast<int>(std::strlen(text)));
  return *this;
}

String& String::operator+=(const String& text) {
  append(text.c_str(), text.length());
  return *this;
}

String& String::operator+=(char c) {
  if (c != '\0') append(&c, 1);
  return *this;
}

bool String::append(const char* text, int count) {
  // Appending zero characters succeeds even with a null pointer; a negative count, or a null
  // pointer with a positive one, fails.
  if (!text || count <= 0) return count == 0;
  const int oldLength = length();
  // Summed in 64 bits so that two large lengths cannot overflow before the limit check. The 16
  // bytes held back leave room for the rounding in capacityFor.
  const int64_t newLength = int64_t{oldLength} + count;
  if (newLength > kMaxBlockBytes - 16) return false;
  // The text may be part of our own, which resize can move.
  const char* mine = c_str();
  const bool inside = text >= mine && text < mine + oldLength + 1;
  const int64_t offset = inside ? text - mine : 0;
  if (!resize(static_cast<int>(newLength))) return false;
  // Finds the source again by its offset, since resize may have moved the block or overwritten the
  // inline bytes with the heap fields.
  const char* source = inside ? c_str() + offset : text;
  std::memmove(const_cast<char*>(c_str()) + oldLength, source, static_cast<size_t>(count));
  resetHash();
  return true;
}

bool String::erase(int position, int count) {
  const int oldLength = length();
  // Compares count with what remains after position, as position + count could overflow.
  if (position < 0 || count < 0 || position > oldLength || count > oldLength - position) return false;
  if (count == 0) return true;
  if (!ensureOwnText()) return false;
  char* text = const_cast<char*>(c_str());
  // Closes the gap before the length shrinks, as resize cuts off the tail. Erasing 2 at position 1
  // of "abcde" moves "de" forward, giving "adede", and resize(3) leaves "ade".
  std::memmove(text + position, text + position + count, static_cast<size_t>(oldLength - position - count));
  const bool resized = resize(oldLength - count);
  resetHash();
  return resized;
}

// The borrowed text is not freed, as it belongs elsewhere, and the cached hash stays valid because
// the bytes are the same.
bool String::ensureOwnText() {
  if (!isHeap() || ownsText()) return true;
  const int n = length();
  const int capacity = capacityFor(n);
  auto* text = static_cast<char*>(allocBuffer(static_cast<size_t>(capacity)));
  if (!text) return false;
  std::memcpy(text, heap_.text, static_cast<size_t>(n));
  text[n] = '\0';
  heap_.text = text;
  heap_.capacity = static_cast<uint32_t>(capacity);
  flags_ |= kOwnsTextBit;
  return true;
}

bool String::resize(int n) {
  if (n < 0 || n > kMaxBlockBytes - 16) return false;
  const int oldLength = length();
  // Even at equal length a view must get its own buffer, because callers write into the text after
  // resize returns.
  if (n == oldLength) return isHeap() ? ensureOwnText() : true;
  if (isHeap()) {
    if (n <= kMaxInlineLength) {
      char* old = heap_.text;
      const bool owned = ownsText();
      const uint32_t oldCapacity = heap_.capacity;
      // local_ shares its storage with the heap fields, so the text waits here while the block is
      // freed. The zero fill also supplies the NUL.
      char copy[16] = {};
      // The smaller length is needed because a view has the heap form at any length, so a short
      // one can grow and still end up inline.
      std::memcpy(copy, old, static_cast<size_t>(n < oldLength ? n : oldLength));
      if (owned) freeMemory(old, oldCapacity);
      form_ = static_cast<uint8_t>(n + 1);
      std::memcpy(local_, copy, sizeof(local_));
      flags_ |= kOwnsTextBit;
    } else {
      const int capacity = capacityFor(n);
      if (!ownsText()) {
        auto* text = static_cast<char*>(allocBuffer(static_cast<size_t>(capacity)));
        if (!text) return false;
        std::memcpy(text, heap_.text, static_cast<size_t>(n < oldLength ? n : oldLength));
        heap_.text = text;
        heap_.capacity = static_cast<uint32_t>(capacity);
        flags_ |= kOwnsTextBit;
      } else if (static_cast<uint32_t>(capacity) != heap_.capacity) {
        auto* text = static_cast<char*>(reallocBuffer(heap_.text, static_cast<size_t>(capacity), heap_.capacity));
        if (!text) return false;
        heap_.text = text;
        heap_.capacity = static_cast<uint32_t>(capacity);
      }
      if (n > oldLength) std::memset(heap_.text + oldLength, 0, static_cast<size_t>(n - oldLength));
      heap_.lengthPlusOne = static_cast<uint32_t>(n + 1);
      heap_.text[n] = '\0';
    }
  } else if (n > kMaxInlineLength) {
    const int capacity = capacityFor(n);
    auto* text = static_cast<char*>(allocBuffer(static_cast<size_t>(capacity)));
    if (!text) return false;
    std::memset(text, 0, static_cast<size_t>(capacity));
    // Must come before the heap fields are set, as they overwrite the inline characters.
    std::memcpy(text, local_, static_cast<size_t>(oldLength));
    form_ = kHeapForm;
    heap_.lengthPlusOne = static_cast<uint32_t>(n + 1);
    heap_.capacity = static_cast<uint32_t>(capacity);
    heap_.text = text;
    flags_ |= kOwnsTextBit;
  } else {
    if (n > oldLength) std::memset(local_ + oldLength, 0, static_cast<size_t>(n - oldLength));
    form_ = static_cast<uint8_t>(n + 1);
    local_[n] = '\0';
  }
  resetHash();
  return true;
}

// Uses the heap form even for short texts. Nothing is allocated, and with bit 24 clear freeText
// leaves the text alone. The permanent bit and bits 25-31 are unchanged.
void String::assignView(const char* text, int n) {
  freeText();
  form_ = kHeapForm;
  heap_.lengthPlusOne = static_cast<uint32_t>(n + 1);
  heap_.capacity = static_cast<uint32_t>(n + 1);
  heap_.text = const_cast<char*>(text);
  flags_ &= ~kOwnsTextBit;
  resetHash();
}

bool String::operator==(const String& other) const {
  if (this == &other) return true;
  const int n = length();
  return n == other.length() && std::memcmp(c_str(), other.c_str(), static_cast<size_t>(n)) == 0;
}

bool String::operator==(const char* text) const {
  // A null pointer equals no string, not even the empty one.
  if (!text) return false;
  const int n = length();
  return std::strlen(text) == static_cast<size_t>(n) && std::memcmp(c_str(), text, static_cast<size_t>(n)) == 0;
}

bool String::operator<(const String& other) const {
  const int n = length();
  const int m = other.length();
  const int common = n < m ? n : m;
  const int order = std::memcmp(c_str(), other.c_str(), static_cast<size_t>(common));
  // When one text is the start of the other, the shorter sorts first: "ab" comes before "abc".
  return order < 0 || (order == 0 && n < m);
}

uint32_t String::cachedHash() const {
  uint32_t h = flags_ & kHashMask;
  // A text whose real hash is 0x7FFFFF looks uncomputed and is hashed again on each call, with the
  // same result.
  if (h == kHashMask) {
    h = caseInsensitiveHash(c_str(), length());
    flags_ = (flags_ & ~kHashMask) | h;
  }
  return h;
}

uint32_t String::tableHash() const { return signExtendHash(cachedHash()); }

// The base copy brings a hash only if the source had one; adoptHash makes sure that both have it.
StringI::StringI(const String& other) : String(other) { adoptHash(other); }

bool StringI::operator==(const StringI& other) const {
  if (this == &other) return true;
  return equalsIgnoringCase(c_str(), length(), other.c_str(), other.length());
}

// Two null keys are equal; otherwise both must point to strings. string_pointer_hash_functor
// ignores case, so names differing only in case share a hash and are told apart here.
bool StringPointer::operator==(const StringPointer& other) const {
  return string == other.string || *string == *other.string;
}

bool StringIPointer::operator==(const StringIPointer& other) const {
  return string == other.string ||
         equalsIgnoringCase(string->c_str(), string->length(), other.string->c_str(), other.string->length());
}

// Does not use the cached hash, which folds case and would give "Ab" and "ab" the same value.
uint32_t string_hash_functor<String>::operator()(const String& s) const {
  uint32_t h = 5381;
  const char* text = s.c_str();
  for (int i = s.length(); i-- > 0;) h = (h * 33) ^ static_cast<unsigned char>(text[i]);
  return h;
}

}  // namespace flinta
