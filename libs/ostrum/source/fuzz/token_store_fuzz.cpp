// The kept token cache as it is read back at start-up: any text of the secure-storage item.
// Nothing may end the process; what reads is written again and reads back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "libs/ostrum/source/tolvek.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string document(reinterpret_cast<const char*>(data), size);
  std::string salt;
  ostrum::Tolvek::TokenCache cache;
  if (!ostrum::Tolvek::ReadTokenStore(document, 1700000000, 100000, salt, cache)) return 0;
  std::string againSalt;
  ostrum::Tolvek::TokenCache again;
  if (!ostrum::Tolvek::ReadTokenStore(ostrum::Tolvek::WriteTokenStore(salt, cache), 1700000000, 100000, againSalt,
                                      again) ||
      again.size() != cache.size() || againSalt != salt) {
    std::abort();
  }
  return 0;
}
