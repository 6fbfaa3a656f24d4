/*
 * Keeps named values in a map behind one mutex and writes the persistent ones to a text file.
 * Lookups hand out copies made under the lock. Setting a persistent entry rewrites the whole file
 * before the call returns, with the mutex still held, so saves follow the order of the changes.
 * SaveLocked does the writing for both Save and SetProperty and relies on its caller holding the
 * mutex.
 */
#include "libs/zkf/property_map.h"

#include <cstdio>
#include <locale>
#include <sstream>

#include "libs/zkf/log.h"
#include "host/atomic_write.h"

namespace zkf {

namespace {

// Holds the mutex for a scope, so the early returns below release it too.
class Lock {
 public:
  explicit Lock(Mutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~Lock() { mutex_.Unlock(); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  Mutex& mutex_;
};

// Keeps each entry on one line: the name "a b" becomes "a\sb". The value is the last field of its
// line, so its blanks can stay.
std::string Escape(const std::string& text, bool escapeBlank) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case ' ':
        out += escapeBlank ? "\\s" : " ";
        break;
      default: out += c;
    }
  }
  return out;
}

// The classic locale keeps a decimal point and no digit grouping whatever the global locale is.
// Types without a value give empty text.
std::string FormatValue(const PropertyMap::Value& value) {
  std::ostringstream stream;
  stream.imbue(std::locale::classic());
  switch (value.type) {
    case PropertyMap::kInt32: stream << value.value.i32; break;
    case PropertyMap::kInt64: stream << value.value.i64; break;
    case PropertyMap::kFloat: stream << value.value.f; break;
    case PropertyMap::kBool: stream << (value.value.b ? 1 : 0); break;
    case PropertyMap::kString: stream << value.text; break;
    default: break;
  }
  return stream.str();
}

}  // namespace

const char* PropertyMap::TypeName(uint32_t type) {
  static const char* const kNames[] = {"any", "int32", "int64", "float", "bool", "string", "invalid"};
  return type < kInvalid ? kNames[type] : kNames[kInvalid];
}

PropertyMap::Lookup PropertyMap::GetProperty(const std::string& name, uint32_t expectedType) const {
  Lock lock(mutex_);
  Lookup result;
  auto it = entries_.find(name);
  if (it == entries_.end()) return result;
  result.value = it->second;
  // The value is filled in even when the type differs, so callers must look at the status before
  // using it.
  result.status = expectedType == kAny || it->second.type == expectedType ? kFound : kOtherType;
  return result;
}

int32_t PropertyMap::GetInt(const std::string& name, int32_t defaultValue) const {
  Lookup found = GetProperty(name, kInt32);
  return found.status == kFound ? found.value.value.i32 : defaultValue;
}

bool PropertyMap::SetProperty(const std::string& name, const Value& value, uint32_t flags) {
  if (verbose_) {
    switch (value.type) {
      case kInt32: Print("SetProperty %s -> %d", name.c_str(), value.value.i32); break;
      case kInt64: Print("SetProperty %s -> %lld", name.c_str(), static_cast<long long>(value.value.i64)); break;
      case kFloat: Print("SetProperty %s -> %f", name.c_str(), static_cast<double>(value.value.f)); break;
      case kBool: Print("SetProperty %s -> %s", name.c_str(), value.value.b ? "true" : "false"); break;
      case kString: Print("SetProperty %s -> %s", name.c_str(), value.text.c_str()); break;
      default: break;
    }
  }
  Lock lock(mutex_);
  auto [it, added] = entries_.try_emplace(name);
  // The first set decides the flags: an entry made with 11 keeps 11 when it is later set with 0,
  // and stays persistent.
  uint32_t stored = added ? flags : it->second.flags;
  it->second = value;
  // The assignment above also copied the caller's flags, so the entry's own are put back.
  it->second.flags = stored;
  if ((stored & kPersistent) == 0) return true;
  // The map already holds the new value when the save fails; false tells only of the file.
  return SaveLocked();
}

bool PropertyMap::SetInt(const std::string& name, int32_t value, uint32_t flags) {
  return SetProperty(name, Value::Int32(value), flags);
}

std::string PropertyMap::ValueToString(const Value& value, bool withType) {
  std::string text = FormatValue(value);
  if (!withType || value.type == kAny || value.type >= kInvalid) return text;
  return std::string("(") + TypeName(value.type) + ") " + text;
}

void PropertyMap::SetFilePath(const std::string& path) {
  Lock lock(mutex_);
  path_ = path;
}

bool PropertyMap::Save() {
  Lock lock(mutex_);
  return SaveLocked();
}

bool PropertyMap::SaveLocked() {
  if (!saving_ || path_.empty()) return true;
  std::string text;
  for (const auto& [name, value] : entries_) {
    if ((value.flags & kPersistent) == 0) continue;
    text += Escape(name, true);
    text += ' ';
    text += TypeName(value.type);
    text += ' ';
    // Bit 0 is left out because only persistent entries get here: 11 is written as 10.
    text += std::to_string(value.flags & ~kPersistent);
    text += ' ';
    text += Escape(FormatValue(value), false);
    text += '\n';
  }
  // Through a new temporary of a unique name, never a file or link that is there already.
  kovo::host::AtomicWriteError error;
  if (!kovo::host::WriteFileAtomically(path_.c_str(), text.data(), text.size(), &error)) {
    Report("PropertyMap::Save: cannot write %s (%s failed)", path_.c_str(), error.step);
    return false;
  }
  ++saves_;
  return true;
}

}  // namespace zkf
