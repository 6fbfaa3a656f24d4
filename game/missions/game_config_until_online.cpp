/*
 * Fills a still empty online configuration from a JSON file in the game data, installing it only
 * once it has parsed to an object.
 */
#include "game/missions/game_config_until_online.h"

#include <json/reader.h>

#include <memory>
#include <string>

#include "engine/core/log.h"
#include "engine/stream/stream.h"
#include "engine/stream/stream_mgr.h"
#include "game/race/online_game_config.h"
#include "libs/zkwebtools/json.h"

namespace kovo::missions {

bool ReadGameConfigUntilOnline() {
  // A configuration that is already an object wins, so a second call after a success changes
  // nothing.
  if (OnlineGameConfig::GetRoot().isObject()) return false;
  std::unique_ptr<stream::IStream> file(stream::StreamMgr::GetInstance().Open(String(kGameConfigFile)));
  // This way out writes no log line; only text that fails to parse to an object does.
  if (file == nullptr || file->Open() == 0) return false;
  std::string text(file->GetSize(), '\0');
  file->Seek(0);
  const int32_t read = text.empty() ? 0 : file->Read(text.data(), static_cast<uint32_t>(text.size()));
  file->Close();
  // A short read keeps just the bytes that arrived; a failed one leaves empty text, which yields
  // no object below.
  text.resize(read > 0 ? static_cast<size_t>(read) : 0);
  Json::Value root;
  if (!zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &root,
                                 zkwebtools::JsonReader::kDefaultMaxNesting) ||
      !root.isObject()) {
    log::Print("missions: %s is not a JSON object; no game configuration", kGameConfigFile);
    return false;
  }
  OnlineGameConfig::SetRoot(std::move(root));
  log::Print("missions: the game configuration comes from %s", kGameConfigFile);
  return true;
}

}  // namespace kovo::missions
