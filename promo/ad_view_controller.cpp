/*
 * Asks the promo server which ad providers to try and works through its answers. SendRequest puts
 * each tracked request in a slot, OnAnswer routes the reply by slot, and a list such as
 * "APPLE|VEXMOOR" is then consumed one key at a time by an enumerator method. A provider that
 * fails reports back through a listener or delegate method, which resumes the same list, so the
 * keys form a fallback chain. Shared flags and list state keep the full-screen kinds from
 * overlapping. initParteners has to come first, as it sets the game code the queries carry, and
 * Update has to run regularly to serve timers and reports.
 */
#include "promo/ad_view_controller.h"

#include <json/json.h>

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "libs/zkwebtools/json.h"
#include "promo/bridge.h"
#include "promo/free_cash.h"
#include "promo/in_game_browser.h"
#include "promo/link_encoding.h"
#include "promo/promo_connection.h"
#include "host/host.h"
#include "host/host_log.h"
#include "host/system_url.h"

namespace promo {
namespace {

// Half and quarter turns in radians, in single precision like the rest of the layout arithmetic.
constexpr float kPi = 3.1415927f;
constexpr float kQuarterTurn = 1.5707964f;
// Depth limit handed to the JSON parser for the paying-user answer. Only top-level values are read
// from that answer, so 16 levels leave ample room.
constexpr int kMaxPauNesting = 16;

// One language's texts. A row's position in kMessages is the language index the game passes in,
// and code is what the server receives as the lg parameter.
struct MessageRow {
  const char* code;
  const char* noFreeCurrency;
  const char* button;
  const char* noInternet;
};

// The order of the rows is part of the interface: index 2 means "DE", while an index outside 0 to
// 15, such as -1 or 16, falls back to row 0, "EN". The bound 16 is repeated as a literal wherever
// a languageIndex is checked, so a new row needs those checks changed as well.
constexpr MessageRow kMessages[16] = {
    {"EN", "No free gold available at the moment. Please try again later.", "OK",
     "No internet connection available. Please make sure your device is connected to the internet."},
    {"FR", "Pas de lingots gratuits pour le moment. Merci de réessayer plus tard.", "OK",
     "Aucune connexion Internet disponible. Veuillez vous assurer que votre appareil est connecté à Internet"},
    {"DE", "Momentan ist kein Gratis-Gold verfügbar. Versuche es bitte später erneut.", "OK",
     "Keine Internetverbindung verfügbar. Versichere dich bitte, dass dein Gerät mit dem Internet verbunden ist."},
    {"IT", "I lingotti gratuiti non sono disponibili in questo momento. Riprova più tardi.", "OK",
     "Connessione internet non disponibile. Assicurati che il tuo dispositivo sia connesso a internet."},
    {"SP", "No hay oro gratis disponible en estos momentos. Vuelve a intentarlo más tarde.", "Acep.",
     "No hay ninguna conexión a internet disponible. Por favor, asegúrate de que tu dispositivo esté conectado a "
     "internet."},
    {"JP", "無料ゴールドは現在ありません。後ほどもう一度お試しください。", "OK",
     "インターネット接続を利用できません\nデバイスがインターネットに接続されているかご確認ください"},
    {"KR", "현재 이용 가능한 무료 캐시가 없습니다. 나중에 다시 시도하세요.", "OK",
     "인터넷에 연결되어 있지 않습니다. 장치가 인터넷에 연결되어 있는지 확인하세요."},
    {"CN", "目前没有可用的免费金条。请稍后再试。", "OK", "无网络连接。请确认您的设备已经连入网络。"},
    {"BR", "Não há barras de ouro grátis no momento. Tente de novo mais tarde.", "OK",
     "Não há conexão disponível. Certifique-se de que seu aparelho está conectado à internet."},
    {"RU", "В настоящий момент у вас нет золота. Пожалуйста, попробуйте позже.", "OK",
     "Невозможно соединиться с сервером. Сеть не найдена. Пожалуйста, попробуйте позже."},
    {"TR", "Şu an ücretsiz altın yok. Lütfen sonra tekrar dene.", "OK",
     "İnternet bağlantısı yok. Lütfen cihazının internete bağlı olduğundan emin ol."},
    {"AR", "لا يوجد ذهب مجاني في الوقت الحالي. يُرجى إعادة المحاولة لاحقا.", "موافق",
     "لا يوجد اتصال بالإنترنت. يُرجى التحقق من أن جهازك متصل بالإنترنت."},
    {"TH", "ไม่มีทองฟรีในขณะนี้ โปรดลองใหม่อีกครั้งในภายหลัง", "ตกลง",
     "ไม่พบ|การเชื่อมต่อ|อินเทอร์เน็ต |กรุณา|ตรวจสอบ|ว่า|เครื่อง|ของคุณ|ได้|เชื่อมต่อ|กับ|อินเทอร์เน็ต"},
    {"ID", "Tidak ada emas batangan gratis yang tersedia saat ini. Silakan coba beberapa saat lagi.", "OK",
     "Koneksi Internet saat ini tidak tersedia. Pastikan perangkatmu sudah terhubung dengan Internet."},
    {"VI", "Hiện không có tiền mặt miễn phí. Xin thử lại sau.", "OK",
     "Không có kết nối Internet. Xin đảm bảo thiết bị của bạn đã kết nối Internet."},
    {"ZT", "目前無免費的金條。請稍後再試。", "OK", "無可用網路連接，請確定您的設備已聯網。"},
};

// The upper-case words are placeholders, and the list given to FillTemplate at each use must name
// the ones its template contains. DEVICE is also the beginning of DEVICE_UDID; the lists that
// carry both names put DEVICE_UDID first.
constexpr char kBannerTemplate[] =
    "game_code=GAME_CODE&udid=DEVICE_UDID&idfa=D_IDFA&idfv=D_IDFV&d=DEVICE&f=FIRMWARE&country=G_COUNTRY&lg=LANG"
    "&qainf=QADATA&game_ver=GAMEVERSION&xpn_rev=2&is_pau=USER_IS_PAU";
constexpr char kInterstitialTemplate[] =
    "game_code=GAME_CODE&udid=DEVICE_UDID&idfa=D_IDFA&idfv=D_IDFV&d=DEVICE&f=FIRMWARE&country=G_COUNTRY&lg=LANG"
    "&interstitials=1&game_ver=GAMEVERSION&xpn_rev=2&is_pau=USER_IS_PAU";
constexpr char kFreeCashTemplate[] =
    "game_code=GAME_CODE&udid=DEVICE_UDID&idfa=D_IDFA&idfv=D_IDFV&d=DEVICE&f=FIRMWARE&country=G_COUNTRY&lg=LANG"
    "&freecash=1&qainf=QADATA&game_ver=GAMEVERSION&xpn_rev=2&is_pau=USER_IS_PAU&show_freecash=1";
constexpr char kCinemaTemplate[] =
    "game_code=GAME_CODE&udid=DEVICE_UDID&idfa=D_IDFA&idfv=D_IDFV&d=DEVICE&f=FIRMWARE&country=G_COUNTRY&lg=LANG"
    "&cinema=1&game_ver=GAMEVERSION&xpn_rev=2&is_pau=USER_IS_PAU";
// Carries neither the country nor is_pau, because this is the query that asks about the paying
// user. Its answer is JSON, unlike the key lists the other ad queries return.
constexpr char kPauTemplate[] =
    "game_code=GAME_CODE&udid=DEVICE_UDID&idfa=D_IDFA&idfv=D_IDFV&d=DEVICE&f=FIRMWARE&lg=LANG&game_ver=GAMEVERSION"
    "&check_pau=1&xpn_rev=2";
// Close to the free-cash query, but with check_display=1 in place of show_freecash=1 and without
// the partner text. OnFinish looks only at whether the answer starts with "FREE:" and starts no ad
// from it.
constexpr char kButtonTemplate[] =
    "game_code=GAME_CODE&udid=DEVICE_UDID&idfa=D_IDFA&idfv=D_IDFV&d=DEVICE&f=FIRMWARE&country=G_COUNTRY&lg=LANG"
    "&freecash=1&game_ver=GAMEVERSION&xpn_rev=2&is_pau=USER_IS_PAU&check_display=1";
constexpr char kCappingTemplate[] = "game=GAME_CODE&udid=DEVICE_UDID&idfa=D_IDFA&idfv=D_IDFV&provider=VIDEO_PROVIDER";
constexpr char kActionTemplate[] =
    "game=GAME_CODE&udid=DEVICE_UDID&idfa=D_IDFA&idfv=D_IDFV&action=ACTION_TRACKED&action_id=ACTION_TRACK_ID";
// Filled in two passes by initParteners: the identifiers at the end stay as placeholders in the
// first pass and get their values in the second.
constexpr char kPingTemplate[] =
    "game=GAME_CODE&country=G_COUNTRY&lg=LANG&ver=1.7.0&d=DEVICE&f=FIRMWARE&udid=DEVICE_UDID&date_r=DATE_ONE"
    "&ddate=DATE_TWO&g_ver=GAMEVERSION&xpn_rev=2&idfa=D_IDFA&idfv=D_IDFV";
// Uses its own placeholder names, LANGUAGE and DEVICE_NAME, where the other templates have LANG
// and DEVICE, so a value list written for one of those does not fit here.
constexpr char kVexmoorBannerTemplate[] =
    "from=GAME_CODE&lg=LANGUAGE&udid=DEVICE_UDID&idfa=D_IDFA&idfv=D_IDFV&d=DEVICE_NAME&f=FIRMWARE&country=G_COUNTRY"
    "&game_ver=GAMEVERSION&video=1&xpn_rev=2";

// An empty prefix matches nothing. ShouldStartLoad depends on this: its signal-back address is
// empty when no maker site is set, and a plain rfind would find an empty prefix at position 0 of
// every link.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return !prefix.empty() && text.rfind(prefix, 0) == 0;
}

// Removes space characters only, so "iPad Air" becomes "iPadAir" while tabs and line ends stay.
std::string NoBlanks(std::string text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out.push_back(c);
  }
  return out;
}

// The text is 19 characters long plus the closing zero, which fits the 32-byte buffer. Date and
// time are joined by an underscore, so NoBlanks leaves the result as it is.
std::string LocalTimeText() {
  std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d_%H:%M:%S", &local);
  return text;
}

