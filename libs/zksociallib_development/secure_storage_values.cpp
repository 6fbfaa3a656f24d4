/*
 * Reads and writes text values through the one storage manager; an own value that is empty counts
 * as absent, so the read goes on to the shared value.
 */
#include "libs/zksociallib_development/secure_storage_values.h"

#include "libs/ostrum/source/secure_storage_manager.h"

std::string GetSecureStorageValue(const std::string& key) {
  ostrum::SecureStorageManager* storage = ostrum::SecureStorageManager::GetInstance();
  std::string value = storage->GetValue(key.c_str());
  return value.empty() ? storage->GetSharedValue(key.c_str()) : value;
}

int SetSecureStorageValue(const std::string& key, const std::string& value) {
  return ostrum::SecureStorageManager::GetInstance()->SetValue(key.c_str(), value.c_str());
}
