#pragma once

// The results the social-network bridge keeps for one network: texts (0 the player's name, 3
// the player's id), id lists (1 friends of filter 0 or 2, 2 of filter 1), name maps (4), the
// merged user data, achievement lists (5) and flags (6 permission granted, 7 last login
// cancelled by the player).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "libs/zksociallib_development/sns_request_state.h"

namespace socialframework {

class SNSNetworkData {
 public:
  static constexpr int32_t kTextName = 0;
  static constexpr int32_t kIdsFriends = 1;
  static constexpr int32_t kIdsNotPlaying = 2;
  static constexpr int32_t kTextUserId = 3;
  static constexpr int32_t kNamesUsers = 4;
  static constexpr int32_t kAchievementsUser = 5;
  static constexpr int32_t kFlagPermission = 6;
  static constexpr int32_t kFlagLoginCancelled = 7;

  virtual ~SNSNetworkData() = default;

  void SetText(int32_t key, const std::string& text) { m_texts[key] = text; }
  // False, and out untouched, when absent.
  bool GetText(int32_t key, std::string& out) const;
  bool HasText(int32_t key) const { return m_texts.count(key) != 0; }
  void EraseText(int32_t key) { m_texts.erase(key); }
  void SetIdList(int32_t key, const std::vector<std::string>& list) { m_idLists[key] = list; }
  bool GetIdList(int32_t key, std::vector<std::string>& out) const;
  // Existing names stay; new ids are added.
  void MergeNames(int32_t key, const std::map<std::string, std::string>& names);
  const std::map<std::string, std::string>* GetNames(int32_t key) const;
  // An existing id takes the new fields, flag and image; a new id is added.
  void MergeUserData(const std::map<std::string, sociallib::SNSUserData>& users);
  std::map<std::string, sociallib::SNSUserData>& GetUserDataMap() { return m_userData; }
  void SetAchievements(int32_t key, const std::vector<sociallib::SNSAchievementData>& list) {
    m_achievements[key] = list;
  }
  const std::vector<sociallib::SNSAchievementData>* GetAchievements(int32_t key) const;
  void SetFlag(int32_t key, bool value) { m_flags[key] = value; }
  bool GetFlag(int32_t key, bool& out) const;
  void Clear();

 private:
  std::map<int32_t, std::string> m_texts;
  std::map<int32_t, std::vector<std::string>> m_idLists;
  std::map<int32_t, std::map<std::string, std::string>> m_names;
  std::map<std::string, sociallib::SNSUserData> m_userData;
  std::map<int32_t, std::vector<sociallib::SNSAchievementData>> m_achievements;
  std::map<int32_t, bool> m_flags;
};

}  // namespace socialframework
