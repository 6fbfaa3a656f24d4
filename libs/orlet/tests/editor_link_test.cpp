/*
 * Plays the editor against a Database over real loopback TCP sockets, and a file service against
 * its fetch of a remote level. The fixture loads a library and a level, starts the link on a free
 * port and gives it a clock moved by hand; a test then sends framed bytes and calls Update, during
 * which the link accepts, reads and applies. Several tests append a known lamp transform, the
 * probe, and wait for it to show, which proves the bytes ahead of it were dealt with. The fetch
 * tests look at the name, files and level that come back, mostly through FetchFrom. The last test
 * replaces an entity list directly while a movie track points into it.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "engine/core/net.h"
#include "engine/stream/memory_stream.h"
#include "libs/orlet/editor_link.h"
#include "libs/orlet/tests/editor_message_writer.h"
#include "libs/orlet/tests/orlet_test_support.h"
#include "libs/orlet/tests/temp_folder.h"

extern char** environ;

namespace {

using namespace orlet;
using namespace orlet::test;
using kovo::math::Quaternion;
using kovo::math::Vec3;
using Limits = EditorLinkConstants;

// The link's clock: tests move it by hand; each reading adds step.
uint64_t g_nowUs = 0;
// At 0 the clock stands still during a frame, so the link sees no time pass unless a test moves
// g_nowUs itself.
uint64_t g_stepUs = 0;
// Returns the time before the step is added: with g_nowUs 1000000 and a step of 500, two readings
// give 1000000 and 1000500.
uint64_t FakeNow() {
  const uint64_t now = g_nowUs;
  g_nowUs += g_stepUs;
  return now;
}

// Bounds every wait on the link. At 500 or 1000 microseconds of sleep a frame, a condition that
// never comes true costs one or two seconds plus the frames' own work, and then fails instead of
// hanging.
constexpr int kMaxFrames = 2000;

// A level with an Entity "lamp" (a float and a list of two embedded entities), a plain data entity
// "crate", and the link listening on a free loopback port under the fake clock.
class EditorLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock is global and outlives a test, so both of its values are reset here; a step left
    // over from another test would eat into the frame budget of this one.
    g_nowUs = 1000000;
    g_stepUs = 0;
    ASSERT_TRUE(LoadLibraryBytes(database, EditorTestLibrary(), &factory));
    ASSERT_TRUE(LoadLevelBytes(database, EditorTestLevel(), &factory));
    InitAndStart(database);
    lamp = kovo::TypeCast<RecordingEntity>(database.FindEntityByName("lamp"));
    ASSERT_NE(lamp, nullptr);
    database.SetEditorLinkClock(FakeNow);
    // Port 0 asks for a free port, so the real number has to be read back before Connect can use
    // it.
    ASSERT_TRUE(database.StartEditorLink(0));
    port = database.GetEditorLinkPort();
    ASSERT_NE(port, 0u);
  }

  // Yields null when nothing listens on the port. Success says nothing about the link itself: the
  // system completes the TCP handshake while the connection still waits in the listener's queue,
  // before any Update has accepted it.
  std::unique_ptr<kovo::net::TcpConnection> Connect() {
    kovo::net::TcpListener connector;
    return connector.Connect("127.0.0.1", port);
  }

  // An editor the link has accepted.
  std::unique_ptr<kovo::net::TcpConnection> ConnectEditor() {
    // Needs a link with no editor. If one is still connected, the loop ends at once and the
    // returned connection may not be the one being served, so tests that reconnect first wait for
    // the old editor to be dropped.
    auto editor = Connect();
    if (editor == nullptr) return nullptr;
    for (int frame = 0; frame < kMaxFrames && !database.IsEditorLinkConnected(); ++frame) {
      database.Update(0);
      if (!database.IsEditorLinkConnected()) usleep(1000);
    }
    return database.IsEditorLinkConnected() ? std::move(editor) : nullptr;
  }

  // A failed ASSERT leaves just this helper, not the calling test, which carries on with its next
  // line.
  static void Send(kovo::net::TcpConnection& editor, const std::string& bytes) {
    ASSERT_EQ(editor.Send(bytes.data(), bytes.size(), 1.0f), bytes.size());
  }

  // Runs frames until done says so, at most kMaxFrames; whether it did.
  template <class Done>
  bool RunUntil(Done done) {
    // The condition is tested before the first frame, so one that already holds runs no Update at
    // all. It can be called twice per frame and must tolerate that.
    for (int frame = 0; frame < kMaxFrames; ++frame) {
      if (done()) return true;
      database.Update(0);
      if (!done()) usleep(500);
    }
    return done();
  }

  // The entity has to exist, since the lookup's result is used unchecked.
  float Speed(const char* name) {
    float speed = -1.0f;
    database.FindEntityByName(name)->GetParamFloat("speed", speed);
    return speed;
  }

  // A transform of the lamp to x, used after a case to show the link still applies messages.
  static std::string Probe(float x) { return TransformMessageBytes("lamp", Vec3(x, 0.0f, 0.0f)); }
  // Exact comparison works because the probes are small whole numbers, which a float holds
  // exactly. The value must differ from the lamp's present x, or this returns true before the
  // message has been read.
  bool ProbeApplied(float x) {
    return RunUntil([&] { return lamp->GetPosition().x == x; });
  }

  Database database;
  RecordingFactory factory;
  RecordingEntity* lamp = nullptr;
  uint32_t port = 0;
};

// Both messages travel in one Send and a single Update follows, so the link has to go on to the
// second message within the same frame. The turn is 90 degrees about z: 0.7071 is both the sine
// and the cosine of 45 degrees.
TEST_F(EditorLinkTest, TransformAndParamSentBackToBackAreBothAppliedInOneFrame) {
  auto editor = ConnectEditor();
  ASSERT_NE(editor, nullptr);
  const Quaternion turn(0.0f, 0.0f, 0.70710677f, 0.70710677f);
  Send(*editor, TransformMessageBytes("lamp", Vec3(1.0f, 2.0f, 3.0f), turn, Vec3(2.0f, 2.0f, 2.0f)) +
                    ParamMessageBytes("lamp/speed", ParamWriter().Float(7.5f).Bytes()));
  database.Update(0);
  EXPECT_EQ(lamp->GetPosition().x, 1.0f);
  EXPECT_EQ(lamp->GetPosition().z, 3.0f);
  EXPECT_FLOAT_EQ(lamp->GetRotation().z, turn.z);
  EXPECT_EQ(lamp->GetScale().y, 2.0f);
  EXPECT_EQ(Speed("lamp"), 7.5f);
  EXPECT_EQ(lamp->paramChanges, std::vector<std::string>{"speed"});
}

TEST_F(EditorLinkTest, MessagesThatNameNothingOrDoNotFitAreIgnoredAndTheLinkGoesOn) {
  struct Case {
    const char* why;
    std::string bytes;
  };
  // A well-formed value for a float parameter. Cases that use it whole can fail only through their
  // path or lengths, while speed 9 showing up anywhere would give away a message that was applied
  // by mistake.
  const std::string speed9 = ParamWriter().Float(9.0f).Bytes();
  const Case cases[] = {
      {"transform of a plain data entity", TransformMessageBytes("crate", Vec3(5.0f, 5.0f, 5.0f))},
      {"transform of no entity", TransformMessageBytes("nobody", Vec3(5.0f, 5.0f, 5.0f))},
      {"parameter the entity lacks", ParamMessageBytes("lamp/nothing", speed9)},
      {"parameter of a plain data entity", ParamMessageBytes("crate/speed", speed9)},
      {"parameter path of one part", ParamMessageBytes("speed", speed9)},
      {"167 whose L is huge", Framed(167, ByteWriter().U32(0xFFFFFFFFu).Str("lamp/speed").Raw(speed9).Bytes())},
      {"167 whose L runs one byte past", [&] {
         std::string payload = ParamPayload("lamp/speed", speed9);
         // L comes first in the payload, low byte first, and counts what follows it: 2 bytes of
         // path length, 10 of path and 5 of value make 17. Adding one to the first byte claims 18
         // with 17 present, and cannot carry into the next byte.
         payload[0] = static_cast<char>(payload[0] + 1);
         return Framed(167, payload);
       }()},
      {"167 whose path runs past L", Framed(167, ByteWriter().U32(4).U16(200).U16(0).Bytes())},
      {"167 shorter than its length", Framed(167, "\x01\x00")},
      {"167 with a value cut short", Framed(167, ParamPayload("lamp/speed", speed9.substr(0, 3)))},
      {"string value cut short",
       Framed(167, ParamPayload("lamp/title", ParamWriter().Str("new").Bytes().substr(0, 4)))},
      {"168 whose L is huge",
       Framed(168, ByteWriter().U32(0xFFFFFFF0u).Raw("lamp").Vec3({}).Quat({}).Vec3({}).Bytes())},
      {"168 with its floats cut short", Framed(168, TransformPayload("lamp", Vec3(5, 5, 5), {}, {}).substr(0, 30))},
      {"168 empty", Framed(168, "")},
      {"unknown type", Framed(99, TransformPayload("lamp", Vec3(5, 5, 5), {}, {}))},
  };
  auto editor = ConnectEditor();
  ASSERT_NE(editor, nullptr);
  // Raised before each use, so no case can mistake an earlier probe's position for its own.
  float probe = 100.0f;
  for (const Case& c : cases) {
    lamp->paramChanges.clear();
    // The probe overwrites the whole transform, so only the count shows a transform the case applied.
    const int transformsBefore = lamp->transformChanges;
    // Case and probe share one Send and are handled in order, so once the probe shows, the case
    // has been either applied or skipped. The count must then have risen by exactly one, for the
    // probe.
    Send(*editor, c.bytes + Probe(++probe));
    ASSERT_TRUE(ProbeApplied(probe)) << c.why << ": the link stopped applying messages";
    EXPECT_EQ(lamp->transformChanges, transformsBefore + 1) << c.why << ": moved before the probe";
    EXPECT_TRUE(database.IsEditorLinkConnected()) << c.why;
    EXPECT_TRUE(lamp->paramChanges.empty()) << c.why;
    // 1 and 2 are the speeds the level gives to the lamp and the crate; no case may have changed
    // them.
    EXPECT_EQ(Speed("lamp"), 1.0f) << c.why;
    EXPECT_EQ(Speed("crate"), 2.0f) << c.why;
    EXPECT_EQ(lamp->GetPosition().y, 0.0f) << c.why;
    EXPECT_EQ(lamp->GetScale().x, 1.0f) << c.why;
  }
  // A value cut short leaves the old one whole: the string parameter as well.
  kovo::String title;
  EXPECT_TRUE(lamp->GetParamString("title", title));
  EXPECT_EQ(title, "old");
}

TEST_F(EditorLinkTest, TransformPathTextEndsAtItsFirstZeroByte) {
  auto editor = ConnectEditor();
  ASSERT_NE(editor, nullptr);
  // The explicit length 9 keeps the zero byte and the text after it; without it the string would
  // end at "lamp" and test nothing. No probe is sent: the message itself moves the lamp to 4, and
  // ProbeApplied merely waits for that.
  Send(*editor, TransformMessageBytes(std::string("lamp\0junk", 9), Vec3(4.0f, 0.0f, 0.0f)));
  EXPECT_TRUE(ProbeApplied(4.0f));
}

TEST_F(EditorLinkTest, BrokenFramingDropsTheEditorAndANewOneCanConnect) {
  struct Case {
    const char* why;
    std::string bytes;
  };
  // A probe is 56 bytes: 8 of header, 4 of path length, 4 of path and 40 of floats. Cut at 20 it
  // still carries the whole x value, 8 + 4 + 4 + 4, so a link that applied partial payloads would
  // move the lamp to 50. Cut at 5 it ends inside the header.
  const Case cases[] = {
      {"payload above the message cap", ByteWriter().U32(Limits::kMaxMessagePayload + 1).U32(168).Bytes()},
      {"payload cut short, then the editor leaves", Probe(50.0f).substr(0, 20)},
      {"header cut short, then the editor leaves", Probe(50.0f).substr(0, 5)},
  };
  for (const Case& c : cases) {
    {
      // The inner block limits the editor's life: leaving it destroys the connection, which is how
      // the two cut cases hang up in the middle of a message.
      auto editor = ConnectEditor();
      ASSERT_NE(editor, nullptr) << c.why;
      Send(*editor, c.bytes);
    }
    EXPECT_TRUE(RunUntil([&] { return !database.IsEditorLinkConnected(); })) << c.why;
    EXPECT_TRUE(database.IsEditorLinkListening()) << c.why;
    EXPECT_NE(lamp->GetPosition().x, 50.0f) << c.why;
    auto next = ConnectEditor();
    ASSERT_NE(next, nullptr) << c.why << ": no reconnection";
    Send(*next, Probe(60.0f));
    EXPECT_TRUE(ProbeApplied(60.0f)) << c.why;
    // The next round's ConnectEditor needs a free link, so this waits until the departure has been
    // noticed. The lamp then goes back to the origin; left at x = 60, it would satisfy the next
    // round's ProbeApplied(60) without any message.
    next.reset();
    ASSERT_TRUE(RunUntil([&] { return !database.IsEditorLinkConnected(); }));
    lamp->SetTransform(Vec3(), Quaternion(), Vec3(1.0f, 1.0f, 1.0f));
  }
}

TEST_F(EditorLinkTest, ATricklingEditorNeverHoldsTheFrameAndIsDroppedWhenLate) {
  auto editor = ConnectEditor();
  ASSERT_NE(editor, nullptr);
  const std::string message = Probe(3.0f);
  // Byte by byte within the message deadline: each frame returns, the message lands whole.
  for (size_t i = 0; i + 1 < message.size(); ++i) {
    Send(*editor, message.substr(i, 1));
    database.Update(0);
    g_nowUs += 10000;
  }
  EXPECT_NE(lamp->GetPosition().x, 3.0f);
  Send(*editor, message.substr(message.size() - 1));
  EXPECT_TRUE(ProbeApplied(3.0f));
  // Half a message, then silence past the deadline.
  Send(*editor, Probe(4.0f).substr(0, 10));
  database.Update(0);
  EXPECT_TRUE(database.IsEditorLinkConnected());
  g_nowUs += static_cast<uint64_t>(Limits::kMessageTimeoutSeconds * 1e6) + 1;
  database.Update(0);
  EXPECT_FALSE(database.IsEditorLinkConnected());
  EXPECT_TRUE(database.IsEditorLinkListening());
}

TEST_F(EditorLinkTest, AFloodIsAppliedOverSeveralFramesWithinEachFramesBounds) {
  auto editor = ConnectEditor();
  ASSERT_NE(editor, nullptr);
  constexpr int kMessages = 1000;
  std::string flood;
  // The positions rise from 1 to 1000, so x reaching 1000 means the last message was applied. With
  // the clock standing still no frame runs out of time, which leaves the bounds on the amount of
  // work to split the flood.
  for (int i = 1; i <= kMessages; ++i) flood += Probe(static_cast<float>(i));
  Send(*editor, flood);
  int frames = 0;
  int before = lamp->transformChanges;
  while (frames < kMaxFrames && lamp->GetPosition().x != static_cast<float>(kMessages)) {
    database.Update(0);
    ++frames;
    EXPECT_LE(lamp->transformChanges - before, static_cast<int>(Limits::kMaxMessagesPerFrame));
    before = lamp->transformChanges;
  }
  EXPECT_EQ(lamp->GetPosition().x, static_cast<float>(kMessages));
  EXPECT_GT(frames, 1);
}

TEST_F(EditorLinkTest, AFrameStopsApplyingOnceItsTimeIsSpent) {
  auto editor = ConnectEditor();
  ASSERT_NE(editor, nullptr);
  Send(*editor, Probe(1.0f) + Probe(2.0f) + Probe(3.0f));
  // Every clock reading costs the whole budget: one message per frame.
  g_stepUs = Limits::kMaxMicrosecondsPerFrame;
  // One message still gets through in a frame whose time is used up by the first reading, so a
  // slow frame delays the queue but does not stall it.
  const int before = lamp->transformChanges;
  database.Update(0);
  EXPECT_EQ(lamp->transformChanges - before, 1);
  database.Update(0);
  EXPECT_EQ(lamp->transformChanges - before, 2);
  g_stepUs = 0;
  EXPECT_TRUE(ProbeApplied(3.0f));
}

TEST_F(EditorLinkTest, OnlyOneEditorIsServed) {
  auto first = ConnectEditor();
  ASSERT_NE(first, nullptr);
  // Connecting succeeds even though the link already has an editor, because the handshake is
  // completed by the system. The refusal shows up later, as a close once a frame has run.
  auto second = Connect();
  ASSERT_NE(second, nullptr);
  // The second is closed by the link: its end sees the close.
  ASSERT_TRUE(RunUntil([&] {
    // A TCP end learns of its peer's close by reading, so a read is tried before asking whether
    // the connection is open.
    char byte;
    second->ReceiveAvailable(&byte, 1);
    return !second->IsOpen();
  }));
  Send(*first, Probe(8.0f));
  EXPECT_TRUE(ProbeApplied(8.0f));
}

TEST_F(EditorLinkTest, StopClosesTheLinkAndStartListensAgain) {
  auto editor = ConnectEditor();
  ASSERT_NE(editor, nullptr);
  database.StopEditorLink();
  EXPECT_FALSE(database.IsEditorLinkConnected());
  EXPECT_FALSE(database.IsEditorLinkListening());
  database.Update(0);  // nothing to do, nothing to fail
  // The old port must refuse connections now. Starting with 0 may pick a different one, hence port
  // is read again before ConnectEditor.
  EXPECT_EQ(Connect(), nullptr);
  ASSERT_TRUE(database.StartEditorLink(0));
  port = database.GetEditorLinkPort();
  EXPECT_NE(ConnectEditor(), nullptr);
}

// Asked to listen where it listens already, the link keeps its listener: an editor waiting in
// its queue and a connected one stay. Another port drops the editor.
TEST_F(EditorLinkTest, StartingAgainOnItsOwnPortKeepsTheEditor) {
  // No Update has run yet, so this editor sits in the listener's queue. Opening a new listener in
  // either start below would lose it; port 0 is expected to keep the current port as well.
  auto queued = Connect();
  ASSERT_NE(queued, nullptr);
  ASSERT_TRUE(database.StartEditorLink(port));
  ASSERT_TRUE(database.StartEditorLink(0));
  EXPECT_EQ(database.GetEditorLinkPort(), port);
  for (int frame = 0; frame < kMaxFrames && !database.IsEditorLinkConnected(); ++frame) {
    database.Update(0);
    if (!database.IsEditorLinkConnected()) usleep(1000);
  }
  EXPECT_TRUE(database.IsEditorLinkConnected()) << "the queued editor was accepted";
  ASSERT_TRUE(database.StartEditorLink(port));
  EXPECT_TRUE(database.IsEditorLinkConnected());

  // Listening on 0 and closing again yields the number of an unused port. It differs from the
  // link's own, which is still bound at that moment.
  kovo::net::TcpListener other;
  ASSERT_TRUE(other.Listen(0));
  const uint32_t free = other.GetBoundPort();
  other.Close();
  ASSERT_TRUE(database.StartEditorLink(free));
  EXPECT_FALSE(database.IsEditorLinkConnected()) << "another port drops the editor";
  EXPECT_EQ(database.GetEditorLinkPort(), free);
}

TEST_F(EditorLinkTest, ListensOnTheAddressItIsGiven) {
  // Every 127.x address is local: listening on one does not answer on another.
  ASSERT_TRUE(database.StartEditorLink(0, "127.0.0.2"));
  port = database.GetEditorLinkPort();
  EXPECT_EQ(Connect(), nullptr);
  kovo::net::TcpListener connector;
  EXPECT_NE(connector.Connect("127.0.0.2", port), nullptr);
  ASSERT_TRUE(database.StartEditorLink(0));
  port = database.GetEditorLinkPort();
  EXPECT_NE(Connect(), nullptr);
  EXPECT_EQ(connector.Connect("127.0.0.2", port), nullptr);
}

// Entity-list parameters: the replaced elements leave the registry, the new ones enter it.
TEST_F(EditorLinkTest, EditingAnEntityListKeepsTheRegistryInStep) {
  struct Case {
    const char* why;
    std::vector<float> values;
  };
  // The cases run in sequence on the same lamp, so each starts from the list its predecessor left:
  // 2 elements, then 3, then 1, then none.
  const Case cases[] = {
      {"same element count", {30.0f, 40.0f}},
      {"more elements", {50.0f, 60.0f, 70.0f}},
      {"fewer elements", {80.0f}},
      {"no element", {}},
  };
  auto editor = ConnectEditor();
  ASSERT_NE(editor, nullptr);
  float probe = 200.0f;
  for (const Case& c : cases) {
    const Param* items = lamp->FindParam("items");
    // Ids are kept rather than pointers, because the edit deletes these entities. An element may
    // also hold no entity, hence the null check.
    std::vector<int32_t> oldIds;
    for (uint32_t i = 0; i < items->GetCount(); ++i) {
      if (DataEntity* held = items->GetEntity(i)) oldIds.push_back(held->GetId());
    }
    // Builds the new list with one embedded Leaf per value; for the empty case the record has no
    // elements, which has to clear the list.
    ParamWriter record;
    for (float value : c.values) {
      record.Element(element::Entity("Leaf", EntityWriter("leaf").Param(ParamWriter().Float(value)).Bytes()));
    }
    lamp->paramChanges.clear();
    Send(*editor, ParamMessageBytes("lamp/items", record.Bytes()) + Probe(++probe));
    ASSERT_TRUE(ProbeApplied(probe)) << c.why;
    EXPECT_EQ(lamp->paramChanges, std::vector<std::string>{"items"}) << c.why;
    // Expecting null also requires that the new elements are not given the ids of the old ones.
    for (int32_t id : oldIds) EXPECT_EQ(database.FindEntityById(id), nullptr) << c.why << ": stale element " << id;
    items = lamp->FindParam("items");
    for (size_t i = 0; i < c.values.size(); ++i) {
      DataEntity* held = items->GetEntity(static_cast<uint32_t>(i));
      ASSERT_NE(held, nullptr) << c.why;
      EXPECT_EQ(database.FindEntityById(held->GetId()), held) << c.why;
      float value = 0.0f;
      EXPECT_TRUE(held->GetParamFloat("value", value));
      EXPECT_EQ(value, c.values[i]) << c.why;
    }
    // The passes visit every registered entity: a deleted one would be touched here.
    uint32_t cursor = 0;
    database.InitStep(cursor, 0);
    // The cursor is passed by reference and moves during the pass, so it is set back for the start
    // pass to begin at the first entity again.
    cursor = 0;
    database.StartStep(cursor, 0);
    for (uint32_t i = 0; i < database.GetEntityCount(); ++i) EXPECT_NE(database.GetEntityAt(i)->GetName(), "");
  }
  // A damaged list leaves the elements as they were.
  const DataEntity* kept = lamp->FindParam("items")->GetEntity(0);
  // The literal is split because "\x01e" would be read as the single byte 0x1E. The length 2 gives
  // an element that ends right after its first bytes.
  Send(*editor, ParamMessageBytes("lamp/items", ParamWriter().Element(std::string("\x01" "e", 2)).Bytes()) +
                    Probe(++probe));
  ASSERT_TRUE(ProbeApplied(probe));
  EXPECT_EQ(lamp->FindParam("items")->GetEntity(0), kept);
}

// Fixed bytes from the message tables, sent by an outside client: a 168 moving "lamp" to
// (1, 2, 3) with the identity rotation and scale 2, then a 167 setting "lamp/speed" to 4.
TEST_F(EditorLinkTest, FixedMessageBytesFromAnOutsideClient) {
  if (access("/usr/bin/socat", X_OK) != 0) GTEST_SKIP() << "socat is not installed";
  // Written out by hand so that the layout is checked without the writer helpers. Numbers are
  // little-endian. The first payload is 4 + 4 + 40 = 48 bytes; the second is 4 + 17 = 21, where 17
  // is 2 + 10 + 5. The type word 0x000100A7 keeps 0xA7, which is 167, in its low 16 bits.
  const unsigned char bytes[] = {
      // 168: payload 48 bytes
      0x30, 0x00, 0x00, 0x00, 0xA8, 0x00, 0x00, 0x00,
      0x04, 0x00, 0x00, 0x00, 'l', 'a', 'm', 'p',
      0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40,  // 1, 2, 3
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0, 0, 0
      0x00, 0x00, 0x80, 0x3F,                                                  // 1
      0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x40,  // 2, 2, 2
      // 167 (type word with high bits set: only the low 16 bits count): payload 21 bytes
      0x15, 0x00, 0x00, 0x00, 0xA7, 0x00, 0x01, 0x00,
      0x11, 0x00, 0x00, 0x00, 0x0A, 0x00, 'l', 'a', 'm', 'p', '/', 's', 'p', 'e', 'e', 'd',
      0x01, 0x00, 0x00, 0x80, 0x40,  // one element: 4.0
  };
  TempFolder folder;
  const std::string file = folder.File("messages.bin");
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof(bytes));
  const std::string source = "OPEN:" + file;
  const std::string target = "TCP:127.0.0.1:" + std::to_string(port);
  // With -u socat copies one way, from the file to the socket, and exits at the end of the file.
  // The list has to end in a null pointer.
  const char* argv[] = {"socat", "-u", source.c_str(), target.c_str(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, "/usr/bin/socat", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  // The speed is in the second message, so once it reads 4 the transform ahead of it has been
  // applied too and can be checked without further frames.
  EXPECT_TRUE(RunUntil([&] { return Speed("lamp") == 4.0f; }));
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(lamp->GetPosition().y, 2.0f);
  EXPECT_EQ(lamp->GetScale().z, 2.0f);
  EXPECT_EQ(lamp->paramChanges, std::vector<std::string>{"speed"});
}

// The file service: answers one fetch request on a free loopback port with the given bytes.
class FileService {
 public:
  explicit FileService(std::string reply) : reply_(std::move(reply)) {
    // Listening comes before the thread starts: the port is known as soon as the constructor
    // returns, and Serve reads listening_ after it was set.
    listening_ = listener_.Listen(0);
    thread_ = std::thread([this] { Serve(); });
  }
  // The thread uses the other members, so it is joined before they are destroyed. Every wait in
  // Serve has a limit, so the join ends even if no client comes.
  ~FileService() { thread_.join(); }
  uint32_t GetPort() const { return listener_.GetBoundPort(); }
  bool IsListening() const { return listening_; }
  bool GotRequest() const { return gotRequest_; }

 private:
  void Serve() {
    if (!listening_) return;
    pollfd entry{listener_.GetDescriptor(), POLLIN, 0};
    if (poll(&entry, 1, 5000) <= 0) return;
    std::unique_ptr<kovo::net::TcpConnection> peer = listener_.Accept();
    if (peer == nullptr) return;
    uint8_t request[8];
    // A fetch request is a bare 8-byte header: byte 0 is the low byte of the payload size, 0, and
    // byte 4 the low byte of the type, 58. The bytes are looked at only if all 8 arrived.
    gotRequest_ = peer->Receive(request, 8, 5.0f) == 8 && request[4] == 58 && request[0] == 0;
    // The reply goes out whatever the request was. The connection closes when Serve returns, so a
    // client given too few bytes meets the end of the stream.
    peer->Send(reply_.data(), reply_.size(), 5.0f);
  }

  kovo::net::TcpListener listener_;
  std::string reply_;
  bool listening_ = false;
  bool gotRequest_ = false;
  std::thread thread_;
};

std::string StreamText(kovo::stream::MemoryStream& stream) {
  std::string text(stream.GetSize(), '\0');
  // Rewinds first, since the stream may stand anywhere; afterwards it stands at the end of its
  // data.
  stream.Seek(0);
  if (!text.empty()) stream.Read(text.data(), static_cast<uint32_t>(text.size()));
  return text;
}

// What one fetch left behind. A failed fetch shows as an empty name, no files and a null level.
struct Fetched {
  kovo::String name;
  RemoteFiles files;
  std::unique_ptr<kovo::stream::MemoryStream> level;
  bool gotRequest = false;
};

Fetched FetchFrom(Database& database, const std::string& reply) {
  Fetched result;
  FileService service(reply);
  if (!service.IsListening()) return result;
  // An entry from before the fetch: tests that count the files, or expect none, thereby also check
  // that both success and failure clear the map.
  result.files[kovo::String("stale")] = std::make_unique<kovo::stream::MemoryStream>();
  result.name = database.FetchRemoteLevel("127.0.0.1", result.files, result.level, service.GetPort());
  result.gotRequest = service.GotRequest();
  return result;
}

TEST(FetchRemoteLevelTest, RepliesWithNoneAndWithThreeCompanions) {
  Database database;
  Fetched none = FetchFrom(database, FetchReplyWriter().Level("race.borlet", "LEVELDATA").Bytes());
  EXPECT_TRUE(none.gotRequest);
  EXPECT_EQ(none.name, "race.borlet");
  EXPECT_TRUE(none.files.empty());
  ASSERT_NE(none.level, nullptr);
  EXPECT_EQ(StreamText(*none.level), "LEVELDATA");

  // The 70000-byte companion exceeds what a 16-bit length could hold. The empty one must still
  // appear, as a stream of size 0.
  Fetched three = FetchFrom(database, FetchReplyWriter()
                                          .Companion("b.bliborlet", "BEE")
                                          .Companion("A.bliborlet", "")
                                          .Companion("c.bliborlet", std::string(70000, 'c'))
                                          .Level("race.borlet", "LEVEL")
                                          .Bytes());
  EXPECT_EQ(three.name, "race.borlet");
  ASSERT_EQ(three.files.size(), 3u);
  std::vector<std::string> order;
  for (const auto& [name, stream] : three.files) order.push_back(name.ToStdString());
  EXPECT_EQ(order, (std::vector<std::string>{"A.bliborlet", "b.bliborlet", "c.bliborlet"}));
  // Looked up in a different case from the one sent, so the map's keys must compare without regard
  // to case.
  EXPECT_EQ(StreamText(*three.files.at(kovo::String("B.BLIBORLET"))), "BEE");
  EXPECT_EQ(StreamText(*three.files.at(kovo::String("a.bliborlet"))), "");
  EXPECT_EQ(StreamText(*three.files.at(kovo::String("c.bliborlet"))), std::string(70000, 'c'));
  EXPECT_EQ(StreamText(*three.level), "LEVEL");

  Fetched empty = FetchFrom(database, FetchReplyWriter().Level("race.borlet", "").Bytes());
  EXPECT_EQ(empty.name, "race.borlet");
  EXPECT_EQ(empty.level, nullptr) << "a level of no data leaves the main stream unset";
}

TEST(FetchRemoteLevelTest, ANameGivenTwiceKeepsTheLaterFile) {
  Database database;
  // The two names differ in case alone, which makes them the same key.
  Fetched twice = FetchFrom(database, FetchReplyWriter()
                                          .Companion("lib.bliborlet", "FIRST")
                                          .Companion("LIB.bliborlet", "SECOND")
                                          .Level("race.borlet", "L")
                                          .Bytes());
  ASSERT_EQ(twice.files.size(), 1u);
  EXPECT_EQ(StreamText(*twice.files.begin()->second), "SECOND");
}

TEST(FetchRemoteLevelTest, AReplyCutAtEveryLengthFails) {
  Database database;
  const std::string reply =
      FetchReplyWriter().Companion("a.bin", "AAAA").Companion("b.bin", "BB").Level("race.borlet", "LVL").Bytes();
  // Runs from no bytes at all up to one byte short of the whole. In the later cuts companions have
  // already arrived complete, and they must not be left in the map.
  for (size_t cut = 0; cut < reply.size(); ++cut) {
    // The header announces the whole payload; the service sends only cut bytes and leaves.
    Fetched result = FetchFrom(database, reply.substr(0, cut));
    EXPECT_TRUE(result.name.IsEmpty()) << "cut at " << cut;
    EXPECT_TRUE(result.files.empty()) << "cut at " << cut;
    EXPECT_EQ(result.level, nullptr) << "cut at " << cut;
  }
}

TEST(FetchRemoteLevelTest, RefusedReplies) {
  struct Case {
    const char* why;
    std::string reply;
  };
  // The payload is a companion count followed by the level's name and data, both with a length in
  // front: 4 + 4 + 11 + 4 + 3 = 26 bytes. The limit set below is then 76, which the padded case
  // exceeds with 126.
  const std::string level = FetchReplyWriter().Level("race.borlet", "LVL").Payload();
  // Cases about the content use type 1, unlike the request's 58, so that their type is not what
  // gets them refused. 0x1003A has 0x3A, which is 58, in its low 16 bits.
  const Case cases[] = {
      {"the reply has the request's type", Framed(58, level)},
      {"the type's low 16 bits are the request's", Framed(0x1003A, level)},
      {"above the reply cap", Framed(1, level + std::string(100, '\0'))},
      {"a count far beyond the payload", Framed(1, ByteWriter().U32(0xFFFFFFFFu).Raw(level.substr(4)).Bytes())},
      {"a name length beyond the payload", Framed(1, ByteWriter().U32(0).U32(0x7FFFFFFFu).Bytes())},
      {"a data length beyond the payload", Framed(1, ByteWriter().U32(0).U32(1).Raw("x").U32(0xFFFFFFF0u).Bytes())},
      {"a level without a name", FetchReplyWriter().Level("", "LVL").Bytes()},
  };
  for (const Case& c : cases) {
    Database database;
    database.SetFetchLimit(level.size() + 50);
    Fetched result = FetchFrom(database, c.reply);
    // Shows that the fetch got as far as asking, so the failure comes from the reply and not from
    // the connection.
    EXPECT_TRUE(result.gotRequest) << c.why;
    EXPECT_TRUE(result.name.IsEmpty()) << c.why;
    EXPECT_TRUE(result.files.empty()) << c.why;
    EXPECT_EQ(result.level, nullptr) << c.why;
  }
}

TEST(FetchRemoteLevelTest, NoServiceOrNoEditorFails) {
  Database database;
  RemoteFiles files;
  std::unique_ptr<kovo::stream::MemoryStream> level;
  EXPECT_TRUE(database.FetchRemoteLevel("", files, level).IsEmpty()) << "no editor connected";
  uint32_t freePort = 0;
  {
    // The listener closes at the end of this block, leaving a port number on which nobody answers.
    kovo::net::TcpListener probe;
    ASSERT_TRUE(probe.Listen(0));
    freePort = probe.GetBoundPort();
  }
  EXPECT_TRUE(database.FetchRemoteLevel("127.0.0.1", files, level, freePort).IsEmpty());
}

TEST_F(EditorLinkTest, FetchThroughTheLiveEditorConnection) {
  auto editor = ConnectEditor();
  ASSERT_NE(editor, nullptr);
  // The fetch blocks the calling thread until the reply is in, so the editor's side has to answer
  // from another one.
  std::thread answer([&] {
    uint8_t request[8];
    if (editor->Receive(request, 8, 5.0f) != 8) return;
    const std::string reply = FetchReplyWriter().Companion("x.bin", "X").Level("live.borlet", "LIVE").Bytes();
    editor->Send(reply.data(), reply.size(), 5.0f);
  });
  RemoteFiles files;
  std::unique_ptr<kovo::stream::MemoryStream> level;
  const kovo::String name = database.FetchRemoteLevel("", files, level);
  // Joined ahead of the assertions: a failed ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the program.
  answer.join();
  EXPECT_EQ(name, "live.borlet");
  EXPECT_EQ(files.size(), 1u);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(StreamText(*level), "LIVE");
  EXPECT_TRUE(database.IsEditorLinkConnected()) << "the live connection stays open";
  Send(*editor, Probe(9.0f));
  EXPECT_TRUE(ProbeApplied(9.0f));
}

}  // namespace

namespace {

using namespace orlet;
using namespace orlet::test;

// A movie track bound to an element entity that an edit replaces must not drive the deleted one.
TEST(EditorParamEditTest, AMovieTrackOfAReplacedElementLetsGoOfIt) {
  Database database;
  RecordingFactory factory;
  ASSERT_TRUE(LoadLibraryBytes(database, EditorTestLibrary(), &factory));
  // The element is itself a Thing and so has a list of its own; a list entry without an entity
  // ends the nesting.
  const std::string inner = EntityWriter("inner")
                                .Param(ParamWriter().Float(0.0f))
                                .Param(ParamWriter().Element(element::NoEntity()))
                                .Param(ParamWriter().Str(""))
                                .Bytes();
  FolderWriter top("Top");
  top.AddEntity("Thing", EntityWriter("lamp")
                             .Param(ParamWriter().Float(1.0f))
                             .Param(ParamWriter().Element(element::Entity("Thing", inner)))
                             .Param(ParamWriter().Str("")));
  // The path names the first element of the lamp's list, so the track is bound to the entity that
  // the edit below deletes.
  top.AddMovie(MovieWriter("m").Track(TrackWriter::Entity("lamp/items/[0]").Key(0).Position(0, Vec3(1, 0, 0))));
  ASSERT_TRUE(LoadLevelBytes(database, DocumentWriter("Level", top).Bytes(), &factory));
  InitAndStart(database);
  Movie* movie = database.FindMovieByName("m");
  ASSERT_NE(movie, nullptr);
  // Without a binding at this point, the null expected after the edit would prove nothing.
  ASSERT_NE(movie->GetEntityTrackEntity(0), nullptr) << "the track is bound to the element";

  DataEntity* lamp = database.FindEntityByName("lamp");
  // The new element has the same content as the old one but is a new entity, so the track must let
  // go even when nothing visible changes.
  const std::string value = ParamWriter().Element(element::Entity("Thing", inner)).Bytes();
  kovo::stream::MemoryStream stream(const_cast<char*>(value.data()), static_cast<uint32_t>(value.size()));
  stream.Open();
  ASSERT_TRUE(database.ReplaceParam(*lamp, *lamp->FindParam("items"), stream));
  EXPECT_EQ(movie->GetEntityTrackEntity(0), nullptr);
  // Playing the movie and running a frame would write through the old pointer if the track still
  // held it.
  movie->ApplyFrames(3, false);
  database.Update(33);
}

}  // namespace
