#pragma once

// The online side's language tables by game language index (0 to 15) and the region code under
// which the game looks up regional events.

#include <cstdint>
#include <string>

namespace kovo::online {

inline constexpr int32_t kLanguageCount = 16;

// The code sent to the servers and used as a key in server JSON; null outside 0 to 15.
const char* GetServerLanguageCode(int32_t languageIndex);
// The code kept in secure storage under "language" (the server code, but "zn-Hans" for 7).
const char* GetStoredLanguageCode(int32_t languageIndex);
// The index of a stored code, or -1.
int32_t FindStoredLanguageCode(const std::string& code);

// The built-in texts of a language (empty where none exists, "" outside 0 to 15).
const char* GetOkText(int32_t languageIndex);
const char* GetIgnoreText(int32_t languageIndex);
const char* GetBuiltInUpdateNotice(int32_t languageIndex);
const char* GetBuiltInBanNotice(int32_t languageIndex);

// "US", "RU", ... for the twelve regions with events of their own, else "ALL".
std::string RegionCodeForCountry(const std::string& lowerCaseCountry);
// A device country as the layer keeps it: "150" (the UN code of Europe) becomes "us", then
// lower case.
std::string NormalizeDeviceCountry(const std::string& country);

}  // namespace kovo::online
