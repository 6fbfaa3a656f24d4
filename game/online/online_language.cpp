/*
 * Answers language and region lookups from constant tables, holding no state that changes. The
 * getters pass their index through one bounds check and hand back pointers to string literals,
 * which live as long as the program and must not be freed. Countries take two steps:
 * NormalizeDeviceCountry lowers the device's value, and RegionCodeForCountry matches that
 * lower-case form against the region list.
 */
#include "game/online/online_language.h"

#include <cctype>

namespace kovo::online {

namespace {

// One row per language, found by its position in the table. Texts are UTF-8, and an empty string
// rather than null marks a text the language lacks, so callers can test for emptiness without a
// null check.
struct LanguageTexts {
  const char* serverCode;
  const char* storedCode;
  const char* ok;
  const char* ignore;
  const char* updateNotice;
  const char* banNotice;
};

constexpr const char* kBanEnglish =
    "Some suspicious activity has been detected, indicating that your in-game progress was reached using "
    "abnormal game actions. Therefore you have been banned!";

// Row order is the game language index, so rows must not be moved or inserted in the middle: 0 is
// en, 7 is zh, 15 is zt. Fewer rows than kLanguageCount would still compile and leave null
// pointers at the end, which the comparison in FindStoredLanguageCode can't take. Some literals
// are split after an escape because a hex escape swallows every hex digit that follows: without
// the split, the "c" of "charger" would join \xa9.
const LanguageTexts kLanguages[kLanguageCount] = {
    {"en", "en", "OK", "Ignore", "There is a new release of the game. Please download it in order to continue.",
     kBanEnglish},
    {"fr", "fr", "OK", "Ignorer",
     "Une nouvelle version du jeu est disponible. Veuillez la t\xc3\xa9l\xc3\xa9" "charger pour continuer.",
     "Une activit\xc3\xa9 suspecte a \xc3\xa9t\xc3\xa9 d\xc3\xa9tect\xc3\xa9" "e : votre progression a \xc3\xa9t\xc3\xa9 "
     "obtenue par des actions de jeu anormales. Vous avez donc \xc3\xa9t\xc3\xa9 banni !"},
    {"de", "de", "OK", "Ignorieren",
     "Es gibt eine neue Version des Spiels. Bitte lade sie herunter, um weiterzuspielen.",
     "Es wurden verd\xc3\xa4" "chtige Aktivit\xc3\xa4ten festgestellt: Dein Spielfortschritt wurde durch "
     "unzul\xc3\xa4ssige Spielaktionen erreicht. Deshalb wurdest du gesperrt!"},
    {"it", "it", "OK", "Ignora", "\xc3\x88 disponibile una nuova versione del gioco. Scaricala per continuare.",
     "\xc3\x88 stata rilevata un'attivit\xc3\xa0 sospetta: i tuoi progressi sono stati ottenuti con azioni di "
     "gioco anomale. Per questo sei stato bandito!"},
    {"es", "es", "OK", "Ignorar", "Hay una nueva versi\xc3\xb3n del juego. Desc\xc3\xa1rgala para continuar.",
     "Se ha detectado actividad sospechosa: tu progreso se ha logrado con acciones de juego anormales. "
     "\xc2\xa1Por eso has sido expulsado!"},
    {"ja", "ja", "OK", "\xe7\x84\xa1\xe8\xa6\x96",
     "\xe6\x96\xb0\xe3\x81\x97\xe3\x81\x84\xe3\x83\x90\xe3\x83\xbc\xe3\x82\xb8\xe3\x83\xa7\xe3\x83\xb3\xe3\x81\x8c"
     "\xe3\x81\x82\xe3\x82\x8a\xe3\x81\xbe\xe3\x81\x99\xe3\x80\x82",
     "\xe4\xb8\x8d\xe6\xad\xa3\xe3\x81\xaa\xe3\x83\x97\xe3\x83\xac\xe3\x82\xa4\xe3\x81\x8c\xe6\xa4\x9c\xe5\x87\xba"
     "\xe3\x81\x95\xe3\x82\x8c\xe3\x81\xbe\xe3\x81\x97\xe3\x81\x9f\xe3\x80\x82"},
    {"ko", "ko", "OK", "\xeb\xac\xb4\xec\x8b\x9c",
     "\xec\x83\x88 \xeb\xb2\x84\xec\xa0\x84\xec\x9d\xb4 \xec\x9e\x88\xec\x8a\xb5\xeb\x8b\x88\xeb\x8b\xa4.",
     "\xec\x9d\xb4\xec\x83\x81 \xed\x99\x9c\xeb\x8f\x99\xec\x9d\xb4 \xea\xb0\x90\xec\xa7\x80\xeb\x90\x98\xec\x97"
     "\x88\xec\x8a\xb5\xeb\x8b\x88\xeb\x8b\xa4."},
    {"zh", "zn-Hans", "OK", "\xe5\xbf\xbd\xe7\x95\xa5",
     "\xe6\xb8\xb8\xe6\x88\x8f\xe6\x9c\x89\xe6\x96\xb0\xe7\x89\x88\xe6\x9c\xac\xe3\x80\x82",
     "\xe6\xa3\x80\xe6\xb5\x8b\xe5\x88\xb0\xe5\x8f\xaf\xe7\x96\x91\xe6\xb4\xbb\xe5\x8a\xa8\xe3\x80\x82"},
    {"pt", "pt", "OK", "Ignorar", "H\xc3\xa1 uma nova vers\xc3\xa3o do jogo. Baixe-a para continuar.",
     "Foi detectada atividade suspeita: seu progresso foi obtido com a\xc3\xa7\xc3\xb5" "es de jogo anormais. "
     "Por isso voc\xc3\xaa foi banido!"},
    {"ru", "ru", "OK", "\xd0\x9f\xd1\x80\xd0\xbe\xd0\xbf\xd1\x83\xd1\x81\xd1\x82\xd0\xb8\xd1\x82\xd1\x8c",
     "\xd0\x92\xd1\x8b\xd1\x88\xd0\xbb\xd0\xb0 \xd0\xbd\xd0\xbe\xd0\xb2\xd0\xb0\xd1\x8f \xd0\xb2\xd0\xb5\xd1\x80"
     "\xd1\x81\xd0\xb8\xd1\x8f \xd0\xb8\xd0\xb3\xd1\x80\xd1\x8b.",
     "\xd0\x9e\xd0\xb1\xd0\xbd\xd0\xb0\xd1\x80\xd1\x83\xd0\xb6\xd0\xb5\xd0\xbd\xd0\xb0 \xd0\xbf\xd0\xbe\xd0\xb4"
     "\xd0\xbe\xd0\xb7\xd1\x80\xd0\xb8\xd1\x82\xd0\xb5\xd0\xbb\xd1\x8c\xd0\xbd\xd0\xb0\xd1\x8f "
     "\xd0\xb0\xd0\xba\xd1\x82\xd0\xb8\xd0\xb2\xd0\xbd\xd0\xbe\xd1\x81\xd1\x82\xd1\x8c."},
    {"tr", "tr", "Tamam", "Yoksay", "", "\xc5\x9e\xc3\xbcpheli etkinlik tespit edildi. Yasakland\xc4\xb1n\xc4\xb1z!"},
    {"ar", "ar", "OK", "Ignore", "", kBanEnglish},
    {"th", "th", "OK", "Ignore", "", kBanEnglish},
    {"id", "id", "OK", "Abaikan", "", "Aktivitas mencurigakan terdeteksi. Anda telah diblokir!"},
    {"vi", "vi", "OK", "Ignore", "", ""},
    {"zt", "zt", "OK", "\xe5\xbf\xbd\xe7\x95\xa5", "", kBanEnglish},
};

// Lower case, as the lookup compares exactly before it raises the match to upper case.
constexpr const char* kRegions[] = {"us", "ru", "de", "gb", "fr", "kr", "cn", "jp", "br", "ca", "au", "it"};

// The one bounds check behind the getters. The index is signed, so -1 from a failed
// FindStoredLanguageCode gives null here instead of reading before the table.
const LanguageTexts* Find(int32_t languageIndex) {
  return languageIndex >= 0 && languageIndex < kLanguageCount ? &kLanguages[languageIndex] : nullptr;
}

}  // namespace

const char* GetServerLanguageCode(int32_t languageIndex) {
  const LanguageTexts* texts = Find(languageIndex);
  return texts != nullptr ? texts->serverCode : nullptr;
}

// Differs from the server code only at index 7, so the two are not interchangeable as keys.
const char* GetStoredLanguageCode(int32_t languageIndex) {
  const LanguageTexts* texts = Find(languageIndex);
  return texts != nullptr ? texts->storedCode : nullptr;
}

// Compares exactly, case included, with the stored codes: "zn-Hans" gives 7, while the server code
// "zh" gives -1, as does an empty string.
int32_t FindStoredLanguageCode(const std::string& code) {
  for (int32_t index = 0; index < kLanguageCount; ++index) {
    if (code == kLanguages[index].storedCode) return index;
  }
  return -1;
}

const char* GetOkText(int32_t languageIndex) {
  const LanguageTexts* texts = Find(languageIndex);
  return texts != nullptr ? texts->ok : "";
}

const char* GetIgnoreText(int32_t languageIndex) {
  const LanguageTexts* texts = Find(languageIndex);
  return texts != nullptr ? texts->ignore : "";
}

// Empty for indices 10 to 15 as well as outside the table, so an empty result does not prove a bad
// index.
const char* GetBuiltInUpdateNotice(int32_t languageIndex) {
  const LanguageTexts* texts = Find(languageIndex);
  return texts != nullptr ? texts->updateNotice : "";
}

// Within the table only index 14 is empty; 0, 11, 12 and 15 share the English text.
const char* GetBuiltInBanNotice(int32_t languageIndex) {
  const LanguageTexts* texts = Find(languageIndex);
  return texts != nullptr ? texts->banNotice : "";
}

// Expects lower case: "gb" gives "GB", but "GB" matches nothing and gives "ALL", as does an empty
// country.
std::string RegionCodeForCountry(const std::string& lowerCaseCountry) {
  for (const char* region : kRegions) {
    if (lowerCaseCountry == region) {
      std::string upper(region);
      // The cast to unsigned char keeps the argument in the range toupper accepts, since char may
      // be signed.
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return upper;
    }
  }
  return "ALL";
}

std::string NormalizeDeviceCountry(const std::string& country) {
  // Only the exact text "150" is replaced, so it later resolves to region "US"; another numeric
  // code such as "419" passes through unchanged and ends up as "ALL".
  std::string lowered = country == "150" ? std::string("us") : country;
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

}  // namespace kovo::online
