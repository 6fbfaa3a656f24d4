// What the service answers to "/authorize": any body, read for its tokens and granted scopes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "libs/ostrum/source/tolvek.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  ostrum::Tolvek::ParseAuthorizeAnswer(body);
  return 0;
}
