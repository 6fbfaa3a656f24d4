#pragma once

// The game's side of event tracking: launches the tracking library with the embedded schema,
// keeps "tracking.json" and the crash-safe snapshot files in the documents folder, follows the
// menu screens and the loading timers, and turns game facts into schema events. One per process,
// main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/tracking/tracking_links.h"
#include "libs/zkwebtools/json.h"

namespace kovo::tracking {

// A store item as the offline store describes it.
struct StoreItemInfo {
  std::string name;
  std::string category;
  float quantity = 0;
  float replacedQuantity = 0;
  std::string currency;
  float price = 0;
  float replacedPrice = 0;
  std::string originalId;
  std::string countryCode;
};

// A finished store transaction; the receipt is empty when the transaction holds none.
struct StoreTransactionInfo {
  std::string id;
  std::string receipt;
};

// A time-limited event: its id text and its name.
struct TimeLimitedEventInfo {
  std::string id;
  std::string name;
};

// What a time-limited event granted.
struct RewardTrackingInfo {
  int32_t hardCurrencyEarned = 0;
  int32_t itemAmount = 0;
  int32_t itemCategoryCode = 0;
  int32_t itemNameCode = 0;
  std::string leaderboardId = "0";
  int32_t softCurrencyEarned = 0;
  int32_t rank = 0;
  int32_t threshold = 0;
  int32_t xpEarned = 0;
};

// A gang of the clan layer.
struct GangInfo {
  std::string id;
  std::string name;
  int32_t memberCount = 0;
};

// The mission entry fees.
struct MissionFees {
  std::string missionId;
  int32_t missionLevel = 1;
  float energy = 0;
  float coins = 0;
  float cash = 0;
};

class GameTrackingManager {
 public:
  // The game's numeric identifier and version handed to the library.
  static constexpr unsigned kNki = 86042;
  // The push type of a launch from a remote notification that carries a promotion.
  static constexpr int32_t kPushWithPromotion = 52229;
  static constexpr const char* kGameVersion = "1.0.2a";
  static constexpr const char* kStateFile = "tracking.json";
  static constexpr const char* kMissionSnapshot = "tracking_smp.json";
  static constexpr const char* kRaceSnapshot = "tracking_smp_hr.json";
  static constexpr const char* kPreRaceSnapshot = "tracking_smp_hr_pr.json";
  static constexpr const char* kTutorialSnapshot = "tracking_ti.json";

  static GameTrackingManager& GetInstance();

  // What the game answers, where events go, which clock measures (not owned). Null links keep the
  // current ones; without any the manager reads nothing and sends nothing.
  void SetLinks(TrackingGameData* data, TrackingEventSink* sink, TrackingClock* clock);
  // Where the state lives and the store-certificate key (32 hexadecimal digits; empty: no
  // certificate is made).
  void Configure(const std::string& documentsFolder, const std::string& certificateKey);
  TrackingGameData* GetData() const { return data_; }
  // Back to a new manager's state (tests; a new process).
  void Reset();

  void Init();
  void Update();
  void OnPause();
  void OnResume();

  // --- Persisted JSON (file names are plain names inside the documents folder) ---
  bool LoadJsonData(const char* fileName, Json::Value& out);
  bool SaveJsonData(const char* fileName, const Json::Value& value);
  // A plain name: no "/", "\\", "..", NUL or control byte, 1 to 255 bytes. Callers holding a name
  // with its length (the menus' texts) check it whole before passing it on.
  static bool IsAcceptedFileName(std::string_view name);
  int32_t GetSessionId() const;
  bool IsFirstSession() const { return GetSessionId() == 1; }
  // Replays a stored event; false (the event dropped) when it does not fit the schema.
  bool SendStoredEvent(const Json::Value& array);
  // Hands an event another library built (the campaign manager's reports) to the sink.
  void SendEvent(const std::shared_ptr<zkotv3::EventParams>& event);
  const Json::Value& GetState() const { return state_; }

