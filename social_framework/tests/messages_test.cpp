// Message records, the inbox payload and item readers, the network inbox, walls, achievements and
// scores through the bridge with scripted wrappers, the Graph value encoding and the push stream's
// back-off, parsing and hand-off to the game thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "libs/zksociallib_development/sns_request_state.h"
#include "libs/zksociallib_development/sns_types.h"
#include "social_framework/download_service.h"
#include "social_framework/framework.h"
#include "social_framework/inbox.h"
#include "social_framework/inbox_stream.h"
#include "social_framework/message.h"
#include "social_framework/network_posts.h"
#include "social_framework/sns_manager.h"
#include "social_framework/tests/download_test_support.h"
#include "social_framework/tests/framework_test_support.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"
#include "social_framework/user_sns.h"
#include "social_framework/utilities.h"
#include "social_framework/wall.h"

namespace socialframework {
namespace {

using testing::EventLog;

constexpr int32_t kFacebook = sociallib::CLIENT_SNS_FACEBOOK;
constexpr int32_t kGameCenter = sociallib::CLIENT_SNS_GAME_CENTER;

// Nothing here checks that the parse worked, so a mistyped literal shows up later, as a failed
// expectation in the test that used it.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &value, 64);
  return value;
}

// ---- Records

TEST(MessageRecords, SizesTypesAndGifts) {
  // Eight Base64 characters with one pad decode to 5 bytes, the body size expected below.
  const std::vector<uint8_t> body = Base64Decode("aGVsbG8=", 8);
  const uint8_t header[] = {'-'};
  // Body and header go in as pointer and length. The header is a single char without a terminator,
  // so its text has to be built from the length alone.
  MessageIn in("m1", 5, "facebook:1", "facebook:2", body.data(), static_cast<int32_t>(body.size()), header, 1, 0);
  EXPECT_EQ(in.GetBodySize(), 5);
  EXPECT_EQ(in.GetHeaderSize(), 1);
  EXPECT_EQ(in.GetBody(), "hello");
  EXPECT_EQ(in.GetHeader(), "-");
  EXPECT_EQ(in.GetSecureType(), "");

  // This record has a body text but no type. The type reads as empty, the byte body stays at size
  // 0, and the parsed body gives no gifts.
  SecureMessageIn untyped("s1", "me", 0, Parse(R"({"id":"s1","body":"{}"})"));
  EXPECT_EQ(untyped.GetSecureType(), "");
  EXPECT_EQ(untyped.GetUserId(), "Vexmoor");
  EXPECT_EQ(untyped.GetBodySize(), 0);
  EXPECT_TRUE(untyped.GetSecureGifts().empty()) << "a body without \"gifts\"";

  struct Case {
    const char* payload;
    // Name and value pairs rather than Gift objects, so a whole list is compared by one EXPECT_EQ.
    std::vector<std::pair<std::string, std::string>> gifts;
  };
  // In the first row the bare 7 is skipped, while {"name":3} is an object and stays as a gift with
  // both texts empty: three elements give two gifts. A body that is not JSON, a body that is an
  // object instead of a text, and "gifts" that is not an array each give an empty list, not an
  // error.
  const Case cases[] = {
      {R"({"type":"gift","body":"{\"gifts\":[{\"name\":\"cash\",\"value\":\"50\"},7,{\"name\":3}]}"})",
       {{"cash", "50"}, {"", ""}}},
      {R"({"type":"gift","body":"not json"})", {}},
      {R"({"type":"gift","body":{"gifts":[]}})", {}},
      {R"({"type":7,"body":"{\"gifts\":{}}"})", {}},
  };
  for (const Case& c : cases) {
    SecureMessageIn message("s", "me", 0, Parse(c.payload));
    std::vector<std::pair<std::string, std::string>> gifts;
    for (const Gift& gift : message.GetSecureGifts()) gifts.emplace_back(gift.GetName(), gift.GetValue());
    EXPECT_EQ(gifts, c.gifts) << c.payload;
  }
  // The type is read on its own, so a record without any body still tells it.
  EXPECT_EQ(SecureMessageIn("s", "me", 0, Parse(R"({"type":"gift"})")).GetSecureType(), "gift");
}

