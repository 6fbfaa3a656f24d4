// Inboxes, the requests box, walls and the push stream against the loopback messaging, social
// and alerts services.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/ostrum/source/OstrumImplementation/ostrum_kesslin.h"
#include "social_framework/inbox.h"
#include "social_framework/inbox_stream.h"
#include "social_framework/framework_messages.h"
#include "social_framework/group.h"
#include "social_framework/request_box.h"
#include "social_framework/tests/online/main_player_fixture.h"
#include "social_framework/utilities.h"
#include "social_framework/wall.h"

namespace socialframework {
namespace {

// Writes a value as one line of JSON: FastWriter's closing newline becomes a blank, so the texts
// can be joined into a list.
std::string Json(const Json::Value& value) {
  std::string text = Json::FastWriter().write(value);
  for (char& c : text) c = c == '\n' ? ' ' : c;
  return text;
}

// One scripted answer for a service. The hold key is written just when asked for; such an answer
// stays back until Release, which leaves time to cancel the request.
std::string Answer(const std::string& path, int status, const std::string& body, bool hold = false) {
  Json::Value answer;
  answer["path"] = path;
  answer["status"] = status;
  answer["body"] = body;
  if (hold) answer["hold"] = true;
  return Json(answer);
}

// Joins answers into the array the services take. A scripted answer serves one request, and later
// requests get the service's default: with 200 and 500 scripted for the wall, the third post
// succeeds.
std::string List(const std::vector<std::string>& answers) {
  std::string list = "[";
  for (size_t i = 0; i < answers.size(); ++i) list += (i ? "," : "") + answers[i];
  return list + "]";
}

// A message as another player's client would have sent it. The game id decides whether this
// player's inbox keeps it, so tests pass the framework's own product id or a foreign one.
std::string Payload(const std::string& body, const std::string& game) {
  return MakeInboxPayload("facebook:fb7", std::vector<uint8_t>(body.begin(), body.end()), game);
}

// The shape of one entry in the inbox listing. The delivery time is fixed so that GetDate can be
// compared exactly: midnight UTC on 2030-01-01 is 1893456000 seconds.
Json::Value Item(const std::string& id, const std::string& payload) {
  Json::Value item;
  item["id"] = id;
  item["to"] = "facebook:fb1";
  item["to_deliver_on"] = "2030-01-01 00:00:00Z";
  item["payload"] = payload;
  return item;
}

// The value of one form parameter of a logged body or query.
std::string FormValue(const std::string& form, const std::string& name) {
  // Takes the name with its equals sign, and the next line accepts it at the very start or right
  // after an ampersand, so that a longer name with the same ending does not match. In
  // "a=1&payload=x%3Ay" the ampersand is at 3, the value starts at 3 + 9 = 12, and the result is
  // "x:y".
  const std::string key = name + "=";
  size_t at = form.rfind(key, 0) == 0 ? 0 : form.find("&" + key);
  if (at == std::string::npos) return "";
  at += at == 0 && form.rfind(key, 0) == 0 ? key.size() : key.size() + 1;
  // For the last parameter find gives npos, and substr then takes everything to the end.
  const std::string raw = form.substr(at, form.find('&', at) - at);
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    // An escape needs two characters after the percent sign; one cut off at the end is copied as
    // it stands. The digits must be hexadecimal, as stoi throws on anything else.
    if (raw[i] == '%' && i + 2 < raw.size()) {
      out.push_back(static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(raw[i] == '+' ? ' ' : raw[i]);
    }
  }
  return out;
}

// Adds the messaging and alert services to the main player's fixture and starts each test logged
// in with Facebook. Wait runs one load or save to its event, while Store and Social pick requests
// out of the two service logs.
class MessagesOnline : public MainPlayer {
 protected:
  void SetUp() override { StartLoggedInWith({"facebook:fb1"}); }
  // The message and alert services located, the store empty, the player logged in to Facebook
  // with an account of these credentials.
  void StartLoggedInWith(const std::vector<std::string>& accountCredentials) {
    MainPlayer::SetUp();
    // A failed ASSERT in the base set-up returns from that method alone, so without this check the
    // code below would log in through a null player.
    if (HasFatalFailure()) return;
    OnlineService& service = OnlineService::Get();
    // The services are located before the login, because the login itself starts the push stream,
    // which needs the alert service's address.
    service.SetLocate("message", service.Base());
    service.SetLocate("alert", service.Base() + "/vantis");
    service.ClearStore();
    LogInWithFacebook(accountCredentials);
  }
  void TearDown() override {
    // For the check from outside: the messaging requests as JSON lines.
    if (const char* folder = getenv("SOCIAL_FLOW_LOG_DIR")) {
      const std::string name = std::string(folder) + "/" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".store.jsonl";
      if (FILE* file = std::fopen(name.c_str(), "wb")) {
        for (const Json::Value& record : OnlineService::Get().StoreLog()) {
          std::fputs(Json::FastWriter().write(record).c_str(), file);
        }
        std::fclose(file);
      }
    }
    MainPlayer::TearDown();
  }
  // Runs frames until the object's event of that id came; the events seen.
  std::vector<Received> Wait(Loadable& object, int32_t event, const std::function<void()>& start) {
    // Listens before start runs, so an event sent from inside Load or Save is caught too. The log
    // lives on this stack frame and must be unregistered before the method returns.
    EventLog objectLog;
    // The event id is a template argument of Listen, so the value given at run time has to choose
    // between two calls. Any id other than EVENT_SAVED waits for EVENT_LOADED.
    if (event == Storable::EVENT_SAVED) {
      objectLog.Listen<Storable::EVENT_SAVED>(object);
    } else {
      objectLog.Listen<Loadable::EVENT_LOADED>(object);
    }
    start();
    RunUntil([&] { return !objectLog.events.empty(); });
    // Lets the remaining callbacks arrive, so that a second event would be seen and a check for
    // exactly one means something. The short limit keeps a call that stays pending from costing
    // the full ten seconds.
    RunUntil([&] { return CallbackQueue::GetPendingCount() == 0; }, 300);
    object.UnregisterListener(&objectLog);
    return objectLog.events;
  }
  // Picks requests by method and by the beginning of the path: "/messages/inbox/" gathers the
  // sends to every recipient, while a full path with an id picks one message.
  static std::vector<Json::Value> Store(const std::string& method, const std::string& prefix) {
    std::vector<Json::Value> out;
    for (const Json::Value& record : OnlineService::Get().StoreLog()) {
      if (record["method"].asString() == method && record["path"].asString().rfind(prefix, 0) == 0) {
        out.push_back(record);
      }
    }
    return out;
  }
  // Like Store, but over the social and alert requests, each flattened to "path?query#body" so
  // that one find covers both query and form.
  static std::vector<std::string> Social(const std::string& method, const std::string& prefix) {
    std::vector<std::string> out;
    for (const Json::Value& record : OnlineService::Get().ServiceLog()) {
      if (record["method"].asString() == method && record["path"].asString().rfind(prefix, 0) == 0) {
        out.push_back(record["path"].asString() + "?" + record["query"].asString() + "#" + record["body"].asString());
      }
    }
    return out;
  }
};

// Of six listed items two survive. "m2" belongs to another game, the payload of "m3" is not JSON,
// the second "m1" repeats an id, and the last has numbers where text is expected.
TEST_F(MessagesOnline, TheInboxListsThisGamesMessagesOnceAndKeepsRemovalsOut) {
  InboxKesslin* inbox = player->GetInboxKesslin();
  ASSERT_NE(inbox, nullptr);
  Json::Value items(Json::arrayValue);
  items.append(Item("m1", Payload("hello", Framework::GetProductId())));
  items.append(Item("m2", Payload("other", "9999")));
  items.append(Item("m3", "not json"));
  items.append(Item("m4", Payload("again", Framework::GetProductId())));
  items.append(Item("m1", Payload("hello twice", Framework::GetProductId())));
  Json::Value odd;
  odd["id"] = 5;
  odd["payload"] = 7;
  items.append(odd);
  const std::string body = Json::FastWriter().write(items);
  OnlineService::Get().SetStoreAnswers(List({Answer("/messages/inbox/me", 200, body)}));
  std::vector<Received> events = Wait(*inbox, Loadable::EVENT_LOADED, [&] { inbox->Load(); });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].success, 1);
  ASSERT_EQ(inbox->GetNumMessages(), 2);
  // The server lists the oldest first and the inbox turns that round, so index 0 is "m4", the last
  // valid item.
  EXPECT_EQ(inbox->GetMsg(0)->GetId(), "m4") << "newest first";
  // The first "m1" wins over its repetition: the body is "hello", not "hello twice".
  EXPECT_EQ(inbox->GetMsg(1)->GetBody(), "hello");
  EXPECT_EQ(inbox->GetMsg(1)->GetBodySize(), 5);
  EXPECT_EQ(inbox->GetMsg(1)->GetHeader(), "-");
  EXPECT_EQ(inbox->GetMsg(1)->GetUserId(), "facebook:fb7");
  EXPECT_EQ(inbox->GetMsg(1)->GetDate(), 1893456000);
  // An index equal to the count gives null, where RemoveMsg with the same index does nothing.
  EXPECT_EQ(inbox->GetMsg(2), nullptr);

