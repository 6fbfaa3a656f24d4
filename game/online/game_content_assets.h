#pragma once

// The DLC asset manager's online side as the game runs it: the asset manager over the
// content-pack manager's pack source, installed in the content-pack manager (its observer, whose
// enable flag and content version it answers) from its creation to its destruction.

#include <functional>
#include <memory>

#include "game/online/online_links.h"

namespace brennick::dlc {
class AssetMgr;
}

namespace kovo::online {

class GameContentAssets : public ContentAssetsLink {
 public:
  // The clock gives monotonic milliseconds (null: the steady clock).
  explicit GameContentAssets(std::function<int64_t()> clockMs = nullptr);
  ~GameContentAssets() override;

  void Create(const AssetManagerSettings& settings) override;
  void Update() override;
  void Enable(const std::string& locatorUrl) override;
  void Destroy() override;

  brennick::dlc::AssetMgr* GetAssetManager() const { return assets_.get(); }

 private:
  std::function<int64_t()> clockMs_;
  std::unique_ptr<brennick::dlc::AssetMgr> assets_;
};

}  // namespace kovo::online
