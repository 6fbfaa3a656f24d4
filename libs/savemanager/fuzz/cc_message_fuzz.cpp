// The customer-care message as it arrives (JSON text) and the refresh answer's text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "libs/savemanager/table_of_contents.h"
#include "libs/zkwebtools/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  Json::Value message;
  if (zkwebtools::ParseJsonText(text, text + size, &message, 32)) {
    savemanager::CheckCCMessageHead(message);
    std::string key;
    uint8_t zkuid[16];
    savemanager::CheckCCMessageTarget(message, key, zkuid);
  }
  std::string token;
  savemanager::ReadRefreshAnswer(std::string(text, size), token);
  return 0;
}
