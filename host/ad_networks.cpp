/*
 * Gives two implementations of the ad packages and picks which one callers get. The Linux one
 * turns requests that cannot be met into failure reports, which wait in the base class's queue
 * until DeliverReports passes them to the listener; its pre-roll operations answer at once through
 * their return value and error text. The scripted one notes each call as a line of text and takes
 * its pre-roll answers from public strings. GetAdNetworks returns the installed object, or a
 * shared Linux one when none is installed.
 */
#include "host/ad_networks.h"

#include <cstdio>

namespace kovo::host {
namespace {

AdNetworks* g_networks = nullptr;

constexpr char kNoPackage[] = "no ad package on this platform";

// %g drops trailing zeros, so 320 and 50 give "320x50" and 0.5 stays "0.5".
std::string Size(float width, float height) {
  char text[48];
  std::snprintf(text, sizeof text, "%gx%g", width, height);
  return text;
}

}  // namespace

void AdNetworks::DeliverReports() {
  if (m_queued.empty()) return;
  std::vector<std::function<void(AdNetworkListener&)>> reports;
  // The queue is emptied before any report runs, so a report that makes the listener post another
  // adds it to m_queued for the next call and does not disturb this loop.
  reports.swap(m_queued);
  for (auto& report : reports) {
    // Checked for each report, since an earlier one may have changed the listener; with none set,
    // the report is dropped.
    if (m_listener != nullptr) report(*m_listener);
  }
}

void LinuxAdNetworks::CreateSystemBanner(float, float) {
  Post([](AdNetworkListener& listener) { listener.SystemBannerFailed(); });
}

void LinuxAdNetworks::RequestDisplayAd() {
  Post([](AdNetworkListener& listener) { listener.DisplayAdFailed(kNoPackage); });
}

void LinuxAdNetworks::RequestFullScreenAd(const std::string&) {
  Post([](AdNetworkListener& listener) { listener.FullScreenAdError(); });
}

void LinuxAdNetworks::ShowOfferWall() {
  Post([](AdNetworkListener& listener) { listener.OfferWallRequestFailed(); });
}

void LinuxAdNetworks::PlayRewardedVideo(const std::string& zoneId) {
  // The zone is captured by value because the report runs after this call has returned, when the
  // caller's string may be gone.
  Post([zoneId](AdNetworkListener& listener) { listener.RewardedVideoFinished(false, zoneId); });
}

void LinuxAdNetworks::StartInterstitialSession(const std::string&, const std::string&) {
  Post([](AdNetworkListener& listener) { listener.InterstitialFailedToLoad("Default"); });
}

void LinuxAdNetworks::ShowInterstitial() {
  Post([](AdNetworkListener& listener) { listener.InterstitialFailedToLoad("Default"); });
}

// The answer does not go through the queue; error is written unconditionally here and in the other
// pre-roll operations, so it must not be null.
bool LinuxAdNetworks::CreatePreRollPlayer(const std::string&, const std::string&, float, std::string* error) {
  *error = kNoPackage;
  return false;
}

bool LinuxAdNetworks::PreparePreRollAd(int, std::string* error) {
  *error = kNoPackage;
  return false;
}

bool LinuxAdNetworks::ShowPreRollAd(int, std::string* error) {
  *error = kNoPackage;
  return false;
}

void ScriptedAdNetworks::CreateSystemBanner(float width, float height) {
  m_calls.push_back("CreateSystemBanner " + Size(width, height));
}

void ScriptedAdNetworks::ConnectOfferWall(const std::string& appId, const std::string& secret,
                                          const std::string& userId, int videoCacheCount) {
  // The secret is recorded only by its length.
  m_calls.push_back("ConnectOfferWall " + appId + " secret:" + std::to_string(secret.size()) + " " + userId + " " +
                    std::to_string(videoCacheCount));
}

void ScriptedAdNetworks::ConfigureRewardedVideo(const std::string& appId, const std::string& zoneId,
                                                const std::string& customId) {
  m_calls.push_back("ConfigureRewardedVideo " + appId + " " + zoneId + " " + customId);
}

void ScriptedAdNetworks::StartInterstitialSession(const std::string& appId, const std::string& signature) {
  // As with the offer wall's secret, only the length is kept: an eight-character signature reads
  // "signature:8".
  m_calls.push_back("StartInterstitialSession " + appId + " signature:" + std::to_string(signature.size()));
}

bool ScriptedAdNetworks::CreatePreRollPlayer(const std::string& adServer, const std::string& domainId,
                                             float storageSize, std::string* error) {
  // The single storage size goes through the two-value formatter, so 5 is recorded as "5x5".
  m_calls.push_back("CreatePreRollPlayer " + adServer + " " + domainId + " " + Size(storageSize, storageSize));
  *error = preRollCreateError;
  return preRollCreateError.empty();
}

bool ScriptedAdNetworks::PreparePreRollAd(int slot, std::string* error) {
  m_calls.push_back("PreparePreRollAd " + std::to_string(slot));
  *error = preRollPrepareError;
  return preRollPrepareError.empty();
}

bool ScriptedAdNetworks::ShowPreRollAd(int slot, std::string* error) {
  m_calls.push_back("ShowPreRollAd " + std::to_string(slot));
  *error = preRollShowError;
  return preRollShowError.empty();
}

// Only the pointer changes: a listener or queued reports held by the previous object stay with it.
void SetAdNetworks(AdNetworks* networks) { g_networks = networks; }

AdNetworks& GetAdNetworks() {
  static LinuxAdNetworks platform;
  return g_networks != nullptr ? *g_networks : platform;
}

}  // namespace kovo::host