// Follows the count through three holders: made starts it at 1, the copies in the queue and the
// handle bring it to 3, Reset leaves 2 and the end of the queue leaves 1. The raw pointer may be
// used as long as the handle lives.
TEST(MessageRecords, AnOutgoingMessageGoesWithItsLastHolder) {
  MessageOutRef made = MakeMessageOut("facebook:2", "hi");
  MessageOut* raw = made.Get();
  EXPECT_EQ(raw->GetState(), MessageOut::kMade);
  EXPECT_EQ(raw->GetReferenceCount(), 1);
  // On the heap so that the test can end this holder at a chosen point, before the handle goes.
  auto queue = std::make_unique<MessageOutRef>(made);
  MessageOutHandle handle(nullptr, made);
  made.Reset();
  EXPECT_EQ(raw->GetReferenceCount(), 2);
  queue.reset();
  EXPECT_EQ(raw->GetReferenceCount(), 1) << "the handle still holds it";
  EXPECT_EQ(handle.message->GetTo(), "facebook:2");
  // Release returns the count that is left and does not delete at 0, which is why the object can
  // still be touched by the AddRef that follows.
  EXPECT_EQ(raw->Release(), 0);
  raw->AddRef();  // put back what the check took; the handle's release deletes it (ASan sees)
}

// ---- Readers of outside data

TEST(InboxReaders, MembersOfOtherTypesAreMissing) {
  // The id is a number and the payload an object, so both read as empty, while the two text
  // members still come through. One bad member does not spoil the rest of the item.
  const InboxItem item = ReadInboxItem(Parse(R"({"id":7,"to":"facebook:2","payload":{"x":1},"to_deliver_on":"z"})"));
  EXPECT_EQ(item.id, "");
  EXPECT_EQ(item.to, "facebook:2");
  EXPECT_EQ(item.payload, "");
  EXPECT_EQ(item.deliverOn, "z");
  EXPECT_EQ(ReadInboxItem(Parse("[1,2]")).id, "") << "not an object";

  InboxPayload payload;
  // False is for a text that does not parse. A member of the wrong type, like the numeric "from"
  // in the next call, still gives true and reads as empty.
  EXPECT_FALSE(ReadInboxPayload("not json", payload));
  EXPECT_TRUE(ReadInboxPayload(R"({"from":1,"body":"aGk=","game":"2519"})", payload));
  EXPECT_EQ(payload.from, "");
  EXPECT_EQ(payload.body, "aGk=");
  EXPECT_EQ(payload.game, "2519");

  // The whole text is compared, so the order of the members (body, from, game), the missing spaces
  // and the closing line break are all part of what is checked. The bytes 'h' and 'i' become
  // "aGk=".
  const std::string text = MakeInboxPayload("facebook:1", {'h', 'i'}, "2519");
  EXPECT_EQ(text, "{\"body\":\"aGk=\",\"from\":\"facebook:1\",\"game\":\"2519\"}\n");
  // An empty "to_deliver_on" counts as present. The second item differs from the first just by the
  // missing "to", which is enough to make it not secure.
  EXPECT_TRUE(IsSecureItem(Parse(R"({"id":"1","to_deliver_on":"","type":"t","to":"me"})")));
  EXPECT_FALSE(IsSecureItem(Parse(R"({"id":"1","to_deliver_on":"","type":"t"})")));
  EXPECT_FALSE(IsSecureItem(Parse("\"text\"")));
}

TEST(WallReaders, AnItemNeedsEveryMember) {
  struct Case {
    const char* item;
    bool read;
  };
  // The first row is complete. The next three each differ from it in one point: no creation, an
  // actor that is a text instead of an object, and a numeric id. Unlike an inbox item, a wall item
  // with one bad member is refused as a whole.
  const Case cases[] = {
      {R"({"id":"1","text":"t","actor":{"credential":"facebook:1"},"creation":"2024-01-02 03:04:05Z"})", true},
      {R"({"id":"1","text":"t","actor":{"credential":"facebook:1"}})", false},
      {R"({"id":"1","text":"t","actor":"facebook:1","creation":"2024-01-02 03:04:05Z"})", false},
      {R"({"id":1,"text":"t","actor":{"credential":"facebook:1"},"creation":"2024-01-02 03:04:05Z"})", false},
      {R"([1])", false},
  };
  for (const Case& c : cases) {
    WallEntry entry;
    std::string credential;
    EXPECT_EQ(ReadWallItem(Parse(c.item), entry, credential), c.read) << c.item;
    if (c.read) {
      EXPECT_EQ(credential, "facebook:1");
      // 2024 starts at 1704067200 in UTC; one day adds 86400 and 03:04:05 adds 11045, which makes
      // 1704164645. Reading the time as local time would shift the result on most machines.
      EXPECT_EQ(entry.creation, 1704164645);
    }
  }
}

