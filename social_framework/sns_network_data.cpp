/*
 * Keeps one network's results in maps by key, so a later store under the same key replaces or
 * merges with the earlier one. Readers either copy a value out and return whether it was there, or
 * hand back a pointer into the map that is null when the key is absent.
 */
#include "social_framework/sns_network_data.h"

namespace socialframework {

bool SNSNetworkData::GetText(int32_t key, std::string& out) const {
  const auto found = m_texts.find(key);
  if (found == m_texts.end()) return false;
  out = found->second;
  return true;
}

bool SNSNetworkData::GetIdList(int32_t key, std::vector<std::string>& out) const {
  const auto found = m_idLists.find(key);
  if (found == m_idLists.end()) return false;
  out = found->second;
  return true;
}

void SNSNetworkData::MergeNames(int32_t key, const std::map<std::string, std::string>& names) {
  // Map insert skips ids already present: merging 7=Bo into 7=Al keeps Al. Indexing creates the
  // key's map even for empty names, so GetNames is then non-null.
  m_names[key].insert(names.begin(), names.end());
}

const std::map<std::string, std::string>* SNSNetworkData::GetNames(int32_t key) const {
  const auto found = m_names.find(key);
  return found != m_names.end() ? &found->second : nullptr;
}

void SNSNetworkData::MergeUserData(const std::map<std::string, sociallib::SNSUserData>& users) {
  for (const auto& [id, user] : users) m_userData[id] = user;
}

const std::vector<sociallib::SNSAchievementData>* SNSNetworkData::GetAchievements(int32_t key) const {
  const auto found = m_achievements.find(key);
  return found != m_achievements.end() ? &found->second : nullptr;
}

bool SNSNetworkData::GetFlag(int32_t key, bool& out) const {
  const auto found = m_flags.find(key);
  if (found == m_flags.end()) return false;
  out = found->second;
  return true;
}

// Pointers handed out earlier by GetNames and GetAchievements dangle after this.
void SNSNetworkData::Clear() {
  m_texts.clear();
  m_idLists.clear();
  m_names.clear();
  m_userData.clear();
  m_achievements.clear();
  m_flags.clear();
}

}  // namespace socialframework
