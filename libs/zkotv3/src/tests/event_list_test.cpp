/*
 * Checks the package text an EventList makes from its events and PackageIdentifiers: which header
 * members appear, in which order and under which conditions. Most tests build a list, serialise
 * it, and either parse the text back for its member names or search it directly. The backup path
 * is covered too, in which SerializeEvents writes the events alone and ComposeBody later puts the
 * list's header around that text. The access token is handed in with each call that makes a body.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "libs/zkotv3/src/event.h"
#include "libs/zkotv3/src/event_list.h"
#include "libs/zkotv3/src/messages.h"
#include "libs/zkotv3/src/tests/tracking_test_support.h"

namespace zkotv3 {
namespace {

using testing::LogCapture;
using testing::TestFolder;

std::string Text(const EventList& list, const std::string& token = std::string()) {
  std::vector<uint8_t> bytes;
  list.Serialize(bytes, token);
  return std::string(bytes.begin(), bytes.end());
}

// The parsed document keeps the order of the text, which the order checks rest on. Text that is no
// JSON object gives an empty list, so the comparison fails instead of the walk going wrong.
std::vector<std::string> MemberNames(const EventList& list) {
  const std::string text = Text(list);
  JsonDocument parsed;
  parsed.Parse(text.data(), text.size());
  std::vector<std::string> names;
  if (!parsed.IsObject()) return names;
  for (auto member = parsed.MemberBegin(); !IsMemberEnd(member, parsed); ++member) {
    names.emplace_back(member->name.GetString());
  }
  return names;
}

TEST(EventListTest, DefaultIdentifiersGiveTheBareHeader) {
  TestFolder folder;
  EventList list(PackageIdentifiers::Defaults(86042, "1.2.3"));
  // Device identifiers without a value are left out altogether, while the access token is present
  // even when empty.
  const std::vector<std::string> expected = {"events", "proto_ver", "anon_id", "fed_access_token", "ts",
                                             "ts_local", "uuid", "nkid", "ver"};
  EXPECT_EQ(MemberNames(list), expected);
  const std::string text = Text(list);
  // The comma closes the number, so that 5 cannot match the start of 50.
  EXPECT_NE(text.find("\"proto_ver\":5,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"fed_access_token\":\"\","), std::string::npos) << text;
  EXPECT_NE(text.find("\"nkid\":86042,\"ver\":\"1.2.3\"}"), std::string::npos) << text;
  EXPECT_TRUE(testing::IsUuidV4(list.GetUUID()));
  EXPECT_EQ(list.GetVersion(), "1.2.3");
}

TEST(EventListTest, IdentifiersKnownToTheDeviceAreSentInOrder) {
  TestFolder folder;
  PackageIdentifiers ids = PackageIdentifiers::Defaults(1, "v");
  ids.udid = "U";
  ids.mac = "AA:BB:CC:DD:EE:FF";
  ids.waid = "W";
  ids.platform = 0;  // win32 sends the MAC twice
  ids.gdid = "12345";
  EventList list(ids);
  // The device identifiers stand between "uuid" and "nkid", each present only because it was set
  // above.
  const std::vector<std::string> expected = {"events", "proto_ver", "anon_id", "fed_access_token", "ts", "ts_local",
                                             "uuid", "udid", "mac", "waid", "macw32", "gdid", "nkid", "ver"};
  EXPECT_EQ(MemberNames(list), expected);
}

TEST(EventListTest, DeviceIdentifierValidation) {
  const struct {
    std::string gdid;
    bool sent;
    bool logged;
  } rows[] = {
      {"12345", true, false},
      {"12345678901234567890", true, false},
      {"", false, true},
      {"123456789012345678901", false, true},
      {"1234a", false, true},
      {"000000000000", false, false},
  };
  for (const auto& row : rows) {
    TestFolder folder;
    LogCapture log(folder);
    PackageIdentifiers ids = PackageIdentifiers::Defaults(1, "v");
    ids.gdid = row.gdid;
    EventList list(ids);
    const std::string text = Text(list);
    // The search includes both quotes, so for the empty row it also proves that no empty "gdid"
    // member is written.
    EXPECT_EQ(text.find("\"gdid\":\"" + row.gdid + "\"") != std::string::npos, row.sent) << row.gdid;
    const std::vector<std::string> lines = log.Take();
    const std::string line = std::string(msg::kEventListValidation) + "gdid # " + row.gdid;
    EXPECT_EQ(std::find(lines.begin(), lines.end(), line) != lines.end(), row.logged) << row.gdid;
    if (!row.logged) {
      EXPECT_TRUE(lines.empty()) << row.gdid;
    }
  }
}

TEST(EventListTest, EventsMoveInAndClear) {
  TestFolder folder;
  EventList list(PackageIdentifiers::Defaults(1, "v"));
  EventPtr first = NewEvent();
  first->SetType(51856);
  // Noted before the event is handed over and released, to recognise it later in the list's own
  // text.
  const std::string uuid = first->GetUUID();
  list.AddEvent(first);
  EventPtr second = NewEvent();
  list.AddEvent(second);
  first.reset();  // the package keeps nothing of the event's storage
  second.reset();
  EXPECT_EQ(list.GetEventCount(), 2u);
  const std::string text = Text(list);
  EXPECT_NE(text.find("{\"events\":[{\"data\":{},"), std::string::npos) << text;
  EXPECT_NE(text.find(uuid), std::string::npos);

  std::vector<uint8_t> backup;
  // The backup holds no header, so that identifiers and token can be supplied when the body is
  // composed.
  list.SerializeEvents(backup);
  const std::string backupText(backup.begin(), backup.end());
  EXPECT_EQ(backupText.rfind("{\"events\":[", 0), 0u);
  EXPECT_EQ(backupText.find("anon_id"), std::string::npos);
  std::string body;
  ASSERT_TRUE(list.ComposeBody(backupText, "secret", body));
  // Equal to the directly serialised text, time stamps and identifier included, because those
  // belong to the list and are not renewed by serialising.
  EXPECT_EQ(body, Text(list, "secret"));
  // Backup text is checked before use: "events" must be an array, and broken JSON is refused as
  // well.
  EXPECT_FALSE(list.ComposeBody("{\"events\":5}", "", body));
  EXPECT_FALSE(list.ComposeBody("[", "", body));

  list.ClearEvents();
  EXPECT_EQ(list.GetEventCount(), 0u);
  // An emptied list still writes its "events" array, with nothing in it.
  EXPECT_EQ(Text(list).rfind("{\"events\":[],", 0), 0u);
}

TEST(EventListTest, RestampRenewsIdentifierButNotLocalTime) {
  TestFolder folder;
  EventList list(PackageIdentifiers::Defaults(1, "v"));
  const std::string before = list.GetUUID();
  JsonDocument first;
  const std::string firstText = Text(list);
  first.Parse(firstText.data(), firstText.size());
  list.Restamp();
  JsonDocument second;
  const std::string secondText = Text(list);
  second.Parse(secondText.data(), secondText.size());
  EXPECT_NE(list.GetUUID(), before);
  EXPECT_TRUE(testing::IsUuidV4(list.GetUUID()));
  // Only the local time is compared. "ts" may or may not have moved on, depending on whether a
  // second has passed.
  EXPECT_EQ(first["ts_local"].GetUint64(), second["ts_local"].GetUint64());
  // Still nine members, as with a fresh list: restamping replaces values and does not append
  // second copies.
  EXPECT_EQ(MemberNames(list).size(), 9u);
}

TEST(EventListTest, TokenOnlyInTheTextItIsGivenTo) {
  TestFolder folder;
  EventList list(PackageIdentifiers::Defaults(1, "v"));
  EXPECT_NE(Text(list, "tok-123").find("\"fed_access_token\":\"tok-123\""), std::string::npos);
  // The same list, serialised again without a token, shows that the earlier call left nothing of
  // it behind.
  EXPECT_EQ(Text(list).find("tok-123"), std::string::npos);
}

TEST(EventListTest, PoolHandsOutAndTakesBack) {
  // The pool is shared by the whole process, so the test compares with the count at its start and
  // not with zero.
  const size_t before = event_list_new_delete::Instance().InUse();
  {
    EventListPtr list = event_list_new_delete::New(PackageIdentifiers::Defaults(1, "v"));
    ASSERT_TRUE(list);
    EXPECT_EQ(event_list_new_delete::Instance().InUse(), before + 1);
  }
  EXPECT_EQ(event_list_new_delete::Instance().InUse(), before);
}

}  // namespace
}  // namespace zkotv3
