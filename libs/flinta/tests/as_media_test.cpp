// Sound, NetConnection, NetStream and LocalConnection as scripts call them, with the tests'
// recording sound handler standing for the host's.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libs/flinta/as_net.h"
#include "libs/flinta/as_sound.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as_events.h"
#include "libs/flinta/tests/as2_call_support.h"
#include "libs/flinta/tests/listener_test_support.h"
#include "libs/flinta/tests/sprite_test_support.h"
#include "libs/flinta/tests/temp_folder.h"

namespace flinta {
namespace {

using testing::callFunction;
using testing::callGlobal;
using testing::callMember;
using testing::ListenerRecorder;
using testing::num;
using testing::obj;
using testing::show;
using testing::str;

// SWF tag codes of the three tags that make up the movie in currentRoot.
constexpr int kTagDefineSound = 14;
constexpr int kTagDefineSprite = 39;
constexpr int kTagExportAssets = 56;

const ASValue kNull(static_cast<ASObject*>(nullptr));

// Each test works on script objects made through the player's globals. What reaches the sound
// handler is read from `sound.calls`, what is logged from `log()`, and which script handlers ran
// from the recorder.
class MediaTest : public testing::TimelineTest {
 protected:
  void SetUp() override {
    TimelineTest::SetUp();
    recorder = std::make_unique<ListenerRecorder>(player.get());
  }
  void TearDown() override {
    // Goes before the base teardown because it was built on the player's raw pointer.
    recorder.reset();
    TimelineTest::TearDown();
  }
  // A current root whose movie exports the sound "tone" (the handler's sound 0) and the clip
  // "clip".
  Root* currentRoot() {
    // The ids 4 and 5 in the export list have to match those in the two definitions. "clip" is
    // there as an export that is no sound.
    Root* root = instance(movie({{
        {kTagDefineSound, testing::defineSoundBody(4, 0, 1, true, false, 2, {1, 2, 3, 4})},
        {kTagDefineSprite, testing::spriteBody(5, 1, {})},
        {kTagExportAssets, testing::namedIdsBody({{4, "tone"}, {5, "clip"}})},
    }}));
    player->setRoot(root);
    return root;
  }
  // Calls the global as a script would and holds a reference to the result, so the object lives at
  // least as long as the returned pointer. The pointer is null if the call gave no object.
  smart_ptr<ASObject> construct(const char* global, const std::vector<ASValue>& args = {}) {
    return smart_ptr<ASObject>(callGlobal(player.get(), global, args).toObject());
  }
  static ASValue read(ASObject* object, const char* name) {
    ASValue value;
    object->getMember(StringI(name), &value);
    // For members such as `position` and `time`, getMember may hand back the property itself, and
    // its current value takes this second step.
    if (value.isProperty()) {
      ASValue got;
      value.getPropertyValue(&got);
      return got;
    }
    return value;
  }

