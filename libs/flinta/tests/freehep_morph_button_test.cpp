// A morph and a button written by FreeHEP's SWF tag classes (a small Java program compiled by the
// test): the morph's square is 50, 75 and 100 pixels wide at ratios 0, 0.5 and 1, and the
// button's four records show in their states and answer hits through the hit record.

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "libs/flinta/button.h"
#include "libs/flinta/mesh_set.h"
#include "libs/flinta/morph_shape.h"
#include "libs/flinta/tests/movie_test_support.h"
#include "libs/flinta/tests/temp_folder.h"

namespace flinta {
namespace {

// Shape sides are in twips, 20 to a pixel: the morph goes from 1000 to 2000 twips (50 to 100
// pixels), and shape id has a side of 200 * (id - 9), so shape 13 is 800 twips or 40 pixels wide.
// ButtonRecord takes its flags as hit, down, over, up, the reverse of the columns the test
// compares. The public class must keep the name of the .java file it is written to, or javac
// refuses it.
const char kProgram[] =
    "import org.freehep.graphicsio.swf.*;\n"
    "import java.awt.Color;\n"
    "import java.awt.Dimension;\n"
    "import java.awt.geom.AffineTransform;\n"
    "import java.awt.geom.Rectangle2D;\n"
    "import java.io.FileOutputStream;\n"
    "import java.util.Vector;\n"
    "\n"
    "// Writes a morph (a 1000-twip square growing to 2000; the bounds are given in pixels) and a button with up, over, down and hit\n"
    "// records with FreeHEP's tag classes into the file named by its argument.\n"
    "public class MorphButton {\n"
    "  static SWFShape square(int side, boolean styles) {\n"
    "    Vector<SWFShape.Record> records = new Vector<SWFShape.Record>();\n"
    "    records.add(new SWFShape.ShapeRecord(true, 0, 0, styles ? 1 : 0, 0, 0));\n"
    "    records.add(new SWFShape.EdgeRecord(side, 0));\n"
    "    records.add(new SWFShape.EdgeRecord(0, side));\n"
    "    records.add(new SWFShape.EdgeRecord(-side, 0));\n"
    "    records.add(new SWFShape.EdgeRecord(0, -side));\n"
    "    return new SWFShape(records);\n"
    "  }\n"
    "  public static void main(String[] args) throws Exception {\n"
    "    SWFOutputStream swf = new SWFOutputStream(new FileOutputStream(args[0]), new Dimension(200, 200), 12f, false);\n"
    "    FillStyleArray morphFills = new FillStyleArray();\n"
    "    morphFills.add(new FillStyle(Color.RED, Color.BLUE));\n"
    "    swf.writeTag(new DefineMorphShape(1, new Rectangle2D.Double(0, 0, 50, 50), new Rectangle2D.Double(0, 0, 100, 100),\n"
    "        morphFills, new LineStyleArray(), square(1000, true), square(2000, false)));\n"
    "    for (int id = 10; id <= 13; ++id) {\n"
    "      FillStyleArray fills = new FillStyleArray();\n"
    "      fills.add(new FillStyle(new Color(id, 0, 0)));\n"
    "      swf.writeTag(new DefineShape4(id, new Rectangle2D.Double(0, 0, 10 * (id - 9), 10 * (id - 9)), fills, new LineStyleArray(),\n"
    "          square(200 * (id - 9), true)));\n"
    "    }\n"
    "    Vector<ButtonRecord> records = new Vector<ButtonRecord>();\n"
    "    AffineTransform identity = new AffineTransform();\n"
    "    records.add(new ButtonRecord(false, false, false, true, 10, 1, identity));\n"
    "    records.add(new ButtonRecord(false, false, true, false, 11, 2, identity));\n"
    "    records.add(new ButtonRecord(false, true, false, false, 12, 3, identity));\n"
    "    records.add(new ButtonRecord(true, false, false, false, 13, 4, identity));\n"
    "    swf.writeTag(new DefineButton2(3, false, records, new Vector<ButtonCondAction>()));\n"
    "    swf.writeTag(new ShowFrame());\n"
    "    swf.close();\n"
    "  }\n"
    "}\n";

// A parent with no content of its own. Its one override answers with the loaded movie, which holds
// the shapes 10 to 13 that the button's records name by id.
class Dictionary : public Character {
 public:
  Dictionary(Player* player, CharacterDef* movie) : Character(player, nullptr, -1, kKindSprite), movie_(movie) {}
  CharacterDef* getMovieDefinition() override { return movie_; }

