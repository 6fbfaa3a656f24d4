/*
 * Keeps one keychain item as two in-memory dictionaries: the query that identifies it and the
 * attributes and value held for it. initWithIdentifier must run before the other calls unless both
 * dictionaries are set by hand, because lookups and writes take service, identifier and group from
 * the query. setObject changes the held dictionary and passes it on through writeToKeychain, while
 * objectForKey reads memory alone. Deletion takes its identity from the held dictionary instead of
 * the query.
 */
#include "libs/ostrum/source/XCode/x_keychain_item_wrapper.h"

#include "host/keychain.h"

namespace ostrum {
namespace {

// Uses find because operator[] would insert the missing key and cannot be called on a const map;
// an absent key reads as an empty string.
std::string Field(const KeychainDictionary& dictionary, const char* key) {
  const auto found = dictionary.find(key);
  return found == dictionary.end() ? std::string() : found->second;
}

}  // namespace

XKeychainItemWrapper::XKeychainItemWrapper(kovo::host::Keychain& keychain) : keychain_(keychain) {}

bool XKeychainItemWrapper::Fail(const char* message) {
  lastError_ = message;
  return false;
}

bool XKeychainItemWrapper::initWithIdentifier(const std::string& identifier, const std::string& service,
                                              const std::string& accessGroup) {
  genericPasswordQuery_ = {{kClass, kGenericPassword}, {kGeneric, identifier}, {kService, service}};
  if (!accessGroup.empty()) genericPasswordQuery_[kAccessGroup] = accessGroup;
  std::string value;
  const int32_t status = keychain_.Get(service, identifier, accessGroup, &value);
  if (status == kovo::host::kKeychainSuccess) {
    // The held attributes start as a copy of the query without its class entry, so service,
    // identifier and group are already in place for a later delete.
    keychainItemData_ = genericPasswordQuery_;
    keychainItemData_.erase(kClass);
    keychainItemData_[kAccount] = identifier;
    keychainItemData_[kValueData] = value;
    hasData_ = true;
    return true;
  }
  if (status != kovo::host::kKeychainItemNotFound) return Fail("Serious error, no matching item found in the keychain.\n");
  // With hasData_ false, resetKeychainItem clears the dictionary without calling Delete. That
  // clearing also drops the identity, which is why identifier, service and group are put back
  // afterwards.
  hasData_ = false;
  if (!resetKeychainItem()) return false;
  keychainItemData_[kGeneric] = identifier;
  keychainItemData_[kService] = service;
  if (!accessGroup.empty()) keychainItemData_[kAccessGroup] = accessGroup;
  return true;
}

// The null output asks for the status alone, and a lookup that fails for whatever reason counts as
// absent.
bool XKeychainItemWrapper::ItemExists() const {
  return keychain_.Get(Field(genericPasswordQuery_, kService), Field(genericPasswordQuery_, kGeneric),
                       Field(genericPasswordQuery_, kAccessGroup), nullptr) == kovo::host::kKeychainSuccess;
}

bool XKeychainItemWrapper::setObject(const char* object, const std::string& key) {
  if (object == nullptr) return true;
  const auto held = keychainItemData_.find(key);
  if (held != keychainItemData_.end() && held->second == object) return true;
  keychainItemData_[key] = object;
  return writeToKeychain();
}

std::string XKeychainItemWrapper::objectForKey(const std::string& key) const { return Field(keychainItemData_, key.c_str()); }

bool XKeychainItemWrapper::resetKeychainItem() {
  if (hasData_) {
    const int32_t status = keychain_.Delete(Field(keychainItemData_, kService), Field(keychainItemData_, kGeneric),
                                            Field(keychainItemData_, kAccessGroup));
    // An item that is already gone counts as deleted, so a reset can be repeated.
    if (status != kovo::host::kKeychainSuccess && status != kovo::host::kKeychainItemNotFound) {
      return Fail("Problem deleting current dictionary.");
    }
  } else {
    keychainItemData_.clear();
    hasData_ = true;
  }
  keychainItemData_[kAccount] = "";
  keychainItemData_[kLabel] = "";
  keychainItemData_[kDescription] = "";
  keychainItemData_[kValueData] = "";
  return true;
}

bool XKeychainItemWrapper::deleteKeychainItem() {
  if (!hasData_) {
    keychainItemData_.clear();
    hasData_ = true;
    return true;
  }
  const int32_t status = keychain_.Delete(Field(keychainItemData_, kService), Field(keychainItemData_, kGeneric),
                                          Field(keychainItemData_, kAccessGroup));
  if (status != kovo::host::kKeychainSuccess && status != kovo::host::kKeychainItemNotFound) {
    return Fail("Problem deleting current dictionary.");
  }
  return true;
}

// Chooses Update or Add by asking the keychain at that moment, not by hasData_. Of the held
// attributes, kValueData is the one sent; label and description stay in memory.
bool XKeychainItemWrapper::writeToKeychain() {
  const std::string service = Field(genericPasswordQuery_, kService);
  const std::string identifier = Field(genericPasswordQuery_, kGeneric);
  const std::string group = Field(genericPasswordQuery_, kAccessGroup);
  const std::string value = Field(keychainItemData_, kValueData);
  if (ItemExists()) {
    if (keychain_.Update(service, identifier, group, value) != kovo::host::kKeychainSuccess) {
      return Fail("Couldn't update the Keychain Item.");
    }
    return true;
  }
  if (keychain_.Add(service, identifier, group, value) != kovo::host::kKeychainSuccess) {
    return Fail("Couldn't add the Keychain Item.");
  }
  return true;
}

}  // namespace ostrum