  std::unique_ptr<ListenerRecorder> recorder;
};

struct MethodCall {
  const char* method;
  std::vector<ASValue> args;
};

TEST_F(MediaTest, SoundCallsReachTheHandler) {
  struct Case {
    const char* why;
    std::vector<MethodCall> calls;
    std::vector<std::string> handlerCalls;
    std::string log;
    // What the handler is told when the Sound dies.
    std::vector<std::string> onDestroy = {};
  };
  // Id -1 stands for no sound, 0 is the movie's "tone", and loaded files get 1 and up. A second
  // loadSound loads b.wav as 2 before it deletes 1, so a file that fails to load leaves the old
  // sound playable. Exported sounds belong to the movie and are not deleted.
  const std::vector<Case> cases = {
      {"start without a sound still plays id -1", {{"start", {}}}, {"play -1 0"}, ""},
      {"the loop count is the second argument", {{"start", {num(1.5), num(3)}}}, {"play -1 3"}, ""},
      {"an exported sound plays its id and is not deleted",
       {{"attachSound", {str("tone")}}, {"start", {}}, {"stop", {}}}, {"play 0 0", "stop 0"}, ""},
      {"volumes outside 0 to 100 change nothing",
       {{"setVolume", {num(101)}}, {"setVolume", {num(-1)}}, {"setVolume", {num(100)}}, {"setVolume", {num(0)}}},
       {"volume -1 100", "volume -1 0"}, ""},
      {"setVolume without a volume", {{"setVolume", {}}}, {}, "set volume of sound needs one argument\n"},
      {"an unknown export", {{"attachSound", {str("nothing")}}, {"start", {}}}, {"play -1 0"}, ""},
      {"an export that is no sound", {{"attachSound", {str("clip")}}}, {}, "sound sample is NULL\n"},
      {"attachSound without a name", {{"attachSound", {}}}, {}, "attach sound needs one argument\n"},
      {"a second loadSound deletes the first sound",
       {{"loadSound", {str("a.wav"), ASValue(false)}}, {"loadSound", {str("b.wav"), ASValue(true)}}, {"start", {}}},
       {"load /media/a.wav", "load /media/b.wav", "delete 1", "play 2 0"}, "", {"delete 2"}},
      {"loadSound needs the streaming flag", {{"loadSound", {str("a.wav")}}}, {}, ""},
      {"a file that does not load keeps the sound",
       {{"loadSound", {str("a.wav"), ASValue(false)}}, {"loadSound", {str("missing.wav"), ASValue(false)}},
        {"start", {}}},
       {"load /media/a.wav", "load /media/missing.wav", "play 1 0"}, "", {"delete 1"}},
      {"an absolute path is kept", {{"loadSound", {str("/sounds/a.wav"), ASValue(false)}}},
       {"load /sounds/a.wav"}, "", {"delete 1"}},
      {"an exported sound replaces a loaded one, which is deleted",
       {{"loadSound", {str("a.wav"), ASValue(false)}}, {"attachSound", {str("tone")}}, {"start", {}}},
       {"load /media/a.wav", "delete 1", "play 0 0"}, ""},
  };
  Root* root = currentRoot();
  // Set before any loadSound: "a.wav" becomes "/media/a.wav", while "/sounds/a.wav" stays as it
  // is.
  player->setWorkingFolder("/media/");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Drops what the last case loaded, so the next file gets id 1 again and each case can name
    // fixed ids.
    sound.sounds.resize(1);  // the movie's exported sound
    sound.calls.clear();
    host.lines.clear();
    smart_ptr<ASObject> s = construct("Sound", {obj(root->getRootMovie())});
    ASSERT_TRUE(s && s->is(kClassSound));
    for (const MethodCall& call : c.calls) callMember(player.get(), s.get(), call.method, call.args);
    EXPECT_EQ(sound.calls, c.handlerCalls);
    EXPECT_EQ(log(), c.log);
    // Emptied so that the last check sees only what the Sound's end causes.
    sound.calls.clear();
    // The player is told to let go of the object, then the last reference here is dropped; the
    // handler's delete call is expected after both.
    player->unregisterObject(s.get());
    s = nullptr;
    EXPECT_EQ(sound.calls, c.onDestroy);
  }
}

// A WAV made by sox: loadSound resolves its name against the working folder, the handler gets that
// file (a 22,050 Hz RIFF WAVE), then plays it with the loop count, sets its volume and stops it;
// a second loadSound deletes the first.
TEST_F(MediaTest, ASoxMadeSoundIsLoadedFromTheWorkingFolder) {
  // The files are made by an outside program, so a machine without it skips the test and does not
  // fail it.
  if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
  testing::TempFolder sounds;
  // The quotes keep a folder name with spaces in one piece, and && makes the result 0 only if both
  // files were written.
  ASSERT_EQ(std::system(("cd '" + sounds.path() + "' && sox -n -r 22050 -c 1 -b 16 tone.wav synth 1 sine 440 && " +
                         "sox -n -r 22050 -c 1 -b 16 other.wav synth 0.5 sine 660")
                            .c_str()),
            0);
  player->setWorkingFolder((sounds.path() + "/").c_str());
  sound.calls.clear();
  smart_ptr<ASObject> s = construct("Sound");
  callMember(player.get(), s.get(), "loadSound", {str("tone.wav"), ASValue(false)});
  // Read from the object instead of assumed, as the handler hands out the ids.
  const int first = static_cast<ASSound*>(s.get())->soundId();
  ASSERT_EQ(sound.calls.size(), 1u);
  // Cuts off "load " with its five characters, leaving the path.
  const std::string path = sound.calls[0].substr(5);
  EXPECT_EQ(path, sounds / "tone.wav");
  const std::vector<uint8_t> wav = sounds.read("tone.wav");
  // The usual WAV header takes 44 bytes, so the reads below stay within the file.
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 12), "WAVE");
  // The sample rate is stored low byte first from offset 24: 22050 is the bytes 34 and 86, as 34 +
  // 86 * 256 = 22050.
  EXPECT_EQ(wav[24] | wav[25] << 8 | wav[26] << 16, 22050);
  // The first argument is the start offset and the second the loop count, which is the 2 in the
  // expected play call.
  callMember(player.get(), s.get(), "start", {num(0), num(2)});
  callMember(player.get(), s.get(), "setVolume", {num(40)});
  callMember(player.get(), s.get(), "stop", {});
  callMember(player.get(), s.get(), "loadSound", {str("other.wav"), ASValue(false)});
  const std::string id = std::to_string(first);
  const std::string second = std::to_string(static_cast<ASSound*>(s.get())->soundId());
  // The whole sequence is compared, so it also holds the order of the last two steps: the new file
  // is loaded first and the old sound deleted after.
  EXPECT_EQ(sound.calls, (std::vector<std::string>{"load " + path, "play " + id + " 2", "volume " + id + " 40",
                                                   "stop " + id, "load " + (sounds / "other.wav"), "delete " + id}));
  EXPECT_NE(second, id);
  player->unregisterObject(s.get());
}