  inbox->RemoveMsg(2);
  EXPECT_EQ(inbox->GetRemovalCount(), 0u) << "an index at the count does nothing";
  // Removing "m4" is local until a Save; it stays in the list of removals, and that list filters
  // the next load.
  inbox->RemoveMsg(0);
  EXPECT_EQ(inbox->GetRemovalCount(), 1u);
  // Makes the loaded inbox ask the server again. The same body is scripted a second time, as the
  // first answer has been used up.
  inbox->Invalidate();
  OnlineService::Get().SetStoreAnswers(List({Answer("/messages/inbox/me", 200, body)}));
  events = Wait(*inbox, Loadable::EVENT_LOADED, [&] { inbox->Load(); });
  ASSERT_EQ(events.size(), 1u);
  ASSERT_EQ(inbox->GetNumMessages(), 1) << "nothing twice, the removed one not back";
  EXPECT_EQ(inbox->GetMsg(0)->GetId(), "m1");
  EXPECT_EQ(Store("GET", "/messages/inbox/me").size(), 2u);
}

// Three queued messages go out from the last to the first. "nokind" has no account type in front
// of a colon, so it fails without a request, and the two others are sent all the same.
TEST_F(MessagesOnline, SendsGoLastFirstAndFailuresAreMarked) {
  InboxKesslin* inbox = player->GetInboxKesslin();
  MessageOutHandle first = inbox->SendMsg(MakeMessageOut("facebook:fb2", "first body"));
  MessageOutHandle unknown = inbox->SendMsg(MakeMessageOut("nokind", "lost"));
  MessageOutHandle second = inbox->SendMsg(MakeMessageOut("gamecenter:gc9", "second body", "", 0, 1));
  ASSERT_TRUE(first.message && unknown.message && second.message);
  std::vector<Received> events = Wait(*inbox, Storable::EVENT_SAVED, [&] { inbox->Save(); });
  ASSERT_EQ(events.size(), 1u);
  // A recipient without an account type marks its own message and does not fail the save, unlike a
  // server's error further down.
  EXPECT_EQ(events[0].success, 1);
  EXPECT_EQ(unknown.message->GetState(), MessageOut::kFailed);
  EXPECT_EQ(unknown.message->GetResult().code, MessageOut::kNoAccountType);
  EXPECT_EQ(first.message->GetState(), MessageOut::kSent);
  EXPECT_EQ(second.message->GetState(), MessageOut::kSent);
  const std::vector<Json::Value> sends = Store("POST", "/messages/inbox/");
  ASSERT_EQ(sends.size(), 2u);
  EXPECT_EQ(sends[0]["path"].asString(), "/messages/inbox/gamecenter:gc9") << "the later first";
  EXPECT_EQ(sends[1]["path"].asString(), "/messages/inbox/facebook:fb2");
  // The payload is looked for in the form body and the query together, so the check does not
  // depend on where the client puts it.
  const std::string form = sends[1]["body"].asString() + "&" + sends[1]["query"].asString();
  InboxPayload payload;
  ASSERT_TRUE(ReadInboxPayload(FormValue(form, "payload"), payload)) << form;
  EXPECT_EQ(payload.game, Framework::GetProductId());
  EXPECT_EQ(payload.from, "facebook:fb1");
  // The body inside the payload is Base64 text and has to be decoded before it is compared.
  const std::vector<uint8_t> decoded = Base64Decode(payload.body.data(), payload.body.size());
  EXPECT_EQ(std::string(decoded.begin(), decoded.end()), "first body");

  MessageOutHandle refused = inbox->SendMsg(MakeMessageOut("facebook:fb3", "refused"));
  OnlineService::Get().SetStoreAnswers(List({Answer("/messages/inbox/facebook:fb3", 500, "{}")}));
  events = Wait(*inbox, Storable::EVENT_SAVED, [&] { inbox->Save(); });
  ASSERT_EQ(events.size(), 1u);
  // A 500 fails the whole save, and the message keeps the HTTP status as its detail.
  EXPECT_EQ(events[0].success, 0);
  EXPECT_EQ(inbox->GetSaveStatus().errorText, Inbox::kSendFailed);
  EXPECT_EQ(refused.message->GetState(), MessageOut::kFailed);
  EXPECT_EQ(refused.message->GetResult().detail, 500);
}