// Returns the 16-byte digest as 32 lower-case hexadecimal characters, or an empty string when the
// digest cannot be made.
std::string Md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The text up to its first zero byte, as the phone's C string.
  const size_t size = std::strlen(text.c_str());
  if (EVP_Digest(text.data(), size, digest, &length, EVP_md5(), nullptr) != 1) return std::string();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    // The high half of the byte comes first: 0xA7 gives 'a' from 10 and then '7' from 7.
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

}  // namespace

// Returns at least one element. "APPLE|TAPJOY" has its bar at 5, so the second key starts at 6;
// "A||B" gives an empty key in the middle, and an empty text gives one empty key. The enumerators
// match an empty key with no provider and pass over it.
std::vector<std::string> SplitProviderKeys(const std::string& text) {
  std::vector<std::string> keys;
  size_t start = 0;
  while (true) {
    size_t bar = text.find('|', start);
    if (bar == std::string::npos) {
      keys.push_back(text.substr(start));
      return keys;
    }
    keys.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
}

// Tells whether the answer withholds one kind of ad from a paying user. True is returned for a
// JSON true or a number equal to 1; false, 0, 2, the string "1" and a missing key all give false.
// parsed must point to a bool and separates an unusable answer from a plain false.
bool PauValueWithholds(const std::string& answer, const char* key, bool* parsed) {
  Json::Value root;
  *parsed = zkwebtools::ParseJsonText(answer.data(), answer.data() + answer.size(), &root, kMaxPauNesting) &&
            root.isObject();
  // Looking up a named member in an array or a scalar is a logic error in jsoncpp, so the object
  // test has to come before the lookup.
  if (!*parsed) return false;
  // On a non-const value this lookup adds a null member when the key is missing; null is neither
  // bool nor numeric, so the result is false.
  const Json::Value& value = root[key];
  if (value.isBool()) return value.asBool();
  return value.isNumeric() && value.asDouble() == 1.0;
}

// Created on the first call and not deleted here, so the listener pointer given to the ad networks
// and the request callbacks that capture this keep pointing at a live object.
AdViewController& AdViewController::sharedAdViewController() {
  static AdViewController* instance = new AdViewController();
  return *instance;
}

// Takes the screen size from the host when the bridge already has one. Otherwise
// SetDeviceScreenSize has to supply it before any layout, because the orientation formulas are
// built on these two numbers.
AdViewController::AdViewController() {
  m_isDeviceIPad = IsTablet();
  m_partners = ReadAdPartnerIds(GetPromoSettings().adPartnersFile);
  if (kovo::host::Host* host = GetBridgeHost()) {
    int width = 0;
    int height = 0;
    host->GetScreenSize(&width, &height);
    m_screenWidth = static_cast<float>(width);
    m_screenHeight = static_cast<float>(height);
  }
  // The packages' reports reach the controller once for its whole life.
  kovo::host::GetAdNetworks().SetListener(this);
  m_observersRegistered = true;
  loadView();
  kovo::host::LogDebug("ad controller: ready for banners, interstitials and free cash");
}

// Brings the single instance back to its starting state, since the shared object cannot be created
// anew. Unlike setDefaultValues it goes through all the slots, so the ping and the paying-user
// check are cancelled as well.
void AdViewController::ResetForTests() {
  m_isDeviceIPad = IsTablet();
  hideBanner();
  // hideBanner returns at once while no banner is visible, so a system banner that is still
  // loading has to be removed separately.
  RemoveSystemBannerView();
  removeVideoAd();
  RemovePreRollViews();
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (m_connections[slot] != 0) PromoConnection::Cancel(m_connections[slot]);
    // With the slot at 0, an answer that still turns up for the cancelled request no longer
    // matches and is dropped by OnAnswer.
    m_connections[slot] = 0;
    m_received[slot].clear();
  }
  for (int& id : m_imageConnections) {
    if (id != 0) PromoConnection::Cancel(id);
    id = 0;
  }
  m_adTypeEnumer.Clear();
  m_freeCashTypeEnumer.Clear();
  m_interstitialTypeEnumer.Clear();
  m_cinemaTypeEnumer.Clear();
  m_currentInterstitialState = 0;
  m_interstitialsChangeStateCallback = nullptr;
  m_freeCashButtonChangeStateCallback = nullptr;
  m_isInShowFreeCash = m_isCallToFreeCashActive = m_isInCinema = m_isCallToCinemaActive = false;
  m_isPAU = m_isCheckingPAUConnectionActive = m_isCheckingPAUConnectionDone = false;
  m_excludePAUBanners = m_excludePAUInterstitials = false;
  m_freeCashButtonEnabled = true;
  m_currentOrientation = 0;
  m_currentAlign = 0;
  m_x = m_y = 0;
  m_tapjoyTimer.Stop();
  m_flurryTimer.Stop();
  m_adColonyTimer.Stop();
  m_flurryRewardTimer.Stop();
  m_hasYumeSdk = false;
  m_partners = ReadAdPartnerIds(GetPromoSettings().adPartnersFile);
  kovo::host::GetAdNetworks().SetListener(this);
  loadView();
}

// Cuts fractions off towards zero, so 568.9 becomes 568. Nothing is laid out again here; the new
// size takes effect with the next orientation or video-page layout.
void AdViewController::SetDeviceScreenSize(float width, float height) {
  m_screenWidth = static_cast<float>(static_cast<int>(width));
  m_screenHeight = static_cast<float>(static_cast<int>(height));
}

// Gives the container a starting size, 768 by 90 on pads and 320 by 50 on phones. bannerDidLoadAD
// later shrinks it to the size of the banner that arrived.
void AdViewController::loadView() {
  m_view = kovo::host::PlainView();
  if (m_isDeviceIPad) {
    m_view.SetFrame(0, 0, 768, 90);
  } else {
    m_view.SetFrame(0, 0, 320, 50);
  }
  m_vexmoorAdView.reset();
  m_videoView.reset();
  m_isInVideoAd = false;
  m_activityIndicator = kovo::host::PlainView();
  // Only a starting place; LayoutVideoPage centres the indicator for the actual screen and
  // orientation.
  m_activityIndicator.SetFrame(145, 215, 32, 32);
}

// ----- set-up and requests -----

void AdViewController::initParteners(int languageIndex, const std::string& gameVersion, const std::string& gameCode) {
  // Everything left from an earlier session is cleared before anything new starts. The two state
  // callbacks are dropped too, so the game has to register them after this call. m_isPAU is kept
  // while the verdict on it is forgotten, so for a paying user the next gated ad request starts a
  // new check.
  m_isInShowFreeCash = false;
  m_isCallToFreeCashActive = false;
  m_isInCinema = false;
  m_isCallToCinemaActive = false;
  m_gameCode = gameCode;
  m_currentInterstitialState = 0;
  m_interstitialsChangeStateCallback = nullptr;
  m_freeCashButtonChangeStateCallback = nullptr;
  m_freeCashButtonEnabled = true;
  m_isCheckingPAUConnectionActive = false;
  m_isCheckingPAUConnectionDone = false;
  m_excludePAUBanners = false;
  m_excludePAUInterstitials = false;
  m_partners = ReadAdPartnerIds(GetPromoSettings().adPartnersFile);
  // The three set-ups start 0.5, 1.5 and 2.5 seconds later from Update rather than inside this
  // call. They read m_partners when they run, which is why the partner file is read first.
  m_tapjoyTimer.Start(500);
  // The offer wall's four notifications reach the controller as the networks' listener, set
  // once at creation: a second set-up adds no second observer.
  m_flurryTimer.Start(1500);
  m_adColonyTimer.Start(2500);

  kovo::host::AdNetworks& networks = kovo::host::GetAdNetworks();
  std::string error;
  m_hasYumeSdk = networks.CreatePreRollPlayer(GetPromoSettings().preRollAdServer, m_partners.preRollDomainId, 3.0f,
                                              &error);
  if (m_hasYumeSdk) {
    kovo::host::LogLine("YuMe SDK Created successfully");
    // Fetches an ad ahead of time so that showYUMEAd has one to play. Without a player the YUME
    // key is not filtered out; showing then has to fail for the list to move on to its next key.
    PrepareAd();
  } else {
    kovo::host::LogFormat("initYuMeSDK failed: %s", error.c_str());
  }
  networks.StartInterstitialSession(m_partners.interstitialAppId, m_partners.interstitialSignature);
  // Has to precede the query below, because LanguageCode indexes kMessages without a range check
  // of its own.
  m_gameLang = languageIndex >= 0 && languageIndex < 16 ? languageIndex : 0;

  const PromoDevice device = ReadPromoDevice();
  // Blanks leave the query once the game version is in; the identifiers come after.
  std::string query = FillTemplate(kPingTemplate, {
                                                      {"GAME_CODE", NoBlanks(gameCode)},
                                                      {"G_COUNTRY", NoBlanks(device.country)},
                                                      {"LANG", LanguageCode()},
                                                      {"DEVICE_UDID", NoBlanks(device.macAddress)},
                                                      {"DEVICE", NoBlanks(device.model)},
                                                      {"FIRMWARE", NoBlanks(device.firmware)},
                                                      {"DATE_ONE", NoBlanks(LocalTimeText())},
                                                      {"DATE_TWO", NoBlanks(LocalTimeText())},
                                                      {"GAMEVERSION", NoBlanks(gameVersion)},
                                                      {"D_IDFA", "D_IDFA"},
                                                      {"D_IDFV", "D_IDFV"},
                                                  });
  // The first pass replaced D_IDFA and D_IDFV with their own names, so they are still in the text
  // and get their values here, without passing through NoBlanks.
  query = FillTemplate(query, {{"D_IDFA", device.idfa}, {"D_IDFV", device.idfv}});
  // OnAnswer and OnFinish do nothing with this slot beyond freeing it, so the content of the
  // answer does not matter.
  SendRequest(kPing, "/redir/iadsdkinitializing.php", query, nullptr);
  // The order matters. setDefaultValues does not cancel the ping slot, so the request just sent
  // survives, but it does cancel the button slot, so the button check has to be sent after it.
  setDefaultValues();
  checkFreeCashButtonState();
}

