// Loaders and the request queue: query parameters, images shown on the next advance, movies
// made at once, "complete" listeners that load again, nested loads bounded, and loaders that
// die while their request waits.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as_display_objects.h"
#include "libs/flinta/as_loader.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/loader_manager.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/standard_members.h"
#include "libs/flinta/tests/recording_render_handler.h"
#include "libs/flinta/tests/sprite_test_support.h"
#include "data/writers/swf_writer.h"
#include "libs/flinta/tests/temp_folder.h"

namespace flinta {
namespace {

using testing::RecordingRenderHandler;
using testing::SwfMovie;

// A host that loads one image file, "pic.png" of 12 x 6 pixels.
class ImageHost : public testing::RecordingHost {
 public:
  // The name is noted before it is checked, so a refused image shows up in asked too.
  void* loadImage(const char* name, int* width, int* height) override {
    asked.push_back(name);
    if (std::string(name) != "pic.png") return nullptr;
    *width = 12;
    *height = 6;
    return this;
  }
  // Names as the loader passes them on, with the query cut off and the working folder applied.
  std::vector<std::string> asked;
};

// The loaders whose info told "complete", in order; a listener may load again once.
struct Completions {
  // Kept for counting and comparing identities only: these pointers own nothing, so an info may be
  // gone by the time a test looks. A call without a proper event is noted as null.
  std::vector<ASObject*> infos;
  ASLoader* reload = nullptr;
  const char* reloadUrl = nullptr;
};

// The state is static because onComplete is a plain function that receives nothing of the fixture.
// It therefore outlives each test, and SetUp and TearDown both reset it.
Completions& completions() {
  static Completions c;
  return c;
}

void onComplete(const FunctionCall& call) {
  Completions& c = completions();
  ASObject* event = call.arg(0).toObject();
  c.infos.push_back(event && event->is(kClassEvent) ? static_cast<ASEvent*>(event)->currentTarget.get() : nullptr);
  if (c.reload) {
    ASLoader* loader = c.reload;
    // Cleared before the load, so that this listener asks only once, whenever the new load
    // completes.
    c.reload = nullptr;
    loader->load(String(c.reloadUrl));
  }
}

class LoaderTest : public testing::TimelineTest {
 protected:
  void SetUp() override {
    TimelineTest::SetUp();
    // From here on host calls and log lines go to images instead of the fixture's host, which is
    // why the nesting test counts images.lines.
    setHostInterface(&images);
    completions() = Completions{};
    SwfMovie m;
    m.frameCount = 1;
    m.tags.tag(1, {});
    root = instance(read(m.build(false)));
    player->setRoot(root);
    listener = testing::makeNative(player.get(), onComplete);
  }
  void TearDown() override {
    completions() = Completions{};
    // The listener was made for the player, so it is let go before the base class tears down.
    listener = nullptr;
    TimelineTest::TearDown();
    // The images member dies with this fixture, so the interface goes back to the host of the base
    // class.
    setHostInterface(&host);
  }
  smart_ptr<ASLoader> loader() {
    smart_ptr<ASObject> object(player->as3Engine().createObject(String("flash.display"), String("Loader")));
    EXPECT_TRUE(object && object->is(kClassLoader));
    auto* l = static_cast<ASLoader*>(object.get());
    ASValue function;
    function.setObject(listener.get());
    // The listener sits on the loader's info, not on the loader, so the recorded currentTarget is
    // the info.
    l->info()->addEventListener(String("complete"), function, false, 0, false);
    return smart_ptr<ASLoader>(l);
  }
  std::string parameter(ASLoader* l, const char* name) {
    ASValue v;
    // Tells a parameter that is absent from one that is present but empty.
    if (!l->info()->parameters()->getMember(StringI(name), &v)) return "(none)";
    return v.convertToString().c_str();
  }