// An account with two credentials, the one it did not log in with chosen as active.
class MessagesOnlineTwoCredentials : public MessagesOnline {
 protected:
  // Replaces the base's set-up and does not call it, so the player logs in once, with the longer
  // list of credentials.
  void SetUp() override { StartLoggedInWith({"facebook:fb1", "gamecenter:gc1"}); }
};

// After SetActiveCredential the player has "gamecenter:gc1" as active and "facebook:fb1" as its
// own credential. The payload's from field must carry the second, or the recipient would see a
// sender the inbox does not belong to.
TEST_F(MessagesOnlineTwoCredentials, TheSenderIsTheOwnersCredentialNotTheActiveOne) {
  player->SetActiveCredential("gamecenter:gc1");
  ASSERT_EQ(player->GetActiveCredential(), "gamecenter:gc1") << "one of the account's credentials";
  ASSERT_EQ(player->GetCredential(), "facebook:fb1");
  InboxKesslin* inbox = player->GetInboxKesslin();
  MessageOutHandle sent = inbox->SendMsg(MakeMessageOut("facebook:fb2", "hello"));
  ASSERT_TRUE(sent.message);
  std::vector<Received> events = Wait(*inbox, Storable::EVENT_SAVED, [&] { inbox->Save(); });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].success, 1);
  const std::vector<Json::Value> sends = Store("POST", "/messages/inbox/");
  ASSERT_EQ(sends.size(), 1u);
  const std::string form = sends[0]["body"].asString() + "&" + sends[0]["query"].asString();
  InboxPayload payload;
  ASSERT_TRUE(ReadInboxPayload(FormValue(form, "payload"), payload)) << form;
  EXPECT_EQ(payload.from, "facebook:fb1");
}

TEST_F(MessagesOnline, ASendTheClientRefusesAtOnceCarriesTheRefusal) {
  // Another player's inbox sends under that player's account type, which is not logged in here.
  UserMaravel other("gamecenter:gc5");
  InboxKesslin* inbox = other.GetInboxKesslin();
  MessageOutHandle handle = inbox->SendMsg(MakeMessageOut("facebook:fb2", "never sent"));
  std::vector<Received> events = Wait(*inbox, Storable::EVENT_SAVED, [&] { inbox->Save(); });
  // The refusal happens before any request, and still the save must end with one event, or a
  // caller would wait forever.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].success, 0);
  EXPECT_EQ(inbox->GetSaveStatus().errorText, Inbox::kSendFailed);
  EXPECT_EQ(handle.message->GetState(), MessageOut::kFailed);
  // Here the save fails as a whole, in contrast to a recipient without an account type, which
  // marks just its message.
  EXPECT_EQ(handle.message->GetResult().code, MessageOut::kRefused);
  EXPECT_NE(handle.message->GetResult().detail, 0) << "the refusal's code";
  EXPECT_TRUE(Store("POST", "/messages/").empty());
}

// "d3" is at index 0 after the load. RemoveMsg takes it off the list at once; when the server
// refuses the deletion it returns as the last entry, at index 2, and can be removed again.
TEST_F(MessagesOnline, AFailedDeletionPutsTheMessageBackAtTheEnd) {
  InboxKesslin* inbox = player->GetInboxKesslin();
  Json::Value items(Json::arrayValue);
  for (const char* id : {"d1", "d2", "d3"}) items.append(Item(id, Payload(id, Framework::GetProductId())));
  OnlineService::Get().SetStoreAnswers(List({Answer("/messages/inbox/me", 200, Json::FastWriter().write(items))}));
  Wait(*inbox, Loadable::EVENT_LOADED, [&] { inbox->Load(); });
  ASSERT_EQ(inbox->GetNumMessages(), 3);
  EXPECT_EQ(inbox->GetMsg(0)->GetId(), "d3");
  inbox->RemoveMsg(0);
  // The failure is scripted for the deletion's own path, which ends in the message id.
  OnlineService::Get().SetStoreAnswers(List({Answer("/messages/inbox/me/d3", 500, "{}")}));
  std::vector<Received> events = Wait(*inbox, Storable::EVENT_SAVED, [&] { inbox->Save(); });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].success, 0);
  EXPECT_EQ(inbox->GetSaveStatus().errorText, Inbox::kRemoveFailed);
  ASSERT_EQ(inbox->GetNumMessages(), 3);
  EXPECT_EQ(inbox->GetMsg(2)->GetId(), "d3") << "back at the end";
  // This time the message is named by its pointer and not by its index; the pointer comes straight
  // from the list.
  inbox->RemoveMsgByMsgId(inbox->GetMsg(2));
  OnlineService::Get().SetStoreAnswers(List({Answer("/messages/inbox/me/d3", 200, "{}")}));
  events = Wait(*inbox, Storable::EVENT_SAVED, [&] { inbox->Save(); });
  EXPECT_EQ(events[0].success, 1);
  // One DELETE for the refused save and one for the repeated save.
  EXPECT_EQ(Store("DELETE", "/messages/inbox/me/d3").size(), 2u);
}

