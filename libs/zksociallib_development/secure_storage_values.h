#pragma once

// The secure-storage values shared by the maker's apps, over the online client's secure storage
// manager (keychain items: files 0600 in a 0700 folder, written atomically).

#include <string>

// The text stored under the key (the application's own item, else the shared group's); empty
// when absent.
std::string GetSecureStorageValue(const std::string& key);
// Stores the value under the key; the storage manager's result code (0 stored).
int SetSecureStorageValue(const std::string& key, const std::string& value);
