// The friends list's reading of a connections answer, without the network.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/ostrum/source/base_service_manager.h"
#include "social_framework/friends.h"
#include "social_framework/user_maravel.h"

namespace socialframework {
namespace {

// Parses the answer, passes it through ReadConnections and flattens each item to
// "credential|name|avatar|on" or "off", so a case can state its result as plain text. Members
// without a value leave empty places, as in "facebook:b|||off".
std::vector<std::string> Read(const std::string& answer, const std::string& own, const UserSet& known) {
  ostrum::SocialList answers;
  ostrum::BaseServiceManager::ParseJsonResponse(answer.data(), static_cast<uint32_t>(answer.size()), answers, 0);
  std::vector<std::string> out;
  for (const ConnectionItem& item : ReadConnections(answers, own, known)) {
    out.push_back(item.credential + "|" + item.name + "|" + item.avatarUrl + "|" + (item.online ? "on" : "off"));
  }
  return out;
}

TEST(FriendsTest, AConnectionsAnswerGivesEachNewFriendOnce) {
  // The set is given this object's address, so it is declared first and outlives the set.
  UserMaravel known("facebook:k1");
  UserSet set;
  set.Add(&known);
  struct Case {
    const char* why;
    std::string answer;
    std::vector<std::string> items;
  };
  // Of two equal credentials the first wins: "again" does not appear. The text "true" reads as
  // offline but the number 1 as online, and an element without a text credential, or one that is
  // no object, gives no item.
  const std::vector<Case> cases = {
      {"every member", R"([{"credential": "facebook:a", "name": "A", "avatar": "u", "online": true}])",
       {"facebook:a|A|u|on"}},
      {"the owner's own credential left out", R"([{"credential": "facebook:me"}, {"credential": "facebook:b"}])",
       {"facebook:b|||off"}},
      {"a duplicate and a known friend left out",
       R"([{"credential": "facebook:b"}, {"credential": "facebook:b", "name": "again"}, {"credential": "facebook:k1"}])",
       {"facebook:b|||off"}},
      {"members of another type read as missing",
       R"([{"credential": "facebook:c", "name": 3, "avatar": [], "online": "true"}, {"credential": 5}, 7])",
       {"facebook:c|||off"}},
      {"an online number", R"([{"credential": "facebook:d", "online": 1}])", {"facebook:d|||on"}},
  };
  for (const Case& c : cases) {
    // The same owner and known set apply to each case, so "facebook:me" and "facebook:k1" must not
    // appear in any result.
    EXPECT_EQ(Read(c.answer, "facebook:me", set), c.items) << c.why;
  }
}

}  // namespace
}  // namespace socialframework
