/*
 * Checks the events the library makes itself by their numeric type, their internal mark and the
 * contents of their "data" object. Where whole objects are compared, the members are first turned
 * into JSON texts, so an extra member, a missing one or a changed value type fails as surely as a
 * wrong value. The tables hold one case per row, and the row's text is put into the trace so that
 * a failure tells which one broke. Making an error event also writes to the log, so that test
 * captures the log as well.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "libs/zkotv3/src/library_events.h"
#include "libs/zkotv3/src/porting.h"
#include "libs/zkotv3/src/tests/tracking_test_support.h"

namespace zkotv3 {
namespace {

using testing::LogCapture;
using testing::TestFolder;

// The data members of an event as "name=value" texts, in name order.
std::map<std::string, std::string> DataMembers(Event& event) {
  std::map<std::string, std::string> members;
  // RapidJSON asserts that a value whose members are walked is an object, so even an event without
  // data must carry an empty "data" object here.
  const JsonValue& data = event.GetRoot()["data"];
  for (auto member = data.MemberBegin(); member != data.MemberEnd(); ++member) {
    // A writer produces one JSON document, so each member gets its own buffer and writer; sharing
    // them would run the texts together.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    // Strings keep their quotes: the text u1 becomes "u1" with the quotes included, while the
    // number 1 stays a bare 1.
    member->value.Accept(writer);
    members[member->name.GetString()] = buffer.GetString();
  }
  return members;
}

TEST(LibraryEventsTest, ClassesTypesAndMembers) {
  struct Case {
    const char* name;
    // The row holds a function instead of a finished event, so the event is built inside the loop,
    // under the trace of its own row.
    std::function<EventPtr()> make;
    uint32_t type;
    std::map<std::string, std::string> data;
  };
  const std::string device = Porting::GetDeviceModel();
  const Case cases[] = {
      {"timer", [] { return event_new_delete::New<EventOfTimerFired>(); }, 0, {}},
      {"erase", [] { return event_new_delete::New<EventOfEraseEverything>(); }, 1, {}},
      {"spy sending", [] { return event_new_delete::New<EventOfSpyConfirmSending>("u1"); }, 2, {{"for_uuid", "\"u1\""}}},
      {"spy received", [] { return event_new_delete::New<EventOfSpyConfirmReceived>("u2"); }, 3, {{"for_uuid", "\"u2\""}}},
      {"spy failed", [] { return event_new_delete::New<EventOfSpyConfirmFailed>("u3", "why"); }, 4,
       {{"for_uuid", "\"u3\""}, {"with_message", "\"why\""}}},
      {"library log", [] { return event_new_delete::New<EventOfLog>("CRM", "said", 1); }, 5,
       {{"from_library", "\"CRM\""}, {"has_logged", "\"said\""}, {"type", "1"}}},
      {"buffered", [] { return event_new_delete::New<EventOfDataBuffered>(); }, 6, {}},
      {"reinstall", [] { return event_new_delete::New<EventOfReinstall>(); }, 51933, {}},
      {"referral", [] { return event_new_delete::New<EventOfInstallReferral>(); }, 51936, {}},
      {"from iAd", [] { return event_new_delete::New<EventOfInstallFromIAD>(); }, 169656, {}},
      {"app details", [] { return event_new_delete::New<EventOfZkotAppDetails>(); }, 51922,
       {{"igp_code", "\"N/A\""}, {"injected_igp", "\"N/A\""}, {"download_code", "\"N/A\""}}},
      {"identifiers", [] { return event_new_delete::New<EventOfUserIdentifiersChanged>("a0", "a1", "v0", "v1", 1u); },
       165409,
       {{"idfa_old", "\"a0\""}, {"idfa_new", "\"a1\""}, {"idfv_old", "\"v0\""}, {"idfv_new", "\"v1\""}, {"reinstall", "1"}}},
      {"error", [] { return MakeError(2, "r"); }, 51885,
       {{"error_tracker_id", "2"}, {"zkot_revision", "732"}, {"reason", "\"r\""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventPtr event = c.make();
    // Has to be an ASSERT, since the checks below dereference the pointer.
    ASSERT_TRUE(event);
    EXPECT_EQ(event->GetType(), c.type);
    EXPECT_TRUE(event->IsInternal());
    EXPECT_EQ(DataMembers(*event), c.data);
    // A UUID in its text form has 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(event->GetUUID().size(), 36u);
  }
  // Kept out of the table because its values depend on the machine; the expected name and country
  // are asked from Porting at run time.
  auto deviceEvent = event_new_delete::New<EventOfUserDevice>();
  EXPECT_EQ(deviceEvent->GetType(), 51905u);
  EXPECT_EQ(deviceEvent->GetDataString("carrier"), "0");
  EXPECT_EQ(deviceEvent->GetDataString("d_name"), device);
  EXPECT_EQ(deviceEvent->GetDataString("d_country"), Porting::GetCountry());
  EXPECT_EQ(deviceEvent->GetDataUint("zkot_rev"), 732u);
}

// The flags are ranked: fresh decides first, then returned, and what is left is a cold start. A
// fresh install reports 0 minutes and no crash even when it is given 42 and true.
TEST(LibraryEventsTest, LaunchAndResumeRules) {
  struct Case {
    const char* why;
    bool fresh;
    bool returned;
    bool crash;
    uint32_t launchType;
    uint32_t minutes;
    uint32_t crashCode;
  };
  const Case cases[] = {
      {"fresh install, crash ignored", true, false, true, 100002, 0, 100006},
      {"fresh wins over returned", true, true, false, 100002, 0, 100006},
      {"cold start after a clean exit", false, false, false, 100003, 42, 100006},
      {"cold start after a crash", false, false, true, 100003, 42, 100005},
      {"back from the background", false, true, false, 100004, 42, 100006},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // All rows pass the same 12.5 and 42, so differing results come from the flags alone.
    EventOfGameLaunchResume event(c.fresh, c.returned, c.crash, 12.5, 42);
    EXPECT_EQ(event.GetType(), 51856u);
    EXPECT_EQ(event.GetDataUint("launch_type"), c.launchType);
    EXPECT_EQ(event.GetDataUint("time_between_sessions"), c.minutes);
    EXPECT_EQ(event.GetDataUint("crash_detection"), c.crashCode);
    // 12.5 has an exact binary form, so plain equality holds.
    EXPECT_EQ(event.GetDataDouble("time_spent"), 12.5);
    // The clock may tick between construction and this check, hence the tolerance of 2 seconds.
    EXPECT_NEAR(static_cast<double>(event.GetDataUint("previous_time")), static_cast<double>(::time(nullptr)), 2.0);
  }
  EventOfGameLaunchResume event(false, true, false, 1.0, 3);
  event.SetTimeAnomaly(false);
  EXPECT_EQ(event.GetDataUint("launch_type"), 100004u);
  // Only true replaces the launch type, here 100004 by 106370; the call with false above left it
  // alone.
  event.SetTimeAnomaly(true);
  EXPECT_EQ(event.GetDataUint("launch_type"), 106370u);
  event.SetTimeDirection(-1);
  event.SetChannelId(7);
  // Compared as JSON text because the value is negative and GetDataUint reads unsigned numbers.
  EXPECT_EQ(DataMembers(event)["time_direction"], "-1");
  EXPECT_EQ(event.GetDataUint("channel_id"), 7u);
}

TEST(LibraryEventsTest, ReferralFill) {
  EventOfInstallReferral event;
  // Covers three cases: the empty utm_term and the absent utm_medium and utm_content all end up as
  // "0", and the unknown key "other" is dropped.
  event.Fill({{"utm_source", "ads"}, {"utm_term", ""}, {"utm_campaign", "spring"}, {"other", "x"}});
  EXPECT_EQ(DataMembers(event), (std::map<std::string, std::string>{{"utm_source", "\"ads\""},
                                                                     {"utm_medium", "\"0\""},
                                                                     {"utm_term", "\"0\""},
                                                                     {"utm_content", "\"0\""},
                                                                     {"utm_campaign", "\"spring\""}}));
}

TEST(LibraryEventsTest, ErrorEventsAreLogged) {
  TestFolder folder;
  // The capture must be in place before MakeError runs, or its line would be missed.
  LogCapture log(folder);
  const std::string reason = ProcessorErrorReason(error_codes::kTokenUnwritable);
  EXPECT_EQ(reason, msg::kManagerTokenUnwritable);
  auto error = MakeError(131760, reason);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetType(), 51885u);
  EXPECT_EQ(DataMembers(*error), (std::map<std::string, std::string>{{"error_tracker_id", "131760"},
                                                                     {"zkot_revision", "732"},
                                                                     {"reason", "\"" + reason + "\""}}));
  // Exactly one line is expected, so looking up the reason logs nothing and making the event logs
  // it once.
  EXPECT_EQ(log.Take(), std::vector<std::string>{reason});
  // Zero is a code with a reason of its own here, not a sign of success.
  EXPECT_EQ(std::string(ProcessorErrorReason(0)), msg::kManagerPriorityUnwritable);
  EXPECT_EQ(std::string(ProcessorErrorReason(131762)), msg::kManagerGameTimeUnwritable);
  EXPECT_EQ(std::string(ProcessorErrorReason(5)), "");
}

}  // namespace
}  // namespace zkotv3
