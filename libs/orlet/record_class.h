#pragma once

// Record classes and parameter types: the templates that say which typed parameters an entity
// has and how each parameter's values are stored. Both come from the head of a library file and
// are owned by the Database, which creates and deletes them only when it loads, unloads or clears
// libraries.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/interned_string.h"

namespace kovo::stream {
class IStream;
}

namespace orlet {

// How a parameter's values are stored, optionally with named enumeration entries.
class ParamType {
 public:
  // Kind bit values.
  enum Kind : int32_t {
    kNumber = 2,
    kValueName = 4,
    kPath = 8,
    kScript = 16,
    kEntity = 32,
    kStringPair = 64,
    kVec4 = 128,
    kPathValue = 256,
    kStringTriple = 512,
    kString = 1024,
    kValueString = 2048,
    kString2 = 4096,
  };
  // Number encodings of kind kNumber.
  enum Subtype : uint8_t {
    kInt8 = 0,
    kInt16 = 1,
    kInt32 = 2,
    kFloat = 3,
    kDouble = 4,
  };

  // Reads a parameter-type record: kind, name, subtype and the entry names (a name given twice
  // keeps its last position). False when the record is cut short.
  bool Read(kovo::stream::IStream& stream);

  int32_t GetKind() const { return kind_; }
  const kovo::String& GetName() const { return name_; }
  uint8_t GetSubtype() const { return subtype_; }
  // The position of the entry of that name (0 to 65535), or -1.
  int32_t FindEntry(const kovo::String& name) const;
  uint32_t GetEntryCount() const { return static_cast<uint32_t>(entries_.size()); }

  // True for the twelve kinds, and for numbers only with a subtype of 4 or less: the types whose
  // values a reader knows how to lay out.
  bool IsReadable() const;

 private:
  int32_t kind_ = 0;
  kovo::String name_;
  std::unordered_map<kovo::String, uint16_t> entries_;
  uint8_t subtype_ = 0;
};

// One parameter of a record class: its name and type (null when the file gave no valid type).
struct ParamDef {
  kovo::String name;
  const ParamType* type = nullptr;
};

// A named template listing the parameters of its entities, in order.
class RecordClass {
 public:
  RecordClass();
  RecordClass(const RecordClass&) = delete;
  RecordClass& operator=(const RecordClass&) = delete;

  // Reads a record-class record. Each definition's type index is a position in typesOfFile (the
  // database's types for the file's type list); an index beyond it gives a null type. False when
  // the record is cut short or its count cannot fit in the bytes left.
  bool Read(kovo::stream::IStream& stream, const std::vector<const ParamType*>& typesOfFile);

  const kovo::String& GetName() const { return name_; }
  int32_t GetId() const { return id_; }
  uint8_t GetFlag() const { return flag_; }
  uint32_t GetParamDefCount() const { return static_cast<uint32_t>(defs_.size()); }
  // The definition at index, null past the end.
  const ParamDef* GetParamDef(uint32_t index) const { return index < defs_.size() ? &defs_[index] : nullptr; }

 private:
  kovo::String name_;
  int32_t id_ = 0;
  // Sized once by Read; parameters point into it.
  std::vector<ParamDef> defs_;
  uint8_t flag_ = 0;
};

}  // namespace orlet
