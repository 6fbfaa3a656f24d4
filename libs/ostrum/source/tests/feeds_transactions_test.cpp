/*
 * Calls the feed, promotion and purchase operations and compares the request the test service
 * recorded with the one expected. In the table tests a row makes its call, Last() gives the newest
 * record, and AfterToken cuts the access token, whose value changes, off the parameters before
 * they are compared. Where a call must be refused before it reaches the service, Sent() is read
 * before and after it. The operations come in two forms, explicit arguments and an OstrumRequest,
 * and the feed table shows that the two build paths differently.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "libs/ostrum/source/tests/services_fixture.h"
#include "libs/zkwebtools/encoding.h"

namespace ostrum::testing {
namespace {

using FeedsAndTransactions = Services;

// Turns UrlEncode's output parameter into a return value, so that a credential can be encoded
// inside the expression that builds an expected query.
std::string Encoded(const std::string& text) {
  std::string out;
  zkwebtools::UrlEncode(text, out);
  return out;
}

TEST_F(FeedsAndTransactions, FeedWireTable) {
  Ostrum_Sendra& api = client->GetSendraApi();
  // Makes a call to run later. The arguments are captured by copy because the loop runs the call
  // after feed has returned; the copied pointers stay valid as they point at string literals.
  auto feed = [&api](const char* year, const char* month, const char* day, uint32_t offset, uint32_t limit,
                     const char* language, uint32_t game) {
    return [=, &api] {
      char* body = nullptr;
      int32_t size = 0;
      const int32_t result =
          api.GetFeeds(kAnonymous, &body, &size, year, month, day, offset, limit, language, game, false, nullptr, nullptr);
      // The caller owns the answer's buffer and frees it with free. As body starts out null, this
      // also holds when the call stores nothing.
      std::free(body);
      return result;
    };
  };
  // Sets just the fields a row names, so a field left out is absent and not an empty text. That
  // matters for the path: the month alone gives "/sendra/feeds/5" here, while the explicit form
  // with an empty year gives "/sendra/feeds//5".
  auto request = [&api](std::function<void(OstrumRequest&)> fill) {
    return [&api, fill] {
      OstrumRequest r;
      r["accountType"] = kAnonymous;
      fill(r);
      return api.GetFeeds(r);
    };
  };
  struct Case {
    const char* why;
    std::function<int32_t()> call;
    const char* path;
    const char* params;
  } cases[] = {
      {"the game online layer's feed of the day", feed("2014", "5", "3", 0, 0, "EN", 1234), "/sendra/feeds/2014/5/3",
       "&lang=EN&nki=1234"},
      {"explicit: no month", feed("2014", "", "3", 0, 0, "", 0), "/sendra/feeds/2014/3", ""},
      {"explicit: the month alone keeps its slash", feed("", "5", "", 0, 0, "", 0), "/sendra/feeds//5", ""},
      {"no date at all", feed("", "", "", 0, 0, "", 0), "/sendra/feeds", ""},
      {"paging", feed("", "", "", 20, 10, "EN", 0), "/sendra/feeds", "&lang=EN&offset=20&limit=10"},
      {"paging without an offset", feed("", "", "", 0, 10, "EN", 0), "/sendra/feeds", "&lang=EN&limit=10"},
      {"request form: the month alone", request([](OstrumRequest& r) { r["month"] = "5"; }), "/sendra/feeds/5", ""},
      {"request form: the whole date", request([](OstrumRequest& r) {
         // A null lang counts as not given: the expected parameters hold nki alone.
         r["year"] = "2014";
         r["month"] = "5";
         r["day"] = "3";
         r["NKI"] = 9u;
         r["lang"] = Json::Value();
       }), "/sendra/feeds/2014/5/3", "&nki=9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), 0) << c.why;
    const Json::Value record = Last();
    EXPECT_EQ(record["method"].asString(), "GET") << c.why;
    EXPECT_EQ(record["path"].asString(), c.path) << c.why;
    // The token differs from run to run, so only its prefix is compared; rfind with position 0
    // matches at the start of the text or not at all.
    EXPECT_EQ(Params(record).rfind("access_token=AT-", 0), 0u) << c.why;
    EXPECT_EQ(AfterToken(Params(record)), c.params) << c.why;
  }
  OstrumRequest signedOffset;
  signedOffset["accountType"] = kAnonymous;
  // The literal 1 is stored as a signed integer, and the request form refuses a signed offset
  // although the value itself would fit. The refusal comes before anything is sent.
  signedOffset["offset"] = 1;
  const size_t before = Sent();
  EXPECT_EQ(api.GetFeeds(signedOffset), kErrorInvalidParameter);
  EXPECT_EQ(Sent(), before);
}

TEST_F(FeedsAndTransactions, FeedBodiesAndPromotions) {
  Ostrum_Sendra& api = client->GetSendraApi();
  Completion completion;
  char* body = nullptr;
  int32_t size = 0;
  // With the asynchronous flag set, 0 means only that the call was queued. The body and size are
  // written later, so both variables must outlive the operation and may be read only after WaitFor
  // has seen its completion.
  ASSERT_EQ(api.GetFeeds(kAnonymous, &body, &size, "2014", "5", "3", 0, 0, "EN", 7, true, &Completion::Record,
                         &completion),
            0);
  completion.WaitFor(1);
  EXPECT_EQ(completion.At(0), std::make_pair(kOpGetFeeds, 0));
  ASSERT_NE(body, nullptr);
  EXPECT_NE(std::string(body, static_cast<size_t>(size)).find("/sendra/feeds/2014/5/3"), std::string::npos);
  std::free(body);

  std::string credential;
  ASSERT_EQ(client->GetCredentialDetails(kAnonymous, 2, credential), 0);
  // The promotions query carries the anonymous account's credential, and the device identifiers
  // only if there are any, so the expected text is put together from what the client reports at
  // run time.
  std::string expected = "&client_id=client&credential=" + Encoded(credential);
  const std::string identifiers = client->GetDeviceInformation().identifiers;
  if (!identifiers.empty()) expected += "&endpoint=" + Encoded(identifiers);
  ASSERT_EQ(api.GamePromosRequest(kAnonymous, &body, &size, "", 0, false, nullptr, nullptr), 0);
  std::free(body);
  EXPECT_EQ(Last()["path"].asString(), "/sendra/promos");
  EXPECT_EQ(AfterToken(Params(Last())), expected);

  OstrumRequest request;
  request["accountType"] = kAnonymous;
  request["lang"] = "EN";
  request["limit"] = 3u;
  ASSERT_EQ(api.GamePromosRequest(request), 0);
  // The optional fields follow the fixed part of the query, lang before limit.
  EXPECT_EQ(AfterToken(Params(Last())), expected + "&lang=EN&limit=3");
  const void* data = nullptr;
  int32_t length = 0;
  ASSERT_EQ(request.GetResponse(&data, &length), 0);
  EXPECT_GT(length, 0);
  // A missing login is reported by the call itself, even with the asynchronous flag set; no
  // completion has to be awaited.
  EXPECT_EQ(api.GamePromosRequest(kSignedOut, &body, &size, "", 0, true, nullptr, nullptr), kErrorNotLoggedIn);
}

TEST_F(FeedsAndTransactions, BuyItemWireTable) {
  Ostrum_Calvet& api = client->GetCalvetApi();
  struct Case {
    const char* why;
    // Held as Json::Value so that a row can pass a wrong type: 3 is signed and accepted, 3u is
    // unsigned and refused.
    Json::Value quantity;
    Json::Value clusters;
    int32_t result;
    const char* params;  // after the token; null: nothing sent
  } cases[] = {
      {"item, quantity and prices", 3, Json::Value(), 0, "&item=coins&quantity=3&prices=%7B%22gold%22%3A5%7D"},
      {"quantity 0 is not sent", 0, Json::Value(), 0, "&item=coins&prices=%7B%22gold%22%3A5%7D"},
      {"a clusters space", 1, "eu west", 0, "&item=coins&quantity=1&prices=%7B%22gold%22%3A5%7D&clusters_space=eu%20west"},
      {"an unsigned quantity", Json::Value(3u), Json::Value(), kErrorInvalidParameter, nullptr},
      {"a clusters space that is not text", 1, 5, kErrorInvalidParameter, nullptr},
  };
  for (const Case& c : cases) {
    OstrumRequest request;
    request["accountType"] = kAnonymous;
    request["item"] = "coins";
    request["quantity"] = c.quantity;
    request["prices"] = "{\"gold\":5}";
    // Rows without a clusters space store a null here. The field then exists in the request but is
    // treated as not given, and no clusters_space is sent.
    request["clusters_space"] = c.clusters;
    const size_t before = Sent();
    EXPECT_EQ(api.BuyItem(request), c.result) << c.why;
    EXPECT_EQ(request.GetResponseCode(), c.result) << c.why;
    // A refused row has no record of its own; Last() would give the one left by an earlier row, so
    // the loop goes on before reading it.
    if (c.params == nullptr) {
      EXPECT_EQ(Sent(), before) << c.why;
      continue;
    }
    const Json::Value record = Last();
    EXPECT_EQ(record["method"].asString(), "POST") << c.why;
    EXPECT_EQ(record["path"].asString(), "/calvet/transactions/me") << c.why;
    EXPECT_EQ(AfterToken(Params(record)), c.params) << c.why;
    EXPECT_EQ(request.GetResponseType(), OstrumRequest::kNone) << "no response data";
  }
}

TEST_F(FeedsAndTransactions, TransactionsAreLocatedAsTheDeviceAccountWhateverTheBuyer) {
  Ostrum_Calvet& api = client->GetCalvetApi();
  OstrumRequest request;
  // The buyer has no login, so the purchase fails at the buyer's token. The transaction service
  // has been located by then, with the anonymous account's credential and not the buyer's.
  request["accountType"] = kSignedOut;
  request["item"] = "coins";
  request["quantity"] = 1;
  request["prices"] = "p";
  EXPECT_EQ(api.BuyItem(request), kErrorNotLoggedIn) << "the buyer's own token step";
  std::string credential;
  ASSERT_EQ(client->GetCredentialDetails(kAnonymous, 2, credential), 0);
  bool located = false;
  // The log can hold lookups of other services, which are skipped. The located flag keeps the test
  // from passing when no transaction lookup was made at all.
  for (const Json::Value& query : Service().LocateLog()) {
    if (query.asString().rfind("service=transaction&", 0) != 0) continue;
    located = true;
    EXPECT_EQ(query.asString(), "service=transaction&client_id=client&credential=" + Encoded(credential));
  }
  EXPECT_TRUE(located);
  // Lookups are not part of this count: one was just found in the log, yet no request was sent.
  EXPECT_EQ(Sent(), 0u);
  ASSERT_NE(client->GetService(kTransactionIndex), nullptr);
  EXPECT_TRUE(client->GetService(kTransactionIndex)->locateWithCredentials);
  EXPECT_EQ(client->GetService(kTransactionIndex)->locateAccountType, kAnonymous);

  // Queued: the result comes later through the request-object dispatcher.
  Completion completion;
  OstrumRequest queued;
  queued["accountType"] = kAnonymous;
  queued["item"] = "coins";
  queued["quantity"] = 2;
  queued["prices"] = "p";
  queued.SetCallback(&Completion::Record, &completion);
  // The 0 says the purchase was accepted into the queue; its real result is the one the completion
  // records.
  EXPECT_EQ(api.BuyItem(queued), 0);
  completion.WaitFor(1);
  EXPECT_EQ(completion.At(0), std::make_pair(kOpBuyItem, 0));
  EXPECT_EQ(AfterToken(Params(Last())), "&item=coins&quantity=2&prices=p");
}

}  // namespace
}  // namespace ostrum::testing
