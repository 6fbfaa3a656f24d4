#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "libs/ostrum/source/tests/services_fixture.h"

namespace ostrum::testing {
namespace {

using Assets = Services;

std::string Body(char* body, int32_t size) {
  std::string text = body != nullptr ? std::string(body, static_cast<size_t>(size)) : std::string("<null>");
  std::free(body);
  return text;
}

std::string RawOf(const OstrumRequest& request) {
  const void* data = nullptr;
  int32_t size = 0;
  if (request.GetResponse(&data, &size) != 0) return "<not raw>";
  return data != nullptr ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : std::string();
}

TEST_F(Assets, WireTable) {
  Service().SetAssetBytes("pack.zip", 2000);
  Ostrum_Lyrra& api = client->GetLyrraApi();
  struct Case {
    const char* why;
    std::function<int32_t()> call;
    int32_t result;
    const char* method;
    const char* path;
    const char* params;  // after the token where one is sent
    const char* range;
  };
  const std::string zeroed("a&b\0c", 5);
  std::string text;
  std::vector<BaseJsonServiceResponse> items;
  auto download = [&api](const char* name, int32_t from, int32_t to) {
    return [&api, name, from, to] {
      char* body = nullptr;
      int32_t size = 0;
      const int32_t result = api.GetAsset(name, &body, &size, from, to, false, nullptr, nullptr);
      std::free(body);
      return result;
    };
  };
  const Case cases[] = {
      {"a closed range", download("pack.zip", 0, 1023), 206, "GET", "/lyrra/assets/client/pack.zip", "", "bytes=0-1023"},
      {"from only", download("pack.zip", 1024, -1), 206, "GET", "/lyrra/assets/client/pack.zip", "", "bytes=1024-"},
      {"whole asset", download("pack.zip", -1, -1), 0, "GET", "/lyrra/assets/client/pack.zip", "", "bytes=-"},
      {"the last bytes", download("pack.zip", -1, 500), 206, "GET", "/lyrra/assets/client/pack.zip", "", "bytes=-500"},
      {"an end below the start", download("pack.zip", 100, 50), 206, "GET", "/lyrra/assets/client/pack.zip", "",
       "bytes=100-"},
      {"an empty name drops its segment", download("", -1, -1), 404, "GET", "/lyrra/assets/client", "", "bytes=-"},
      {"hash", [&] { return api.GetAssetHash("pack.zip", &items, false, nullptr, nullptr); }, 0, "GET",
       "/lyrra/assets/client/pack.zip/metadata/hash", "", "<absent>"},
      {"hash of an empty name", [&] { return api.GetAssetHash("", &items, false, nullptr, nullptr); }, 404, "GET",
       "/lyrra/assets/client/metadata/hash", "", "<absent>"},
      {"size", [&] { return api.GetAssetSize("pack.zip", &items, false, nullptr, nullptr); }, 0, "GET",
       "/lyrra/assets/client/pack.zip/metadata/size", "", "<absent>"},
      {"url", [&] { return api.GetAssetUrl("pack.zip", text, false, nullptr, nullptr); }, 0, "GET",
       "/lyrra/assets/client/pack.zip/url", "", "<absent>"},
      {"entity tag", [&] { return api.GetAssetETag("pack.zip", text, false, nullptr, nullptr); }, 0, "HEAD",
       "/lyrra/assets/client/pack.zip", "", "<absent>"},
      {"a coupon", [&] {
         char* body = nullptr;
         int32_t size = 0;
         const int32_t result = api.GetCoupon("C 1", &body, &size, false, nullptr, nullptr);
         std::free(body);
         return result;
       }, 404, "GET", "/lyrra/coupons/client/C%201", "", "<absent>"},
      {"upload: the bytes as given, zeros included",
       [&] { return api.UploadAsset(kAnonymous, "up", zeroed.data(), 5, false, true, false, nullptr, nullptr); }, 0,
       "POST", "/lyrra/assets/client/up", "&data=a%26b%00c&only_this_client=true", "<absent>"},
      {"upload overriding, for every client",
       [&] { return api.UploadAsset(kAnonymous, "up", "x", 1, true, false, false, nullptr, nullptr); }, 0, "POST",
       "/lyrra/assets/client/up", "&data=x&override=true", "<absent>"},
      {"upload of no data", [&] { return api.UploadAsset(kAnonymous, "up", "", 0, false, true, false, nullptr, nullptr); },
       0, "POST", "/lyrra/assets/client/up", "&only_this_client=true", "<absent>"},
      {"coupons: a zero setting is not sent",
       [&] { return api.CreateCoupons(kAnonymous, "gift", text, 8, 3, 0, false, nullptr, nullptr); }, 0, "POST",
       "/lyrra/coupons/client", "&data=gift&num=3&length=8", "<absent>"},
      {"request form: upload with neither flag", [&] {
         OstrumRequest request;
         request["accountType"] = kAnonymous;
         request["asset_name"] = "up";
         request["data"] = "d";
         return api.UploadAsset(request);
       }, 0, "POST", "/lyrra/assets/client/up", "&data=d&only_this_client=true", "<absent>"},
      {"request form: override true, only this client false", [&] {
         OstrumRequest request;
         request["accountType"] = kAnonymous;
         request["asset_name"] = "up";
         request["data"] = "d";
         request["override"] = true;
         request["only_this_client"] = false;
         return api.UploadAsset(request);
       }, 0, "POST", "/lyrra/assets/client/up", "&data=d&override=true", "<absent>"},
      {"request form: coupons without uses send one use", [&] {
         OstrumRequest request;
         request["accountType"] = kAnonymous;
         request["data"] = "gift";
         request["length"] = 0u;
         request["num"] = 2u;
         return api.CreateCoupons(request);
       }, 0, "POST", "/lyrra/coupons/client", "&data=gift&num=2&uses=1", "<absent>"},
      {"request form: a download without offsets", [&] {
         OstrumRequest request;
         request["asset_name"] = "pack.zip";
         return api.GetAsset(request);
       }, 0, "GET", "/lyrra/assets/client/pack.zip", "", "bytes=-"},
      {"request form: a range check by tag", [&] {
         OstrumRequest request;
         request["asset_name"] = "pack.zip";
         request["Etag"] = "\"old\"";
         request["fromOffset"] = 10;
         request["toOffset"] = 19;
         return api.GetAssetCheckEtag(request);
       }, 206, "GET", "/lyrra/assets/client/pack.zip", "", "bytes=10-19"},
  };
  for (const Case& c : cases) {
    const size_t before = Sent();
    EXPECT_EQ(c.call(), c.result) << c.why;
    ASSERT_EQ(Sent(), before + 1) << c.why;
    const Json::Value record = Last();
    EXPECT_EQ(record["method"].asString(), c.method) << c.why;
    EXPECT_EQ(record["path"].asString(), c.path) << c.why;
    const std::string params = Params(record);
    EXPECT_EQ(AfterToken(params), c.params) << c.why;
    EXPECT_EQ(Header(record, "Range"), c.range) << c.why;
    const bool tokened = c.method == std::string("POST");
    EXPECT_EQ(params.rfind("access_token=AT-", 0) == 0, tokened) << c.why << ": " << params;
  }
}

// An answered asset of no bytes, with a Content-Length of 0 or chunked without a chunk, is an empty
// body (a block of size 0), not the null of no answer; a chunked asset with bytes is those bytes.
TEST_F(Assets, AnAnsweredAssetOfNoBytesIsAnEmptyBody) {
  Service().SetAsset("empty", "");
  Service().SetChunkedAsset("empty_chunked", "");
  Service().SetChunkedAsset("chunked", "abc");
  Ostrum_Lyrra& api = client->GetLyrraApi();
  const struct {
    const char* name;
    int32_t result;
    bool body;
    std::string bytes;
  } cases[] = {
      {"empty", 0, true, ""},
      {"empty_chunked", 0, true, ""},
      {"chunked", 0, true, "abc"},
      {"missing", 404, true, "404"},
  };
  for (const auto& c : cases) {
    char* body = nullptr;
    int32_t size = -1;
    EXPECT_EQ(api.GetAsset(c.name, &body, &size, -1, -1, false, nullptr, nullptr), c.result) << c.name;
    EXPECT_EQ(body != nullptr, c.body) << c.name;
    EXPECT_EQ(size, static_cast<int32_t>(c.bytes.size())) << c.name;
    if (body != nullptr) {
      EXPECT_EQ(std::string(body, static_cast<size_t>(size)), c.bytes) << c.name;
    }
    std::free(body);
  }
}

TEST_F(Assets, DownloadsRangesAndEntityTags) {
  Service().SetAsset("news", "0123456789");
  Ostrum_Lyrra& api = client->GetLyrraApi();
  char* body = nullptr;
  int32_t size = 0;
  EXPECT_EQ(api.GetAsset("news", &body, &size, 2, 4, false, nullptr, nullptr), 206);
  EXPECT_EQ(Body(body, size), "234");
  EXPECT_EQ(api.GetAsset("news", &body, &size, -1, -1, false, nullptr, nullptr), 0);
  EXPECT_EQ(Body(body, size), "0123456789");
  EXPECT_EQ(api.GetAsset("missing", &body, &size, -1, -1, false, nullptr, nullptr), 404);
  EXPECT_EQ(Body(body, size), "404");

  std::string tag;
  ASSERT_EQ(api.GetAssetETag("news", tag, false, nullptr, nullptr), 0);
  ASSERT_FALSE(tag.empty());
  EXPECT_EQ(Header(Last(), "If-None-Match"), "<absent>");

  // The current tag: 304 and no bytes; an outdated one: the whole asset.
  OstrumRequest current;
  current["asset_name"] = "news";
  current["Etag"] = tag;
  EXPECT_EQ(api.GetAssetCheckEtag(current), 304);
  EXPECT_EQ(Header(Last(), "If-None-Match"), tag);
  EXPECT_EQ(RawOf(current), "");
  OstrumRequest outdated;
  outdated["asset_name"] = "news";
  outdated["Etag"] = "\"e0\"";
  EXPECT_EQ(api.GetAssetCheckEtag(outdated), 0);
  EXPECT_EQ(RawOf(outdated), "0123456789");

  // A tag that would split the header is refused before anything goes out.
  for (const std::string& bad : {std::string("\"a\"\r\nX: 1"), std::string("\"a\nb\""), std::string("\"a\0b\"", 5)}) {
    OstrumRequest request;
    request["asset_name"] = "news";
    request["Etag"] = bad;
    const size_t before = Sent();
    EXPECT_EQ(api.GetAssetCheckEtag(request), kErrorInvalidParameter);
    EXPECT_EQ(Sent(), before);
  }
}

TEST_F(Assets, TagReadTakesFoundAsSuccessAndErrorsKeepTheirTag) {
  Ostrum_Lyrra& api = client->GetLyrraApi();
  struct Case {
    const char* why;
    const char* answer;
    int32_t result;
    const char* tag;
  } cases[] = {
      {"a redirect is the tag's answer",
       R"([{"path":"/lyrra","status":302,"headers":{"ETag":"\"r1\"","Location":"https://cdn.example/x"}}])", 0, "\"r1\""},
      {"a plain answer", R"([{"path":"/lyrra","status":200,"headers":{"Etag":"\"p2\""}}])", 0, "\"p2\""},
      {"an error keeps its tag (usually none)", R"([{"path":"/lyrra","status":404}])", 404, ""},
  };
  for (const Case& c : cases) {
    Service().SetServiceAnswers(c.answer);
    std::string tag = "before";
    EXPECT_EQ(api.GetAssetETag("x", tag, false, nullptr, nullptr), c.result) << c.why;
    EXPECT_EQ(tag, c.tag) << c.why;
    Service().SetServiceAnswers(c.answer);
    OstrumRequest request;
    request["asset_name"] = "x";
    EXPECT_EQ(api.GetAssetETag(request), c.result) << c.why;
    std::string stored;
    EXPECT_EQ(request.GetResponse(stored), 0);
    EXPECT_EQ(stored, c.tag) << c.why;
  }
}

