/*
 * Fills parameter types and record classes from the head of a library stream, checking each
 * claimed count against the bytes left before memory is set aside for it. Types are read first,
 * since a class turns the type indexes of its definitions into pointers to them; it doesn't own
 * them, so they have to outlive it.
 */
#include "libs/orlet/record_class.h"

#include "libs/orlet/database.h"
#include "libs/orlet/read_util.h"

namespace orlet {

namespace {
constexpr uint32_t kMinDefinitionBytes = 2 + 4;  // empty name and type index
constexpr uint32_t kMinEntryBytes = 2;
}  // namespace

// A false result can leave the name and subtype changed and the entries half filled.
bool ParamType::Read(kovo::stream::IStream& stream) {
  uint16_t kind = 0;
  uint16_t entryCount = 0;
  if (!detail::ReadU16(stream, kind) || !detail::ReadString(stream, name_) || !detail::ReadU8(stream, subtype_) ||
      !detail::ReadU16(stream, entryCount) || !detail::CountFits(stream, entryCount, kMinEntryBytes)) {
    return false;
  }
  kind_ = kind;
  entries_.clear();
  entries_.reserve(entryCount);
  for (uint32_t i = 0; i < entryCount; ++i) {
    kovo::String entry;
    if (!detail::ReadString(stream, entry)) return false;
    // entryCount has 16 bits, so i stays at or below 65534 and the cast loses nothing.
    entries_[entry] = static_cast<uint16_t>(i);
  }
  return true;
}

int32_t ParamType::FindEntry(const kovo::String& name) const {
  const auto found = entries_.find(name);
  return found != entries_.end() ? found->second : -1;
}

bool ParamType::IsReadable() const {
  switch (kind_) {
    case kNumber:
      return subtype_ <= kDouble;
    case kValueName:
    case kPath:
    case kScript:
    case kEntity:
    case kStringPair:
    case kVec4:
    case kPathValue:
    case kStringTriple:
    case kString:
    case kValueString:
    case kString2:
      return true;
    default:
      return false;
  }
}

RecordClass::RecordClass() : id_(Database::NewObjectId()) {}

bool RecordClass::Read(kovo::stream::IStream& stream, const std::vector<const ParamType*>& typesOfFile) {
  uint8_t flag = 0;
  uint32_t count = 0;
  // With 60 bytes left at most 60 / 6 = 10 definitions are accepted, so a damaged count can't ask
  // for a huge table.
  if (!detail::ReadString(stream, name_) || !detail::ReadU8(stream, flag) || !detail::ReadU32(stream, count) ||
      !detail::CountFits(stream, count, kMinDefinitionBytes)) {
    return false;
  }
  flag_ = flag != 0 ? 1 : 0;
  defs_.assign(count, ParamDef());
  for (ParamDef& def : defs_) {
    uint32_t typeIndex = 0;
    if (!detail::ReadString(stream, def.name) || !detail::ReadU32(stream, typeIndex)) return false;
    def.type = typeIndex < typesOfFile.size() ? typesOfFile[typeIndex] : nullptr;
  }
  return true;
}

}  // namespace orlet
