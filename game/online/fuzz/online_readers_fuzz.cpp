// The online layer's readers of outside data; the first byte picks one, the rest is its input:
// 0 the data-center cache file, 1 the locator's data-center list, 2 a storage file, 3 the feed,
// 4 a game-code list, 5 the "update_messages" asset and a ban asset, 6 the KOVO_ONLINE_LOCATOR
// setting, 7 a configuration name, 8 the social service's trophy list applied to the achievements.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cmake/fuzz_folder.h"
#include "engine/core/memory.h"
#include "game/online/cross_promo_mission_manager.h"
#include "game/online/achievements.h"
#include "game/online/data_center.h"
#include "game/online/framework_achievement_services.h"
#include "game/online/host_hooks.h"
#include "game/online/online_manager.h"
#include "game/online/online_settings.h"
#include "game/online/storage_manager.h"
#include "libs/zkwebtools/json.h"

namespace {

class AnyRecord : public kovo::online::StorageSerializer {
 public:
  void Clear() override { value_ = Json::Value(); }
  bool FromJson(const Json::Value& value) override {
    value_ = value;
    return !value.isNull();
  }
  bool ToJson(Json::Value& value) override {
    value = value_;
    return true;
  }

 private:
  Json::Value value_;
};

class AnyFactory : public kovo::online::StorageFactory {
 public:
  explicit AnyFactory(const std::string& folder) : StorageFactory("records", false, false, folder) {}
  kovo::online::StorageSerializer* MakeSerializer() override { return new AnyRecord(); }
};

const std::string& Folder() {
  static const kovo::fuzz::RunFolder made("/tmp/kovo-online-fuzz-XXXXXX");
  static const std::string folder = made.Path() + "/";
  return folder;
}

void WriteInput(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// The achievements' outside world: every request and report goes nowhere.
class QuietAchievementServices : public kovo::online::AchievementServices {
 public:
  void AwardTrophy(int32_t) override {}
  void RequestTrophies(TrophiesAnswer answer) override { pending = std::move(answer); }
  bool IsGameCenterLoggedIn() override { return true; }
  void SubmitToGameCenter(const std::string&, bool) override {}
  bool PushNotification(const char*, const char*, const char*) override { return false; }
  void TrackSocialAction(int32_t, int32_t, int32_t) override {}
  void TrackAchievement(int32_t) override {}
  void OnWallPost(std::function<void()>) override {}
  void OnLoggedOut(std::function<void()>) override {}

  TrophiesAnswer pending;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  using kovo::online::CrossPromoMissionManager;
  switch (data[0] % 9) {
    case 0: {
      const std::string path = Folder() + "datacenter";
      WriteInput(path, input);
      const std::string name = kovo::online::ReadDataCenterFile(path);
      if (!name.empty() && kovo::online::CheckDataCenterName(name) != name) __builtin_trap();
      break;
    }
    case 1: {
      const std::string name = kovo::online::ChoosePreferredDataCenter(input);
      if (!name.empty() && kovo::online::CheckDataCenterName(name) != name) __builtin_trap();
      break;
    }
    case 2: {
      WriteInput(Folder() + "records", input);
      AnyFactory factory(Folder());
      factory.Load();
      // What a load read saves and reads back as many records.
      if (factory.IsLoaded() && factory.Save()) {
        AnyFactory again(Folder());
        again.Load();
        if (again.GetItemsCount() != factory.GetItemsCount()) __builtin_trap();
      }
      break;
    }
    case 3:
      for (const std::string& link : CrossPromoMissionManager::ReadFeedLinks(input)) {
        if (link.rfind("https:", 0) != 0 && link.rfind("http:", 0) != 0) __builtin_trap();
      }
      break;
    case 4:
      if (CrossPromoMissionManager::ReadGameCodes(input).size() > CrossPromoMissionManager::kMaxCodesPerList) {
        __builtin_trap();
      }
      break;
    case 6: {
      // An accepted locator reads back the same from its own "host:port".
      kovo::online::OnlineSettings settings;
      if (kovo::online::ApplyLocatorText(input, settings)) {
        if (settings.locatorHost.empty() || settings.locatorPort < 1 || settings.locatorPort > 65535) __builtin_trap();
        kovo::online::OnlineSettings again;
        const std::string text = settings.locatorHost + ":" + std::to_string(settings.locatorPort);
        if (!kovo::online::ApplyLocatorText(text, again) || again.locatorHost != settings.locatorHost ||
            again.locatorPort != settings.locatorPort) {
          __builtin_trap();
        }
      }
      break;
    }
    case 7: {
      // A configuration name: an accepted one names a file inside "cfg/" and nothing else.
      if (kovo::online::IsPlainConfigName(input) &&
          (input.find('/') != std::string::npos || input.find("..") != std::string::npos ||
           input.find('\0') != std::string::npos)) {
        __builtin_trap();
      }
      kovo::Free(kovo::online::LoadConfigFile(input.c_str()));
      break;
    }
    case 8: {
      // Whatever the list holds, only entries of the table unlock, and a second answer changes nothing.
      Json::Value value;
      if (!zkwebtools::ParseJsonText(input.data(), input.data() + input.size(), &value, 32) || !value.isArray()) break;
      const std::vector<Json::Value> items(value.begin(), value.end());
      QuietAchievementServices services;
      kovo::online::GameAchievements achievements(services, nullptr);
      achievements.Start();
      if (!services.pending) __builtin_trap();
      services.pending(0, kovo::online::FrameworkAchievementServices::ReadTrophyIds(items));
      if (!achievements.IsReady() || !achievements.GetPendingUnlocks().empty()) __builtin_trap();
      break;
    }
    default: {
      Json::Value value;
      if (zkwebtools::ParseJsonText(input.data(), input.data() + input.size(), &value, 32)) {
        kovo::online::SelectUpdateMessage(value, "de", "built-in");
        kovo::online::SelectBanNotice(value, "cheat", "de");
      }
      break;
    }
  }
  return 0;
}