  // --- Screens and menu sections ---
  void OnVisitScreen(int32_t screenId);
  void TrackVisitScreen();
  void ReturnToPreviousScreen();
  void RememberIAPClickLocation();
  void OnEnterSection(int32_t section);
  void OnExitSection(int32_t section);
  void OnEnterMissionSection(const std::string& name);
  void OnExitMissionSection(const std::string& name);
  void OnFacebookShare(int32_t location);
  void OnVexmoorConnect(int32_t section);
  int32_t GetCurrentScreen() const { return currentScreen_; }
  int32_t GetPreviousScreen() const { return previousScreen_; }
  void ArmWelcomeScreen();
  void DisarmWelcomeScreen();
  // The armed welcome screen has been seen on screen (its visit reported).
  bool IsWelcomeScreenReported() const { return welcomeScreenReported_; }

  // --- Social sign-in hooks ---
  void OnFacebookLoginChanged(bool signedIn);
  void OnGameCenterLoginChanged(bool signedIn);
  void OnSocialRequestFinished(bool success);

  // --- Queries ---
  int32_t GetPushType(bool isLaunch);
  const char* GetMacAddressText();
  int32_t GetPurchaseCount() const { return purchaseCount_; }
  void SetPurchaseCount(int32_t count) { purchaseCount_ = count; }

  // --- Launch, loading and screens ---
  void TrackLaunch(bool isLaunch);
  void TrackLoadingTime(int32_t id, bool isStart, int32_t value = 0);
  void TrackPeripheral(bool connected, const std::string& name, int32_t number);

  // --- Missions, tutorial and progress ---
  void TrackMissionPlayed(int32_t resultParam, Json::Value* out = nullptr);
  void SaveMissionSnapshot();
  void SavePreRaceSnapshot();
  void BuildPreRaceSnapshot(int32_t resultParam, Json::Value* out);
  void TrackTutorial(int32_t action, Json::Value* out = nullptr);
  void TrackProgression();
  void TrackAchievement(int32_t achievementId);
  void TrackLeagueChange(int32_t delta);

  // --- Economy ---
  void TrackStoreItemSpent(const StoreItemInfo& item);
  void TrackSkipSpent(const StoreItemInfo& item, int32_t itemNumber, const std::string& carName, int32_t upgradeKind,
                      int32_t level);
  void TrackMissionEntryCost(const MissionFees& fees);
  void TrackCostSpent(const std::vector<std::pair<std::string, std::string>>& cost);
  void TrackIAPClick(const std::string& itemId, int32_t result, uint32_t reason);
  void TrackIAPPurchased(const StoreItemInfo& item, const StoreTransactionInfo& transaction);
  void TrackMessageReward(int32_t xp, int32_t coins, int32_t cash, int32_t kind, const std::string& carName,
                          const std::string& credential, bool reasonFlag, const std::string& itemName,
                          int32_t itemAmount, bool noInventory);
  void TrackInventoryStatus();
  void TrackDefaultResources();
  void TrackGetFreeCash(int32_t amount, int32_t provider);
  void TrackOutOfResources();
  // The receipt enciphered under the configured key and Base64-encoded; "0" without a key or
  // when enciphering fails.
  std::string EncodeStoreCertificate(const std::string& receipt) const;

  // --- Social, time-limited events and the rest ---
  void TrackSocialConnect(bool connected, int32_t networkCode);
  void TrackFederationConnect(bool ok);
  void TrackInvites(const std::vector<std::string>& ids, int32_t networkCode);
  void TrackShare(int32_t location, int32_t type, int32_t networkCode);
  void TrackFriendInteraction(int32_t action);
  void TrackFriendListChange();
  void TrackGangInteraction(int32_t action, const GangInfo& gang, int32_t hardEarned, int32_t softEarned);
  void TrackGroupActivity(int32_t action, const std::string& groupId);
  void TrackBan(int32_t action, int32_t banType);
  void TrackNicknameChange();
  void TrackSaveRestore(bool ok, const std::string& credential);
  void TrackProgressionChanged(const std::string& keptCredential);
  void TrackRateGame(int32_t option);
  void TrackVexmoorConnect(int32_t section);
  void TrackTimeLimitedEventAction(int32_t action, const TimeLimitedEventInfo* event, const RewardTrackingInfo* info,
                                   int32_t score, bool force);
  void TrackContentDownloaded(int32_t err, int32_t progress, int32_t state, int32_t timeSpent, bool typeFlag);
  void TrackDownloadDetail(int32_t err, const std::string& name, int32_t progress, int32_t state, int32_t timeSpent);

