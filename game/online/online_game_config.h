#pragma once

// The game's tuning that the server delivers with the remote configuration: the game
// configuration tree read all over the game (GetRoot), the initial profile values, the tags and
// the expiry. A built-in tree ships with the game data ("gameconfigfast.dat"); the server's
// "game"."_gameConfig" is merged over it. On top of the tree it answers the energy settings (which
// depend on whether the player is in a gang) and the perk of a car, read from the car's English
// perk sentence. One instance for the process, made on first use; game thread only.

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class OnlineGameConfig {
 public:
  static constexpr const char* kFastCacheName = "gameconfigfast.dat";
  // The largest built-in tree read.
  static constexpr uint32_t kMaxFastCacheBytes = 16u << 20;
  static constexpr int kMaxNesting = 64;
  static constexpr int kPerkCount = 21;

  // Where the configuration comes from. Each null: none (no configuration, no server time, not in
  // a gang, the built-in file through the data paths).
  struct Sources {
    std::function<int32_t()> configCount;
    std::function<std::string()> configText;
    std::function<int64_t()> serverSeconds;
    std::function<bool()> inAGang;
    // The built-in tree's text; empty when there is none.
    std::function<std::string()> fastCacheText;
  };

  static OnlineGameConfig& GetInstance();
  virtual ~OnlineGameConfig() = default;

  void SetSources(Sources sources) { sources_ = std::move(sources); }

  // Reads the configuration service's current configuration: without one only the built-in tree;
  // otherwise the expiry, "game"."init" merged into the initial values, the built-in tree with
  // "game"."_gameConfig" merged over it, and the tags. A text that does not parse changes nothing
  // (false): the tree in use stays rather than falling back to the built-in one.
  virtual bool Parse();
  // The built-in tree replaces the game configuration; false (nothing changed, not loaded) when
  // the file is missing, empty, too large or not JSON. Until the offline store's stored-buffer
  // decoder lands the file is plain JSON.
  virtual bool LoadFastCache();

  bool IsLoaded() const { return loaded_; }
  const Json::Value& GetTree() const { return gameConfig_; }
  const Json::Value& GetInitValues() const { return initValues_; }
  const Json::Value& GetTags() const { return tags_; }
  int64_t GetExpiry() const { return expiry_; }
  // The expiry is set and lies before the server time.
  bool IsExpired() const;

  // "energy"."inAGang" in a gang, else "energy"."notInAGang"; the key's name into name.
  const Json::Value& GetEnergySettings(std::string* name) const;
  // -1 while nothing is loaded and the gang state is not the cached one's; a member that is no
  // integer reads 0.
  int32_t GetEnergyAmount();
  int32_t GetRecoverySecondsPerUnit();

  // The perk of a car (type 0, value 0 when its sentence matches no row), cached per car.
  void GetCarPerk(const std::string& carName, uint32_t& type, double& value);
  // The perk's text id (empty without a perk) and value.
  void GetCarPerkText(const std::string& carName, std::string& textId, float& value);
  bool CarPerkMatches(const std::string& carName, uint32_t type);
  float GetCarPerkValue(const std::string& carName, uint32_t type, float fallback);

  // The process's tree: null until loaded.
  static const Json::Value& GetRoot();
  // Replaces the tree as a loaded one (the caches dropped); tests and tools.
  static void SetRoot(Json::Value root);
  // The perk of the car in use: its value when the car's perk is of that type, else the fallback;
  // whether it is. The car comes from the current-car source (the running game installs it) and
  // its perk from the process's tree; perks set one by one (tools and tests) take its place.
  using CarNameSource = std::function<std::string()>;
  static void SetCurrentCarSource(CarNameSource source);
  static float GetCurrentCarPerkValue(int32_t perk, float fallback);
  static bool CurrentCarHasPerk(int32_t perk);
  static void SetCurrentCarPerk(int32_t perk, float value);
  static void ClearCurrentCarPerks();

  // Merges a parsed object into target member by member (objects recursively, arrays element by
  // element into an array or null, other values replace; an integer keeps its full 64 bits).
  static void Merge(const Json::Value& source, Json::Value& target);
  // The perk of a sentence by the 21-row table: type 0 and value 0 when no row matches.
  static void ReadPerk(const std::string& sentence, uint32_t& type, double& value);
  // The text id of a perk type (1 to 21); empty for any other.
  static std::string PerkTextId(uint32_t type);

 protected:
  OnlineGameConfig() = default;

 private:
  void ResetCaches();
  bool InAGang() const;
  static CarNameSource& CurrentCarSource();

  Sources sources_;
  bool loaded_ = false;
  Json::Value tags_{Json::arrayValue};
  Json::Value initValues_;
  Json::Value gameConfig_;
  Json::Value energyAmount_;
  int32_t energyAmountGang_ = -1;
  Json::Value recoverySeconds_;
  int32_t recoverySecondsGang_ = -1;
  std::map<std::string, std::pair<uint32_t, double>> perkCache_;
  int64_t expiry_ = 0;
};
