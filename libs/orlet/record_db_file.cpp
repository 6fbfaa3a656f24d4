// The two file forms of record tables.
//
// Binary: 0xED, a 32-bit enciphered flag, then either the CRC-32 of the records block and the
// block (plain), or an outer length, the plain length n and the XTEA cipher of checksum + block
// padded to (n / 8 + 1) * 8 bytes. A records block is a 32-bit count and, per record, the key
// (16-bit length and bytes), the 8-bit type, the 32-bit payload size and the payload.
//
// XML: <root> holding <record id=".." type=".." value=".."/> elements; blobs are base64 text,
// nested tables are child records.

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "engine/core/codecs.h"
#include "engine/core/log.h"
#include "engine/stream/atomic_file_stream.h"
#include "engine/stream/crc32.h"
#include "engine/stream/file_system.h"
#include "engine/stream/stream.h"
#include "libs/orlet/path.h"
#include "libs/orlet/record_db.h"

namespace orlet {

// Lets the readers store a key that needs no path parsing directly.
struct RecordFileAccess {
  // A key as the readers store it: one part as it stands, or the parsed path of a key with a
  // slash, which walks (and creates) nested tables.
  struct Key {
    // Only a key with a slash is parsed. The text isn't copied, so the caller's buffer has to
    // outlive the Key.
    Key(const char* text, size_t length) : text(text), length(length) {
      if (std::memchr(text, '/', length) != nullptr) path.Parse(text, static_cast<uint32_t>(length));
    }
    // Tables the key walks through below the table it is stored in.
    uint32_t Nesting() const { return path.GetCount() > 1 ? path.GetCount() - 1 : 0; }

    const char* text;
    size_t length;
    Path path;
  };

