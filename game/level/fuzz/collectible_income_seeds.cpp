// Seeds of the income fuzz target: reward tables of the shape the online configuration holds,
// with the values the reader must answer 0 for (texts, lists, numbers beyond a double, nulls).

#include <string>
#include <vector>

#include "cmake/fuzz_seeds.h"

namespace kovo::fuzz {

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

}  // namespace

void WriteSeeds(SeedFolder& folder) {
  folder.Write("both-rewards.json",
               Bytes(R"({"stuntsIncomes":{"coinSmall":{"softCurrency":25},"gold":{"hardCurrency":2.5}}})"));
  folder.Write("not-numbers.json",
               Bytes(R"({"stuntsIncomes":{"coinSmall":{"softCurrency":"25"},"gold":{"hardCurrency":[1]},)"
                     R"("x":{"y":null,"z":true,"w":-3}}})"));
  folder.Write("beyond-a-double.json",
               Bytes(R"({"stuntsIncomes":{"coinSmall":{"softCurrency":1e999},"gold":{"hardCurrency":-1e999}}})"));
  folder.Write("wrong-shapes.json", Bytes(R"({"stuntsIncomes":{"coinSmall":7,"gold":[{"hardCurrency":1}]}})"));
}

}  // namespace kovo::fuzz
