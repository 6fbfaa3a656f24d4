/*
 * Answers the live events' pattern searches through MatchPattern, passing the text's length along.
 */
#include "game/running/game_live_ops_links.h"

#include "game/app/pattern_match.h"

int32_t GameLiveOpsLinks::SearchPattern(const std::string& pattern, const std::string& text) {
  return MatchPattern(pattern.c_str(), text.c_str(), static_cast<int>(text.size()));
}