// The encoder works byte by byte with lower-case hex, so the two UTF-8 bytes of the accented
// letter become %c3%a9. It also escapes '-', '.' and '_', which common URL encoders leave alone,
// and lets the characters of the fourth row through. Swapping in another encoder would change the
// posted bodies.
TEST(GraphValues, EncodingTable) {
  const std::pair<std::string, std::string> cases[] = {
      {"a b", "a%20b"},
      {"a/b", "a%2fb"},
      {"a:b", "a%3ab"},
      {"'()*!~", "'()*!~"},
      {"Az09", "Az09"},
      {"-._", "%2d%2e%5f"},
      {"\xc3\xa9", "%c3%a9"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(UrlEncodeGraphValue(in), out) << in;
}

// Kind 0 is a connection text and kind 1 a message; transport 0 is the inbox and 1 the secured
// one. A message needs a transport that is one of the two known texts, while a connection text
// needs none.
TEST(PushedTexts, WhatEachTextDispatches) {
  struct Case {
    const char* text;
    bool dispatched;
    int32_t kind;
    int32_t transport;
  };
  const Case cases[] = {
      {R"({"type":"connection"})", true, 0, 0},
      {R"({"type":"message","transport":"inbox"})", true, 1, 0},
      {R"({"type":"message","transport":"secured","id":"x"})", true, 1, 1},
      {R"({"type":"message"})", false, 0, 0},
      {R"({"type":"message","transport":"other"})", false, 0, 0},
      {R"({"type":"message","transport":3})", false, 0, 0},
      {R"({"type":5})", false, 0, 0},
      {R"({"type":"other"})", false, 0, 0},
      {"not json", false, 0, 0},
      {"[\"type\"]", false, 0, 0},
  };
  for (const Case& c : cases) {
    InboxStreamMessage message;
    ASSERT_EQ(ParsePushedText(c.text, message), c.dispatched) << c.text;
    // After a refused parse the message's fields carry no meaning, so the row ends here.
    if (!c.dispatched) continue;
    EXPECT_EQ(message.kind, c.kind) << c.text;
    EXPECT_EQ(message.transport, c.transport) << c.text;
  }
}

// ---- The push stream without a client: every open is refused at once

struct StreamLog {
  // A static function that gets its object as the first argument: self is the pointer given at
  // registration. A missing result is recorded as 0, so the length of the list is still the number
  // of events.
  static int32_t Connection(void* self, int32_t, const InboxStreamResult* result) {
    static_cast<StreamLog*>(self)->failures.push_back(result != nullptr ? result->code : 0);
    return 0;
  }
  static int32_t Message(void* self, int32_t, const InboxStreamMessage* message) {
    // Packs both numbers into one: a message (kind 1) gives 10 for the inbox and 11 for the
    // secured transport.
    static_cast<StreamLog*>(self)->messages.push_back(message->kind * 10 + message->transport);
    return 0;
  }
  std::vector<int32_t> failures;
  std::vector<int32_t> messages;
};

// The clock is a local variable, so hours of waiting pass without any sleep. The delay starts at
// 10 seconds and doubles up to 1280; the next doubling would be 2560 and is cut to 1800, where it
// stays.
TEST(InboxStreamBackOff, DelaysDoubleUpToHalfAnHour) {
  uint32_t now = 1000;
  // The lambda captures now by reference, so every change below is seen at the next Update.
  InboxStream stream([&] { return now; });
  StreamLog log;
  stream.connectionEvents.RegisterEventListener(InboxStream::EVENT_OPEN_FAILED, &StreamLog::Connection, &log);
  // A value other than 0 means the open was refused. This first try sets the first delay but does
  // not count as a reconnect attempt: the loop's first pass still expects 0 attempts.
  EXPECT_NE(stream.Start(), 0);
  std::vector<int32_t> delays{stream.GetDelaySeconds()};
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(stream.IsReconnectPending());
    // Stops one second short of the due time. With a delay of 10 the clock goes on by 9, Update
    // must not try, and the single second added further down makes the attempt due.
    now += static_cast<uint32_t>(stream.GetDelaySeconds()) - 1;
    stream.Update();
    ASSERT_EQ(stream.GetAttempts(), i) << "not yet due";
    // If Start opened the stream while it waits, there would be an extra failure, and the count of
    // 11 after the loop would not hold.
    EXPECT_EQ(stream.Start(), 0) << "waiting: Start does nothing";
    now += 1;
    stream.Update();
    ASSERT_EQ(stream.GetAttempts(), i + 1);
    delays.push_back(stream.GetDelaySeconds());
  }
  EXPECT_EQ(delays, (std::vector<int32_t>{10, 20, 40, 80, 160, 320, 640, 1280, 1800, 1800, 1800}));
  // One failure from the direct Start and ten from the loop's attempts.
  EXPECT_EQ(log.failures.size(), 11u);
  EXPECT_EQ(log.failures.front(), -21) << "the refusal's code";
  // The clock has not moved since the last attempt, so the time noted for that failure equals now.
  EXPECT_EQ(stream.GetLastFailure(), now);
}

// OnStreamEvent is called on another thread while the listeners run inside Update on this one.
// That is why StreamLog can use plain vectors without a lock.
TEST(InboxStreamHandOff, ConnectionThreadEventsAreDispatchedByUpdate) {
  // Held by pointer so that the second half can destroy the stream while calls still come in. The
  // clock stands at 0, as no back-off is wanted here.
  auto stream = std::make_unique<InboxStream>([] { return 0u; });
  StreamLog log;
  stream->messageEvents.RegisterEventListener(InboxStream::EVENT_MESSAGE, &StreamLog::Message, &log);
  // Enough events that the sending thread and the update loop have time to overlap.
  constexpr int kEvents = 2000;
  std::atomic<bool> go{false};
  std::thread connection([&] {
    while (!go.load()) std::this_thread::yield();
    for (int i = 0; i < kEvents; ++i) {
      // Even numbers go through the inbox and odd ones are secured, so the first two entries of
      // the log, 10 and 11, also show that the order is kept.
      std::string text = i % 2 ? R"({"type":"message","transport":"secured"})" : R"({"type":"message","transport":"inbox"})";
      // A static call: the thread holds no pointer to the stream, which makes it possible to keep
      // calling after the object is gone.
      InboxStream::OnStreamEvent(InboxStream::kPushed, &text, nullptr);
    }
  });
  go.store(true);
  // The game thread changes its listener tables and updates while events arrive.
  StreamLog other;
  // A limit, so that a lost event ends in the size check below instead of a hang.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (log.messages.size() < static_cast<size_t>(kEvents) && std::chrono::steady_clock::now() < end) {
    // A second listener is added and taken out around each Update. If events were dispatched on
    // the sending thread, that thread would read the listener table while it changes here.
    stream->messageEvents.RegisterEventListener(InboxStream::EVENT_MESSAGE, &StreamLog::Message, &other);
    stream->Update();
    stream->messageEvents.UnregisterListener(&other);
  }
  connection.join();
  // After the join nothing more can arrive, so this Update picks up whatever was queued after the
  // loop's last one.
  stream->Update();
  ASSERT_EQ(log.messages.size(), static_cast<size_t>(kEvents));
  EXPECT_EQ(log.messages[0], 10);
  EXPECT_EQ(log.messages[1], 11);

  // The stream goes while the connection thread still calls: the late calls reach nothing.
  std::atomic<bool> stop{false};
  // Bounded both by a count and by the flag, so the thread ends even if the main thread is slow to
  // raise stop.
  std::thread late([&] {
    for (int i = 0; i < 100000 && !stop.load(); ++i) {
      std::string text = R"({"type":"connection"})";
      InboxStream::OnStreamEvent(InboxStream::kPushed, &text, nullptr);
    }
  });
  stream->Update();
  // Destroyed before stop is raised, so the other thread may be calling at this very moment.
  stream.reset();
  EXPECT_EQ(InboxStream::GetInstance(), nullptr);
  stop.store(true);
  late.join();
}

