/*
 * Keeps typed uniform values, either in bytes the parameter owns or in a caller's buffer, and
 * fills them from text, raw memory or other parameters. The type and count come first: they fix
 * the byte size, and storage, copying and parsing all follow from it. Retyping goes through
 * SetType, which asks Reserve for room when the bytes are owned and refuses growth when they are
 * not. Text can only be parsed once a type is set, since the type decides how many numbers are
 * read.
 */
#include "engine/video/shader_parameter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/engine_utils.h"
#include "engine/core/memory.h"
#include "engine/video/driver.h"
#include "engine/video/text_util.h"

namespace kovo::video {

namespace {

// Indexed by UniformType, so the order must follow the enum. For example, entry 8 (kUniformMat43)
// is 48 bytes, three rows of four floats.
constexpr uint32_t kTypeSizes[kUniformTypeCount] = {0, 4, 4, 36, 64, 8, 12, 16, 48, 24};

struct TypeName {
  const char* name;
  UniformType type;
};
// Names must be lower case here, because the parser folds only the caller's text. Two spellings
// may share one type.
constexpr TypeName kTypeNames[] = {{"int", kUniformInt},     {"float", kUniformFloat}, {"mat3", kUniformMat3},
                                   {"mat4", kUniformMat4},   {"vec2", kUniformVec2},   {"vec3", kUniformVec3},
                                   {"vec4", kUniformVec4},   {"3vec4", kUniformMat43}, {"mat43", kUniformMat43},
                                   {"2vec3", kUniformMat32}, {"mat32", kUniformMat32}};

// Components of one element for the types read from text; 0 for the others.
int TextComponents(uint32_t type) {
  // Matrices fall to 0, which makes the text readers below refuse them.
  switch (type) {
    case kUniformInt:
    case kUniformFloat: return 1;
    case kUniformVec2: return 2;
    case kUniformVec3: return 3;
    case kUniformVec4: return 4;
    default: return 0;
  }
}

// Reads one element of the type into element (which holds the values to keep).
void ScanElement(uint32_t type, const char* text, void* element) {
  if (type == kUniformInt) {
    int32_t value = 0;
    // A failed scan writes nothing, so the element keeps its old integer.
    if (ScanInt(text, &value)) std::memcpy(element, &value, 4);
    return;
  }
  float values[4];
  // Loading the old components first and writing back only those read keeps the rest: if two
  // numbers are found for a vec3, its third component stays as it was.
  std::memcpy(values, element, sizeof(float) * TextComponents(type));
  const int read = ScanFloats(text, values, TextComponents(type));
  std::memcpy(element, values, sizeof(float) * read);
}

}  // namespace

uint32_t GetUniformTypeSize(uint32_t type) { return type < kUniformTypeCount ? kTypeSizes[type] : 0; }

bool ParseUniformTypeName(const char* name, uint32_t length, UniformType* type) {
  for (const TypeName& entry : kTypeNames) {
    // The name need not end at length: for "vec4[8]" the caller passes 4, and the bracket is never
    // looked at.
    if (std::strlen(entry.name) != length) continue;
    bool same = true;
    for (uint32_t i = 0; i < length && same; ++i) {
      const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
      same = c == entry.name[i];
    }
    if (same) {
      *type = entry.type;
      return true;
    }
  }
  return false;
}

ShaderParameter::ShaderParameter(uint32_t typeCode, uint16_t elementCount, void* outside) {
  type = static_cast<uint8_t>(typeCode);
  count = elementCount;
  if (typeCode == 0 && elementCount == 0) return;
  const uint32_t size = GetByteSize();
  if (size == 0) {
    data = nullptr;
  } else if (outside == nullptr) {
    Reserve(size, 0);
    data = OwnedBuffer();
  } else {
    data = outside;
    // A non-zero m_viewBytes is what marks a view, and it is the limit SetType later checks growth
    // against.
    m_viewBytes = size;
  }
}

ShaderParameter::ShaderParameter(const ShaderParameter& other) {
  // The new object starts without storage, so SetType gives it bytes of its own even when other is
  // a view.
  SetType(other.type, static_cast<uint16_t>(other.count));
  if (data != nullptr && other.data != nullptr) std::memcpy(data, other.data, GetByteSize());
  flags |= other.flags;
  if (other.flags & kBound) binding = other.binding;
  if (other.flags & kAutomatic) autoSource = other.autoSource;
}

ShaderParameter& ShaderParameter::operator=(const ShaderParameter& other) {
  if (this == &other) return *this;
  // Tags are only added: a source without a binding or automatic source leaves the ones already
  // here.
  if (other.flags & kBound) {
    flags |= kBound;
    binding = other.binding;
  }
  if (other.flags & kAutomatic) {
    flags |= kAutomatic;
    autoSource = other.autoSource;
  }
  if ((other.type != type || other.count != count) && !SetType(other.type, static_cast<uint16_t>(other.count))) {
    return *this;  // a view too small for the value: keep what it holds
  }
  const uint32_t size = std::min(GetByteSize(), other.GetByteSize());
  // Two views may cover overlapping bytes, hence memmove.
  if (size != 0 && data != nullptr && other.data != nullptr) std::memmove(data, other.data, size);
  // The counter has 16 bits and wraps from 65535 to 0, so it can show that a value differs, not
  // which one is newer.
  ++version;
  return *this;
}

ShaderParameter::~ShaderParameter() { FreeStorage(); }

void ShaderParameter::FreeStorage() {
  // Only the heap block is released; a view's outside bytes stay with their owner.
  if (m_heap != nullptr) Free(m_heap);
  m_heap = nullptr;
  m_capacity = 0;
}

void ShaderParameter::Reserve(uint32_t bytes, uint32_t usedBytes) {
  if (bytes <= m_capacity) {
    // Storage that shrank earlier may still hold old bytes. Going from one vec4 to three clears
    // bytes 16 to 47.
    if (bytes > usedBytes) std::memset(OwnedBuffer() + usedBytes, 0, bytes - usedBytes);
    return;
  }
  // The first storage is the inline buffer when it suffices, and the capacity becomes the full 64
  // bytes whatever was asked for.
  if (m_capacity == 0 && bytes <= kInlineBytes) {
    std::memset(m_inline, 0, kInlineBytes);
    m_capacity = kInlineBytes;
    return;
  }
  // Fourfold growth limits reallocations: from 64 bytes, a request for 80 gives 256, while one for
  // 320 gives exactly 320.
  const uint32_t newCapacity = std::max(m_capacity * 4, bytes);
  auto* grown = static_cast<uint8_t*>(Alloc(newCapacity));  // zeroed
  // The capacity stays as it was on failure, which is how SetType notices it.
  if (grown == nullptr) return;
  // OwnedBuffer still returns the old storage here, so the copy has to come before m_heap is freed
  // and replaced.
  if (m_capacity != 0 && usedBytes != 0) std::memcpy(grown, OwnedBuffer(), std::min(usedBytes, m_capacity));
  if (m_heap != nullptr) Free(m_heap);
  m_heap = grown;
  m_capacity = newCapacity;
}

bool ShaderParameter::SetType(uint32_t typeCode, uint16_t elementCount) {
  if (typeCode == type && elementCount <= count) {
    count = elementCount;
    return true;
  }
  const uint32_t needed = elementCount * GetUniformTypeSize(typeCode);
  const bool view = m_viewBytes != 0;
  // Tested before any member changes, so that a refusal leaves the parameter intact.
  if (view && needed > m_viewBytes) return false;
  // Must be taken before type and count change, because GetByteSize is computed from them.
  const uint32_t used = data != nullptr ? GetByteSize() : 0;
  type = static_cast<uint8_t>(typeCode);
  count = elementCount;
  if (needed == 0) {
    data = nullptr;
    return true;
  }
  if (view) return true;  // keeps pointing at its outside bytes, which are large enough
  Reserve(needed, std::min(used, m_capacity));
  if (m_capacity < needed) {  // out of memory: no value
    count = 0;
    data = nullptr;
    return false;
  }
  data = OwnedBuffer();
  return true;
}

bool ShaderParameter::SetTypeFromString(const char* text) {
  if (text == nullptr) return false;
  const char* bracket = std::strchr(text, '[');
  const uint32_t nameLength = static_cast<uint32_t>(bracket != nullptr ? bracket - text : std::strlen(text));
  uint32_t elementCount = 1;
  if (bracket != nullptr) {
    const size_t length = std::strlen(bracket);
    // The length counts both brackets, so "[8]" with 3 characters is the shortest form accepted
    // and "[]" is refused.
    if (length < 3 || bracket[length - 1] != ']') return false;
    const std::string digits(bracket + 1, length - 2);
    // SetType takes a 16-bit count; without this limit 65536 would turn into 0.
    if (!ParseUnsigned(digits.c_str(), &elementCount) || elementCount > 0xFFFF) return false;
  }
  UniformType parsed = kUniformNone;
  if (!ParseUniformTypeName(text, nameLength, &parsed)) return false;
  return SetType(parsed, static_cast<uint16_t>(elementCount));
}

bool ShaderParameter::SetValueFromString(const char* text, bool allowAutomatic) {
  if (allowAutomatic && text != nullptr) {
    Driver* driver = GetCurrentDriver();
    // The driver sees the text first; once it resolves a source, the text is not parsed as a
    // number.
    if (driver != nullptr && driver->ResolveAutoParameter(*this, String(text))) return true;
  }
  if (count > 1 || text == nullptr || *text == '\0' || data == nullptr) return false;
  if (TextComponents(type) == 0) return false;
  ScanElement(type, text, data);
  return true;
}

void ShaderParameter::SetValuesFromString(const char* text) {
  const int components = TextComponents(type);
  if (components == 0 || text == nullptr || data == nullptr) return;
  const std::vector<String> tokens = SplitString(text, components == 1 ? " " : ",");
  const uint32_t elementBytes = GetUniformTypeSize(type);
  // Surplus tokens are ignored, and with too few the remaining elements keep their values.
  const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(tokens.size()), count);
  for (uint32_t i = 0; i < n; ++i) {
    // Starts at zero, so components missing from a token become 0 rather than keeping the old
    // value as in SetValueFromString. 16 bytes hold a vec4, the largest type that gets here.
    uint8_t element[16] = {};
    ScanElement(type, tokens[i].c_str(), element);
    std::memcpy(static_cast<uint8_t*>(data) + i * elementBytes, element, elementBytes);
    ++version;
  }
}