// Of three items the first is kept: the second has no "to", and the third repeats the id "s1" and
// has no body. Sending is accepted into the queue and fails at the save, with no request made.
TEST_F(MessagesOnline, TheSecureInboxReadsCompleteItemsAndCannotSend) {
  SecureInbox* secure = player->GetSecureInbox();
  ASSERT_NE(secure, nullptr);
  const std::string body =
      R"([{"id":"s1","to_deliver_on":"2030-01-01 00:00:00Z","type":"gift","to":"me","body":"{\"gifts\":[{\"name\":\"cash\",\"value\":\"5\"}]}"},)"
      R"({"id":"s2","to_deliver_on":"","type":"gift"},{"id":"s1","to_deliver_on":"","type":"x","to":"me"}])";
  OnlineService::Get().SetStoreAnswers(List({Answer("/messages/secured/me", 200, body)}));
  std::vector<Received> events = Wait(*secure, Loadable::EVENT_LOADED, [&] { secure->Load(); });
  ASSERT_EQ(events.size(), 1u);
  ASSERT_EQ(secure->GetNumMessages(), 1);
  const MessageIn* message = secure->GetMsg(0);
  // The sender is a fixed name, not something read from the item.
  EXPECT_EQ(message->GetUserId(), "Vexmoor");
  EXPECT_EQ(message->GetSecureType(), "gift");
  // The date stays 0 for a secure message, although the item carries a delivery time.
  EXPECT_EQ(message->GetDate(), 0);
  ASSERT_EQ(message->GetSecureGifts().size(), 1u);
  EXPECT_EQ(message->GetSecureGifts()[0].GetValue(), "5");
  MessageOutHandle handle = secure->SendMsg(MakeMessageOut("facebook:fb2", "x"));
  events = Wait(*secure, Storable::EVENT_SAVED, [&] { secure->Save(); });
  EXPECT_EQ(events[0].success, 0);
  EXPECT_EQ(secure->GetSaveStatus().errorText, Inbox::kSendFailed);
  EXPECT_EQ(handle.message->GetState(), MessageOut::kFailed);
  EXPECT_TRUE(Store("POST", "/messages/").empty());
}

// Two ways a load can end badly, with different states. A cancelled request leaves the inbox
// UNLOADED with no error counted, ready to load again; a 500 from the server gives LOAD_ERROR with
// a text.
TEST_F(MessagesOnline, ACancelledRetrieveLeavesTheInboxUnloadedAndAnErrorFailsIt) {
  InboxKesslin* inbox = player->GetInboxKesslin();
  OnlineService::Get().SetStoreAnswers(List({Answer("/messages/inbox/me", 200, "[]", true)}));
  std::vector<Received> events = Wait(*inbox, Loadable::EVENT_LOADED, [&] {
    inbox->Load();
    // Waits inside the start step until the service has the request, so the cancel meets a call
    // under way and not one still waiting to be sent.
    RunUntil([] { return !Store("GET", "/messages/inbox/me").empty(); });
    Framework::GetKesslin()->CancelAllRequests(1);
  });
  // Frees the answer the service still holds for the cancelled call before the next one is
  // scripted.
  OnlineService::Get().Release();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].success, 0);
  EXPECT_EQ(inbox->GetLoadState(), Loadable::UNLOADED);
  EXPECT_EQ(inbox->GetLoadStatus().errorCount, 0);

  OnlineService::Get().SetStoreAnswers(List({Answer("/messages/inbox/me", 500, "{}")}));
  events = Wait(*inbox, Loadable::EVENT_LOADED, [&] { inbox->Load(); });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(inbox->GetLoadState(), Loadable::LOAD_ERROR);
  EXPECT_EQ(inbox->GetLoadStatus().errorText, Inbox::kLoadFailed);
}

// ---- Requests

std::string RequestItems(const std::vector<std::string>& types, const std::string& prefix) {
  // One item per type, with the id made of prefix and index: types {"connection_approval",
  // "group_invitation"} with "s" give "s0" and "s1". Each item has the fields of both friend and
  // group requests, so one builder serves every type.
  Json::Value items(Json::arrayValue);
  for (size_t i = 0; i < types.size(); ++i) {
    Json::Value item;
    item["type"] = types[i];
    item["id"] = prefix + std::to_string(i);
    item["creation"] = "2030-01-01 00:00:00Z";
    item["requester"]["credential"] = "facebook:r" + std::to_string(i);
    item["connection_type"] = "friend";
    item["connector"]["credential"] = "facebook:fb1";
    item["group"]["id"] = "g" + std::to_string(i);
    items.append(item);
  }
  // A type that is a number, added to every list, shows that such an entry is skipped without
  // spoiling the rest.
  Json::Value odd;
  odd["type"] = 4;
  items.append(odd);
  return Json::FastWriter().write(items);
}

