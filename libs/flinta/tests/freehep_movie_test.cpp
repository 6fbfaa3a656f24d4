// SWF tags written by FreeHEP's tag classes (a small Java program compiled by the test) read by
// the player: lossless bitmaps from Java images, a sprite, an export, a sound and a start sound.
// FreeHEP's header claims two bytes more than it writes and it adds no End tag: the early-end
// warning is logged and the definition is complete.

#include <cstdlib>
#include <fstream>
#include <string>

#include "libs/flinta/bitmap_character_def.h"
#include "libs/flinta/sprite_definition.h"
#include "libs/flinta/tests/movie_test_support.h"
#include "libs/flinta/tests/temp_folder.h"

namespace flinta {
namespace {

using testing::Bytes;
using testing::bitmapRecords;

// Writes the tags with FreeHEP's classes into the file named by its argument.
const char kProgram[] =
    "import org.freehep.graphicsio.swf.*;\n"
    "import java.awt.Dimension;\n"
    "import java.awt.image.BufferedImage;\n"
    "import java.io.FileOutputStream;\n"
    "import java.util.Vector;\n"
    "\n"
    "// Writes SWF tags with FreeHEP's tag classes into the file named by its argument.\n"
    "public class FreehepTags {\n"
    "  public static void main(String[] args) throws Exception {\n"
    "    FileOutputStream file = new FileOutputStream(args[0]);\n"
    "    SWFOutputStream swf = new SWFOutputStream(file, new Dimension(100, 80), 12f, false);\n"
    "    BufferedImage argb = new BufferedImage(2, 1, BufferedImage.TYPE_INT_ARGB);\n"
    "    argb.setRGB(0, 0, 0x800000C8);\n"
    "    argb.setRGB(1, 0, 0xFF102030);\n"
    "    swf.writeTag(new DefineBitsLossless2(1, argb, null));\n"
    "    BufferedImage rgb = new BufferedImage(2, 1, BufferedImage.TYPE_INT_RGB);\n"
    "    rgb.setRGB(0, 0, 0x112233);\n"
    "    rgb.setRGB(1, 0, 0x445566);\n"
    "    swf.writeTag(new DefineBitsLossless(2, rgb, null));\n"
    "    Vector<SWFTag> inner = new Vector<SWFTag>();\n"
    "    inner.add(new ShowFrame());\n"
    "    inner.add(new ShowFrame());\n"
    "    swf.writeTag(new DefineSprite(3, 2, inner));\n"
    "    swf.writeTag(new ExportAssets(new int[] {3}, new String[] {\"Clip\"}));\n"
    "    swf.writeTag(new DefineSound(4, 3, 1, 1, false, 4, new int[] {1, 2, 3, 4, 5, 6, 7, 8}));\n"
    "    swf.writeTag(new StartSound(4, new SoundInfo(false, false, 0, 0, 3, null)));\n"
    "    swf.writeTag(new ShowFrame());\n"
    "    swf.close();\n"
    "  }\n"
    "}\n";

class FreehepMovieTest : public testing::MovieTest {
 protected:
  void SetUp() override {
    if (std::system("command -v javac >/dev/null 2>&1 && ls /usr/share/java/freehep-graphicsio-swf.jar >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "javac and FreeHEP's jars (scripts/install-deps.sh) are needed";
    }
    MovieTest::SetUp();
  }
  testing::TempFolder folder;
};

TEST_F(FreehepMovieTest, TagsFromItsClassesLoad) {
  std::ofstream(folder / "FreehepTags.java") << kProgram;
  const std::string classPath =
      "$(ls /usr/share/java/freehep-*.jar | grep -v -- '-[0-9]' | tr '\\n' ':')";
  const std::string command = "cd '" + folder.path() + "' && CP=" + classPath + " && javac -cp \"$CP\" FreehepTags.java && " +
                              "java -Djava.awt.headless=true -cp \"$CP:.\" FreehepTags tags.swf";
  ASSERT_EQ(std::system(command.c_str()), 0);
  MovieDefImpl* def = read(folder.read("tags.swf"), "tags.swf");
  EXPECT_TRUE(logged("warning: hit stream-end tag")) << log();
  EXPECT_EQ(def->getFrameCount(), 1);

  ASSERT_EQ(bitmapRecords().size(), 2u);
  // Java writes A 0x80, B 200 premultiplied (B 100); integer un-premultiplying gives 199.
  EXPECT_EQ(bitmapRecords()[0].name, "RGBA");
  EXPECT_EQ(bitmapRecords()[0].bytes, (Bytes{0, 0, 199, 0x80, 0x10, 0x20, 0x30, 255}));
  EXPECT_EQ(bitmapRecords()[1].name, "RGB");
  EXPECT_EQ(bitmapRecords()[1].bytes, (Bytes{0x11, 0x22, 0x33, 255, 0x44, 0x55, 0x66, 255}));

  // FreeHEP writes strings with a 16-bit length first, whose high zero byte ends the name.
  CharacterDef* clip = def->getExportedResource(StringI(""));
  ASSERT_TRUE(clip && clip->is(kClassSpriteDefinition));
  EXPECT_EQ(static_cast<SpriteDefinition*>(clip)->getFrameCount(), 2);

  ASSERT_EQ(sound.sounds.size(), 1u);
  EXPECT_EQ(sound.sounds[0].format, SoundHandler::kFormatNative16);
  EXPECT_EQ(sound.sounds[0].sampleRate, 11025);
  EXPECT_EQ(sound.sounds[0].sampleCount, 4);
  EXPECT_EQ(sound.sounds[0].data, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
  ASSERT_EQ(def->getPlaylist(0)->size(), 1);
  (*def->getPlaylist(0))[0]->execute(nullptr);
  EXPECT_EQ(sound.calls, (std::vector<std::string>{"play 0 3"})) << "the loop count is kept";
}

}  // namespace
}  // namespace flinta
