#pragma once

// The game language of the promotion layer: one 16-row table of device codes and the two codes
// the promotion server is sent for each row, and the index every promotion link, ad code and
// tracking code is chosen by.
#include <cstddef>
#include <string>
#include <string_view>

namespace promo {

inline constexpr int kLanguageCount = 16;

struct LanguageRow {
  const char* name;
  const char* deviceCode;     // matched against the stored or the device's language
  const char* promotionCode;  // pages, browser, launch report
  const char* adCode;         // free cash, hit links, rewards
};

// Row 0 (English) for an index outside 0..15.
const LanguageRow& GetLanguageRow(int index);

// The row whose device code equals the value or is a prefix of it followed by '-' ("pt-PT"
// matches "pt", "zh-Hans-CN" "zh-Hans"); "zn-Hans", an older stored spelling, counts as
// "zh-Hans". -1 when no row matches.
int MatchLanguage(std::string_view value);

// A host language code in the phone's form: Chinese of China and Singapore is "zh-Hans", of
// Taiwan, Hong Kong and Macao "zh-Hant"; every other code is kept.
std::string PhoneLanguageCode(std::string_view hostCode);

// The device's first preferred language in the phone's form, copied into the 16-byte buffer
// (at most 15 characters); logs "DEVICE LANGUAGE %s".
void GetDeviceLanguage(char buffer[16]);

// The game language: the secure value "language" when set, else the device's language; 0 when
// neither matches a row.
int GetDeviceLanguageIndex();

// The language index as the promotion and ad codes of its row.
inline const char* PromotionLanguageCode(int index) { return GetLanguageRow(index).promotionCode; }
inline const char* AdLanguageCode(int index) { return GetLanguageRow(index).adCode; }

}  // namespace promo
