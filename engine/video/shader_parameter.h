#pragma once

// The typed uniform value through which every shader parameter of the engine travels: an array of
// elements of one uniform type, a change counter, and the optional automatic-source and program
// binding tags.

#include <cstdint>

#include "engine/core/interned_string.h"

namespace kovo::video {

enum UniformType : uint8_t {
  kUniformNone = 0,
  kUniformInt = 1,
  kUniformFloat = 2,
  kUniformMat3 = 3,
  kUniformMat4 = 4,
  kUniformVec2 = 5,
  kUniformVec3 = 6,
  kUniformVec4 = 7,
  kUniformMat43 = 8,  // "3vec4", "mat43"
  kUniformMat32 = 9,  // "2vec3", "mat32"
  kUniformTypeCount = 10
};

// Bytes per element of a type code; 0 for codes outside the table.
uint32_t GetUniformTypeSize(uint32_t type);
// The type code of a name ("vec4", "MAT43" ...); false for a name that is not a type.
bool ParseUniformTypeName(const char* name, uint32_t length, UniformType* type);

class ShaderParameter {
 public:
  enum Flags : uint8_t { kBound = 1, kAutomatic = 2 };
  static constexpr uint32_t kInlineBytes = 64;

  ShaderParameter() = default;
  // A view of value bytes owned elsewhere (a material's buffer); a null pointer with a non-zero
  // size gives the parameter storage of its own instead.
  ShaderParameter(uint32_t type, uint16_t count, void* data);
  ShaderParameter(const ShaderParameter& other);
  ShaderParameter& operator=(const ShaderParameter& other);
  ~ShaderParameter();

  // Retypes. The same type with no larger count only changes the count; grown owned storage keeps
  // the old bytes and zeroes the new ones. A view cannot grow past the bytes it was made over: such
  // a retype is refused (false) and changes nothing.
  bool SetType(uint32_t type, uint16_t count);
  // "vec4", or a type name and a count in brackets ("vec4[8]"); false for an unknown name or a
  // malformed count, leaving the parameter unchanged.
  bool SetTypeFromString(const char* text);
  // One element from text (or, when allowed, an automatic source the driver resolves).
  bool SetValueFromString(const char* text, bool allowAutomatic);
  // A list of elements: ints and floats separated by blanks, vectors by commas.
  void SetValuesFromString(const char* text);
  // Assignment, then a single int/float/vector element clamped between the limits (when typed).
  void AssignClamped(const ShaderParameter& source, const ShaderParameter& minimum, const ShaderParameter& maximum);
  // The value bytes equal the bytes at value.
  bool Equals(const void* value) const;

  // Copy n elements into elements first..first+n-1 when they fit in count; types are not checked.
  void SetInts(uint32_t first, const int32_t* values, uint32_t n) { SetElements(first, values, n, 4); }
  void SetFloats(uint32_t first, const float* values, uint32_t n) { SetElements(first, values, n, 4); }
  void SetVec2s(uint32_t first, const float* values, uint32_t n) { SetElements(first, values, n, 8); }
  void SetVec3s(uint32_t first, const float* values, uint32_t n) { SetElements(first, values, n, 12); }
  void SetVec4s(uint32_t first, const float* values, uint32_t n) { SetElements(first, values, n, 16); }
  void SetMat4s(uint32_t first, const float* values, uint32_t n) { SetElements(first, values, n, 64); }
  void SetMat43s(uint32_t first, const float* values, uint32_t n) { SetElements(first, values, n, 48); }
  void SetMat32s(uint32_t first, const float* values, uint32_t n) { SetElements(first, values, n, 24); }

  uint32_t GetType() const { return type; }
  uint32_t GetCount() const { return count; }
  uint32_t GetByteSize() const { return count * GetUniformTypeSize(type); }
  const void* GetData() const { return data; }
  void* GetData() { return data; }
  bool IsView() const { return m_viewBytes != 0 || (data != nullptr && m_capacity == 0); }
  void SetAutomatic(uint32_t source) {
    autoSource = source;
    flags |= kAutomatic;
  }
  void SetBinding(int32_t value) {
    binding = value;
    flags |= kBound;
  }
  void ClearBinding() { flags &= static_cast<uint8_t>(~kBound); }

  uint32_t autoSource = 0;
  int32_t binding = 0;
  uint8_t flags = 0;
  uint8_t type = kUniformNone;
  uint16_t version = 0;
  uint32_t count = 0;
  void* data = nullptr;

 private:
  void SetElements(uint32_t first, const void* values, uint32_t n, uint32_t elementBytes);
  // Owned storage of at least bytes; old bytes kept, new ones zeroed.
  void Reserve(uint32_t bytes, uint32_t usedBytes);
  void FreeStorage();
  uint8_t* OwnedBuffer() { return m_heap != nullptr ? m_heap : m_inline; }

  uint32_t m_capacity = 0;   // bytes of owned storage (inline or heap); 0 while nothing is owned
  uint32_t m_viewBytes = 0;  // bytes of a view's outside buffer
  uint8_t* m_heap = nullptr;
  alignas(16) uint8_t m_inline[kInlineBytes] = {};
};

}  // namespace kovo::video
