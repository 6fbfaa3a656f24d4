#include "promo/page_texts.h"

#include "promo/language.h"
#include "promo/bridge.h"
#include "host/host.h"
#include "host/host_log.h"

namespace promo {
namespace {

constexpr NoConnectionText kNoConnection[kLanguageCount] = {
    {"No internet connection available. Please make sure your device is connected to the internet.", "OK"},
    {"Aucune connexion Internet disponible. Veuillez vous assurer que votre appareil est connecté à Internet", "OK"},
    {"Keine Internetverbindung verfügbar. Versichere dich bitte, dass dein Gerät mit dem Internet verbunden ist.",
     "OK"},
    {"Nessuna connessione disponibile. Assicurati che il dispositivo sia connesso a internet.", "OK"},
    {"No hay ninguna conexión a internet disponible. Por favor, asegúrate de que tu dispositivo esté conectado a "
     "internet.",
     "Acep."},
    {"インターネット接続を利用できません\nデバイスがインターネットに接続されているかご確認ください", "OK"},
    {"인터넷에 연결할 수 없습니다. 장치가 인터넷에 연결되어 있는지 확인하세요.", "OK"},
    {"无可用网络连接。请确保您的设备已连入网络。", "OK"},
    {"Conexão indisponível. Certifique-se de que seu aparelho esteja conectado à internet.", "OK"},
    {"Нет соединения с Интернетом. Пожалуйста, удостоверьтесь, что ваше устройство подключено к Интернету.", "OK"},
    {"İnternet bağlantısı yok. Lütfen cihazının internete bağlı olduğundan emin ol.", "OK"},
    {"لا يوجد اتصال بالإنترنت. يُرجى التحقق من أن جهازك متصل بالإنترنت.", "موافق"},
    {"ไม่พบ|การเชื่อมต่อ|อินเทอร์เน็ต |กรุณา|ตรวจสอบ|ว่า|เครื่อง|ของคุณ|ได้|เชื่อมต่อ|กับ|อินเทอร์เน็ต", "ตกลง"},
    {"Koneksi Internet saat ini tidak tersedia. Pastikan perangkatmu sudah terhubung dengan Internet.", "OK"},
    {"Không có kết nối Internet. Xin đảm bảo thiết bị của bạn đã kết nối Internet.", "OK"},
    {"無可用網路連接，請確定您的設備已聯網。", "OK"},
};

constexpr const char* kCloseTitles[kLanguageCount] = {
    "Close", "Fermer", "Schließen", "Chiudi", "Cerrar", "閉じる", "닫기", "关闭",
    "Fechar", "Закрыть", "Kapat", "إغلاق", "ปิด", "Tutup", "Đóng", "關閉",
};

}  // namespace

const NoConnectionText& GetNoConnectionText(int languageIndex) {
  return kNoConnection[languageIndex >= 0 && languageIndex < kLanguageCount ? languageIndex : 0];
}

const char* GetCloseButtonTitle(int languageIndex) {
  return kCloseTitles[languageIndex >= 0 && languageIndex < kLanguageCount ? languageIndex : 0];
}

void ShowNoConnectionAlert(int languageIndex) {
  const NoConnectionText& text = GetNoConnectionText(languageIndex);
  kovo::host::Host* host = GetBridgeHost();
  if (host == nullptr) {
    kovo::host::LogFormat("no-connection alert without a host: %s", text.message);
    return;
  }
  host->QueueAlert({"", text.message, {text.button}});
}

}  // namespace promo
