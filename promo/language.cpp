/*
 * Maps language codes to rows of a fixed table. A stored "language" value wins over the system's
 * code, and whichever is used goes through MatchLanguage, with row 0, English, as the fallback.
 */
#include "promo/language.h"

#include <cstring>

#include "promo/bridge.h"
#include "host/host_log.h"
#include "host/system_info.h"

namespace promo {
namespace {

// A row's position is its language index, so reordering rows changes the meaning of stored indexes
// and of kSimplifiedChinese.
constexpr LanguageRow kLanguages[kLanguageCount] = {
    {"English", "en", "EN", "EN"},     {"French", "fr", "FR", "FR"},
    {"German", "de", "DE", "DE"},      {"Italian", "it", "IT", "IT"},
    {"Spanish", "es", "SP", "SP"},     {"Japanese", "ja", "JP", "JP"},
    {"Korean", "ko", "KR", "KO"},      {"Chinese (simplified)", "zh-Hans", "CN", "CN"},
    {"Portuguese", "pt", "BR", "BR"},  {"Russian", "ru", "RU", "RU"},
    {"Turkish", "tr", "TR", "TR"},     {"Arabic", "ar", "AR", "AR"},
    {"Thai", "th", "TH", "TH"},        {"Indonesian", "id", "ID", "ID"},
    {"Vietnamese", "vi", "VI", "VI"},  {"Chinese (traditional)", "zt", "ZT", "ZT"},
};

constexpr std::string_view kOlderSimplifiedChinese = "zn-Hans";
constexpr int kSimplifiedChinese = 7;

// Accepts the code itself or the code followed by a hyphen: "en" matches "en" and "en-GB" but not
// "eng".
bool CodeMatches(std::string_view code, std::string_view value) {
  if (value == code) return true;
  return code.size() < value.size() && value[code.size()] == '-' && value.substr(0, code.size()) == code;
}

}  // namespace

const LanguageRow& GetLanguageRow(int index) {
  return index >= 0 && index < kLanguageCount ? kLanguages[index] : kLanguages[0];
}

int MatchLanguage(std::string_view value) {
  for (int index = 0; index < kLanguageCount; ++index) {
    if (CodeMatches(kLanguages[index].deviceCode, value)) return index;
  }
  if (CodeMatches(kOlderSimplifiedChinese, value)) return kSimplifiedChinese;
  return -1;
}

// Codes outside the table pass through unchanged.
std::string PhoneLanguageCode(std::string_view hostCode) {
  static constexpr struct {
    std::string_view hostCode;
    std::string_view phoneCode;
  } kChineseRegions[] = {
      {"zh-CN", "zh-Hans"}, {"zh-SG", "zh-Hans"}, {"zh-TW", "zh-Hant"},
      {"zh-HK", "zh-Hant"}, {"zh-MO", "zh-Hant"},
  };
  for (const auto& region : kChineseRegions) {
    if (hostCode == region.hostCode) return std::string(region.phoneCode);
  }
  return std::string(hostCode);
}

void GetDeviceLanguage(char buffer[16]) {
  std::string code = PhoneLanguageCode(kovo::platform::GetLanguage());
  // Cuts at 15 bytes, leaving room for the terminator in the 16-byte buffer.
  size_t length = code.size() < 15 ? code.size() : 15;
  std::memcpy(buffer, code.data(), length);
  buffer[length] = '\0';
  kovo::host::LogDebug("DEVICE LANGUAGE %s", buffer);
}

int GetDeviceLanguageIndex() {
  std::string value;
  GetSecureValue(value, "language");
  if (value.empty()) {
    char device[16];
    GetDeviceLanguage(device);
    value = device;
  }
  int index = MatchLanguage(value);
  // For example, "fr-CA" gives 1, while an unknown code gives -1 and so becomes 0.
  return index < 0 ? 0 : index;
}

}  // namespace promo
