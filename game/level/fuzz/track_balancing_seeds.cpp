// Seeds of the balancing fuzz target: tables of the shape the online configuration holds, with
// the entries the reader must drop (distance 0, a negative or fractional count, not an object).

#include <string>
#include <vector>

#include "cmake/fuzz_seeds.h"

namespace kovo::fuzz {

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

}  // namespace

void WriteSeeds(SeedFolder& folder) {
  folder.Write("two-tiers.json",
               Bytes(R"({"tournamentBalancing":{"tier1":[{"distance":500,"time":30},{"distance":900,"time":45}],)"
                     R"("tier2":[{"distance":700,"time":40}]}})"));
  folder.Write("dropped-entries.json",
               Bytes(R"({"tournamentBalancing":{"tier1":[{"distance":0,"time":30},{"distance":-5,"time":1},)"
                     R"({"distance":1.5,"time":2},7,{"time":3},{"distance":4294967295,"time":4294967295}]}})"));
  folder.Write("not-an-object.json", Bytes(R"({"tournamentBalancing":[1,2,3]})"));
}

}  // namespace kovo::fuzz
