#pragma once

// Type identity of the particle shapes and influences: per-class static type words, with
// IsKindOf and CastTo accepting a class's own id and its base's.

#include "engine/stream/type_id.h"

// In the public section of the root class of a family.
#define PS_TYPE_ROOT(Class, Name)                                                     \
  static ::kovo::TypeId GetStaticTypeId() {                                           \
    static uint32_t typeWord = 0;                                                     \
    return &typeWord;                                                                 \
  }                                                                                   \
  virtual bool IsKindOf(::kovo::TypeId id) const { return id == GetStaticTypeId(); }  \
  virtual Class* CastTo(::kovo::TypeId id) { return IsKindOf(id) ? this : nullptr; }  \
  virtual const char* GetTypeName() const { return Name; }                            \
  virtual ::kovo::TypeId GetTypeId() const { return GetStaticTypeId(); }

// In the public section of a class derived from the root Base.
#define PS_TYPE(Class, Base, Name)                                                                           \
  static ::kovo::TypeId GetStaticTypeId() {                                                                  \
    static uint32_t typeWord = 0;                                                                            \
    return &typeWord;                                                                                        \
  }                                                                                                          \
  bool IsKindOf(::kovo::TypeId id) const override { return id == GetStaticTypeId() || Base::IsKindOf(id); } \
  const char* GetTypeName() const override { return Name; }                                                  \
  ::kovo::TypeId GetTypeId() const override { return GetStaticTypeId(); }