// ---- Services through the bridge with scripted wrappers

class NetworkServices : public testing::FrameworkHost {
 protected:
  // The wrappers must be logged in and have their answers before Initialize, because the way to
  // the ready state may already send requests to them.
  void SetUp() override {
    FrameworkHost::SetUp();
    MakeNetworks({{"Facebook", kFacebook}, {"GameCenter", kGameCenter}});
    for (auto& [network, wrapper] : wrappers) {
      wrapper->m_loggedIn = true;
      // The network's number is part of the uid, so the players of the two networks can't be mixed
      // up.
      wrapper->answers[sociallib::SNS_REQUEST_TYPE_UID].text = "uid-" + std::to_string(network);
    }
    Framework::Initialize(Identity(), false, "");
    Framework::OnClientInitialized(true);
    // At most 200 frames; the assertion that follows turns a framework that does not get ready
    // into a failure instead of an endless loop.
    for (int i = 0; i < 200 && Framework::GetState() != Framework::kStateReady; ++i) Framework::Update(33);
    ASSERT_TRUE(Framework::IsServiceReady());
    users = UserManager::GetInstance();
    facebook = users->GetPlayerSNS(kFacebook);
  }
  void TearDown() override {
    Framework::Shutdown();
    FrameworkHost::TearDown();
  }
  // Frames until the object's save ended, bounded.
  static void SaveAndWait(Storable& object) {
    // A save may already end inside this call, and then no frame runs. If it is still SAVING after
    // 200 frames, the caller's check of the status shows it.
    object.Save();
    for (int i = 0; i < 200 && object.GetSaveStatus().status == Storable::SAVING; ++i) Framework::Update(33);
  }
  // The parameter texts the wrapper's requests of a type carried.
  std::vector<std::string> Started(int32_t network, int32_t type) const {
    std::vector<std::string> out;
    // The wrapper's started and startedParams lists run in parallel: index i in both belongs to
    // the same request. at() throws for a network that was not set up, where operator[] would not
    // compile on a const map.
    const auto* wrapper = wrappers.at(network);
    for (size_t i = 0; i < wrapper->started.size(); ++i) {
      if (wrapper->started[i] == type) out.push_back(wrapper->startedParams[i]);
    }
    return out;
  }
  static bool Holds(const std::string& params, const std::string& text) { return params.find(text) != std::string::npos; }

