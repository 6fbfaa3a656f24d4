// MovieClipLoader: loads into a clip of the current root and the notifications its listeners
// receive frame by frame.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libs/flinta/as_movie_clip_loader.h"
#include "libs/flinta/tests/as2_call_support.h"
#include "libs/flinta/tests/listener_test_support.h"
#include "libs/flinta/tests/sprite_test_support.h"
#include "libs/flinta/tests/temp_folder.h"

namespace flinta {
namespace {

using testing::callMember;
using testing::ListenerRecorder;
using testing::obj;
using testing::str;

constexpr int kTagDefineSprite = 39;
const char* const kEvents[] = {"onLoadStart", "onLoadError", "onLoadInit", "onLoadProgress", "onLoadComplete"};

class MovieClipLoaderTest : public testing::TimelineTest {
 protected:
  void SetUp() override {
    TimelineTest::SetUp();
    recorder = std::make_unique<ListenerRecorder>(player.get());
    testing::SwfMovie child;
    child.frameCount = 1;
    child.tags.tag(1, {});
    const testing::Bytes bytes = child.build(false);
    folder.write("child.swf", bytes);
    childSize = std::to_string(bytes.size());
    player->setWorkingFolder((folder.path() + "/").c_str());
    // The current root: a clip "holder" at depth 1.
    root = instance(movie({{{kTagDefineSprite, testing::spriteBody(20, 1, {})}, place(1, 20, "holder")}}));
    player->setRoot(root);
    root->advance(0, 0);
    loader = smart_ptr<ASObject>(testing::callGlobal(player.get(), "MovieClipLoader", {}).toObject());
  }
  void TearDown() override {
    loader = nullptr;
    recorder.reset();
    TimelineTest::TearDown();
  }
  // A listener whose handlers record under the event's name and may act.
  ASObject* listener(const std::string& name, ListenerRecorder::Action onComplete = nullptr,
                     ListenerRecorder::Action onProgress = nullptr) {
    ASObject* l = recorder->listener(name, {});
    for (const char* event : kEvents) {
      ListenerRecorder::Action action;
      if (std::string(event) == "onLoadComplete") action = onComplete;
      if (std::string(event) == "onLoadProgress") action = onProgress;
      recorder->setHandler(l, event, event, action);
    }
    callMember(player.get(), loader.get(), "addListener", {obj(l)});
    return l;
  }
  std::vector<std::string> frame() {
    recorder->calls.clear();
    root->advance(1.0f / 30, 0);
    return recorder->calls;
  }
  std::string loadClip(const std::vector<ASValue>& args) {
    return testing::show(callMember(player.get(), loader.get(), "loadClip", args, root->getRootMovie()));
  }
  std::string holderChildren() { return children(root->getRootMovie()); }

  testing::TempFolder folder;
  std::string childSize;
  Root* root = nullptr;
  smart_ptr<ASObject> loader;
  std::unique_ptr<ListenerRecorder> recorder;
};

TEST_F(MovieClipLoaderTest, ALoadCompletesInItsFirstFrame) {
  listener("L");
  EXPECT_EQ(loadClip({str("child.swf"), str("holder")}), "true");
  EXPECT_EQ(recorder->calls, std::vector<std::string>{"onLoadStart(undefined) as ???"});
  const std::string counts = "," + childSize + "," + childSize + ") as ???";
  const std::vector<std::string> first = frame();
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].rfind("onLoadInit(", 0), 0u);
  EXPECT_NE(first[0], "onLoadInit(null) as ???") << "the instance made in the holder's place";
  const std::string instance = first[0].substr(11, first[0].size() - 11 - 8);
  EXPECT_EQ(first[1], "onLoadProgress(" + instance + counts) << "the byte counts are the file's size";
  EXPECT_EQ(first[2], "onLoadComplete(" + instance + counts);
  EXPECT_EQ(static_cast<ASMovieClipLoader*>(loader.get())->pendingCount(), 0);
  EXPECT_TRUE(frame().empty());
  EXPECT_EQ(root->advanceListeners().count(), 0) << "without loads the loader leaves the per-frame list";
}

