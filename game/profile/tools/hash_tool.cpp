// The profile's hash and the daily challenges' draw for the outside checks, one answer a line:
//   profile_hash_tool               each stdin line: HashTextNoCase with the profile's seed and
//                                   the anonymous player name of it
//   profile_hash_tool --draw        each stdin line a seed text: the first 8 generator outputs
//   profile_hash_tool --deal FILE   FILE a game configuration with "dailyChallenge"; each stdin
//                                   line a seed text: the ids a readied first draw deals

#include <json/reader.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "game/profile/player_profile.h"

namespace {

int Deal(const char* configFile) {
  std::ifstream in(configFile);
  std::stringstream text;
  text << in.rdbuf();
  Json::Value config;
  if (!kovo::profile::ParseProfileDocument(text.str(), &config)) {
    std::cerr << "cannot read " << configFile << '\n';
    return 1;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    kovo::profile::PlayerProfile profile;
    profile.SetConfigSource([&config] { return &config; });
    kovo::profile::DailyChallengesMgr::ReadySetup setup;
    setup.seedText = line;
    profile.GetDailyChallenges().SetUpReady(setup);
    const Json::Value dealt = profile.GetDailyChallenges().GenerateNewChallenges();
    std::string ids;
    for (const Json::Value& entry : dealt) ids += (ids.empty() ? "" : " ") + entry["challengeId"].asString();
    std::cout << ids << '\n';
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--deal") == 0) return Deal(argv[2]);
  const bool draw = argc == 2 && std::strcmp(argv[1], "--draw") == 0;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (draw) {
      kovo::profile::DrawGenerator generator;
      generator.Seed(kovo::profile::HashTextNoCase(line, kovo::profile::kNameHashSeed));
      for (int i = 0; i < 8; ++i) std::cout << (i ? " " : "") << generator.Step();
      std::cout << '\n';
      continue;
    }
    std::cout << kovo::profile::HashTextNoCase(line, kovo::profile::kNameHashSeed) << ' '
              << kovo::profile::PlayerProfile::GetAnonymousPlayerName("", &line) << '\n';
  }
  return 0;
}
