#include "game/online/host_hooks.h"

#include <cstdio>

#include "engine/ext/text_mgr.h"
#include "game/profile/player_profile.h"
#include "game/tracking/game_tracking_manager.h"

namespace kovo::online {

std::string EscapeForScript(const std::string& text) {
  std::string plain;
  plain.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    if (text[at] != '<') {
      plain.push_back(text[at++]);
      continue;
    }
    const size_t close = text.find('>', at);
    if (close == std::string::npos) break;
    at = close + 1;
  }
  std::string escaped;
  escaped.reserve(plain.size());
  for (const char c : plain) {
    if (c == '"') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return escaped;
}

kovo::String GetEscapedText(const kovo::String& id) {
  TextMgr* texts = TextMgr::GetInstance();
  if (texts == nullptr || !texts->HasText(id)) return id;
  return kovo::String(EscapeForScript(texts->GetText(id)).c_str());
}

bool GrantFreeCashReward(int32_t amount, const std::string& provider) {
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  if (profile == nullptr || amount < 0) {
    std::fprintf(stderr, "online: a free cash reward of %d is not granted\n", static_cast<int>(amount));
    return false;
  }
  profile->GetInventory().AddCash(amount);
  tracking::GameTrackingManager& tracking = tracking::GameTrackingManager::GetInstance();
  tracking.TrackGetFreeCash(amount, tracking::GameTrackingManager::GetAdNetworkCode(provider));
  return true;
}

}  // namespace kovo::online
