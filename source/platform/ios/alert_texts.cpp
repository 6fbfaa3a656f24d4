/*
 * Looks up alert texts in one table with a row per language and a column per text. Each getter
 * hands a pointer to its column to Localised, which checks the index and falls back to English, so
 * the getters need no checks of their own. The results point to string literals: they stay valid
 * for the whole run and must not be freed.
 */
#include "source/platform/ios/alert_texts.h"

namespace {

// The rows of kAlertTexts fill these fields by position, so a change of their order must be made
// in every row too.
struct AlertTexts {
  const char* freeSpaceMessage;
  const char* freeSpaceButton;
  const char* ok;
  const char* dismiss;
};

// By the text manager's language index (English, French, Spanish, Italian, German, Portuguese,
// Japanese, Korean, Chinese, Russian, Turkish, Arabic, Indonesian, Thai, traditional Chinese); an
// empty text falls back to index 0.
const AlertTexts kAlertTexts[] = {
    {"You don't have enough free space.Free up some space and try again", "RETRY", "OK", "Close"},
    {"Espace libre insuffisant.Libère de l'espace et réessaie", "RÉESSAYER", "OK", "Fermer"},
    {"No tienes suficiente espacio libre.Libera un poco de espacio e inténtalo de nuevo", "REINTENTAR", "Aceptar",
     "Cerrar"},
    {"Spazio libero insufficiente.Libera dello spazio e riprova", "RIPROVA", "OK", "Chiudi"},
    {"Nicht genug freier speicherplatz.Mache speicherplatz frei und versuche es erneut.", "NEUER VERSUCH", "OK",
     "Schließen "},
    {"Não há espaço livre suficiente.Libere um pouco de espaço e tente de novo", "REPETIR", "OK", "Fechar"},
    {"空き容量が足りません.空き容量を増やしてから再度お試しください", "リトライ", "OK", "閉じる"},
    {"여유 공간이 부족합니다..공간을 비운 후 다시 시도해 주세요.", "재시도", "확인", "닫기"},
    {"空闲空间不足.请释放一些空间并重试", "重试", "确认", "关闭"},
    {"Недостаточно места на диске!. Освободите дисковое пространство и повторите попытку.", "ПОВТОР", "OK",
     "Закрыть"},
    {"Yeterli boş alanin yok.Boş alan yarat ve tekrar dene.", "TEKRAR DENE", "Tamam", "Kapat"},
    {"ليس لديك مساحة كافية.قم بإفراغ بعض المساحة ثم حاول مرة أخرى لاحقًا", "إعادة المحاولة", "موافق", "إغلاق"},
    {"Memorimu tidak mencukupi.Hapus beberapa berkas dan coba lagi", "COBA LAGI", "OK", "Tutup"},
    {"คุณมีพื้นที่ว่างไม่เพียงพอ.เคลียร์พื้นที่และลองอีกครั้ง", "ลองใหม่", "ตกลง", "ปิด"},
    {"你沒有足夠的可用空間.釋出一些空間後再試一次 ", "重試", "確定", "關閉"},
};
// Counted from the table, so a new row widens the accepted range by itself; 15 rows accept 0 to
// 14.
constexpr int kLanguageCount = static_cast<int>(sizeof(kAlertTexts) / sizeof(kAlertTexts[0]));

// The member pointer picks the column: index 10 with &AlertTexts::ok gives "Tamam", while -1 or 15
// gives the "OK" of row 0.
const char* Localised(int languageIndex, const char* AlertTexts::*field) {
  const char* text = nullptr;
  if (languageIndex >= 0 && languageIndex < kLanguageCount) {
    text = kAlertTexts[languageIndex].*field;
  }
  // The null test comes first because text stays null for an index out of range. Row 0 is returned
  // unchecked, so it must have every text.
  return text != nullptr && text[0] != '\0' ? text : kAlertTexts[0].*field;
}

}  // namespace

const char* GetFreeSpaceMessage(int languageIndex) {
  return Localised(languageIndex, &AlertTexts::freeSpaceMessage);
}
const char* GetFreeSpaceButton(int languageIndex) {
  return Localised(languageIndex, &AlertTexts::freeSpaceButton);
}
const char* GetDefaultOkText(int languageIndex) {
  return Localised(languageIndex, &AlertTexts::ok);
}
const char* GetDefaultDismissText(int languageIndex) {
  return Localised(languageIndex, &AlertTexts::dismiss);
}