  // Borrowed from the framework and not deleted here. Both stay null if SetUp fails on the way.
  UserManager* users = nullptr;
  UserSNS* facebook = nullptr;
};

TEST_F(NetworkServices, AchievementsGoFromTheBackAndFailedOnesWait) {
  Achievements* achievements = facebook->GetAchievements();
  ASSERT_NE(achievements, nullptr);
  // With nothing to send, the save still has to come to an end, and it ends as a success.
  SaveAndWait(*achievements);
  EXPECT_EQ(achievements->GetSaveStatus().status, Storable::UPDATED) << "an empty list";
  for (const int32_t value : {5, 7, 9}) achievements->Add(value);
  SaveAndWait(*achievements);
  EXPECT_EQ(achievements->GetSaveStatus().status, Storable::UPDATED);
  // Added as 5, 7, 9 and posted as 9, 7, 5, since the save takes from the back of the list.
  const std::vector<std::string> posted = Started(kFacebook, sociallib::SNS_REQUEST_TYPE_GOT_ACHIEVEMENT);
  ASSERT_EQ(posted.size(), 3u);
  EXPECT_TRUE(Holds(posted[0], "9"));
  EXPECT_TRUE(Holds(posted[1], "7"));
  EXPECT_TRUE(Holds(posted[2], "5"));
  EXPECT_TRUE(achievements->GetPending().empty());

  // From here every achievement request fails, until the fixture is torn down.
  wrappers[kFacebook]->answers[sociallib::SNS_REQUEST_TYPE_GOT_ACHIEVEMENT].status =
      sociallib::SNSRequestState::kStatusFailed;
  for (const int32_t value : {1, 2}) achievements->Add(value);
  SaveAndWait(*achievements);
  EXPECT_EQ(achievements->GetSaveStatus().status, Storable::SAVE_ERROR);
  EXPECT_EQ(achievements->GetSaveStatus().errorText, Achievements::kSaveFailed);
  // Three requests of the first save plus two of this one: a failure does not stop the remaining
  // achievements from being tried.
  EXPECT_EQ(Started(kFacebook, sociallib::SNS_REQUEST_TYPE_GOT_ACHIEVEMENT).size(), 5u) << "both were tried";
  // They were taken from the back, 2 before 1, yet the list is back in the order in which they
  // were added.
  EXPECT_EQ(achievements->GetPending(), (std::vector<int32_t>{1, 2})) << "kept for the next save, in order";
}

