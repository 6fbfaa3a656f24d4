/*
 * Drives a Tessary client over TLS against the loopback service: configuration documents, service
 * lookups and the server time. The later tests call the text helpers directly, without a fixture.
 * A fixture test first scripts the service's answers, then makes a call with a null last argument,
 * so that its result is there on return, and then inspects the request the service saw. The
 * scripted answers live in the one process-wide OnlineService, not in the fixture. Lookups that
 * must ask the locator, and the server time, need an earlier configuration fetch to supply the
 * base URL.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

#include "libs/ostrum/source/locator_texts.h"
#include "libs/ostrum/source/tessary.h"
#include "libs/ostrum/source/tests/online_service.h"

namespace ostrum::testing {
namespace {

// A locator whose configuration endpoint is the loopback service's TLS listener.
class Locator : public ::testing::Test {
 protected:
  // Both variables are exported before the Tessary exists, so the order holds whether they are
  // read at construction or at the first request. The leading assertion ends the setup before port
  // 0 could be exported for a service that did not start.
  void SetUp() override {
    ASSERT_TRUE(OnlineService::Get().IsRunning());
    setenv(kConfigHostVariable, "127.0.0.1", 1);
    setenv(kConfigPortVariable, std::to_string(OnlineService::Get().TlsPort()).c_str(), 1);
    // The blank and the slash are there for the encoding checks: this id has to appear as
    // client%20id%2F1 in paths and queries.
    tessary = std::make_unique<Tessary>("client id/1");
    pump = std::make_unique<UpdatePump>(*tessary);
  }
  void TearDown() override {
    // The pump goes first: its destructor joins the thread that calls Update through a reference
    // to the Tessary. In the other order that thread could still be inside a destroyed object.
    pump.reset();
    tessary.reset();
    unsetenv(kConfigHostVariable);
    unsetenv(kConfigPortVariable);
  }
  // The arguments are pasted in unescaped, so they must not contain quotes, and extra has to bring
  // its own leading comma, as in ,"storage":"...".
  static std::string Document(const std::string& locator, const std::string& status, const std::string& extra = "") {
    return "{\"tessary\":\"" + locator + "\",\"status\":\"" + status + "\"" + extra + "}";
  }
  std::string LocatorUrl() const { return OnlineService::Get().TlsUrl(""); }

  std::unique_ptr<Tessary> tessary;
  std::unique_ptr<UpdatePump> pump;
};

TEST_F(Locator, DocumentNamesTheLocatorAndServices) {
  EXPECT_EQ(tessary->GetStatus(), kStatusUnavailable);
  OnlineService::Get().SetConfig(Document(LocatorUrl(), "optional", ",\"storage\":\"storage.example:443/v1\""));
  std::string out;
  // With no document loaded yet, this lookup fetches one and hands back its text instead of a URL.
  ASSERT_EQ(tessary->GetServiceUrl("tessary", out, nullptr), 0);
  EXPECT_EQ(out.substr(0, 1), "{") << "the first locate for the locator is the document itself";
  EXPECT_EQ(OnlineService::Get().Last()["path"].GetValue().asString(), "/config/client%20id%2F1");
  EXPECT_EQ(tessary->GetServerUrl(), LocatorUrl());
  EXPECT_EQ(tessary->GetStatus(), "optional");

  // The count is taken after the first fetch, so an unchanged value below proves that both lookups
  // sent nothing.
  const int before = OnlineService::Get().Count();
  ASSERT_EQ(tessary->GetServiceUrl("storage", out, nullptr), 0);
  EXPECT_EQ(out, "storage.example:443/v1");
  ASSERT_EQ(tessary->GetServiceUrl("tessary", out, nullptr), 0);
  EXPECT_EQ(out, LocatorUrl());
  EXPECT_EQ(OnlineService::Get().Count(), before) << "answered from the document";
  EXPECT_EQ(tessary->GetCachedServiceUrl("storage", out), 0);
  // The document lists no auth, and the cached lookup reports that as kErrorEmptyName.
  EXPECT_EQ(tessary->GetCachedServiceUrl("auth", out), kErrorEmptyName);

  // A second document replaces the first.
  OnlineService::Get().SetConfig(Document(LocatorUrl(), "required"));
  // GetClientConfig fetches again although a document is loaded; the status going from optional to
  // required shows the replacement.
  ASSERT_EQ(tessary->GetClientConfig(out, nullptr), 0);
  EXPECT_EQ(out, LocatorUrl());
  EXPECT_EQ(tessary->GetStatus(), "required");
}

TEST_F(Locator, LocateAsksTheLocatorAndChecksItsAnswer) {
  std::string out = "untouched";
  EXPECT_EQ(tessary->GetServiceUrl("auth", out, nullptr), kErrorNoLocator) << "no base URL yet";
  // There is still no base URL here, so getting kErrorEmptyName shows that the name is checked
  // before the locator.
  EXPECT_EQ(tessary->GetServiceUrl("", out, nullptr), kErrorEmptyName);
  OnlineService::Get().SetConfig(Document(LocatorUrl(), "optional"));
  std::string locator;
  ASSERT_EQ(tessary->GetClientConfig(locator, nullptr), 0);

  OnlineService::Get().SetLocate("auth", "auth.example:8443/base");
  ASSERT_EQ(tessary->GetServiceUrl("auth", out, nullptr), 0);
  EXPECT_EQ(out, "auth.example:8443/base");
  zkwebtools::JsonReader last = OnlineService::Get().Last();
  EXPECT_EQ(last["path"].GetValue().asString(), "/locate");
  EXPECT_EQ(last["query"].GetValue().asString(), "service=auth");

  // The text is built from the type's name, so the query below shows both the mapping of type 19
  // to anonymous and the encoding of the colon as %3A and the blank as %20.
  tessary->SetCredentialReader([](int32_t type, std::string& text) {
    text = std::string(BaseServiceManager::GetCredentialTypeName(type)) + ":user name";
    return 0;
  });
  ASSERT_EQ(tessary->GetServiceUrl(19, "auth", out, nullptr), 0);
  EXPECT_EQ(OnlineService::Get().Last()["query"].GetValue().asString(),
            "service=auth&client_id=client%20id%2F1&credential=anonymous%3Auser%20name");

  out = "untouched";
  // The HTTP status of a failed lookup comes back as the result itself, and the output keeps its
  // old value.
  EXPECT_EQ(tessary->GetServiceUrl("nosuch", out, nullptr), 404);
  EXPECT_EQ(out, "untouched");

  // These answers arrive without a transport error but cannot serve as a service base, so they
  // must end in kErrorBadConfig and never reach the caller's string.
  struct Refused {
    const char* why;
    const char* answer;
  } refused[] = {
      {"a scheme", "http://h.example"}, {"user information", "u@h.example"}, {"a blank", "h.example/a b"},
      {"a control byte", "h.example/a\x01"}, {"a port that is no number", "h.example:x"},
  };
  for (const Refused& c : refused) {
    OnlineService::Get().SetLocate("social", c.answer);
    out = "untouched";
    EXPECT_EQ(tessary->GetServiceUrl("social", out, nullptr), kErrorBadConfig) << c.why;
    EXPECT_EQ(out, "untouched") << c.why;
  }
}

TEST_F(Locator, ConfigurationWithAnUnusableLocatorIsRefused) {
  struct Case {
    const char* why;
    std::string document;
  } cases[] = {
      {"plain http", Document("http://h.example", "optional")},
      {"user information", Document("https://u@h.example", "optional")},
      {"a blank", Document("https://h.example/a b", "optional")},
      {"not a text", "{\"tessary\":5,\"status\":\"optional\"}"},
      {"no locator", "{\"status\":\"optional\"}"},
      {"not JSON", "tessary"},
  };
  for (const Case& c : cases) {
    // A new client for each case: an empty server URL then shows that the refused document left
    // nothing behind, with no earlier success to confuse it.
    Tessary fresh("client");
    // Declared after the client and so destroyed before it, which ends the update thread while the
    // client still exists.
    UpdatePump freshPump(fresh);
    OnlineService::Get().SetConfig(c.document);
    std::string out = "untouched";
    EXPECT_EQ(fresh.GetClientConfig(out, nullptr), kErrorBadConfig) << c.why;
    EXPECT_EQ(out, "untouched") << c.why;
    EXPECT_EQ(fresh.GetServerUrl(), "") << c.why;
  }
}

TEST_F(Locator, DataCenterNameIsEncodedInThePath) {
  OnlineService::Get().SetConfig(Document(LocatorUrl(), "optional"));
  const struct {
    const char* name;
    const char* path;  // null: refused, nothing sent
    const char* why;
  } cases[] = {
      {"eu west/../x", "/config/client%20id%2F1/datacenters/eu%20west%2F..%2Fx/urls", "separators are encoded"},
      {"eu_west.2", "/config/client%20id%2F1/datacenters/eu_west.2/urls", "'_' and '.' are plain name characters"},
      {"..", nullptr, "a parent segment would leave the data-center path"},
      {".", nullptr, "a current segment would drop the name from the path"},
  };
  for (const auto& c : cases) {
    // Taken anew for each name, so that a refused one can be shown to have sent no request.
    const int before = OnlineService::Get().Count();
    std::string out = "untouched";
    const int32_t result = tessary->GetClientConfig(c.name, out, nullptr);
    if (c.path == nullptr) {
      EXPECT_EQ(result, kErrorBadDataCenterName) << c.why;
      EXPECT_EQ(out, "untouched") << c.why;
      EXPECT_EQ(OnlineService::Get().Count(), before) << c.why;
      continue;
    }
    ASSERT_EQ(result, 0) << c.why;
    EXPECT_EQ(OnlineService::Get().Last()["path"].GetValue().asString(), c.path) << c.why;
  }
}

TEST_F(Locator, ServerTimeFromTheDateOfTheAnswer) {
  int32_t time = 5;
  EXPECT_EQ(tessary->GetServerTimeStamp(time, nullptr), kErrorNoLocator);
  // A failed call must leave the caller's value alone, here the 5 from above.
  EXPECT_EQ(time, 5);
  OnlineService::Get().SetConfig(Document(LocatorUrl(), "optional"));
  std::string out;
  ASSERT_EQ(tessary->GetClientConfig(out, nullptr), 0);
  OnlineService::Get().SetLocate("auth", "auth.example");
  // The service runs on the same machine, so both clocks agree. The window allows for the whole
  // seconds of a Date header and for a slow answer: with before at 1000, results from 998 to 1005
  // pass.
  const int32_t before = static_cast<int32_t>(std::time(nullptr));
  ASSERT_EQ(tessary->GetServerTimeStamp(time, nullptr), 0);
  EXPECT_GE(time, before - 2);
  EXPECT_LE(time, before + 5);
  OnlineService::Get().SetLocate("auth", "");
}

// Different names may share a code, as lobby and matchmaker do; 0 is the answer for names without
// one, the locator's own name among them.
TEST(LocatorTexts, LocateCodes) {
  EXPECT_EQ(Tessary::GetLocateOperationCode("lobby"), 3013);
  EXPECT_EQ(Tessary::GetLocateOperationCode("matchmaker"), 3013);
  EXPECT_EQ(Tessary::GetLocateOperationCode("storage"), 3007);
  EXPECT_EQ(Tessary::GetLocateOperationCode("transaction"), 3019);
  EXPECT_EQ(Tessary::GetLocateOperationCode("tessary"), 0);
  EXPECT_EQ(Tessary::GetLocateOperationCode("other"), 0);
}

// The two checks exclude each other: a locator needs the https scheme, while a service base must
// come without any scheme. Hence no row is true in both columns.
TEST(LocatorTexts, AcceptedUrls) {
  struct Case {
    const char* text;
    bool locator;
    bool service;
  } cases[] = {
      {"https://h.example", true, false},        {"https://h.example:20001/a/b", true, false},
      {"http://h.example", false, false},        {"https://u@h.example", false, false},
      {"https://", false, false},                {"h.example", false, true},
      {"h.example:443/v1/x-y_z~", false, true},  {"u@h.example", false, false},
      {"h.example/a b", false, false},           {"h.example/\t", false, false},
      {"h.example:", false, false},              {"", false, false},
      {"h.example?x=1", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAcceptableLocatorUrl(c.text), c.locator) << c.text;
    EXPECT_EQ(IsAcceptableServiceBase(c.text), c.service) << c.text;
  }
}

TEST(LocatorTexts, HttpDateIsUtcInEveryZone) {
  const char* saved = std::getenv("TZ");
  // Copied at once, because the setenv calls below may invalidate the pointer that getenv
  // returned.
  const std::string savedZone = saved == nullptr ? "" : saved;
  for (const char* zone : {"UTC", "Asia/Tokyo", "America/New_York"}) {
    setenv("TZ", zone, 1);
    tzset();
    EXPECT_EQ(HttpDateToSeconds("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777) << zone;
    // This is 2^31 - 1, the last second an int32_t can hold; the later date in the next check must
    // stop at the same value instead of wrapping to a negative one.
    EXPECT_EQ(HttpDateToSeconds("Tue, 19 Jan 2038 03:14:07 GMT"), 2147483647) << zone;
    EXPECT_EQ(HttpDateToSeconds("Wed, 01 Jan 2100 00:00:00 GMT"), 2147483647) << "saturated, " << zone;
    EXPECT_EQ(HttpDateToSeconds(""), -1) << zone;
    EXPECT_EQ(HttpDateToSeconds("yesterday"), -1) << zone;
    // Well formed except for the zone: anything but GMT is refused, not converted.
    EXPECT_EQ(HttpDateToSeconds("Sun, 06 Nov 1994 08:49:37 CET"), -1) << zone;
  }
  // A variable that was unset before is removed again, so that later tests see the machine's own
  // zone.
  if (saved == nullptr) {
    unsetenv("TZ");
  } else {
    setenv("TZ", savedZone.c_str(), 1);
  }
  tzset();
}

}  // namespace
}  // namespace ostrum::testing
