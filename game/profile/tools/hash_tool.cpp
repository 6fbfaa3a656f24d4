// The profile's hash and the daily challenges' draw for the outside checks, one answer a line:
//   profile_hash_tool               each stdin line: HashTextNoCase with the profile's seed and
//                                   the anonymous player name of it
//   profile_hash_tool --draw        each stdin line a seed text: the first 8 generator outputs
//   profile_hash_tool --deal FILE   FILE a game configuration with "dailyChallenge"; each stdin
//                                   line a seed text: the ids a readied first draw deals
//   profile_hash_tool --weeks       each stdin line "TIME": the week key, the week start and the
//                                   time left; or "cmp A B": the sign of the key order
//   profile_hash_tool --prizes FILE FILE a "tournamentBalancing" section; each stdin line
//                                   "friend|world POSITION TIER WEEK": the fraction, or the prizes
//   profile_hash_tool --write-save FILE  FILE a profile document: written as the documents
//                                   folder's "save.enc" as the game writes it (device stamp)

#include <json/reader.h>
#include <json/writer.h>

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

int WriteSave(const char* file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  Json::Value document;
  if (!kovo::profile::ParseProfileDocument(text.str(), &document)) {
    std::cerr << "cannot read " << file << '\n';
    return 1;
  }
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  kovo::profile::ProfileSaveFiles files;
  const int32_t result = files.Write(false, "2026-01-02 03:04:05", Json::writeString(writer, document));
  if (result != 0) std::cerr << "save.enc not written (" << result << ")\n";
  return result == 0 ? 0 : 1;
}

int Weeks() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "cmp") {
      std::string a, b;
      words >> a >> b;
      const int32_t order = kovo::profile::CompareTournamentKeys(a, b);
      std::cout << (order < 0 ? -1 : order > 0 ? 1 : 0) << '\n';
      continue;
    }
    const int64_t time = std::stoll(first);
    std::cout << kovo::profile::MakeWeekKey(time) << ' ' << kovo::profile::GetWeekStart(time) << ' '
              << kovo::profile::GetTournamentTimeLeft(time) << '\n';
  }
  return 0;
}

int Prizes(const char* file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  Json::Value balancing;
  if (!kovo::profile::ParseProfileDocument(text.str(), &balancing)) {
    std::cerr << "cannot read " << file << '\n';
    return 1;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string kind, week;
    int32_t position = 0, tier = 0;
    words >> kind >> position >> tier >> week;
    if (kind == "friend") {
      std::cout << kovo::profile::GetFriendTournamentPrize(balancing, position, tier, week) << '\n';
      continue;
    }
    std::vector<kovo::profile::TournamentPrize> prizes;
    kovo::profile::GetWorldTournamentPrizes(balancing, position, tier, week, &prizes);
    std::string out;
    for (const auto& prize : prizes) {
      out += (out.empty() ? "" : " ") + std::to_string(static_cast<int64_t>(prize.amount.asDouble())) + ":" + prize.currency;
    }
    std::cout << out << '\n';
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--deal") == 0) return Deal(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "--weeks") == 0) return Weeks();
  if (argc == 3 && std::strcmp(argv[1], "--prizes") == 0) return Prizes(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--write-save") == 0) return WriteSave(argv[2]);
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