TEST_F(NetworkServices, AScoreOfANetworkOtherThanGameCenterFailsWithoutARequest) {
  ScoreSNS* score = facebook->GetScore();
  ASSERT_NE(score, nullptr);
  score->SetScore(12);
  score->MarkUnsaved();
  // Counted after the score is set, so an equal count below shows that the save gave up before it
  // reached the wrapper.
  const size_t before = wrappers[kFacebook]->started.size();
  SaveAndWait(*score);
  EXPECT_EQ(score->GetSaveStatus().status, Storable::SAVE_ERROR);
  EXPECT_EQ(wrappers[kFacebook]->started.size(), before);
  EventLog log;
  log.Listen<Loadable::EVENT_LOADED>(*score);
  // No frame runs between this call and the check, so the event has to be sent from inside Load.
  // It reports success although there was nothing to ask the network for.
  score->Load();
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_EQ(log.events[0].success, 1);
  EXPECT_EQ(wrappers[kFacebook]->started.size(), before) << "nothing fetched";
}

TEST_F(NetworkServices, TheNetworkWallSendsTheFieldsInTheBridgesOrderAndKeepsAFailedPost) {
  WallSNS* wall = facebook->GetWallSNS();
  ASSERT_NE(wall, nullptr);
  // Each argument is its own name, so a mix-up shows at once. The caption is passed last but is
  // stored as the fifth field, ahead of picture and action.
  wall->Post("message", "link", "name", "description", "picture", "action", "caption");
  ASSERT_EQ(wall->GetPending().size(), 1u);
  const WallPost& post = wall->GetPending().front();
  EXPECT_EQ(std::vector<std::string>(post.fields, post.fields + 7),
            (std::vector<std::string>{"message", "link", "name", "description", "caption", "picture", "action"}));
  SaveAndWait(*wall);
  EXPECT_EQ(wall->GetSaveStatus().status, Storable::UPDATED);
  const std::vector<std::string> posts = Started(kFacebook, sociallib::SNS_REQUEST_TYPE_POST_TO_WALL_WITHOUT_DIALOG);
  const std::vector<std::string> dialogPosts = Started(kFacebook, sociallib::SNS_REQUEST_TYPE_POST_TO_WALL);
  // Either request type is accepted, with or without the dialog; the list that has entries is the
  // one checked, and it must hold exactly one post.
  const std::vector<std::string>& sent = posts.empty() ? dialogPosts : posts;
  ASSERT_EQ(sent.size(), 1u);
  // The bridge's message, link, name, description and picture are the post's 3rd, 5th, 1st, 2nd and 4th.
  const std::string& params = sent[0];
  // The field texts serve as markers, and their positions tell the order. The third field, "name",
  // fills the first slot, the fifth, "caption", the second, and the first, "message", the third.
  const size_t name = params.find("name"), caption = params.find("caption"), message = params.find("message");
  ASSERT_NE(name, std::string::npos);
  ASSERT_NE(caption, std::string::npos);
  EXPECT_LT(name, caption);
  EXPECT_LT(caption, message);

  // This loop changes just the answers that already have an entry. The two wall types are set
  // again by key below, which creates an entry where there was none.
  for (auto& [type, answer] : wrappers[kFacebook]->answers) answer.status = sociallib::SNSRequestState::kStatusFailed;
  for (const int32_t type : {sociallib::SNS_REQUEST_TYPE_POST_TO_WALL, sociallib::SNS_REQUEST_TYPE_POST_TO_WALL_WITHOUT_DIALOG}) {
    wrappers[kFacebook]->answers[type].status = sociallib::SNSRequestState::kStatusFailed;
  }
  wall->Post("second", "", "", "", "", "", "");
  wall->Post("third", "", "", "", "", "", "");
  SaveAndWait(*wall);
  EXPECT_EQ(wall->GetSaveStatus().errorText, Wall::kSaveFailed);
  ASSERT_EQ(wall->GetPending().size(), 2u) << "the failed post waits at the front";
  // The failed post keeps its place ahead of the later one, so the next save starts with it.
  EXPECT_EQ(wall->GetPending().front().fields[0], "second");
}

