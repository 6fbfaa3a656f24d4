// What the locator reads from the network: a configuration document and its members, a locate
// answer, the server's HTTP date. Nothing may end the process.

#include <cstddef>
#include <cstdint>
#include <string>

#include "libs/ostrum/source/locator_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Json::Value document;
  if (ostrum::ReadConfigDocument(text, document)) {
    for (const std::string& name : document.getMemberNames()) {
      const Json::Value& member = document[name];
      if (!member.isString()) continue;
      if (name == "tessary") {
        ostrum::IsAcceptableLocatorUrl(member.asString());
      } else {
        ostrum::IsAcceptableServiceBase(member.asString());
      }
    }
  }
  ostrum::IsAcceptableServiceBase(text);
  ostrum::IsAcceptableLocatorUrl(text);
  ostrum::HttpDateToSeconds(text);
  return 0;
}
