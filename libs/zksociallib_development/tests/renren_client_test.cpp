/*
 * Checks RenrenClient from the signature up to the finished call. The signature is compared with
 * the digest md5sum prints, the form is checked field by field, and calls then go to a loopback
 * service that was started with the same secret. The fixture starts this service once for the
 * suite, points the global Renren settings at it before each test and restores them afterwards.
 * The last test takes its answer from a callback and waits for it under a mutex.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "libs/zksociallib_development/renren_client.h"
#include "libs/zksociallib_development/tests/loopback_service.h"

namespace sociallib {
namespace {

constexpr char kSecret[] = "renren-test-secret-77aa";
constexpr char kToken[] = "renren-test-token-31cd";

class RenrenClientTest : public ::testing::Test {
 protected:
  // The service is shared by all tests of the suite, so its log may already hold calls of an
  // earlier test.
  static void SetUpTestSuite() { s_service = new testing::LoopbackService("renren_service.py", {kSecret}); }
  static void TearDownTestSuite() {
    delete s_service;
    s_service = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(s_service->IsRunning());
    m_saved = GetRenrenSettings();
    GetRenrenSettings().restEndpoint = s_service->Url("/restserver.do");
    GetRenrenSettings().caBundlePath = s_service->CaBundle();
  }
  void TearDown() override { GetRenrenSettings() = m_saved; }

  static testing::LoopbackService* s_service;
  RenrenSettings m_saved;
};

testing::LoopbackService* RenrenClientTest::s_service = nullptr;

// The signature against md5sum over the same text, written by the test.
TEST_F(RenrenClientTest, SignatureMatchesMd5sum) {
  // The fields are given out of order on purpose. The signed text lists them by name (call_id,
  // method, uid, v) with nothing between the pairs, and the secret follows the last value.
  const RenrenFields fields{{"method", "profile.getInfo"}, {"uid", "42"}, {"v", "1.0"}, {"call_id", "9"}};
  const std::string text = std::string("call_id=9method=profile.getInfouid=42v=1.0") + kSecret;
  // mkstemp replaces the X characters in place, so this has to be a writable array and not a
  // pointer to a literal.
  char path[] = "/tmp/renren-sig-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  FILE* pipe = popen((std::string("md5sum ") + path).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  // md5sum prints 32 hex digits before the file name. Only those are read, and the zeroed 33rd
  // byte ends the string.
  char digest[33] = {};
  ASSERT_EQ(std::fread(digest, 1, 32, pipe), 32u);
  pclose(pipe);
  std::remove(path);
  EXPECT_EQ(RenrenClient::Signature(fields, kSecret), digest);

  const RenrenClient client(kSecret, kToken);
  const RenrenFields form = client.BuildForm({{"method", "like.addUser"}, {"gid_str", "a b&c"}}, 5);
  EXPECT_EQ(form.at("v"), "1.0");
  EXPECT_EQ(form.at("format"), "JSON");
  EXPECT_EQ(form.at("access_token"), kToken);
  EXPECT_EQ(form.at("call_id"), "5");
  // The signature can't cover itself, so it is taken out of a copy of the form before the expected
  // value is computed from the remaining fields.
  RenrenFields unsigned_ = form;
  unsigned_.erase("sig");
  EXPECT_EQ(form.at("sig"), RenrenClient::Signature(unsigned_, kSecret));
  // A space is written as %20 and not as a plus sign, and separators inside a value are escaped so
  // that they can't split the form.
  EXPECT_EQ(RenrenClient::EncodeForm({{"a", "x y"}, {"b", "&="}}), "a=x%20y&b=%26%3D");
}

// Each call signed as the service checks it, and its answer or failure.
TEST_F(RenrenClientTest, CallsAgainstTheService) {
  struct Case {
    const char* why;
    RenrenFields fields;
    std::string secret;
    bool failed;
    std::string errorMsg;
    std::string answerMember;
  };
  // An empty errorMsg in a failing case means that the result carries none, as with the HTTP
  // error.
  const Case cases[] = {
      {"friends", {{"method", "friends.getFriends"}, {"page", "1"}, {"pageSize", "0"}}, kSecret, false, "",
       "friend_list"},
      {"friends in the game", {{"method", "app.getFriendsInApp"}, {"app_id", "1"}, {"api_key", "k"}}, kSecret, false,
       "", "friends_in_apps_list"},
      {"one profile", {{"method", "profile.getInfo"}, {"uid", "42"}}, kSecret, false, "", "user_name"},
      {"a like", {{"method", "like.addUser"}, {"gid_str", "page 1"}}, kSecret, false, "", "result"},
      {"a link share, empty page id",
       {{"method", "share.publishLink"}, {"title", "T"}, {"url", "https://x/?a=1&b=2"}, {"page_id", ""}}, kSecret,
       false, "", "result"},
      {"a wrong secret", {{"method", "profile.getInfo"}, {"uid", "42"}}, "other", true, "Incorrect signature", ""},
      {"a service error", {{"method", "fail.service"}}, kSecret, true, "user not found", ""},
      {"an HTTP error", {{"method", "fail.http"}}, kSecret, true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const RenrenClient client(c.secret, kToken);
    const RenrenCallResult result = client.CallNow(c.fields);
    EXPECT_EQ(result.failed, c.failed);
    EXPECT_EQ(result.hasResponse, !c.failed);
    EXPECT_EQ(result.errorMsg.value_or(""), c.errorMsg);
    if (!c.failed) {
      EXPECT_TRUE(result.answer.isMember(c.answerMember)) << result.answer.toStyledString();
    } else {
      ASSERT_TRUE(result.description.has_value());
      // The description of a failure must reveal neither the token nor the secret, though both
      // went into the call.
      EXPECT_EQ(result.description->find(kToken), std::string::npos);
      EXPECT_EQ(result.description->find(kSecret), std::string::npos);
    }
  }
  // What the service received: the fields as sent, each call with its own call id.
  const Json::Value log = s_service->Log().GetValue();
  ASSERT_GE(log.size(), 5u);
  // Three failing cases follow the link share in the table, so its form is the fourth entry from
  // the end. Adding a case after it shifts this index.
  const Json::Value& share = log[log.size() - 4]["form"];
  EXPECT_EQ(share["method"].asString(), "share.publishLink");
  EXPECT_EQ(share["url"].asString(), "https://x/?a=1&b=2");
  EXPECT_EQ(share["page_id"].asString(), "");
  EXPECT_NE(log[0]["form"]["call_id"].asString(), log[1]["form"]["call_id"].asString());
}

TEST_F(RenrenClientTest, UnreachableServiceFails) {
  // Nothing is expected to listen on port 1, so the connection itself fails: no response, and a
  // fixed description in its place.
  GetRenrenSettings().restEndpoint = "https://127.0.0.1:1/restserver.do";
  const RenrenCallResult result = RenrenClient(kSecret, kToken).CallNow({{"method", "profile.getInfo"}});
  EXPECT_TRUE(result.failed);
  EXPECT_FALSE(result.hasResponse);
  EXPECT_EQ(result.description.value_or(""), "the Renren service could not be reached");
}

TEST_F(RenrenClientTest, AsynchronousCallAnswersOnItsThread) {
  std::mutex mutex;
  std::condition_variable done;
  bool answered = false;
  RenrenCallResult got;
  // The client is a temporary that is gone after this statement, so the call must be able to
  // finish without it. The callback refers to locals of the test, which the wait below keeps alive
  // until the answer is in.
  RenrenClient(kSecret, kToken).Call({{"method", "profile.getInfo"}, {"uid", "1"}}, [&](RenrenCallResult result) {
    std::lock_guard<std::mutex> lock(mutex);
    got = std::move(result);
    answered = true;
    // Notifying under the lock keeps the test from leaving the wait and destroying the condition
    // variable while this call is still using it.
    done.notify_one();
  });
  std::unique_lock<std::mutex> lock(mutex);
  // The predicate covers an answer that arrives before the wait begins, as well as spurious
  // wakeups.
  done.wait(lock, [&] { return answered; });
  EXPECT_EQ(got.answer["user_id"].asString(), "0042");
}

}  // namespace
}  // namespace sociallib
