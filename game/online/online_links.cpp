/*
 * Records each manager creation request as one line of text appended to calls, in the order the
 * requests arrive.
 */
#include "game/online/online_links.h"

namespace kovo::online {

void OnlineManagersUntilAccounts::CreateManagers(const std::vector<std::string>& identityFields,
                                                 const std::vector<std::string>& friendsFields) {
  std::string line = "create managers";
  // Brackets keep empty fields visible: identity {"a", ""} and friends {"b"} give "create managers
  // [a] [] [b]".
  for (const std::string& field : identityFields) line += " [" + field + "]";
  for (const std::string& field : friendsFields) line += " [" + field + "]";
  calls.push_back(line);
}

void OnlineManagersUntilAccounts::CreateAssetManager(const AssetManagerSettings& settings) {
  std::string line = "create asset manager " + settings.contentFolder + " " + settings.platform + " " +
                     settings.version + " " + settings.contentProfile + " " + std::to_string(settings.value) + " " +
                     settings.clientId;
  // The default times append " 4000 2000 1800000 600000".
  for (const int64_t time : settings.timesMs) line += " " + std::to_string(time);
  calls.push_back(line);
}

}  // namespace kovo::online
