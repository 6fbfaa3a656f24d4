#pragma once

// Writes the leaderboard service's range answers for the tests and the fuzz seeds: the header
// ("id", "created", "total_entries") and "data" with the given element texts.

#include <string>
#include <vector>

namespace socialframework::testing {

// One valid element: index, rank, credential, score (written as a real), display name.
inline std::string RangeElementText(int index, int rank, const std::string& credential, double score,
                                const std::string& displayName = "", const std::string& extraMembers = "") {
  char scoreText[64];
  std::snprintf(scoreText, sizeof scoreText, "%.1f", score);
  std::string text = "{\"index\":" + std::to_string(index) + ",\"rank\":" + std::to_string(rank) +
                     ",\"credential\":\"" + credential + "\",\"score\":" + scoreText + ",\"display_name\":" +
                     (displayName.empty() ? std::string("null") : "\"" + displayName + "\"");
  if (!extraMembers.empty()) text += "," + extraMembers;
  return text + "}";
}

inline std::string RangeAnswerText(const std::vector<std::string>& elements, int total = 100,
                                   const std::string& id = "lb-1") {
  std::string text = "{\"id\":\"" + id + "\",\"created\":\"2026-01-01 00:00:00Z\",\"total_entries\":" +
                     std::to_string(total) + ",\"data\":[";
  for (size_t i = 0; i < elements.size(); ++i) text += (i ? "," : "") + elements[i];
  return text + "]}";
}

}  // namespace socialframework::testing
