#pragma once

// Typed key/value tables addressed by slash-separated key paths, whose values may be nested
// tables, stored in a file in a compact binary form (CRC-32, optionally XTEA-enciphered) or in
// an XML form. The game's local-store sections and the levels' texture streaming lists use them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/byte_buffer.h"
#include "engine/core/interned_string.h"

namespace kovo::stream {
class IStream;
class IWriteStream;
}  // namespace kovo::stream

namespace orlet {

class Path;
class RecordDB;
using RecordDBPtr = std::shared_ptr<RecordDB>;

// A new empty table held by a shared pointer (table and count in one allocation).
RecordDBPtr MakeSharedRecordDB();

// A key/value table of typed records; keys ignore ASCII letter case and keep their first spelling.
class RecordDB {
 public:
  // Type codes of values, as stored in both file forms.
  enum Type : int32_t {
    kTypeNone = 0,
    kTypeBool = 1,
    kTypeInt64 = 2,
    kTypeInt32 = 3,
    kTypeFloat = 4,
    kTypeDouble = 5,
    kTypeString = 6,
    kTypeBlob = 7,
    kTypeTable = 8,
  };

  enum Format : int32_t {
    FormatUnknown = 0,
    FormatBinary = 1,
    FormatXml = 2,
  };

  // How the last Read or LoadFile ended.
  enum class ReadStatus : int32_t {
    kOk = 0,
    kMissing,    // the file could not be opened, or the stream is empty
    kDamaged,    // checksum, lengths, nesting or content do not hold: nothing was loaded
    kWrongForm,  // binary read into a table of the XML form or the other way round
  };

  // Longest string the binary form can hold (its length field has 16 bits).
  static constexpr uint32_t kMaxStringLength = 0xFFFF;
  // Limit of both lengths of the enciphered form.
  static constexpr uint32_t kMaxEncipheredLength = 0x2000000;
  // The largest table file of any form: the enciphered form's bound (its mark, flag and length
  // fields and at most kMaxEncipheredLength more), which the other forms are held to as well. A
  // larger file is refused before it is read.
  static constexpr uint32_t kMaxFileBytes = 5 + kMaxEncipheredLength;
  // Deepest nesting of tables that a file may hold, counting those a key path walks through.
  static constexpr uint32_t kMaxNesting = 64;
  // The application setting holding the key text of enciphered tables, and its default.
  static constexpr const char* kKeyTextSetting = "recorddb_key";
  static constexpr const char* kDefaultKeyText = "orlet.RecordDB.v1";

  // One typed value. Copying copies the scalar, blob and string and shares the nested table.
  struct Value {
    int32_t type = kTypeNone;
    uint64_t scalar = 0;  // bool, int32 and float use the low 32 bits
    kovo::ByteBuffer blob;
    RecordDBPtr table;
    std::string string;

    // Zero scalar, empty blob and string; a table value gets a new empty nested table.
    explicit Value(int32_t typeCode = kTypeNone);
    Value(const Value& other);
    Value(Value&& other) noexcept = default;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept = default;
    ~Value() = default;

    static Value MakeBool(bool value);
    static Value MakeInt(int32_t value);
    static Value MakeUInt(uint32_t value);
    static Value MakeInt64(int64_t value);
    static Value MakeFloat(float value);
    static Value MakeDouble(double value);
    static Value MakeString(std::string_view value);
    static Value MakeBlob(const void* bytes, uint32_t size);
    static Value MakeTable();

    // Each gives the stored value when the type matches, else the default.
    bool GetBool(bool defaultValue = false) const;
    int32_t GetInt(int32_t defaultValue = 0) const;
    uint32_t GetUInt(uint32_t defaultValue = 0) const;
    int64_t GetInt64(int64_t defaultValue = 0) const;
    float GetFloat(float defaultValue = 0.0f) const;
    double GetDouble(double defaultValue = 0.0) const;
    kovo::String GetString(const kovo::String& defaultValue = kovo::String()) const;
    // The blob's bytes when it is not empty (whatever the type), else null.
    const uint8_t* GetBlob() const;
    uint32_t GetBlobSize() const { return blob.GetLength(); }
    // The nested table; null unless the type is kTypeTable.
    RecordDB* GetTable() const { return type == kTypeTable ? table.get() : nullptr; }
    bool IsNone() const { return type == kTypeNone; }
  };

