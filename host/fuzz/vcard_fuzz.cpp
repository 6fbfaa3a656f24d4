// The vCard reader over arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/contacts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const kovo::host::Contact& contact : kovo::host::ParseVCards(text)) {
    // The trap makes the fuzzer report a contact with more emails than the input has bytes; empty
    // input allows none.
    if (contact.emails.size() > size) __builtin_trap();
  }
  return 0;
}