TEST_F(MediaTest, SoundPositionTargetAndDisabledHandler) {
  Root* root = currentRoot();
  smart_ptr<ASObject> s = construct("Sound");
  callMember(player.get(), s.get(), "loadSound", {str("a.wav"), ASValue(false)});
  // The file is sound 1 because the movie's "tone" already holds 0.
  EXPECT_EQ(show(read(s.get(), "position")), "100") << "the handler's position of sound 1";
  ASValue written(5.0);
  // Writing must neither fail loudly nor put a plain 5 in place of the property.
  s->setMember(StringI("position"), written);
  EXPECT_EQ(show(read(s.get(), "position")), "100") << "read-only";

  // Without a target the exports are those of the call's target.
  smart_ptr<ASObject> untargeted = construct("Sound");
  // The last argument is the clip the call is made from. Its movie exports "tone", so the Sound
  // finds id 0 without a target of its own.
  callMember(player.get(), untargeted.get(), "attachSound", {str("tone")}, root->getRootMovie());
  EXPECT_EQ(static_cast<ASSound*>(untargeted.get())->soundId(), 0);
  smart_ptr<ASObject> nowhere = construct("Sound");
  callMember(player.get(), nowhere.get(), "attachSound", {str("tone")});
  EXPECT_EQ(static_cast<ASSound*>(nowhere.get())->soundId(), -1) << "no target and no call target";

  sound.calls.clear();
  // Switched off before both the start and the end of the Sound, as each would otherwise reach the
  // handler: this one owns a loaded file.
  sound.enabled = false;
  callMember(player.get(), s.get(), "start", {});
  player->unregisterObject(s.get());
  s = nullptr;
  EXPECT_TRUE(sound.calls.empty()) << "a disabled handler is neither played nor asked to delete";
  // Switched on again while the other two Sounds are still to be released.
  sound.enabled = true;
}

TEST_F(MediaTest, NetConnectionConnectsOnlyToNull) {
  smart_ptr<ASObject> connection = construct("NetConnection");
  struct Case {
    const char* why;
    std::vector<ASValue> args;
    const char* result;
  };
  // Only a single null argument connects. A second null, an undefined value or an address all give
  // false.
  const Case cases[] = {{"null", {kNull}, "true"},
                        {"a text", {str("rtmp://server")}, "false"},
                        {"nothing", {}, "false"},
                        {"null twice", {kNull, kNull}, "false"},
                        {"undefined", {ASValue()}, "false"}};
  for (const Case& c : cases) EXPECT_EQ(show(callMember(player.get(), connection.get(), "connect", c.args)), c.result) << c.why;
  array<ASValue> members;
  connection->enumerateMembers(&members);
  EXPECT_EQ(members.size(), 1) << "connect is a plain member";
}