TEST_F(Assets, MetadataListsAreAppendedToAndParsedStrictly) {
  Service().SetAsset("news", "abc");
  Ostrum_Lyrra& api = client->GetLyrraApi();
  std::vector<BaseJsonServiceResponse> items(2);
  ASSERT_EQ(api.GetAssetSize("news", &items, false, nullptr, nullptr), 0);
  ASSERT_EQ(items.size(), 3u) << "appended after the two already there";
  EXPECT_EQ(items[2].GetItemType(), kAssetItemType);
  EXPECT_EQ(items[2].GetValue()["size"].asInt(), 3);

  // Not JSON: the explicit form reports the exchange and leaves the list; the request form -12.
  Service().SetServiceAnswers(R"([{"path":"/lyrra","status":200,"body":"d41d8cd9"}])");
  EXPECT_EQ(api.GetAssetHash("news", &items, false, nullptr, nullptr), 0);
  EXPECT_EQ(items.size(), 3u);
  Service().SetServiceAnswers(R"([{"path":"/lyrra","status":200,"body":"d41d8cd9"}])");
  OstrumRequest request;
  request["asset_name"] = "news";
  EXPECT_EQ(api.GetAssetHash(request), -12);
  std::vector<BaseJsonServiceResponse> stored(1);
  ASSERT_EQ(request.GetResponse(stored), 0);
  EXPECT_TRUE(stored.empty());
  // A failed exchange stores an empty list and its status.
  OstrumRequest missing;
  missing["asset_name"] = "missing";
  EXPECT_EQ(api.GetAssetHash(missing), 404);
  ASSERT_EQ(missing.GetResponse(stored), 0);
  EXPECT_TRUE(stored.empty());
  EXPECT_EQ(api.GetAssetHash("", nullptr, false, nullptr, nullptr), kErrorInvalidParameter);
}

