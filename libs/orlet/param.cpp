/*
 * Reads one entity parameter from a stream into an array typed at run time and hands the elements
 * out through getters that check kind and index. Read decodes the header and lets WithElementType
 * pick the ReadElements instance, which allocates or reuses the array and fills it through the
 * ReadElement overloads. The array is untyped memory, so storageKind_, storageSubtype_ and count_
 * say how to view and free it and must change together with data_. Embedded entities belong to the
 * array and are deleted with it. A definition has to be bound before Read.
 */
#include "libs/orlet/param.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>

#include "engine/core/memory.h"
#include "engine/stream/sub_stream.h"
#include "libs/orlet/database.h"
#include "libs/orlet/element_pool.h"
#include "libs/orlet/entity.h"
#include "libs/orlet/read_util.h"

namespace orlet {

namespace {

constexpr uint8_t kEntityTag = 'e';
// Must not exceed the size of Vec4, since the reader indexes the array up to this count.
constexpr uint32_t kMaxVec4Floats = 4;

// Carries a type as an empty value, so a generic lambda can recover it with decltype(tag)::Type
// without constructing a T.
template <class T>
struct ElementTag {
  using Type = T;
};

// Calls f with the element type of a kind (and number subtype); false for a layout that is not
// one of the twelve kinds.
template <class F>
bool WithElementType(int32_t kind, uint8_t subtype, F&& f) {
  // This one mapping serves both creation and destruction of storage, so a kind keeps the same C++
  // type throughout. The subtype matters for numbers alone. On an unknown layout f is not called,
  // and results the caller set beforehand stand.
  switch (kind) {
    case ParamType::kNumber:
      switch (subtype) {
        case ParamType::kInt8: f(ElementTag<int8_t>()); return true;
        case ParamType::kInt16: f(ElementTag<int16_t>()); return true;
        case ParamType::kInt32: f(ElementTag<int32_t>()); return true;
        case ParamType::kFloat: f(ElementTag<float>()); return true;
        case ParamType::kDouble: f(ElementTag<double>()); return true;
        default: return false;
      }
    // Kinds that share a case share a layout; their getters accept either kind for the same
    // reason.
    case ParamType::kValueName:
    case ParamType::kValueString: f(ElementTag<ValueName>()); return true;
    case ParamType::kPath: f(ElementTag<Path>()); return true;
    case ParamType::kScript: f(ElementTag<std::string>()); return true;
    case ParamType::kEntity: f(ElementTag<DataEntity*>()); return true;
    case ParamType::kStringPair: f(ElementTag<StringPair>()); return true;
    case ParamType::kVec4: f(ElementTag<Vec4>()); return true;
    case ParamType::kPathValue: f(ElementTag<PathValue>()); return true;
    case ParamType::kStringTriple: f(ElementTag<StringTriple>()); return true;
    case ParamType::kString:
    case ParamType::kString2: f(ElementTag<kovo::String>()); return true;
    default: return false;
  }
}

// The fewest bytes one element of each layout takes in a file.
template <class T> constexpr uint32_t kMinBytes = 2;  // one string or path
// These are lower bounds used to refuse impossible counts before allocating. A value set too high
// would reject valid records, so an element with optional content counts its smallest form.
template <> constexpr uint32_t kMinBytes<int8_t> = 1;
template <> constexpr uint32_t kMinBytes<int16_t> = 2;
template <> constexpr uint32_t kMinBytes<int32_t> = 4;
template <> constexpr uint32_t kMinBytes<float> = 4;
template <> constexpr uint32_t kMinBytes<double> = 8;
template <> constexpr uint32_t kMinBytes<ValueName> = 4 + 2;
// An absent entity is stored as its present byte alone.
template <> constexpr uint32_t kMinBytes<DataEntity*> = 1;
template <> constexpr uint32_t kMinBytes<StringPair> = 2 + 2;
// An array of zero floats is just its count byte.
template <> constexpr uint32_t kMinBytes<Vec4> = 1;
template <> constexpr uint32_t kMinBytes<PathValue> = 2 + 4;
template <> constexpr uint32_t kMinBytes<StringTriple> = 2 + 2 + 2;

// Allocates and constructs count elements; count must be at least 1. A single element comes from
// the pool shared by its size and alignment, longer arrays from the general allocator. Returns
// null when memory runs out.
template <class T>
T* MakeStorage(uint32_t count) {
  void* memory = count == 1 ? ElementPool::Shared(sizeof(T), alignof(T)).Allocate()
                            : kovo::AllocUninitialized(sizeof(T) * size_t{count});
  if (memory == nullptr) return nullptr;
  T* elements = static_cast<T*>(memory);
  // T() zeroes numbers and pointers. Entity slots depend on it, because reading an entity first
  // deletes whatever the slot holds.
  for (uint32_t i = 0; i < count; ++i) new (elements + i) T();
  return elements;
}

// Null is accepted, since entity slots may be empty. The parameters are cleared while the entity
// is still a whole object, before its destructor starts.
void DeleteEntity(DataEntity* entity) {
  if (entity == nullptr) return;
  entity->ClearParams();
  delete entity;
}

// Counterpart of MakeStorage: T and count must be those the storage was made with, because count
// decides whether the memory returns to the pool or to the allocator.
template <class T>
void DestroyStorage(void* data, uint32_t count) {
  T* elements = static_cast<T*>(data);
  for (uint32_t i = 0; i < count; ++i) {
    // Destroying a raw pointer does nothing, so the entities the array owns are deleted explicitly
    // here.
    if constexpr (std::is_same_v<T, DataEntity*>) DeleteEntity(elements[i]);
    elements[i].~T();
  }
  if (count == 1) {
    ElementPool::Shared(sizeof(T), alignof(T)).Release(data);
  } else {
    kovo::Free(data);
  }
}

bool ReadElement(kovo::stream::IStream& stream, Database&, int8_t& value) {
  uint8_t bits = 0;
  if (!detail::ReadU8(stream, bits)) return false;
  value = static_cast<int8_t>(bits);
  return true;
}
bool ReadElement(kovo::stream::IStream& stream, Database&, int16_t& value) {
  uint16_t bits = 0;
  if (!detail::ReadU16(stream, bits)) return false;
  value = static_cast<int16_t>(bits);
  return true;
}
bool ReadElement(kovo::stream::IStream& stream, Database&, int32_t& value) { return detail::ReadI32(stream, value); }
bool ReadElement(kovo::stream::IStream& stream, Database&, float& value) { return detail::ReadF32(stream, value); }
bool ReadElement(kovo::stream::IStream& stream, Database&, double& value) {
  uint32_t low = 0;
  uint32_t high = 0;
  if (!detail::ReadU32(stream, low) || !detail::ReadU32(stream, high)) return false;
  // The low word is stored first: low 0 and high 0x3FF00000 give 1.0.
  value = std::bit_cast<double>((uint64_t{high} << 32) | low);
  return true;
}
bool ReadElement(kovo::stream::IStream& stream, Database&, ValueName& value) {
  // The number precedes the string here, while PathValue stores its path first; the order of the
  // operands is the file order.
  return detail::ReadU32(stream, value.value) && detail::ReadString(stream, value.name);
}
bool ReadElement(kovo::stream::IStream& stream, Database&, Path& value) { return ReadPath(stream, value); }
bool ReadElement(kovo::stream::IStream& stream, Database&, std::string& value) {
  return detail::ReadStdString(stream, value);
}
bool ReadElement(kovo::stream::IStream& stream, Database&, StringPair& value) {
  return detail::ReadString(stream, value.first) && detail::ReadString(stream, value.second);
}
bool ReadElement(kovo::stream::IStream& stream, Database& database, Vec4& value) {
  // Reused storage may hold older floats. Resetting first means that a record of two floats leaves
  // the third and fourth at 0.
  value = Vec4{};
  uint8_t floats = 0;
  if (!detail::ReadU8(stream, floats)) return false;
  // Checked before the loop, as a larger count would write past the end of the array.
  if (floats > kMaxVec4Floats) {
    database.NoteReadError("a float array of %u values, at most 4 fit", floats);
    return false;
  }
  for (uint32_t i = 0; i < floats; ++i) {
    if (!detail::ReadF32(stream, value[i])) return false;
  }
  return true;
}
bool ReadElement(kovo::stream::IStream& stream, Database&, PathValue& value) {
  return ReadPath(stream, value.path) && detail::ReadU32(stream, value.value);
}
bool ReadElement(kovo::stream::IStream& stream, Database&, StringTriple& value) {
  return detail::ReadString(stream, value.first) && detail::ReadString(stream, value.second) &&
         detail::ReadString(stream, value.third);
}
bool ReadElement(kovo::stream::IStream& stream, Database&, kovo::String& value) {
  return detail::ReadString(stream, value);
}

// An embedded entity record: present byte, 'e', class name, size, the record. The record is read
// through a window of its announced size and reading goes on right after it.
bool ReadElement(kovo::stream::IStream& stream, Database& database, DataEntity*& value) {
  // With reused storage the slot may still own the entity of an earlier read. It is deleted and
  // nulled at once, so that an early return below leaves no dangling pointer.
  DeleteEntity(value);
  value = nullptr;
  uint8_t present = 0;
  if (!detail::ReadU8(stream, present)) return false;
  // Absence is a valid record: the slot stays null and the read succeeds, so users of entity
  // elements have to expect null.
  if (present == 0) return true;
  uint8_t tag = 0;
  kovo::String className;
  uint32_t size = 0;
  if (!detail::ReadU8(stream, tag)) return false;
  if (tag != kEntityTag) {
    database.NoteReadError("an entity element with the tag %u", tag);
    return false;
  }
  if (!detail::ReadString(stream, className) || !detail::ReadU32(stream, size)) return false;
  return database.ReadEntityRecord(stream, className, size, value);
}

}  // namespace

// Frees the labels and elements, including embedded entities; the definition is not owned and
// stays untouched.
Param::~Param() { Destroy(); }

// The members move as one set: Destroy needs the count and the layout that belong to the data
// pointer, so leaving one out would free elements as the wrong type or number.
void Param::Swap(Param& other) {
  std::swap(def_, other.def_);
  std::swap(count_, other.count_);
  std::swap(labels_, other.labels_);
  std::swap(data_, other.data_);
  std::swap(storageKind_, other.storageKind_);
  std::swap(storageSubtype_, other.storageSubtype_);
}

// Returns the parameter to its empty state but keeps the definition, so it can be read again.
// Calling it on an empty parameter is harmless.
void Param::Destroy() {
  if (labels_ != nullptr) {
    // Both arrays have count_ entries, which is why the count is reset after they are gone.
    for (uint32_t i = 0; i < count_; ++i) labels_[i].~String();
    kovo::Free(labels_);
    labels_ = nullptr;
  }
  if (data_ != nullptr) {
    // Uses the recorded layout rather than the definition's type, which may differ from the one
    // the storage was made with.
    WithElementType(storageKind_, storageSubtype_, [&](auto tag) {
      DestroyStorage<typename decltype(tag)::Type>(data_, count_);
    });
    data_ = nullptr;
  }
  count_ = 0;
  storageKind_ = 0;
  storageSubtype_ = 0;
}

// Stored elements decide the kind. The bound type answers only while there is no storage, for
// instance before the first read.
int32_t Param::GetKind() const { return storageKind_ != 0 ? storageKind_ : (GetType() ? GetType()->GetKind() : 0); }

// Fills the array with readCount elements of T, where T must be the layout of the bound type. On
// failure partway the storage stays owned by the parameter, with the elements read so far in
// place.
template <class T>
bool Param::ReadElements(kovo::stream::IStream& stream, Database& database, uint32_t readCount, bool labels) {
  // A label adds at least its two length bytes. Ten labelled int32 elements therefore need at
  // least 10 * (4 + 2) = 60 bytes, and a corrupt count is refused before memory is requested for
  // it.
  if (!detail::CountFits(stream, readCount, kMinBytes<T> + (labels ? 2u : 0u))) {
    database.NoteReadError("parameter '%s' announces %u elements, more than the bytes left", def_->name.c_str(),
                           readCount);
    return false;
  }
  // A count of 0 still stores one default element, so GetCount then gives 1 and index 0 reads as
  // 0, null or empty.
  const uint32_t storedCount = readCount > 0 ? readCount : 1;
  // Storage is reused only when every element is read over again: a count of 0 leaves its one
  // element empty, so it gets fresh storage rather than keeping an earlier value.
  const bool keep = data_ != nullptr && readCount == count_ && labels == (labels_ != nullptr);
  if (!keep) {
    const int32_t kind = def_->type->GetKind();
    const uint8_t subtype = def_->type->GetSubtype();
    Destroy();
    data_ = MakeStorage<T>(storedCount);
    if (data_ == nullptr) return false;
    // The cast loses nothing, since a count has at most 16 bits. Count and layout are recorded
    // before the labels are allocated, so Destroy can free the elements if that allocation fails.
    count_ = static_cast<uint16_t>(storedCount);
    storageKind_ = kind;
    storageSubtype_ = subtype;
    if (labels) {
      labels_ = static_cast<kovo::String*>(kovo::AllocUninitialized(sizeof(kovo::String) * storedCount));
      if (labels_ == nullptr) return false;
      // The label memory is raw, so each string is constructed before reading assigns to it and
      // before Destroy runs its destructor.
      for (uint32_t i = 0; i < storedCount; ++i) new (labels_ + i) kovo::String();
    }
  }
  T* elements = static_cast<T*>(data_);
  for (uint32_t i = 0; i < readCount; ++i) {
    // The label comes right before its own element in the file, not in a separate block.
    if (labels && !detail::ReadString(stream, labels_[i])) return false;
    if (!ReadElement(stream, database, elements[i])) return false;
  }
  return true;
}

// Decodes the header, then reads the elements as the type the definition names. For example,
// header 0x43 means three labelled elements, and 0x80 followed by the 16-bit value 256 means 256
// unlabelled ones.
bool Param::Read(kovo::stream::IStream& stream, Database& database) {
  kovo::MemTagScope tag("Orlet_param");
  if (def_ == nullptr || def_->type == nullptr || !def_->type->IsReadable()) {
    database.NoteReadError("parameter '%s' has no readable type", def_ != nullptr ? def_->name.c_str() : "");
    return false;
  }
  uint8_t header = 0;
  if (!detail::ReadU8(stream, header)) return false;
  uint32_t readCount = header & kHeaderCountMask;
  if ((header & kHeaderLongCount) != 0) {
    uint16_t longCount = 0;
    if (!detail::ReadU16(stream, longCount)) return false;
    // The 16-bit count replaces the low six header bits rather than extending them.
    readCount = longCount;
  }
  const bool labels = (header & kHeaderLabels) != 0;
  // A layout change (the same entity read again with another type) needs new storage.
  if (storageKind_ != def_->type->GetKind() || storageSubtype_ != def_->type->GetSubtype()) Destroy();
  bool ok = false;
  // Any storage left at this point has the layout chosen here, so ReadElements may view data_ as
  // this type. With a layout that has no element type the lambda does not run and ok stays false.
  WithElementType(def_->type->GetKind(), def_->type->GetSubtype(), [&](auto tag) {
    ok = ReadElements<typename decltype(tag)::Type>(stream, database, readCount, labels);
  });
  return ok;
}

kovo::String Param::GetLabel(uint32_t index) const {
  return labels_ != nullptr && index < count_ ? labels_[index] : kovo::String();
}

// Common check behind the typed getters: the cast is valid only if the stored kind is one whose
// layout is T. An otherKind of 0 means there is no second kind to accept.
template <class T>
const T* Param::ElementAt(uint32_t index, int32_t kind, int32_t otherKind) const {
  if (data_ == nullptr || index >= count_) return nullptr;
  if (storageKind_ != kind && (otherKind == 0 || storageKind_ != otherKind)) return nullptr;
  return static_cast<const T*>(data_) + index;
}

namespace {

// Converting an out-of-range float to an integer is undefined in C++, so the limits are tested
// first. -2.7 gives -2, 3e9 gives INT32_MAX and NaN gives 0.
int32_t SaturatingInt(float value) {
  if (std::isnan(value)) return 0;
  // The bound is 2^31 because INT32_MAX itself has no exact float; the largest float below the
  // bound still fits.
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Same scheme for the unsigned range with the bound 2^32; -5.0 gives 0 and 5e9 gives UINT32_MAX.
uint32_t SaturatingUInt(float value) {
  if (std::isnan(value) || value <= 0.0f) return 0;
  if (value >= 4294967296.0f) return UINT32_MAX;
  return static_cast<uint32_t>(value);
}

// A number element widened: integers as int32, 32- and 64-bit floats as float.
struct Number {
  // Stays false for a wrong kind, index or subtype, which the getters turn into 0 or false.
  bool valid = false;
  bool isFloat = false;
  int32_t integer = 0;
  float real = 0.0f;
};

}  // namespace

namespace {

// Single place where number storage is viewed by subtype; the converting getters build on it, so
// their checks and widening agree.
Number NumberAt(const void* data, uint32_t count, int32_t kind, uint8_t subtype, uint32_t index) {
  Number number;
  if (kind != ParamType::kNumber || data == nullptr || index >= count) return number;
  number.valid = true;
  switch (subtype) {
    case ParamType::kInt8: number.integer = static_cast<const int8_t*>(data)[index]; break;
    case ParamType::kInt16: number.integer = static_cast<const int16_t*>(data)[index]; break;
    case ParamType::kInt32: number.integer = static_cast<const int32_t*>(data)[index]; break;
    case ParamType::kFloat:
      number.isFloat = true;
      number.real = static_cast<const float*>(data)[index];
      break;
    case ParamType::kDouble:
      number.isFloat = true;
      // Doubles lose precision here, also for the integer getters: 16777217.0 arrives as 16777216.
      number.real = static_cast<float>(static_cast<const double*>(data)[index]);
      break;
    default: number.valid = false; break;
  }
  return number;
}

}  // namespace

float Param::GetFloat(uint32_t index) const {
  const Number number = NumberAt(data_, count_, storageKind_, storageSubtype_, index);
  if (!number.valid) return 0.0f;
  // An int32 beyond 2^24 in magnitude may be rounded to the nearest float; GetInt returns it
  // exactly.
  return number.isFloat ? number.real : static_cast<float>(number.integer);
}

int32_t Param::GetInt(uint32_t index) const {
  const Number number = NumberAt(data_, count_, storageKind_, storageSubtype_, index);
  if (!number.valid) return 0;
  return number.isFloat ? SaturatingInt(number.real) : number.integer;
}

// Negative integers depend on their width: -1 stored as int32 gives 4294967295, while -1 stored as
// int16 gives 0.
uint32_t Param::GetUInt(uint32_t index) const {
  const Number number = NumberAt(data_, count_, storageKind_, storageSubtype_, index);
  if (!number.valid) return 0;
  if (number.isFloat) return SaturatingUInt(number.real);
  // 32-bit integers keep their bits; narrower ones go through float, so negatives give 0.
  if (storageSubtype_ == ParamType::kInt32) return static_cast<uint32_t>(number.integer);
  return SaturatingUInt(static_cast<float>(number.integer));
}

bool Param::GetBool(uint32_t index) const {
  const Number number = NumberAt(data_, count_, storageKind_, storageSubtype_, index);
  if (!number.valid) return false;
  // Truncation makes a fraction count as its integer part: 0.5 and -0.9 are false, 1.5 is true.
  return number.isFloat ? std::trunc(number.real) != 0.0f : number.integer != 0;
}

// Reinterprets instead of converting: a float 1.0 gives 0x3F800000, where GetUInt gives 1.
uint32_t Param::GetWordAt(uint32_t index) const {
  if (storageKind_ != ParamType::kNumber || data_ == nullptr || index >= count_) return 0;
  if (storageSubtype_ == ParamType::kInt32) return static_cast<uint32_t>(static_cast<const int32_t*>(data_)[index]);
  if (storageSubtype_ == ParamType::kFloat) return std::bit_cast<uint32_t>(static_cast<const float*>(data_)[index]);
  return 0;
}

// Null means either no such element or an absent entity. The parameter keeps ownership, and
// reading it again deletes the entity, even when the array itself is reused.
DataEntity* Param::GetEntity(uint32_t index) const {
  DataEntity* const* element = ElementAt<DataEntity*>(index, ParamType::kEntity);
  return element != nullptr ? *element : nullptr;
}
const ValueName* Param::GetValueNameAt(uint32_t index) const {
  return ElementAt<ValueName>(index, ParamType::kValueName, ParamType::kValueString);
}
const StringPair* Param::GetStringPairAt(uint32_t index) const {
  return ElementAt<StringPair>(index, ParamType::kStringPair);
}
const Path* Param::GetPathAt(uint32_t index) const { return ElementAt<Path>(index, ParamType::kPath); }
const PathValue* Param::GetPathValueAt(uint32_t index) const {
  return ElementAt<PathValue>(index, ParamType::kPathValue);
}
const std::string* Param::GetScriptAt(uint32_t index) const {
  return ElementAt<std::string>(index, ParamType::kScript);
}
const Vec4* Param::GetVec4At(uint32_t index) const { return ElementAt<Vec4>(index, ParamType::kVec4); }
const StringTriple* Param::GetStringTripleAt(uint32_t index) const {
  return ElementAt<StringTriple>(index, ParamType::kStringTriple);
}
const kovo::String* Param::GetStringAt(uint32_t index) const {
  return ElementAt<kovo::String>(index, ParamType::kString, ParamType::kString2);
}

// Does nothing for other kinds, so callers need not check the kind first. Slots of absent entities
// are skipped.
void Param::RunInitHooks() {
  if (storageKind_ != ParamType::kEntity) return;
  for (uint32_t i = 0; i < count_; ++i) {
    if (DataEntity* entity = GetEntity(i)) entity->Init();
  }
}

void Param::RunStartHooks() {
  if (storageKind_ != ParamType::kEntity) return;
  for (uint32_t i = 0; i < count_; ++i) {
    if (DataEntity* entity = GetEntity(i)) entity->Start();
  }
}

}  // namespace orlet