void ShaderParameter::AssignClamped(const ShaderParameter& source, const ShaderParameter& minimum,
                                    const ShaderParameter& maximum) {
  *this = source;
  if (count > 1 || (minimum.type == 0 && maximum.type == 0) || count == 0 || data == nullptr) return;
  const int components = TextComponents(type);
  if (components == 0) return;
  // Limits are read as numbers of this parameter's own type, so an int needs int limits and the
  // float types need float ones.
  auto clamp = [&](const ShaderParameter& limit, bool lower) {
    if (limit.type == 0 || limit.data == nullptr) return;
    // A shorter limit covers only the leading components: a single float limit on a vec3 clamps
    // just the first.
    const int n = std::min<int>(components, static_cast<int>(limit.GetByteSize() / 4));
    for (int i = 0; i < n; ++i) {
      if (type == kUniformInt) {
        int32_t v, l;
        std::memcpy(&v, static_cast<uint8_t*>(data) + 4 * i, 4);
        std::memcpy(&l, static_cast<const uint8_t*>(limit.data) + 4 * i, 4);
        if (lower ? v < l : v > l) std::memcpy(static_cast<uint8_t*>(data) + 4 * i, &l, 4);
      } else {
        float v, l;
        std::memcpy(&v, static_cast<uint8_t*>(data) + 4 * i, 4);
        std::memcpy(&l, static_cast<const uint8_t*>(limit.data) + 4 * i, 4);
        if (lower ? v < l : v > l) std::memcpy(static_cast<uint8_t*>(data) + 4 * i, &l, 4);
      }
    }
    ++version;
  };
  // The maximum is applied last and wins when the limits cross: 5 with minimum 8 and maximum 3
  // becomes 8, then 3.
  clamp(minimum, true);
  clamp(maximum, false);
}

bool ShaderParameter::Equals(const void* value) const {
  const uint32_t size = GetByteSize();
  // A parameter without bytes equals only a null pointer.
  if (size == 0) return value == nullptr;
  if (value == nullptr || data == nullptr) return false;
  // Compares bits, not numbers: 0.0 and -0.0 count as different.
  return std::memcmp(data, value, size) == 0;
}

void ShaderParameter::SetElements(uint32_t first, const void* values, uint32_t n, uint32_t elementBytes) {
  // Summed in 64 bits, since first 0xFFFFFFFF plus n 2 would wrap to 1 in 32 bits and pass.
  if (static_cast<uint64_t>(first) + n > count || data == nullptr || values == nullptr) return;
  // Never past the value bytes, whatever type the caller assumes.
  const uint64_t end = (static_cast<uint64_t>(first) + n) * elementBytes;
  // Two vec4s written to a float[4] pass the count test, but their 32 bytes exceed the 16 held, so
  // nothing is copied.
  if (end > GetByteSize()) return;
  std::memcpy(static_cast<uint8_t*>(data) + static_cast<size_t>(first) * elementBytes, values,
              static_cast<size_t>(n) * elementBytes);
  ++version;
}

}  // namespace kovo::video