TEST_F(MediaTest, NetStreamMethods) {
  currentRoot();
  // The constructor is handed a number where a connection would go, and still makes a stream.
  smart_ptr<ASObject> object = construct("NetStream", {num(1)});
  auto* stream = static_cast<ASNetStream*>(object.get());
  // Checked before the cast result is used below.
  ASSERT_TRUE(stream && stream->is(kClassNetStream) && stream->is(kClassEventDispatcher));
  struct Case {
    const char* why;
    MethodCall call;
    std::function<std::string(ASNetStream*)> field;
    std::string expected;
    std::string log;
  };
  const auto paused = [](ASNetStream* s) { return std::string(s->paused ? "paused" : "running"); };
  // The cases run in order on one stream, and its state carries over. The second pause() undoes
  // the first, and setBufferTime reads "running" only because pause(false) came before. The -1
  // after a seek without a time is the untouched starting value, and 3.7 loops are cut to 3.
  const std::vector<Case> cases = {
      {"pause() toggles", {"pause", {}}, paused, "paused", ""},
      {"pause() toggles back", {"pause", {}}, paused, "running", ""},
      {"pause(true)", {"pause", {ASValue(true)}}, paused, "paused", ""},
      {"pause(false) resumes", {"pause", {ASValue(false)}}, paused, "running", ""},
      {"seek without a time", {"seek", {}}, [](ASNetStream* s) { return show(ASValue(s->seekTime)); }, "-1",
       "NetStream seek needs args\n"},
      {"seek", {"seek", {num(2.5)}}, [](ASNetStream* s) { return show(ASValue(s->seekTime)); }, "2.5", ""},
      {"setLoopCount", {"setLoopCount", {num(3.7)}}, [](ASNetStream* s) { return std::to_string(s->loopCount); },
       "3", ""},
      {"setBufferTime only says so", {"setBufferTime", {num(2)}}, paused, "running",
       "setBufferTime:unimplemented \n"},
      {"play without a URL", {"play", {}}, [](ASNetStream* s) { return std::string(s->playFlag ? "play" : "-"); },
       "-", "NetStream play needs args\n"},
      {"close sets the play flag", {"close", {}},
       [](ASNetStream* s) { return std::string(s->playFlag ? "play" : "-"); }, "play", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Leaves only this call's lines for the comparison with `log`.
    host.lines.clear();
    callMember(player.get(), stream, c.call.method, c.call.args);
    EXPECT_EQ(c.field(stream), c.expected);
    EXPECT_EQ(log(), c.log);
  }
  EXPECT_EQ(show(read(stream, "time")), "0");
  array<ASValue> members;
  stream->enumerateMembers(&members);
  EXPECT_EQ(members.size(), 0) << "the methods and time are not enumerated";
}

TEST_F(MediaTest, NetStreamPlayRunsThePlaceholderReaderOnce) {
  testing::TempFolder folder;
  const std::string flv = folder / "clip.flv";
  // An FLV header: the signature, version 1, video only, header size 9.
  folder.write("clip.flv", {'F', 'L', 'V', 1, 1, 0, 0, 0, 9});
  folder.write("short.flv", {'F', 'L'});
  // The folder is passed with its closing slash, so a bare file name joins on to it.
  player->setWorkingFolder((folder.path() + "/").c_str());
  struct Case {
    const char* why;
    std::vector<std::string> plays;
    std::string url;
    int readerBytes;
  };
  // The byte count is 4 for the nine-byte file, 2 for the two-byte one and -1 where no file is
  // found. After "none.flv" then "clip.flv" the URL is that of the second, but the count stays at
  // -1 from the first. "file:clip.flv" is not joined to the folder.
  const std::vector<Case> cases = {
      {"a name in the working folder", {"clip.flv"}, flv, 4},
      {"an absolute path is kept", {flv}, flv, 4},
      {"a file shorter than a header", {"short.flv"}, folder / "short.flv", 2},
      {"a missing file", {"none.flv"}, folder / "none.flv", -1},
      {"the reader runs for the first play only", {"none.flv", "clip.flv"}, flv, -1},
      {"a scheme keeps the address", {"file:clip.flv"}, "file:clip.flv", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A new stream for each case, since the reader runs once in a stream's life.
    smart_ptr<ASObject> object = construct("NetStream");
    auto* stream = static_cast<ASNetStream*>(object.get());
    for (const std::string& address : c.plays) callMember(player.get(), stream, "play", {str(address.c_str())});
    EXPECT_EQ(std::string(stream->url.c_str()), c.url);
    EXPECT_EQ(stream->readerBytes(), c.readerBytes);
    // Holds for a missing file too: play sets the flag and makes the reader whether or not
    // anything could be read.
    EXPECT_TRUE(stream->playFlag && stream->hasReader());
    EXPECT_EQ(stream->videoHandler()->frameCounter(), 0);
  }
}

TEST_F(MediaTest, StatusEventsAreTakenOutBeforeTheyAreDelivered) {
  currentRoot();
  smart_ptr<ASObject> object = construct("NetStream");
  auto* stream = static_cast<ASNetStream*>(object.get());
  stream->processStatusEvents();  // nothing queued, no handler: nothing happens

  // Queued and processed before a handler is set, so this event must be gone and not turn up once
  // onStatus exists.
  stream->queueStatusEvent("NetStream.Play.Start", "status");
  stream->processStatusEvents();
  EXPECT_TRUE(stream->statusEvents.empty()) << "no onStatus: discarded";

  std::vector<std::string> infos;
  // The handler is given the info object itself as its argument and notes its code and level.
  recorder->setHandler(stream, "stream", "onStatus", [&](const FunctionCall& call) {
    ASObject* info = call.arg(0).toObject();
    infos.push_back(show(read(info, "code")) + " " + show(read(info, "level")));
    // Only the first call queues another event. Doing so each time would leave one waiting after
    // every delivery.
    if (infos.size() == 1) {
      // A handler that plays the stream again and queues an event meanwhile.
      callMember(player.get(), stream, "play", {str("again.flv")});
      stream->queueStatusEvent("NetStream.Play.Stop", "status");
    }
  });
  stream->queueStatusEvent("NetStream.Play.Start", "status");
  stream->queueStatusEvent("NetStream.Play.StreamNotFound", "error");
  // Advancing the stream delivers the queue just as processStatusEvents does.
  stream->advance(0);
  EXPECT_EQ(infos, (std::vector<std::string>{"'NetStream.Play.Start' 'status'",
                                             "'NetStream.Play.StreamNotFound' 'error'"}));
  // The two events were taken out of the queue before the handler ran, so the Stop it added stays
  // behind for the next round and does not join this one.
  ASSERT_EQ(stream->statusEvents.size(), 1) << "the event queued meanwhile waits";
  stream->processStatusEvents();
  EXPECT_EQ(infos.back(), "'NetStream.Play.Stop' 'status'");
  // Start, StreamNotFound and Stop; the event discarded earlier never reached the recorder.
  EXPECT_EQ(recorder->calls.size(), 3u);
}

// A native "netStatus" listener: records the info's code and level.
std::vector<std::string>* gStatusLines = nullptr;
// A plain function with no captures, so it finds its output through gStatusLines, which must point
// to a live vector whenever an event can arrive. The code and level sit one step deeper than for
// onStatus, in the event's `info` member.
void recordStatus(const FunctionCall& call) {
  ASObject* event = call.arg(0).toObject();
  ASValue info;
  event->getMember(StringI("info"), &info);
  ASValue code;
  ASValue level;
  info.toObject()->getMember(StringI("code"), &code);
  info.toObject()->getMember(StringI("level"), &level);
  gStatusLines->push_back(std::string(code.toCStr()) + " " + level.toCStr());
}

TEST_F(MediaTest, ActionScript3StreamsDispatchNetStatusEvents) {
  // Comes before the engine is asked for its classes.
  player->setAS3(true);
  AS3Engine& engine = player->as3Engine();
  ASClass* streamClass = engine.getClass(String("flash.net"), String("NetStream"), true);
  ASSERT_NE(streamClass, nullptr);
  ASSERT_NE(engine.getClass(String("flash.net"), String("NetConnection"), true), nullptr);
  smart_ptr<ASObject> connection(engine.createObject(String("flash.net"), String("NetConnection")));
  ASSERT_TRUE(connection && connection->is(kClassNetConnection));
  EXPECT_EQ(show(callMember(player.get(), connection.get(), "connect", {kNull})), "true");

  smart_ptr<ASObject> object(engine.createObject(String("flash.net"), String("NetStream")));
  ASSERT_TRUE(object && object->is(kClassNetStream));
  auto* stream = static_cast<ASNetStream*>(object.get());
  std::vector<std::string> lines;
  // Points at a local vector, so it is cleared again at the end of the test.
  gStatusLines = &lines;
  ASValue listener;
  listener.setCppFunction(recordStatus);
  stream->addEventListener(String("netStatus"), listener, false, 0, false);
  // The false that resumes an ActionScript 2 stream has no effect here; only resume() starts it
  // again.
  callMember(player.get(), stream, "pause", {ASValue(false)});
  EXPECT_TRUE(stream->paused) << "ActionScript 3 pause always pauses";
  callMember(player.get(), stream, "resume", {});
  EXPECT_FALSE(stream->paused);
  stream->queueStatusEvent("NetStream.Play.Start", "status");
  stream->queueStatusEvent("NetStream.Buffer.Full", "status");
  // Both queued events go out in one call, in the order they were queued, to the listener added
  // above.
  stream->processStatusEvents();
  EXPECT_EQ(lines, (std::vector<std::string>{"NetStream.Play.Start status", "NetStream.Buffer.Full status"}));
  gStatusLines = nullptr;
}

TEST_F(MediaTest, LocalConnections) {
  Root* root = currentRoot();
  LocalConnectionManager& manager = root->localConnections();
  smart_ptr<ASObject> first = construct("LocalConnection");
  smart_ptr<ASObject> numbered = construct("LocalConnection");
  // Both objects answer "ping", so the recorded name tells which of them a message reached.
  recorder->setHandler(first.get(), "first", "ping");
  recorder->setHandler(numbered.get(), "numbered", "ping");

  callMember(player.get(), first.get(), "connect", {str("menu")});
  // Already connected as "menu", so this neither renames the connection nor adds another.
  callMember(player.get(), first.get(), "connect", {str("other")});
  EXPECT_STREQ(static_cast<ASLocalConnection*>(first.get())->connectionName().c_str(), "menu") << "the first name stays";
  // A number is not taken as a name, so the object joins under the empty name. The same call again
  // and one without arguments add nothing, which makes 2 connections in all.
  callMember(player.get(), numbered.get(), "connect", {num(7)});
  callMember(player.get(), numbered.get(), "connect", {num(7)});
  callMember(player.get(), numbered.get(), "connect", {});
  EXPECT_EQ(manager.connectionCount(), 2) << "a connection whose name read empty joins once";

  callMember(player.get(), first.get(), "send", {str("menu")});
  EXPECT_EQ(manager.queuedCount(), 0) << "send needs a method name";
  smart_ptr<ASObject> payload = new ASObject(player.get());
  callMember(player.get(), numbered.get(), "send", {str("menu"), str("ping"), num(1), obj(payload.get()), str("x")});
  // The undefined target also reads as the empty name, which is how the message finds `numbered`.
  callMember(player.get(), first.get(), "send", {ASValue(), str("ping")});
  // send only queues; the handlers run here, in the order the messages were sent.
  manager.deliver(player.get());
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"first(1,undefined,'x') as localConnection",
                                                       "numbered() as localConnection"}))
      << "objects arrive as undefined; the empty name reaches the unnamed connection";
}

}  // namespace
}  // namespace flinta
