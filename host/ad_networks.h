#pragma once

// The ad network packages (offer wall, rewarded video, interstitial network, pre-roll video,
// analytics) and the system banner service, as the ad controller uses them: exactly their
// operations and their reports. None exists on this platform: LinuxAdNetworks reports every
// create, load or show as failed on the next frame, so every provider list moves on and ends.
// ScriptedAdNetworks records each operation and lets a test raise any report.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kovo::host {

// The reports of the packages; the ad controller implements them.
class AdNetworkListener {
 public:
  virtual ~AdNetworkListener() = default;
  // System banner service.
  virtual void SystemBannerLoaded() = 0;
  virtual void SystemBannerFailed() = 0;
  virtual bool SystemBannerActionShouldBegin() = 0;
  virtual void SystemBannerActionFinished() = 0;
  // Offer wall: display ad, full-screen ad, the wall itself.
  virtual void DisplayAdReceived(float width, float height) = 0;
  virtual void DisplayAdFailed(const std::string& message) = 0;
  virtual void FullScreenAdLoaded() = 0;
  virtual void FullScreenAdError() = 0;
  virtual void OfferWallClosed() = 0;
  virtual void OfferWallRequestFailed() = 0;
  // Interstitial network.
  virtual void InterstitialFailedToLoad(const std::string& location) = 0;
  virtual void InterstitialCached(const std::string& location) = 0;
  virtual bool InterstitialShouldDisplay(const std::string& location) = 0;
  virtual void InterstitialDismissed(const std::string& location) = 0;
  // Pre-roll player.
  virtual void PreRollAdReady(bool assetsCached) = 0;
  virtual void PreRollAdCompleted() = 0;
  virtual void PreRollAdExpired() = 0;
  // Rewarded video.
  virtual void RewardedVideoReward(bool success, const std::string& currency, int amount, const std::string& zone) = 0;
  virtual void RewardedVideoStarted(const std::string& zone) = 0;
  virtual void RewardedVideoFinished(bool shown, const std::string& zone) = 0;
  // Analytics network.
  virtual void AnalyticsAdReceived(const std::string& space) = 0;
  virtual bool AnalyticsShouldDisplay(const std::string& space, bool interstitial) = 0;
  virtual void AnalyticsAdDismissed(const std::string& space) = 0;
};

class AdNetworks {
 public:
  virtual ~AdNetworks() = default;
  void SetListener(AdNetworkListener* listener) { m_listener = listener; }
  AdNetworkListener* GetListener() const { return m_listener; }

  // System banner: creates and loads a banner of the size; reports loaded or failed.
  virtual void CreateSystemBanner(float width, float height) = 0;
  virtual void RemoveSystemBanner() = 0;
  // Offer wall.
  virtual void ConnectOfferWall(const std::string& appId, const std::string& secret, const std::string& userId,
                                int videoCacheCount) = 0;
  virtual void RequestDisplayAd() = 0;
  virtual void RequestFullScreenAd(const std::string& currencyId) = 0;
  virtual void ShowFullScreenAd() = 0;
  virtual void ShowOfferWall() = 0;
  virtual void CompleteAction(const std::string& actionId) = 0;
  // Rewarded video.
  virtual void ConfigureRewardedVideo(const std::string& appId, const std::string& zoneId,
                                      const std::string& customId) = 0;
  virtual void PlayRewardedVideo(const std::string& zoneId) = 0;
  // Interstitial network: a session that caches one interstitial for the default location.
  virtual void StartInterstitialSession(const std::string& appId, const std::string& signature) = 0;
  virtual void ShowInterstitial() = 0;
  // Pre-roll player: false with the player's description of the error.
  virtual bool CreatePreRollPlayer(const std::string& adServer, const std::string& domainId, float storageSize,
                                   std::string* error) = 0;
  virtual bool PreparePreRollAd(int slot, std::string* error) = 0;
  virtual bool ShowPreRollAd(int slot, std::string* error) = 0;