 private:
  // Not owned: the movie has to outlive this object.
  CharacterDef* movie_;
};

class FreehepMorphButtonTest : public testing::MovieTest {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so neither the base SetUp nor the test body runs where the
    // tools are absent. GoogleTest still calls TearDown afterwards.
    if (std::system("command -v javac >/dev/null 2>&1 && ls /usr/share/java/freehep-graphicsio-swf.jar >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "javac and FreeHEP's jars (scripts/install-deps.sh) are needed";
    }
    MovieTest::SetUp();
    std::ofstream(folder / "MorphButton.java") << kProgram;
    // This is shell text, expanded only when the command runs. The grep drops names with a dash
    // before a digit, so a jar installed under both a versioned and a plain name enters the class
    // path once; tr then joins the lines with colons.
    const std::string classPath = "$(ls /usr/share/java/freehep-*.jar | grep -v -- '-[0-9]' | tr '\\n' ':')";
    // The steps are chained with &&, so a failed compile or run gives a non-zero status and the
    // assertion below stops the test before a missing mb.swf is read.
    const std::string command = "cd '" + folder.path() + "' && CP=" + classPath +
                                " && javac -cp \"$CP\" MorphButton.java && java -Djava.awt.headless=true -cp \"$CP:.\" MorphButton mb.swf";
    ASSERT_EQ(std::system(command.c_str()), 0);
    movie = read(folder.read("mb.swf"), "mb.swf");
  }
  testing::TempFolder folder;
  MovieDefImpl* movie = nullptr;
};

TEST_F(FreehepMorphButtonTest, MorphWidthsAtRatios) {
  CharacterDef* def = movie->getCharacterDef(1);
  ASSERT_NE(def, nullptr);
  auto* morph = static_cast<MorphShapeDef*>(def);
  // The width is 50 + 50 * ratio, so 0.5 gives 75.
  for (auto [ratio, width] : std::vector<std::pair<float, float>>{{0.0f, 50}, {0.5f, 75}, {1.0f, 100}}) {
    SCOPED_TRACE(ratio);
    smart_ptr<Character> c = morph->createCharacterInstance(nullptr, 1);
    c->setRatio(ratio);
    // Meshes and bounds are read from the definition, not from this instance, so setRatio and
    // display must come first in every round; otherwise the values of an earlier ratio would be
    // compared.
    c->display();
    ASSERT_NE(morph->ratioMeshSet(), nullptr);
    const Mesh* mesh = morph->ratioMeshSet()->layers()[0].meshes[0];
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->bounds, (Rect{0, width, 0, width}));
    Rect bounds;
    morph->getBound(&bounds);
    EXPECT_EQ(bounds, (Rect{0, width, 0, width}));
    // One pixel inside the far corner and one beyond the right side: at ratio 0.5 that is (74, 74)
    // and (76, 1).
    EXPECT_TRUE(morph->pointTestLocal(width - 1, width - 1));
    EXPECT_FALSE(morph->pointTestLocal(width + 1, 1));
  }
  renderHandler.flush();
}

TEST_F(FreehepMorphButtonTest, ButtonRecordsByState) {
  CharacterDef* def = movie->getCharacterDef(3);
  ASSERT_TRUE(def && def->is(kClassButtonDefinition));
  auto* button = static_cast<button_character_definition*>(def);
  ASSERT_EQ(button->records.size(), 4);
  // FreeHEP's flags, first to last record: up, over, down, hit.
  const bool expected[4][4] = {{true, false, false, false}, {false, true, false, false}, {false, false, true, false}, {false, false, false, true}};
  for (int i = 0; i < 4; ++i) {
    const button_record& r = button->records[i];
    EXPECT_EQ(r.characterId, 10 + i);
    EXPECT_EQ(r.depth, i + 1);
    EXPECT_EQ(r.upState, expected[i][0]) << i;
    EXPECT_EQ(r.overState, expected[i][1]) << i;
    EXPECT_EQ(r.downState, expected[i][2]) << i;
    EXPECT_EQ(r.hitState, expected[i][3]) << i;
  }
  // Declared before the button instance, so it is destroyed after it and the parent pointer stays
  // valid for the instance's whole life.
  smart_ptr<Dictionary> parent = new Dictionary(player.get(), movie);
  smart_ptr<Character> placed = button->createCharacterInstance(parent.get(), 3);
  auto* instance = static_cast<button_character_instance*>(placed.get());
  // Shape 10 + i is a square of 10 (i + 1) pixels; the hit record (shape 13) is 40 wide.
  struct Step {
    // 0 sends no event and looks at the state the instance is created in.
    int event;
    float width;
  };
  // The steps share one instance and build on each other: up shows shape 10, event 4 leads to over
  // and shape 11, event 1 to down and shape 12.
  for (const Step& step : {Step{0, 10}, Step{4, 20}, Step{1, 30}}) {
    SCOPED_TRACE(step.event);
    if (step.event) {
      EventId event;
      event.id = static_cast<uint8_t>(step.event);
      instance->onEvent(event);
    }
    Rect bounds;
    instance->getBounds(&bounds);
    // The squares all start at the origin, so the largest shape counted sets the width; 40 would
    // mean that the hit record had been taken into the bounds.
    EXPECT_EQ(bounds, (Rect{0, step.width, 0, step.width}));
  }
  // The button is still in its down state, whose square ends at 30. A hit at 35 can therefore come
  // only from the hit record's square of 40.
  EXPECT_TRUE(instance->hitTest(35, 35));
  EXPECT_FALSE(instance->hitTest(45, 5));
}

}  // namespace
}  // namespace flinta
