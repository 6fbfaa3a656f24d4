/*
 * Runs the messaging calls of the StorageClient fixture against the loopback services, then checks
 * two static helpers without any service. The big table covers direct calls and early refusals;
 * each row scripts an answer, drops the tokens, makes its call and compares the result, the scope
 * asked of the authentication service and the items. Its rows share one inbox, so their order
 * matters: the first needs the three messages sent up front, and the last empties the inbox. The
 * second test queues calls and checks how long the caller's records and buffers must live.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "libs/ostrum/source/tests/storage_client_fixture.h"
#include "libs/ostrum/source/tests/watchdog.h"

namespace ostrum::testing {
namespace {

using ResponseList = Ostrum_Kesslin::ResponseList;

// Kept at namespace scope so that the captureless lambdas of the table can pass its address. A
// call refused early reports through its return value alone, so nothing may ever be recorded here.
Completions messagingEarlyFailures;

TEST_F(StorageClient, MessagingOperations) {
  Watchdog watchdog("messaging operations");
  // The device account sends to itself through the inbox.
  ASSERT_EQ(messaging->RegisterEndpoint(kDevice, "push:token", 1, 0, nullptr, nullptr), 0);
  const std::string self = [this] {
    std::string name;
    client->GetCredentialDetails(kDevice, 0, name);
    return name;
  }();
  // The two zeros before the null callback are the alert flag and the queue flag: each send has
  // its result on return, before the next one begins.
  for (const char* text : {"one", "two", "three"}) {
    ASSERT_EQ(messaging->SendMessageToUser(kDevice, 2, self, kDevice, "", 0, nullptr, text,
                                           static_cast<int32_t>(std::strlen(text)), 0, 0, nullptr, nullptr),
              0);
  }
  struct Case {
    const char* why;
    const char* script;
    std::function<int32_t(Ostrum_Kesslin&, ResponseList&)> call;
    int32_t result;
    size_t items;
    int32_t itemType;
    const char* scope = "message";
  };
  const Case cases[] = {
      {"three messages are three items", "",
       [](Ostrum_Kesslin& api, ResponseList& out) { return api.RetrieveMessages(kDevice, 2, out, 0, 0, nullptr, nullptr); },
       0, 3, kMessageItemType},
      {"request object: a deleting read whose answer is cut", R"([{"path":"/messages","body":"[{\"id\":\"M-1\","}])",
       [](Ostrum_Kesslin& api, ResponseList& out) {
         OstrumRequest request;
         request["transport"] = 2;
         request["delete"] = true;
         request["accountType"] = kDevice;
         const int32_t result = api.RetrieveMessages(request);
         // The request object carries the same result as the return value, here -12 for JSON that
         // breaks off inside the array.
         EXPECT_EQ(request.GetResponseCode(), result);
         // Passes the request's items to the common list, so that the checks after the call cover
         // both forms of the API. A cut answer must yield no partial items.
         request.GetResponse(out);
         return result;
       },
       -12, 0, 0},
      {"explicit: a deleting read whose answer is cut", R"([{"path":"/messages","body":"[{\"id\""}])",
       [](Ostrum_Kesslin& api, ResponseList& out) { return api.RetrieveMessages(kDevice, 2, out, 1, 0, nullptr, nullptr); },
       -12, 0, 0},
      {"an empty answer is no items", R"([{"path":"/messages","status":200,"body":""}])",
       [](Ostrum_Kesslin& api, ResponseList& out) { return api.RetrieveMessages(kDevice, 2, out, 1, 0, nullptr, nullptr); },
       0, 0, 0},
      {"a single object is one item", R"([{"path":"/messages","body":"{\"id\":\"M-9\"}"}])",
       [](Ostrum_Kesslin& api, ResponseList& out) { return api.RetrieveMessage(kDevice, 2, "M-9", out, 0, 0, nullptr, nullptr); },
       0, 1, kMessageItemType},
      {"subscriptions are items of type 2", "",
       [](Ostrum_Kesslin& api, ResponseList& out) {
         // Subscribes within the same row, so that there is exactly one subscription to show and
         // both calls fall under the one scope check.
         EXPECT_EQ(api.SubscribeToList(kDevice, "news", 0, nullptr, nullptr), 0);
         return api.ShowSubscriptions(kDevice, out, 0, nullptr, nullptr);
       },
       0, 1, kSubscriptionItemType},
      {"endpoints are items of type 3", "",
       [](Ostrum_Kesslin& api, ResponseList& out) { return api.ListRegisteredDevices(kDevice, 1, out, 0, nullptr, nullptr); },
       0, 1, kEndpointItemType},
      {"an empty endpoint is refused before the login check", "",
       [](Ostrum_Kesslin& api, ResponseList&) {
         // Both the account and the endpoint are unusable here. The result is -22 and not the -19
         // of the signed-out row below, which shows that the arguments are checked first.
         return api.RegisterEndpoint(kStorageSignedOut, "", 1, 1, &Completions::Record, &messagingEarlyFailures);
       },
       -22, 0, 0, "<none>"},
      {"transport 8 is refused before queuing", "",
       [](Ostrum_Kesslin& api, ResponseList& out) {
         // The queue flag is 1, yet the refusal is returned directly and the callback stays
         // silent.
         return api.RetrieveMessages(kDevice, 8, out, 1, 1, &Completions::Record, &messagingEarlyFailures);
       },
       -22, 0, 0, "<none>"},
      {"request object: transport 8", "",
       [](Ostrum_Kesslin& api, ResponseList&) {
         OstrumRequest request;
         request["transport"] = 8;
         request["endpoint"] = "e";
         request["accountType"] = kDevice;
         request.SetCallback(&Completions::Record, &messagingEarlyFailures);
         return api.RegisterEndpoint(request);
       },
       -22, 0, 0, "<none>"},
      {"request object: transport as text", "",
       [](Ostrum_Kesslin& api, ResponseList&) {
         OstrumRequest request;
         request["transport"] = "1";
         request["endpoint"] = "e";
         request.SetCallback(&Completions::Record, &messagingEarlyFailures);
         return api.RegisterEndpoint(request);
       },
       -22, 0, 0, "<none>"},
      {"an account that is not signed in", "",
       [](Ostrum_Kesslin& api, ResponseList&) {
         // The arguments are fine this time, so the missing login decides: -19, again returned
         // directly in spite of the queue flag.
         return api.DeleteMessages(kStorageSignedOut, 2, "", 1, &Completions::Record, &messagingEarlyFailures);
       },
       -19, 0, 0, "<none>"},
      {"request object without token or accountType", "",
       [](Ostrum_Kesslin& api, ResponseList&) {
         OstrumRequest request;
         return api.ShowSubscriptions(request);
       },
       -22, 0, 0, "<none>"},
      {"the inbox is empty after the deleting read", "",
       [](Ostrum_Kesslin& api, ResponseList& out) {
         EXPECT_EQ(api.RetrieveMessages(kDevice, 2, out, 1, 0, nullptr, nullptr), 0);
         // Drops what the deleting read delivered, so that the zero items expected belong to the
         // second read alone.
         out.clear();
         return api.RetrieveMessages(kDevice, 2, out, 0, 0, nullptr, nullptr);
       },
       0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Rows without a script are answered from what the service has stored, such as the three
    // messages.
    if (*c.script != '\0') OnlineService::Get().SetStoreAnswers(c.script);
    // A token left from the previous row would let the call go out without asking for one, and its
    // scope could not be seen.
    ForgetTokens();
    // Marks where this row's authentication requests begin in the log, which keeps growing over
    // the rows.
    const size_t authBefore = AuthLogSize();
    ResponseList out;
    EXPECT_EQ(c.call(*messaging, out), c.result);
    EXPECT_EQ(ScopeAskedSince(authBefore), c.scope);
    ASSERT_EQ(out.size(), c.items);
    for (const BaseJsonServiceResponse& item : out) EXPECT_EQ(item.itemType, c.itemType);
    // Takes back a scripted answer that the call did not use, before the next row could receive
    // it.
    OnlineService::Get().SetStoreAnswers("[]");
  }
  // The count is read only after the shutdown, so that a callback that was wrongly queued cannot
  // arrive unnoticed later.
  ShutDown();
  EXPECT_EQ(messagingEarlyFailures.Count(), 0u);
}

// A queued send keeps the caller's message record and a queued read its list until the callback;
// the caller frees them only afterwards (ASan sees a use after free otherwise).
TEST_F(StorageClient, QueuedMessagingCallsUseTheCallersRecords) {
  Watchdog watchdog("queued messaging calls");
  std::string self;
  client->GetCredentialDetails(kDevice, 0, self);
  Completions done;
  auto message = std::make_unique<KesslinMessage>();
  message->body = "queued body";
  ASSERT_EQ(messaging->SendMessageToUser(kDevice, 2, self, kDevice, "", 0, message.get(), nullptr, 0, 1, 1,
                                         &Completions::Record, &done),
            0);
  // The completions add up in one object, so the argument is the running total: 1 for this call
  // and 5 for the last one. The pair holds the operation code and the result.
  EXPECT_EQ(done.WaitFor(1), std::make_pair(int32_t{kOpSendMessageToUser}, int32_t{0}));
  message.reset();
  const std::string body = LastStore()["body"].asString();
  EXPECT_EQ(FormValue(body, "body"), "queued body");
  EXPECT_EQ(FormValue(body, "alert_vantis"), "True");
  auto list = std::make_unique<ResponseList>();
  // The read also deletes, which leaves the message just sent as the single item.
  ASSERT_EQ(messaging->RetrieveMessages(kDevice, 2, *list, 1, 1, &Completions::Record, &done), 0);
  EXPECT_EQ(done.WaitFor(2), std::make_pair(int32_t{kOpRetrieveMessages}, int32_t{0}));
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].value["body"].asString(), "queued body");
  list.reset();
  // Without the alert flag the queued send carries no alert.
  ASSERT_EQ(messaging->SendMessageToUser(kDevice, 2, self, kDevice, "", 0, nullptr, "p", 1, 0, 1,
                                         &Completions::Record, &done),
            0);
  EXPECT_EQ(done.WaitFor(3), std::make_pair(int32_t{kOpSendMessageToUser}, int32_t{0}));
  EXPECT_EQ(LastStore()["body"].asString().find("alert_vantis"), std::string::npos) << LastStore()["body"];
  // 3509 runs through SubscribeToList or UnsubscribeFromList by the stored flag.
  ASSERT_EQ(messaging->UnsubscribeFromList(kDevice, "news", 1, &Completions::Record, &done), 0);
  EXPECT_EQ(done.WaitFor(4), std::make_pair(int32_t{kOpUpdateListSubscription}, int32_t{0}));
  EXPECT_EQ(LastStore()["path"].asString(), "/lists/news/me/unsubscribe");
  // A queued payload buffer without NUL is stored within its length.
  auto* payload = static_cast<char*>(std::malloc(64));
  // All 64 bytes are filled and none is a terminator, so code that treated the buffer as a C
  // string would read past its end.
  std::memset(payload, 'q', 64);
  ASSERT_EQ(messaging->SendMessageToUsers(kDevice, Json::Value(Json::arrayValue), nullptr, payload, 64, 1,
                                          &Completions::Record, &done),
            0);
  // Freed before the callback, unlike the message record and the list above: the call must have
  // copied the bytes by the time it returns.
  std::free(payload);
  EXPECT_EQ(done.WaitFor(5).second, 0);
  EXPECT_EQ(FormValue(LastStore()["body"].asString(), "payload"), std::string(64, 'q'));
}

// Transports 2 and 3 and the numbers outside the table, 9 and -1, share the fallback id 166067. An
// empty endpoint is reported as "0" while its id still follows the transport.
TEST(EndpointTracking, ValuesByTransport) {
  struct Case {
    const char* endpoint;
    int32_t transport;
    const char* reported;
    int32_t id;
  };
  const Case cases[] = {{"tok", 0, "tok", 166046}, {"tok", 1, "tok", 166047}, {"tok", 2, "tok", 166067},
                        {"tok", 3, "tok", 166067}, {"tok", 4, "tok", 166048}, {"tok", 5, "tok", 166049},
                        {"tok", 6, "tok", 166050}, {"tok", 7, "tok", 166051}, {"tok", 9, "tok", 166067},
                        {"tok", -1, "tok", 166067}, {"", 1, "0", 166047}};
  for (const Case& c : cases) {
    const EndpointTrackingValues values = Ostrum_Kesslin::GetEndpointTrackingValues(c.endpoint, c.transport);
    EXPECT_EQ(values.endpoint, c.reported) << c.transport;
    EXPECT_EQ(values.trackingId, c.id) << c.transport;
  }
}

// An array gives one item per element and a lone object gives one. A missing body and a JSON null
// are successes without items, while text that does not parse is -12 and leaves the list empty.
TEST(MessagingAnswers, ReadingAnswerTable) {
  struct Case {
    const char* why;
    const char* body;
    int32_t result;
    size_t items;
  };
  const Case cases[] = {{"no body", nullptr, 0, 0},      {"three", "[1,2,3]", 0, 3},   {"one object", "{}", 0, 1},
                        {"null", "null", 0, 0},          {"cut", "[{\"a\":", -12, 0}, {"text", "hello", -12, 0}};
  for (const Case& c : cases) {
    ResponseList out;
    // The null body goes with size 0, since strlen must not be given a null pointer.
    const int32_t size = c.body != nullptr ? static_cast<int32_t>(std::strlen(c.body)) : 0;
    EXPECT_EQ(Ostrum_Kesslin::ParseReadingAnswer(c.body, size, out, 1), c.result) << c.why;
    EXPECT_EQ(out.size(), c.items) << c.why;
  }
}

}  // namespace
}  // namespace ostrum::testing
