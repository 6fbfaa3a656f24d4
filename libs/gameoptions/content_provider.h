#pragma once

// Typed option tables by name, the device-specification value and the library's key texts.
// Only the game thread reads and writes a provider.

#include <json/value.h>

#include <cstdint>
#include <map>
#include <string>

namespace gameoptions {

// Key texts: debug switches, the report path and the report members.
namespace keys {
extern const std::string kEnableRealtimeServer;
extern const std::string kEnableDataTracking;
extern const std::string kHaveDebugJson;
extern const std::string kServerHost;
extern const std::string kEnableProfileLogging;
extern const std::string kForceColorCorrection;
extern const std::string kEnableDebugOutput;
extern const std::string kEnableStagingServer;
extern const std::string kUserFolder;
extern const std::string kGoFile;
extern const std::string kReportPath;
// Host names of the options service; only the staging host is used (default of "server_host").
extern const std::string kProductionHost;
extern const std::string kStagingHost;
}  // namespace keys

// One device specification: readers take the slot they need without testing the tag.
struct VariableAnyType {
  bool boolValue = false;
  int32_t intValue = 0;
  double doubleValue = 0.0;
  std::string text;
  int32_t type = 0;

  int32_t GetInt() const { return intValue; }
  std::string GetString() const { return text; }
  const char* GetCString() const { return text.c_str(); }
};

class CContentProvider {
 public:
  // One table of values of one type, ordered by name (compared byte for byte).
  template <class T>
  class CInnerContainer {
   public:
    // The stored value, or the default when the name is absent; never inserts.
    T GetValue(const std::string& name, T defaultValue) const {
      const auto found = values_.find(name);
      return found != values_.end() ? found->second : defaultValue;
    }
    // Inserts or replaces; true when the name was present before.
    bool SetValue(const std::string& name, T value) {
      const bool present = values_.count(name) != 0;
      values_.insert_or_assign(name, std::move(value));
      return present;
    }
    size_t size() const { return values_.size(); }

   private:
    std::map<std::string, T> values_;
  };

  int32_t GetInt(const std::string& name, int32_t defaultValue) const { return ints_.GetValue(name, defaultValue); }
  float GetFloat(const std::string& name, float defaultValue) const { return floats_.GetValue(name, defaultValue); }
  bool GetBool(const std::string& name, bool defaultValue) const { return bools_.GetValue(name, defaultValue); }
  std::string GetString(const std::string& name, std::string defaultValue) const {
    return strings_.GetValue(name, std::move(defaultValue));
  }

  bool SetInt(const std::string& name, int32_t value) { return ints_.SetValue(name, value); }
  bool SetFloat(const std::string& name, float value) { return floats_.SetValue(name, value); }
  bool SetBool(const std::string& name, bool value) { return bools_.SetValue(name, value); }
  bool SetString(const std::string& name, std::string value) { return strings_.SetValue(name, std::move(value)); }

  // Stores the value in the table of its JSON type and returns the setter's result. Integers
  // outside the signed 32-bit range, reals outside the float range, null, arrays and objects
  // store nothing and return false.
  bool SetFromJson(const std::string& name, const Json::Value& value);

 private:
  CInnerContainer<int32_t> ints_;
  CInnerContainer<float> floats_;
  CInnerContainer<bool> bools_;
  CInnerContainer<std::string> strings_;
};

}  // namespace gameoptions