  // --- Parameter sources ---
  int32_t GetProgressIndex();
  std::string GetActiveNickname();
  std::string GetCredentialName();
  int32_t GetCredentialTypeCode();
  std::string GetPreferredCredentialName();
  int32_t GetPreferredCredentialTypeCode();
  int32_t GetStarsEarned();
  int32_t GetTutorialProgressCode();

  // --- Value codes (tracking_codes.cpp) ---
  static bool EqualsIgnoringAsciiCase(std::string_view left, std::string_view right);
  static int32_t GetCredentialTypeCodeOf(int32_t accountType);
  static int32_t GetCurrencyCode(std::string_view currency);
  static int32_t GetCarCode(std::string_view carName);
  static int32_t GetItemCode(std::string_view name, std::string_view category);
  static int32_t GetItemCategoryCode(std::string_view name, std::string_view category);
  static int32_t GetItemLevel(std::string_view name, std::string_view category);
  static int32_t GetItemSubCategoryCode(std::string_view name, std::string_view category);
  static int32_t GetSpendActionCode(std::string_view category);
  static int32_t GetMissionTypeCode(bool hasChain, int32_t dailyMarker, std::string_view chainName);
  // The position of a mission in its chain: first is the chain's first mission, next follows a
  // link ("" at the end).
  static int32_t GetMissionLevel(const std::string& mission, const std::string& first,
                                 const std::function<std::string(const std::string&)>& next);
  static int32_t GetTimeLimitedEventTypeCode(const TimeLimitedEventInfo* event);
  static int32_t GetAdNetworkCode(std::string_view provider);
  static int32_t GetLanguageCode(int32_t languageIndex);

 private:
  // A loading-time measurement on the steady clock.
  struct LoadingTimer {
    double start = 0;
    double accumulated = 0;
  };

  // A built event: its id and values, handed to the sink (or appended to a stored form).
  class EventBuilder;

  void Send(const EventBuilder& event);
  bool SaveState();
  std::string DocumentPath(const char* fileName) const;
  void RemoveDocument(const char* fileName);
  void SendCurrencySpent(int32_t currency, int32_t categ, int32_t level, int32_t name, int64_t number,
                         int32_t numberDiscount, int32_t subCategory, int64_t price, int32_t priceDiscount,
                         int32_t spendAction);
  void LogSection(bool enter, const std::string& section);
  void OnSection(bool enter, int32_t section);

  TrackingGameData* data_ = nullptr;
  TrackingEventSink* sink_ = nullptr;
  TrackingClock* clock_ = nullptr;
  std::string documentsFolder_;
  std::string certificateKey_;

  Json::Value state_;
  std::map<int32_t, LoadingTimer> loadingTimers_;
  int32_t currentScreen_ = 0;
  int32_t previousScreen_ = 0;
  bool externalScreenReported_ = false;
  int32_t purchaseCount_ = 0;
  bool facebookConnectPending_ = false;
  bool gameCenterConnectPending_ = false;
  bool firstLaunchTiming_ = false;
  bool welcomeScreenArmed_ = false;
  bool welcomeScreenReported_ = false;
  // Process-wide values of the builders.
  int64_t pendingEnergy_ = 0;
  bool friendListSent_ = false;
  std::string activeNickname_ = "0";
  std::string macAddress_;
};

}  // namespace kovo::tracking
