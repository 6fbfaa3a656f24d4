/*
 * Checks how cross-promotion missions travel from a feed to confirmed game codes. The reader tests
 * call static functions on literal text, with no service or manager. The fixture tests run a
 * manager against the loopback service: a feed from the fake client gives a list link, the list
 * gives game codes, and a check request per code may confirm it. The manager moves on when the
 * task pool and its own Update are pumped, so a test scripts its answers first, then drains, then
 * reads the service log.
 */
#include "game/online/cross_promo_mission_manager.h"

#include <gtest/gtest.h>

#include <functional>

#include "game/online/tests/online_manager_fixture.h"
#include "libs/zkotv3/src/porting.h"

namespace kovo::online {
namespace {

using testing::OnlineLayerService;
using testing::OnlineManagerTest;
using testing::RunCommand;
using testing::WriteWholeFile;

// Titles and links are pasted in unescaped, so callers pass text that is already valid inside XML.
// An empty link leaves the link element out altogether, which is how the "no link" case is made.
std::string Feed(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed>";
  for (const auto& [title, href] : entries) {
    xml += "<entry><title>" + title + "</title>";
    if (!href.empty()) xml += "<link href=\"" + href + "\"/>";
    xml += "</entry>";
  }
  return xml + "</feed>\n";
}

// Each inner vector becomes one XPN group. The codes sit in game elements here, while the
// end-to-end test below writes g elements and expects its codes to be read as well.
std::string CodeList(const std::vector<std::vector<std::string>>& groups) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<entity>";
  for (const auto& group : groups) {
    xml += "<XPN>";
    for (const std::string& code : group) xml += "<game>" + code + "</game>";
    xml += "</XPN>";
  }
  return xml + "</entity>\n";
}

// The fixtures are well-formed XML by an independent reader.
void ExpectWellFormed(const std::string& xml) {
  testing::TempFolder folder;
  WriteWholeFile(folder.File("fixture.xml"), xml);
  // Starts as a failure, so a command that sets no status cannot pass the check.
  int status = -1;
  RunCommand("xmllint --noout '" + folder.File("fixture.xml") + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << xml;
}

TEST(CrossPromoReadersTest, FeedEntriesWithBothMarksAndAWebLinkAreFollowed) {
  struct Case {
    const char* why;
    std::string title;
    std::string href;
    bool followed;
  };
  const Case cases[] = {
      {"both marks", "[CROSS-PROMO] [GOLD] Race", "https://promo.test/a.xml", true},
      {"both marks reversed", "[GOLD][CROSS-PROMO]", "http://promo.test/a.xml", true},
      {"cross-promo only", "[CROSS-PROMO] Race", "https://promo.test/a.xml", false},
      {"gold only", "[GOLD] Race", "https://promo.test/a.xml", false},
      {"no link", "[CROSS-PROMO][GOLD]", "", false},
      {"a file link", "[CROSS-PROMO][GOLD]", "file:///etc/passwd", false},
      {"a script link", "[CROSS-PROMO][GOLD]", "javascript:alert(1)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string feed = Feed({{c.title, c.href}});
    ExpectWellFormed(feed);
    const std::vector<std::string> links = CrossPromoMissionManager::ReadFeedLinks(feed);
    // Each feed holds a single entry, so the count alone tells whether its link was kept.
    EXPECT_EQ(links.size(), c.followed ? 1u : 0u);
  }
  // Text that breaks off or is empty yields no links rather than an error.
  EXPECT_TRUE(CrossPromoMissionManager::ReadFeedLinks("<feed><entry>").empty());
  EXPECT_TRUE(CrossPromoMissionManager::ReadFeedLinks("").empty());
}

TEST(CrossPromoReadersTest, GameCodeLists) {
  // Groups are flattened in document order and repeats are kept: "a" opens the first group and
  // closes the second, and both stay in the result.
  const std::string six = CodeList({{"a", "b", "c"}, {"d", "e", "a"}});
  ExpectWellFormed(six);
  EXPECT_EQ(CrossPromoMissionManager::ReadGameCodes(six), (std::vector<std::string>{"a", "b", "c", "d", "e", "a"}));
  std::vector<std::string> many;
  // Codes g0 to g149 exceed the limit. The first 100 are kept and the rest dropped, so the last
  // one read is g99. The size is asserted first because back() on an empty vector is undefined.
  for (int code = 0; code < 150; ++code) many.push_back("g" + std::to_string(code));
  const std::vector<std::string> read = CrossPromoMissionManager::ReadGameCodes(CodeList({many}));
  ASSERT_EQ(read.size(), CrossPromoMissionManager::kMaxCodesPerList);
  EXPECT_EQ(read.back(), "g99");
}

TEST(CrossPromoReadersTest, OnlyOkConfirms) {
  struct Case {
    const char* body;
    bool confirms;
  };
  // A single line end after OK is accepted, as LF or CRLF. A second one, other letter case or
  // further letters make the answer something else.
  const Case cases[] = {{"OK", true}, {"OK\n", true}, {"OK\r\n", true}, {"", false},
                        {"OKAY", false}, {"ok", false}, {"OK\n\n", false}, {"NO", false}};
  for (const Case& c : cases) EXPECT_EQ(CrossPromoMissionManager::IsConfirmation(c.body), c.confirms) << c.body;
}

class CrossPromoTest : public OnlineManagerTest {
 protected:
  void SetUp() override {
    OnlineManagerTest::SetUp();
    GetOnlineSettings().promotionHost = "127.0.0.1";
    GetOnlineSettings().promotionPort = OnlineLayerService::Get().TlsPort();
    GetOnlineSettings().crossPromotionIntervalMs = 0;
    // Lets the manager ask the client for the feed. A test that wants a check without a feed turns
    // this off again before the first Update.
    client.clientInitialized = true;
  }
  // The path has to equal the key the tests script in SetPromotionAnswers, or the list request
  // finds no answer.
  std::string ListUrl() const {
    return "https://127.0.0.1:" + std::to_string(OnlineLayerService::Get().TlsPort()) + "/lists/gold.xml";
  }
  // Pumps until nothing waits; bounded by frames.
  void Drain(CrossPromoMissionManager& promo, int frames = 3000) {
    for (int frame = 0; frame < frames; ++frame) {
      pool.Update();
      promo.Update(33);
      // The pending count is also zero before the first request has started, so at least four
      // rounds (frames 0 to 3) run before an idle manager ends the loop.
      if (promo.GetPendingCount() == 0 && frame > 2) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // Pumps until the condition holds and nothing waits: it is met by the service's answers, however
  // long they take; the bound only ends a run that never meets it.
  void DrainUntil(CrossPromoMissionManager& promo, const std::function<bool()>& done) {
    // The condition is tested before pumping, so one that already holds runs no frame. With a
    // sleep of 1 ms per frame the bound is over a quarter of an hour.
    for (int frame = 0; frame < 1000000 && !(done() && promo.GetPendingCount() == 0); ++frame) {
      pool.Update();
      promo.Update(33);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Gives the check requests in the order the service logged them, as listener and query, for
  // example "tls game=AB1&udid=...". The listener part is what shows that a check came over HTTPS;
  // list downloads are left out.
  std::vector<std::string> Checks() {
    std::vector<std::string> checks;
    for (const Json::Value& entry : OnlineLayerService::Get().Log()) {
      if (entry["path"].asString() == "/redir/check_udid.php") {
        checks.push_back(entry["listener"].asString() + " " + entry["query"].asString());
      }
    }
    return checks;
  }
};

TEST_F(CrossPromoTest, TheFeedLeadsToChecksOverHttpsAndConfirmations) {
  // The second entry lacks the gold mark but points at the same list. Were it followed too, the
  // list would be read twice and more than three checks would appear.
  client.feed = Feed({{"[CROSS-PROMO][GOLD] Other game", ListUrl()}, {"[CROSS-PROMO] plain", ListUrl()}});
  OnlineLayerService::Get().SetPromotionAnswers(
      "{\"/lists/gold.xml\":{\"status\":200,\"body\":\"" + std::string("<entity><XPN><g>AB1</g><g>CD2</g><g>AB1</g></XPN></entity>") +
      "\"},\"/redir/check_udid.php\":{\"status\":200,\"body\":\"OK\"}}");
  CrossPromoMissionManager promo(&client, &framework, &pool);
  promo.Recheck();
  EXPECT_EQ(promo.GetPendingCount(), 0u) << "a recheck before any list does nothing";
  // Between the feed, the list and the checks nothing may be pending for a moment: wait for the
  // checks' confirmations themselves.
  DrainUntil(promo, [&] { return Checks().size() >= 3 && promo.IsConfirmed("AB1") && promo.IsConfirmed("CD2"); });
  EXPECT_TRUE(promo.IsFeedRequested());
  // The device's address is the tracking library's, its colons percent-encoded.
  std::string udid;
  // A colon becomes %3A and other characters stay, so "02:0a" turns into "02%3A0a".
  for (const char c : zkotv3::Porting::GetMacAddress()) udid += c == ':' ? std::string("%3A") : std::string(1, c);
  // An empty address would match an empty udid parameter and prove nothing.
  ASSERT_FALSE(udid.empty());
  const std::vector<std::string> expected = {"tls game=AB1&udid=" + udid, "tls game=CD2&udid=" + udid,
                                             "tls game=AB1&udid=" + udid};
  EXPECT_EQ(Checks(), expected) << "a code listed twice is sent twice";
  EXPECT_TRUE(promo.IsConfirmed("AB1"));
  EXPECT_TRUE(promo.IsConfirmed("CD2"));
  // Three codes were listed and sent, but the known codes hold AB1 once, which leaves two.
  EXPECT_EQ(promo.GetGameCodes().size(), 2u);
  // One more frame gives the manager a chance to ask for the feed again before the calls are
  // counted.
  promo.Update(33);
  const std::vector<std::string> calls = client.Calls();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& call) { return call.rfind("feeds 19 ", 0) == 0; }), 1)
      << "the feed is asked once per run";

  // Empties the log so that the counts below cover the recheck alone. The new answer has an empty
  // body, which confirms nothing, so AB1 can be confirmed only from the earlier round.
  OnlineLayerService::Get().Clear();
  OnlineLayerService::Get().SetPromotionAnswers("{\"/redir/check_udid.php\":{\"status\":200,\"body\":\"\"}}");
  promo.Recheck();
  DrainUntil(promo, [&] { return Checks().size() >= 2; });
  EXPECT_EQ(Checks().size(), 2u) << "every known code once";
  EXPECT_TRUE(promo.IsConfirmed("AB1")) << "a confirmed code stays confirmed";
}

TEST_F(CrossPromoTest, AnEmptyOrLongerAnswerDoesNotConfirm) {
  for (const char* body : {"", "OKAY"}) {
    SCOPED_TRACE(body);
    OnlineLayerService::Get().Clear();
    OnlineLayerService::Get().SetPromotionAnswers(std::string("{\"/redir/check_udid.php\":{\"status\":200,\"body\":\"") +
                                                  body + "\"}}");
    CrossPromoMissionManager promo(&client, &framework, &pool);
    client.clientInitialized = false;  // no feed: the check alone
    promo.CheckGame("XY9");
    Drain(promo);
    // Shows that the check really reached the service; without it, an unconfirmed code could just
    // mean that nothing was sent.
    ASSERT_EQ(Checks().size(), 1u);
    EXPECT_FALSE(promo.IsConfirmed("XY9"));
  }
}

TEST_F(CrossPromoTest, AFailedFeedAnswerIsDroppedAndNotAskedAgain) {
  client.feedResult = 5;
  // The feed holds a link that would be followed, so an empty service log comes from the failing
  // result and not from the content.
  client.feed = Feed({{"[CROSS-PROMO][GOLD]", ListUrl()}});
  CrossPromoMissionManager promo(&client, &framework, &pool);
  Drain(promo);
  // Further frames after the failure, in which a second feed request would show up among the
  // client's calls.
  promo.Update(33);
  Drain(promo);
  EXPECT_TRUE(OnlineLayerService::Get().Log().empty());
  const std::vector<std::string> calls = client.Calls();
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(CrossPromoTest, AHundredOfAHundredAndFiftyCodesAreChecked) {
  std::vector<std::string> many;
  for (int code = 0; code < 150; ++code) many.push_back("g" + std::to_string(code));
  std::string list = CodeList({many});
  std::string escaped;
  // The list is placed inside a JSON string, so its quotes and line ends are escaped. CodeList
  // writes nothing else that JSON needs escaped.
  for (char c : list) {
    if (c == '"') escaped += "\\\"";
    else if (c == '\n') escaped += "\\n";
    else escaped.push_back(c);
  }
  client.feed = Feed({{"[GOLD] [CROSS-PROMO]", ListUrl()}});
  // The body is OK, which would confirm by itself; the status 403 has to outweigh it.
  OnlineLayerService::Get().SetPromotionAnswers("{\"/lists/gold.xml\":{\"status\":200,\"body\":\"" + escaped +
                                                "\"},\"/redir/check_udid.php\":{\"status\":403,\"body\":\"OK\"}}");
  CrossPromoMissionManager promo(&client, &framework, &pool);
  DrainUntil(promo, [this] { return Checks().size() >= 100; });
  // The wait above ends at 100 checks. These extra frames would let a 101st arrive and fail the
  // exact count.
  Drain(promo);
  EXPECT_EQ(Checks().size(), 100u);
  EXPECT_EQ(promo.GetGameCodes().size(), 100u);
  EXPECT_FALSE(promo.IsConfirmed("g0")) << "status 403";
}

}  // namespace
}  // namespace kovo::online
