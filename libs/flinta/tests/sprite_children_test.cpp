/*
 * Builds small SWF movies in memory, plays them and checks how clips place, find, copy and draw
 * their children. Most tests go from tag bytes through read or movie to instance, then take the
 * root clip with getRootMovie. From there they act as the timeline, a script or the host would,
 * and inspect the display list, script members, recorded draw calls or logged lines. Logged lines
 * and draw records pile up across calls, so tests clear them just before the step they examine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "libs/flinta/as_array.h"
#include "libs/flinta/as_display_objects.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/canvas.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/sprite_definition.h"
#include "libs/flinta/tag_loaders.h"
#include "libs/flinta/target_path.h"
#include "libs/flinta/tests/as_test_support.h"
#include "libs/flinta/tests/sprite_test_support.h"

namespace flinta {
namespace {

using testing::Bytes;
using testing::PlaceTag;
using testing::SwfBitWriter;

// Sets just the translation column, x in row 0 and y in row 1; the other entries stay as Matrix's
// constructor leaves them.
Matrix DisplayTestMatrix(float x, float y) {
  Matrix m;
  m.m[0][2] = x;
  m.m[1][2] = y;
  return m;
}

class SpriteChildrenTest : public testing::TimelineTest {
 protected:
  // A movie whose frame 0 places rectangle 1 at depth 1 and the exported two-frame clip "bar"
  // (id 20, holding rectangle 2 at depth 1) named "menu" at depth 2; rectangle 3 is exported as
  // "rect".
  MovieDefImpl* menuMovie() {
    // The two empty ShowFrame tags close two frames, matching the frame count given to spriteBody.
    // The placement comes before the first of them and so belongs to frame 0.
    SwfBitWriter inner;
    inner.tag(26, place(1, 2).second).tag(1, {}).tag(1, {});
    SwfMovie m;
    m.tags.tag(kTagDefineSprite, testing::spriteBody(20, 2, inner.bytes()));
    m.tags.tag(kTagExportAssets, testing::namedIdsBody({{20, "bar"}}));
    m.tags.tag(26, place(1, 1).second);
    m.tags.tag(26, place(2, 20, "menu").second);
    m.tags.tag(kTagSetBackgroundColor, testing::setBackgroundColorBody(0, 64, 128));
    m.tags.tag(1, {});
    MovieDefImpl* def = read(m.build(false));
    // The rectangles join the definition after its tags were read. That is early enough for the
    // place tags, which look ids up when an instance runs the frame, but too late for an export
    // tag, so rectangle 3 is exported by hand.
    addRects(def);
    smart_ptr<CharacterDef> rect = def->getCharacterDef(3);
    def->exportResource(StringI("rect"), 3, rect.get());
    return def;
  }
  using SwfMovie = testing::SwfMovie;
};

TEST_F(SpriteChildrenTest, PlacedClipsAreSpritesWithTheirOwnTimeline) {
  Root* root = instance(menuMovie());
  Sprite* clip = root->getRootMovie();
  // The text lists each child as depth:id, in depth order.
  EXPECT_EQ(children(clip), "1:1 2:20");
  Character* menu = clip->displayList().getCharacterAtDepth(2);
  // Class id 2 stands for Sprite here, and the check has to pass before the static_cast below is
  // valid.
  ASSERT_TRUE(menu->is(2));
  auto* menuClip = static_cast<Sprite*>(menu);
  EXPECT_EQ(children(menuClip), "1:2") << "the nested clip ran its frame 0 when it was placed";
  EXPECT_EQ(menuClip->getRootMovie(), clip);
  EXPECT_TRUE(menu->timelineRemovable());
  // The zero-length advance moves no time. The thirtieth of a second after it takes the nested
  // two-frame clip from frame 0 to frame 1.
  root->advance(0, 0);
  root->advance(1.0f / 30, 0);
  EXPECT_EQ(menuClip->getCurrentFrame(), 1);
  const RGBA background = root->getBackgroundColor();
  EXPECT_EQ(background.g, 64);
  EXPECT_EQ(background.b, 128);
}

// addDisplayObject returns null both when it moves the character already at the depth and when it
// refuses an id. The result alone can't tell these apart, so the test also looks at the display
// list or the log.
TEST_F(SpriteChildrenTest, PlacingTheSameIdAndNameMovesAndUnknownIdsAreRefused) {
  Sprite* clip = instance(menuMovie())->getRootMovie();
  Character* menu = clip->displayList().getCharacterAtDepth(2);
  const Matrix moved = DisplayTestMatrix(7, 0);
  const String menuName("menu");
  EXPECT_EQ(clip->addDisplayObject(20, &menuName, 2, nullptr, &moved, nullptr, 0, 0), nullptr);
  EXPECT_EQ(clip->displayList().getCharacterAtDepth(2), menu) << "moved, not replaced";
  EXPECT_FLOAT_EQ(menu->getMatrix().m[0][2], 7);
  const String other("other");
  // Same id and depth but another name: this counts as a new character, and the call returns it.
  // The old pointer is used below only as an address to compare, since its clip may be gone.
  Character* placed = clip->addDisplayObject(20, &other, 2, nullptr, nullptr, nullptr, 0, 0);
  ASSERT_NE(placed, nullptr);
  EXPECT_NE(clip->displayList().getCharacterAtDepth(2), menu) << "another name replaces";

  host.lines.clear();
  EXPECT_EQ(clip->addDisplayObject(77, &other, 5, nullptr, nullptr, nullptr, 0, 0), nullptr);
  EXPECT_TRUE(logged("sprite::addDisplayObject(): unknown cid = 77"));
  // Depth 1 is occupied, so this also shows that a failed replacement leaves the old character in
  // place: the list below still has 1:1, and nothing at depth 5.
  clip->replaceDisplayObject(78, &other, 1, nullptr, nullptr, nullptr, 0, 0);
  EXPECT_TRUE(logged("sprite::replaceDisplayObject(): unknown cid = 78"));
  EXPECT_EQ(children(clip), "1:1 2:20");
}

// In an ActionScript 3 movie a place tag may name a class whose symbol another movie of the
// player bound: the clip is that class's instance, placed like any other child.
TEST_F(SpriteChildrenTest, AnActionScript3PlaceByClassNameTakesTheClassesSymbol) {
  // The class has to be registered before the library is read, because the SymbolClass tag binds
  // id 20 to pkg.Widget during reading. The assertion on the definition confirms that binding
  // before the second movie relies on it.
  smart_ptr<ASClass> widget(new ASClass(String("Widget")));
  ASSERT_TRUE(player->as3Engine().addClass(String("pkg"), widget.get()));
  SwfBitWriter empty;
  empty.tag(1, {});
  SwfMovie library;
  library.tags.tag(kTagFileAttributes, {0x18, 0, 0, 0});
  library.tags.tag(kTagDefineSprite, testing::spriteBody(20, 1, empty.bytes()));
  library.tags.tag(kTagSymbolClass, testing::namedIdsBody({{20, "pkg.Widget"}}));
  library.tags.tag(1, {});
  MovieDefImpl* source = read(library.build(false), "library.swf");
  ASSERT_EQ(widget->definition(), source->getCharacterDef(20));

  // The tag gives a class name and no character id. That is why the refusal of the second tag is
  // logged with cid = 0.
  PlaceTag byClass;
  byClass.type = 70;
  byClass.depth = 3;
  byClass.className = "pkg.Widget";
  byClass.hasName = true;
  byClass.name = "widget";
  PlaceTag unknown = byClass;
  unknown.depth = 4;
  unknown.className = "pkg.Nowhere";
  SwfMovie main;
  main.tags.tag(kTagFileAttributes, {0x18, 0, 0, 0});
  main.tags.tag(70, placeObjectBody(byClass));
  main.tags.tag(70, placeObjectBody(unknown));
  main.tags.tag(1, {});
  // The place tags run while the instance is made, so the log must be cleared before that and not
  // after.
  host.lines.clear();
  Sprite* clip = instance(read(main.build(false), "main.swf"))->getRootMovie();
  ASSERT_NE(clip, nullptr);
  Character* placed = clip->displayList().getCharacterAtDepth(3);
  ASSERT_NE(placed, nullptr) << "found through the class";
  ASSERT_TRUE(placed->is(2));
  // The definition belongs to the library movie, while the parent and the root below are the main
  // movie's. A clip may thus share another movie's symbol and still live wholly in this tree.
  EXPECT_EQ(placed->getDefinition(), source->getCharacterDef(20));
  EXPECT_EQ(placed->getClass(), widget.get());
  EXPECT_EQ(placed->getParent(), clip);
  EXPECT_EQ(placed->getRootMovie(), clip) << "a child of this movie's clips";
  EXPECT_STREQ(placed->getName().c_str(), "widget");
  EXPECT_TRUE(placed->timelineRemovable());
  EXPECT_EQ(clip->displayList().getCharacterAtDepth(4), nullptr);
  EXPECT_TRUE(logged("sprite::addDisplayObject(): unknown cid = 0")) << log();
}

// Export names match without regard to case, so BAR finds bar. The name rect is exported as well,
// but it names a rectangle and not a clip, so attaching it gives null and leaves the list
// unchanged.
TEST_F(SpriteChildrenTest, AttachMovieTakesExportedClipsOnly) {
  Sprite* clip = instance(menuMovie())->getRootMovie();
  const struct {
    const char* exportName;
    bool attached;
  } cases[] = {{"bar", true}, {"BAR", true}, {"rect", false}, {"missing", false}};
  int depth = DisplayList::kScriptDepthOffset;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exportName);
    const int before = clip->displayList().size();
    // The depth rises even after a refusal, so the two successful attachments land on different
    // depths and the second can't replace the first, although both are called copy.
    Sprite* attached = clip->attachMovie(String(c.exportName), String("copy"), ++depth);
    EXPECT_EQ(attached != nullptr, c.attached);
    EXPECT_EQ(clip->displayList().size(), before + (c.attached ? 1 : 0));
    if (attached) {
      EXPECT_TRUE(attached->advanced()) << "advanced once when attached";
      EXPECT_TRUE(attached->constructed());
      EXPECT_EQ(children(attached), "1:2");
      EXPECT_FALSE(attached->timelineRemovable());
    }
  }
}

// The root clip refuses to be cloned and logs it. Any other result here comes from a clip made at
// run time, whose copy gets the original's members and matrix but its own name and depth.
TEST_F(SpriteChildrenTest, ClonesShareTheDefinitionAndCopyMembers) {
  Sprite* clip = instance(menuMovie())->getRootMovie();
  host.lines.clear();
  EXPECT_EQ(clip->cloneDisplayObject(String("copy"), 5), nullptr);
  EXPECT_TRUE(logged("can't clone _root"));

  Sprite* made = clip->createEmptyMovieClip(String("made"), DisplayList::kScriptDepthOffset);
  ASSERT_NE(made, nullptr);
  made->setMember(StringI("score"), ASValue(12.0));
  made->setMatrix(DisplayTestMatrix(3, 4));
  Character* copy = made->cloneDisplayObject(String("twin"), DisplayList::kScriptDepthOffset + 1);
  ASSERT_NE(copy, nullptr);
  ASSERT_TRUE(copy->is(2));
  auto* twin = static_cast<Sprite*>(copy);
  EXPECT_EQ(twin->definition(), made->definition()) << "a run-time clip's copy keeps a definition";
  ASValue score;
  ASSERT_TRUE(twin->getMember(StringI("score"), &score));
  EXPECT_EQ(score.toNumber(), 12);
  EXPECT_FLOAT_EQ(twin->getMatrix().m[1][2], 4);
  // Advancing the twin and sending it to a frame both go through its definition, so they would
  // fail if cloning had left it without one.
  twin->advance(0.1f);
  EXPECT_TRUE(twin->gotoFrame(0));
  EXPECT_STREQ(twin->getName().c_str(), "twin");
}

TEST_F(SpriteChildrenTest, MembersChildrenAndLabels) {
  // Four frames: the first places a rectangle named score, the second is labelled intro, the third
  // is bare and the fourth is labelled outro.
  MovieDefImpl* def = movie({{place(1, 1, "score")},
                             {{kTagFrameLabel, SwfBitWriter().string("intro").bytes()}},
                             {},
                             {{kTagFrameLabel, SwfBitWriter().string("outro").bytes()}}});
  Sprite* clip = instance(def)->getRootMovie();
  clip->setMember(StringI("score"), ASValue(3.0));
  clip->setMember(StringI("lives"), ASValue(2.0));
  ASValue value;
  // The lookup ignores case and tries children before members, so SCORE yields the rectangle and
  // not the number 3 stored a few lines above.
  ASSERT_TRUE(clip->getMember(StringI("SCORE"), &value));
  EXPECT_EQ(value.toObject(), clip->displayList().at(0)) << "a child hides the member of its name";
  array<ASValue> names;
  clip->enumerateMembers(&names);
  std::vector<std::string> listed;
  for (const ASValue& name : names) listed.push_back(name.toCStr());
  EXPECT_NE(std::find(listed.begin(), listed.end(), "lives"), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), "score"), listed.end());

  // Frames count from 0 in gotoFrame and from 1 in member 4; member 5 is the total. Member 53
  // gives the label on the frame or the next one after it: frame 0 reports intro from frame 1, and
  // frame 2 reports outro from frame 3. Member 55 gives a label only on the frame that carries it.
  const struct {
    int frame;
    double currentFrame;
    const char* currentLabel;
    const char* currentFrameLabel;
  } cases[] = {{0, 1, "intro", nullptr}, {1, 2, "intro", "intro"}, {2, 3, "outro", nullptr}, {3, 4, "outro", "outro"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    clip->gotoFrame(c.frame);
    ASValue v;
    ASSERT_TRUE(clip->getStandardMember(4, &v));
    EXPECT_EQ(v.toNumber(), c.currentFrame);
    ASSERT_TRUE(clip->getStandardMember(5, &v));
    EXPECT_EQ(v.toNumber(), 4);
    ASSERT_TRUE(clip->getStandardMember(53, &v));
    EXPECT_STREQ(v.toCStr(), c.currentLabel);
    ASSERT_TRUE(clip->getStandardMember(55, &v));
    if (c.currentFrameLabel) {
      EXPECT_STREQ(v.toCStr(), c.currentFrameLabel);
    } else {
      EXPECT_TRUE(v.isNull()) << "no label on this frame";
    }
  }
  // This sprite comes straight from the player and has no labels to search, so both label members
  // must answer null instead of failing.
  smart_ptr<Sprite> unlabelled(player->createSpriteInstance());
  for (int id : {53, 55}) {
    ASValue v;
    ASSERT_TRUE(unlabelled->getStandardMember(id, &v));
    EXPECT_TRUE(v.isNull()) << "a clip without labels, member " << id;
  }
  EXPECT_GT(clip->getBytesLoaded(), 0);
  EXPECT_EQ(clip->getBytesLoaded(), clip->getBytesTotal());
  // A clip made at run time was not loaded from a file, so its byte count is 0, unlike that of the
  // clip read from tags.
  Sprite* made = clip->createEmptyMovieClip(String("made"), DisplayList::kScriptDepthOffset);
  EXPECT_EQ(made->getBytesLoaded(), 0);
}

// dump works on the caller's own string, so an indent left longer by one call would show up in the
// next. Two dumps in a row with the same string test this.
TEST_F(SpriteChildrenTest, DumpKeepsTheIndentOfNestedClips) {
  Sprite* clip = instance(movie({{}}))->getRootMovie();
  Sprite* middle = clip->createEmptyMovieClip(String("middle"), DisplayList::kScriptDepthOffset);
  middle->createEmptyMovieClip(String("inner"), DisplayList::kScriptDepthOffset);
  String indent("> ");
  ::testing::internal::CaptureStdout();
  clip->dump(&indent);
  middle->dump(&indent);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_STREQ(indent.c_str(), "> ") << "a dump gives back the indent it was handed";
  // Nesting adds two spaces a level to the given "> ": three spaces follow the mark one level
  // down, and five follow it two levels down.
  EXPECT_NE(out.find(">   *** movieclip"), std::string::npos) << out;
  EXPECT_NE(out.find(">     *** displaylist ***"), std::string::npos) << out;
}

TEST_F(SpriteChildrenTest, AMovieOfRectanglesAndClipsPlaysAndDraws) {
  Root* root = instance(menuMovie());
  root->setDisplayViewport(0, 0, 960, 640, 2);
  renderHandler.calls.clear();
  root->display();
  // Children draw in depth order, and the nested clip draws its content in its own turn: rectangle
  // 1 at depth 1, then rectangle 2 inside the clip at depth 2.
  EXPECT_EQ(renderHandler.sequence(), (std::vector<std::string>{"beginDisplay", "draw r1", "draw r2", "endDisplay"}));
  EXPECT_EQ(renderHandler.pixelScaleX(), 2);
  EXPECT_TRUE(root->firstFrameDone()) << "the first display runs the first frame";

  root->getRootMovie()->setVisible(false);
  renderHandler.calls.clear();
  root->display();
  // The list is wholly empty, so an invisible root skips the beginDisplay and endDisplay calls
  // too.
  EXPECT_TRUE(renderHandler.calls.empty()) << "an invisible root draws nothing";
}

TEST_F(SpriteChildrenTest, ReflectionMirrorsAboutTheDistanceWithScaledAlpha) {
  Root* root = instance(menuMovie());
  Sprite* clip = root->getRootMovie();
  auto* menu = static_cast<Sprite*>(clip->displayList().getCharacterAtDepth(2));
  // Member 112 is the distance of the mirror line and 113 the factor applied to the reflection's
  // alpha.
  menu->setStandardMember(112, ASValue(10.0));
  menu->setStandardMember(113, ASValue(0.5));
  root->advance(0, 0);
  renderHandler.draws.clear();
  root->display();
  // These pointers reach into the recorder's own list, so nothing may be displayed again while
  // they are in use.
  std::vector<const testing::RecordingRenderHandler::Draw*> r2;
  for (const auto& d : renderHandler.draws) {
    if (d.label == "r2") r2.push_back(&d);
  }
  ASSERT_EQ(r2.size(), 2u) << "the clip and then its reflection";
  // Rectangle 2 spans y 0..5: mirrored about y = 10 it spans 15..20.
  const Point top = r2[1]->matrix.transform(Point{0, 0});
  // Mirroring about 10 sends y to 20 - y, so the top edge at 0 lands on 20 and the bottom edge at
  // 5 on 15.
  const Point bottom = r2[1]->matrix.transform(Point{0, 5});
  EXPECT_FLOAT_EQ(top.y, 20);
  EXPECT_FLOAT_EQ(bottom.y, 15);
  // Row 3 of the colour transform is alpha and column 0 its multiplier. The reflection's value is
  // half of the clip's own, whatever that was.
  EXPECT_FLOAT_EQ(r2[1]->cxform.m[3][0], 0.5f * r2[0]->cxform.m[3][0]);
  EXPECT_FLOAT_EQ(menu->getMatrix().m[1][2], 0) << "the clip's own matrix is restored";
}

TEST_F(SpriteChildrenTest, DisplayCallbacksAreSetOnTheCharacterAPathNames) {
  Sprite* clip = instance(menuMovie())->getRootMovie();
  auto* menu = static_cast<Sprite*>(clip->displayList().getCharacterAtDepth(2));
  Character* inner = menu->displayList().at(0);
  inner->setName(String("item"));
  // A lambda without captures converts to a plain function pointer, which is what allows the
  // equality check on the stored callback.
  const DisplayCallback callback = [](const DisplayCallbackInfo&, void*) {};
  int user = 0;
  const struct {
    const char* path;
    Character* expected;
    const char* why;
  } cases[] = {
      {"menu", menu, "a child by its name"},
      {"menu.item", inner, "a grandchild by a dotted path"},
      {"/menu/item", inner, "a slash path from the root"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Two of the paths name the same character. Without this reset, the callback set by the dotted
    // path would let the slash path pass even if it found nothing.
    c.expected->setDisplayCallback(nullptr, nullptr);
    clip->setDisplayCallbackByPath(String(c.path), callback, &user);
    ASSERT_NE(c.expected->ownData(), nullptr);
    EXPECT_EQ(c.expected->ownData()->displayCallback, callback);
    EXPECT_EQ(c.expected->ownData()->displayCallbackUser, &user);
  }
  // A path that names nothing changes nothing.
  clip->setDisplayCallbackByPath(String("menu.nothing"), callback, &user);
}

TEST_F(SpriteChildrenTest, PathsAndVariables) {
  Sprite* clip = instance(menuMovie())->getRootMovie();
  auto* menu = static_cast<Sprite*>(clip->displayList().getCharacterAtDepth(2));
  menu->setMember(StringI("score"), ASValue(42.0));
  Character* inner = menu->displayList().at(0);
  inner->setName(String("item"));
  // A leading slash or _root starts from the root wherever the search begins, so /menu works from
  // the inner item too. The path menu.score gives null because score is a number, and a path must
  // end at an object.
  const struct {
    const char* path;
    ASObject* start;
    ASObject* expected;
  } paths[] = {
      {"menu.item", clip, inner},        {"menu/item", clip, inner},     {"/menu", inner, menu},
      {"..", inner, menu},               {"../item", inner, inner},      {"_root.menu", inner, menu},
      {"", menu, menu},                  {"menu.missing", clip, nullptr}, {"menu.score", clip, nullptr},
      {"_parent._parent", inner, clip},  {"MENU.ITEM", clip, inner},
  };
  for (const auto& p : paths) {
    SCOPED_TRACE(p.path);
    EXPECT_EQ(findTarget(p.start, String(p.path)), p.expected);
  }

  std::string longPath;
  for (int i = 0; i < 100000; ++i) longPath += "./";
  longPath += "menu";
  EXPECT_EQ(findTarget(clip, String(longPath.c_str())), menu) << "100,000 segments in a loop";

  ASEnvironment env(player.get());
  env.setTarget(inner);
  env.localVariables().push_back({String("Score"), ASValue(1.0)});
  env.localVariables().push_back({String(""), ASValue()});  // a function frame starts
  env.localVariables().push_back({String("local"), ASValue(2.0)});
  array<WithStackEntry> noWith;
  // Colon, dot and slash forms all reach the member on menu. Local names, unlike path segments,
  // are matched with their case: Score gives 1 and score is undefined, and the member of that name
  // on the parent clip is not picked up from here.
  const struct {
    const char* name;
    const char* expected;
  } variables[] = {
      {"_root.menu:score", "42"}, {"_root.menu.score", "42"}, {"/menu:score", "42"}, {"local", "2"},
      {"Score", "1"},             {"score", "undefined"},
  };
  for (const auto& v : variables) {
    SCOPED_TRACE(v.name);
    EXPECT_STREQ(getVariable(&env, String(v.name), noWith, nullptr).convertToString().c_str(), v.expected);
  }
  EXPECT_EQ(getVariable(&env, String("this"), noWith, nullptr).toObject(), inner);
  EXPECT_EQ(findLocal(&env, String("Score"), false), -1) << "the frame boundary stops the search";
  // With true the search goes on past the frame boundary and returns the position in the local
  // list, 0 for the first entry. This is how getVariable can still see Score above.
  EXPECT_EQ(findLocal(&env, String("Score"), true), 0);

  // A target that is no display character gives no object for this.
  ASEnvironment plain(player.get());
  smart_ptr<ASObject> notACharacter = new ASObject(player.get());
  plain.setTarget(notACharacter.get());
  EXPECT_EQ(getVariable(&plain, String("this"), noWith, nullptr).toObject(), nullptr);
}

TEST_F(SpriteChildrenTest, TheGraphicsObjectDrawsOnACanvasAboveTheChildren) {
  Sprite* clip = instance(movie({{place(1, 1), place(7, 2)}}))->getRootMovie();
  // The depth has to be taken before graphics is first read, because that read creates the canvas
  // character and fills this very depth. With children at 1 and 7, the canvas must land above 7.
  const int freeDepth = clip->getNextHighestDepth();
  ASSERT_GT(freeDepth, 0);
  ASValue first, again;
  ASSERT_TRUE(clip->getMemberBySlot(-1, StringI("graphics"), &first));
  ASSERT_NE(first.toObject(), nullptr);
  ASSERT_TRUE(clip->getMemberBySlot(-1, StringI("graphics"), &again));
  EXPECT_EQ(again.toObject(), first.toObject()) << "made once";
  ASGraphics* graphics = clip->graphics();
  ASSERT_EQ(graphics, first.toObject());
  ASSERT_NE(graphics->canvasCharacter(), nullptr);
  EXPECT_EQ(clip->displayList().getCharacterAtDepth(freeDepth), graphics->canvasCharacter()) << "the next highest depth";
  EXPECT_EQ(graphics->canvasCharacter()->getDefinition(), graphics->canvas());
  EXPECT_EQ(clip->displayList().size(), 3);
}

TEST_F(SpriteChildrenTest, FilterArraysBecomeTheClipsEffect) {
  Sprite* clip = instance(movie({{place(1, 1)}}))->getRootMovie();
  ASValue read;
  ASSERT_TRUE(clip->getMemberBySlot(-1, StringI("filters"), &read));
  EXPECT_TRUE(read.isNull()) << "none yet";

  // The blend mode is set first so the test can show that assigning filters changes the effect's
  // filter list and not the whole effect.
  Effect blended;
  blended.blendMode = 3;
  clip->setEffect(blended);
  smart_ptr<ASFilter> blur(new ASFilter(player.get()));
  blur->filter.type = Filter::kBlur;
  smart_ptr<ASFilter> shadow(new ASFilter(player.get()));
  shadow->filter.type = Filter::kDropShadow;
  // Four entries go in and two come out: the plain object and the number are skipped, and the
  // filters keep their order, blur before shadow.
  smart_ptr<ASArray> list(new ASArray(player.get()));
  list->push(ASValue(blur.get()));
  list->push(ASValue(new ASObject(player.get())));  // not a filter: left out
  list->push(ASValue(2.0));
  list->push(ASValue(shadow.get()));

  smart_ptr<ASObject> notAnArray(new ASObject(player.get()));
  clip->setMemberBySlot(-1, StringI("filters"), ASValue(notAnArray.get()));
  EXPECT_EQ(clip->filters(), nullptr) << "only arrays are taken";

  clip->setMemberBySlot(-1, StringI("filters"), ASValue(list.get()));
  ASSERT_EQ(clip->getEffect().filters.size(), 2);
  EXPECT_EQ(clip->getEffect().filters[0].type, Filter::kBlur);
  EXPECT_EQ(clip->getEffect().filters[1].type, Filter::kDropShadow);
  EXPECT_EQ(clip->getEffect().blendMode, 3) << "the blend mode stays";
  ASSERT_TRUE(clip->getMemberBySlot(-1, StringI("filters"), &read));
  // Reading gives back the very array that was assigned, so it still holds the two entries that
  // were skipped when the effect was built.
  EXPECT_EQ(read.toObject(), list.get());

  clip->setMemberBySlot(-1, StringI("filters"), ASValue(smart_ptr<ASArray>(new ASArray(player.get())).get()));
  EXPECT_EQ(clip->getEffect().filters.size(), 0) << "an empty array removes them";
}

TEST_F(SpriteChildrenTest, TheTransformObjectReadsAndWritesThePlacement) {
  Sprite* clip = instance(movie({{place(1, 1)}}))->getRootMovie();
  Sprite* holder = clip->createEmptyMovieClip(String("holder"), DisplayList::kScriptDepthOffset);
  // Halves the red multiplier on the parent only. The inner clip keeps its default colour, so the
  // 0.5 read below can come only from combining the two.
  CxForm half;
  half.m[0][0] = 0.5f;
  holder->setCxForm(half);
  Sprite* inner = holder->createEmptyMovieClip(String("inner"), DisplayList::kScriptDepthOffset);
  Matrix moved;
  moved.m[0][2] = 7;
  inner->setMatrix(moved);

  ASValue read;
  ASSERT_TRUE(inner->getMemberBySlot(-1, StringI("transform"), &read));
  ASSERT_TRUE(read.toObject() && read.toObject()->is(kClassTransform));
  auto* transform = static_cast<ASTransform*>(read.toObject());
  EXPECT_EQ(transform->target(), inner);
  ASValue member;
  ASSERT_TRUE(transform->getMemberBySlot(-1, StringI("matrix"), &member));
  ASSERT_TRUE(member.toObject() && member.toObject()->is(kClassMatrix));
  EXPECT_FLOAT_EQ(static_cast<ASMatrix*>(member.toObject())->matrix.m[0][2], 7);
  ASSERT_TRUE(transform->getMemberBySlot(-1, StringI("concatenatedColorTransform"), &member));
  ASSERT_TRUE(member.toObject() && member.toObject()->is(kClassColorTransform));
  EXPECT_FLOAT_EQ(static_cast<ASColorTransform*>(member.toObject())->cxform.m[0][0], 0.5f) << "the world colour";
  CxForm quarter;
  quarter.m[0][0] = 0.25f;
  // The parent changes after the transform object was made. The old 0.5 would remain if the world
  // colour were stored once instead of worked out on reading.
  holder->setCxForm(quarter);
  ASSERT_TRUE(transform->getMemberBySlot(-1, StringI("concatenatedColorTransform"), &member));
  EXPECT_FLOAT_EQ(static_cast<ASColorTransform*>(member.toObject())->cxform.m[0][0], 0.25f) << "refreshed on reading";

  // Writing the transform's matrix moves the clip; other values and the world members change nothing.
  Matrix scaled;
  scaled.m[0][0] = 3;
  transform->setMemberBySlot(-1, StringI("matrix"), ASValue(new ASMatrix(player.get(), scaled)));
  EXPECT_FLOAT_EQ(inner->getMatrix().m[0][0], 3);
  transform->setMemberBySlot(-1, StringI("matrix"), ASValue(5.0));
  // Concatenated members describe the result of the whole parent chain, so writing one is ignored.
  // Had this identity matrix been taken, the scale of 3 would be lost.
  transform->setMemberBySlot(-1, StringI("concatenatedMatrix"), ASValue(new ASMatrix(player.get(), Matrix())));
  EXPECT_FLOAT_EQ(inner->getMatrix().m[0][0], 3);

  // A transform assigned to another clip places that clip, in 3D when it carries _z.
  smart_ptr<ASTransform> other(new ASTransform(player.get(), nullptr));
  Matrix far;
  far.m[1][2] = -12;
  other->setMember(StringI("matrix"), ASValue(new ASMatrix(player.get(), far)));
  other->setMember(StringI("_z"), ASValue(40.0));
  other->setMember(StringI("colorTransform"), ASValue(new ASColorTransform(player.get(), half)));
  holder->setMemberBySlot(-1, StringI("transform"), ASValue(other.get()));
  EXPECT_FLOAT_EQ(holder->getMatrix().m[1][2], -12);
  EXPECT_FLOAT_EQ(holder->getCxForm().m[0][0], 0.5f);
  EXPECT_TRUE(holder->has3D());
  ASSERT_NE(holder->ownData(), nullptr);
  EXPECT_FLOAT_EQ(holder->ownData()->z, 40);
  EXPECT_EQ(other->target(), holder) << "bound to the clip";
  holder->setMemberBySlot(-1, StringI("transform"), ASValue(7.0));
  EXPECT_FLOAT_EQ(holder->getMatrix().m[1][2], -12) << "only a transform object is taken";
}

// Clips whose first frames place each other (or a clip itself) would nest without end, each level
// placed while the one above is being placed: the nesting stops at the player's limit with one
// error line, under both script versions, while a long chain of distinct clips is placed whole.
TEST_F(SpriteChildrenTest, ClipsPlacingThemselvesNestOnlyToTheLimit) {
  constexpr int kLongChain = 40;
  static_assert(kLongChain < Sprite::kMaxPlacementNesting, "the chain must fit under the limit");
  const struct {
    const char* name;
    bool as3;
    int clipCount;  // clip 20 + i places clip 20 + (i + 1) % clipCount, or nothing when -1
    bool cycle;
  } cases[] = {
      {"itself, ActionScript 2", false, 1, true},  {"itself, ActionScript 3", true, 1, true},
      {"a pair, ActionScript 2", false, 2, true},  {"a pair, ActionScript 3", true, 2, true},
      {"a long chain, ActionScript 3", true, kLongChain, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SwfMovie m;
    if (c.as3) m.tags.tag(kTagFileAttributes, {0x18, 0, 0, 0});
    // The modulo closes the loop: with one clip, 20 places itself, and with two, 20 places 21 and
    // 21 places 20. In the chain, 20 to 59 each place the next, and the last places nothing.
    for (int i = 0; i < c.clipCount; ++i) {
      SwfBitWriter frame;
      if (c.cycle || i + 1 < c.clipCount) frame.tag(26, place(1, 20 + (i + 1) % c.clipCount).second);
      frame.tag(1, {});
      m.tags.tag(kTagDefineSprite, testing::spriteBody(20 + i, 1, frame.bytes()));
    }
    m.tags.tag(26, place(1, 20).second);
    m.tags.tag(1, {});
    host.lines.clear();
    Root* root = instance(read(m.build(false)));
    ASSERT_NE(root, nullptr);
    // Two more frames are played so that a nest which grew again on advancing, or a second error
    // line, would show in the counts below.
    root->advance(1.0f / 30, 0);
    root->advance(1.0f / 30, 0);

    int nested = 0;
    // Follows depth 1 downwards, one clip per level. The assertion in the body runs before the
    // loop's step casts the character to Sprite.
    for (Character* at = root->getRootMovie()->displayList().getCharacterAtDepth(1); at != nullptr;
         at = static_cast<Sprite*>(at)->displayList().getCharacterAtDepth(1)) {
      ASSERT_TRUE(at->is(2));
      ++nested;
    }
    if (c.cycle) {
      EXPECT_EQ(nested, Sprite::kMaxPlacementNesting);
      EXPECT_EQ(countLogged("clips nested deeper than"), 1) << log();
    } else {
      EXPECT_EQ(nested, kLongChain);
      EXPECT_EQ(countLogged("clips nested deeper than"), 0) << log();
    }
  }
}

}  // namespace
}  // namespace flinta
