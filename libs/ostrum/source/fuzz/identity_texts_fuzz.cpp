// The stored forms of the device identity as the stores give them back: enciphered Base64 texts,
// the old property-list data and the record table's escaped fields. Nothing may end the process.

#include <cstddef>
#include <cstdint>
#include <string>

#include "libs/ostrum/source/vexmoor_id.h"
#include "host/keychain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string bytes;
  if (ostrum::DecodeIdentityText(text, bytes) && ostrum::EncodeIdentityText(bytes).empty()) __builtin_trap();
  if (ostrum::ParsePropertyListData(text, bytes)) {
    std::string again;
    if (!ostrum::ParsePropertyListData(ostrum::ToPropertyListData(bytes), again) || again != bytes) __builtin_trap();
  }
  std::string field;
  if (kovo::host::UnescapeRecordField(text, field)) {
    std::string again;
    if (!kovo::host::UnescapeRecordField(kovo::host::EscapeRecordField(field), again) || again != field) __builtin_trap();
  }
  return 0;
}
