/*
 * Holds typed values in hash tables that can nest through shared pointers, and resolves
 * slash-separated key paths against them. Lookups go through FindPath, which walks the parts of a
 * parsed path without changing anything; writes go through SetPath, which creates missing tables
 * on the way, or SetPart for a key that is already one part. A failed Get or Set gives a reference
 * to the empty_ member, so callers test the type of the result. References to stored values last
 * until the record is removed or the table cleared.
 */
#include "libs/orlet/record_db.h"

#include <cstring>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "libs/orlet/path.h"

namespace orlet {

namespace {

// Copies the raw bytes into a zeroed 64-bit word, with no sign extension: on a little-endian
// machine the int32 -1 becomes 0x00000000FFFFFFFF.
template <class T>
uint64_t ToScalar(T value) {
  static_assert(sizeof(T) <= sizeof(uint64_t));
  uint64_t scalar = 0;
  std::memcpy(&scalar, &value, sizeof(T));
  return scalar;
}

// Takes back the first sizeof(T) bytes that ToScalar wrote, so T must have the size the scalar was
// made with.
template <class T>
T FromScalar(uint64_t scalar) {
  T value;
  std::memcpy(&value, &scalar, sizeof(T));
  return value;
}

}  // namespace

RecordDBPtr MakeSharedRecordDB() {
  return std::make_shared<RecordDB>();
}

// ---- Value

RecordDB::Value::Value(int32_t typeCode) : type(typeCode) {
  if (type == kTypeTable) table = MakeSharedRecordDB();
}

// Blob bytes are appended into this value's own buffer, while the copied table pointer makes a
// later change to the nested table visible through both values.
RecordDB::Value::Value(const Value& other)
    : type(other.type), scalar(other.scalar), table(other.table), string(other.string) {
  if (!other.blob.IsEmpty()) blob.Append(other.blob.GetData(), other.blob.GetLength());
}

RecordDB::Value& RecordDB::Value::operator=(const Value& other) {
  // Without this check FreeData below would drop the blob's bytes before they are copied back.
  if (this == &other) return *this;
  type = other.type;
  scalar = other.scalar;
  table = other.table;
  string = other.string;
  blob.FreeData();
  if (!other.blob.IsEmpty()) blob.Append(other.blob.GetData(), other.blob.GetLength());
  return *this;
}

RecordDB::Value RecordDB::Value::MakeBool(bool value) {
  Value result(kTypeBool);
  result.scalar = value ? 1u : 0u;
  return result;
}

RecordDB::Value RecordDB::Value::MakeInt(int32_t value) {
  Value result(kTypeInt32);
  result.scalar = ToScalar(value);
  return result;
}

// Shares the type code of MakeInt, so 4294967295 stored here reads back as -1 through GetInt.
RecordDB::Value RecordDB::Value::MakeUInt(uint32_t value) {
  Value result(kTypeInt32);
  result.scalar = value;
  return result;
}

RecordDB::Value RecordDB::Value::MakeInt64(int64_t value) {
  Value result(kTypeInt64);
  result.scalar = ToScalar(value);
  return result;
}

RecordDB::Value RecordDB::Value::MakeFloat(float value) {
  Value result(kTypeFloat);
  result.scalar = ToScalar(value);
  return result;
}

RecordDB::Value RecordDB::Value::MakeDouble(double value) {
  Value result(kTypeDouble);
  result.scalar = ToScalar(value);
  return result;
}

RecordDB::Value RecordDB::Value::MakeString(std::string_view value) {
  Value result(kTypeString);
  result.string.assign(value);
  return result;
}

RecordDB::Value RecordDB::Value::MakeBlob(const void* bytes, uint32_t size) {
  Value result(kTypeBlob);
  if (bytes != nullptr && size > 0) result.blob.Append(bytes, size);
  return result;
}

RecordDB::Value RecordDB::Value::MakeTable() {
  return Value(kTypeTable);
}

bool RecordDB::Value::GetBool(bool defaultValue) const {
  return type == kTypeBool ? static_cast<uint32_t>(scalar) != 0 : defaultValue;
}

int32_t RecordDB::Value::GetInt(int32_t defaultValue) const {
  return type == kTypeInt32 ? FromScalar<int32_t>(scalar) : defaultValue;
}

uint32_t RecordDB::Value::GetUInt(uint32_t defaultValue) const {
  return type == kTypeInt32 ? static_cast<uint32_t>(scalar) : defaultValue;
}

int64_t RecordDB::Value::GetInt64(int64_t defaultValue) const {
  return type == kTypeInt64 ? FromScalar<int64_t>(scalar) : defaultValue;
}

float RecordDB::Value::GetFloat(float defaultValue) const {
  return type == kTypeFloat ? FromScalar<float>(scalar) : defaultValue;
}

double RecordDB::Value::GetDouble(double defaultValue) const {
  return type == kTypeDouble ? FromScalar<double>(scalar) : defaultValue;
}

kovo::String RecordDB::Value::GetString(const kovo::String& defaultValue) const {
  return type == kTypeString ? kovo::String(std::string_view(string)) : defaultValue;
}

const uint8_t* RecordDB::Value::GetBlob() const {
  return blob.IsEmpty() ? nullptr : blob.GetData();
}

// ---- Table

RecordDB::RecordDB() = default;

RecordDB::RecordDB(const kovo::String& name) : RecordDB() {
  name_ = name;
}

// Nested tables owned by nothing else are taken apart one by one from a list, so that a chain of
// tables of any depth is freed without one nested destructor call per level.
RecordDB::~RecordDB() {
  std::vector<RecordDBPtr> orphans;
  auto takeTables = [&orphans](Records& records) {
    for (auto& [key, value] : records) {
      // A count of one means this value is the sole owner. A table shared elsewhere stays in
      // place, and clearing the records gives up just this reference to it.
      if (value.table != nullptr && value.table.use_count() == 1) orphans.push_back(std::move(value.table));
    }
    records.clear();
  };
  takeTables(records_);
  while (!orphans.empty()) {
    RecordDBPtr table = std::move(orphans.back());
    orphans.pop_back();
    // The table leaves the loop body with no records, so its own destructor finds nothing nested
    // to free.
    takeTables(table->records_);
  }
}

kovo::String RecordDB::GetDefaultKeyText() {
  const kovo::Application* application = kovo::GetApplication();
  if (application != nullptr && application->HasSetting(kKeyTextSetting)) {
    return application->GetSetting(kKeyTextSetting);
  }
  return kovo::String(kDefaultKeyText);
}

void RecordDB::SetBasePath(const kovo::String& path) {
  if (path.IsEmpty()) {
    // A null string stands for the documents folder, which GetBasePath then looks up at the time
    // of the call.
    basePath_ = kovo::String();
    return;
  }
  // Both "saves" and "saves//" end up as "saves/", so GetFilePath can append the name directly.
  std::string folder(path.View());
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  folder += '/';
  basePath_ = kovo::String(std::string_view(folder));
}

kovo::String RecordDB::GetBasePath() const {
  if (!basePath_.IsNull()) return basePath_;
  std::string folder(kovo::GetDocumentsFolder().View());
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  folder += '/';
  return kovo::String(std::string_view(folder));
}

kovo::String RecordDB::GetFilePath() const {
  std::string path(GetBasePath().View());
  path.append(name_.View());
  return kovo::String(std::string_view(path));
}

// For "a/b/c" it looks up a and b as tables and c as the result. Null covers an empty path, a
// missing part and a part on the way that is no table.
const RecordDB::Value* RecordDB::FindPath(const Path& path, uint32_t first) const {
  const RecordDB* table = this;
  const uint32_t count = path.GetCount();
  if (first >= count) return nullptr;
  for (uint32_t i = first;; ++i) {
    auto found = table->records_.find(path.GetPart(i));
    if (found == table->records_.end()) return nullptr;
    if (i + 1 == count) return &found->second;
    table = found->second.GetTable();
    if (table == nullptr) return nullptr;
  }
}

const RecordDB::Value& RecordDB::Get(const kovo::String& key) const {
  const Value* value = FindPath(Path(key), 0);
  return value != nullptr ? *value : empty_;
}

bool RecordDB::Has(const kovo::String& key) const {
  return FindPath(Path(key), 0) != nullptr;
}

RecordDB::Value& RecordDB::SetPath(const Path& path, uint32_t first, const Value& value) {
  const uint32_t count = path.GetCount();
  if (first >= count) return empty_;
  // The tables the path walks through, and the value itself when it is a table.
  const uint64_t nesting = uint64_t(count - first - 1) + (value.type == kTypeTable ? 1 : 0);
  // A key of 65 parts holding a number passes with nesting 64, while a table under it would make
  // 65. The test comes before the walk, so a refused key creates no tables.
  if (nesting > kMaxNesting) {
    kovo::log::Print("RecordDB: key \"%s/...\" of %u parts would nest tables deeper than %u; not stored\n",
                     path.GetPart(first).c_str(), count - first, kMaxNesting);
    return empty_;
  }
  RecordDB* table = this;
  for (uint32_t i = first; i + 1 < count; ++i) {
    auto found = table->records_.find(path.GetPart(i));
    // The new value brings its own empty table. From here down nothing exists yet, so the returns
    // for a non-table or a type mismatch can't follow and leave half a path behind.
    if (found == table->records_.end()) found = table->records_.emplace(path.GetPart(i), Value(kTypeTable)).first;
    table = found->second.GetTable();
    if (table == nullptr) return empty_;
  }
  const kovo::String& key = path.GetPart(count - 1);
  auto found = table->records_.find(key);
  if (found == table->records_.end()) return table->records_.emplace(key, value).first->second;
  // Holds for kTypeNone too: a key stored as none refuses an int32 later.
  if (found->second.type != value.type) return empty_;
  found->second = value;
  return found->second;
}

RecordDB::Value& RecordDB::SetPart(const kovo::String& key, Value&& value) {
  if (key.IsEmpty()) return empty_;
  auto found = records_.find(key);
  if (found == records_.end()) return records_.emplace(key, std::move(value)).first->second;
  if (found->second.type != value.type) return empty_;
  found->second = std::move(value);
  return found->second;
}

RecordDB::Value& RecordDB::Set(const kovo::String& key, const Value& value) {
  return SetPath(Path(key), 0, value);
}

RecordDB::Value& RecordDB::GetOrCreate(const kovo::String& key, const Value& defaultValue) {
  const Path path(key);
  RecordDB* table = this;
  for (uint32_t i = 0; i < path.GetCount(); ++i) {
    auto found = table->records_.find(path.GetPart(i));
    // Hands over at the first missing part: if a exists and b doesn't, "a/b/c" goes on from table
    // a with part 1, without walking a again.
    if (found == table->records_.end()) return table->SetPath(path, i, defaultValue);
    if (i + 1 == path.GetCount()) return found->second;
    table = found->second.GetTable();
    if (table == nullptr) break;
  }
  return empty_;
}

bool RecordDB::Remove(const kovo::String& key) {
  const Path path(key);
  const uint32_t count = path.GetCount();
  if (count == 0) return false;
  RecordDB* table = this;
  if (count > 1) {
    // For "a/b/c" the parent is the table at "a/b". Tables left empty by the removal stay.
    const Value* parent = FindPath(Path::SubPath(path, 0, -1), 0);
    table = parent != nullptr ? parent->GetTable() : nullptr;
    if (table == nullptr) return false;
  }
  return table->records_.erase(path.GetLast()) > 0;
}

// Name, folder, format and key text are kept, which Read and LoadFile rely on when they empty the
// table first.
void RecordDB::Clear() {
  records_.clear();
}

}  // namespace orlet