TEST_F(Assets, CouponsAndUploadsAreRoundTripped) {
  Ostrum_Lyrra& api = client->GetLyrraApi();
  std::string codes;
  ASSERT_EQ(api.CreateCoupons(kAnonymous, "gift", codes, 6, 2, 1, false, nullptr, nullptr), 0);
  EXPECT_EQ(codes, "[\"C0\", \"C1\"]");
  char* body = nullptr;
  int32_t size = 0;
  ASSERT_EQ(api.GetCoupon("C1", &body, &size, false, nullptr, nullptr), 0);
  EXPECT_EQ(Body(body, size), "{\"data\": \"gift\"}");
  // Reads need no signed-in account; uploads and coupons do.
  EXPECT_EQ(api.UploadAsset(kSignedOut, "up", "x", 1, false, true, false, nullptr, nullptr), kErrorNotLoggedIn);
  EXPECT_EQ(api.CreateCoupons(kSignedOut, "gift", codes, 6, 2, 1, true, nullptr, nullptr), kErrorNotLoggedIn);
  ASSERT_EQ(api.UploadAsset(kAnonymous, "up", "new bytes", 9, false, true, false, nullptr, nullptr), 0);
  ASSERT_EQ(api.GetAsset("up", &body, &size, -1, -1, false, nullptr, nullptr), 0);
  EXPECT_EQ(Body(body, size), "new bytes");
}

