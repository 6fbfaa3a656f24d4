// What the global device id service answers: any body, read for its id. Nothing may end the
// process, however deep or malformed the JSON.

#include <cstddef>
#include <cstdint>
#include <string>

#include "libs/ostrum/source/global_device_id.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  std::string id;
  ostrum::ReadGlobalIdAnswer(body, id);
  return 0;
}
