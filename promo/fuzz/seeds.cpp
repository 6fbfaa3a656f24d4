// Seeds of the promotion answers' fuzz target.
#include <string>

#include "cmake/fuzz_seeds.h"

namespace kovo::fuzz {

void WriteSeeds(SeedFolder& folder) {
  folder.Write("rewards.json", R"({"items":[{"amount":"5"},{"amount":10},{"amount":-5},{"amount":1099511627776}]})");
  folder.Write("news.json", R"({"success": true, "unread": 3, "current-id": "42"})");
  folder.Write("page.html", "<script>var CntntVldtnIdntfr = \"0123456789abcdef0123456789abcdef\";</script>");
  folder.Write("url.txt", " https://example.com/a?b=1 \n");
}

}  // namespace kovo::fuzz