  // Delivers the reports queued since the last frame (main thread, once a frame).
  void DeliverReports();

 protected:
  // Queues a report for the next DeliverReports, so that no report reaches the controller inside
  // the call that caused it.
  void Post(std::function<void(AdNetworkListener&)> report) { m_queued.push_back(std::move(report)); }
  AdNetworkListener* m_listener = nullptr;

 private:
  std::vector<std::function<void(AdNetworkListener&)>> m_queued;
};

class LinuxAdNetworks : public AdNetworks {
 public:
  void CreateSystemBanner(float width, float height) override;
  void RemoveSystemBanner() override {}
  void ConnectOfferWall(const std::string&, const std::string&, const std::string&, int) override {}
  void RequestDisplayAd() override;
  void RequestFullScreenAd(const std::string& currencyId) override;
  void ShowFullScreenAd() override {}
  void ShowOfferWall() override;
  void CompleteAction(const std::string&) override {}
  void ConfigureRewardedVideo(const std::string&, const std::string&, const std::string&) override {}
  void PlayRewardedVideo(const std::string& zoneId) override;
  void StartInterstitialSession(const std::string&, const std::string&) override;
  void ShowInterstitial() override;
  bool CreatePreRollPlayer(const std::string&, const std::string&, float, std::string* error) override;
  bool PreparePreRollAd(int, std::string* error) override;
  bool ShowPreRollAd(int, std::string* error) override;
};

// Records every operation as a line ("CreateSystemBanner 320x50", "ShowOfferWall", ...); the
// pre-roll answers are set by the test; reports are raised through Report.
class ScriptedAdNetworks : public AdNetworks {
 public:
  void CreateSystemBanner(float width, float height) override;
  void RemoveSystemBanner() override { m_calls.push_back("RemoveSystemBanner"); }
  void ConnectOfferWall(const std::string& appId, const std::string& secret, const std::string& userId,
                        int videoCacheCount) override;
  void RequestDisplayAd() override { m_calls.push_back("RequestDisplayAd"); }
  void RequestFullScreenAd(const std::string& currencyId) override {
    m_calls.push_back("RequestFullScreenAd " + currencyId);
  }
  void ShowFullScreenAd() override { m_calls.push_back("ShowFullScreenAd"); }
  void ShowOfferWall() override { m_calls.push_back("ShowOfferWall"); }
  void CompleteAction(const std::string& actionId) override { m_calls.push_back("CompleteAction " + actionId); }
  void ConfigureRewardedVideo(const std::string& appId, const std::string& zoneId,
                              const std::string& customId) override;
  void PlayRewardedVideo(const std::string& zoneId) override { m_calls.push_back("PlayRewardedVideo " + zoneId); }
  void StartInterstitialSession(const std::string& appId, const std::string& signature) override;
  void ShowInterstitial() override { m_calls.push_back("ShowInterstitial"); }
  bool CreatePreRollPlayer(const std::string& adServer, const std::string& domainId, float storageSize,
                           std::string* error) override;
  bool PreparePreRollAd(int slot, std::string* error) override;
  bool ShowPreRollAd(int slot, std::string* error) override;

  // The listener hears the report now.
  void Report(const std::function<void(AdNetworkListener&)>& report) {
    if (m_listener != nullptr) report(*m_listener);
  }
  const std::vector<std::string>& GetCalls() const { return m_calls; }
  void ClearCalls() { m_calls.clear(); }
  // Empty text: the operation succeeds; otherwise it fails with the text as the error.
  std::string preRollCreateError;
  std::string preRollPrepareError;
  std::string preRollShowError;

 private:
  std::vector<std::string> m_calls;
};

// The packages the ad controller uses (not owned; null returns to the platform's).
void SetAdNetworks(AdNetworks* networks);
AdNetworks& GetAdNetworks();

}  // namespace kovo::host
