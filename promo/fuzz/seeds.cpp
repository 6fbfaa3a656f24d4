// Seeds of the promotion answers' fuzz target.
#include <string>

#include "cmake/fuzz_seeds.h"

namespace kovo::fuzz {

// The seeds mix accepted shapes with ones just past a limit.
void WriteSeeds(SeedFolder& folder) {
  // The amounts are a decimal text, a plain number, a negative one and 2 to the power 40, which
  // does not fit 32 bits.
  folder.Write("rewards.json", R"({"items":[{"amount":"5"},{"amount":10},{"amount":-5},{"amount":1099511627776}]})");
  folder.Write("news.json", R"({"success": true, "unread": 3, "current-id": "42"})");
  folder.Write("page.html", "<script>var CntntVldtnIdntfr = \"0123456789abcdef0123456789abcdef\";</script>");
  folder.Write("url.txt", " https://example.com/a?b=1 \n");
  folder.Write("providers.txt", "INTERSTITIALS:YUME|VEXMOOR||TAPJOY");
  folder.Write("pau.json", R"({"banners": 1, "interstitials": true})");
  folder.Write("partners.txt", "# ids\noffer_wall_app_id=a-b\nrewarded_zone_id=vz01\n");
  // The two bytes after "garage" are one non-ASCII letter in UTF-8.
  folder.Write("command.txt", "garage\xC3\xA9");
}

}  // namespace kovo::fuzz