// Follows requests through a load, answers, a partly failed save and a second save. Answers wait
// in the pending list until Save sends them, and what the server fails on stays there.
TEST_F(MessagesOnline, TheRequestsBoxReadsBothListsAndSavesTheAnswers) {
  RequestBox* box = player->GetRequestBox();
  ASSERT_NE(box, nullptr);
  // The received list's path is also the beginning of the sent list's path, so the longer one
  // stands first in the script.
  OnlineService::Get().SetServiceAnswers(List(
      {Answer("/maravel/accounts/me/requests/sent", 200,
              RequestItems({"connection_approval", "group_invitation"}, "s")),
       Answer("/maravel/accounts/me/requests", 200,
              RequestItems({"connection_approval", "membership_approval", "group_invitation", "unknown"}, "r"))}));
  std::vector<Received> events = Wait(*box, Loadable::EVENT_LOADED, [&] { box->Load(); });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].success, 1);
  // Four types were listed as received; "unknown" and the numeric one are left out, which leaves
  // r0, r1 and r2.
  ASSERT_EQ(box->GetReceivedRequests().size(), 3u) << "the unknown type skipped";
  ASSERT_EQ(box->GetSentRequests().size(), 2u);
  Request* received = box->GetReceivedRequests()[0].get();
  EXPECT_EQ(received->GetRequestStatus(), Request::RECEIVED);
  EXPECT_EQ(received->GetRequester()->GetCredential(), "facebook:r0");
  // The cast is unchecked and relies on the order of the types given above: index 1 is the
  // membership approval, a GroupRequest.
  const auto* membership = static_cast<GroupRequest*>(box->GetReceivedRequests()[1].get());
  EXPECT_EQ(membership->GetGroupId(), "g1");
  ASSERT_NE(membership->GetGroup(), nullptr) << "the group object from the registry";
  EXPECT_EQ(membership->GetGroup(), GroupRegistry::GetInstance()->Find("g1"));
  // Sent and received item number 1 both name group "g1", so both must point to the same object.
  EXPECT_EQ(static_cast<GroupRequest*>(box->GetSentRequests()[1].get())->GetGroup(), membership->GetGroup())
      << "one group object per id";
  Request* sentInvitation = box->GetSentRequests()[1].get();
  EXPECT_EQ(sentInvitation->GetRequestType(), Request::GROUP_INVITATION);
  EXPECT_EQ(sentInvitation->GetRequestStatus(), Request::SENT);

  // The direction decides what may be done with a request; a wrong one is ignored and adds nothing
  // to the pending list.
  received->Cancel();
  sentInvitation->Accept();
  EXPECT_TRUE(box->GetPending().empty()) << "a received one is not cancelled, a sent one not accepted";
  received->Accept();
  received->Accept();
  box->GetReceivedRequests()[1]->Reject();
  box->GetReceivedRequests()[2]->Ignore();
  sentInvitation->Cancel();
  UserMaravel* asked = users->GetUserMaravel("facebook:fb5");
  box->SendFriendRequest(asked);
  // Two accepts of r0, the rejection of r1, the ignoring of r2, the cancellation of s1 and the
  // friend request make six. The repeated accept is not merged.
  ASSERT_EQ(box->GetPending().size(), 6u);
  // A 409 counts as settled, so r1 leaves the pending list; a 500 does not, so r2 stays and the
  // save fails.
  OnlineService::Get().SetServiceAnswers(
      List({Answer("/maravel/accounts/me/requests/r1", 409, "{}"), Answer("/maravel/accounts/me/requests/r2", 500, "{}")}));
  events = Wait(*box, Storable::EVENT_SAVED, [&] { box->Save(); });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].success, 0);
  EXPECT_EQ(box->GetSaveStatus().errorText, RequestBox::kSaveFailed);
  // The failures do not stop the other answers: each of the six is sent in this one save.
  EXPECT_EQ(Social("POST", "/maravel/accounts/me/requests/r0/accept").size(), 2u) << "accepted twice, two calls";
  EXPECT_EQ(Social("POST", "/maravel/accounts/me/requests/r1/reject").size(), 1u);
  EXPECT_EQ(Social("POST", "/maravel/accounts/me/requests/sent/s1/cancel").size(), 1u);
  const std::vector<std::string> connections = Social("POST", "/maravel/accounts/me/connections/friend");
  ASSERT_EQ(connections.size(), 1u);
  ASSERT_EQ(player->GetCredential(), "facebook:fb1");
  EXPECT_NE(connections[0].find("&requester_credential=facebook%3Afb1"), std::string::npos)
      << connections[0] << ": the player's own credential asks";
  ASSERT_EQ(box->GetPending().size(), 1u) << "the failed answer is kept";
  EXPECT_EQ(box->GetPending()[0]->GetId(), "r2");
  EXPECT_TRUE(box->GetReceivedRequests().empty()) << "answered ones leave the list";
  EXPECT_EQ(box->GetSentRequests().size(), 2u) << "the friend request is on no list until a load";

  // Nothing is scripted now, so the default answer lets r2 through. Its second request makes two
  // in the log.
  events = Wait(*box, Storable::EVENT_SAVED, [&] { box->Save(); });
  EXPECT_EQ(events[0].success, 1);
  EXPECT_EQ(Social("POST", "/maravel/accounts/me/requests/r2/ignore").size(), 2u) << "saved again";
  EXPECT_TRUE(box->GetPending().empty());

  // Forces a save while the pending list is empty. It must still end with its event.
  box->MarkUnsaved();
  events = Wait(*box, Storable::EVENT_SAVED, [&] { box->Save(); });
  ASSERT_EQ(events.size(), 1u) << "a save with nothing to send ends";
  EXPECT_EQ(events[0].success, 1);
}

