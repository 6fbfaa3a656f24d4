#pragma once

// One parameter of an entity: a short array of typed elements, each optionally labelled, laid out
// by the kind of the parameter's type. Numbers, entry choices, paths to other entities, script
// texts, embedded child entities and strings carry the tuning and wiring of level objects.
// Every getter checks its element index and the parameter's kind: a wrong index or a kind the
// getter does not read gives 0, null or the empty value.

#include <array>
#include <cstdint>
#include <string>

#include "engine/core/interned_string.h"
#include "libs/orlet/path.h"
#include "libs/orlet/record_class.h"

namespace kovo::stream {
class IStream;
}

namespace orlet {

class Database;
class DataEntity;

// The element of kinds 4 (entry value and its name) and 2048 (value and string).
struct ValueName {
  uint32_t value = 0;
  kovo::String name;
};
// The element of kind 64.
struct StringPair {
  kovo::String first;
  kovo::String second;
};
// The element of kind 256.
struct PathValue {
  Path path;
  uint32_t value = 0;
};
// The element of kind 512.
struct StringTriple {
  kovo::String first;
  kovo::String second;
  kovo::String third;
};
// The element of kind 128: up to four floats, the rest 0.
using Vec4 = std::array<float, 4>;

class Param {
 public:
  // Header byte of a parameter record.
  static constexpr uint8_t kHeaderLongCount = 0x80;  // a 16-bit count follows
  static constexpr uint8_t kHeaderLabels = 0x40;     // each element is preceded by its label
  static constexpr uint8_t kHeaderCountMask = 0x3F;

  Param() = default;
  ~Param();
  Param(const Param&) = delete;
  Param& operator=(const Param&) = delete;

  void Bind(const ParamDef* def) { def_ = def; }
  // Exchanges the whole state (definition and elements) with other.
  void Swap(Param& other);
  // Reads one parameter record for the bound definition. False, with the reason noted on the
  // database, when the definition has no readable type, the count cannot fit in the bytes left,
  // an element is cut short or malformed, or embedded entities nest too deep.
  bool Read(kovo::stream::IStream& stream, Database& database);

  uint16_t GetCount() const { return count_; }
  const ParamDef* GetDef() const { return def_; }
  const ParamType* GetType() const { return def_ != nullptr ? def_->type : nullptr; }
  // The type's kind, 0 without a type.
  int32_t GetKind() const;
  bool HasLabels() const { return labels_ != nullptr; }
  // The element's label; empty without labels or past the end.
  kovo::String GetLabel(uint32_t index) const;

  // Number elements (kind 2) converted: 8- and 16-bit values widened, floats truncated toward
  // zero and saturated, negative values read as unsigned give 0.
  float GetFloat(uint32_t index) const;
  int32_t GetInt(uint32_t index) const;
  uint32_t GetUInt(uint32_t index) const;
  bool GetBool(uint32_t index) const;
  // The raw 32 bits of a 32-bit number element (subtypes 2 and 3); 0 for any other.
  uint32_t GetWordAt(uint32_t index) const;

  DataEntity* GetEntity(uint32_t index) const;                 // kind 32
  const ValueName* GetValueNameAt(uint32_t index) const;       // kinds 4 and 2048
  const StringPair* GetStringPairAt(uint32_t index) const;     // kind 64
  const Path* GetPathAt(uint32_t index) const;                 // kind 8
  const PathValue* GetPathValueAt(uint32_t index) const;       // kind 256
  const std::string* GetScriptAt(uint32_t index) const;        // kind 16
  const Vec4* GetVec4At(uint32_t index) const;                 // kind 128
  const StringTriple* GetStringTripleAt(uint32_t index) const;  // kind 512
  const kovo::String* GetStringAt(uint32_t index) const;       // kinds 1024 and 4096

  // Init and Start of the embedded entities (kind 32), in element order.
  void RunInitHooks();
  void RunStartHooks();

 private:
  template <class T>
  const T* ElementAt(uint32_t index, int32_t kind, int32_t otherKind = 0) const;
  template <class T>
  bool ReadElements(kovo::stream::IStream& stream, Database& database, uint32_t readCount, bool labels);
  void Destroy();

  const ParamDef* def_ = nullptr;
  uint16_t count_ = 0;
  kovo::String* labels_ = nullptr;
  void* data_ = nullptr;
  // The element layout the storage was made with (a type read later may not match it).
  int32_t storageKind_ = 0;
  uint8_t storageSubtype_ = 0;
};

}  // namespace orlet