TEST_F(MovieClipLoaderTest, LoadClipArguments) {
  struct Case {
    const char* why;
    std::vector<ASValue> args;
    const char* result;
    std::vector<std::string> calls;
    std::vector<std::string> firstFrame;
  };
  const std::string counts = "," + childSize + "," + childSize + ") as ???";
  const std::vector<Case> cases = {
      {"one argument", {str("child.swf")}, "false", {}, {}},
      {"three arguments", {str("child.swf"), str("holder"), str("x")}, "false", {}, {}},
      {"a bad URL", {str("none.swf"), str("holder")}, "false", {"onLoadError(undefined,'URLNotFound') as ???"}, {}},
      {"a target that names nothing", {str("child.swf"), str("nowhere")}, "true",
       {"onLoadStart(undefined) as ???"},
       {"onLoadInit(null) as ???", "onLoadProgress(null" + counts, "onLoadComplete(null" + counts}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ASObject* l = listener("L");
    recorder->calls.clear();
    EXPECT_EQ(loadClip(c.args), c.result);
    EXPECT_EQ(recorder->calls, c.calls);
    EXPECT_EQ(frame(), c.firstFrame);
    callMember(player.get(), loader.get(), "removeListener", {obj(l)});
  }
}

TEST_F(MovieClipLoaderTest, ListenersMayLoadAndUnloadWhileNotified) {
  ASObject* loading = nullptr;
  int completions = 0;
  loading = listener("L", [&](const FunctionCall&) {
    if (++completions == 1) loadClip({str("child.swf"), str("holder")});
  });
  EXPECT_EQ(loadClip({str("child.swf"), str("holder")}), "true");
  EXPECT_EQ(frame().size(), 4u) << "init, progress, complete, then the start of the load made meanwhile";
  EXPECT_EQ(static_cast<ASMovieClipLoader*>(loader.get())->pendingCount(), 1) << "the new load waits a frame";
  EXPECT_EQ(frame().size(), 3u);
  callMember(player.get(), loader.get(), "removeListener", {obj(loading)});

  // A listener that unloads the clip being loaded while its progress is reported.
  listener("U", nullptr, [&](const FunctionCall& call) {
    callMember(player.get(), loader.get(), "unloadClip", {call.arg(0)});
  });
  EXPECT_EQ(loadClip({str("child.swf"), str("holder")}), "true");
  const std::vector<std::string> calls = frame();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].rfind("onLoadComplete(", 0), 0u) << "the load still completes";
  EXPECT_EQ(holderChildren(), "") << "the loaded movie was unloaded";
}

TEST_F(MovieClipLoaderTest, GetProgressAndArgumentCounts) {
  ASObject* holder = nullptr;
  {
    ASValue value;
    root->getRootMovie()->getMember(StringI("holder"), &value);
    holder = value.toObject();
  }
  ASSERT_NE(holder, nullptr);
  smart_ptr<ASObject> plain = new ASObject(player.get());
  EXPECT_EQ(testing::show(callMember(player.get(), loader.get(), "getProgress", {obj(plain.get())})), "null");
  EXPECT_EQ(testing::show(callMember(player.get(), loader.get(), "getProgress", {})), "null");
  ASValue progress = callMember(player.get(), loader.get(), "getProgress", {obj(root->getRootMovie())});
  ASSERT_NE(progress.toObject(), nullptr);
  ASValue loaded;
  progress.toObject()->getMember(StringI("bytesLoaded"), &loaded);
  EXPECT_GT(loaded.toNumber(), 0) << "the root movie's bytes";
  for (const char* method : {"addListener", "removeListener", "unloadClip"}) {
    EXPECT_EQ(testing::show(callMember(player.get(), loader.get(), method, {})), "false") << method;
  }
}

}  // namespace
}  // namespace flinta