  // Applies the rules of Set to a record from a file: a second record with the same key replaces
  // the first when the types match and is dropped when they differ. An empty key, or one that
  // begins with a zero byte, stores nothing.
  static void Store(RecordDB& table, const Key& key, RecordDB::Value&& value) {
    if (std::memchr(key.text, '/', key.length) != nullptr) {
      table.SetPath(key.path, 0, value);
    } else if (key.length > 0 && key.text[0] != '\0') {
      // The key may lie inside a file block without a closing zero, so its end is given by length.
      table.SetPart(kovo::String(key.text, key.text + key.length), std::move(value));
    }
  }
};

namespace {

// XML text can't begin with this byte, so the first byte is enough for Read to tell the two forms
// apart.
constexpr uint8_t kBinaryMark = 0xED;
constexpr size_t kChecksumSize = 4;
constexpr size_t kXteaBlock = 8;
constexpr size_t kReadPiece = 64 * 1024;

using Value = RecordDB::Value;

const char* NameForLog(const RecordDB& table) {
  return table.GetName().IsEmpty() ? "(stream)" : table.GetName().c_str();
}

// ---- Little-endian byte output

void PutU8(std::string& out, uint8_t value) {
  out.push_back(static_cast<char>(value));
}

// Shifting the bytes out gives the same file on any machine: 0x01020304 is written as 04 03 02 01.
void PutU32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutU64(std::string& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Overwrites bytes that are already there; out must reach at least to offset + 4.
void PatchU32(std::string& out, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Writes nothing when the text is too long. A text of 300 bytes gets the length bytes 2C 01, then
// its bytes without a closing zero.
bool PutString(std::string& out, std::string_view text) {
  if (text.size() > RecordDB::kMaxStringLength) return false;
  PutU8(out, static_cast<uint8_t>(text.size() & 0xFF));
  PutU8(out, static_cast<uint8_t>(text.size() >> 8));
  out.append(text);
  return true;
}

// ---- Little-endian byte input over a block in memory

class Cursor {
 public:
  // The block is neither copied nor owned, so it must stay in place as long as the cursor and the
  // pointers from Bytes are in use.
  Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // Can't wrap below zero, since the reads and Skip test Left before they move position_.
  size_t Left() const { return size_ - position_; }
  const uint8_t* Here() const { return data_ + position_; }

  bool U8(uint8_t& value) {
    if (Left() < 1) return false;
    value = data_[position_++];
    return true;
  }
  bool U16(uint16_t& value) {
    if (Left() < 2) return false;
    value = static_cast<uint16_t>(data_[position_] | (data_[position_ + 1] << 8));
    position_ += 2;
    return true;
  }
  bool U32(uint32_t& value) {
    uint64_t wide = 0;
    if (!Little(4, wide)) return false;
    value = static_cast<uint32_t>(wide);
    return true;
  }
  bool U64(uint64_t& value) { return Little(8, value); }
  bool Skip(size_t count) {
    if (Left() < count) return false;
    position_ += count;
    return true;
  }
  // Gives a pointer into the block instead of a copy. The count is checked first, so a caller can
  // size an allocation by it afterwards.
  bool Bytes(size_t count, const uint8_t*& bytes) {
    if (Left() < count) return false;
    bytes = Here();
    position_ += count;
    return true;
  }

 private:
  // A short block leaves value and position_ as they were. Each byte is widened before the shift,
  // which reaches 56 bits for the eighth byte and would overflow an int.
  bool Little(int count, uint64_t& value) {
    if (Left() < static_cast<size_t>(count)) return false;
    value = 0;
    for (int i = 0; i < count; ++i) value |= static_cast<uint64_t>(data_[position_ + i]) << (8 * i);
    position_ += static_cast<size_t>(count);
    return true;
  }

  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

// ---- Binary writer

bool AppendRecordsBlock(RecordDB& table, std::string& out, uint32_t depth) {
  // The root has depth 0, so 64 levels below it pass. Shared pointers let a table contain itself,
  // and then this test is what ends the recursion.
  if (depth > RecordDB::kMaxNesting) {
    kovo::log::Print("RecordDB: tables nested deeper than %u (or holding themselves) cannot be saved\n",
                     RecordDB::kMaxNesting);
    return false;
  }
  table.SetFormat(RecordDB::FormatBinary);
  PutU32(out, table.GetCount());
  // The map gives its records in no fixed order, so equal tables can produce different bytes.
  for (const auto& [key, value] : table) {
    if (!PutString(out, key.View())) {
      kovo::log::Print("RecordDB: key of %u bytes is too long to save\n", key.Length());
      return false;
    }
    // A type code outside the known range is saved as none with an empty payload, which keeps the
    // file readable.
    const bool known = value.type >= RecordDB::kTypeNone && value.type <= RecordDB::kTypeTable;
    PutU8(out, static_cast<uint8_t>(known ? value.type : RecordDB::kTypeNone));
    const size_t sizeOffset = out.size();
    // The size is unknown until the payload, perhaps a whole nested table, is written, so zeros
    // hold its place until PatchU32 fills them in. An int32 under the key "hp" takes 2 + 2 + 1 + 4
    // + 4 = 13 bytes.
    PutU32(out, 0);
    const size_t payloadStart = out.size();
    switch (known ? value.type : RecordDB::kTypeNone) {
      case RecordDB::kTypeBool:
        PutU32(out, value.GetBool() ? 1u : 0u);
        break;
      case RecordDB::kTypeInt32:
      case RecordDB::kTypeFloat:
        PutU32(out, static_cast<uint32_t>(value.scalar));
        break;
      case RecordDB::kTypeInt64:
      case RecordDB::kTypeDouble:
        PutU64(out, value.scalar);
        break;
      case RecordDB::kTypeString:
        if (!PutString(out, value.string)) {
          kovo::log::Print("RecordDB: string \"%s\" of %zu bytes is longer than %u bytes and cannot be saved\n",
                           key.c_str(), value.string.size(), RecordDB::kMaxStringLength);
          return false;
        }
        break;
      case RecordDB::kTypeBlob:
        // No length goes in front of the bytes, unlike strings; the payload size serves as the
        // blob's length.
        out.append(reinterpret_cast<const char*>(value.blob.GetData()), value.blob.GetLength());
        break;
      case RecordDB::kTypeTable:
        if (value.table != nullptr && !AppendRecordsBlock(*value.table, out, depth + 1)) return false;
        // A table value without a table object still needs its record count, or the reader would
        // take the next record's bytes for it.
        if (value.table == nullptr) PutU32(out, 0);
        break;
      default:
        break;
    }
    const uint64_t payloadSize = out.size() - payloadStart;
    if (payloadSize > UINT32_MAX) return false;
    PatchU32(out, sizeOffset, static_cast<uint32_t>(payloadSize));
  }
  return true;
}

// Builds the checksum and the records in one buffer, because the enciphered form covers both. The
// checksum is taken over the bytes after its own four.
bool BuildBinary(RecordDB& table, std::string& out) {
  std::string plain;
  PutU32(plain, 0);  // checksum placeholder
  if (!AppendRecordsBlock(table, plain, 0)) return false;
  const uint32_t checksum =
      kovo::Crc32(plain.data() + kChecksumSize, plain.size() - kChecksumSize);
  PatchU32(plain, 0, checksum);

  out.clear();
  PutU8(out, kBinaryMark);
  const uint32_t enciphered = table.GetEnciphered() != 0 ? 1u : 0u;
  PutU32(out, enciphered);
  if (enciphered == 0) {
    out.append(plain);
    return true;
  }

  // The padding is at least one byte: 13 plain bytes give 16, and 16 give 24. Read works out the
  // same number from the plain length.
  const uint64_t cipherLength = (plain.size() / kXteaBlock + 1) * kXteaBlock;
  if (plain.size() > RecordDB::kMaxEncipheredLength || 4 + cipherLength > RecordDB::kMaxEncipheredLength) {
    kovo::log::Print("RecordDB: %s is too large (%zu bytes) for the enciphered form\n", NameForLog(table),
                     plain.size());
    return false;
  }
  std::vector<uint32_t> words;
  kovo::XteaEncipher(plain.data(), plain.size(), table.GetKeyText(), words);
  // Read finds the cipher text by the computed length, so the number of words has to agree with
  // it.
  if (words.size() * 4 != cipherLength) return false;
  // The outer length counts the plain length field as well, hence the extra 4.
  PutU32(out, static_cast<uint32_t>(4 + cipherLength));
  PutU32(out, static_cast<uint32_t>(plain.size()));
  for (uint32_t word : words) PutU32(out, word);
  return true;
}

// ---- Binary reader

bool ReadRecordsBlock(Cursor& in, RecordDB& table, uint32_t depth) {
  if (depth > RecordDB::kMaxNesting) return false;
  table.SetFormat(RecordDB::FormatBinary);
  uint32_t count = 0;
  if (!in.U32(count)) return false;
  // Nothing is reserved from count. A record takes at least 7 bytes (2 + 1 + 4 with an empty key),
  // so a count that is too large ends in a failed read once the block runs out.
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t keyLength = 0;
    const uint8_t* keyBytes = nullptr;
    uint8_t type = 0;
    uint32_t size = 0;
    if (!in.U16(keyLength) || !in.Bytes(keyLength, keyBytes) || !in.U8(type) || !in.U32(size)) return false;
    const RecordFileAccess::Key key(reinterpret_cast<const char*>(keyBytes), keyLength);
    // A key "a/b" read at depth 3 puts its value into a table at depth 4, and a table stored there
    // has depth 5. SetPath counts from its own table alone, so the depth from the root has to be
    // tracked here.
    const uint32_t keyDepth = depth + key.Nesting();
    if (keyDepth > RecordDB::kMaxNesting) return false;

    Value value(RecordDB::kTypeNone);
    uint32_t word = 0;
    uint64_t wide = 0;
    bool store = true;
    switch (type) {
      case RecordDB::kTypeBool:
        if (!in.U32(word)) return false;
        value = Value::MakeBool(word != 0);
        break;
      case RecordDB::kTypeInt32:
      case RecordDB::kTypeFloat:
        if (!in.U32(word)) return false;
        // The bits are taken over as they stand, which serves int32 and float alike.
        value.type = type;
        value.scalar = word;
        break;
      case RecordDB::kTypeInt64:
      case RecordDB::kTypeDouble:
        if (!in.U64(wide)) return false;
        value.type = type;
        value.scalar = wide;
        break;
      case RecordDB::kTypeString: {
        uint16_t length = 0;
        const uint8_t* bytes = nullptr;
        if (!in.U16(length) || !in.Bytes(length, bytes)) return false;
        value = Value::MakeString(std::string_view(reinterpret_cast<const char*>(bytes), length));
        break;
      }
      case RecordDB::kTypeBlob: {
        const uint8_t* bytes = nullptr;
        if (!in.Bytes(size, bytes)) return false;
        value = Value::MakeBlob(bytes, size);
        if (size > 0 && value.blob.GetLength() != size) return false;  // out of memory
        break;
      }
      case RecordDB::kTypeTable: {
        value.type = RecordDB::kTypeTable;
        value.table = MakeSharedRecordDB();
        // The nested block is read with the same cursor, which then stands at the parent's next
        // record. A failure at any level ends the whole read.
        if (!ReadRecordsBlock(in, *value.table, keyDepth + 1)) return false;
        break;
      }
      case RecordDB::kTypeNone:
        if (!in.Skip(size)) return false;
        break;
      default:  // a type this reader does not know: its payload is skipped, the key dropped
        if (!in.Skip(size)) return false;
        store = false;
        break;
    }
    if (store) RecordFileAccess::Store(table, key, std::move(value));
  }
  return true;
}

// ---- XML writer

class StringWriter : public pugi::xml_writer {
 public:
  // Keeps a reference, so the string has to outlive the writer; pugixml may deliver the text in
  // several pieces, which are joined here.
  explicit StringWriter(std::string& out) : out_(out) {}
  void write(const void* data, size_t size) override { out_.append(static_cast<const char*>(data), size); }

 private:
  std::string& out_;
};

// Turns a table into record elements under parent. A nested table passes its own record element as
// the next parent, so the XML tree mirrors the tables.
bool AppendXmlRecords(RecordDB& table, pugi::xml_node parent, uint32_t depth) {
  if (depth > RecordDB::kMaxNesting) {
    kovo::log::Print("RecordDB: tables nested deeper than %u (or holding themselves) cannot be saved\n",
                     RecordDB::kMaxNesting);
    return false;
  }
  table.SetFormat(RecordDB::FormatXml);
  char number[64];
  for (const auto& [key, value] : table) {
    pugi::xml_node record = parent.append_child("record");
    record.append_attribute("id").set_value(key.c_str(), key.Length());
    const bool known = value.type >= RecordDB::kTypeNone && value.type <= RecordDB::kTypeTable;
    const int32_t type = known ? value.type : RecordDB::kTypeNone;
    std::snprintf(number, sizeof(number), "%d", type);
    record.append_attribute("type").set_value(number);
    switch (type) {
      case RecordDB::kTypeNone:
        record.append_attribute("value").set_value("");
        break;
      case RecordDB::kTypeBool:
        record.append_attribute("value").set_value(value.GetBool() ? "1" : "0");
        break;
      case RecordDB::kTypeInt32:
        std::snprintf(number, sizeof(number), "%d", value.GetInt());
        record.append_attribute("value").set_value(number);
        break;
      case RecordDB::kTypeInt64:
        std::snprintf(number, sizeof(number), "%" PRId64, value.GetInt64());
        record.append_attribute("value").set_value(number);
        break;
      case RecordDB::kTypeFloat:
        std::snprintf(number, sizeof(number), "%g", static_cast<double>(value.GetFloat()));
        record.append_attribute("value").set_value(number);
        break;
      case RecordDB::kTypeDouble:
        // All 17 significant digits: "%g" alone would keep 6 and change the value.
        std::snprintf(number, sizeof(number), "%.17g", value.GetDouble());
        record.append_attribute("value").set_value(number);
        break;
      case RecordDB::kTypeString:
        record.append_attribute("value").set_value(value.string.data(), value.string.size());
        break;
      case RecordDB::kTypeBlob:
        if (!value.blob.IsEmpty()) {
          std::vector<char> text;
          kovo::Base64Encode(value.blob.GetLength(), value.blob.GetData(), text);
          record.text().set(text.data(), text.size());
        }
        break;
      case RecordDB::kTypeTable:
        if (value.table != nullptr && !AppendXmlRecords(*value.table, record, depth + 1)) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

bool BuildXml(RecordDB& table, std::string& out) {
  pugi::xml_document document;
  pugi::xml_node root = document.append_child("root");
  // The output string is left alone when a table can't be written, since the tree is completed
  // first.
  if (!AppendXmlRecords(table, root, 0)) return false;
  out.clear();
  StringWriter writer(out);
  document.save(writer, "\t", pugi::format_indent, pugi::encoding_utf8);
  return true;
}

// ---- XML reader

bool IsTrueText(const char* text) {
  // Looks at the first character alone: "true", "yes" and "1" count as true, "on" and an empty
  // text as false.
  const char c = text[0];
  return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}

// The result points into text and must not outlive it. Text of nothing but white space gives an
// empty view, which the caller takes for an empty blob.
std::string_view TrimmedText(const char* text) {
  std::string_view view(text);
  const size_t first = view.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const size_t last = view.find_last_not_of(" \t\r\n");
  return view.substr(first, last - first + 1);
}

// Mirrors AppendXmlRecords. The loop visits direct child elements, so the records of a nested
// table are left to the recursive call.
bool ReadXmlRecords(pugi::xml_node parent, RecordDB& table, uint32_t depth) {
  if (depth > RecordDB::kMaxNesting) return false;
  table.SetFormat(RecordDB::FormatXml);
  for (pugi::xml_node record : parent.children("record")) {
    // pugixml gives an empty string for a missing attribute, so strlen never sees null; Store then
    // drops the record for its empty key.
    const char* keyText = record.attribute("id").as_string();
    const RecordFileAccess::Key key(keyText, std::strlen(keyText));
    const uint32_t keyDepth = depth + key.Nesting();
    if (keyDepth > RecordDB::kMaxNesting) return false;
    const uint32_t type = record.attribute("type").as_uint();
    const char* text = record.attribute("value").as_string();
    Value value(RecordDB::kTypeNone);
    switch (type) {
      case RecordDB::kTypeNone:
        break;
      case RecordDB::kTypeBool:
        value = Value::MakeBool(IsTrueText(text));
        break;
      case RecordDB::kTypeInt32:
        // Parsing as 64 bits and then narrowing accepts both spellings of the same bits: "-1",
        // which the writer prints for a MakeUInt of 4294967295, and "4294967295" itself.
        value = Value::MakeInt(static_cast<int32_t>(std::strtoll(text, nullptr, 10)));
        break;
      case RecordDB::kTypeInt64:
        value = Value::MakeInt64(static_cast<int64_t>(std::strtoll(text, nullptr, 10)));
        break;
      case RecordDB::kTypeFloat:
        value = Value::MakeFloat(std::strtof(text, nullptr));
        break;
      case RecordDB::kTypeDouble:
        value = Value::MakeDouble(std::strtod(text, nullptr));
        break;
      case RecordDB::kTypeString:
        value = Value::MakeString(text);
        break;
      case RecordDB::kTypeBlob: {
        const std::string_view base64 = TrimmedText(record.text().get());
        std::vector<uint8_t> bytes;
        // Text that isn't base64 fails the whole read, not just this record. Empty text isn't
        // decoded and leaves bytes empty.
        if (!base64.empty() && !kovo::Base64Decode(base64.size(), base64.data(), bytes)) {
          kovo::log::Print("RecordDB: blob \"%s\" is not base64\n", record.attribute("id").as_string());
          return false;
        }
        value = Value::MakeBlob(bytes.data(), static_cast<uint32_t>(bytes.size()));
        break;
      }
      case RecordDB::kTypeTable:
        value.type = RecordDB::kTypeTable;
        value.table = MakeSharedRecordDB();
        if (!ReadXmlRecords(record, *value.table, keyDepth + 1)) return false;
        break;
      default:  // a type this reader does not know
        // Skips Store, so the record is dropped together with its child records.
        continue;
    }
    RecordFileAccess::Store(table, key, std::move(value));
  }
  return true;
}

// ---- Stream helpers

// The bytes from the stream's position to its end; false when they cannot all be read.
bool ReadRest(kovo::stream::IStream& stream, std::vector<uint8_t>& bytes) {
  const uint32_t size = stream.GetSize();
  const uint32_t position = stream.Tell();
  bytes.clear();
  // A stream that stands at its end succeeds with no bytes, which Read reports as missing.
  if (position >= size) return true;
  bytes.resize(size - position);
  size_t got = 0;
  while (got < bytes.size()) {
    const uint32_t piece = static_cast<uint32_t>(std::min(bytes.size() - got, kReadPiece));
    const int32_t read = stream.Read(bytes.data() + got, piece);
    // Read may give fewer bytes than asked, which the loop makes up for; zero or less has to end
    // it, or it would never finish.
    if (read <= 0) return false;
    got += static_cast<size_t>(read);
  }
  return true;
}

bool WriteAll(kovo::stream::IWriteStream& stream, const std::string& bytes) {
  size_t put = 0;
  while (put < bytes.size()) {
    // Write reports its progress in an int32_t, which a piece of 1 GiB still fits.
    const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(bytes.size() - put, 1u << 30));
    const int32_t wrote = stream.Write(bytes.data() + put, piece);
    if (wrote <= 0) return false;
    put += static_cast<size_t>(wrote);
  }
  return true;
}

uint32_t LoadU32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

}  // namespace

// ---- RecordDB file operations

bool RecordDB::Serialize(std::string& bytes) {
  if (format_ == FormatXml) return BuildXml(*this, bytes);
  format_ = FormatBinary;
  return BuildBinary(*this, bytes);
}

bool RecordDB::Write(kovo::stream::IWriteStream& stream) {
  std::string bytes;
  bool built = Serialize(bytes);
  // LoadFile refuses anything larger, so such a file could be saved but not loaded again.
  if (built && bytes.size() > kMaxFileBytes) {
    kovo::log::Print("RecordDB: %s is too large (%zu bytes, at most %u)\n", NameForLog(*this), bytes.size(),
                     kMaxFileBytes);
    built = false;
  }
  if (stream.Open() == 0 && !stream.IsOpen()) {
    kovo::log::Print("RecordDB: cannot open the stream to write %s\n", NameForLog(*this));
    return false;
  }
  const bool written = built && WriteAll(stream, bytes);
  auto* atomic = kovo::TypeCast<kovo::stream::AtomicFileStream>(&stream);
  if (!written) {
    kovo::log::Print("RecordDB: cannot write %s\n", NameForLog(*this));
    // An atomic file keeps its old content; other streams may hold part of the table.
    if (atomic != nullptr) {
      atomic->Discard();
      return false;
    }
  }
  stream.Close();
  // An atomic file puts its content in place on Close, so a failure there shows up only
  // afterwards.
  if (atomic != nullptr && atomic->HasFailed()) return false;
  return written;
}

bool RecordDB::Read(kovo::stream::IStream& stream) {
  Clear();
  readStatus_ = ReadStatus::kMissing;
  // LoadFile passes a file that it has already opened, so a zero from Open is a failure only if
  // the stream isn't open either.
  if (stream.Open() == 0 && !stream.IsOpen()) return false;
  std::vector<uint8_t> bytes;
  const uint32_t size = stream.GetSize();
  const bool readAll = size != 0 && ReadRest(stream, bytes);
  stream.Close();
  if (size == 0 || (readAll && bytes.empty())) return false;

  // A damaged file tells nothing about the form: the table keeps the one it had.
  const int32_t formatBefore = format_;
  const int32_t encipheredBefore = enciphered_;
  // Undoes a partial load: records stored before the damage was found are cleared, and the form
  // and cipher flag go back to their former values. It returns false so that callers can end with
  // it.
  auto damaged = [&](const char* why) {
    Clear();
    format_ = formatBefore;
    enciphered_ = encipheredBefore;
    readStatus_ = ReadStatus::kDamaged;
    kovo::log::Print("RecordDB: %s is damaged (%s); nothing was loaded from it\n", NameForLog(*this), why);
    return false;
  };
  if (!readAll) return damaged("it cannot be read to its end");

  if (bytes[0] == kBinaryMark) {
    // A table of unknown format takes either form, and the one it takes stays set for later reads.
    if (format_ == FormatXml) {
      readStatus_ = ReadStatus::kWrongForm;
      kovo::log::Print("RecordDB: %s holds the binary form, the table the XML form\n", NameForLog(*this));
      return false;
    }
    format_ = FormatBinary;
    Cursor in(bytes.data(), bytes.size());
    in.Skip(1);
    uint32_t flag = 0;
    if (!in.U32(flag)) return damaged("no enciphered flag");
    enciphered_ = flag != 0 ? 1 : 0;

    std::vector<uint32_t> words;
    const uint8_t* block = nullptr;
    size_t blockSize = 0;
    uint32_t checksum = 0;
    if (flag != 0) {
      uint32_t outerLength = 0;
      uint32_t plainLength = 0;
      if (!in.U32(outerLength)) return damaged("no length");
      if (outerLength > in.Left() || outerLength > kMaxEncipheredLength) return damaged("length out of range");
      // The plain text begins with the checksum, so fewer than 4 bytes can't be valid.
      if (!in.U32(plainLength) || plainLength > kMaxEncipheredLength || plainLength < kChecksumSize) {
        return damaged("plain length out of range");
      }
      // Same rounding as in BuildBinary: a plain length of 20 needs 24 cipher bytes, and with the
      // plain length field an outer length of at least 28.
      const uint64_t cipherLength = (static_cast<uint64_t>(plainLength) / kXteaBlock + 1) * kXteaBlock;
      const uint8_t* cipher = nullptr;
      if (cipherLength + 4 > outerLength || !in.Bytes(cipherLength, cipher)) return damaged("cipher text cut short");
      words.resize(cipherLength / 4);
      for (size_t i = 0; i < words.size(); ++i) words[i] = LoadU32(cipher + 4 * i);
      if (!kovo::XteaDecipher(words.data(), words.size(), GetKeyText())) return damaged("cipher text cut short");
      std::vector<uint8_t> plainBytes(cipherLength);
      for (size_t i = 0; i < words.size(); ++i) {
        for (int b = 0; b < 4; ++b) plainBytes[4 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
      }
      checksum = LoadU32(plainBytes.data());
      // Reuses bytes for the plain records, leaving out checksum and padding, because plainBytes
      // ends with this branch and block must stay valid beyond it. The cursor in and the pointer
      // cipher are stale from here on.
      bytes.assign(plainBytes.begin() + kChecksumSize, plainBytes.begin() + plainLength);
      block = bytes.data();
      blockSize = bytes.size();
    } else {
      if (!in.U32(checksum)) return damaged("no checksum");
      block = in.Here();
      blockSize = in.Left();
    }
    // Comes before any record is stored. A table enciphered under another key text can also end
    // here, as its plain bytes come out different.
    if (kovo::Crc32(block, blockSize) != checksum) return damaged("checksum mismatch");
    Cursor records(block, blockSize);
    if (!ReadRecordsBlock(records, *this, 0)) return damaged("records cut short or nested too deep");
    readStatus_ = ReadStatus::kOk;
    return true;
  }

  if (format_ == FormatBinary) {
    readStatus_ = ReadStatus::kWrongForm;
    kovo::log::Print("RecordDB: %s holds the XML form, the table the binary form\n", NameForLog(*this));
    return false;
  }
  format_ = FormatXml;
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(bytes.data(), bytes.size());
  if (!parsed) return damaged(parsed.description());
  const pugi::xml_node root = document.child("root");
  if (!root) return damaged("no root element");
  if (!ReadXmlRecords(root, *this, 0)) return damaged("bad record or nested too deep");
  readStatus_ = ReadStatus::kOk;
  return true;
}

bool RecordDB::LoadFile() {
  Clear();
  kovo::stream::AtomicFileStream file(GetFilePath(), kovo::stream::AtomicFileStream::kModeRead);
  // Has to come before Open, which applies the limit.
  file.SetMaxLoadBytes(kMaxFileBytes);
  if (file.Open() == 0) {
    // A file that is no plain file or larger than any table is damaged, not missing (the stream
    // said which).
    readStatus_ = file.WasRefused() ? ReadStatus::kDamaged : ReadStatus::kMissing;
    return false;
  }
  const bool loaded = Read(file);
  file.Close();
  return loaded;
}

bool RecordDB::LoadFile(const kovo::String& name) {
  name_ = name;
  return LoadFile();
}

bool RecordDB::SaveFile() { return SaveFile(false); }

bool RecordDB::SaveFileBehind() { return SaveFile(true); }

bool RecordDB::SaveFile(bool behind) {
  const kovo::String folder = GetBasePath();
  if (!kovo::stream::DirectoryExists(folder)) kovo::stream::MakeDirectories(folder);
  kovo::stream::AtomicFileStream file(GetFilePath(), kovo::stream::AtomicFileStream::kModeWrite);
  // Set before Write, which opens, fills and closes the file.
  file.SetWriteBehind(behind);
  if (!Write(file)) {
    kovo::log::Print("RecordDB: %s was not saved; the previous file is kept\n", file.GetPath().c_str());
    return false;
  }
  return true;
}

}  // namespace orlet
