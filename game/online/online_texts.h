#pragma once

// The online layer's built-in texts, by device language index (0 to 15): the language codes sent
// to the online services, the button and action labels and the two connection messages. They are
// shown before, or without, the game's localised text tables. An entry without a text in its
// language gives the English one, so no dialog shows an empty message or unlabelled buttons.

#include <cstdint>
#include <string>

namespace kovo::online {

// The device language code of the online user profile, the profile update and the CRM start;
// "en" outside 0 to 15.
const char* GetDeviceLanguageCode(int32_t languageIndex);

const char* GetOkLabel(int32_t languageIndex);
const char* GetIgnoreLabel(int32_t languageIndex);
const char* GetRetryLabel(int32_t languageIndex);
const char* GetCloseLabel(int32_t languageIndex);
const char* GetLaunchLabel(int32_t languageIndex);
const char* GetNoNetworkMessage(int32_t languageIndex);
const char* GetTimeoutMessage(int32_t languageIndex);
// "Is this you? %s" of a language with the network profile's name in place of %s (taken as it is,
// never read as a format), and the question's two answers.
std::string GetAccountQuestion(int32_t languageIndex, const std::string& profileName);
const char* GetYesLabel(int32_t languageIndex);
const char* GetNoLabel(int32_t languageIndex);
// The no-network message of the menus' connection check: the Thai sentence without its word marks.
const char* GetConnectionDialogMessage(int32_t languageIndex);

}  // namespace kovo::online
