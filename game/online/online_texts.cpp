#include "game/online/online_texts.h"

namespace kovo::online {

namespace {

constexpr int32_t kTextLanguages = 16;
constexpr int32_t kThai = 12;

struct BuiltInTexts {
  const char* code;
  const char* ok;
  const char* ignore;
  const char* retry;
  const char* close;
  const char* launch;
  const char* noNetwork;
  const char* timeout;
};

const BuiltInTexts kTexts[kTextLanguages] = {
    {"en", "OK", "Ignore", "RETRY", "Close", "Launch",
     "No Internet connection available. Please make sure your device is connected to the Internet.",
     "Request timed out. Please check your connection or try again later."},
    {"fr", "OK", "Ignorer", "RÉESSAYER", "Fermer", "Lancer",
     "Aucune connexion Internet disponible. Merci de t'assurer que ton appareil est connecté à Internet.",
     "Délai de la demande expiré. Merci de vérifier la connexion ou de réessayer plus tard."},
    {"de", "OK", "Ignorieren", "NEUER VERSUCH", "Schließen ", "Starten",
     "Keine Internetverbindung verfügbar. Versichere dich bitte, dass dein Gerät mit dem Internet verbunden ist.",
     "Zeitlimit für Anfrage überschritten. Überprüfe bitte deine Verbindung oder versuche es später erneut."},
    {"it", "OK", "Ignora", "RIPROVA", "Chiudi", "Avvia",
     "Nessuna connessione disponibile. Assicurati che il dispositivo sia connesso a internet.",
     "Richiesta scaduta. Verifica la connessione a internet e riprova."},
    {"es", "Aceptar", "Ignorar", "REINTENTAR", "Cerrar", "Iniciar",
     "No hay ninguna conexión a internet disponible. Por favor, asegúrate de que tu dispositivo esté conectado a "
     "internet.",
     "El tiempo de petición ha expirado. Por favor, comprueba tu conexión o inténtalo de nuevo más tarde."},
    {"ja", "OK", "無視", "リトライ", "閉じる", "起動",
     "インターネット接続を利用できません\nデバイスがインターネットに接続されているかご確認ください",
     "タイムアウトしました 再度お試しください"},
    {"ko", "확인", "무시", "재시도", "닫기", "실행",
     "인터넷에 연결할 수 없습니다. 장치가 인터넷에 연결되어 있는지 확인하세요.",
     "요청 시간이 만료되었습니다. 연결을 확인하거나 나중에 다시 시도하세요."},
    {"zh", "确认", "忽略", "重试", "关闭", "启动", "无可用网络连接。请确保您的设备已连入网络。",
     "请求超时。请检查您的网络连接或稍后重试。"},
    {"pt", "OK", "Ignorar", "REPETIR", "Fechar", "Iniciar",
     "Conexão indisponível. Certifique-se de que seu aparelho esteja conectado à internet.",
     "O tempo da solicitação esgotou-se. Favor verificar sua conexão ou tentar novamente mais tarde."},
    {"ru", "OK", "Игнорировать", "ПОВТОР", "Закрыть", "Запуск",
     "Нет соединения с Интернетом. Пожалуйста, удостоверьтесь, что ваше устройство подключено к Интернету.",
     "Прерывание запроса. Пожалуйста, проверьте соединение или попробуйте еще раз."},
    {"tr", "Tamam", "Yok Say", "TEKRAR DENE", "Kapat", "Başlat",
     "İnternet bağlantısı yok. Lütfen cihazının internete bağlı olduğundan emin ol. ",
     "Talebin süresi doldu. Lütfen bağlantını kontrol edip tekrar dene."},
    {"ar", "موافق", "تجاهل", "إعادة المحاولة", "إغلاق", "إطلاق",
     "الاتصال بالإنترنت غير متوفر. يرجى التأكد من اتصال جهازك بالإنترنت.",
     "انتهى وقت الطلب. يرجى فحص الاتصال والمحاولة مرة أخرى لاحقًا."},
    {"th", "ตกลง", "ไม่สนใจ", "ลองใหม่", "ปิด", "เปิดเกม",
     "ไม่พบ|การเชื่อมต่อ|อินเทอร์เน็ต |กรุณา|ตรวจสอบ|ว่า|เครื่อง|ของคุณ|ได้|เชื่อมต่อ|กับ|อินเทอร์เน็ต",
     "การร้องขอ|หมดเวลา |โปรด|ตรวจสอบ|การเชื่อมต่อ|ของคุณ |หรือลองใหม่|อีกครั้ง|ใน|ภายหลัง"},
    {"id", "OK", "Abaikan", "COBA LAGI", "Tutup", "Jalankan",
     "Koneksi Internet tidak tersedia. Pastikan perangkatmu terhubung dengan Internet.",
     "Koneksi terputus. Silakan periksa koneksi Internet atau coba beberapa saat lagi."},
    {"vi", "", "", "", "", "", "", ""},
    {"zt", "確定", "忽略", "重試", "關閉", "啟動", "無可用的網路連線。請確認你的裝置已經連上網路。",
     "要求逾時。請檢查你的連線或稍後再試。"},
};

constexpr const char* kThaiConnectionDialog =
    "ไม่พบการเชื่อมต่ออินเทอร์เน็ต กรุณาตรวจสอบว่าเครื่องของคุณได้เชื่อมต่อกับอินเทอร์เน็ต";

// The language index itself when the tables have it, else English's.
int32_t KnownLanguage(int32_t languageIndex) {
  return languageIndex >= 0 && languageIndex < kTextLanguages ? languageIndex : 0;
}

const BuiltInTexts& Row(int32_t languageIndex) { return kTexts[KnownLanguage(languageIndex)]; }

// The text of a language, else the English one.
const char* Pick(int32_t languageIndex, const char* BuiltInTexts::*field) {
  const char* text = Row(languageIndex).*field;
  return *text != '\0' ? text : kTexts[0].*field;
}

// The account question of a sign-in to a network whose account differs from the linked one: the
// question (the network profile's name goes in place of %s) and its two answers.
struct AccountQuestion {
  const char* question;
  const char* yes;
  const char* no;
};

const AccountQuestion kAccountQuestions[kTextLanguages] = {
    {"Is this you? %s", "Yes", "No"},
    {"Est-ce bien toi ? %s", "Oui", "Non"},
    {"Bist du das? %s", "Ja", "Nein"},
    {"Sei tu? %s", "Sì", "No"},
    {"¿Eres tú? %s", "Sí", "No"},
    {"これはあなたですか？ %s", "はい", "いいえ"},
    {"본인이 맞습니까? %s", "예", "아니요"},
    {"这是你吗？%s", "是", "否"},
    {"É você? %s", "Sim", "Não"},
    {"Это вы? %s", "Да", "Нет"},
    {"Bu sen misin? %s", "Evet", "Hayır"},
    {"هل هذا أنت؟ %s", "نعم", "لا"},
    {"นี่คือคุณใช่ไหม %s", "ใช่", "ไม่ใช่"},
    {"Apakah ini kamu? %s", "Ya", "Tidak"},
    {"Đây có phải là bạn không? %s", "Có", "Không"},
    {"這是你嗎？%s", "是", "否"},
};

const AccountQuestion& QuestionRow(int32_t languageIndex) { return kAccountQuestions[KnownLanguage(languageIndex)]; }

}  // namespace

std::string GetAccountQuestion(int32_t languageIndex, const std::string& profileName) {
  std::string text = QuestionRow(languageIndex).question;
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, profileName);
  return text;
}
const char* GetYesLabel(int32_t languageIndex) { return QuestionRow(languageIndex).yes; }
const char* GetNoLabel(int32_t languageIndex) { return QuestionRow(languageIndex).no; }

const char* GetDeviceLanguageCode(int32_t languageIndex) { return Row(languageIndex).code; }
const char* GetOkLabel(int32_t languageIndex) { return Pick(languageIndex, &BuiltInTexts::ok); }
const char* GetIgnoreLabel(int32_t languageIndex) { return Pick(languageIndex, &BuiltInTexts::ignore); }
const char* GetRetryLabel(int32_t languageIndex) { return Pick(languageIndex, &BuiltInTexts::retry); }
const char* GetCloseLabel(int32_t languageIndex) { return Pick(languageIndex, &BuiltInTexts::close); }
const char* GetLaunchLabel(int32_t languageIndex) { return Pick(languageIndex, &BuiltInTexts::launch); }
const char* GetNoNetworkMessage(int32_t languageIndex) { return Pick(languageIndex, &BuiltInTexts::noNetwork); }
const char* GetTimeoutMessage(int32_t languageIndex) { return Pick(languageIndex, &BuiltInTexts::timeout); }

const char* GetConnectionDialogMessage(int32_t languageIndex) {
  return languageIndex == kThai ? kThaiConnectionDialog : GetNoNetworkMessage(languageIndex);
}

}  // namespace kovo::online
