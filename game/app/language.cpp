/*
 * Translates between two numberings of the languages and settles which language the game uses.
 * Stored settings go through ReadStoredLanguage, which tells the numbering by the mark beside the
 * value and rewrites an earlier index through StoreLanguage. GetGameLanguageIndex does not touch
 * those settings: it asks the application first and the device second.
 */
#include "game/app/language.h"

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/ext/text_mgr.h"
#include "libs/orlet/record_db.h"
#include "source/platform/ios/view_controller.h"

namespace {

// The game's earlier language list, by its index, as the text manager's languages; kept only to
// read settings stored with it.
constexpr int kEarlierLanguages[] = {
    kovo::TextMgr::kEnglish,  kovo::TextMgr::kFrench,     kovo::TextMgr::kGerman,     kovo::TextMgr::kItalian,
    kovo::TextMgr::kSpanish,  kovo::TextMgr::kJapanese,   kovo::TextMgr::kKorean,     kovo::TextMgr::kChinese,
    kovo::TextMgr::kPortuguese, kovo::TextMgr::kRussian,  kovo::TextMgr::kTurkish,    kovo::TextMgr::kArabic,
    kovo::TextMgr::kThai,     kovo::TextMgr::kIndonesian, kovo::TextMgr::kEnglish,  // Vietnamese had no texts
    kovo::TextMgr::kTraditionalChinese,
};
constexpr int kEarlierLanguageCount = static_cast<int>(sizeof(kEarlierLanguages) / sizeof(kEarlierLanguages[0]));

// The capacity the preferred-language query is given.
constexpr size_t kLanguageCodeCapacity = 256;

bool IsLanguage(int index) { return index >= 0 && index < kovo::TextMgr::kLanguageCount; }

}  // namespace

int LanguageFromEarlierIndex(int earlierIndex) {
  return earlierIndex >= 0 && earlierIndex < kEarlierLanguageCount ? kEarlierLanguages[earlierIndex] : -1;
}

int EarlierIndexFromLanguage(int language) {
  for (int index = 0; index < kEarlierLanguageCount; ++index) {
    // The scan runs from the front because English stands at both 0 and 14, and the first match
    // has to win.
    if (kEarlierLanguages[index] == language) return index;
  }
  return -1;
}

int ReadStoredLanguage(orlet::RecordDB& settings, int defaultLanguage) {
  if (!settings.Has(kStoredLanguageKey)) return defaultLanguage;
  const int stored = settings.Get(kStoredLanguageKey).GetInt(defaultLanguage);
  // A missing mark reads as 0, not 2, so the value counts as an earlier index. For example, an
  // unmarked 14 becomes kEnglish and is stored with mark 2; the next call then returns it from
  // this branch instead of converting it a second time.
  if (settings.Get(kStoredLanguageTableKey).GetInt(0) == kStoredLanguageTable) {
    return IsLanguage(stored) ? stored : defaultLanguage;
  }
  const int language = LanguageFromEarlierIndex(stored);
  if (language < 0) return defaultLanguage;
  StoreLanguage(settings, language);
  return language;
}

void StoreLanguage(orlet::RecordDB& settings, int language) {
  settings.Set(kStoredLanguageKey, orlet::RecordDB::Value::MakeInt(language));
  settings.Set(kStoredLanguageTableKey, orlet::RecordDB::Value::MakeInt(kStoredLanguageTable));
}

std::string GetPreferredLanguage() {
  char code[kLanguageCodeCapacity];
  return GetPreferredLanguageCode(code, sizeof(code)) ? std::string(code) : std::string();
}

int GetGameLanguageIndex() {
  if (kovo::Application* application = kovo::GetApplication()) {
    // The setting is read as text first because a stored 0 and the default 0 look the same as
    // integers. An index out of range falls through to the device's language.
    const kovo::String stored = application->GetSetting("language");
    if (!stored.IsEmpty()) {
      const int index = application->GetSettingInt("language", 0);
      if (IsLanguage(index)) return index;
    }
  }
  const int device = kovo::TextMgr::GetLanguageFromCode(GetPreferredLanguage().c_str());
  return device < 0 ? 0 : device;
}
