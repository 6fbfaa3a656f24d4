/*
 * Builds, updates and tears down one process-wide options instance on behalf of the Game. Starting
 * reads the settings, creates the asset service and then the options object over it, fills in
 * device specs, switches, effects and an optional tuning server, and sets the start flag last. The
 * update, pause and resume calls forward to that instance and do nothing while it is absent. The
 * assertion handler is kept apart in an atomic, so it can be installed before or after the
 * instance exists.
 */
#include "game/app/game_options_glue.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "engine/core/log.h"
#include "engine/core/net.h"
#include "game/app/game.h"
#include "libs/gameoptions/asset_service.h"
#include "libs/gameoptions/file_manager.h"
#include "libs/gameoptions/game_options.h"
#include "libs/gameoptions/live_tuning_server.h"
#include "libs/ostrum/source/ostrum.h"
#include "host/system_info.h"

namespace {

// Declared before gOptions, which is given a raw pointer to it: statics go in reverse order, so
// the options object is destroyed first.
std::unique_ptr<gameoptions::OstrumAssetService> gAssets;
std::unique_ptr<gameoptions::CGameOptions> gOptions;

std::atomic<kovo::AssertHandler> gEngineAssertHandler{nullptr};

// The device options hand the result flag by reference, the engine's handler by pointer.
int ForwardAssert(int& result, const char* expression, const char* message, const char* file, int line) {
  // Loaded once, so the null test and the call use the same handler even if another thread stores
  // a new one in between.
  const kovo::AssertHandler handler = gEngineAssertHandler.load();
  if (handler == nullptr) return gameoptions::DefaultAssertHandler(result, expression, message, file, line);
  return handler(&result, expression, message, file, line);
}

std::string Setting(Game& game, const char* key) { return game.GetSetting(kovo::String(key)).c_str(); }

bool SettingOn(Game& game, const char* key) {
  // The comparison is exact: "0", "false" and an empty value are off, while other text such as
  // "no" or "False" counts as on.
  const std::string value = Setting(game, key);
  return !value.empty() && value != "0" && value != "false";
}

std::string Folder(const char* base, const char* name) {
  // The name is appended without a separator, so base has to end in one; a null base gives
  // "./gameoptions".
  std::string folder = std::string(base != nullptr ? base : "./") + name;
  std::error_code error;
  // The error_code overload reports a failure without throwing; the path is returned either way.
  std::filesystem::create_directories(folder, error);
  return folder;
}

}  // namespace

void InstallEngineAssertHandler(kovo::AssertHandler handler) {
  // Stored before the forwarder is installed, so that ForwardAssert finds the handler from its
  // first call.
  gEngineAssertHandler.store(handler);
  gameoptions::SetAssertHandler(handler != nullptr ? &ForwardAssert : nullptr);
}

void StartGameOptions(Game& game) {
  if (gOptions != nullptr || !SettingOn(game, "game_options")) return;
  using namespace gameoptions;
  gAssets = std::make_unique<OstrumAssetService>();
  const std::string dataFolder = Folder(kovo::platform::GetDocumentsPath(), "gameoptions");
  const std::string debugFolder = Folder(kovo::platform::GetCachesPath(), "gameoptions");
  gOptions = std::make_unique<CGameOptions>(dataFolder, debugFolder, gAssets.get());

  DeviceSpecs& specs = gOptions->Specs();
  FillDeviceSpecs(specs, static_cast<int32_t>(game.GetScreenWidth()), static_cast<int32_t>(game.GetScreenHeight()));
  // Without an initialized client the two identifiers are not written here.
  if (ostrum::Ostrum::IsInitialized() == 1) {
    ostrum::Ostrum* client = ostrum::Ostrum::GetInstance();
    specs[spec::kDeviceId] = TextSpec(client->GetDeviceIdentifier());
    specs[spec::kClientId] = TextSpec(client->GetClientId());
  }

  CDebugReporter& reporter = gOptions->GetDebugReporter();
  CContentProvider& switches = reporter.Switches();
  switches.SetBool(keys::kEnableRealtimeServer, SettingOn(game, "enable_realtime_server"));
  switches.SetBool(keys::kEnableDataTracking, SettingOn(game, "enable_data_tracking"));
  switches.SetBool(keys::kHaveDebugJson, SettingOn(game, "have_debug_json"));
  const std::string reportUrl = Setting(game, "game_options_report_url");
  if (!reportUrl.empty()) reporter.SetReportBaseUrl(reportUrl);

  std::istringstream effects(Setting(game, "game_options_effects"));
  std::string effect;
  // Splits at commas: "a,,b" gives "a", "" and "b", and the empty piece is skipped.
  while (std::getline(effects, effect, ',')) {
    if (!effect.empty()) gOptions->GetEffects().AddEffect(effect);
  }
  gOptions->SetFpsTracker(std::make_unique<CFpsTracker>());

  if (switches.GetBool(keys::kEnableRealtimeServer, false)) {
    const std::string address = Setting(game, "server_address");
    const int port = game.GetSettingInt(kovo::String("game_options_port"), LiveTuningServer::kDefaultPort);
    // A negative port becomes 0, since the cast alone would wrap it to a huge unsigned number.
    auto server = std::make_unique<LiveTuningServer>(static_cast<uint32_t>(port < 0 ? 0 : port),
                                                     address.empty() ? kovo::net::kLoopbackAddress : address.c_str());
    if (server->GetState() == LiveTuningServer::kStateIdle) {
      kovo::log::Print("game options: live tuning port listening on %s:%u",
                       address.empty() ? kovo::net::kLoopbackAddress : address.c_str(), server->GetBoundPort());
    } else {
      kovo::log::Print("game options: the live tuning port could not listen (status %d)", server->GetStatus());
    }
    // Handed over whether or not it listens. The logging comes first because the move leaves the
    // local pointer null.
    reporter.SetServer(std::move(server));
  }
  kovo::log::Print("game options: created with the data folder %s", dataFolder.c_str());
  gOptions->SetStartFlag(true);
}

void UpdateGameOptions() {
  if (gOptions != nullptr) gOptions->Update();
}

void StopGameOptions() {
  // The options object goes first because it was given a raw pointer to the service. Resetting a
  // null pointer does nothing, so a stop without a start, or a second stop, is harmless.
  gOptions.reset();
  gAssets.reset();
}

void PauseGameOptions() {
  if (gOptions != nullptr) gOptions->OnEnterBackground();
}

void ResumeGameOptions() {
  if (gOptions != nullptr) gOptions->OnEnterForeground();
}

gameoptions::CGameOptions* GetGameOptions() { return gOptions.get(); }