TEST_F(NetworkServices, TheNetworkInboxChecksItsRecipientAndSendsThroughTheBridge) {
  InboxSNS* inbox = facebook->GetInboxSNS();
  ASSERT_NE(inbox, nullptr);
  EXPECT_EQ(users->GetPlayerSNS(kGameCenter)->GetInboxSNS() != nullptr, true);
  // These users exist so that their ids can be found as recipients. No user is made for "nobody",
  // which leads to kUnknownUser.
  UserSNS friendOnFacebook(kFacebook, "fb-friend");
  UserSNS friendOnGameCenter(kGameCenter, "gc-friend");
  UserMaravel onlineUser("facebook:online-1");
  struct Case {
    std::string to;
    int32_t invite;
    int32_t code;
    int32_t state;
  };
  // The three refusals differ by what the lookup finds: nobody, a user who is not on a network,
  // and a user of another network. The last two rows have the same valid recipient and differ in
  // the invite flag alone.
  const Case cases[] = {
      {"nobody", 0, MessageOut::kUnknownUser, MessageOut::kFailed},
      {"facebook:online-1", 0, MessageOut::kNotNetworkUser, MessageOut::kFailed},
      {"gc-friend", 0, MessageOut::kOtherNetwork, MessageOut::kFailed},
      {"fb-friend", 1, 0, MessageOut::kSent},
      {"fb-friend", 0, 0, MessageOut::kSent},
  };
  for (const Case& c : cases) {
    // The handle keeps the message alive after the inbox is done with it, so the state and the
    // result can still be read.
    MessageOutHandle handle = inbox->SendMsg(MakeMessageOut(c.to, "body " + c.to, "head", c.invite));
    ASSERT_TRUE(handle.message) << c.to;
    // Even a recipient who can't be used is queued first; the check happens during the save.
    EXPECT_EQ(handle.message->GetState(), MessageOut::kQueued);
    SaveAndWait(*inbox);
    EXPECT_EQ(handle.message->GetState(), c.state) << c.to;
    EXPECT_EQ(handle.message->GetResult().code, c.code) << c.to;
    if (c.code != 0) {
      EXPECT_EQ(inbox->GetSaveStatus().errorText, Inbox::kSendFailed);
    }
  }
  const std::vector<std::string> requests = Started(kFacebook, sociallib::SNS_REQUEST_TYPE_GAME_REQUEST);
  const std::vector<std::string> messages = Started(kFacebook, sociallib::SNS_REQUEST_TYPE_SEND_MESSAGE_TO);
  // Five messages were queued, but the three refused ones left no request behind.
  ASSERT_EQ(requests.size(), 1u) << "the invitation as a game request";
  EXPECT_TRUE(Holds(requests[0], "fb-friend"));
  ASSERT_EQ(messages.size(), 1u) << "the other message through SendMsg";
  EXPECT_TRUE(Holds(messages[0], "body fb-friend"));

  // An empty recipient or body is turned down at once with an empty handle, in contrast to an
  // unknown recipient, who is found out during the save.
  EXPECT_FALSE(inbox->SendMsg(MakeMessageOut("", "body")).message) << "no recipient";
  EXPECT_FALSE(inbox->SendMsg(MakeMessageOut("fb-friend", "")).message) << "no body";
  // Messages that failed to send are not kept for another save, unlike achievements and wall
  // posts.
  EXPECT_EQ(inbox->GetOutgoingCount(), 0u);
}

}  // namespace
}  // namespace socialframework

