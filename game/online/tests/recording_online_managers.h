/*
 * Both doubles turn calls into text lines and do no work, so a test checks what was asked, with
 * which arguments and in which order. Each object keeps its own list, so the order between a
 * managers link and a content assets link is not recorded.
 */
#pragma once

// The online manager's managers link for tests of the manager itself: it records what it is asked,
// one line per call.

#include <string>
#include <vector>

#include "game/online/online_links.h"

namespace kovo::online {

class RecordingOnlineManagers : public OnlineManagersLink {
 public:
  void CreateStoreGlue() override { calls.push_back("create store glue"); }
  void UpdateStoreGlue() override { calls.push_back("update store glue"); }
  void CreateManagers(const std::vector<std::string>& identityFields,
                      const std::vector<std::string>& friendsFields) override {
    // Identity fields come first, then friends fields, in the same brackets: {a} and {b} give
    // "create managers [a] [b]", the same line as {a, b} and {}.
    std::string line = "create managers";
    for (const std::string& field : identityFields) line += " [" + field + "]";
    for (const std::string& field : friendsFields) line += " [" + field + "]";
    calls.push_back(line);
  }
  void UpdateManagers(uint32_t dtMs) override { calls.push_back("update managers " + std::to_string(dtMs)); }
  void CreateAssetManager(const AssetManagerSettings& settings) override {
    std::string line = "create asset manager " + settings.contentFolder + " " + settings.platform + " " +
                       settings.version + " " + settings.contentProfile + " " + std::to_string(settings.value) + " " +
                       settings.clientId;
    // The times follow the client id in their stored order; with none, the line ends at the client
    // id.
    for (const int64_t time : settings.timesMs) line += " " + std::to_string(time);
    calls.push_back(line);
  }
  void UpdateAssetManager() override { calls.push_back("update asset manager"); }
  void EnableAssetManager(const std::string& locatorUrl) override { calls.push_back("enable asset manager " + locatorUrl); }
  // The step's text is stored without a prefix, so it stands among the other lines exactly as
  // passed.
  void OnLoginStep(const char* step) override { calls.push_back(step); }
  void DestroyAll() override { calls.push_back("destroy managers"); }

  std::vector<std::string> calls;
};

// The DLC asset manager's link for tests: it records what it is asked.
class RecordingContentAssets : public ContentAssetsLink {
 public:
  void Create(const AssetManagerSettings& settings) override { calls.push_back("create " + settings.contentFolder); }
  // Counted instead of recorded, so repeated updates do not bury the other calls.
  void Update() override { ++updates; }
  void Enable(const std::string& locatorUrl) override { calls.push_back("enable " + locatorUrl); }
  void Destroy() override { calls.push_back("destroy"); }

  std::vector<std::string> calls;
  int updates = 0;
};

}  // namespace kovo::online
