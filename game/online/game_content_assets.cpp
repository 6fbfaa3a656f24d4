/*
 * Owns the DLC asset manager and lends the content-pack manager a plain pointer to it. Create
 * builds the manager and registers it, Enable gives it the service locator address and switches it
 * on, Update drives it, and Destroy withdraws the pointer before freeing the object. While no
 * manager exists, Update, Enable and Destroy do nothing.
 */
#include "game/online/game_content_assets.h"

#include <cstdio>

#include "game/dlc/game_dlc_manager.h"
#include "libs/brennick/dlc/asset_mgr.h"
#include "host/host_log.h"

namespace kovo::online {

GameContentAssets::GameContentAssets(std::function<int64_t()> clockMs) : clockMs_(std::move(clockMs)) {}

GameContentAssets::~GameContentAssets() { Destroy(); }

void GameContentAssets::Create(const AssetManagerSettings& settings) {
  // A repeated Create keeps the running manager and ignores the new settings; they take effect
  // only after Destroy.
  if (assets_ != nullptr) return;
  const brennick::dlc::BrennickInstallerPerformanceSettings performance(settings.performanceMode);
  brennick::dlc::AssetMgrSettings made;
  made.contentFolder = settings.contentFolder;
  made.platform = settings.platform;
  made.gameVersion = settings.version;
  made.contentProfile = settings.contentProfile;
  made.value = settings.value;
  made.performance = performance;
  made.clientId = settings.clientId;
  for (int i = 0; i < 4; ++i) made.timesMs[i] = settings.timesMs[i];
  assets_ = std::make_unique<brennick::dlc::AssetMgr>(made, std::make_unique<brennick::dlc::Downloaders>(), clockMs_);
  dlc::GameDLCManager::GetInstance().SetAssetManager(assets_.get());
  kovo::host::LogDebug("online: the DLC asset manager reads the content index of the pack source");
}

void GameContentAssets::Update() {
  if (assets_ != nullptr) assets_->Update();
}

void GameContentAssets::Enable(const std::string& locatorUrl) {
  if (assets_ == nullptr) return;
  assets_->SetServiceLocatorUrl(locatorUrl);
  assets_->SetEnabled(true);
}

void GameContentAssets::Destroy() {
  if (assets_ == nullptr) return;
  dlc::GameDLCManager* packs = dlc::GameDLCManager::Find();
  // Withdrawn only while the registered pointer is still this one, so another asset manager
  // installed meanwhile stays registered.
  if (packs != nullptr && packs->GetAssetManager() == assets_.get()) packs->SetAssetManager(nullptr);
  assets_.reset();
}

}  // namespace kovo::online
