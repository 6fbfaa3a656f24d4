#include "game/app/language.h"

#include <cstring>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "source/platform/ios/view_controller.h"

namespace {

// Language codes by the game's language index.
const char* const kLanguageCodes[kLanguageCount] = {"en", "fr", "de", "it", "es", "ja", "ko", "zn-Hans",
                                                    "pt", "ru", "tr", "ar", "th", "id", "vi", "zt"};

// The capacity the preferred-language query is given.
constexpr size_t kLanguageCodeCapacity = 256;

}  // namespace

int LanguageIndexFromCode(const char* code) {
  if (code == nullptr) return -1;
  for (int index = 0; index < kLanguageCount; ++index) {
    const size_t length = std::strlen(kLanguageCodes[index]);
    if (std::strncmp(code, kLanguageCodes[index], length) == 0 && (code[length] == '\0' || code[length] == '-')) {
      return index;
    }
  }
  return -1;
}

std::string GetPreferredLanguage() {
  char code[kLanguageCodeCapacity];
  return GetPreferredLanguageCode(code, sizeof(code)) ? std::string(code) : std::string();
}

int GetGameLanguageIndex() {
  if (kovo::Application* application = kovo::GetApplication()) {
    const kovo::String stored = application->GetSetting("language");
    if (!stored.IsEmpty()) {
      const int index = application->GetSettingInt("language", 0);
      if (index >= 0 && index < kLanguageCount) return index;
    }
  }
  const int device = LanguageIndexFromCode(GetPreferredLanguage().c_str());
  return device < 0 ? 0 : device;
}
