// What the storage and messaging services answer: any body, read as a profile or visibility
// answer, as a list answer of profiles or messages, and as the cached profile text that the
// template filters.

#include <cstddef>
#include <cstdint>
#include <string>

#include "libs/ostrum/source/OstrumImplementation/ostrum_kesslin.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_pellis.h"
#include "libs/ostrum/source/user_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* body = reinterpret_cast<const char*>(data);
  const int32_t length = static_cast<int32_t>(size);
  ostrum::Ostrum_Pellis::ResponseList items;
  ostrum::Ostrum_Pellis::ParseWholeAnswer(body, length, items, ostrum::kProfileItemType);
  ostrum::Ostrum_Kesslin::ParseReadingAnswer(body, length, items, ostrum::kMessageItemType);
  static const Json::Value templateValue = ostrum::UserProfile::BuildTemplate();
  Json::Value profile;
  if (ostrum::UserProfile::DecodeProfile(std::string(body, size), profile) == 0 && profile.isObject()) {
    for (const std::string& name : profile.getMemberNames()) {
      ostrum::UserProfile::Admits(templateValue, name, profile[name]);
    }
    ostrum::UserProfile::EncodeProfile(profile);
  }
  return 0;
}
