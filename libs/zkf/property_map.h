#pragma once

// Named typed properties of the framework. Persistent entries (flag bit 0) are written whole to
// the text file "properties.bin" after every change of one, one line each in name order:
//   name SP type SP flags-without-bit-0 SP value LF
// Numbers are written in the C locale. In names a backslash, a blank, a line feed and a carriage
// return are written as "\\", "\s", "\n" and "\r"; in string values the same but the blank.

#include <cstdint>
#include <map>
#include <string>

#include "libs/zkf/mutex.h"

namespace zkf {

class PropertyMap {
 public:
  enum Type : uint32_t { kAny = 0, kInt32 = 1, kInt64 = 2, kFloat = 3, kBool = 4, kString = 5, kInvalid = 6 };
  enum Status : int32_t { kFound = 0, kOtherType = 1, kNotFound = 2 };
  static constexpr uint32_t kPersistent = 1u << 0;

  struct Value {
    uint32_t flags = 0;
    uint32_t type = kInvalid;
    union {
      int32_t i32;
      int64_t i64;
      float f;
      bool b;
    } value{};
    std::string text;

    static Value Int32(int32_t v) { Value r; r.type = kInt32; r.value.i32 = v; return r; }
    static Value Int64(int64_t v) { Value r; r.type = kInt64; r.value.i64 = v; return r; }
    static Value Float(float v) { Value r; r.type = kFloat; r.value.f = v; return r; }
    static Value Bool(bool v) { Value r; r.type = kBool; r.value.b = v; return r; }
    static Value String(std::string v) { Value r; r.type = kString; r.text = std::move(v); return r; }
  };
  struct Lookup {
    int32_t status = kNotFound;
    Value value;
  };

  PropertyMap() = default;
  PropertyMap(const PropertyMap&) = delete;
  PropertyMap& operator=(const PropertyMap&) = delete;

  // Expected type kAny accepts any stored type.
  Lookup GetProperty(const std::string& name, uint32_t expectedType) const;
  int32_t GetInt(const std::string& name, int32_t defaultValue) const;
  // A new name takes the flags; a known one keeps its flags and takes the rest. When the entry is
  // persistent the file is saved; the result is then the save's, otherwise true.
  bool SetProperty(const std::string& name, const Value& value, uint32_t flags);
  bool SetInt(const std::string& name, int32_t value, uint32_t flags);

  // The value as in the file (unescaped); with the type, prefixed like "(int32) ".
  static std::string ValueToString(const Value& value, bool withType);
  static const char* TypeName(uint32_t type);

  // Writes the file through a temporary beside it and a rename, when saving is on and a path is
  // set; true then on success, false (logged, the old file untouched) on failure. True with
  // nothing to do.
  bool Save();
  void SetFilePath(const std::string& path);
  void SetSaving(bool saving) { saving_ = saving; }
  void SetVerbose(bool verbose) { verbose_ = verbose; }
  uint64_t GetSaveCount() const { return saves_; }

 private:
  bool SaveLocked();

  mutable Mutex mutex_{Mutex::kRecursive};
  std::map<std::string, Value> entries_;
  std::string path_;
  bool saving_ = true;
  bool verbose_ = false;
  uint64_t saves_ = 0;
};

}  // namespace zkf