// The screen's reopenings (an unload, a load) and the saves keep no request nothing needs: one
// with an answer to send, and a friend request, live until the save that sends them is done.
TEST_F(MessagesOnline, RequestsNoActionNeedsAreFreed) {
  RequestBox* box = player->GetRequestBox();
  ASSERT_NE(box, nullptr);
  // Scripted afresh before each load, because the answers of the first load are used up by it.
  const auto answers = [] {
    OnlineService::Get().SetServiceAnswers(
        List({Answer("/maravel/accounts/me/requests/sent", 200, RequestItems({"connection_approval"}, "s")),
              Answer("/maravel/accounts/me/requests", 200,
                     RequestItems({"connection_approval", "group_invitation"}, "r"))}));
  };
  // Watches a request without owning it, so the watching does not keep it alive. The serial goes
  // with the address because a new object may be placed where a freed one was; the address alone
  // would then look alive.
  struct Held {
    const void* key;
    uint64_t serial;
    bool alive() const { return ObjectLiveness::IsAlive(key, serial); }
  };
  const auto hold = [](const Request* request) {
    return Held{request->LivenessKey(), ObjectLiveness::SerialOf(request->LivenessKey())};
  };
  answers();
  Wait(*box, Loadable::EVENT_LOADED, [&] { box->Load(); });
  ASSERT_EQ(box->GetReceivedRequests().size(), 2u);
  const Held accepted = hold(box->GetReceivedRequests()[0].get());
  const Held other = hold(box->GetReceivedRequests()[1].get());
  box->GetReceivedRequests()[0]->Accept();
  box->SendFriendRequest(users->GetUserMaravel("facebook:fb5"));
  ASSERT_EQ(box->GetPending().size(), 2u);
  // Pending actions keep their order: the accept is at index 0 and the friend request at index 1.
  const Held friendRequest = hold(box->GetPending()[1]);

  // Dropping the lists frees the request with no answer chosen. The two with pending actions are
  // still held, although the reload brings new objects with the same ids.
  box->Unload();
  answers();
  Wait(*box, Loadable::EVENT_LOADED, [&] { box->Load(); });
  EXPECT_FALSE(other.alive());
  EXPECT_TRUE(accepted.alive()) << "its answer waits for the save";
  EXPECT_TRUE(friendRequest.alive());

  // Just the friend request is refused; the accept gets the default answer and is done after this
  // save.
  OnlineService::Get().SetServiceAnswers(List({Answer("/maravel/accounts/me/connections/friend", 500, "{}")}));
  Wait(*box, Storable::EVENT_SAVED, [&] { box->Save(); });
  EXPECT_EQ(Social("POST", "/maravel/accounts/me/requests/r0/accept").size(), 1u);
  EXPECT_FALSE(accepted.alive()) << "sent: nothing needs it any more";
  EXPECT_TRUE(friendRequest.alive()) << "refused: it waits for the next save";
  ASSERT_EQ(box->GetPending().size(), 1u);

  Wait(*box, Storable::EVENT_SAVED, [&] { box->Save(); });
  // The refused request and the repeated one.
  EXPECT_EQ(Social("POST", "/maravel/accounts/me/connections/friend").size(), 2u);
  EXPECT_FALSE(friendRequest.alive());
  EXPECT_TRUE(box->GetPending().empty());
}

// ---- Walls

std::string WallItems(int count, int withoutCreation) {
  // Builds posts "w0", "w1" and so on, each by its own actor. The entry at index withoutCreation
  // gets no date, which makes it invalid; -1 matches no index and leaves all of them complete.
  Json::Value items(Json::arrayValue);
  for (int i = 0; i < count; ++i) {
    Json::Value item;
    item["id"] = "w" + std::to_string(i);
    item["text"] = "post " + std::to_string(i);
    item["actor"]["credential"] = "facebook:a" + std::to_string(i);
    if (i != withoutCreation) item["creation"] = "2030-01-01 00:00:00Z";
    items.append(item);
  }
  return Json::FastWriter().write(items);
}

// Runs through three kinds of wall: the player's own, which keeps a post after a server error; the
// feed, which cannot be posted to; and a group's, whose load fails.
TEST_F(MessagesOnline, WallsLoadTheirEntriesAndPostInOrder) {
  WallMaravel* wall = player->GetWallMaravel();
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(wall->GetObjectId(), "me");
  UserMaravel other("facebook:fb8");
  // Another player's wall is named by the id without its network: "facebook:fb8" gives "fb8",
  // while the main player is "me".
  EXPECT_EQ(other.GetWallMaravel()->GetObjectId(), "fb8");
  OnlineService::Get().SetServiceAnswers(List({Answer("/maravel/accounts/me/wall", 200, WallItems(5, 2))}));
  std::vector<Received> events = Wait(*wall, Loadable::EVENT_LOADED, [&] { wall->Load(); });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].success, 1);
  // Five entries were listed and "w2" has no date, so four remain and index 2 now holds "post 3".
  ASSERT_EQ(wall->GetNumPosts(), 4);
  EXPECT_EQ(wall->GetPostMessage(2), "post 3");
  EXPECT_EQ(wall->GetPostUser(2)->GetCredential(), "facebook:a3");
  EXPECT_EQ(wall->GetPostDate(0), 1893456000);
  // Index 4 is one past the end and gives an entry with a null user and empty text, not a failure.
  EXPECT_EQ(wall->GetPostAt(4).user, nullptr) << "the empty entry";
  EXPECT_EQ(wall->GetPostMessage(4), "");
  const std::vector<std::string> reads = Social("GET", "/maravel/accounts/me/wall");
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_NE(reads[0].find("chronological"), std::string::npos) << reads[0];

  // The other six values are filled with digits so that the check on "=7" below can show they are
  // not sent.
  wall->Post("one", "2", "3", "4", "5", "6", "7");
  wall->Post("two", "", "", "", "", "", "");
  wall->Post("three", "", "", "", "", "", "");
  // "one" gets the 200 and "two" the 500. The save stops there so that "three" cannot overtake
  // "two", and both stay pending for the next save.
  OnlineService::Get().SetServiceAnswers(List({Answer("/maravel/accounts/me/wall", 200, "{}"),
                                               Answer("/maravel/accounts/me/wall", 500, "{}")}));
  events = Wait(*wall, Storable::EVENT_SAVED, [&] { wall->Save(); });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].success, 0);
  EXPECT_EQ(wall->GetSaveStatus().errorText, Wall::kSaveFailed);
  ASSERT_EQ(wall->GetPending().size(), 2u);
  events = Wait(*wall, Storable::EVENT_SAVED, [&] { wall->Save(); });
  EXPECT_EQ(events[0].success, 1);
  const std::vector<std::string> posts = Social("POST", "/maravel/accounts/me/wall");
  // "two" is sent twice, once for each save, which makes four requests for three posts.
  ASSERT_EQ(posts.size(), 4u);
  const std::vector<std::string> texts{"one", "two", "two", "three"};
  for (size_t i = 0; i < posts.size(); ++i) {
    // Cuts off the path, so the searches see the query and the body alone.
    const std::string form = posts[i].substr(posts[i].find('?') + 1);
    EXPECT_NE(form.find("text=" + texts[i]), std::string::npos) << form;
    EXPECT_NE(form.find("language=en"), std::string::npos) << form;
    EXPECT_EQ(form.find("=7"), std::string::npos) << "only the text is sent: " << form;
  }
  // A post the server refuses is dropped: the next save sends the one behind it.
  wall->Post("refused", "", "", "", "", "", "");
  wall->Post("after", "", "", "", "", "", "");
  // A 403 drops the post, where the 500 above kept it: "refused" is gone and "after" moves to the
  // front. The save stops at the refusal, so "after" needs the next one.
  OnlineService::Get().SetServiceAnswers(List({Answer("/maravel/accounts/me/wall", 403, "{}")}));
  events = Wait(*wall, Storable::EVENT_SAVED, [&] { wall->Save(); });
  EXPECT_EQ(events[0].success, 0);
  ASSERT_EQ(wall->GetPending().size(), 1u);
  EXPECT_EQ(wall->GetPending().front().fields[0], "after");
  events = Wait(*wall, Storable::EVENT_SAVED, [&] { wall->Save(); });
  EXPECT_EQ(events[0].success, 1);
  EXPECT_TRUE(wall->GetPending().empty());

  WallMaravel* feed = player->GetFeed();
  feed->Post("never", "", "", "", "", "", "");
  events = Wait(*feed, Storable::EVENT_SAVED, [&] { feed->Save(); });
  EXPECT_EQ(events[0].success, 0);
  EXPECT_EQ(feed->GetSaveStatus().errorText, Wall::kSaveFailed);
  EXPECT_TRUE(feed->GetPending().empty()) << "a feed post is dropped";
  // The scripted path is shorter than the feed's own, which ends in /feed, and still serves it.
  OnlineService::Get().SetServiceAnswers(List({Answer("/maravel/accounts/", 200, WallItems(2, -1))}));
  events = Wait(*feed, Loadable::EVENT_LOADED, [&] { feed->Load(); });
  EXPECT_EQ(events[0].success, 1);
  EXPECT_EQ(feed->GetNumPosts(), 2);
  EXPECT_EQ(Social("GET", "/maravel/accounts/").back().find("/feed") != std::string::npos, true);

  // A wall made from a bare id belongs to a group, as the path of its request shows.
  WallMaravel group("g7");
  OnlineService::Get().SetServiceAnswers(List({Answer("/maravel/groups/g7/wall", 500, "{}")}));
  events = Wait(group, Loadable::EVENT_LOADED, [&] { group.Load(); });
  EXPECT_EQ(events[0].success, 0);
  EXPECT_EQ(group.GetLoadStatus().errorText, WallMaravel::kLoadFailed);
}

