#include "game/online/online_settings.h"

namespace kovo::online {

OnlineSettings& GetOnlineSettings() {
  static OnlineSettings* settings = new OnlineSettings();
  return *settings;
}

}  // namespace kovo::online
