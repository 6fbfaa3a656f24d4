#include "game/tracking/game_tracking_setup.h"

#include <cstdlib>

#include "engine/core/log.h"
#include "game/tracking/game_tracking_manager.h"
#include "libs/zkotv3/src/tracking_endpoint.h"
#include "libs/zkotv3/src/tracking_manager.h"

namespace kovo::tracking {
namespace {

TrackingGameData* g_gameData = nullptr;
bool g_started = false;
bool g_stopped = false;

}  // namespace

void InstallGameData(TrackingGameData* data) { g_gameData = data; }

void StartGameTracking(const SettingReader& setting, const std::string& documentsFolder) {
  if (g_started) return;
  g_started = true;
  zkotv3::Settings settings;
  settings.documentsFolder = documentsFolder;
  const std::string url = setting("tracking_url");
  zkotv3::TrackingEndpoint endpoint;
  // The tracking server is outside this machine: without the setting there is none until the
  // online client names one, and the events wait in their queue files.
  settings.defaultTrackingHost.clear();
  if (!url.empty()) {
    if (zkotv3::ParseTrackingUrl(url, endpoint)) {
      settings.defaultTrackingScheme = endpoint.scheme;
      settings.defaultTrackingHost = endpoint.host;
      settings.defaultTrackingPort = endpoint.port;
    } else {
      log::Print("GameTrackingManager: the tracking_url setting \"%s\" is not a URL; there is no tracking server\n",
                 url.c_str());
    }
  }
  settings.caFile = setting("tracking_ca_file");
  const std::string address = setting("server_address");
  if (!address.empty()) settings.inspectionAddress = address;
  zkotv3::TrackingManager::Configure(settings);

  static LibraryEventSink sink;
  static SystemTrackingClock clock;
  GameTrackingManager& manager = GameTrackingManager::GetInstance();
  manager.SetLinks(g_gameData, &sink, &clock);
  manager.Configure(documentsFolder, setting("tracking_certificate_key"));
  manager.Init();
  // A process that ends without the game's termination (a test's game, an exit on error) stops the
  // library before the event pools it holds events of are destroyed: registered after them, this
  // runs first.
  std::atexit(StopGameTracking);
}

void StopGameTracking() {
  if (!g_started || g_stopped) return;
  g_stopped = true;
  zkotv3::TrackingManager::Shutdown();
}

}  // namespace kovo::tracking
