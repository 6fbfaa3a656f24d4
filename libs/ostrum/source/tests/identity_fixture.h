#pragma once

// The identity's stores in memory, attached to the client's secure storage for one test, and the
// writers of the stored forms the tests put in them.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "libs/ostrum/source/secure_storage_manager.h"
#include "libs/ostrum/source/vexmoor_id.h"
#include "host/keychain.h"

namespace ostrum::testing {

class IdentityStores : public ::testing::Test {
 protected:
  void SetUp() override {
    SecureStorageManager::GetInstance()->Attach(&keychain, &defaults);
    VexmoorID::ForgetCachedRecordForTesting();
  }
  void TearDown() override {
    SecureStorageManager::GetInstance()->Attach(nullptr, nullptr);
    VexmoorID::ForgetCachedRecordForTesting();
  }

  const std::string& Bundle() const { return SecureStorageManager::GetInstance()->GetBundleIdentifier(); }
  const std::string& Shared() const { return SecureStorageManager::GetInstance()->GetSharedAccessGroup(); }
  std::string App(const std::string& item) const { return keychain.Peek(Bundle(), item, ""); }
  void PutApp(const std::string& item, const std::string& value) { keychain.Put(Bundle(), item, "", value); }
  void PutShared(const std::string& item, const std::string& value) { keychain.Put(Bundle(), item, Shared(), value); }

  kovo::host::ScriptedKeychain keychain;
  kovo::host::ScriptedUserDefaults defaults;
};

inline std::string Bytes16(uint8_t first) {
  std::string bytes(16, '\0');
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<char>(first + i);
  return bytes;
}

inline std::string StoredIdentity(const std::string& bytes) { return EncodeIdentityText(bytes); }
inline std::string StoredPassword(std::string password) {
  if (password.size() < 8) password.resize(8, ' ');
  return EncodeIdentityText(password);
}
inline std::string IdentifierOf(const VexmoorID& record) {
  return std::string(reinterpret_cast<const char*>(record.Bytes()), 16);
}

}  // namespace ostrum::testing
