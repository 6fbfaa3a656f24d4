#pragma once

// Interned strings: kovo::String is one pointer to an immutable, reference-counted entry of the
// process-wide StringPool. Copies are one atomic increment, equality compares the handles alone
// unless one is a second spelling, and ignores ASCII letter case, while each string keeps the
// spelling it was written with.

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace kovo {

class StringPool;
class StringRef;

// One spelling of an interned text, defined here only so that handles read their text and length
// and count their references without a call; nothing but the pool writes it. Variants share the
// canonical entry's hash, canonical text and reference count. The links are atomic because
// look-ups walk them without a lock; every other field is written before the entry is linked and
// stays unchanged until it is reclaimed. What a look-up and a handle read comes first, in the
// entry's first 32 bytes: the chain link, the length and hash it filters by, the text, and the
// count a canonical entry's handles change (a handle knows from its bits whether its entry is
// canonical, so only a second spelling's handle follows countPtr). The inline text follows.
// Entries lie 96 bytes apart in blocks aligned to cache lines, so every entry's first 32 bytes lie
// in one line, and a look-up of a text kept inline touches at most two.
struct StringEntry {
  uint32_t length;
  uint32_t tableHash;  // the table's own hash of the text: picks the bucket, filters the chain
  std::atomic<StringEntry*> nextInBucket;
  char* text;
  std::atomic<int32_t> count;
  uint32_t hash;
  char inlineText[32];
  std::atomic<int32_t>* countPtr;  // null while the entry is free
  const char* canonicalText;
  std::atomic<StringEntry*> nextVariant;
  StringEntry* nextFree;  // the free list, and the entries one purge reclaims
};
static_assert(sizeof(StringEntry) == 96, "an entry spans two cache lines");

namespace detail {
// The text of the null handle: one object for the whole program.
inline constexpr char kEmptyText[1] = {0};
// What a StringRef of a text nobody holds keeps in place of a canonical text: no entry's.
inline constexpr char kNotFoundText[1] = {0};

// Marks the entry's bucket for the next purge: its last reference went.
void MarkStringEntryDead(uint32_t tableHash);

// The count a handle's reference is kept in: a canonical entry's own, a second spelling's through
// its count pointer.
inline std::atomic<int32_t>& CountOf(StringEntry* entry, bool variant) {
  return variant ? *entry->countPtr : entry->count;
}

inline void ReleaseStringEntry(StringEntry* entry, bool variant) {
  // Read while the reference still holds the entry: once it is gone a purge may reuse it.
  const uint32_t tableHash = entry->tableHash;
  if (CountOf(entry, variant).fetch_sub(1, std::memory_order_acq_rel) == 1) MarkStringEntryDead(tableHash);
}
}  // namespace detail

// The engine's string value: a counted handle of an interned text. The null handle is the empty
// string; a handle built from an empty character range is a zero-length entry, not the null handle.
class String {
 public:
  String() = default;
  // A null or empty C string gives the null handle.
  String(const char* text);  // NOLINT: implicit on purpose, names are written as literals
  // The interned range [begin, end); an empty range gives a zero-length entry.
  String(const char* begin, const char* end);
  explicit String(std::string_view text);
  String(const String& other) : bits_(other.bits_) {
    if (bits_ != 0) Count().fetch_add(1, std::memory_order_relaxed);
  }
  String(String&& other) noexcept : bits_(other.bits_) { other.bits_ = 0; }
  ~String() {
    if (bits_ != 0) detail::ReleaseStringEntry(Entry(), IsVariant());
  }

  String& operator=(const String& other);
  String& operator=(String&& other) noexcept;
  String& operator=(const char* text);

  // The text (zero-terminated), its length in bytes and the pool hash; "", 0 and 0 for null.
  const char* c_str() const { return bits_ != 0 ? Entry()->text : detail::kEmptyText; }
  uint32_t Length() const { return bits_ != 0 ? Entry()->length : 0; }
  uint32_t GetHash() const { return bits_ != 0 ? Entry()->hash : 0; }
  bool IsEmpty() const { return Length() == 0; }
  bool IsNull() const { return bits_ == 0; }
  std::string_view View() const { return std::string_view(c_str(), Length()); }
  std::string ToStdString() const { return std::string(View()); }
  char operator[](uint32_t index) const { return c_str()[index]; }

  // Equal when both share one canonical entry, that is the texts are equal ignoring ASCII case.
  // Handles compare by themselves alone: two canonical entries (or a null handle) are two names,
  // so only a handle of a second spelling has its canonical text read.
  friend bool operator==(const String& a, const String& b) {
    // Equal handles are one name whatever their spelling, so the one compare of the handles
    // answers first; the test for a second spelling comes only after it, for unequal handles.
    if (a.bits_ == b.bits_) return true;
    if (__builtin_expect(((a.bits_ | b.bits_) & kVariantBit) == 0, 1)) return false;
    return a.CanonicalText() == b.CanonicalText();
  }
  // Same answer as comparing with String(text), without interning the text.
  friend bool operator==(const String& a, const char* text);
  // Case-folded bytewise order (bytes as signed values, the terminator counts as 0).
  friend bool operator<(const String& a, const String& b);
  friend bool operator>(const String& a, const String& b) { return b < a; }
  friend bool operator<=(const String& a, const String& b) { return !(b < a); }
  friend bool operator>=(const String& a, const String& b) { return !(a < b); }

  // printf-style formatting; output that does not fit in 65534 bytes gives the empty string.
  static String Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static String FormatV(const char* format, va_list args);

  // In-place concatenation. Appending a null or empty text changes nothing; appending a string
  // to the empty string shares the argument's entry.
  String& Append(char byte);
  String& Append(const char* text);
  String& Append(const String& text);

  // Copies with "A".."Z" mapped onto "a".."z" (ToLower) or the reverse (ToUpper).
  static String ToLower(const String& text);
  static String ToUpper(const String& text);
  String ToLower() const { return ToLower(*this); }
  String ToUpper() const { return ToUpper(*this); }

  // Searches; every result is a byte index or -1. The set forms ignore ASCII letter case.
  // First byte at or after start equal to byte.
  int32_t Find(char byte, int32_t start = 0) const;
  // First byte at or after start that differs from byte.
  int32_t FindFirstNotOf(char byte, int32_t start = 0) const;
  // First byte at or after start in the set; start itself for a null or empty set.
  int32_t FindFirstOf(const char* set, int32_t start = 0) const;
  // First byte at or after start in the set; start itself for the null set.
  int32_t FindFirstOf(const String& set, int32_t start = 0) const;
  // First byte at or after start not in the set; start itself for an empty set.
  int32_t FindFirstNotOf(const String& set, int32_t start = 0) const;
  // Last byte at or before position (-1: the last byte) equal to byte.
  int32_t FindLast(char byte, int32_t position = -1) const;
  // Last byte at or before position (-1: the last byte) in the set; the position for an empty set.
  int32_t FindLastOf(const char* set, int32_t position = -1) const;
  // First occurrence of text at or after start, ASCII letter case ignored; 0 for a null or empty
  // text, -1 when there is none, the string is empty or start is not below its length.
  int32_t FindNoCase(const char* text, int32_t start = 0) const;

 private:
  friend class StringPool;
  friend class StringRef;
  // Entries lie on 32-byte boundaries, so the lowest bit of a handle's entry address is free: it
  // is set when the entry is a second spelling (a variant, whose text is not its canonical text).
  // Whether an entry is one is fixed when the pool creates it.
  static constexpr uintptr_t kVariantBit = 1;
  StringEntry* Entry() const { return reinterpret_cast<StringEntry*>(bits_ & ~kVariantBit); }
  bool IsVariant() const { return (bits_ & kVariantBit) != 0; }
  std::atomic<int32_t>& Count() const { return detail::CountOf(Entry(), IsVariant()); }
  // A canonical entry's canonical text is its own text, read from the entry's first line.
  const char* CanonicalText() const {
    if (IsVariant()) return Entry()->canonicalText;
    return bits_ != 0 ? Entry()->text : nullptr;
  }
  void ResetBits(uintptr_t bits);  // takes over one counted reference, given as a handle's bits

  uintptr_t bits_ = 0;  // the entry's address with kVariantBit, or 0 for the null handle
};

// A borrowed look-up of a name, for code that only tests a name, or compares it with or finds it
// among strings it holds, and never keeps it. Making a String of a name that exists takes a
// reference and gives it back, two atomic steps on the entry's count that cost as much as the rest
// of the look-up while the names sit in the first caches; finding a StringRef counts nothing. It
// keeps what identifies the name (the address of the canonical text) and its hash, never the
// entry, so it never reads memory a purge may have reused. Against every string that was alive
// when it was found it answers as String(text) would; a string made later may take the place of
// a name that has died since, so a StringRef is used at once and not stored.
class StringRef {
 public:
  // The null handle's: equal to the null String only.
  StringRef() = default;
  // Looks text up without counting a reference: not found when no string of it is held (the
  // empty text gives the null handle's, as String(text) does).
  explicit StringRef(std::string_view text);
  explicit StringRef(const char* text) : StringRef(text != nullptr ? std::string_view(text) : std::string_view()) {}
  // The reference of a held string.
  StringRef(const String& text)  // NOLINT: implicit, so that tables keyed by String take both
      : canonicalText_(text.CanonicalText()), hash_(text.GetHash()) {}

  // False for the null handle's and when the text was looked up and no string of it was held.
  bool IsFound() const { return canonicalText_ != nullptr && canonicalText_ != detail::kNotFoundText; }
  // The pool hash of the name (as String::GetHash), 0 when not found.
  uint32_t GetHash() const { return hash_; }

  friend bool operator==(const String& a, const StringRef& b) { return StringRef(a) == b; }
  friend bool operator==(const StringRef& a, const StringRef& b) { return a.canonicalText_ == b.canonicalText_; }

 private:
  friend class StringPool;
  StringRef(const char* canonicalText, uint32_t hash) : canonicalText_(canonicalText), hash_(hash) {}

  const char* canonicalText_ = nullptr;
  uint32_t hash_ = 0;
};

// Hash and equality for tables keyed by String that are searched by StringRef as well:
// std::unordered_map<String, T, StringHash, StringEqual>::find(StringRef(text)).
struct StringHash {
  using is_transparent = void;
  size_t operator()(const StringRef& s) const noexcept { return s.GetHash(); }
};
struct StringEqual {
  using is_transparent = void;
  bool operator()(const StringRef& a, const StringRef& b) const noexcept { return a == b; }
};

// The process-wide pool of string entries: 65536 hash buckets, entries handed out 64 to a block,
// case spellings kept as variants of one canonical entry, unreferenced entries reclaimed in
// batches (a purge at the first lookup after 1000 entries were created). Look-ups of existing
// names take no lock; a purge visits only the buckets where an entry lost its last reference.
// The buckets are picked by a faster hash of the pool's own (same letter-case rule); the pool
// hash (Hash, GetHash) is computed once, when an entry is created.
class StringPool {
 public:
  // Counts for statistics pages and tests, each part taken under the lock that guards it.
  struct Stats {
    uint32_t canonicalEntries = 0;  // canonical entries in the buckets, referenced or not
    uint32_t variantEntries = 0;    // other spellings linked to them
    uint32_t freeEntries = 0;       // entries waiting in the free list
    uint32_t blocks = 0;            // entry blocks allocated
    int32_t createdSincePurge = 0;
    uint32_t purges = 0;
    uint32_t lastPurgeReclaimed = 0;  // canonical entries freed by the latest purge
  };

  static StringPool& GetInstance();

  // Finds or creates the entry of [begin, end) and stores a counted reference in out,
  // releasing what out held. On memory exhaustion out becomes the null handle.
  void Intern(const char* begin, const char* end, String& out);
  // The borrowed reference of [begin, end): found only while a string of it is held.
  StringRef Find(const char* begin, const char* end);

  Stats GetStats();

  // Seams for tests of the lock-free look-up: lookUpFound runs on the looking-up thread right
  // after a look-up without lock found its entry (before counting a reference); purgeWaiting runs
  // on the purging thread when it starts waiting for such a look-up. Null hooks: none.
  struct TestHooks {
    void (*lookUpFound)() = nullptr;
    void (*purgeWaiting)() = nullptr;
  };
  static void SetTestHooks(const TestHooks& hooks);

  // The pool hash: MurmurHash2 seeded with length ^ 0xFF4F5, every byte mixed with bit 0x20 set.
  static uint32_t Hash(const char* text, size_t length);
  // The hash bucket of a hash: low half XOR high half.
  static uint32_t BucketOf(uint32_t hash) { return (hash & 0xFFFFu) ^ (hash >> 16); }

  StringPool(const StringPool&) = delete;
  StringPool& operator=(const StringPool&) = delete;

 private:
  StringPool();
  ~StringPool() = delete;
  [[gnu::noinline]] static StringPool& CreateInstance();  // the one-time construction
  // Intern's every other case: new names, a purge due, the test hooks, bad ranges, a handle that
  // held an entry. found is what the look-up without lock gave.
  [[gnu::noinline]] void InternSlowly(const char* begin, uint32_t length, uint32_t tableHash, uintptr_t found,
                                      String& out);  // lives until the process ends; strings of static objects stay valid

  struct Impl;
  Impl* impl_;
};

// The on-disk form of a string: an unsigned 16-bit little-endian length, then the bytes without
// terminator. Written for any stream with the engine stream operations (ReadU16, Read, Skip,
// Write); a pointer to a stream works as well, a null pointer fails.
namespace stream {

namespace detail {
using ReadBytesFn = int32_t (*)(void* stream, void* destination, uint32_t count);
// Reads length bytes through read and interns them as a C string (cut at a zero byte).
bool ReadStringBytes(void* stream, ReadBytesFn read, uint32_t length, String& out);

template <class Stream>
bool ReadLength(Stream& stream, uint16_t& length) {
  uint16_t value = 0;
  int32_t got;
  if constexpr (requires { stream.ReadU16(&value); }) {
    got = static_cast<int32_t>(stream.ReadU16(&value));
  } else {
    got = static_cast<int32_t>(stream.ReadU16(value));
  }
  length = value;
  return got == 2;
}

template <class Stream>
bool WriteBytes(Stream& stream, const char* text, size_t length) {
  constexpr size_t kMaxLength = 0xFFFF;
  if (length > kMaxLength) return false;  // the 16-bit length could not describe it
  const uint8_t prefix[2] = {static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8)};
  if (static_cast<int64_t>(stream.Write(prefix, 2u)) != 2) return false;
  if (length == 0) return true;
  return static_cast<int64_t>(stream.Write(text, static_cast<uint32_t>(length))) == static_cast<int64_t>(length);
}

template <class T>
concept NotPointer = !std::is_pointer_v<std::remove_cvref_t<T>>;
}  // namespace detail

// Reads a length-prefixed string. A length of 0 gives the empty string. False (and out empty) when
// the stream ends before the length or the bytes.
template <detail::NotPointer Stream>
bool ReadString(Stream& stream, String& out) {
  uint16_t length = 0;
  if (!detail::ReadLength(stream, length)) {
    out = String();
    return false;
  }
  auto read = [](void* s, void* destination, uint32_t count) -> int32_t {
    return static_cast<int32_t>(static_cast<Stream*>(s)->Read(destination, count));
  };
  return detail::ReadStringBytes(&stream, read, length, out);
}

template <detail::NotPointer Stream>
bool ReadStdString(Stream& stream, std::string& out) {
  out.clear();
  uint16_t length = 0;
  if (!detail::ReadLength(stream, length)) return false;
  out.resize(length);
  if (length == 0) return true;
  if (static_cast<int64_t>(stream.Read(out.data(), static_cast<uint32_t>(length))) != length) {
    out.clear();
    return false;
  }
  return true;
}

// Reads the length and skips that many bytes.
template <detail::NotPointer Stream>
bool SkipString(Stream& stream) {
  uint16_t length = 0;
  if (!detail::ReadLength(stream, length)) return false;
  stream.Skip(static_cast<int32_t>(length));
  return true;
}

// False, with nothing written, for a text longer than 65535 bytes.
template <detail::NotPointer Stream>
bool WriteString(Stream& stream, const String& value) {
  return detail::WriteBytes(stream, value.c_str(), value.Length());
}
template <detail::NotPointer Stream>
bool WriteString(Stream& stream, const char* value) {
  return detail::WriteBytes(stream, value ? value : "", value ? std::char_traits<char>::length(value) : 0);
}
template <detail::NotPointer Stream>
bool WriteString(Stream& stream, const std::string& value) {
  return detail::WriteBytes(stream, value.data(), value.size());
}

template <class Stream>
bool ReadString(Stream* stream, String& out) {
  if (stream == nullptr) {
    out = String();
    return false;
  }
  return ReadString(*stream, out);
}
template <class Stream>
bool ReadStdString(Stream* stream, std::string& out) {
  if (stream == nullptr) {
    out.clear();
    return false;
  }
  return ReadStdString(*stream, out);
}
template <class Stream>
bool SkipString(Stream* stream) {
  return stream != nullptr && SkipString(*stream);
}
template <class Stream, class Value>
bool WriteString(Stream* stream, const Value& value) {
  return stream != nullptr && WriteString(*stream, value);
}

}  // namespace stream
}  // namespace kovo

// Hash tables key strings by the pool hash stored in the entry.
template <>
struct std::hash<kovo::String> {
  size_t operator()(const kovo::String& s) const noexcept { return s.GetHash(); }
};
