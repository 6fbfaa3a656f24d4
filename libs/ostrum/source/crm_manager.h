#pragma once

#include <json/json.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "libs/ostrum/source/crm_action.h"
#include "libs/ostrum/source/crm_fatigue_group.h"
#include "libs/ostrum/source/documents_folder_provider.h"
#include "libs/ostrum/source/event_dispatcher.h"

// The campaign manager: reads the campaigns and fatigue groups of the remote configuration,
// chooses campaigns at the game's pointcuts, executes them as action events for the game, shows
// and downloads their pop-ups, reports tracking events and keeps the impression history in
// "CRMActionData.dat" across restarts. One recursive mutex guards it: the configuration worker
// applies configurations while the game thread triggers and executes, and listeners call back.
namespace ostrum {

// The pop-up library as the manager reaches it (the library lies above this one).
class CrmPopupLibrary {
 public:
  virtual ~CrmPopupLibrary() = default;
  virtual bool IsShowingPopUp() = 0;
  // Whether the id's files are present.
  virtual bool IsPopUpReady(const std::string& id) = 0;
  // 0 when shown.
  virtual int32_t ShowPopUp(const std::string& id, const Json::Value& data) = 0;
  virtual void DownloadPopUp(const std::string& id) = 0;
};

// One typed value of a tracking event.
struct CrmTrackingValue {
  bool isText = false;
  int32_t number = 0;
  std::string text;
};

// The tracking library as the manager reaches it.
class CrmTracking {
 public:
  virtual ~CrmTracking() = default;
  virtual void AddEvent(int32_t number, const std::vector<CrmTrackingValue>& values) = 0;
  virtual void QueueLog(const std::string& category, const std::string& text) = 0;
};

class CrmManager : public OstrumSimpleEventDispatcher<Json::Value> {
 public:
  static constexpr const char* kActionDataName = "CRMActionData.dat";
  static constexpr const char* kPopupListName = "CRMPopup.dat";
  // The pointcuts the game reports and their arguments' names.
  static const char* const kPointcutDefinitions;

  using Clock = int64_t (*)();

  // The links are not owned. Without links (the game links its pop-up library and tracking
  // manager when its configuration service is made) no pop-up is on screen or ready and tracking
  // goes nowhere.
  explicit CrmManager(CrmPopupLibrary* popups = nullptr, CrmTracking* tracking = nullptr);
  ~CrmManager() override;

  static CrmManager* GetInstance();

  int32_t Initialize(const std::string& text);
  void Shutdown();
  bool IsInitialized();

  int32_t TriggerPointCut(const std::string& name, int64_t time, const Json::Value& arguments);
  void ExecutePendingActions();
  int32_t ValidatePointcutArguments(const std::string& name, const Json::Value& arguments);
  int32_t Save();
  int32_t OnResume();

  int32_t DownloadPopups(const std::vector<std::string>& ids);
  int32_t DownloadTaggedPopups(const std::string& ids);
  bool IsPopupReady(const Json::Value& data);
  int32_t ShowPopup(const Json::Value& data);
  int32_t ShowNonGamePopup(const Json::Value&) { return 0; }
  int32_t ShowThirdPartyAd(const Json::Value& data);
  void OnPopupClick(const char* text);
  int32_t RequestPopupShow(const Json::Value& data);
  bool IsPopupAvailable(const std::string& id);
  bool IsPopupOnScreen();

  void LogDiagnostic(const Json::Value& value, const std::string& name);
  int32_t ParseCampaigns(const Json::Value& list);
  int32_t LoadFatigueGroups(const Json::Value& list);
  int32_t LoadPointcutDefinitions();
  int32_t SaveActionData();
  int32_t LoadActionData();
  void SavePopupList();
  void ClearActions();

  // The listeners: on every campaign's events 6 to 12, and on the manager's own event 12.
  static int OnActionEvent(int32_t id, void* userData, int success, const Json::Value& data);
  static int TrackEvent(void* userData, int success, const Json::Value& request);

  // The device time in whole seconds.
  uint32_t DeviceNow();
  std::mt19937& Generator() { return generator_; }
  bool IsConnected() const { return connected_; }

  // Tests and wiring.
  void SetLinks(CrmPopupLibrary* popups, CrmTracking* tracking);
  void SetClock(Clock clock);
  void SetGeneratorSeed(uint32_t seed);
  // Null: the Documents folder again.
  void SetFileAccess(DocumentsFileHelper* fileAccess);
  std::vector<std::shared_ptr<CrmAction>> GetActions();
  std::vector<std::string> GetPopupIds();
  std::string GetTagsText();
  std::string GetCurrentPopupId();
  std::string GetCurrentPointcutId();
  std::shared_ptr<CrmFatigueGroup> GetFatigueGroup(const std::string& name);

 private:
  int32_t WriteFile(const std::string& name, const std::string& text);
  template <int32_t Id>
  static int OnActionEventOf(void* userData, int success, const Json::Value& data);
  void RegisterActionListeners(CrmAction& action);

  std::recursive_mutex mutex_;
  std::string tagsText_;
  std::string lastTagsReported_;
  std::string currentPointcutId_;
  std::string currentPopupId_;
  Json::Value pointcutDefinitions_;
  std::vector<std::shared_ptr<CrmAction>> actions_;
  std::vector<std::string> popupIds_;
  std::vector<std::string> savedPopupIds_;
  std::map<std::string, std::shared_ptr<CrmFatigueGroup>> fatigueGroups_;
  bool connected_ = true;
  bool initialized_ = false;
  // What the manager answers while the game has linked nothing.
  class Unlinked : public CrmPopupLibrary, public CrmTracking {
   public:
    bool IsShowingPopUp() override { return false; }
    bool IsPopUpReady(const std::string&) override { return false; }
    int32_t ShowPopUp(const std::string&, const Json::Value&) override { return kCrmPopupNotAvailable; }
    void DownloadPopUp(const std::string&) override {}
    void AddEvent(int32_t, const std::vector<CrmTrackingValue>&) override {}
    void QueueLog(const std::string&, const std::string&) override {}
  };
  Unlinked noServices_;
  CrmPopupLibrary* popups_;
  CrmTracking* tracking_;
  DocumentsFileHelper ownFileAccess_;
  DocumentsFileHelper* fileAccess_ = &ownFileAccess_;
  Clock clock_ = nullptr;
  std::mt19937 generator_;
};

}  // namespace ostrum
