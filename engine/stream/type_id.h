#pragma once

// Engine run-time type identity. A class's type id is the address of a static word that only it
// owns, so a type test is a comparison of addresses: no strings and no compiler type information.
// The four virtual operations IsKindOf, Cast, GetTypeName and GetTypeId open the interface of
// every class of a family that uses it.

#include <cstdint>

namespace kovo {

// The id of a class: the address of its static type word. Equal ids are the same class.
using TypeId = const uint32_t*;

// object as a T when it is one (its class or one of its bases is T), else null.
template <class T, class Object>
T* TypeCast(Object* object) {
  return object != nullptr && object->IsKindOf(T::GetStaticTypeId()) ? static_cast<T*>(object) : nullptr;
}
template <class T, class Object>
const T* TypeCast(const Object* object) {
  return object != nullptr && object->IsKindOf(T::GetStaticTypeId()) ? static_cast<const T*>(object) : nullptr;
}

}  // namespace kovo

// In the public section of the root class of a family: the class's type word and the four virtual
// type operations; the type name is the class name. Cast answers the object as the root type.
#define KOVO_TYPE_ROOT(Class)                                                                    \
  static ::kovo::TypeId GetStaticTypeId() {                                                      \
    static uint32_t typeWord = 0;                                                                \
    return &typeWord;                                                                            \
  }                                                                                              \
  virtual bool IsKindOf(::kovo::TypeId id) const { return id == GetStaticTypeId(); }             \
  virtual Class* Cast(::kovo::TypeId id) { return IsKindOf(id) ? this : nullptr; }               \
  virtual const char* GetTypeName() const { return #Class; }                                     \
  virtual ::kovo::TypeId GetTypeId() const { return GetStaticTypeId(); }

// In the public section of a class derived from Base: the class answers its own id first, then
// those of its bases. A class that leaves this out answers with its base's id and name.
#define KOVO_TYPE(Class, Base)                                                                   \
  static ::kovo::TypeId GetStaticTypeId() {                                                      \
    static uint32_t typeWord = 0;                                                                \
    return &typeWord;                                                                            \
  }                                                                                              \
  bool IsKindOf(::kovo::TypeId id) const override { return id == GetStaticTypeId() || Base::IsKindOf(id); } \
  const char* GetTypeName() const override { return #Class; }                                    \
  ::kovo::TypeId GetTypeId() const override { return GetStaticTypeId(); }
