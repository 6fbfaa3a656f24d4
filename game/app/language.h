#pragma once

// The game's languages: their codes by index, and the language the device prefers. The device's
// code comes from the host's query (which honours KOVO_LANGUAGE); nothing here reads the locale.

#include <string>

inline constexpr int kLanguageCount = 16;

// The index of the language code; a code also matches a longer one that continues with "-"
// ("pt-BR" is "pt"). -1 for null or a code that matches none.
int LanguageIndexFromCode(const char* code);
// The device's first preferred language code, e.g. "fr" or "pt-BR".
std::string GetPreferredLanguage();
// The game's language index: the application setting "language" once the game has stored it,
// otherwise the device's preferred language, otherwise 0 (English).
int GetGameLanguageIndex();
