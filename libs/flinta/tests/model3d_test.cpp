// Model3D and ParticleSystem: their methods accept and do nothing, and they behave as
// containers of their display children.

#include <gtest/gtest.h>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_function.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_model3d.h"
#include "libs/flinta/tests/as_test_support.h"
#include "libs/flinta/tests/recording_render_handler.h"

namespace flinta {
namespace {

// A child that counts its advances and asks for them while it plays.
class CountingChild : public Character {
 public:
  explicit CountingChild(Player* player) : Character(player, nullptr, -1, kKindCharacter) {}
  // Renews its request on every call, so a change to playing takes effect with the next advance
  // and not at once.
  void advance(float seconds) override {
    Character::advance(seconds);
    setNeedsAdvance(playing);
    ++advances;
  }
  int advances = 0;
  bool playing = true;
};

class Model3DTest : public testing::RuntimeTest {
 protected:
  // The base sets up first because the player is made from its context. AS3 mode is switched on
  // before a test asks the player for its AS3 engine.
  void SetUp() override {
    RuntimeTest::SetUp();
    player = new Player(playerContext());
    player->setAS3(true);
  }
  // Reverses SetUp: the player is let go while what the base provides still exists.
  void TearDown() override {
    player = nullptr;
    RuntimeTest::TearDown();
  }
  // Makes an instance by class name within the one package under test. The smart pointer keeps it
  // alive for the caller, who has to check it for null where that matters.
  smart_ptr<ASObject> make(const char* name) {
    return smart_ptr<ASObject>(player->as3Engine().createObject(String("zkuic.extensions"), String(name)));
  }
  // Calls a method the way a script would: looked up by name on the object, then run with its
  // arguments on the environment's stack.
  ASValue call(ASObject* object, const char* method, const std::vector<ASValue>& args = {}) {
    ASValue function;
    EXPECT_TRUE(object->getMember(StringI(method), &function)) << method;
    ASEnvironment env(player.get());
    // Pushed in reverse, so the first argument ends on top, where topIndex() points. For load with
    // a path and an array, the array is pushed first and the path last.
    for (int i = static_cast<int>(args.size()) - 1; i >= 0; --i) env.push(args[i]);
    // Starts with a number so that an undefined result proves the call wrote it, and is not just a
    // value left untouched.
    ASValue result(7.0);
    call_method(&result, function, &env, object, static_cast<int>(args.size()), env.topIndex(), method);
    return result;
  }
  // Any line above the plain message level counts, so warnings fail a test too.
  bool errorsLogged() const {
    for (const auto& line : host.lines) {
      if (line.level != HostInterface::kLogMessage) return true;
    }
    return false;
  }
  smart_ptr<Player> player;
};

TEST_F(Model3DTest, MethodsAcceptAndDoNothing) {
  for (const char* name : {"Model3D", "ParticleSystem"}) {
    smart_ptr<ASObject> object = make(name);
    ASSERT_TRUE(object && object->is(kClassModel3D)) << name << " passes Model3D's check";
    // Valid for both names, as the check above has shown that a ParticleSystem is also a Model3D.
    auto* model = static_cast<ASModel3D*>(object.get());
    smart_ptr<ASArray> files(createArray(player.get()));
    call(model, "load", {ASValue("models/car.pod"), ASValue(files.get())});
    // A number in place of the file name and no second argument: wrong types and missing arguments
    // must be accepted quietly.
    call(model, "load", {ASValue(5.0)});
    call(model, "setCurrentAnimation", {ASValue("idle"), ASValue(true)});
    // Undefined even though an animation was set just before, because the name is not kept.
    EXPECT_TRUE(call(model, "getCurrentAnimation").isUndefined()) << name;
    for (const char* method : {"setClip", "setTransitionTime", "setTimeScale", "setLoop", "setWeight", "setTechnique",
                               "addLight", "setLightPosition", "setLightDiffuse", "addChildNode", "removeChildNode",
                               "unload"}) {
      EXPECT_TRUE(call(model, method, {ASValue(1.0)}).isUndefined()) << name << "." << method;
    }
    // The one setting in this test that is kept: 1.0 turns it on, and a call without arguments
    // turns it off again.
    EXPECT_FALSE(model->ortho());
    call(model, "setOrtho", {ASValue(1.0)});
    EXPECT_TRUE(model->ortho());
    call(model, "setOrtho", {});
    EXPECT_FALSE(model->ortho());
    // The log is not cleared between the two names, so the second pass covers the lines of both.
    EXPECT_FALSE(errorsLogged());
  }
  EXPECT_TRUE(make("ParticleSystem")->is(kClassParticleSystem));
  EXPECT_FALSE(make("Model3D")->is(kClassParticleSystem));
  ASClass* event = player->as3Engine().getClass(String("zkuic.extensions"), String("Model3DEvent"), true);
  ASSERT_TRUE(event);
  ASValue end;
  event->getMember(StringI("TIMELINE_END"), &end);
  EXPECT_STREQ(end.convertToString().c_str(), "timeline_end");
  // The package's classes with the classes they derive from.
  AS3Engine& engine = player->as3Engine();
  // Each row holds a class of the package, then the package and name of its expected base.
  const char* const bases[][4] = {{"Model3D", "flash.display", "DisplayObjectContainer"},
                                  {"ParticleSystem", "zkuic.extensions", "Model3D"},
                                  {"Model3DEvent", "flash.events", "Event"}};
  for (const auto& b : bases) {
    SCOPED_TRACE(b[0]);
    ASClass* cls = engine.getClass(String("zkuic.extensions"), String(b[0]), true);
    ASClass* base = engine.getClass(String(b[1]), String(b[2]), true);
    ASSERT_TRUE(cls && base);
    // Compares pointers, so looking up the base by name has to give the same class object that the
    // derived class refers to.
    EXPECT_EQ(cls->base(), base);
  }
  ASValue method;
  ASClass* particles = engine.getClass(String("zkuic.extensions"), String("ParticleSystem"), true);
  // The first lookup stays within the class itself, while findBuiltinMember also searches its
  // bases. So load is found on Model3D directly and on ParticleSystem only through the second kind
  // of lookup.
  EXPECT_TRUE(engine.getClass(String("zkuic.extensions"), String("Model3D"), true)->findOwnBuiltinMember(StringI("load"), &method));
  EXPECT_FALSE(particles->findOwnBuiltinMember(StringI("load"), &method)) << "ParticleSystem only inherits";
  EXPECT_TRUE(particles->findBuiltinMember(StringI("load"), &method));
}

// Uses one child that only counts and one that draws, to tell advancing and drawing apart.
TEST_F(Model3DTest, ChildrenAdvanceAndDrawAsInAContainer) {
  // Declared first, so it is there before anything is drawn and is destroyed after the characters.
  testing::RecordingRenderHandler handler;
  smart_ptr<ASObject> object = make("ParticleSystem");
  auto* system = static_cast<ASParticleSystem*>(object.get());
  smart_ptr<CountingChild> child(new CountingChild(player.get()));
  smart_ptr<testing::RectDef> def(
      new testing::RectDef(player.get(), Rect{0, 10, 0, 4}, RGBA{255, 0, 0, 255}, "shown"));
  smart_ptr<Character> shown(def->createCharacterInstance(system, 2));
  ASSERT_TRUE(system->displayList().add(child.get(), 1, true, nullptr, nullptr, nullptr, 0, 0));
  ASSERT_TRUE(system->displayList().add(shown.get(), 2, true, nullptr, nullptr, nullptr, 0, 0));
  system->advance(0.1f);
  system->advance(0.1f);
  EXPECT_EQ(child->advances, 2);
  EXPECT_TRUE(system->needsAdvance()) << "while a child asks";
  // One more advance is enough to clear the request: the container takes its state from the
  // children after they have advanced in the same call.
  child->playing = false;
  system->advance(0.1f);
  EXPECT_FALSE(system->needsAdvance());
  system->display();
  // The labels are read only after the flush, once the queued draws have been carried out.
  handler.flush();
  EXPECT_EQ(handler.drawLabels(), std::vector<std::string>{"shown"}) << "only its display children";
  Rect bounds;
  system->getBounds(&bounds);
  EXPECT_EQ(bounds.x_max, 10);
  // The rectangle covers 0 to 10 by 0 to 4, so (5,2) hits and (50,2) misses. The hit returns the
  // child and not the container around it.
  EXPECT_EQ(system->hitTestEntity(5, 2), shown.get());
  EXPECT_EQ(system->hitTestEntity(50, 2), nullptr);
}

}  // namespace
}  // namespace flinta