namespace socialframework {
namespace {

// The Graph posts of the Facebook player's activity over the download tests' service.
class ActivityPosts : public NetworkServices {
 protected:
  void SetUp() override {
    NetworkServices::SetUp();
    // A failed ASSERT in the base's SetUp only leaves that function, so this one has to look
    // before it goes on.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(testing::DownloadTestService::Get().IsRunning());
    SetGraphApiUrl(testing::DownloadTestService::Get().PlainUrl("/graph/"));
    // The service's log may already hold posts of earlier tests; what this test sent starts at
    // this index.
    before = Graph().size();
  }
  void TearDown() override {
    // For the check from outside: the Graph posts as the service received them.
    if (const char* folder = getenv("SOCIAL_FLOW_LOG_DIR")) {
      const std::string name = std::string(folder) + "/" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".graph.json";
      if (FILE* file = std::fopen(name.c_str(), "wb")) {
        std::fputs(testing::DownloadTestService::Get().Command("graph").c_str(), file);
        std::fclose(file);
      }
    }
    // The address is not part of the fixture and would stay in force for the tests that follow.
    SetGraphApiUrl("https://graph.facebook.com/");
    NetworkServices::TearDown();
  }
  static std::vector<std::pair<std::string, std::string>> Graph() {
    zkwebtools::JsonReader reader(testing::DownloadTestService::Get().Command("graph"));
    std::vector<std::pair<std::string, std::string>> out;
    // Each entry is an array of the path and the body. The loop ends at the first index that is
    // not valid.
    for (uint32_t i = 0; reader[i].IsValid(); ++i) {
      std::pair<std::string, std::string> entry;
      reader[i][0].read(entry.first);
      reader[i][1].read(entry.second);
      out.push_back(entry);
    }
    return out;
  }
  // These posts travel to a running service, so each frame also sleeps for a millisecond of real
  // time to let the answer arrive.
  static void SaveAndWaitLong(Storable& object) {
    object.Save();
    for (int i = 0; i < 3000 && object.GetSaveStatus().status == Storable::SAVING; ++i) {
      Framework::Update(100);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  size_t before = 0;
};

TEST_F(ActivityPosts, ActionsGoInOrderAndAFailedOneWaitsForTheNextSave) {
  // Captures what is logged from here on, so the end of the test can check that the access token
  // stays out of the log.
  testing::CapturedLines lines;
  Activity* activity = facebook->GetActivity();
  ASSERT_NE(activity, nullptr);
  EXPECT_EQ(users->GetPlayerSNS(kGameCenter)->GetActivity(), nullptr) << "Facebook's only";
  SaveAndWaitLong(*activity);
  EXPECT_EQ(activity->GetSaveStatus().status, Storable::UPDATED) << "an empty list";
  activity->Add("achievement", "achievement", "ach:1");
  activity->Add("scores", "score", "1234");
  activity->Add("race", "track", "fail me");
  SaveAndWaitLong(*activity);
  EXPECT_EQ(activity->GetSaveStatus().status, Storable::SAVE_ERROR);
  EXPECT_EQ(activity->GetSaveStatus().errorText, Activity::kSaveFailed);
  std::vector<std::pair<std::string, std::string>> posts = Graph();
  posts.erase(posts.begin(), posts.begin() + static_cast<std::ptrdiff_t>(before));
  // Objects are sent as addresses below the portal, encoded like any Graph value: "ach:1" ends as
  // ach%3a1 and the space in "fail me" as %20. The score goes out as the bare number. An action
  // other than achievement and scores gets the "Racer:" prefix in its path.
  const std::string portal = UrlEncodeGraphValue(Framework::GetGamePortalUrl() + "public/");
  const std::vector<std::pair<std::string, std::string>> expected{
      {"/graph/me/achievements", "achievement=" + portal + "ach%3a1&access_token=token"},
      {"/graph/me/scores", "score=1234&access_token=token"},
      {"/graph/me/Racer:race", "track=" + portal + "fail%20me&access_token=token"},
  };
  EXPECT_EQ(posts, expected);
  ASSERT_EQ(activity->GetPending().size(), 1u) << "the failed one waits";
  EXPECT_EQ(activity->GetPending().front().object, "fail me");

  activity->Add("achievement", "achievement", "ach:2");
  SaveAndWaitLong(*activity);
  posts = Graph();
  // Three posts of the first save, the repeated race and the new achievement.
  ASSERT_EQ(posts.size(), before + 5);
  EXPECT_EQ(posts[before + 3].first, "/graph/me/Racer:race") << "the failed one first";
  EXPECT_EQ(posts[before + 4].first, "/graph/me/achievements");
  for (const std::string& line : lines.All()) EXPECT_EQ(line.find("access_token="), std::string::npos) << line;
}

TEST_F(ActivityPosts, WithoutTheOpenGraphChannelTheSaveEndsFailed) {
  Activity activity(facebook);
  activity.Add("achievement", "achievement", "x");
  DownloadService* service = DownloadService::GetInstance();
  ASSERT_NE(service, nullptr);
  // Without the download service there is no channel either.
  delete service;
  ASSERT_EQ(DownloadService::GetInstance(), nullptr);
  // No frame is run afterwards, so the failure has to be set inside the call itself. Otherwise the
  // save would stay in SAVING with nobody left to answer it.
  activity.Save();
  EXPECT_EQ(activity.GetSaveStatus().status, Storable::SAVE_ERROR);
  EXPECT_EQ(activity.GetPending().size(), 1u);
  EXPECT_NE(activity.GetSaveStatus().status, Storable::SAVING);
}

TEST_F(ActivityPosts, AnActivityDestroyedInFlightIsNotCalledBack) {
  auto activity = std::make_unique<Activity>(facebook);
  activity->Add("achievement", "achievement", "gone");
  activity->Save();
  // No Update runs between Save and this line, so the answer to the post can only be handled once
  // the object is gone.
  activity.reset();
  // A hundred frames of at least two milliseconds give the answer time to come in and be handled.
  for (int i = 0; i < 100; ++i) {
    Framework::Update(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  SUCCEED() << "ASan reports a call into the destroyed object";
}

}  // namespace
}  // namespace socialframework