  using Records = std::unordered_map<kovo::String, Value>;

  // No name; the folder is the application's documents folder.
  RecordDB();
  explicit RecordDB(const kovo::String& name);
  ~RecordDB();
  RecordDB(const RecordDB&) = delete;
  RecordDB& operator=(const RecordDB&) = delete;

  // The file name, relative to the base path.
  void SetName(const kovo::String& name) { name_ = name; }
  const kovo::String& GetName() const { return name_; }
  // The folder of the file; empty means the documents folder. Always ends in exactly one "/".
  void SetBasePath(const kovo::String& path);
  kovo::String GetBasePath() const;
  // Base path followed by the name.
  kovo::String GetFilePath() const;

  // Every key is a path ("a/b/c" walks nested tables). Missing keys, walks through values that
  // are not tables and type changes give the empty value (type kTypeNone), never modified.
  const Value& Get(const kovo::String& key) const;
  // Stores a copy under key, creating nested tables on the way; a key never changes its type,
  // and a key whose parts (with a table value) would nest more than kMaxNesting tables below this
  // one stores nothing. The stored value, or the empty value when nothing was stored.
  Value& Set(const kovo::String& key, const Value& value);
  // The existing value of any type, or the default stored there.
  Value& GetOrCreate(const kovo::String& key, const Value& defaultValue);
  bool Has(const kovo::String& key) const;
  // True when a record was removed; a nested table lives on while other values share it.
  bool Remove(const kovo::String& key);
  void Clear();
  // Records of this table, nested ones not counted.
  uint32_t GetCount() const { return static_cast<uint32_t>(records_.size()); }

  // This table's records in unspecified order.
  Records::const_iterator begin() const { return records_.begin(); }
  Records::const_iterator end() const { return records_.end(); }

  // Replaces the records by those of the stream, telling the forms apart by the first byte.
  // On any failure the table is left empty and the reason is kept (GetReadStatus).
  bool Read(kovo::stream::IStream& stream);
  // Writes the table in its current format (an unknown format becomes the plain binary form).
  // The whole content is built first: on failure (memory, a string too long for the binary form,
  // a failed write) nothing is committed to an atomic file stream and the result is false.
  bool Write(kovo::stream::IWriteStream& stream);
  // The content Write would write, in bytes; false when it cannot be built.
  bool Serialize(std::string& bytes);

  // Empties the table and reads it from its file. False when the file is missing or damaged.
  bool LoadFile();
  // Names the table (a file name relative to the base path), then LoadFile.
  bool LoadFile(const kovo::String& name);
  // Writes the table to its file through an atomic file stream: the old file stays in place until
  // the new one is complete and synced. False, with the old file untouched, on any failure.
  bool SaveFile();
  // SaveFile on the background writer (kovo::stream::BackgroundFileWriter): the table's content is
  // built here and handed over; true once handed. A later LoadFile reads what was handed.
  bool SaveFileBehind();

  ReadStatus GetReadStatus() const { return readStatus_; }
  int32_t GetFormat() const { return format_; }
  void SetFormat(int32_t format) { format_ = format; }
  int32_t GetEnciphered() const { return enciphered_; }
  void SetEnciphered(int32_t enciphered) { enciphered_ = enciphered; }
  // The key text of the enciphered form; GetDefaultKeyText until one is set.
  kovo::String GetKeyText() const { return keyText_.IsNull() ? GetDefaultKeyText() : keyText_; }
  void SetKeyText(const kovo::String& keyText) { keyText_ = keyText; }

  // The key text new tables start with: the application setting kKeyTextSetting when there is
  // one, else kDefaultKeyText.
  static kovo::String GetDefaultKeyText();

 private:
  bool SaveFile(bool behind);
  friend struct RecordFileAccess;

  // Stores under one path part (no parsing); the rules of Set.
  Value& SetPart(const kovo::String& key, Value&& value);
  const Value* FindPath(const Path& path, uint32_t first) const;
  Value& SetPath(const Path& path, uint32_t first, const Value& value);

  kovo::String name_;
  kovo::String basePath_;  // null: the documents folder
  Records records_;
  Value empty_;
  int32_t format_ = FormatUnknown;
  int32_t enciphered_ = 0;
  kovo::String keyText_;
  ReadStatus readStatus_ = ReadStatus::kOk;
};

}  // namespace orlet
