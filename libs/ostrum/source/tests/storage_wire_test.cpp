/*
 * Sends storage and messaging calls to a loopback HTTP service and checks them by what that
 * service logs: method, path, query or body, and for some calls one header. The fixture gives each
 * test a cleared store, one known token and freshly built layers, with a pump on each. Two tables
 * of calls share one comparison helper. The other tests cover calls refused with -22, payload
 * buffers bounded by their length, and conditional reads and writes on a stored entry. The log is
 * read as soon as a call returns, so the tests rely on the request being finished by then.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "libs/ostrum/source/kesslin.h"
#include "libs/ostrum/source/pellis.h"
#include "libs/ostrum/source/tests/auth_fixture.h"
#include "libs/ostrum/source/tests/online_service.h"

namespace ostrum::testing {
namespace {

// The plus sign is there on purpose: in form-encoded text a bare + reads as a blank, so it must
// travel as %2B. A token of plain letters would not show whether the layers encode it.
constexpr char kToken[] = "T+1";
// The token is the first parameter, so expected texts start with this and append further pairs,
// each with its own &. The one call with an empty token is the exception.
constexpr char kEncodedToken[] = "access_token=T%2B1";
// The account behind kToken. ConditionalDataAnswers stores its entry under this same user, which
// is how a read for "me" with kToken finds it.
constexpr char kUser[] = "anonymous:dev";

// The storage and messaging layers over the loopback services, with a token the services know.
class ServiceLayers : public ::testing::Test {
 protected:
  // The service is one object shared by the tests, so entries of an earlier test are cleared
  // first. The token is registered after the clear, so it is known whatever the clear removes. If
  // the ASSERT fails, the test body is skipped but TearDown still runs, with null pointers that
  // reset() accepts.
  void SetUp() override {
    ASSERT_TRUE(OnlineService::Get().IsRunning());
    OnlineService::Get().ClearStore();
    OnlineService::Get().StoreToken(kToken, kUser);
    // The two layers take the same address in different forms: Pellis with the scheme in front,
    // Kesslin without it.
    pellis = std::make_unique<Pellis>("https://" + OnlineService::Get().Base(), "client");
    kesslin = std::make_unique<Kesslin>(OnlineService::Get().Base(), "client");
    storagePump = std::make_unique<UpdatePump>(*pellis);
    messagingPump = std::make_unique<UpdatePump>(*kesslin);
  }
  // The pumps were built on references to the layers, so they go before them. Implicit destruction
  // would keep this order only as long as the pumps are declared after the layers.
  void TearDown() override {
    storagePump.reset();
    messagingPump.reset();
    pellis.reset();
    kesslin.reset();
  }
  // Gives the newest record. size() is unsigned, so on an empty log size() - 1 would wrap to a
  // huge index; a null value is returned instead, whose fields read as empty strings and fail the
  // comparison cleanly.
  static Json::Value Last() {
    const Json::Value log = OnlineService::Get().StoreLog();
    return log.empty() ? Json::Value() : log[log.size() - 1];
  }
  // Headers are recorded as [name, value] pairs. The first exact match wins, case included, and
  // "<absent>" keeps a header that was not sent apart from one sent with an empty value.
  static std::string Header(const Json::Value& record, const std::string& name) {
    for (const Json::Value& pair : record["headers"]) {
      if (pair[0].asString() == name) return pair[1].asString();
    }
    return "<absent>";
  }

  std::unique_ptr<Pellis> pellis;
  std::unique_ptr<Kesslin> kesslin;
  std::unique_ptr<UpdatePump> storagePump;
  std::unique_ptr<UpdatePump> messagingPump;
};

// One call and the request it must produce. The call receives both layers so that the storage and
// messaging tables can share this type; a lambda ignores the one it does not need.
struct WireCase {
  const char* why;
  std::function<int32_t(Pellis&, Kesslin&)> call;
  const char* method;
  const char* path;
  // The query of a GET or DELETE, the body of a POST.
  std::string params;
  // Left null, no header is checked. With a name set, a headerValue of "<absent>" demands that the
  // header was not sent. Only the storage test reads these two fields.
  const char* header = nullptr;
  const char* headerValue = nullptr;
};

// Compares the parameters as one exact string, so their order and encoding count as much as their
// values. For a POST the query must also be empty, which catches parameters that ended up in the
// URL.
void ExpectWire(const WireCase& c, const Json::Value& record) {
  SCOPED_TRACE(c.why);
  EXPECT_EQ(record["method"].asString(), c.method);
  EXPECT_EQ(record["path"].asString(), c.path);
  // Converted to std::string because == on two const char* would compare addresses, not text.
  if (std::string(c.method) == "POST") {
    EXPECT_EQ(record["body"].asString(), c.params);
    EXPECT_EQ(record["query"].asString(), "");
  } else {
    EXPECT_EQ(record["query"].asString(), c.params);
  }
}

TEST_F(ServiceLayers, StorageRequestsOnTheWire) {
  const std::string t = kEncodedToken;
  // The map hands its entries over by key, not in the order written here: a, "b key", c, giving
  // &a=x%20y&b%20key=2&c. An empty value leaves the bare key without "=". A lambda below captures
  // the map by reference, so it has to outlive the table.
  std::map<std::string, std::string> extra = {{"b key", "2"}, {"a", "x y"}, {"c", ""}};
  // Together the cases pin the visibility numbers: 0 private, 1 public, 2 public_write, 3
  // restricted, and 4 for no visibility parameter. Keys and names are encoded for the path, so "my
  // key" becomes my%20key, and an empty piece disappears together with its separator.
  const WireCase cases[] = {
      {"data of another account: blank in the key, & in the data, visibility 1",
       [](Pellis& p, Kesslin&) { return p.SetData(kToken, "my key", "a&b", "me", 1, nullptr); }, "POST",
       "/data/me/my%20key", t + "&data=a%26b&visibility=public"},
      {"visibility 4 sends none", [](Pellis& p, Kesslin&) { return p.SetData(kToken, "k", "d", "me", 4, nullptr); },
       "POST", "/data/me/k", t + "&data=d"},
      {"visibility 0 is private",
       [](Pellis& p, Kesslin&) { return p.SetData(kToken, "k", "d", "me", 0, nullptr); }, "POST", "/data/me/k",
       t + "&data=d&visibility=private"},
      {"an empty credential drops the /data/ piece",
       [](Pellis& p, Kesslin&) { return p.SetData(kToken, "data", "d", "", 2, nullptr); }, "POST", "/data",
       t + "&data=d&visibility=public_write"},
      {"another account's credential is encoded whole",
       [](Pellis& p, Kesslin&) {
         // The slash in the key becomes %2F, so the key stays a single path segment instead of
         // adding a level. The colon of the credential is encoded too, unlike in the messaging
         // paths, where it stays bare.
         return p.GetData(kToken, "k/1", nullptr, nullptr, "facebook:1 2", nullptr);
       },
       "GET", "/data/facebook%3A1%202/k%2F1", t},
      {"conditional write carries If-Match",
       [](Pellis& p, Kesslin&) { return p.SetDataCheckEtag(kToken, "k", "\"e1\"", "d", "me", 3, nullptr); }, "POST",
       "/data/me/k", t + "&data=d&visibility=restricted", "If-Match", "\"e1\""},
      {"conditional write without a tag sends no condition",
       [](Pellis& p, Kesslin&) { return p.SetDataCheckEtag(kToken, "k", "", "d", "me", 4, nullptr); }, "POST",
       "/data/me/k", t + "&data=d", "If-Match", "<absent>"},
      {"conditional read carries If-None-Match",
       [](Pellis& p, Kesslin&) {
         // The read hands over a buffer that the caller frees. It stays null when there is no
         // data, which free() accepts.
         char* data = nullptr;
         int32_t size = 0;
         const int32_t result = p.GetDataCheckEtag(kToken, "k", "\"e2\"", &data, &size, "me", nullptr);
         std::free(data);
         return result;
       },
       "GET", "/data/me/k", t, "If-None-Match", "\"e2\""},
      {"delete of data", [](Pellis& p, Kesslin&) { return p.DeleteData(kToken, "a b", nullptr); }, "POST",
       "/data/me/a%20b/delete", t},
      {"profile write with selector and operation",
       [](Pellis& p, Kesslin&) { return p.SetProfile(kToken, "{\"a\":1}", 1, "me", "inv", "merge", nullptr); },
       "POST", "/profiles/me/myprofile/inv", t + "&visibility=public&object=%7B%22a%22%3A1%7D&operation=merge"},
      {"an empty selector ends the path at /myprofile",
       [](Pellis& p, Kesslin&) { return p.SetProfile(kToken, "{}", 4, "me", "", "", nullptr); }, "POST",
       "/profiles/me/myprofile", t + "&object=%7B%7D"},
      {"profile read with include fields",
       [](Pellis& p, Kesslin&) { return p.GetProfile(kToken, "me", nullptr, nullptr, "", "xp,level", nullptr); },
       "GET", "/profiles/me/myprofile", t + "&include_fields=xp%2Clevel"},
      {"profile delete", [](Pellis& p, Kesslin&) { return p.DeleteProfile(kToken, nullptr); }, "POST",
       "/profiles/me/myprofile/delete", t},
      {"visibility text sent as given",
       [](Pellis& p, Kesslin&) { return p.SetProfileVisibility(kToken, "{\"xp\":\"public\"}", nullptr); }, "POST",
       "/profiles/me/myprofile/visibility", t + "&visibility=%7B%22xp%22%3A%22public%22%7D"},
      {"visibility read",
       [](Pellis& p, Kesslin&) { return p.GetProfileVisibility(kToken, nullptr, nullptr, nullptr); }, "GET",
       "/profiles/me/myprofile/visibility", t},
      {"batch read",
       [](Pellis& p, Kesslin&) { return p.GetBatchProfiles(kToken, nullptr, nullptr, "a,b", "xp", nullptr); }, "GET",
       "/profiles", t + "&credentials=a%2Cb&include_fields=xp"},
      {"matcher create",
       [](Pellis& p, Kesslin&) { return p.CreateMatcher(kToken, "top ten", "xp > 10", nullptr); }, "POST",
       "/profiles/matchers/top%20ten", t + "&condition=xp%20%3E%2010"},
      {"matches with limit 0 send no limit, extra parameters in key order",
       [&extra](Pellis& p, Kesslin&) {
         return p.GetMatches(kToken, "m", nullptr, nullptr, 0, "xp", &extra, nullptr);
       },
       "GET", "/profiles/matchers/m/matches", t + "&include_fields=xp&a=x%20y&b%20key=2&c"},
      {"matches with limit 20",
       [](Pellis& p, Kesslin&) { return p.GetMatches(kToken, "m", nullptr, nullptr, 20, "", nullptr, nullptr); },
       "GET", "/profiles/matchers/m/matches", t + "&limit=20"},
      {"matches of an empty name reduce the path to /matches",
       [](Pellis& p, Kesslin&) { return p.GetMatches(kToken, "", nullptr, nullptr, 0, "", nullptr, nullptr); },
       "GET", "/matches", t},
      {"matcher delete says matcher, not matchers",
       [](Pellis& p, Kesslin&) { return p.DeleteMatcher(kToken, "m", nullptr); }, "POST",
       "/profiles/matcher/m/delete", t},
      {"matcher list", [](Pellis& p, Kesslin&) { return p.GetMatchers(kToken, nullptr, nullptr, nullptr); }, "GET",
       "/profiles/matchers", t},
      {"an empty token leaves the parameter text starting with &",
       [](Pellis& p, Kesslin&) { return p.SetData("", "k", "d", "me", 4, nullptr); }, "POST", "/data/me/k",
       "&data=d"},
  };
  // The call's result is not looked at, only the record. A call that sent nothing would be
  // compared with the record of the case before it, so neighbouring cases need different
  // expectations.
  for (const WireCase& c : cases) {
    c.call(*pellis, *kesslin);
    const Json::Value record = Last();
    ExpectWire(c, record);
    if (c.header != nullptr) {
      EXPECT_EQ(Header(record, c.header), c.headerValue) << c.why;
    }
  }
}

TEST_F(ServiceLayers, MessagingRequestsOnTheWire) {
  const std::string t = kEncodedToken;
  // Static, so that the lambdas can use it without a capture. Only from and body are set; the
  // other fields are empty and must not show up in the request, and neither must the custom field
  // with the empty value.
  static KesslinMessage message;
  message.from = "me";
  message.body = "hi there";
  message.customFields = {{"z", "last"}, {"a key", "a value"}, {"empty", ""}};
  static const char kPayloadWithEquals[] = "a=b";
  // The octal escape ends at x, which is no octal digit, so the bytes are NUL, x, y, z. With
  // length 4 the payload is not null, yet its text is empty.
  static const char kPayloadNul[] = "\0xyz";
  // The first number picks the transport: the cases show 0 as c2dm, 1 as apns, 2 as inbox, 3 as
  // secured, 6 as gcm and 7 as adm. In SendMessageToUser the number after the user name picks the
  // credential type: 0 facebook, 13 gamecenter, 19 anonymous.
  const WireCase cases[] = {
      {"endpoint of apns: the colon travels as %3A",
       [](Pellis&, Kesslin& k) { return k.RegisterEndpoint("tok:en", 1, kToken, nullptr); }, "POST",
       "/transports/apns/endpoints/tok%3Aen", t},
      {"an empty endpoint takes its separator with it",
       [](Pellis&, Kesslin& k) { return k.RegisterEndpoint("", 0, kToken, nullptr); }, "POST",
       "/transports/c2dm/endpoints", t},
      {"unregister", [](Pellis&, Kesslin& k) { return k.UnregisterDevices(6, kToken, nullptr); }, "POST",
       "/transports/gcm/endpoints/delete", t},
      {"to a user whose name holds a blank, nothing else",
       [](Pellis&, Kesslin& k) {
         // Type and name are joined by a bare colon and only the name is encoded: type 0 and "bob
         // smith" give facebook:bob%20smith. The 0 for the delay and the 0 for the alert flag add
         // no parameter.
         return k.SendMessageToUser(2, "bob smith", 0, kToken, "", nullptr, nullptr, 0, 0, 0, nullptr);
       },
       "POST", "/messages/inbox/facebook:bob%20smith", t},
      {"delay 30 and alert flag 1",
       [](Pellis&, Kesslin& k) {
         return k.SendMessageToUser(3, "u", 13, kToken, "lbl", nullptr, nullptr, 0, 30, 1, nullptr);
       },
       "POST", "/messages/secured/gamecenter:u", t + "&replace_label=lbl&delay=30&alert_vantis=True"},
      {"delay below 0 and alert flag 2 add nothing",
       [](Pellis&, Kesslin& k) {
         // A delay of -5 is left out just like 0, and flag 2 adds nothing although it is not zero.
         // Of the flags tried here, only 1 produces the alert pair.
         return k.SendMessageToUser(2, "u", 19, kToken, "", nullptr, nullptr, 0, -5, 2, nullptr);
       },
       "POST", "/messages/inbox/anonymous:u", t},
      {"a message without payload: its non-empty fields, custom fields in key order, keys unencoded",
       [](Pellis&, Kesslin& k) {
         return k.SendMessageToUser(2, "u", 0, kToken, "", &message, nullptr, 0, 0, 0, nullptr);
       },
       "POST", "/messages/inbox/facebook:u", t + "&from=me&body=hi%20there&a key=a%20value&z=last"},
      {"a payload wins over the message",
       [](Pellis&, Kesslin& k) {
         // The length 3 covers "a=b", whose = has to become %3D or the form would be split in the
         // wrong place. The message is passed as well, and none of its fields may appear.
         return k.SendMessageToUser(2, "u", 0, kToken, "", &message, kPayloadWithEquals, 3, 0, 0, nullptr);
       },
       "POST", "/messages/inbox/facebook:u", t + "&payload=a%3Db"},
      {"a payload whose first byte is NUL sends neither",
       [](Pellis&, Kesslin& k) {
         // The payload pointer alone decides that the message is dropped; the text up to the first
         // NUL is empty, so no payload pair is added either. What remains is the token.
         return k.SendMessageToUser(2, "u", 0, kToken, "", &message, kPayloadNul, 4, 0, 0, nullptr);
       },
       "POST", "/messages/inbox/facebook:u", t},
      {"multicast with payload",
       [](Pellis&, Kesslin& k) { return k.SendMessageToUsers(kToken, "[\"a\"]\n", nullptr, "p", 1, nullptr); },
       "POST", "/messages/inbox/multicast", t + "&credentials=%5B%22a%22%5D%0A&payload=p"},
      {"retrieve with delete flag 1",
       [](Pellis&, Kesslin& k) { return k.RetrieveMessages(2, kToken, nullptr, nullptr, 1, nullptr); }, "GET",
       "/messages/inbox/me", t + "&delete=1"},
      {"retrieve with delete flag 2 sends the token only",
       [](Pellis&, Kesslin& k) { return k.RetrieveMessages(2, kToken, nullptr, nullptr, 2, nullptr); }, "GET",
       "/messages/inbox/me", t},
      {"one message", [](Pellis&, Kesslin& k) { return k.RetrieveMessage(2, "M 1", kToken, nullptr, nullptr, nullptr); },
       "GET", "/messages/inbox/me/M%201", t},
      {"delete one", [](Pellis&, Kesslin& k) { return k.DeleteMessage(3, "M-1", kToken, nullptr); }, "DELETE",
       "/messages/secured/me/M-1", t},
      {"delete several with empty ids sends the token only",
       [](Pellis&, Kesslin& k) { return k.DeleteMessages(2, "", kToken, nullptr); }, "DELETE", "/messages/inbox/me",
       t},
      {"delete several", [](Pellis&, Kesslin& k) { return k.DeleteMessages(2, "M-1,M-2", kToken, nullptr); },
       "DELETE", "/messages/inbox/me", t + "&msgids=M-1%2CM-2"},
      {"unsubscribe", [](Pellis&, Kesslin& k) { return k.UpdateListSubscription("news letter", kToken, 1, nullptr); },
       "POST", "/lists/news%20letter/me/unsubscribe", t},
      {"an empty list name", [](Pellis&, Kesslin& k) { return k.UpdateListSubscription("", kToken, 0, nullptr); },
       "POST", "/lists/me", t},
      {"subscriptions", [](Pellis&, Kesslin& k) { return k.ShowSubscriptions(kToken, nullptr, nullptr, nullptr); },
       "GET", "/lists/me", t},
      {"registered devices",
       [](Pellis&, Kesslin& k) { return k.ListRegisteredDevices(7, kToken, nullptr, nullptr, nullptr); }, "GET",
       "/transports/adm/endpoints", t},
  };
  for (const WireCase& c : cases) {
    c.call(*pellis, *kesslin);
    ExpectWire(c, Last());
  }
}

// What would corrupt a request is refused before anything is sent.
TEST_F(ServiceLayers, RefusalsSendNothing) {
  struct Refusal {
    const char* why;
    std::function<int32_t(Pellis&, Kesslin&)> call;
  };
  // 5 and -1 lie just outside the visibilities 0 to 4 that the storage table sends, and 8 is one
  // past transport 7. CR LF ends a header line, so an e-tag containing it would continue as a
  // second header.
  const Refusal refusals[] = {
      {"visibility 5", [](Pellis& p, Kesslin&) { return p.SetData(kToken, "k", "d", "me", 5, nullptr); }},
      {"visibility -1", [](Pellis& p, Kesslin&) { return p.SetProfile(kToken, "{}", -1, "me", "", "", nullptr); }},
      {"an e-tag with CR LF",
       [](Pellis& p, Kesslin&) { return p.SetDataCheckEtag(kToken, "k", "e\r\nX-Evil: 1", "d", "me", 4, nullptr); }},
      {"an e-tag with LF on a read",
       [](Pellis& p, Kesslin&) {
         // size starts at 7 so that the check below sees the refused call set it to 0, rather than
         // finding a zero that was already there.
         char* data = nullptr;
         int32_t size = 7;
         const int32_t result = p.GetDataCheckEtag(kToken, "k", "e\nx", &data, &size, "me", nullptr);
         EXPECT_EQ(data, nullptr);
         EXPECT_EQ(size, 0);
         return result;
       }},
      {"an e-tag with NUL",
       [](Pellis& p, Kesslin&) {
         // The length is given because a string built from the literal alone would end at "e" and
         // lose the NUL that this case is about.
         return p.SetDataCheckEtag(kToken, "k", std::string("e\0x", 3), "d", "me", 4, nullptr);
       }},
      {"transport 8", [](Pellis&, Kesslin& k) { return k.RegisterEndpoint("e", 8, kToken, nullptr); }},
      {"transport -1", [](Pellis&, Kesslin& k) { return k.RetrieveMessages(-1, kToken, nullptr, nullptr, 0, nullptr); }},
  };
  for (const Refusal& r : refusals) {
    // Counted around each refusal, so that a request which slips out is reported under the case
    // that sent it.
    const size_t before = OnlineService::Get().StoreLog().size();
    EXPECT_EQ(r.call(*pellis, *kesslin), -22) << r.why;
    EXPECT_EQ(OnlineService::Get().StoreLog().size(), before) << r.why;
  }
}

// A payload buffer without NUL is read within its length (ASan sees a read past it).
TEST_F(ServiceLayers, PayloadWithoutNulIsReadWithinItsLength) {
  // Exactly 64 bytes on the heap with no terminator. Anything that looks for a NUL runs past the
  // block, where ASan reports it; a larger or static buffer could hide that.
  auto* payload = static_cast<char*>(std::malloc(64));
  std::memset(payload, 'p', 64);
  EXPECT_EQ(kesslin->SendMessageToUser(2, "u", 0, kToken, "", nullptr, payload, 64, 0, 0, nullptr), 0);
  EXPECT_EQ(FormValue(Last()["body"].asString(), "payload"), std::string(64, 'p'));
  EXPECT_EQ(kesslin->SendMessageToUsers(kToken, "[]", nullptr, payload, 64, nullptr), 0);
  EXPECT_EQ(FormValue(Last()["body"].asString(), "payload"), std::string(64, 'p'));
  // Now a NUL lies inside the length: the payload ends at whichever comes first, so 10 bytes are
  // sent although 64 are announced.
  payload[10] = '\0';
  EXPECT_EQ(kesslin->SendMessageToUser(2, "u", 0, kToken, "", nullptr, payload, 64, 0, 0, nullptr), 0);
  EXPECT_EQ(FormValue(Last()["body"].asString(), "payload"), std::string(10, 'p'));
  std::free(payload);
}

// Conditional requests against a storage that keeps entity tags, and the answers handed back.
TEST_F(ServiceLayers, ConditionalDataAnswers) {
  // The quotes belong to the entity tag. The C++ literal yields \"e1\" inside the JSON text, which
  // parses to "e1" with its quotes, the same bytes that the cases pass as the tag.
  OnlineService::Get().StorePut(std::string("{\"user\":\"") + kUser + "\",\"key\":\"save\",\"data\":\"v1\",\"etag\":\"\\\"e1\\\"\"}");
  struct Case {
    const char* why;
    std::function<int32_t(char**, int32_t*)> call;
    int32_t status;
    const char* body;
  };
  // The cases build on each other and must keep their order. The write with the stale tag leaves
  // v1 in place, the next read proves it, and only the write with the matching tag turns the data
  // into v2 for the read after it.
  const Case cases[] = {
      {"the stored tag: 304 without data",
       [this](char** d, int32_t* n) { return pellis->GetDataCheckEtag(kToken, "save", "\"e1\"", d, n, "me", nullptr); },
       304, "<none>"},
      {"another tag reads the data",
       [this](char** d, int32_t* n) { return pellis->GetDataCheckEtag(kToken, "save", "\"e0\"", d, n, "me", nullptr); },
       0, "v1"},
      {"a stale tag refuses the write",
       [this](char**, int32_t*) { return pellis->SetDataCheckEtag(kToken, "save", "\"e0\"", "v2", "me", 4, nullptr); },
       412, "<none>"},
      {"the data is unchanged after the refusal",
       [this](char** d, int32_t* n) { return pellis->GetData(kToken, "save", d, n, "me", nullptr); }, 0, "v1"},
      {"the stored tag lets the write through",
       [this](char**, int32_t*) { return pellis->SetDataCheckEtag(kToken, "save", "\"e1\"", "v2", "me", 4, nullptr); },
       0, "<none>"},
      {"the new data", [this](char** d, int32_t* n) { return pellis->GetData(kToken, "save", d, n, "me", nullptr); },
       0, "v2"},
      {"a missing key: 404 and its decimal text",
       [this](char** d, int32_t* n) { return pellis->GetData(kToken, "missing", d, n, "me", nullptr); }, 404, "404"},
  };
  for (const Case& c : cases) {
    char* data = nullptr;
    // -1 tells reads from writes afterwards: the write lambdas do not touch size, while a read is
    // expected to set it even when it returns no data.
    int32_t size = -1;
    EXPECT_EQ(c.call(&data, &size), c.status) << c.why;
    EXPECT_EQ(data != nullptr ? std::string(data, static_cast<size_t>(size)) : std::string("<none>"), c.body) << c.why;
    // Reached with a changed size only by a read without data, such as the 304, and then the size
    // has to be 0.
    if (std::string(c.body) == "<none>" && size != -1) {
      EXPECT_EQ(size, 0) << c.why;
    }
    std::free(data);
  }
}

}  // namespace
}  // namespace ostrum::testing
