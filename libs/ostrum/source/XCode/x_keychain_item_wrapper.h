#pragma once

#include <map>
#include <string>

namespace kovo::host {
class Keychain;
}

// One generic-password keychain item, found by its identifier (the item's account on this
// platform), service and optional access group, with its attributes and value as texts.
// Failures are results: false with the message in GetLastError.
namespace ostrum {

using KeychainDictionary = std::map<std::string, std::string>;

class XKeychainItemWrapper {
 public:
  // Dictionary keys.
  static constexpr const char* kClass = "class";
  static constexpr const char* kGeneric = "gena";
  static constexpr const char* kService = "svce";
  static constexpr const char* kAccessGroup = "agrp";
  static constexpr const char* kAccount = "acct";
  static constexpr const char* kLabel = "labl";
  static constexpr const char* kDescription = "desc";
  static constexpr const char* kValueData = "v_Data";
  static constexpr const char* kGenericPassword = "genp";

  explicit XKeychainItemWrapper(kovo::host::Keychain& keychain);

  // Looks the item up: found, its attributes and value; missing, an empty item of this identifier.
  bool initWithIdentifier(const std::string& identifier, const std::string& service, const std::string& accessGroup);
  // Stores and writes the object when it differs from the one held; a null object does nothing.
  bool setObject(const char* object, const std::string& key);
  std::string objectForKey(const std::string& key) const;
  bool resetKeychainItem();
  bool deleteKeychainItem();
  bool writeToKeychain();

  const KeychainDictionary& keychainItemData() const { return keychainItemData_; }
  void setKeychainItemData(KeychainDictionary data) { keychainItemData_ = std::move(data); hasData_ = true; }
  const KeychainDictionary& genericPasswordQuery() const { return genericPasswordQuery_; }
  void setGenericPasswordQuery(KeychainDictionary query) { genericPasswordQuery_ = std::move(query); }
  const std::string& GetLastError() const { return lastError_; }

 private:
  bool Fail(const char* message);
  bool ItemExists() const;

  kovo::host::Keychain& keychain_;
  KeychainDictionary keychainItemData_;
  KeychainDictionary genericPasswordQuery_;
  bool hasData_ = false;
  std::string lastError_;
};

}  // namespace ostrum
