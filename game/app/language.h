#pragma once

// The game's language: the text manager's language index everywhere (the stored setting, the
// application setting "language", the shell's alert texts), and the language the device prefers.
// The device's code comes from the host's query (which honours KOVO_LANGUAGE); nothing here reads
// the locale.

#include <string>

namespace orlet {
class RecordDB;
}  // namespace orlet

// The stored settings' language and the mark that it is a text-manager index. A language stored
// without the mark is an index of the game's earlier 16-language list and is read through it.
inline constexpr const char* kStoredLanguageKey = "Language";
inline constexpr const char* kStoredLanguageTableKey = "LanguageTable";
inline constexpr int kStoredLanguageTable = 2;

// The text manager's index of a language of the earlier list (0 "en" .. 15 "zt"); -1 for an index
// outside it. Its Vietnamese (14) has no texts and becomes English.
int LanguageFromEarlierIndex(int earlierIndex);
// Its inverse: the earlier list's index of a text-manager language (the promotion layer's
// language index, English 0 rather than the textless Vietnamese); -1 for no language.
int EarlierIndexFromLanguage(int language);
// The stored language as a text-manager index, `defaultLanguage` when none is stored or it is out
// of range. A language of the earlier list is converted and stored again with the mark.
int ReadStoredLanguage(orlet::RecordDB& settings, int defaultLanguage);
// Stores the text-manager index with the mark.
void StoreLanguage(orlet::RecordDB& settings, int language);

// The device's first preferred language code, e.g. "fr" or "pt-BR".
std::string GetPreferredLanguage();
// The game's language index: the application setting "language" once the game has stored it,
// otherwise the device's preferred language, otherwise 0 (English).
int GetGameLanguageIndex();
