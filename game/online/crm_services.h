#pragma once

// The online client's configuration service as the game's online manager uses it, with the CRM
// start: refreshes download one configuration on the client's worker, the campaign manager is
// started from the cached configuration there, and every answer and campaign action is handed to
// the game thread by Update. The campaign manager shows its pop-ups through the pop-up library's
// front and reports through the game's tracking manager.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/online/game_online_links.h"
#include "libs/ostrum/source/crm_manager.h"

namespace ostrum {
class Ostrum_Brisel;
}  // namespace ostrum

namespace zkotv3 {
class TrackingManager;
}  // namespace zkotv3

namespace kovo::online {

// The pop-up library's front, when one runs: without it nothing is on screen or ready, a show is
// refused and a download goes nowhere.
class CrmPopUps : public ostrum::CrmPopupLibrary {
 public:
  bool IsShowingPopUp() override;
  bool IsPopUpReady(const std::string& id) override;
  int32_t ShowPopUp(const std::string& id, const Json::Value& data) override;
  void DownloadPopUp(const std::string& id) override;
};

// The campaign manager's events through the game's tracking manager, its diagnostics as library
// log events of the tracking library.
class CrmTrackingOfGame : public ostrum::CrmTracking {
 public:
  using LibrarySource = std::function<std::shared_ptr<zkotv3::TrackingManager>()>;
  // Where the diagnostics go (null: the tracking library's instance, built on first use).
  static void SetLibrarySource(LibrarySource source);

  void AddEvent(int32_t number, const std::vector<ostrum::CrmTrackingValue>& values) override;
  void QueueLog(const std::string& category, const std::string& text) override;
};

class OstrumConfigService : public ConfigServiceLink {
 public:
  // Null: the online client's configuration API and the process's campaign manager. The manager
  // is linked to the pop-ups and tracking for the service's life.
  explicit OstrumConfigService(ostrum::Ostrum_Brisel* brisel = nullptr, ostrum::CrmManager* crm = nullptr);
  ~OstrumConfigService() override;
  OstrumConfigService(const OstrumConfigService&) = delete;
  OstrumConfigService& operator=(const OstrumConfigService&) = delete;

  void RequestRefresh(std::function<void(int32_t result)> answer) override;
  int32_t GetConfigCount() override;
  std::string GetCurrentConfigText() override;
  void StartCrm(int32_t accountType, const std::string& languageCode, const std::string& actionParameters,
                std::function<void(int32_t result, const std::string& action)> onAction,
                std::function<void()> done) override;
  void SetLanguage(const std::string& languageCode) override;
  void ApplyCachedConfig() override;
  void Update() override;

  // The default configuration record handed to the start-up: "{}" enciphered with the record key,
  // or its plain bytes while no key is set (the start-up then reports that it does not decipher).
  static std::vector<unsigned char> DefaultConfigRecord();

  // What the worker hands over; shared with the calls in flight, which may outlive the service.
  struct Handover;

 private:
  ostrum::Ostrum_Brisel& Brisel();

  ostrum::Ostrum_Brisel* brisel_;
  ostrum::CrmManager* crm_;
  std::shared_ptr<Handover> handover_;
  std::vector<unsigned char> defaultConfig_;
  CrmPopUps popups_;
  CrmTrackingOfGame tracking_;
};

}  // namespace kovo::online