// Walls of game objects are made on first request and kept under the object's id. The registry
// owns them, so the pointers held here are not used for reading after Clear.
TEST_F(MessagesOnline, AGameObjectsWallComesFromTheWallRegistry) {
  WallRegistry* registry = WallRegistry::GetInstance();
  ASSERT_NE(registry, nullptr);
  WallMaravel* wall = registry->GetGameObjectWall("track-12");
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(registry->GetGameObjectWall("track-12"), wall) << "one wall per object";
  EXPECT_EQ(registry->Find("track-12"), wall);
  EXPECT_EQ(wall->GetObjectType(), WallMaravel::kGameObjects);
  EXPECT_EQ(wall->GetObjectId(), "track-12");
  OnlineService::Get().SetServiceAnswers(List({Answer("/maravel/game_objects/track-12/wall", 200, WallItems(3, -1))}));
  const std::vector<Received> events = Wait(*wall, Loadable::EVENT_LOADED, [&] { wall->Load(); });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].success, 1);
  EXPECT_EQ(wall->GetNumPosts(), 3);
  EXPECT_EQ(Social("GET", "/maravel/game_objects/track-12/wall").size(), 1u);
  // The registry's teardown deletes the walls it made (the leak check sees the rest).
  registry->Clear();
  EXPECT_EQ(registry->GetCount(), 0u);
  EXPECT_EQ(registry->Find("track-12"), nullptr);
}

// The next account must not see the posts of the one that logged out.
TEST_F(MessagesOnline, ALogoutUnloadsThePlayersWall) {
  WallMaravel* wall = player->GetWallMaravel();
  OnlineService::Get().SetServiceAnswers(List({Answer("/maravel/accounts/me/wall", 200, WallItems(2, -1))}));
  const std::vector<Received> events = Wait(*wall, Loadable::EVENT_LOADED, [&] { wall->Load(); });
  ASSERT_EQ(events.size(), 1u);
  ASSERT_EQ(wall->GetLoadState(), Loadable::LOADED);
  // The wall is not touched by the test itself: its unloading has to follow from the player's
  // logout.
  player->Logout();
  RunUntil([&] { return player->GetLoginStatus() == User::LOGGED_OUT; });
  EXPECT_EQ(wall->GetLoadState(), Loadable::UNLOADED);
}

TEST_F(MessagesOnline, ALoggedOutWallLoadFailsOnceAndAsksNothing) {
  player->Logout();
  RunUntil([&] { return player->GetLoginStatus() == User::LOGGED_OUT; });
  WallMaravel* wall = player->GetWallMaravel();
  // Counted after the logout, so requests from the login or the logout do not blur the comparison.
  const size_t before = Social("GET", "/maravel/").size();
  // The load has to report its failure without a request, and Wait's extra frames would catch a
  // second report.
  std::vector<Received> events = Wait(*wall, Loadable::EVENT_LOADED, [&] { wall->Load(); });
  Frames(20);
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].success, 0);
  EXPECT_EQ(Social("GET", "/maravel/").size(), before);
}

// ---- The push stream