// Connects the offer wall under a user id that depends on the system version: the advertising
// identifier above major version 6, otherwise a hash of the hardware address.
void AdViewController::initTapjoy() {
  const PromoDevice device = ReadPromoDevice();
  // The phone systems above major version 6 use the advertising identifier.
  const int major = std::atoi(device.firmware.c_str());
  std::string userId;
  if (major > 6) {
    userId = "idfa:" + device.idfa;
  } else {
    std::string mac = device.macAddress;
    for (char& c : mac) {
      // The hash depends on letter case, so the address is first brought to one form: "0A:1B"
      // becomes "0a:1b". Only the letters A to Z change, whatever the locale.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    userId = "mac:" + Md5Hex(mac);
  }
  kovo::host::GetAdNetworks().ConnectOfferWall(m_partners.offerWallAppId, m_partners.offerWallSecret, userId, 10);
}

void AdViewController::initAdColony() {
  const PromoDevice device = ReadPromoDevice();
  kovo::host::GetAdNetworks().ConfigureRewardedVideo(m_partners.rewardedAppId, m_partners.rewardedZoneId,
                                                     "idfa:" + device.idfa);
}

// Called at set-up and again when a fetched ad expires. The number 1 is the one showYUMEAd passes
// to ShowPreRollAd, so the two have to change together.
void AdViewController::PrepareAd() {
  std::string error;
  if (kovo::host::GetAdNetworks().PreparePreRollAd(1, &error)) {
    kovo::host::LogLine("Prefetching pre-roll Ad");
  } else {
    kovo::host::LogFormat("initAd failed: %s", error.c_str());
  }
}

// Removes the system and in-house banners, shown or still loading, and gives up the requests in
// the listed slots. The ping and the paying-user check are left out on purpose of the list's
// callers: both keep running and still get their answers handled.
void AdViewController::setDefaultValues() {
  RemoveSystemBannerView();
  if (m_vexmoorAdView != nullptr) {
    // The delegate is cleared before the view is handed over, so it can no longer report a
    // finished or failed load to the controller.
    m_vexmoorAdView->SetDelegate(nullptr);
    RetireWebView(std::move(m_vexmoorAdView));
  }
  m_hasAdTapJoy = false;
  m_adType = 0;
  m_bannerIsVisible = false;
  for (Slot slot : {kBanner, kFreeCash, kInterstitials, kCinema, kCapping, kButton}) {
    if (m_connections[slot] != 0) PromoConnection::Cancel(m_connections[slot]);
    m_connections[slot] = 0;
    m_received[slot].clear();
  }
  m_adTypeEnumer.Clear();
  m_freeCashTypeEnumer.Clear();
}

std::string AdViewController::LanguageCode() const { return kMessages[m_gameLang].code; }

// The parts are joined by position: with app id "abc" and key "k1" the text is
// "TAPJOYAPPID_abc_TAPJOYSECRET__FLURRY_k1". The double underscore is the place of the empty
// secret and has to stay.
std::string AdViewController::PartnerTextBanner() const {
  // The offer wall's secret is the package's alone: its place in the text stays empty.
  return "TAPJOYAPPID_" + m_partners.offerWallAppId + "_TAPJOYSECRET__FLURRY_" + m_partners.analyticsKey;
}

std::string AdViewController::PartnerTextFreeCash() const {
  return "FLURRYAPIKEY_" + m_partners.analyticsKey + "_TAPJOYAPPID_" + m_partners.offerWallAppId +
         "_TAPJOYSECRET__ADCOLONY_APPID_" + m_partners.rewardedAppId + "_ADCOLONY_ZONEID_" + m_partners.rewardedZoneId +
         "_CHARTBOOST_APPID_" + m_partners.interstitialAppId;
}

// Returns false only when the query cannot be encoded; then nothing is sent and the slot is
// untouched. True means that the request was handed over, not that an ad will follow. Callers set
// their "active" flags only after true, otherwise no answer would ever clear them. A non-null
// logFormat must take exactly one string.
bool AdViewController::SendRequest(Slot slot, const char* path, const std::string& query, const char* logFormat,
                                   const char* suffix) {
  std::string text;
  if (!EncryptAndEncode(GetPromoSettings().linkKey, query, &text)) return false;
  const std::string address = GetPromoSettings().serverBase + path + "?data=" + text + "&enc=2" + suffix;
  if (logFormat != nullptr) kovo::host::LogFormat(logFormat, address.c_str());
  PromoRequest request;
  request.url = address;
  request.timeoutSeconds = kRequestTimeoutSeconds;
  request.headers.emplace_back("Cache-Control", "no-cache");
  // kSlotCount is one past the last valid slot and serves as "no slot", so this branch has to
  // return before m_connections is indexed.
  if (slot == kSlotCount) {
    // A report whose outcome nobody reads.
    PromoConnection::Start(request, nullptr);
    return true;
  }
  // The callback needs the request's id, but the id exists only once Start returns. The shared
  // integer carries it across; until it is filled it holds 0, which OnAnswer ignores.
  auto holder = std::make_shared<int>(0);
  *holder = PromoConnection::Start(
      request, [this, slot, holder](const PromoResponse& response) { OnAnswer(slot, *holder, response); });
  // A new id simply replaces an earlier one. If request 5 is overtaken by request 9, the answer to
  // 5 no longer matches the slot and is dropped.
  m_connections[slot] = *holder;
  m_received[slot].clear();
  return true;
}

void AdViewController::OnAnswer(Slot slot, int id, const PromoResponse& response) {
  // An answer of a request no longer in its slot (one replaced by a later one) is ignored.
  if (id == 0 || m_connections[slot] != id) return;
  // The slot is freed before the outcome is handled. Handling can call the game's state callback,
  // which may ask for a new ad at once; a request still marked as pending would make that call
  // fail, and clearing the slot afterwards would wipe out the new request's id.
  m_connections[slot] = 0;
  m_received[slot].clear();
  if (response.failed) {
    kovo::host::LogFormat("error : the request failed (%d)", response.error);
    OnFailure(slot);
    return;
  }
  OnFinish(slot, response.data);
}

// Undoes what the request had marked as in progress. Only free cash tells the player, through an
// alert; a failed banner stays silent, and a failed button check leaves the last known button
// state. After a failed paying-user check the "done" flag is still false, so PauGate starts
// another check on the next request.
void AdViewController::OnFailure(Slot slot) {
  switch (slot) {
    case kBanner: m_adTypeEnumer.Clear(); break;
    case kFreeCash:
      m_isCallToFreeCashActive = false;
      ShowNoFreeCurrencyAlert();
      break;
    case kInterstitials: setInterstitialState(0); break;
    case kCinema: m_isCallToCinemaActive = false; break;
    case kPau: m_isCheckingPAUConnectionActive = false; break;
    default: break;
  }
}

void AdViewController::OnFinish(Slot slot, const std::string& text) {
  switch (slot) {
    case kBanner:
      // The banner answer has no prefix, so whatever text arrives is split into keys; unknown ones
      // are logged and passed over by the enumerator.
      m_adTypeEnumer.Set(SplitProviderKeys(text));
      showBannerUsingAdTypeEnumerator();
      break;
    case kInterstitials:
      if (text.rfind("INTERSTITIALS:", 0) == 0) {
        // "INTERSTITIALS:" is 14 characters long, so "INTERSTITIALS:YUME|TAPJOY" leaves the keys
        // YUME and TAPJOY.
        m_interstitialTypeEnumer.Set(SplitProviderKeys(text.substr(14)));
        // State 2 stands for a list being worked through. It is set before the walk because the
        // enumerator itself moves the state on, to 3 when a provider is asked or to 0 when no key
        // is left.
        setInterstitialState(2);
        showInterstitialTypeEnumerator();
      } else {
        setInterstitialState(0);
      }
      break;
    case kFreeCash:
      if (text.rfind("FREE:", 0) == 0) {
        // "FREE:" with nothing behind it gives one empty key, which is logged as unknown; the list
        // is then used up and the player sees the "no free gold" alert, as for an answer without
        // the prefix.
        m_freeCashTypeEnumer.Set(SplitProviderKeys(text.substr(5)));
        showFreeCashTypeEnumerator();
      } else {
        ShowNoFreeCurrencyAlert();
      }
      // Cleared after the walk has begun. From there on the list itself, or m_isInShowFreeCash
      // once a provider takes over, keeps further requests out.
      m_isCallToFreeCashActive = false;
      break;
    case kCinema: {
      // The in-cinema flag is set only when a list with at least one key arrived; any other
      // answer leaves later cinema requests free.
      if (text.rfind("CINEMA:", 0) == 0 && text.size() > 7) {
        m_isInCinema = true;
        m_cinemaTypeEnumer.Set(SplitProviderKeys(text.substr(7)));
        showCinemaTypeEnumerator();
      }
      m_isCallToCinemaActive = false;
      break;
    }
    case kPau: {
      bool parsed = false;
      const bool banners = PauValueWithholds(text, "banners", &parsed);
      // An answer that is not a JSON object changes no verdict and leaves the check not done, so
      // PauGate asks again. For example, {"banners":1,"interstitials":false} withholds banners and
      // lets interstitials through.
      if (parsed) {
        m_excludePAUBanners = banners;
        m_excludePAUInterstitials = PauValueWithholds(text, "interstitials", &parsed);
        m_isCheckingPAUConnectionDone = true;
      }
      m_isCheckingPAUConnectionActive = false;
      break;
    }
    case kButton:
      // The button follows each answer: only a reply starting with "FREE:" keeps it enabled. The
      // callback runs after every answer, also when the state is unchanged.
      m_freeCashButtonEnabled = text.rfind("FREE:", 0) == 0;
      if (m_freeCashButtonChangeStateCallback != nullptr) m_freeCashButtonChangeStateCallback(m_freeCashButtonEnabled);
      break;
    default: break;
  }
}

// The button caption follows m_gameLang, so the language has to be set before an alert is raised.
// Without a host the message only reaches the log.
void AdViewController::ShowAlert(const char* message) {
  kovo::host::AlertRequest request;
  request.message = message;
  request.buttons.emplace_back(kMessages[m_gameLang].button);
  if (kovo::host::Host* host = GetBridgeHost()) {
    host->QueueAlert(std::move(request));
  } else {
    kovo::host::LogFormat("ad alert without a host: %s", message);
  }
}

void AdViewController::ShowNoFreeCurrencyAlert() { ShowAlert(kMessages[m_gameLang].noFreeCurrency); }

// Returns true when an ad may be requested. Users not marked as paying pass at once. For paying
// users a check in progress refuses, a missing check is started and refuses, and a finished check
// refuses only when its verdict withholds this kind.
bool AdViewController::PauGate(const char* kind) {
  if (!m_isPAU) return true;
  if (m_isCheckingPAUConnectionActive) {
    kovo::host::LogFormat("%s skipped:PAU check in progress", kind);
    return false;
  }
  if (!m_isCheckingPAUConnectionDone) {
    // The check is answered later, so this call still refuses and nothing is queued; the game has
    // to ask for the ad again.
    checkPAU();
    kovo::host::LogFormat("%s skipped:PAU verification failed. PAU re-checking will be performed at this time.", kind);
    return false;
  }
  // Only the exact text "banner" selects the banner verdict; any other kind is judged by the
  // interstitial one.
  const bool withheld = std::strcmp(kind, "banner") == 0 ? m_excludePAUBanners : m_excludePAUInterstitials;
  if (withheld) {
    kovo::host::LogFormat("%s skipped:PAU", kind);
    return false;
  }
  return true;
}

// ----- banners -----

bool AdViewController::showBanner(int languageIndex, const std::string&, int x, int y, int align, int orientation) {
  // The placement is stored before the gate, so even a refused call updates where the next banner
  // goes. The unnamed string argument is not used: the query carries the game code given to
  // initParteners. True means that the provider list was requested; the banner itself appears
  // later, through bannerDidLoadAD.
  m_x = x;
  m_y = y;
  m_currentAlign = align;
  m_currentOrientation = orientation;
  if (!PauGate("banner")) return false;
  m_gameLang = languageIndex >= 0 && languageIndex < 16 ? languageIndex : 0;
  const PromoDevice device = ReadPromoDevice();
  const std::string query = FillTemplate(kBannerTemplate, {
                                                              {"GAME_CODE", m_gameCode},
                                                              {"DEVICE_UDID", device.macAddress},
                                                              {"DEVICE", device.model},
                                                              {"G_COUNTRY", device.country},
                                                              {"FIRMWARE", device.firmware},
                                                              {"GAMEVERSION", kGameVersion},
                                                              {"LANG", LanguageCode()},
                                                              {"QADATA", PartnerTextBanner()},
                                                              {"D_IDFA", device.idfa},
                                                              {"D_IDFV", device.idfv},
                                                              {"USER_IS_PAU", m_isPAU ? "1" : "0"},
                                                          });
  return SendRequest(kBanner, "/redir/appleads.php", query, "AD script: b: %s\n");
}

// Tries the next provider in the list. next moves on before the attempt, so a second call after a
// failure takes the following key. With {"APPLE", "VEXMOOR"} the first call asks APPLE, a failure
// leads to VEXMOOR, and another failure finds next at 2 and clears the list.
void AdViewController::showBannerUsingAdTypeEnumerator() {
  while (m_adTypeEnumer.present) {
    if (m_adTypeEnumer.next >= m_adTypeEnumer.keys.size()) {
      m_adTypeEnumer.Clear();
      return;
    }
    const std::string key = m_adTypeEnumer.keys[m_adTypeEnumer.next++];
    kovo::host::LogFormat("showBannerUsingAdTypeEnumerator : %s", key.c_str());
    if (key == "APPLE") {
      showBannerUsingAdType(1);
      return;
    }
    if (key == "VEXMOOR") {
      showBannerUsingAdType(2);
      return;
    }
    if (key == "TAPJOY") {
      showBannerUsingAdType(3);
      return;
    }
    kovo::host::LogFormat("AD script: Warning! Unknown AD type found! %s", key.c_str());
  }
}

void AdViewController::showBannerUsingAdType(int type) {
  // Recorded before the provider is asked, because bannerDidLoadAD uses the type to pick the view
  // that has arrived: 1 for the system banner, 2 for the in-house page, 3 for the offer wall's
  // display ad.
  m_adType = type;
  // The system banner and the in-house page each have their own pad width; phones share 320 x 50.
  const float height = m_isDeviceIPad ? 90 : 50;
  if (type == 1) {
    const float width = m_isDeviceIPad ? 728 : 320;
    // One system banner at a time: while one exists, loading or shown, another request does
    // nothing.
    if (m_hasAppleAdView) return;
    kovo::host::LogLine("Try to load new iAd banner!");
    m_hasAppleAdView = true;
    m_appleAdView = kovo::host::PlainView();
    m_appleAdView.SetFrame(0, 0, width, height);
    kovo::host::GetAdNetworks().CreateSystemBanner(width, height);
  } else if (type == 3) {
    // No view is made yet; DisplayAdReceived makes it once the ad's size is known.
    kovo::host::GetAdNetworks().RequestDisplayAd();
  } else if (type == 2) {
    if (m_vexmoorAdView != nullptr) {
      kovo::host::LogLine("vexmoorAdView already displayed. Did you called hidebanner?");
      return;
    }
    m_vexmoorAdView = MakeWebView();
    kovo::host::WebViewLayout layout;
    layout.width = m_isDeviceIPad ? 576 : 320;
    layout.height = height;
    layout.opaque = false;
    layout.scrolls = false;
    layout.bounces = false;
    m_vexmoorAdView->SetLayout(layout);
    // The delegate has to be in place before the load starts, because the finish and failure
    // reports are what show this banner or move on to the next key.
    m_vexmoorAdView->SetDelegate(this);
    loadVexmoorBanner();
  }
}

// Builds a new link on every call. Besides the first load, it is used to reload the banner page
// after a video page is dismissed or a link has been passed to the system.
void AdViewController::loadVexmoorBanner() {
  const PromoDevice device = ReadPromoDevice();
  const std::string query = FillTemplate(kVexmoorBannerTemplate, {
                                                                     {"GAME_CODE", m_gameCode},
                                                                     {"G_COUNTRY", device.country},
                                                                     {"LANGUAGE", LanguageCode()},
                                                                     {"DEVICE_NAME", device.model},
                                                                     {"GAMEVERSION", kGameVersion},
                                                                     {"FIRMWARE", device.firmware},
                                                                     {"DEVICE_UDID", device.macAddress},
                                                                     {"D_IDFA", device.idfa},
                                                                     {"D_IDFV", device.idfv},
                                                                 });
  std::string text;
  if (!EncryptAndEncode(GetPromoSettings().linkKey, query, &text)) return;
  const std::string link =
      GetPromoSettings().serverBase + "/redir/ads/appleads_view.php?data=" + text + "&enc=2&ingamebrowser=1";
  kovo::host::LogFormat("vexmoor ad link = %s", link.c_str());
  // The callers that reload after a video or an outside link do not check which banner kind is in
  // use, so there may be no in-house page to load into.
  if (m_vexmoorAdView == nullptr) return;
  kovo::host::WebRequest request;
  request.url = link;
  m_vexmoorAdView->LoadRequest(request);
}

// Attaching starts from an untransformed view, so an earlier rotation or offset is lost until
// setBannerOrientation applies it again. Detaching keeps the transform.
void AdViewController::AttachView(bool attached) {
  if (attached) m_view.transform = kovo::host::AffineTransform();
  m_view.attached = attached;
}

// Common end point for the three banner kinds. While a banner is visible, further load reports are
// ignored, so a page that reloads itself or a finished video page does not move it.
void AdViewController::bannerDidLoadAD() {
  if (m_bannerIsVisible) return;
  kovo::host::PlainView* banner = nullptr;
  float width = 0;
  float height = 0;
  if (m_adType == 1 && m_hasAppleAdView) {
    banner = &m_appleAdView;
  } else if (m_adType == 3 && m_hasAdTapJoy) {
    banner = &m_adTapJoy;
  } else if (m_adType == 2 && m_vexmoorAdView != nullptr) {
    width = m_vexmoorAdView->GetLayout().width;
    height = m_vexmoorAdView->GetLayout().height;
  }
  if (banner != nullptr) {
    width = banner->width;
    height = banner->height;
    banner->attached = true;
  }
  if (m_adType >= 1 && m_adType <= 3) {
    // The container takes the banner's own size, because setBannerOrientation calculates with the
    // container's bounds. A 320 by 50 banner gets its centre at (160, 25), which puts its top left
    // corner at the origin the offsets assume.
    m_view.SetBounds(width, height);
    m_view.SetCentre(width / 2, height / 2);
  }
  // Has to come before the next call: for an invisible banner setBannerOrientation only stores the
  // orientation and places nothing.
  m_bannerIsVisible = true;
  setBannerOrientation(m_currentOrientation);
}

// A failure moves on to the next provider only while nothing is shown; a failed refresh leaves the
// visible banner in place.
void AdViewController::bannerDidFailToLoadAD() {
  if (!m_bannerIsVisible) showBannerUsingAdTypeEnumerator();
}

void AdViewController::RemoveSystemBannerView() {
  if (!m_hasAppleAdView) return;
  kovo::host::GetAdNetworks().RemoveSystemBanner();
  m_hasAppleAdView = false;
  m_appleAdView = kovo::host::PlainView();
}

// Acts only on a visible banner, and then removes each kind that exists rather than just the one
// named by m_adType. The pending provider-list request is not touched.
void AdViewController::hideBanner() {
  if (!m_bannerIsVisible) return;
  if (m_hasAppleAdView) {
    kovo::host::LogLine("Try to hide iAd banner!");
    RemoveSystemBannerView();
  }
  if (m_hasAdTapJoy) {
    kovo::host::LogLine("Try to hide TapJoy banner!");
    m_hasAdTapJoy = false;
    m_adTapJoy = kovo::host::PlainView();
  }
  if (m_vexmoorAdView != nullptr) {
    kovo::host::LogLine("Try to hide Vexmoor banner!");
    // Loading is stopped and the delegate cleared before the view is handed over, so the
    // controller receives no report for a banner it has given up.
    m_vexmoorAdView->StopLoading();
    m_vexmoorAdView->SetDelegate(nullptr);
    RetireWebView(std::move(m_vexmoorAdView));
  }
  m_bannerIsVisible = false;
  m_adType = 0;
}

// Orientation 1 is upright, 2 upside down, and 3 and 4 are the two quarter turns; other values are
// ignored. The banner is placed in portrait screen coordinates by a rotation followed by an
// offset, and m_x and m_y shift it as seen by the player.
void AdViewController::setBannerOrientation(int o) {
  if (o < 1 || o > 4) return;
  updateYUMEOrientation(o);
  if (!m_bannerIsVisible) {
    m_currentOrientation = o;
    return;
  }
  m_view.transform = kovo::host::AffineTransform();
  if (m_isInVideoAd) LayoutVideoPage(o);
  const float w = m_view.boundsWidth;
  const float h = m_view.boundsHeight;
  const float W = m_screenWidth;
  const float H = m_screenHeight;
  const float X = static_cast<float>(m_x);
  const float Y = static_cast<float>(m_y);
  // Indexed by orientation. The entry for 1 is not used, as the upright case gets an offset
  // without a rotation.
  const float angles[5] = {0, 0, kPi, kQuarterTurn, -kQuarterTurn};
  float tx = 0;
  float ty = 0;
  bool identity = false;
  switch (m_currentAlign) {
    case 1: {
      // Centred along the top edge. The offsets run along the turned axes. With W=320, H=480, a
      // 320 by 50 banner, x=y=0 and orientation 3, tx is (480-50)/2 = 215 and ty is
      // -320+(320+50)/2 = -135. The centre moves from (160, 25) to (295, 240), so the banner lies
      // against the right edge, which is the top for the player.
      const float table[5][2] = {{0, 0},
                                 {X + (W - w) / 2, Y},
                                 {X + (w - W) / 2, Y - H + h},
                                 {X + (H - h) / 2, Y - W + (w + h) / 2},
                                 {X + (h - H) / 2, Y + (h - w) / 2}};
      tx = table[o][0];
      ty = table[o][1];
      break;
    }
    case 2:
      // This mode does not use the requested x and y. Orientations 1 and 2 leave the view
      // untransformed, and the quarter turns use offsets made from the screen width and the banner
      // height alone.
      if (o <= 2) {
        identity = true;
      } else if (o == 3) {
        tx = W - h / 2;
        ty = (h - W) / 2;
      } else {
        tx = (h - W) / 2;
        ty = (h - W) / 2;
      }
      break;
    case 3: {
      // Starts at the top left corner as seen by the player, with x and y as distances from it:
      // upright, the offset is simply (X, Y).
      const float table[5][2] = {{0, 0},
                                 {X, Y},
                                 {X - W + w, Y - H + h},
                                 {X + (w - h) / 2, Y - W + (w + h) / 2},
                                 {X - H + (w + h) / 2, Y + (h - w) / 2}};
      tx = table[o][0];
      ty = table[o][1];
      break;
    }
    case 4: {
      // Centred along the bottom edge. Y is added to the bottom position, so a negative y lifts
      // the banner: with H=480, h=50 and y=-10, the upright offset is 420 instead of 430.
      const float table[5][2] = {{0, 0},
                                 {X + (W - w) / 2, Y + H - h},
                                 {X + (w - W) / 2, Y},
                                 {X + (H - h) / 2, Y + (w - h) / 2},
                                 {X + (h - H) / 2, Y + W - (w + h) / 2}};
      tx = table[o][0];
      ty = table[o][1];
      break;
    }
    default:
      kovo::host::LogLine("Wrong align mode!");
      // An unknown align value leaves the view untransformed and keeps the previous orientation
      // stored.
      return;
  }
  if (!identity) {
    kovo::host::AffineTransform rotation;
    if (o != 1) rotation = kovo::host::AffineTransform::Rotation(angles[o]);
    m_view.transform = rotation.Translated(tx, ty);
  }
  m_currentOrientation = o;
}

// ----- interstitials and pre-roll -----

int AdViewController::getInterstitialsState() const {
  // Translates the internal states for the game. Idle (0) reads as 2; requested, walking the list
  // and provider asked (1 to 3) read as 0; on show (4) reads as 1.
  switch (m_currentInterstitialState) {
    case 0: return 2;
    case 1:
    case 2:
    case 3: return 0;
    case 4: return 1;
    default: return m_currentInterstitialState;
  }
}

// The state is stored before the callback runs, so a callback that calls getInterstitialsState
// sees the new value. States 2 and 3 are not announced, because to the game they read the same as
// state 1. A successful run through 1, 2, 3, 4 and 0 therefore calls back with 0, 1 and 2.
void AdViewController::setInterstitialState(int state) {
  m_currentInterstitialState = state;
  if (m_interstitialsChangeStateCallback == nullptr) return;
  if (state == 0) m_interstitialsChangeStateCallback(2);
  if (state == 1) m_interstitialsChangeStateCallback(0);
  if (state == 4) m_interstitialsChangeStateCallback(1);
}

// Refuses, without a change of state, while the paying-user gate is closed, an interstitial list
// is on its way, or free cash is requested, being chosen or on show. True means that the list was
// requested; the outcome arrives through the state callback.
bool AdViewController::showInterstitialOnView(int languageIndex, const std::string&, const char* tags) {
  if (!PauGate("interstitial")) return false;
  if (m_connections[kInterstitials] != 0 || m_freeCashTypeEnumer.present || m_isInShowFreeCash ||
      m_isCallToFreeCashActive) {
    return false;
  }
  m_gameLang = languageIndex >= 0 && languageIndex < 16 ? languageIndex : 0;
  const PromoDevice device = ReadPromoDevice();
  std::string text = kInterstitialTemplate;
  std::vector<Placeholder> values = {
      {"GAME_CODE", m_gameCode},     {"DEVICE_UDID", device.macAddress}, {"DEVICE", device.model},
      {"G_COUNTRY", device.country}, {"FIRMWARE", device.firmware},      {"GAMEVERSION", kGameVersion},
      {"LANG", LanguageCode()},      {"D_IDFA", device.idfa},            {"D_IDFV", device.idfv},
      {"USER_IS_PAU", m_isPAU ? "1" : "0"},
  };
  if (tags != nullptr) {
    // The parameter is added only when tags are given, so a null pointer leaves it out of the
    // query, while an empty string still sends it without a value.
    text += "&tags=INTERSTITIAL_TAGS";
    values.insert(values.begin(), Placeholder{"INTERSTITIAL_TAGS", tags, ValueSource::Outside});
  }
  if (!SendRequest(kInterstitials, "/redir/appleads.php", FillTemplate(text, values), "AD script: i: %s\n")) {
    return false;
  }
  // Set only once the request is out. State 1 tells the game that an ad is on its way, and without
  // a request no answer would take it back.
  setInterstitialState(1);
  return true;
}

// Keys that match no provider are passed over and the loop goes on, so "OTHER|YUME" ends up at
// YUME. When the keys run out, the state returns to idle, which tells the game that nothing will
// be shown.
void AdViewController::showInterstitialTypeEnumerator() {
  while (m_interstitialTypeEnumer.present) {
    if (m_interstitialTypeEnumer.next >= m_interstitialTypeEnumer.keys.size()) {
      setInterstitialState(0);
      m_interstitialTypeEnumer.Clear();
      return;
    }
    const std::string key = m_interstitialTypeEnumer.keys[m_interstitialTypeEnumer.next++];
    kovo::host::LogFormat("showInterstitialdTypeEnumerator : %s", key.c_str());
    if (key == "VEXMOOR") return showVexmoorInterstitial();
    if (key == "CHARTBOOST") return showChartBoostInterstitial();
    if (key == "YUME") return showYUMEAd();
    if (key == "TAPJOY") return showTapjoyInterstitial();
  }
}

// The in-house page serves four purposes: type 0 is the interstitial, 1 the offers, 2 the video
// and 3 the cinema. The same number comes back in the VexmoorInterstitial reports and decides
// there which list is ended or continued. The object is shared, so the delegate is set before each
// showing.
void AdViewController::ShowVexmoorType(int type) {
  VexmoorInterstitial& interstitial = VexmoorInterstitial::sharedVexmoorInterstitial();
  interstitial.setDelegate(this);
  interstitial.showOnView(m_gameLang, m_gameCode, kGameVersion, type);
}

void AdViewController::showVexmoorInterstitial() {
  setInterstitialState(3);
  ShowVexmoorType(0);
}

// Continues in FullScreenAdLoaded, which shows the ad, or in FullScreenAdError, which moves on to
// the next key. The list has to stay in place until then, because both ignore a report when it is
// gone.
void AdViewController::showTapjoyInterstitial() {
  setInterstitialState(3);
  kovo::host::GetAdNetworks().RequestFullScreenAd(m_partners.offerWallAppId);
}

void AdViewController::showChartBoostInterstitial() {
  // Has to be set before the call: InterstitialFailedToLoad moves on to the next key only in state
  // 3. InterstitialShouldDisplay changes it to 4 when the ad really appears.
  setInterstitialState(3);
  kovo::host::GetAdNetworks().ShowInterstitial();
}

// Unlike the other providers this one answers at once through the return value of ShowPreRollAd.
// The views, the flag and the state are therefore set up first and taken back if the call fails.
void AdViewController::showYUMEAd() {
  kovo::host::LogFormat("Ad available for: %d", 1);
  m_yuMeViewFake = kovo::host::PlainView();
  m_yuMeViewFake.SetFrame(0, 0, m_screenWidth, m_screenHeight);
  m_yuMeViewFake.attached = true;
  m_yuMeView = kovo::host::PlainView();
  m_yuMeView.SetFrame(0, 0, m_screenWidth, m_screenHeight);
  m_yuMeView.attached = true;
  // Needed before the next line, as updateYUMEOrientation returns at once without it.
  m_hasYuMeView = true;
  updateYUMEOrientation(m_currentOrientation);
  // Despite its name the flag also covers this interstitial: it blocks free cash, cinema and
  // further interstitials until PreRollAdCompleted clears it.
  m_isInShowFreeCash = true;
  setInterstitialState(3);
  std::string error;
  if (kovo::host::GetAdNetworks().ShowPreRollAd(1, &error)) {
    kovo::host::LogLine("showAd returned successfully");
    setInterstitialState(4);
    m_interstitialTypeEnumer.Clear();
    return;
  }
  RemovePreRollViews();
  m_isInShowFreeCash = false;
  setInterstitialState(2);
  kovo::host::LogFormat("showAd YuMe failed: %s", error.c_str());
  // This goes back into the method that called this one. The recursion ends because each pass uses
  // up one key, so its depth cannot exceed the length of the list.
  showInterstitialTypeEnumerator();
}

void AdViewController::RemovePreRollViews() {
  m_hasYuMeView = false;
  m_yuMeView = kovo::host::PlainView();
  m_yuMeViewFake = kovo::host::PlainView();
}

// Keeps the pre-roll view over the whole screen in each orientation. With W=320, H=480 and
// orientation 3 the view is 480 by 320 around (240, 160); the quarter turn and the offset (80, 80)
// along the turned axes bring its centre to (160, 240), the middle of the portrait screen. An
// orientation outside 1 to 4 only resets the transform.
void AdViewController::updateYUMEOrientation(int o) {
  if (!m_hasYuMeView) return;
  const float W = m_screenWidth;
  const float H = m_screenHeight;
  m_yuMeView.transform = kovo::host::AffineTransform();
  if (o < 1 || o > 4) return;
  if (o <= 2) {
    m_yuMeView.SetCentre(W / 2, H / 2);
    m_yuMeView.SetBounds(W, H);
  } else {
    m_yuMeView.SetCentre(H / 2, W / 2);
    m_yuMeView.SetBounds(H, W);
  }
  const float w = m_yuMeView.boundsWidth;
  const float h = m_yuMeView.boundsHeight;
  switch (o) {
    case 1: m_yuMeView.transform = kovo::host::AffineTransform().Translated(W / 2 - w / 2, H - h); break;
    case 2: m_yuMeView.transform = kovo::host::AffineTransform::Rotation(kPi).Translated(w / 2 - W / 2, 0); break;
    case 3:
      m_yuMeView.transform = kovo::host::AffineTransform::Rotation(kQuarterTurn).Translated(H / 2 - h / 2, (w - h) / 2);
      break;
    default:
      m_yuMeView.transform =
          kovo::host::AffineTransform::Rotation(-kQuarterTurn).Translated(h / 2 - H / 2, W - (w + h) / 2);
      break;
  }
}

// ----- paying user, button, capping, actions -----

void AdViewController::setIsPAU(bool paying) {
  // Setting the flag again does not send another check. Clearing it also drops the verdicts, so a
  // later switch back to paying has to be checked anew. The "active" flag is not touched, because
  // a check under way still owns its slot and clears the flag when it is answered.
  if (paying) {
    if (m_isPAU) return;
    m_isPAU = true;
    checkPAU();
    return;
  }
  m_isPAU = false;
  m_excludePAUInterstitials = false;
  m_excludePAUBanners = false;
  m_isCheckingPAUConnectionDone = false;
}

void AdViewController::checkPAU() {
  // One check at a time. Both setIsPAU and PauGate come here, so a game that keeps asking for ads
  // does not send a request per attempt.
  if (m_isCheckingPAUConnectionActive) return;
  const PromoDevice device = ReadPromoDevice();
  const std::string query = FillTemplate(kPauTemplate, {
                                                           {"GAME_CODE", m_gameCode},
                                                           {"DEVICE_UDID", device.macAddress},
                                                           {"DEVICE", device.model},
                                                           {"FIRMWARE", device.firmware},
                                                           {"GAMEVERSION", kGameVersion},
                                                           {"D_IDFA", device.idfa},
                                                           {"D_IDFV", device.idfv},
                                                           {"LANG", LanguageCode()},
                                                       });
  // Marked active only when the request was sent; otherwise PauGate would report a check in
  // progress that no answer could end.
  if (SendRequest(kPau, "/redir/ads_server.php", query, nullptr)) m_isCheckingPAUConnectionActive = true;
}

void AdViewController::checkFreeCashButtonState() {
  // Here the slot itself is the mark for a request in progress, so repeated calls share the answer
  // already on its way.
  if (m_connections[kButton] != 0) return;
  const PromoDevice device = ReadPromoDevice();
  const std::string query = FillTemplate(kButtonTemplate, {
                                                              {"GAME_CODE", m_gameCode},
                                                              {"DEVICE_UDID", device.macAddress},
                                                              {"DEVICE", device.model},
                                                              {"FIRMWARE", device.firmware},
                                                              {"GAMEVERSION", kGameVersion},
                                                              {"LANG", LanguageCode()},
                                                              {"G_COUNTRY", device.country},
                                                              {"D_IDFA", device.idfa},
                                                              {"D_IDFV", device.idfv},
                                                              {"USER_IS_PAU", m_isPAU ? "1" : "0"},
                                                          });
  SendRequest(kButton, "/redir/appleads.php", query, "AD script: cfcb: %s\n");
}

void AdViewController::cappVideoForProvider(const std::string& provider) {
  const PromoDevice device = ReadPromoDevice();
  const std::string query = FillTemplate(kCappingTemplate, {
                                                               {"GAME_CODE", m_gameCode},
                                                               {"DEVICE_UDID", device.macAddress},
                                                               {"VIDEO_PROVIDER", provider, ValueSource::Outside},
                                                               {"D_IDFA", device.idfa},
                                                               {"D_IDFV", device.idfv},
                                                           });
  // A later report takes the slot; the earlier one still goes out and its answer is ignored.
  SendRequest(kCapping, "/redir/ads_capping.php", query, nullptr);
}

void AdViewController::trackActionCompleteForID(const std::string& actionId, const std::string& action) {
  const PromoDevice device = ReadPromoDevice();
  // ValueSource::Outside marks the two values that come from the caller, in contrast to the
  // settings and device values around them.
  const std::string query = FillTemplate(kActionTemplate, {
                                                              {"GAME_CODE", m_gameCode},
                                                              {"DEVICE_UDID", device.macAddress},
                                                              {"ACTION_TRACK_ID", actionId, ValueSource::Outside},
                                                              {"ACTION_TRACKED", action, ValueSource::Outside},
                                                              {"D_IDFA", device.idfa},
                                                              {"D_IDFV", device.idfv},
                                                          });
  // Sent without a slot, so several reports can be under way together, none replaces another, and
  // setDefaultValues does not cancel them.
  SendRequest(kSlotCount, "/redir/isdktracker.php", query, nullptr);
}

// The action is reported twice, to the promo server and to the offer wall's package. Neither
// report waits for the other or depends on it.
void AdViewController::completeTapjoyActionForID(const std::string& actionId) {
  trackActionCompleteForID(actionId, "TAPJOY_COMPLETE_ACTION");
  kovo::host::GetAdNetworks().CompleteAction(actionId);
}

// ----- video ad page -----

void AdViewController::FetchCloseImage(const char* path, bool highlight) {
  const std::string& base = GetPromoSettings().imageServerBase;
  // Without an image server there is nothing to fetch, and the close button works without its
  // pictures.
  if (base.empty()) return;
  PromoRequest request;
  request.url = base + path;
  request.maxBytes = kMaxCloseImageBytes;
  // Index 0 belongs to the normal picture and 1 to the highlighted one, so the two fetches do not
  // disturb each other. A repeated fetch of the same picture cancels the earlier one.
  int& slot = m_imageConnections[highlight ? 1 : 0];
  if (slot != 0) PromoConnection::Cancel(slot);
  auto holder = std::make_shared<int>(0);
  *holder = PromoConnection::Start(request, [this, highlight, holder](const PromoResponse& response) {
    int& id = m_imageConnections[highlight ? 1 : 0];
    // The same id test as in OnAnswer: a fetch that has been replaced must not clear the newer
    // one's id or store its result.
    if (id != *holder) return;
    id = 0;
    // A button whose image cannot be fetched stays without one.
    if (response.failed || response.status != 200 || !m_isInVideoAd) return;
    (highlight ? m_videoCloseButton.highlightBytes : m_videoCloseButton.imageBytes) = response.data.size();
  });
  slot = *holder;
}

// Opens the video page over the banner. Only one page can be open, and a valid orientation of 1 to
// 4 has to be known already, otherwise the call does nothing. The close button stays hidden until
// DidFinishLoad, and the timer closes the page if that report does not come.
void AdViewController::showVideoAdFromURL(const std::string& link) {
  if (m_isInVideoAd) return;
  m_videoCloseButton = kovo::host::PlainView();
  m_fakeButton = kovo::host::PlainView();
  const int o = m_currentOrientation;
  if (o < 1 || o > 4) return;
  m_videoView = MakeWebView();
  kovo::host::WebViewLayout layout;
  layout.opaque = false;
  layout.inlineMedia = true;
  m_videoView->SetLayout(layout);
  m_videoView->SetDelegate(this);
  m_videoPage = kovo::host::PlainView();
  // Needs m_videoView to exist, since it also sets the size of the web view.
  LayoutVideoPage(o);
  // Cleared before the timer starts, so a success left over from an earlier page cannot pass for
  // this one.
  m_connectionWasOk = false;
  m_videoTimer.Start(kVideoWatchdogMs);
  m_videoCloseButton.hidden = true;
  m_videoCloseButton.attached = true;
  m_fakeButton.attached = true;
  m_videoPage.attached = true;
  // Set before the images and the page are requested: an arriving image is thrown away when no
  // video page is open, and DidFinishLoad treats the page as a video only with this flag.
  m_isInVideoAd = true;
  m_activityIndicator.attached = true;
  m_activityIndicator.hidden = false;
  // The close button's images arrive later; the page does not wait for them.
  FetchCloseImage("/xpn/video_close_button_off.png", false);
  FetchCloseImage("/xpn/video_close_button_on.png", true);
  kovo::host::WebRequest request;
  request.url = link;
  m_videoView->LoadRequest(request);
}

void AdViewController::LayoutVideoPage(int o) {
  const float W = m_screenWidth;
  const float H = m_screenHeight;
  const bool portrait = o <= 2;
  // L and S are the width and height as the player sees them. With W=320, H=480 and orientation 3
  // they are 480 and 320, so the close button starts at x=427 in the top right corner, the fake
  // button at (394, 278) and the indicator at (224, 144).
  const float L = portrait ? W : H;
  const float S = portrait ? H : W;
  m_videoPage.transform = kovo::host::AffineTransform();
  m_videoPage.SetFrame(0, 0, L, S);
  if (!portrait) m_videoPage.SetCentre(H / 2, W / 2);
  const float w = L;
  const float h = S;
  switch (o) {
    case 1: m_videoPage.transform = kovo::host::AffineTransform().Translated(W / 2 - w / 2, H - h); break;
    case 2: m_videoPage.transform = kovo::host::AffineTransform::Rotation(kPi).Translated(w / 2 - W / 2, 0); break;
    case 3:
      m_videoPage.transform =
          kovo::host::AffineTransform::Rotation(kQuarterTurn).Translated(H / 2 - h / 2, (w - h) / 2);
      break;
    default:
      m_videoPage.transform =
          kovo::host::AffineTransform::Rotation(-kQuarterTurn).Translated(h / 2 - H / 2, W - (w + h) / 2);
      break;
  }
  if (m_videoView != nullptr) {
    // Starts from the existing layout, so that the settings made when the page was opened, such as
    // inline media, survive a rotation.
    kovo::host::WebViewLayout layout = m_videoView->GetLayout();
    layout.x = 0;
    layout.y = 0;
    layout.width = L;
    layout.height = S;
    m_videoView->SetLayout(layout);
  }
  // Both flags are carried across the new frame, so a rotation during loading does not reveal a
  // close button that is still hidden.
  const bool hidden = m_videoCloseButton.hidden;
  const bool attached = m_videoCloseButton.attached;
  m_videoCloseButton.SetFrame(L - 53, 0, 53, 50);
  m_videoCloseButton.hidden = hidden;
  m_videoCloseButton.attached = attached;
  m_fakeButton.SetFrame(L - 84 - 2, S - 40 - 2, 84, 40);
  m_activityIndicator.SetFrame(L / 2 - 16, S / 2 - 16, 32, 32);
}

// Watchdog of the video page. Once the page has loaded it only starts itself again; if the page
// has not finished loading within the interval, the player gets the "no internet" alert and the
// page is closed.
void AdViewController::targetMethod() {
  if (m_connectionWasOk) {
    m_videoTimer.Start(kVideoWatchdogMs);
    return;
  }
  ShowAlert(kMessages[m_gameLang].noInternet);
  m_videoTimer.Stop();
  m_activityIndicator.attached = false;
  // Has to run before the flag is cleared below, because removeVideoAd returns at once when
  // m_isInVideoAd is false.
  removeVideoAd();
  m_isInVideoAd = false;
}

// Closes the page and, unlike removeVideoAd, tells the page's own script to leave the video and
// reloads the in-house banner afterwards.
void AdViewController::dismissVideoAdAction() {
  if (!m_isInVideoAd) return;
  if (m_videoView != nullptr) {
    // Has to be called while the view is still held here and not yet stopped.
    m_videoView->EvaluateScript("exitVideo();");
    m_videoView->SetDelegate(nullptr);
    m_videoView->StopLoading();
    RetireWebView(std::move(m_videoView));
  }
  m_videoPage = kovo::host::PlainView();
  m_isInVideoAd = false;
  m_videoTimer.Stop();
  loadVexmoorBanner();
}

// The silent way to close: no script runs and no banner is reloaded, so callers that want a new
// banner call loadVexmoorBanner themselves. Calling it without an open page does nothing.
void AdViewController::removeVideoAd() {
  if (!m_isInVideoAd) return;
  if (m_videoView != nullptr) {
    m_videoView->SetDelegate(nullptr);
    m_videoView->StopLoading();
    RetireWebView(std::move(m_videoView));
  }
  m_videoPage = kovo::host::PlainView();
  m_isInVideoAd = false;
  m_videoTimer.Stop();
}

// ----- free cash and cinema -----

bool AdViewController::showFreeCash(int languageIndex, const std::string&, int orientation) {
  // Refuses while a list is requested, being worked through or already led to something on show.
  // There is no PauGate here: paying users get free cash too, and the query only tells the server
  // who is paying.
  if (m_connections[kFreeCash] != 0 || m_freeCashTypeEnumer.present || m_isInShowFreeCash ||
      m_isCallToFreeCashActive) {
    return false;
  }
  m_currentOrientation = orientation;
  m_gameLang = languageIndex >= 0 && languageIndex < 16 ? languageIndex : 0;
  const PromoDevice device = ReadPromoDevice();
  const std::string query = FillTemplate(kFreeCashTemplate, {
                                                                {"GAME_CODE", m_gameCode},
                                                                {"DEVICE_UDID", device.macAddress},
                                                                {"DEVICE", device.model},
                                                                {"G_COUNTRY", device.country},
                                                                {"FIRMWARE", device.firmware},
                                                                {"GAMEVERSION", kGameVersion},
                                                                {"LANG", LanguageCode()},
                                                                {"D_IDFA", device.idfa},
                                                                {"D_IDFV", device.idfv},
                                                                {"QADATA", PartnerTextFreeCash()},
                                                                {"USER_IS_PAU", m_isPAU ? "1" : "0"},
                                                            });
  if (!SendRequest(kFreeCash, "/redir/appleads.php", query, "AD script: fc: %s\n")) return false;
  m_isCallToFreeCashActive = true;
  return true;
}

// The list stays present while a provider is being tried, which keeps new requests out; a provider
// that succeeds clears it, and one that fails calls this method again. When the last key has
// failed, the player, who asked for free cash, is told that there is none.
void AdViewController::showFreeCashTypeEnumerator() {
  while (m_freeCashTypeEnumer.present) {
    if (m_freeCashTypeEnumer.next >= m_freeCashTypeEnumer.keys.size()) {
      ShowNoFreeCurrencyAlert();
      m_freeCashTypeEnumer.Clear();
      return;
    }
    const std::string key = m_freeCashTypeEnumer.keys[m_freeCashTypeEnumer.next++];
    kovo::host::LogFormat("showFreeCashUsingAdTypeEnumerator : %s", key.c_str());
    if (key == "ZK_VIDEOSWALL") return showVexmoorOffers();
    if (key == "ZK_DIRECTVIDEOS") return showVexmoorVideo();
    if (key == "TAPVIDEO") return showTapjoyOffers();
    if (key == "ADCOLONY") return showAdColonyVideo();
    kovo::host::LogFormat("freecash script: Warning!  %s not known", key.c_str());
  }
}

void AdViewController::showVexmoorOffers() { ShowVexmoorType(1); }
void AdViewController::showVexmoorVideo() { ShowVexmoorType(2); }
void AdViewController::showVexmoorCinema() { ShowVexmoorType(3); }

void AdViewController::showTapjoyOffers() {
  m_isInShowFreeCash = true;
  // The list is given up at once, so there is no fallback behind the offer wall: if its request
  // fails, OfferWallRequestFailed only clears the flag.
  m_freeCashTypeEnumer.Clear();
  kovo::host::GetAdNetworks().ShowOfferWall();
}

// The list is kept here. RewardedVideoStarted clears it once the video runs, and
// RewardedVideoFinished goes on to the next key when no video was served.
void AdViewController::showAdColonyVideo() { kovo::host::GetAdNetworks().PlayRewardedVideo(m_partners.rewardedZoneId); }

bool AdViewController::showCinemaOnView(int languageIndex, const std::string&) {
  // Cinema gives way to free cash in every phase and to itself. m_isInCinema holds from the
  // arrival of a list until the page has ended or the keys are used up.
  if (m_connections[kCinema] != 0 || m_freeCashTypeEnumer.present || m_isInShowFreeCash || m_isCallToFreeCashActive ||
      m_isCallToCinemaActive || m_isInCinema) {
    return false;
  }
  m_gameLang = languageIndex >= 0 && languageIndex < 16 ? languageIndex : 0;
  const PromoDevice device = ReadPromoDevice();
  const std::string query = FillTemplate(kCinemaTemplate, {
                                                              {"GAME_CODE", m_gameCode},
                                                              {"DEVICE_UDID", device.macAddress},
                                                              {"DEVICE", device.model},
                                                              {"G_COUNTRY", device.country},
                                                              {"FIRMWARE", device.firmware},
                                                              {"GAMEVERSION", kGameVersion},
                                                              {"LANG", LanguageCode()},
                                                              {"D_IDFA", device.idfa},
                                                              {"D_IDFV", device.idfv},
                                                              {"USER_IS_PAU", m_isPAU ? "1" : "0"},
                                                          });
  if (!SendRequest(kCinema, "/redir/appleads.php", query, "AD script: c: %s\n")) return false;
  m_isCallToCinemaActive = true;
  return true;
}

void AdViewController::showCinemaTypeEnumerator() {
  while (m_cinemaTypeEnumer.present) {
    if (m_cinemaTypeEnumer.next >= m_cinemaTypeEnumer.keys.size()) {
      m_cinemaTypeEnumer.Clear();
      // Without this a list in which each provider failed would block later cinema requests.
      m_isInCinema = false;
      return;
    }
    const std::string key = m_cinemaTypeEnumer.keys[m_cinemaTypeEnumer.next++];
    if (key == "VEXMOOR") return showVexmoorCinema();
  }
}

void AdViewController::checkForFlurryReward() { CheckFreeCashReward("flurry"); }

// ----- web views -----

bool AdViewController::ShouldStartLoad(kovo::host::WebView&, const kovo::host::WebRequest& request,
                                       kovo::host::WebNavigationType) {
  // Decides for both the banner page and the video page, which share this delegate. True lets the
  // view load the link itself; false means that the link was dealt with here. The order counts:
  // store links and links outside the known group are passed to the system first, and the special
  // forms are looked at afterwards.
  const std::string& u = request.url;
  const PromoSettings& settings = GetPromoSettings();
  const std::string& server = settings.serverBase;
  if (IsStoreLink(u)) {
    removeVideoAd();
    loadVexmoorBanner();
    kovo::host::OpenSystemUrl(u);
    return false;
  }
  const std::string signalBack = settings.makerSiteBase.empty() ? std::string() : settings.makerSiteBase + "/signal-back";
  // The links that may stay inside the ads: the server's own ad pages, the command prefixes and
  // the signal-back address. The server's entries are skipped when no server is set, as their
  // prefixes would then shrink to bare paths.
  const bool grouped = (!server.empty() && (StartsWith(u, server + "/redir/ads/ads_server_click") ||
                                            StartsWith(u, server + "/redir/ads/appleads_view") ||
                                            StartsWith(u, server + "/redir/?from=") ||
                                            StartsWith(u, server + "/redir/ads/ads_server_video"))) ||
                       StartsWith(u, "video:") || StartsWith(u, "browser:") || StartsWith(u, "goto:") ||
                       StartsWith(u, signalBack);
  if (!grouped) {
    kovo::host::OpenSystemUrl(u);
    removeVideoAd();
    loadVexmoorBanner();
    return false;
  }
  if (StartsWith(u, "video:")) {
    // "video:" is 6 characters long; what follows is the address of the video page.
    showVideoAdFromURL(u.substr(6));
    return false;
  }
  // The page reached at the end of a video. It is never loaded, only taken as the sign to close.
  if (StartsWith(u, signalBack)) {
    removeVideoAd();
    return false;
  }
  if (StartsWith(u, "goto:")) {
    // "goto:shop" hands "shop" to the game and then takes down both the video page and a visible
    // banner.
    PassGameCommand(u.substr(5));
    removeVideoAd();
    hideBanner();
  }
  if (StartsWith(u, "browser:")) {
    InGameBrowser& browser = InGameBrowser::sharedInGameBrowser();
    browser.gameVersion = kGameVersion;
    // The browser object is shared, so a category left by an earlier use has to be emptied. All
    // three fields are set before show, which is given nothing else to go by.
    browser.category.clear();
    browser.baseLink = u.substr(8);
    browser.show();
    return false;
  }
  return true;
}

// Reports from the banner page and the video page both arrive here. The first call has no effect
// while a banner is visible; comparing addresses then tells whether it was the video page that
// finished.
void AdViewController::DidFinishLoad(kovo::host::WebView& view) {
  bannerDidLoadAD();
  if (m_isInVideoAd && &view == m_videoView.get()) {
    m_activityIndicator.attached = false;
    m_activityIndicator.hidden = true;
    // Satisfies the watchdog, which would otherwise close the page at the next interval.
    m_connectionWasOk = true;
    kovo::host::LogLine("videoView = the video ad page");
    kovo::host::LogLine("videoCloseButton = the close button");
    m_videoCloseButton.hidden = false;
  }
}

void AdViewController::DidFailLoad(kovo::host::WebView&, const std::string& domain, int code,
                                   const std::string& description) {
  kovo::host::LogFormat("vexmoorAd: Did fail to receive ad!%s", description.c_str());
  // WebKit uses code 102 in this domain for a load that was interrupted, as happens when
  // ShouldStartLoad answers false. The ad has not failed then, so the next provider must not be
  // tried.
  if (code == 102 && domain == "WebKitErrorDomain") return;
  bannerDidFailToLoadAD();
}

// ----- the packages' reports -----

void AdViewController::SystemBannerLoaded() {
  kovo::host::LogLine("iAd: Did receive ad!");
  bannerDidLoadAD();
}

void AdViewController::SystemBannerFailed() {
  kovo::host::LogLine("iAd: Did fail to receive ad!");
  // The failed view goes first, so that a later APPLE key finds no system banner and can create a
  // new one.
  RemoveSystemBannerView();
  bannerDidFailToLoadAD();
}

bool AdViewController::SystemBannerActionShouldBegin() {
  m_appleAdView.hidden = true;
  return true;
}

// After the player returns from the ad, the old banner is replaced by a new one. hideBanner has to
// come first, because showBannerUsingAdType(1) does nothing while a system banner exists.
void AdViewController::SystemBannerActionFinished() {
  kovo::host::LogLine("iAD: action did finish!");
  hideBanner();
  showBannerUsingAdType(1);
}

void AdViewController::DisplayAdReceived(float width, float height) {
  kovo::host::LogLine("TapJoy: Did receive ad!");
  // An ad that arrives after another banner type was chosen is ignored.
  if (m_adType != 3) return;
  m_adTapJoy = kovo::host::PlainView();
  m_adTapJoy.SetFrame(0, 0, width, height);
  // Set before bannerDidLoadAD, which accepts the view only with this flag. If a banner is already
  // visible, the new view is just attached and the placement stays.
  m_hasAdTapJoy = true;
  if (!m_bannerIsVisible) {
    bannerDidLoadAD();
  } else {
    m_adTapJoy.attached = true;
  }
}

void AdViewController::DisplayAdFailed(const std::string& message) {
  kovo::host::LogFormat("TapJoy: Did fail to receive ad! err:%s", message.c_str());
  bannerDidFailToLoadAD();
}

void AdViewController::FullScreenAdLoaded() {
  kovo::host::LogLine("Tapjoy FullScreenAd loaded");
  // Without a list nobody is waiting for this ad any more, so it is not shown. Otherwise clearing
  // the list makes it the final choice, and the flag then blocks other full-screen ads until
  // OfferWallClosed.
  if (!m_interstitialTypeEnumer.present) return;
  kovo::host::GetAdNetworks().ShowFullScreenAd();
  m_isInShowFreeCash = true;
  m_interstitialTypeEnumer.Clear();
  setInterstitialState(4);
}

// State 2 is restored before the walk goes on, so the state is right whichever provider comes
// next, and the enumerator sets it to 0 if none is left.
void AdViewController::FullScreenAdError() {
  kovo::host::LogLine("Tapjoy FullScreenAd error loading");
  if (!m_interstitialTypeEnumer.present) return;
  setInterstitialState(2);
  showInterstitialTypeEnumerator();
}

// Also ends a full-screen ad from the same package: state 4 means that an interstitial was on
// show, and the game is then told that it is over. The reward is checked in either case.
void AdViewController::OfferWallClosed() {
  m_isInShowFreeCash = false;
  if (m_currentInterstitialState == 4) setInterstitialState(0);
  CheckFreeCashReward("tapjoy");
}

void AdViewController::OfferWallRequestFailed() { m_isInShowFreeCash = false; }

void AdViewController::InterstitialFailedToLoad(const std::string& location) {
  kovo::host::LogFormat("failure to load interstitial at location %s", location.c_str());
  // Failures can also be reported when this provider was not asked to show anything. Only in state
  // 3 may a failure use up the next key.
  if (m_currentInterstitialState != 3) return;
  setInterstitialState(2);
  showInterstitialTypeEnumerator();
}

void AdViewController::InterstitialCached(const std::string& location) {
  kovo::host::LogFormat("interstitial cached at location %s", location.c_str());
}

bool AdViewController::InterstitialShouldDisplay(const std::string&) {
  setInterstitialState(4);
  return true;
}

// InterstitialShouldDisplay leaves the key list in place, so it is cleared here, once the player
// has closed the ad.
void AdViewController::InterstitialDismissed(const std::string&) {
  m_interstitialTypeEnumer.Clear();
  setInterstitialState(0);
}

void AdViewController::PreRollAdReady(bool assetsCached) {
  kovo::host::LogFormat("Ad ready: %s", assetsCached ? "All Ad Creatives were downloaded"
                                                     : "Play list received, Ad Caching in progress…");
}

// Takes back what showYUMEAd set up: the views, the blocking flag and the state.
void AdViewController::PreRollAdCompleted() {
  kovo::host::LogLine("Ad completed");
  RemovePreRollViews();
  m_isInShowFreeCash = false;
  setInterstitialState(0);
}

void AdViewController::PreRollAdExpired() {
  kovo::host::LogLine("Ad Expired");
  PrepareAd();
}

void AdViewController::RewardedVideoReward(bool success, const std::string&, int, const std::string&) {
  if (success) {
    CheckFreeCashReward("adcolony");
  } else {
    kovo::host::LogLine("AC not rewarded:");
  }
}

// The video is really running, so the remaining keys are dropped and other full-screen ads are
// blocked until it finishes.
void AdViewController::RewardedVideoStarted(const std::string&) {
  m_isInShowFreeCash = true;
  m_freeCashTypeEnumer.Clear();
}

void AdViewController::RewardedVideoFinished(bool shown, const std::string& zone) {
  m_isInShowFreeCash = false;
  if (!shown) {
    kovo::host::LogFormat("AdColony  video not served for zone %s", zone.c_str());
    // Does nothing if the list was already cleared by RewardedVideoStarted; otherwise the next key
    // gets its turn.
    showFreeCashTypeEnumerator();
  } else {
    kovo::host::LogFormat("AdColony  video ad finished for zone %s", zone.c_str());
  }
}

void AdViewController::AnalyticsAdReceived(const std::string&) { kovo::host::LogLine("Flurry ad received"); }

// Displaying is the point of no return for either list: the free-cash keys are dropped, and an
// interstitial list, if there is one, ends in state 4.
bool AdViewController::AnalyticsShouldDisplay(const std::string&, bool) {
  m_isInShowFreeCash = true;
  m_freeCashTypeEnumer.Clear();
  if (m_interstitialTypeEnumer.present) {
    m_interstitialTypeEnumer.Clear();
    setInterstitialState(4);
  }
  return true;
}

void AdViewController::AnalyticsAdDismissed(const std::string& space) {
  m_isInShowFreeCash = false;
  m_flurryCallActive = false;
  if (space == "UNIQUE_HOOK_INTERSTITIAL") setInterstitialState(0);
  // The reward is asked for two seconds after the ad closes, when Update finds the timer due and
  // calls checkForFlurryReward.
  m_flurryRewardTimer.Start(2000);
}

// ----- the in-house interstitial's reports -----

void AdViewController::VexmoorInterstitialDidFinishLoading(int type) {
  // A loaded page ends the search in the list that its type belongs to. The cinema branch sets no
  // flag, because m_isInCinema was already set when the list arrived.
  if (type == 1 || type == 2) {
    m_isInShowFreeCash = true;
    m_freeCashTypeEnumer.Clear();
  } else if (type == 3) {
    m_cinemaTypeEnumer.Clear();
  } else {
    setInterstitialState(4);
    m_interstitialTypeEnumer.Clear();
  }
}

void AdViewController::VexmoorInterstitialDidFailToLoad(int type) {
  // Continues the list that the failed type came from: free cash for 1 and 2, cinema for 3,
  // interstitials for the rest. Each enumerator reports by itself when nothing is left.
  if (type == 1 || type == 2) {
    m_isInShowFreeCash = false;
    showFreeCashTypeEnumerator();
  } else if (type == 3) {
    showCinemaTypeEnumerator();
  } else {
    setInterstitialState(2);
    showInterstitialTypeEnumerator();
  }
}

void AdViewController::VexmoorInterstitialEnded(int, bool shouldCheckReward) {
  // The type is not looked at: both flags are cleared and the interstitial state goes to idle
  // whichever page has ended.
  m_isInShowFreeCash = false;
  m_isInCinema = false;
  setInterstitialState(0);
  if (shouldCheckReward) CheckFreeCashReward("vexmoor");
}

// ----- frame -----

void AdViewController::Update() {
  kovo::host::AdNetworks& networks = kovo::host::GetAdNetworks();
  // Installed networks hear of their listener once; their reports come here for the process.
  if (networks.GetListener() != this) networks.SetListener(this);
  // Delivers the packages' waiting reports to the listener methods above, before the timers are
  // looked at. Timer work, such as the delayed set-ups and the video watchdog, then sees the state
  // those reports have left.
  networks.DeliverReports();
  if (m_tapjoyTimer.Fire()) initTapjoy();
  if (m_flurryTimer.Fire()) initFlurry();
  if (m_adColonyTimer.Fire()) initAdColony();
  if (m_flurryRewardTimer.Fire()) checkForFlurryReward();
  if (m_videoTimer.Fire()) targetMethod();
}

}  // namespace promo