TEST_F(Assets, QueuedCallsWriteTheCallersOutputsAndACancelledOneLeavesNothingToFree) {
  Service().SetAsset("news", "0123456789");
  Ostrum_Lyrra& api = client->GetLyrraApi();
  Watchdog watchdog("queued asset calls");
  // The first call holds the asset worker while the others wait behind it.
  Service().SetServiceAnswers(R"([{"path":"/lyrra/assets/client/slow","delay":1.0}])");
  Completion completion;
  std::string url;
  EXPECT_EQ(api.GetAssetUrl("slow", url, true, &Completion::Record, &completion), 0);
  char* body = reinterpret_cast<char*>(&completion);  // a caller's stale pointer
  int32_t size = 77;
  EXPECT_EQ(api.GetAsset("news", &body, &size, -1, -1, true, &Completion::Record, &completion), 0);
  EXPECT_EQ(body, nullptr) << "cleared on the caller's thread";
  EXPECT_EQ(size, 0);
  while (Sent() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(api.CancelAllRequests(1), 0);
  completion.WaitFor(2);
  std::vector<int32_t> results;
  for (size_t i = 0; i < 2; ++i) results.push_back(completion.At(i).second);
  EXPECT_EQ(results, (std::vector<int32_t>{606, 606}));
  EXPECT_EQ(body, nullptr);
  std::free(body);

  // Queued and run: the worker writes the outputs before the callback.
  Completion done;
  EXPECT_EQ(api.GetAsset("news", &body, &size, 0, 3, true, &Completion::Record, &done), 0);
  done.WaitFor(1);
  EXPECT_EQ(done.At(0), std::make_pair(kOpGetAsset, 206));
  EXPECT_EQ(Body(body, size), "0123");
  std::vector<BaseJsonServiceResponse> items(1);
  EXPECT_EQ(api.GetAssetSize("news", &items, true, &Completion::Record, &done), 0);
  done.WaitFor(2);
  EXPECT_EQ(done.At(1), std::make_pair(kOpGetAssetSize, 0));
  EXPECT_EQ(items.size(), 2u);
}

TEST_F(Assets, RequestObjectsAreValidatedBeforeTheyAreQueued) {
  Ostrum_Lyrra& api = client->GetLyrraApi();
  Completion completion;
  struct Case {
    const char* why;
    std::function<int32_t(OstrumRequest&)> call;
    std::function<void(OstrumRequest&)> fill;
  } cases[] = {
      {"no asset name", [&](OstrumRequest& r) { return api.GetAsset(r); }, [](OstrumRequest&) {}},
      {"an offset as text", [&](OstrumRequest& r) { return api.GetAsset(r); },
       [](OstrumRequest& r) {
         r["asset_name"] = "a";
         r["from_offset"] = "0";
       }},
      {"a signed code length", [&](OstrumRequest& r) { return api.CreateCoupons(r); },
       [](OstrumRequest& r) {
         r["accountType"] = kAnonymous;
         r["data"] = "d";
         r["length"] = 8;
         r["num"] = 1u;
       }},
      {"no tag", [&](OstrumRequest& r) { return api.GetAssetCheckEtag(r); }, [](OstrumRequest& r) { r["asset_name"] = "a"; }},
  };
  for (const Case& c : cases) {
    OstrumRequest request;
    c.fill(request);
    request.SetCallback(&Completion::Record, &completion);
    EXPECT_EQ(c.call(request), kErrorInvalidParameter) << c.why;
    EXPECT_EQ(request.GetResponseCode(), kErrorInvalidParameter) << c.why;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(completion.Count(), 0u);
  EXPECT_EQ(Sent(), 0u);
  EXPECT_EQ(client->GetService(kAssetIndex), nullptr) << "nothing started";
}

}  // namespace
}  // namespace ostrum::testing
