// A level fetched from the editor's file service over polls, against a service the test plays by
// hand on a loopback socket: every byte goes out between two polls, so a poll that waited for the
// service could not see it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "engine/core/net.h"
#include "engine/stream/memory_stream.h"
#include "libs/orlet/database.h"
#include "libs/orlet/editor_link.h"
#include "libs/orlet/tests/editor_message_writer.h"

namespace orlet {
namespace {

using test::FetchReplyWriter;

std::string StreamText(kovo::stream::MemoryStream& stream) {
  std::string text(stream.GetSize(), '\0');
  stream.Seek(0);
  if (!text.empty()) stream.Read(text.data(), static_cast<uint32_t>(text.size()));
  return text;
}

uint64_t g_now = 0;
uint64_t TestClock() { return g_now; }

// The file service: takes the fetch's connection and its request.
class HandService {
 public:
  HandService() { listener_.Listen(0); }
  uint32_t Port() const { return listener_.GetBoundPort(); }
  // Accepts the fetch and reads its request; false when none came within a few seconds.
  bool TakeRequest() {
    for (int i = 0; i < 2000 && peer_ == nullptr; ++i) {
      peer_ = listener_.Accept();
      if (peer_ == nullptr) usleep(1000);
    }
    uint8_t request[8];
    return peer_ != nullptr && peer_->Receive(request, sizeof(request), 5.0f) == sizeof(request) &&
           request[4] == EditorLinkConstants::kMsgFetchLevel;
  }
  void Send(const std::string& bytes) {
    ASSERT_EQ(peer_->Send(bytes.data(), bytes.size(), 5.0f), bytes.size());
  }

 private:
  kovo::net::TcpListener listener_;
  std::unique_ptr<kovo::net::TcpConnection> peer_;
};

TEST(LevelFetchTest, ATrickledReplyIsTakenOverPollsAndNoPollWaits) {
  Database database;
  HandService service;
  std::unique_ptr<LevelFetch> fetch = database.StartRemoteLevelFetch("127.0.0.1", service.Port());
  ASSERT_NE(fetch, nullptr);
  ASSERT_TRUE(service.TakeRequest());
  const std::string reply =
      FetchReplyWriter().Companion("props.bliborlet", "PROPS").Level("race.borlet", std::string(5000, 'L')).Bytes();
  // The service sends a few bytes, then the game runs a frame: nothing is there before it is whole.
  for (size_t at = 0; at < reply.size(); at += 700) {
    ASSERT_EQ(fetch->Poll(), LevelFetch::Status::kPending) << "at " << at;
    service.Send(reply.substr(at, 700));
  }
  LevelFetch::Status status = LevelFetch::Status::kPending;
  for (int i = 0; i < 2000 && status == LevelFetch::Status::kPending; ++i) {
    status = fetch->Poll();
    if (status == LevelFetch::Status::kPending) usleep(1000);
  }
  ASSERT_EQ(status, LevelFetch::Status::kDone);
  EXPECT_EQ(fetch->GetName(), "race.borlet");
  ASSERT_EQ(fetch->GetFiles().size(), 1u);
  EXPECT_EQ(StreamText(*fetch->GetFiles().begin()->second), "PROPS");
  ASSERT_NE(fetch->GetLevel(), nullptr);
  EXPECT_EQ(StreamText(*fetch->GetLevel()), std::string(5000, 'L'));
  EXPECT_EQ(fetch->Poll(), LevelFetch::Status::kDone) << "done stays done";
}

// A service that accepts and never answers, or stops inside its reply: each poll returns at once,
// the fetch fails at the timeout from its request, and a service that answers is served after it.
TEST(LevelFetchTest, ASilentOrStoppedServiceFailsAtTheTimeoutAndTheNextIsServed) {
  const std::string reply = FetchReplyWriter().Level("race.borlet", "LEVEL").Bytes();
  const uint64_t timeoutUs = static_cast<uint64_t>(EditorLinkConstants::kFetchTimeoutSeconds * 1e6);
  for (const size_t sent : {size_t{0}, size_t{5}, reply.size() - 1}) {
    SCOPED_TRACE(sent);
    g_now = 1000;
    HandService service;
    LevelFetch fetch(1u << 20, &TestClock);
    ASSERT_TRUE(fetch.Start("127.0.0.1", service.Port()));
    ASSERT_TRUE(service.TakeRequest());
    service.Send(reply.substr(0, sent));
    for (int frame = 0; frame < 100; ++frame) {
      ASSERT_EQ(fetch.Poll(), LevelFetch::Status::kPending);
      g_now += (timeoutUs - 1) / 100;
    }
    g_now = 1000 + timeoutUs;
    EXPECT_EQ(fetch.Poll(), LevelFetch::Status::kFailed);
    EXPECT_TRUE(fetch.GetName().IsEmpty());
    EXPECT_EQ(fetch.GetLevel(), nullptr);
  }
  HandService next;
  LevelFetch fetch(1u << 20, &TestClock);
  ASSERT_TRUE(fetch.Start("127.0.0.1", next.Port()));
  ASSERT_TRUE(next.TakeRequest());
  next.Send(reply);
  LevelFetch::Status status = LevelFetch::Status::kPending;
  for (int i = 0; i < 2000 && status == LevelFetch::Status::kPending; ++i) {
    status = fetch.Poll();
    if (status == LevelFetch::Status::kPending) usleep(1000);
  }
  EXPECT_EQ(status, LevelFetch::Status::kDone);
  EXPECT_EQ(fetch.GetName(), "race.borlet");
}

TEST(LevelFetchTest, AReplyOverTheLimitIsRefusedFromItsHeader) {
  HandService service;
  LevelFetch fetch(100, &TestClock);
  ASSERT_TRUE(fetch.Start("127.0.0.1", service.Port()));
  ASSERT_TRUE(service.TakeRequest());
  const std::string reply = FetchReplyWriter().Level("race.borlet", std::string(200, 'L')).Bytes();
  service.Send(reply.substr(0, 8));  // the header alone says it is too large
  LevelFetch::Status status = LevelFetch::Status::kPending;
  for (int i = 0; i < 2000 && status == LevelFetch::Status::kPending; ++i) {
    status = fetch.Poll();
    if (status == LevelFetch::Status::kPending) usleep(1000);
  }
  EXPECT_EQ(status, LevelFetch::Status::kFailed);
}

TEST(LevelFetchTest, NoServiceCannotBeAsked) {
  uint32_t freePort = 0;
  {
    kovo::net::TcpListener probe;
    ASSERT_TRUE(probe.Listen(0));
    freePort = probe.GetBoundPort();
  }
  Database database;
  EXPECT_EQ(database.StartRemoteLevelFetch("127.0.0.1", freePort), nullptr);
  EXPECT_EQ(database.StartRemoteLevelFetch("", freePort), nullptr) << "a host is needed";
}

}  // namespace
}  // namespace orlet