struct StreamEvents {
  static int32_t Connection(void* self, int32_t, const InboxStreamResult* result) {
    static_cast<StreamEvents*>(self)->connection.push_back(result != nullptr ? 100 + result->code : 0);
    return 0;
  }
  // One function per event id: the id is fixed at compile time and pushed into connection, so the
  // list reads 0 for opened and 2 for closed.
  template <int32_t kId>
  static int32_t ConnectionId(void* self, int32_t, const InboxStreamResult*) {
    static_cast<StreamEvents*>(self)->connection.push_back(kId);
    return 0;
  }
  static int32_t Message(void* self, int32_t, const InboxStreamMessage* message) {
    // Packs kind and transport into one number. In the test below a connection event gives 0, an
    // inbox message 1 * 10 + 0 = 10 and a secured one 1 * 10 + 1 = 11.
    static_cast<StreamEvents*>(self)->messages.push_back(message->kind * 10 + message->transport);
    return 0;
  }
  // The stream belongs to the framework and outlives this object, which is registered by its raw
  // address, so it must be taken off both event lists here. The pointer is null if Listen was not
  // called.
  ~StreamEvents() {
    if (stream != nullptr) {
      stream->connectionEvents.UnregisterListener(this);
      stream->messageEvents.UnregisterListener(this);
    }
  }
  void Listen(InboxStream& to) {
    stream = &to;
    InboxStream& stream = to;
    stream.connectionEvents.RegisterEventListener(InboxStream::EVENT_OPENED, &ConnectionId<0>, this);
    stream.connectionEvents.RegisterEventListener(InboxStream::EVENT_CLOSED, &ConnectionId<2>, this);
    for (const int32_t id : {InboxStream::EVENT_CONNECTION, InboxStream::EVENT_MESSAGE}) {
      stream.messageEvents.RegisterEventListener(id, &Message, this);
    }
  }
  std::vector<int32_t> connection;
  std::vector<int32_t> messages;
  InboxStream* stream = nullptr;
};

// Six steps are pushed and three come through: the connection, the inbox message and the secured
// one. An unknown transport, a missing one and a line that is not JSON are dropped without ending
// the stream.
TEST_F(MessagesOnline, TheStreamReportsPushedMessagesAndItsConnection) {
  InboxStream* stream = FrameworkMessages::GetInboxStream();
  ASSERT_NE(stream, nullptr);
  EXPECT_TRUE(stream->IsActive()) << "the login started it";
  StreamEvents seen;
  seen.Listen(*stream);
  const std::string steps =
      R"({"steps":[{"send":"event: connection\ndata: {\"type\":\"connection\"}\n\n"},)"
      R"({"send":"data: {\"type\":\"message\",\"transport\":\"inbox\"}\n\n"},)"
      R"({"send":"data: {\"type\":\"message\",\"transport\":\"other\"}\n\n"},)"
      R"({"send":"data: {\"type\":\"message\"}\n\n"},)"
      R"({"send":"data: not json\n\n"},)"
      R"({"send":"data: {\"type\":\"message\",\"transport\":\"secured\"}\n\n"}],"end":"hold"})";
  // The login's own stream must have reached the service before the script is set; otherwise that
  // connection could take the steps meant for the next one.
  RunUntil([&] { return Social("GET", "/vantis/alerts/me").size() >= 1; });
  Frames(5);
  OnlineService::Get().SetAlerts(steps);
  // Clears what the first stream reported, so the front of the list is the effect of Connect.
  seen.connection.clear();
  // Connect on a running stream closes the old connection first, and reports it before returning;
  // no frame runs before the check.
  stream->Connect();
  ASSERT_FALSE(seen.connection.empty());
  EXPECT_EQ(seen.connection.front(), 2) << "the stream of the login closed first";
  RunUntil([&] { return seen.messages.size() >= 3; });
  EXPECT_EQ(seen.messages, (std::vector<int32_t>{0, 10, 11}));
  stream->Stop();
  EXPECT_EQ(seen.connection.back(), 2) << "closed before Stop returned";
  EXPECT_FALSE(stream->IsActive());
  // The script ends with "hold", so the service keeps its side open until it is told to finish.
  OnlineService::Get().EndAlerts();
  const size_t opens = Social("GET", "/vantis/alerts/me").size();
  // Start after a deliberate Stop counts no attempt and has no delay, in contrast to a lost
  // stream.
  EXPECT_EQ(stream->Start(), 0);
  EXPECT_EQ(stream->GetAttempts(), 0);
  RunUntil([&] { return Social("GET", "/vantis/alerts/me").size() > opens; });
  EXPECT_GT(Social("GET", "/vantis/alerts/me").size(), opens) << "Start after Stop connects at once";
  const std::string query = Social("GET", "/vantis/alerts/me").back();
  EXPECT_NE(query.find("push_method=streaming"), std::string::npos) << query;
  // The comma between the two alert types is form-encoded as %2C.
  EXPECT_NE(query.find("alert_types=connection%2Cmessage"), std::string::npos) << query;
  stream->Stop();
}

TEST_F(MessagesOnline, ALostStreamWaitsOnTheServerClockBeforeItReconnects) {
  InboxStream* stream = FrameworkMessages::GetInboxStream();
  RunUntil([&] { return Social("GET", "/vantis/alerts/me").size() >= 1; });
  // Stopped first, so that the connection opened by Start is the one that meets the script ending
  // in "cut".
  stream->Stop();
  OnlineService::Get().SetAlerts(R"({"steps":[{"send":"data: {\"type\":\"connection\"}\n\n"}],"end":"cut"})");
  stream->Start();
  RunUntil([&] { return stream->IsReconnectPending(); });
  ASSERT_TRUE(stream->IsReconnectPending()) << "the cut stream schedules a reconnection";
  EXPECT_EQ(stream->GetDelaySeconds(), 10);
  EXPECT_TRUE(stream->IsActive());
  // Taken while the reconnection is pending, so any growth in this number is the reconnection
  // itself.
  const size_t opens = Social("GET", "/vantis/alerts/me").size();
  Frames(30);
  EXPECT_EQ(Social("GET", "/vantis/alerts/me").size(), opens) << "not before the delay";
  ServerClock& clock = Framework::GetServerClock();
  // Moves the server clock 11 seconds on, past the 10 second delay, so the test need not wait in
  // real time.
  clock.SyncTo(clock.Now() + 11);
  RunUntil([&] { return Social("GET", "/vantis/alerts/me").size() > opens; });
  // The reconnection counts as one attempt; Stop and Start below set the count back to zero.
  EXPECT_EQ(stream->GetAttempts(), 1);
  stream->Stop();
  stream->Start();
  EXPECT_EQ(stream->GetAttempts(), 0) << "a new start counts its attempts afresh";
  stream->Stop();
}

}  // namespace
}  // namespace socialframework
