#include "game/online/online_links.h"

#include <ctime>

namespace kovo::online {

void SocialFrameworkUntilSocialFramework::QueueCallback(std::function<void()> call) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(std::move(call));
}

void SocialFrameworkUntilSocialFramework::PumpCallbacks() {
  std::deque<std::function<void()>> calls;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    calls.swap(calls_);
  }
  for (auto& call : calls) call();
}

int32_t SocialFrameworkUntilSocialFramework::GetServerTimeSeconds() {
  return static_cast<int32_t>(std::time(nullptr));
}

void OnlineManagersUntilAccounts::CreateManagers(const std::vector<std::string>& identityFields,
                                                 const std::vector<std::string>& friendsFields) {
  std::string line = "create managers";
  for (const std::string& field : identityFields) line += " [" + field + "]";
  for (const std::string& field : friendsFields) line += " [" + field + "]";
  calls.push_back(line);
}

void OnlineManagersUntilAccounts::CreateAssetManager(const AssetManagerSettings& settings) {
  std::string line = "create asset manager " + settings.contentFolder + " " + settings.platform + " " +
                     settings.version + " " + settings.contentProfile + " " + std::to_string(settings.value) + " " +
                     settings.clientId;
  for (const int64_t time : settings.timesMs) line += " " + std::to_string(time);
  calls.push_back(line);
}

}  // namespace kovo::online