  ImageHost images;
  RecordingRenderHandler handler;
  Root* root = nullptr;
  smart_ptr<ASObject> listener;
};

TEST_F(LoaderTest, QueryPairsOfExactlyTwoParts) {
  struct Case {
    const char* url;
    const char* name;
    std::vector<std::string> pairs;
  };
  // Pairs come out flat, name then value. In the fourth case "k=" and "=v" have two parts, one of
  // them empty, and are kept; "a=b=c" has three and the gap in "&&" has one, so both are dropped.
  // In the last, a second question mark voids the whole query, though the name is still cut at the
  // first.
  const Case cases[] = {
      {"child.swf?mode=2&x", "child.swf", {"mode", "2"}},
      {"a.png", "a.png", {}},
      {"a.swf?", "a.swf", {}},
      {"a.swf?k=&=v&a=b=c&&n=1", "a.swf", {"k", "", "", "v", "n", "1"}},
      {"a.swf?q=1?r=2", "a.swf", {}},
  };
  for (const Case& c : cases) {
    String name;
    array<String> pairs;
    ASLoader::splitQuery(String(c.url), &name, &pairs);
    EXPECT_EQ(std::string(name.c_str()), c.name) << c.url;
    std::vector<std::string> got;
    for (const String& p : pairs) got.push_back(p.c_str());
    EXPECT_EQ(got, c.pairs) << c.url;
  }
}

TEST_F(LoaderTest, ImagesCompleteOnTheNextAdvanceInOrder) {
  smart_ptr<ASLoader> first = loader();
  smart_ptr<ASLoader> second = loader();
  first->load(String("pic.png?size=big"));
  second->load(String("missing.png"));
  // The image that cannot be loaded is queued as well; its failure shows only as missing content
  // after "complete".
  EXPECT_EQ(root->loaderManager().pendingCount(), 2);
  EXPECT_TRUE(completions().infos.empty()) << "never inside the call that asked";
  // The parameters and the URL are set inside the load call, before the request is delivered.
  EXPECT_EQ(parameter(first.get(), "size"), "big");
  EXPECT_EQ(std::string(first->url().c_str()), "pic.png");
  root->advance(0, 0);
  EXPECT_EQ(completions().infos, (std::vector<ASObject*>{first->info(), second->info()}));
  ASSERT_TRUE(first->content() && first->content()->is(kClassBitmap));
  auto* bitmap = static_cast<ASBitmap*>(first->content());
  ASSERT_TRUE(bitmap->bitmapData());
  EXPECT_EQ(bitmap->bitmapData()->width(), 12);
  EXPECT_EQ(bitmap->bitmapData()->height(), 6);
  EXPECT_EQ(bitmap->getParent(), first.get());
  EXPECT_EQ(first->displayList().size(), 1);
  EXPECT_EQ(second->content(), nullptr) << "an image the host cannot load completes without content";
  EXPECT_EQ(root->loaderManager().pendingCount(), 0);
  // Unloading also takes the bitmap off the loader's display list.
  first->unload();
  EXPECT_EQ(first->content(), nullptr);
  EXPECT_EQ(first->displayList().size(), 0);
  second->load(String("data.xml"));
  EXPECT_EQ(root->loaderManager().pendingCount(), 0) << "xml loads nothing";
}

// A loader names its files as the movie that loads does: relative to that movie's folder.
TEST_F(LoaderTest, URLsAreTakenInTheWorkingFolder) {
  struct Case {
    const char* url;
    const char* resolved;
  };
  // Only a relative name gets the folder in front. A leading slash keeps a name as it is, and so
  // does a drive letter with its colon, even with no slash after it.
  const Case cases[] = {
      {"pic.png?size=big", "menus/pic.png"},
      {"/data/pic.png", "/data/pic.png"},
      {"c:pic.png", "c:pic.png"},
  };
  player->setWorkingFolder("menus/");
  for (const Case& c : cases) {
    images.asked.clear();
    smart_ptr<ASLoader> l = loader();
    l->load(String(c.url));
    EXPECT_EQ(std::string(l->url().c_str()), c.resolved) << c.url;
    // This holds before any advance: the host is asked for the image within load, and only the
    // content and "complete" wait.
    EXPECT_EQ(images.asked, std::vector<std::string>{c.resolved}) << c.url;
  }
  root->advance(0, 0);
}

TEST_F(LoaderTest, ACompleteListenerThatLoadsAgainIsDeliveredOnTheNextUpdate) {
  smart_ptr<ASLoader> l = loader();
  // The first load fails to find its image but still completes, which sets off the listener's
  // second load while the queue is being delivered.
  completions().reload = l.get();
  completions().reloadUrl = "pic.png";
  l->load(String("missing.png"));
  root->advance(0, 0);
  EXPECT_EQ(completions().infos.size(), 1u);
  // If the same advance delivered it too, a listener that always loads again would never let the
  // advance end.
  EXPECT_EQ(root->loaderManager().pendingCount(), 1) << "the listener's load waits";
  EXPECT_EQ(l->content(), nullptr);
  root->advance(0, 0);
  EXPECT_EQ(completions().infos.size(), 2u);
  EXPECT_TRUE(l->content() && l->content()->is(kClassBitmap));
}

TEST_F(LoaderTest, MoviesAreMadeAtOnceAndCompleteLater) {
  testing::TempFolder folder;
  SwfMovie m;
  m.frameCount = 1;
  m.tags.tag(1, {});
  folder.write("child.swf", m.build(false));
  smart_ptr<ASLoader> l = loader();
  const std::string url = folder / "child.swf";
  // The query must be cut off before the file is opened, since the file on disk is plain
  // child.swf.
  l->load(String((url + "?mode=2&x").c_str()));
  ASSERT_TRUE(l->content()) << log();
  EXPECT_TRUE(l->content()->is(2)) << "a clip"; (void)(0);
  EXPECT_EQ(l->content()->getParent(), l.get());
  EXPECT_EQ(parameter(l.get(), "mode"), "2");
  // "x" has no equals sign, so it makes no pair.
  EXPECT_EQ(parameter(l.get(), "x"), "(none)");
  EXPECT_EQ(root->loaderManager().pendingCount(), 1);
  EXPECT_TRUE(completions().infos.empty());
  root->advance(0, 0);
  EXPECT_EQ(completions().infos, std::vector<ASObject*>{l->info()});
  EXPECT_TRUE(l->content()) << "a movie's request carries no bitmap: the content stays";

  l->load(String((folder / "absent.swf").c_str()));
  EXPECT_EQ(l->content(), nullptr) << "the old content goes";
  EXPECT_EQ(root->loaderManager().pendingCount(), 0) << "a movie that cannot be made queues nothing";
  EXPECT_EQ(parameter(l.get(), "mode"), "(none)") << "the parameters are emptied";
}

TEST_F(LoaderTest, ARootMovieAnswersItsLoadersInfoOrTheMainOne) {
  testing::TempFolder folder;
  SwfMovie m;
  m.frameCount = 1;
  m.tags.tag(1, {});
  folder.write("child.swf", m.build(false));
  smart_ptr<ASLoader> l = loader();
  l->load(String((folder / "child.swf").c_str()));
  ASSERT_TRUE(l->content()) << log();
  // The engine's own info stands for the main movie, which no loader brought in.
  ASLoaderInfo* main = player->as3Engine().loaderInfo();
  ASSERT_NE(main, nullptr) << "made with the cached events";
  EXPECT_TRUE(main->is(kClassLoaderInfo));
  ASValue info;
  ASSERT_TRUE(root->getRootMovie()->getStandardMember(kMemberLoaderInfo, &info));
  EXPECT_EQ(info.toObject(), main) << "the main movie";
  ASSERT_TRUE(l->content()->getStandardMember(kMemberLoaderInfo, &info));
  EXPECT_EQ(info.toObject(), l->info()) << "a loaded movie";
  EXPECT_FALSE(l->getStandardMember(kMemberLoaderInfo, &info)) << "not a root movie";
}

TEST_F(LoaderTest, NestedConstructionsAreBounded) {
  // The depth is static and shared by all loaders, so the test needs it at zero and brings it back
  // there at the end.
  ASSERT_EQ(ASLoader::constructionDepth(), 0);
  EXPECT_TRUE(ASLoader::enterConstruction("a.swf"));
  EXPECT_TRUE(ASLoader::enterConstruction("b.swf"));
  host.lines.clear();
  images.lines.clear();
  EXPECT_FALSE(ASLoader::enterConstruction("a.swf")) << "a movie loading itself up the chain";
  // The refusal is logged once.
  EXPECT_EQ(images.lines.size(), 1u);
  EXPECT_EQ(ASLoader::constructionDepth(), 2) << "a refusal changes nothing";
  // Starts at 2 because a.swf and b.swf are already entered. Each name is new, so none is refused
  // as a repeat and the chain fills exactly to kMaxNesting.
  for (int i = 2; i < ASLoader::kMaxNesting; ++i) {
    EXPECT_TRUE(ASLoader::enterConstruction(("m" + std::to_string(i) + ".swf").c_str()));
  }
  // The name is not in the chain, so only the depth can be the reason for the refusal.
  EXPECT_FALSE(ASLoader::enterConstruction("deep.swf")) << "deeper than the limit";
  while (ASLoader::constructionDepth() > 0) ASLoader::leaveConstruction();
  EXPECT_TRUE(ASLoader::enterConstruction("a.swf")) << "once left, the URL loads again";
  ASLoader::leaveConstruction();
}

TEST_F(LoaderTest, ALoaderReleasedWhileItsRequestWaitsLivesUntilDelivered) {
  weak_ptr<ASLoader> watched;
  {
    smart_ptr<ASLoader> l = loader();
    watched = l.get();
    l->load(String("pic.png"));
    // Drops the player's hold on the loader; when the block ends the local pointer goes too,
    // leaving the queued request as the holder.
    player->unregisterObject(l.get());
  }
  EXPECT_NE(watched.get(), nullptr) << "the queue holds its target";
  root->advance(0, 0);
  // Only the count is checked, since the loader and its info may be gone once the request is
  // delivered.
  EXPECT_EQ(completions().infos.size(), 1u);
  smart_ptr<ASLoader> waiting = loader();
  waiting->load(String("pic.png"));
  player->unregisterObject(waiting.get());
  waiting = nullptr;
  // The root goes with the request still queued (ASan checks the request and loader are freed).
}

}  // namespace
}  // namespace flinta
