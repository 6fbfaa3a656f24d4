// Whole frames through the OpenGL ES 2.0 driver on a surfaceless context: techniques read from
// small descriptions, materials, generated programs, render lists and the post-effect chain,
// checked by the pixels read back and by the frame counters.

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>

#include "engine/core/log.h"
#include "engine/stream/stream_mgr.h"
#include "engine/video/driver_options.h"
#include "engine/video/frame_counters.h"
#include "engine/video/gl_state_cache.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/material.h"
#include "engine/video/render_job.h"
#include "engine/video/render_target.h"
#include "engine/video/render_technique.h"
#include "engine/video/shader_generator.h"
#include "engine/video/texture_loader.h"
#include "engine/video/texture_resource.h"
#include "engine/video/tests/gl_test_env.h"
#include "engine/video/tests/image_fixtures.h"
#include "engine/core/tests/log_lines.h"

namespace kovo::video {
namespace {

// Side of the square window in pixels. PixelAt sizes its buffer by it, so window and buffer have
// to agree.
constexpr uint32_t kSize = 64;

// The position goes out untransformed, so the full-screen quad covers the viewport whatever camera
// or world matrix a test sets.
const char* const kColorVertex = "attribute vec4 a_pos; void main() { gl_Position = a_pos; }";
const char* const kColorFragment =
    "precision mediump float; uniform vec4 u_color; void main() { gl_FragColor = u_color; }";

// Builds the text of a technique with a single pass. The extra render states follow the two fixed
// ones, and extra attributes follow a_pos, which matters to tests that depend on the order of the
// attribute list. Shader sources sit in CDATA sections, so characters such as < and & in them need
// no escaping.
std::string Technique(const std::string& renderState, const std::string& vertex = kColorVertex,
                      const std::string& fragment = kColorFragment, const std::string& extra = "") {
  return "<technique><pass name=\"main\">"
         "<uniforms><var name=\"u_color\" type=\"vec4\" val=\"material.color\"/></uniforms>"
         "<attributes><var name=\"a_pos\" val=\"mesh.positions\"/>" + extra + "</attributes>"
         "<renderstate><depthTest val=\"false\"/><culling val=\"false\"/>" + renderState + "</renderstate>"
         "<shader><vshader><![CDATA[" + vertex + "]]></vshader><fshader><![CDATA[" + fragment +
         "]]></fshader></shader></pass></technique>";
}

// Keeps the lines printed on the default log channel while it lives.
using LogCapture = kovo::testing::LogLines;

// Gives each test its own driver, window and set of techniques on a real context. Where no display
// can be had, the tests are skipped rather than failed.
class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // After a skip the test body does not run but TearDown does, so it has to cope with a window
    // and driver that were never made.
    if (test::GetDisplay(&why) == nullptr) GTEST_SKIP() << why;
    driver = std::make_unique<GLES20Driver>();
    SetCurrentDriver(driver.get());
    window = std::make_unique<test::OffscreenWindow>(kSize);  // its targets are made through the current driver
    SetCurrentWindow(window.get());
    ASSERT_TRUE(driver->Init(window.get()));
  }
  void TearDown() override {
    // Order matters here. Techniques go first, so that their programs are released while the
    // driver exists, then the window, whose targets were made through the driver, then the driver.
    // The current driver is cleared last, so it can still be looked up during all of this.
    techniques.clear();
    window.reset();
    driver.reset();
    SetCurrentDriver(nullptr);
    SetCurrentWindow(nullptr);
  }

  // Returns null only when the text cannot be loaded as a technique. A shader that fails to
  // compile still gives a technique, so tests check the shader's status as well. The list keeps a
  // reference until TearDown, so a technique outlives the materials a test creates on its stack.
  RenderTechniquePtr Load(const std::string& text) {
    auto technique = std::make_shared<RenderTechnique>();
    technique->SetName(String("test.xml"));
    if (!technique->LoadFromText(text)) return nullptr;
    techniques.push_back(technique);
    return technique;
  }

  // The job takes the material by pointer, so the tests keep their materials alive until the jobs
  // are flushed.
  RenderJob QuadJob(Material* material) {
    RenderJob job;
    job.SetGeometry(driver->GetFullScreenQuad());
    job.SetMaterial(material);
    return job;
  }

  // Returns the pixel as RGBA with red in the top byte, whereas SetColor takes ARGB: opaque red
  // goes in as 0xFFFF0000 and comes back as 0xFF0000FF. The call binds the window's default target
  // as a side effect.
  uint32_t PixelAt(int x, int y) {
    std::vector<uint8_t> pixels(kSize * kSize * 4);
    window->GetDefaultRenderTarget()->Bind();
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(driver->ReadPixels(0, 0, kSize, kSize, pixels.data()));
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * kSize + x) * 4];
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
  }

  // Left to the destructor, these would go in reverse order, the driver before the window.
  // TearDown resets them by hand to get the other order.
  std::unique_ptr<test::OffscreenWindow> window;
  std::unique_ptr<GLES20Driver> driver;
  std::vector<RenderTechniquePtr> techniques;
};

TEST_F(FrameTest, MaterialColourReachesThePixels) {
  RenderTechniquePtr technique = Load(Technique(""));
  ASSERT_NE(technique, nullptr);
  ASSERT_EQ(technique->GetPass(0)->shader->GetStatus(), 1) << technique->GetPass(0)->shader->GetLastError();
  Material material;
  material.SetTechnique(technique);
  material.SetColor(0xFFFF0000u);
  ASSERT_TRUE(driver->BeginFrame());
  driver->PushCamera(nullptr);
  EXPECT_TRUE(driver->SubmitJob(QuadJob(&material)));
  driver->FlushJobs();
  EXPECT_EQ(GetFrameCount(kCounterDips), 1);
  EXPECT_EQ(GetFrameCount(kCounterShaderChanges), 0) << "linking left the program current";
  // One vec4 colour is uploaded: 4 floats of 4 bytes.
  EXPECT_EQ(GetFrameCount(kCounterUniformBytes), 16);
  EXPECT_EQ(PixelAt(32, 32), 0xFF0000FFu);
  ASSERT_TRUE(driver->EndFrame());
  EXPECT_FALSE(driver->SubmitJob(QuadJob(&material))) << "no submissions outside a frame";
}

// All colours here are opaque, so blending with source alpha replaces the pixel completely and its
// colour tells which draw came last.
TEST_F(FrameTest, DrawLayersAndDistancesOrderTransparentDraws) {
  RenderTechniquePtr technique =
      Load(Technique("<blending val=\"true\" src=\"srcAlpha\" dst=\"invSrcAlpha\"/>"));
  ASSERT_NE(technique, nullptr);
  Material top;
  top.SetTechnique(technique);
  top.SetColor(0xFF00FF00u);
  top.SetDrawLayer(1);
  Material bottom;
  bottom.SetTechnique(technique);
  bottom.SetColor(0xFFFF0000u);
  ASSERT_TRUE(driver->BeginFrame());
  driver->PushCamera(nullptr);
  // The job for the top layer is submitted first, so keeping the order of submission would leave
  // red on screen instead of green.
  RenderJob first = QuadJob(&top);
  RenderJob second = QuadJob(&bottom);
  second.SetCenter(Vec3{0, 0, 100});  // far, but on the lower layer
  EXPECT_TRUE(driver->SubmitJob(first));
  EXPECT_TRUE(driver->SubmitJob(second));
  driver->FlushJobs();
  EXPECT_EQ(PixelAt(10, 10), 0x00FF00FFu) << "the higher layer is drawn last";

  // Copied from the bottom material, so technique and layer are the same and only the distance can
  // decide the order.
  Material nearMaterial = bottom;
  nearMaterial.SetColor(0xFF0000FFu);
  RenderJob nearJob = QuadJob(&nearMaterial);
  nearJob.SetCenter(Vec3{0, 0, 1});
  RenderJob farJob = QuadJob(&bottom);
  farJob.SetCenter(Vec3{0, 0, 50});
  // Again the draw expected last is submitted first: the job at distance 50 has to be drawn before
  // the one at distance 1, which leaves blue.
  EXPECT_TRUE(driver->SubmitJob(nearJob));
  EXPECT_TRUE(driver->SubmitJob(farJob));
  driver->FlushJobs();
  EXPECT_EQ(PixelAt(10, 10), 0x0000FFFFu) << "farthest first within a layer";
  driver->EndFrame();
}

// Solid draws of one layer are grouped by technique in the order the techniques were made, not by
// where they happen to lie in memory: two runs of the same frames flush them in the same order. The
// technique made first is placed at the higher address, so an order by address would draw it last.
TEST_F(FrameTest, SolidDrawsOfOneLayerFollowTheTechniquesCreationOrder) {
  // Raw storage for one technique. The size is rounded up to a multiple of 256, the alignment: a
  // size of 600 would give (600 + 255) / 256 * 256 = 768 bytes.
  struct alignas(256) Slot {
    unsigned char bytes[(sizeof(RenderTechnique) + 255) / 256 * 256];
  };
  // Elements of an array lie at rising addresses, so slots[1] is above slots[0]. Being static, the
  // storage also outlives the pointers into it.
  static Slot slots[2];
  auto place = [&](Slot& slot) {
    // Constructs the technique in the given slot. The global placement form is named explicitly,
    // so an operator new of the class itself would not be picked.
    auto* made = ::new (static_cast<void*>(slot.bytes)) RenderTechnique();
    // The storage is not from the heap, so the deleter only runs the destructor; a plain delete
    // would be undefined behaviour.
    RenderTechniquePtr technique(made, [](RenderTechnique* t) { t->~RenderTechnique(); });
    technique->SetName(String("test.xml"));
    return technique->LoadFromText(Technique("")) ? technique : nullptr;
  };
  // Made first but placed at the higher address, so creation order and address order contradict
  // each other.
  RenderTechniquePtr madeFirst = place(slots[1]);
  RenderTechniquePtr madeSecond = place(slots[0]);
  ASSERT_NE(madeFirst, nullptr);
  ASSERT_NE(madeSecond, nullptr);
  ASSERT_LT(madeFirst->GetSortBase(), madeSecond->GetSortBase());
  Material red;
  red.SetTechnique(madeFirst);
  red.SetColor(0xFFFF0000u);
  Material blue;
  blue.SetTechnique(madeSecond);
  blue.SetColor(0xFF0000FFu);
  ASSERT_TRUE(driver->BeginFrame());
  driver->PushCamera(nullptr);
  // Blue is submitted first and lies at the lower address, so both submission order and address
  // order would leave red on top. Only creation order ends with blue.
  EXPECT_TRUE(driver->SubmitJob(QuadJob(&blue)));
  EXPECT_TRUE(driver->SubmitJob(QuadJob(&red)));
  driver->FlushJobs();
  EXPECT_EQ(PixelAt(32, 32), 0x0000FFFFu) << "the later technique's draw is flushed last";
  driver->EndFrame();
}

// Loading succeeds although the fragment shader uses an undeclared name. The failure shows in the
// shader's status and in its error text, which says which of the two shaders failed.
TEST_F(FrameTest, CompileFailureIsReportedWithItsLog) {
  RenderTechniquePtr technique = Load(Technique("", kColorVertex, "void main() { gl_FragColor = undefinedThing; }"));
  ASSERT_NE(technique, nullptr);
  Shader& shader = *technique->GetPass(0)->shader;
  EXPECT_EQ(shader.GetStatus(), 0);
  EXPECT_NE(shader.GetLastError().find("fragment shader"), std::string::npos) << shader.GetLastError();
  Material material;
  material.SetTechnique(technique);
  ASSERT_TRUE(driver->BeginFrame());
  EXPECT_FALSE(driver->SubmitJob(QuadJob(&material))) << "a pass that did not link is skipped";
  driver->EndFrame();
}

// A pass without a shader element still loads and has a shader object, so the status can be read
// without a null check. Its status is 0 and jobs for it are refused.
TEST_F(FrameTest, PassWithoutShaderElementIsNotDrawn) {
  RenderTechniquePtr technique = Load(
      "<technique><pass name=\"a\"><attributes><var name=\"a_pos\" val=\"mesh.positions\"/></attributes></pass>"
      "</technique>");
  ASSERT_NE(technique, nullptr);
  EXPECT_EQ(technique->GetPass(0)->shader->GetStatus(), 0);
  Material material;
  material.SetTechnique(technique);
  ASSERT_TRUE(driver->BeginFrame());
  EXPECT_FALSE(driver->SubmitJob(QuadJob(&material)));
  driver->EndFrame();
}

// GLSL allows only comments and white space before #version. The driver's defines therefore have
// to be inserted behind that line, or neither of these shaders would compile.
TEST_F(FrameTest, VersionedShadersGetTheDefinesAfterTheVersionLine) {
  RenderTechniquePtr technique = Load(Technique("", std::string("#version 100\n") + kColorVertex,
                                                std::string("#version 100\n") + kColorFragment));
  ASSERT_NE(technique, nullptr);
  EXPECT_EQ(technique->GetPass(0)->shader->GetStatus(), 1) << technique->GetPass(0)->shader->GetLastError();
}

TEST_F(FrameTest, SkinningVariantsLink) {
  const std::string vertex =
      "attribute highp vec3 a_pos; attribute vec3 a_normal; varying vec3 v_n;\n"
      "void main() { v_n = a_normal; gl_Position = vec4(a_pos.xyz, 1.0); }";
  // The normal is multiplied by 0, so it is read by the fragment shader without changing the
  // colour.
  const std::string fragment = "precision mediump float; uniform vec4 u_color; varying vec3 v_n;\n"
                               "void main() { gl_FragColor = u_color + vec4(v_n, 0.0) * 0.0; }";
  RenderTechniquePtr technique =
      Load(Technique("", vertex, fragment, "<var name=\"a_normal\" val=\"mesh.normals\"/>"));
  ASSERT_NE(technique, nullptr);
  Shader& shader = *technique->GetPass(0)->shader;
  ASSERT_EQ(shader.GetStatus(), 1) << shader.GetLastError();
  // A capacity above 0 says that the shader can be built for skinning at all; the loop relies on
  // it.
  EXPECT_GT(shader.GetMaxBones(), 0u);
  for (uint32_t bones = 1; bones <= 4; ++bones) {
    // Asking for a number of bones yields the program for that number, and IsBuilt reports it
    // afterwards.
    ShaderProgram* program = shader.GetProgram(bones, nullptr, 0, driver.get(), 0);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->IsLinked()) << bones << ": " << shader.GetLastError();
    EXPECT_TRUE(shader.IsBuilt(bones));
    EXPECT_EQ(program->GetBones(), bones);
  }
  // Without bones there is no separate variant: the default program itself is returned, so the
  // pointers are equal.
  EXPECT_EQ(shader.GetProgram(0, nullptr, 0, driver.get(), 0), shader.GetDefaultProgram());
}

// Submits five equal jobs of 8 replicas and counts the draws left after merging. In the table,
// draws and batched count add up to 5, as a job merged into another one counts as batched instead
// of as a draw.
TEST_F(FrameTest, ReplicatedDrawsMergeIntoBatches) {
  const std::string opaque = Technique("");
  const std::string blended = Technique("<blending val=\"true\" src=\"srcAlpha\" dst=\"invSrcAlpha\"/>");
  struct Case {
    const char* name;
    const std::string* technique;
    bool sorting;
    bool disableBatching;
    int dips;
    int batched;
  } cases[] = {
      // In order-dependent lists a record joins only the record right before it: 2 + 2 + 1.
      {"transparent", &blended, true, false, 3, 2},
      // With free order the five merge up to the limit of min(replicas 8, capacity / 8, 32).
      {"solid sorted", &opaque, true, false, 1, 4},
      {"solid unsorted", &opaque, false, false, 3, 2},
      {"batching off", &opaque, true, true, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderTechniquePtr technique = Load(*c.technique);
    ASSERT_NE(technique, nullptr);
    Shader& shader = *technique->GetPass(0)->shader;
    ASSERT_EQ(shader.GetStatus(), 1) << shader.GetLastError();
    // All five jobs fit into one draw only if capacity / 8 is at least 5, which takes 40 bones.
    // With 39 the limit would be 4, and the sorted case would need two draws.
    ASSERT_GE(shader.GetMaxBones(), 40u) << "the limit must not come from the program capacity";
    Material material;
    material.SetTechnique(technique);
    material.SetColor(0xFF00FF00u);
    // The driver options are shared by the whole process, so the switch is set for this case and
    // put back at the end of the loop body.
    GetDriverOptions().disableBatching = c.disableBatching;
    driver->SetSortingEnabled(c.sorting);
    ASSERT_TRUE(driver->BeginFrame());
    driver->PushCamera(nullptr);
    for (int i = 0; i < 5; ++i) {
      RenderJob job = QuadJob(&material);
      job.SetReplicaCount(8);
      EXPECT_TRUE(driver->SubmitJob(job));
    }
    driver->FlushJobs();
    EXPECT_EQ(GetFrameCount(kCounterDips), c.dips);
    EXPECT_EQ(GetFrameCount(kCounterBatchedDips), c.batched);
    driver->EndFrame();
    GetDriverOptions().disableBatching = false;
    driver->SetSortingEnabled(true);
  }
}

TEST_F(FrameTest, TechniqueFilesFollowIncludesAndRefuseCyclesAndFilesPastTheirBound) {
  namespace fs = std::filesystem;
  // The process id in the folder name keeps test runs at the same time apart. A folder left behind
  // under the same name is removed first.
  const fs::path folder = fs::path(::testing::TempDir()) / ("kovo_techniques_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  ASSERT_TRUE(fs::create_directories(folder));
  const std::string pass = Technique("");
  // Cuts the root element's tags off, 11 characters in front and 12 behind, so that the bare pass
  // can be put into an include file.
  const std::string passElement = pass.substr(std::strlen("<technique>"), pass.size() - std::strlen("<technique></technique>"));
  // The loop runs from loop.xml to loop_a.inc to loop_b.inc and back to loop_a.inc, so the cycle
  // does not contain the file that was asked for. The large file is a valid technique followed by
  // 1 MiB of line breaks, so its size is the only thing to refuse.
  const struct {
    const char* name;
    std::string text;
  } files[] = {
      {"pass.inc", passElement + "\n"},
      {"good.xml", "<technique>\n#include \"pass.inc\"\n</technique>\n"},
      {"loop.xml", "<technique>\n#include \"loop_a.inc\"\n</technique>\n"},
      {"loop_a.inc", "#include \"loop_b.inc\"\n"},
      {"loop_b.inc", "<pass name=\"b\"/>\n#include \"loop_a.inc\"\n"},
      {"large.xml", pass + std::string(1u << 20, '\n')},
  };
  // The stream is a temporary that is closed at the end of the statement, so the files are
  // complete on disk before the folder is mounted.
  for (const auto& file : files) std::ofstream(folder / file.name, std::ios::binary) << file.text;
  auto& streams = stream::StreamMgr::GetInstance();
  const auto mount = streams.Mount(String(folder.string().c_str()), String());
  ASSERT_NE(mount, nullptr);
  RenderTechniqueMgr& manager = RenderTechniqueMgr::GetInstance();
  {
    LogCapture log;
    // Asked for without its extension. The include has to be expanded before the text is parsed,
    // since the file itself holds no pass.
    RenderTechniquePtr good = manager.Get(String("good"));
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->GetPassCount(), 1u);
    EXPECT_EQ(good->includes.size(), 1u);
    EXPECT_EQ(good->GetPass(0)->shader->GetStatus(), 1) << good->GetPass(0)->shader->GetLastError();
    EXPECT_EQ(manager.Get(String("good.xml")), good) << "cached under the name with its extension";

    EXPECT_EQ(manager.Get(String("loop")), nullptr);
    // Asked for a second time on purpose: the answer is null again, but the log must not get a
    // second line, which is checked below.
    EXPECT_EQ(manager.Get(String("loop")), nullptr);
    EXPECT_NE(log.text.find("loop.xml"), std::string::npos) << log.text;
    const std::string loop = "data file loop.xml is no technique the game can use: it has an include that cannot be expanded";
    const size_t first = log.text.find(loop);
    ASSERT_NE(first, std::string::npos) << log.text;
    // Searching from one character past the first match finds only a second report.
    EXPECT_EQ(log.text.find(loop, first + 1), std::string::npos) << "reported once";

    // A file larger than a technique can be, however good its pass, is refused before it is read.
    EXPECT_EQ(manager.Get(String("large")), nullptr);
    EXPECT_NE(log.text.find("data file large.xml is no technique the game can use: it is larger than a technique can be"),
              std::string::npos)
        << log.text;
  }
  // The manager is a singleton and would otherwise hold the loaded technique beyond the end of
  // this test's driver.
  manager.Clear();
  streams.Unmount(mount);
  fs::remove_all(folder);
}

// A technique file the game cannot use (empty, cut short, no XML, no pass) is said in one line that
// names it and why, however often it is asked for.
TEST_F(FrameTest, TechniqueFilesTheGameCannotUseAreSaidOnceEach) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(::testing::TempDir()) / ("kovo_bad_techniques_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  ASSERT_TRUE(fs::create_directories(folder));
  const std::string good = Technique("");
  // The expected reasons are the beginnings of the messages, since an XML error goes on with
  // details. The garbage text contains a zero byte, so its length is passed explicitly; without it
  // the string would end after three bytes.
  const struct {
    const char* name;
    std::string text;
    const char* why;
  } cases[] = {
      {"refused_empty.xml", "", "it is empty"},
      {"refused_cut.xml", good.substr(0, good.size() / 2), "it has an XML error at offset"},
      {"refused_garbage.xml", std::string("\x89\x01\xfe\x00\x7f", 5) + std::string(64, '\xc3'), "it has an XML error"},
      {"refused_no_root.xml", "<shader/>", "it has no technique element"},
      {"refused_no_pass.xml", "<technique></technique>", "it has no pass the game can draw"},
  };
  // Binary mode writes the bytes unchanged on any platform, which the garbage case depends on.
  for (const auto& c : cases) std::ofstream(folder / c.name, std::ios::binary) << c.text;
  auto& streams = stream::StreamMgr::GetInstance();
  const auto mount = streams.Mount(String(folder.string().c_str()), String());
  ASSERT_NE(mount, nullptr);
  RenderTechniqueMgr& manager = RenderTechniqueMgr::GetInstance();
  LogCapture log;
  // Within a round each file is asked for once. Clearing the manager after it means that a
  // remembered failure cannot be what keeps the later rounds quiet.
  for (int round = 0; round < 3; ++round) {
    for (const auto& c : cases) EXPECT_EQ(manager.Get(String(c.name)), nullptr) << c.name;
    manager.Clear();  // a reloaded technique is said no second time either
  }
  for (const auto& c : cases) {
    const std::string line = std::string("data file ") + c.name + " is no technique the game can use: " + c.why;
    const size_t first = log.text.find(line);
    EXPECT_NE(first, std::string::npos) << c.name << ":\n" << log.text;
    // Looks for the bare file name behind the expected text, so a second message about the file is
    // found even if it is worded differently.
    EXPECT_EQ(log.text.find(std::string(c.name), first + line.size()), std::string::npos) << "one line: " << log.text;
  }
  streams.Unmount(mount);
  fs::remove_all(folder);
}

TEST_F(FrameTest, TagsBeyondTheMaskAreReported) {
  // The mask has 32 bits, for ids 0 to 31. Forty names use those up, so the pass's tag "late" gets
  // an id without a bit.
  for (int i = 0; i < 40; ++i) driver->GetTagId(String::Format("early%d", i));
  LogCapture log;
  RenderTechniquePtr technique = Load(
      "<technique><pass name=\"late\" tag=\"late\"><attributes><var name=\"a_pos\" val=\"mesh.positions\"/></attributes>"
      "<shader><vshader><![CDATA[attribute vec4 a_pos; void main() { gl_Position = a_pos; }]]></vshader>"
      "<fshader><![CDATA[void main() { gl_FragColor = vec4(1.0); }]]></fshader></shader></pass></technique>");
  ASSERT_NE(technique, nullptr);
  // The technique is still loaded, but the tag adds nothing to its mask. The log has to name the
  // tag, because the mask alone does not tell why the pass is missing.
  EXPECT_EQ(technique->tagMask, 0u);
  EXPECT_NE(log.text.find("only tags 0 to 31 can be drawn"), std::string::npos) << log.text;
  EXPECT_NE(log.text.find("\"late\""), std::string::npos) << log.text;
}

// Draws the light direction as a colour: the shader maps -1 to 0, 0 to about 0x80 and 1 to 0xFF. A
// direction has no position, so only the rotation of the world matrix may change it.
TEST_F(FrameTest, ObjectSpaceLightDirectionIgnoresTranslation) {
  RenderTechniquePtr technique = Load(
      "<technique><pass name=\"p\"><uniforms><var name=\"u_dir\" type=\"vec3\" val=\"dlight.directionOS\"/></uniforms>"
      "<attributes><var name=\"a_pos\" val=\"mesh.positions\"/></attributes>"
      "<renderstate><depthTest val=\"false\"/><culling val=\"false\"/></renderstate>"
      "<shader><vshader><![CDATA[attribute vec4 a_pos; void main() { gl_Position = a_pos; }]]></vshader>"
      "<fshader><![CDATA[precision mediump float; uniform vec3 u_dir;"
      " void main() { gl_FragColor = vec4(u_dir * 0.5 + 0.5, 1.0); }]]></fshader></shader></pass></technique>");
  ASSERT_NE(technique, nullptr);
  ASSERT_EQ(technique->GetPass(0)->shader->GetStatus(), 1) << technique->GetPass(0)->shader->GetLastError();
  Light light;
  light.kind = 2;
  // The light points along the world's x axis.
  light.direction[0] = 1;
  ASSERT_TRUE(driver->AddLight(light));
  Material material;
  material.SetTechnique(technique);
  struct Case {
    const char* name;
    Matrix4 world;
    uint32_t pixel;  // RGBA
  };
  Matrix4 moved;
  // The offsets are far larger than the unit direction, so if they took part in the transform the
  // colour would be visibly off.
  moved.m[12] = 100, moved.m[13] = -40, moved.m[14] = 7;
  Matrix4 turned = moved;  // a quarter turn about z: the world x axis is the object's -y
  // Elements 0 to 2 hold where the object's x axis goes, here to the world's y, and elements 4 to
  // 6 where its y axis goes, here to the world's -x.
  turned.m[0] = 0, turned.m[1] = 1, turned.m[4] = -1, turned.m[5] = 0;
  // Translated only, the direction stays (1, 0, 0) and gives FF 80 80. Turned, it is (0, -1, 0)
  // for the object and gives 80 00 80.
  const Case cases[] = {{"translated", moved, 0xFF8080FFu}, {"turned and translated", turned, 0x800080FFu}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(driver->BeginFrame());
    driver->PushCamera(nullptr);
    RenderJob job = QuadJob(&material);
    job.SetTransform(c.world, false);
    EXPECT_TRUE(driver->SubmitJob(job));
    driver->FlushJobs();
    const uint32_t pixel = PixelAt(32, 32);
    // Compares one channel at a time, red first. A component of 0 maps to 127.5, which may be
    // rounded either way, hence the tolerance. The counter is signed so that the loop can end
    // below 0.
    for (int shift = 24; shift >= 0; shift -= 8) {
      EXPECT_NEAR(static_cast<int>((pixel >> shift) & 0xFF), static_cast<int>((c.pixel >> shift) & 0xFF), 2)
          << std::hex << pixel;
    }
    driver->EndFrame();
  }
}

TEST_F(FrameTest, ThreeEffectPostChain) {
  RenderTechniquePtr scene = Load(Technique(""));
  const std::string effect =
      "<technique><pass name=\"fx\">"
      "<attributes><var name=\"a_pos\" val=\"mesh.positions\"/><var name=\"a_uv\" val=\"mesh.uv0\"/></attributes>"
      "<samplers><var name=\"s_prev\" val=\"previous\"/></samplers>"
      "<renderstate><depthTest val=\"false\"/><culling val=\"false\"/></renderstate>"
      "<shader><vshader><![CDATA[attribute vec4 a_pos; attribute vec2 a_uv; varying vec2 v_uv;"
      " void main() { v_uv = a_uv; gl_Position = a_pos; }]]></vshader>"
      "<fshader><![CDATA[precision mediump float; uniform sampler2D s_prev; varying vec2 v_uv;"
      " void main() { gl_FragColor = texture2D(s_prev, v_uv) + vec4(0.25, 0.0, 0.0, 0.0); }]]></fshader>"
      "</shader></pass></technique>";
  RenderTechniquePtr post = Load(effect);
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(post, nullptr);
  ASSERT_EQ(post->GetPass(0)->shader->GetStatus(), 1) << post->GetPass(0)->shader->GetLastError();
  Material sceneMaterial;
  sceneMaterial.SetTechnique(scene);
  // The scene is black, so the red in the result comes from the effects alone.
  sceneMaterial.SetColor(0xFF000000u);
  Material effects[3];
  std::vector<Material*> chain;
  // The three materials share one technique, so a right result depends on the driver giving each
  // effect the output of the one before it as "previous".
  for (Material& m : effects) {
    m.SetTechnique(post);
    chain.push_back(&m);
  }
  ASSERT_TRUE(driver->BeginFrame());
  driver->PushCamera(nullptr);
  driver->BeginPostEffects(chain, 1);
  EXPECT_EQ(driver->GetPingPong(), 0);
  // The scene's job is not flushed here: ending the chain draws what is queued before it runs the
  // effects.
  EXPECT_TRUE(driver->SubmitJob(QuadJob(&sceneMaterial)));
  driver->EndPostEffects(nullptr);
  // One draw for the scene and one for each of the three effects.
  EXPECT_EQ(GetFrameCount(kCounterDips), 4);
  const uint32_t pixel = PixelAt(5, 5);
  // A single effect gives 0.25 * 255, about 63. This check passes if only the last one worked; the
  // exact check below needs all three: 0.75 * 255 is about 191.
  EXPECT_GE(static_cast<int>(pixel >> 24), 63) << "the last effect reached the screen";
  EXPECT_EQ((pixel >> 16) & 0xFF, 0u);
  // Each effect adds to what the one before wrote: three effects give 0.75.
  EXPECT_NEAR(static_cast<int>(pixel >> 24), 191, 3) << std::hex << pixel;
  driver->EndFrame();
}

// The buffer the scene of a post-effect chain goes into: the multisampled one (2) when anti-aliasing
// is asked for, or in the automatic mode when the window's own surface is multisampled and no
// effect reads the previous buffer; else buffer 0.
TEST_F(FrameTest, PostEffectSceneBufferFollowsTheModeAndTheWindow) {
  RenderTechniquePtr plain = Load(Technique(""));
  RenderTechniquePtr readsPrevious =
      Load("<technique><pass name=\"fx\"><attributes><var name=\"a_pos\" val=\"mesh.positions\"/></attributes>"
           "<samplers><var name=\"s_prev\" val=\"#previous\"/></samplers>"
           "<shader><vshader><![CDATA[attribute vec4 a_pos; void main() { gl_Position = a_pos; }]]></vshader>"
           "<fshader><![CDATA[precision mediump float; uniform sampler2D s_prev;"
           " void main() { gl_FragColor = texture2D(s_prev, vec2(0.5)); }]]></fshader></shader></pass></technique>");
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(readsPrevious, nullptr);
  // The flag is set while loading, from the sampler's value. The automatic mode depends on it, so
  // the cases below would prove nothing without it.
  ASSERT_TRUE(readsPrevious->readsPrevious);
  // The last case asks for anti-aliasing on a multisampled window and still expects buffer 0, so
  // the option wins over the mode.
  const struct {
    const char* why;
    int mode;
    uint32_t windowMultisampling;
    bool effectReadsPrevious;
    bool disableAA;
    int expected;
  } kCases[] = {
      {"automatic on a single-sampled window", 0, 0, false, false, 0},
      {"automatic on a multisampled window", 0, 2, false, false, 2},
      {"automatic, an effect reads the previous buffer", 0, 2, true, false, 0},
      {"anti-aliasing asked for", 2, 0, false, false, 2},
      {"no anti-aliasing asked for", 1, 2, false, false, 0},
      {"\"Disable Post Effect AA\" on", 2, 2, false, true, 0},
  };
  for (const auto& c : kCases) {
    WindowDesc desc;
    desc.multisampling = c.windowMultisampling;
    window->SetDesc(desc);
    GetDriverOptions().disablePostEffectAA = c.disableAA;
    Material effect;
    effect.SetTechnique(c.effectReadsPrevious ? readsPrevious : plain);
    ASSERT_TRUE(driver->BeginFrame()) << c.why;
    driver->PushCamera(nullptr);
    driver->BeginPostEffects({&effect}, c.mode);
    // Read before the effects run, while the index still names the buffer the scene goes into.
    EXPECT_EQ(driver->GetPingPong(), c.expected) << c.why;
    driver->EndPostEffects(nullptr);
    driver->EndFrame();
  }
  // The option is shared by the whole process, and the last case leaves it switched on.
  GetDriverOptions().disablePostEffectAA = false;
}

TEST_F(FrameTest, AutomaticTargetSizesExistOnlyForTheFirst32Slots) {
  // Takes slots 0 to 32, so "slot32" below is refused although a target of that name is declared.
  for (int i = 0; i < 33; ++i) driver->DeclareRenderTarget(String::Format("slot%d", i));
  ShaderParameter small;
  EXPECT_TRUE(driver->ResolveAutoParameter(small, String("rendertarget.size.slot3")));
  // The source number is the first size source plus the slot. Resolving also sets the parameter's
  // type, as the size is a pair of floats.
  EXPECT_EQ(small.autoSource, kAutoSizeFirst + 3);
  EXPECT_EQ(small.GetType(), kUniformVec2);
  ShaderParameter beyond;
  EXPECT_FALSE(driver->ResolveAutoParameter(beyond, String("rendertarget.ratio.slot32")));
  ShaderParameter screen;
  // The window's default target has a source of its own outside the range of the 32 slots.
  EXPECT_TRUE(driver->ResolveAutoParameter(screen, String("rendertarget.size.default")));
  EXPECT_EQ(screen.autoSource, kAutoSizeDefault);
  ShaderParameter capitals;
  EXPECT_TRUE(driver->ResolveAutoParameter(capitals, String("MATRIX.WORLDVIEWPROJ")));
  EXPECT_EQ(capitals.autoSource, 28u);
  ShaderParameter blank;
  // Names are matched regardless of case but are not trimmed: the blank at the end makes this an
  // unknown name.
  EXPECT_FALSE(driver->ResolveAutoParameter(blank, String("matrix.worldViewProj ")));
}

// A viewport without height is no error: the job is accepted and flushed, but the white quad
// leaves the pixel at the black the target was cleared to.
TEST_F(FrameTest, ZeroHeightViewportDrawsNothing) {
  RenderTechniquePtr technique = Load(Technique(""));
  Material material;
  material.SetTechnique(technique);
  material.SetColor(0xFFFFFFFFu);
  ASSERT_TRUE(driver->BeginFrame());
  CameraSnapshot camera;
  camera.viewport[0] = 0, camera.viewport[1] = 10, camera.viewport[2] = 20, camera.viewport[3] = 10;
  driver->PushCameraSnapshot(camera);
  EXPECT_TRUE(driver->SubmitJob(QuadJob(&material)));
  driver->FlushJobs();
  EXPECT_EQ(PixelAt(5, 5), 0x000000FFu);
  driver->EndFrame();
}

// OpenGL ES 2.0 has no depth format for glReadPixels. The call has to report that and leave the
// caller's buffer alone, which the -1 put in beforehand shows.
TEST_F(FrameTest, DepthCannotBeReadOnEs2) {
  float depth[4] = {-1, -1, -1, -1};
  EXPECT_FALSE(driver->ReadDepth(0, 0, 2, 2, depth));
  EXPECT_EQ(depth[0], -1.0f);
}

TEST_F(FrameTest, LightsAndFogLimits) {
  // The limit is capped at 32. The define is updated with the capped value, so shaders size their
  // light arrays by what the driver really uses.
  driver->SetMaxLights(40);
  EXPECT_EQ(driver->GetMaxLights(), 32);
  EXPECT_EQ(driver->GetDefines().at(String("MAX_LIGHTS")), String("32"));
  driver->SetMaxLights(8);
  Light light;
  // Fills the limit of 8 exactly. The next light is refused and the count stays as it was.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(driver->AddLight(light));
  EXPECT_FALSE(driver->AddLight(light));
  EXPECT_EQ(driver->GetLights().count, 8);
  const uint32_t white = 0xFFFFFFFFu;
  // Both fog distances are 10, which makes the range between them empty. The call has to accept
  // that.
  driver->SetFog(&white, 10.0f, 10.0f);
  ASSERT_TRUE(driver->BeginFrame());
  driver->SetMaxLights(4);
  EXPECT_EQ(driver->GetMaxLights(), 8) << "ignored while recording";
  driver->EndFrame();
}

// u_amount is stored in the material and has a range, while u_color is fed from the material's
// colour. Only the first takes up space among the material's values.
TEST_F(FrameTest, MaterialParametersClampAndKeysFollowChanges) {
  RenderTechniquePtr technique = Load(
      "<technique><pass name=\"p\"><uniforms>"
      "<var name=\"u_color\" type=\"vec4\" val=\"material.color\"/>"
      "<var name=\"u_amount\" type=\"float\" default=\"0.5\" min=\"0\" max=\"1\"/></uniforms>"
      "<attributes><var name=\"a_pos\" val=\"mesh.positions\"/></attributes>"
      "<shader><vshader><![CDATA[attribute vec4 a_pos; void main() { gl_Position = a_pos; }]]></vshader>"
      "<fshader><![CDATA[precision mediump float; uniform vec4 u_color; uniform float u_amount;"
      " void main() { gl_FragColor = u_color * u_amount; }]]></fshader></shader></pass></technique>");
  ASSERT_NE(technique, nullptr);
  Material material;
  material.SetTechnique(technique);
  // One float. The colour has its own place in the material and is not counted here.
  ASSERT_EQ(material.GetValueSize(), 4u);
  ShaderParameter five(kUniformFloat, 1, nullptr);
  const float value = 5.0f;
  five.SetFloats(0, &value, 1);
  // The value 5 is accepted and not refused, but it is stored as 1, the maximum declared for the
  // uniform.
  EXPECT_TRUE(material.SetParameter(0, String("u_amount"), five));
  float stored = 0;
  std::memcpy(&stored, material.GetParameterData(0, material.FindParameter(0, String("u_amount"))), 4);
  EXPECT_EQ(stored, 1.0f);
  EXPECT_FALSE(material.SetParameter(1, String("u_amount"), five)) << "no second pass";
  // A value read out is a copy: later changes of the material leave it as it was.
  const int32_t amount = material.FindParameter(0, String("u_amount"));
  const ShaderParameter read = material.GetParameterValue(0, amount);
  ASSERT_NE(read.GetData(), nullptr);
  EXPECT_EQ(read.GetType(), uint32_t{kUniformFloat});
  const float zero = 0.0f;
  five.SetFloats(0, &zero, 1);
  material.SetParameter(0, String("u_amount"), five);
  EXPECT_EQ(*static_cast<const float*>(read.GetData()), 1.0f);
  EXPECT_EQ(*static_cast<const float*>(material.GetParameterValue(0, amount).GetData()), 0.0f);
  // A wrong uniform index or pass gives an empty parameter, whose data pointer is null, so callers
  // can test for that.
  EXPECT_EQ(material.GetParameterValue(0, 7).GetData(), nullptr) << "no such uniform";
  EXPECT_EQ(material.GetParameterValue(1, amount).GetData(), nullptr) << "no such pass";
  // A copy has equal values and the same state key. Changing its colour must end the equality, or
  // draws with different colours could be taken for the same.
  Material copy = material;
  EXPECT_TRUE(copy.Equals(material));
  EXPECT_EQ(copy.GetStateKey(), material.GetStateKey());
  copy.SetColor(0xFF123456u);
  EXPECT_FALSE(copy.Equals(material));
}

// Texture matrices compare within float rounding: a tolerance of 2^-23, times the element's size
// when that is above 1. Keys not yet computed leave the comparison to the values.
TEST_F(FrameTest, MaterialTextureMatricesCompareWithinARelativeTolerance) {
  RenderTechniquePtr technique = Load(
      "<technique><pass name=\"p\"><attributes><var name=\"a_pos\" val=\"mesh.positions\"/></attributes>"
      "<samplers><var name=\"s_tex0\"/></samplers>"
      "<shader><vshader><![CDATA[attribute vec4 a_pos; void main() { gl_Position = a_pos; }]]></vshader>"
      "<fshader><![CDATA[precision mediump float; void main() { gl_FragColor = vec4(1.0); }]]></fshader></shader>"
      "</pass></technique>");
  ASSERT_NE(technique, nullptr);
  struct Case {
    const char* why;
    float a;
    float b;
    bool equal;
  };
  // The gap between neighbouring floats is 2^-14 at 1000, about 0.00006, and the tolerance there
  // is 1000 * 2^-23, about 0.00012, so neighbours are equal. At 0.5 the gap is 2^-24, within the
  // plain 2^-23. The other two pairs differ by 0.1 and 0.0001, far more than allowed.
  const Case cases[] = {
      {"1000 and the next float above it", 1000.0f, std::nextafter(1000.0f, 2000.0f), true},
      {"1000 and 1000.1", 1000.0f, 1000.1f, false},
      {"0.5 and the next float above it", 0.5f, std::nextafter(0.5f, 1.0f), true},
      {"0.5 and 0.5001", 0.5f, 0.5001f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Material first;
    Material second;
    first.SetTechnique(technique);
    second.SetTechnique(technique);
    // The sampler without a value becomes a texture binding of the material, and the matrix under
    // test belongs to that binding.
    ASSERT_EQ(first.GetBindingCount(), 1u);
    first.GetBinding(0).GetMatrix().m[5] = c.a;
    second.GetBinding(0).GetMatrix().m[5] = c.b;
    EXPECT_EQ(first.Equals(second), c.equal);
    // Comparing by pass has to follow the same tolerance as comparing whole materials.
    EXPECT_EQ(first.PassEquals(second, 0), c.equal);
  }
}

// With the texture loader at full quality (the menus) a texture left coarse by streaming is
// reloaded at the default minimum LOD before it is drawn, and the material's pointer shows it;
// outside full quality it is drawn as it is.
TEST_F(FrameTest, FullQualityReloadsACoarseTextureBeforeItIsDrawn) {
  namespace fs = std::filesystem;
  // mkdtemp replaces the Xs in place, so the pattern must be a writable array and not a pointer to
  // a literal.
  char pattern[] = "/tmp/frame_lod_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path folder = pattern;
  const uint32_t side = 512;
  // A PVR version 3 pixel format: the low four bytes name the channels, the high four give their
  // bits. Four channels of 4 bits make 2 bytes per pixel, as used in the sum below.
  const uint64_t rgba4444 = 'r' | ('g' << 8) | ('b' << 16) | (uint64_t('a') << 24) | (0x04040404ull << 32);
  uint32_t levels = 0;
  uint64_t bytes = 0;
  // Adds up the whole mipmap chain. From 512 down to 1 there are 10 levels with 349525 pixels, so
  // 699050 bytes. The loop ends only after the 1 by 1 level has been counted.
  for (uint32_t s = side;; s /= 2) {
    ++levels;
    bytes += uint64_t(s) * s * 2;
    if (s == 1) break;
  }
  ASSERT_TRUE(testing::WriteFile((folder / "big.pvr").string(),
                                 testing::MakePvr3(rgba4444, side, side, levels, 1, std::vector<uint8_t>(bytes, 0x5A))));
  auto& streams = stream::StreamMgr::GetInstance();
  const auto mount = streams.Mount(String(folder.string().c_str()), String());
  ASSERT_NE(mount, nullptr);
  RenderTechniquePtr technique = Load(
      "<technique><pass name=\"p\"><attributes><var name=\"a_pos\" val=\"mesh.positions\"/></attributes>"
      "<samplers><var name=\"s_tex0\"/></samplers>"
      "<renderstate><depthTest val=\"false\"/><culling val=\"false\"/></renderstate>"
      "<shader><vshader><![CDATA[attribute vec4 a_pos; void main() { gl_Position = a_pos; }]]></vshader>"
      "<fshader><![CDATA[precision mediump float; uniform sampler2D s_tex0;"
      " void main() { gl_FragColor = texture2D(s_tex0, vec2(0.5)); }]]></fshader></shader></pass></technique>");
  ASSERT_NE(technique, nullptr);
  ASSERT_EQ(technique->GetPass(0)->shader->GetStatus(), 1) << technique->GetPass(0)->shader->GetLastError();
  TextureLoader& loader = TextureLoader::GetInstance();
  // Switched on before the texture is requested, so that it comes in at a coarse level and not in
  // full.
  loader.SetStreamingEnabled(true);
  TextureResourcePtr texture = loader.Get(String("big.pvr"));
  ASSERT_NE(texture, nullptr);
  ASSERT_EQ(texture->GetLod(), 2u) << "streamed in at its preview";
  Material material;
  material.SetTechnique(technique);
  ASSERT_EQ(material.GetBindingCount(), 1u);
  material.GetBinding(0).texture = texture;
  // The order of the cases matters, since both draw the same texture: the first needs it still
  // coarse. LOD 2 is 512 / 4 = 128 pixels wide.
  struct Case {
    const char* why;
    bool fullQuality;
    uint32_t lod;
    int32_t width;
  } cases[] = {{"streaming: drawn as it is", false, 2, 128}, {"full quality: reloaded first", true, 0, 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    loader.SetFullQuality(c.fullQuality);
    ASSERT_TRUE(driver->BeginFrame());
    driver->PushCamera(nullptr);
    EXPECT_TRUE(driver->SubmitJob(QuadJob(&material)));
    driver->FlushJobs();
    ASSERT_TRUE(driver->EndFrame());
    // The test's own pointer shows the new level, so the texture is reloaded in place and other
    // holders of it see the change too.
    EXPECT_EQ(texture->GetLod(), c.lod);
    EXPECT_EQ(texture->GetWidth(), c.width);
  }
  // The references are dropped before the loader unloads. The loader is a singleton, so its
  // textures have to be released here, while the driver still exists.
  material.GetBinding(0).texture.reset();
  texture.reset();
  loader.UnloadAll();
  TextureLoader::DestroyInstance();
  streams.Unmount(mount);
  fs::remove_all(folder);
}

TEST_F(FrameTest, PassWhoseProgramUsesAnUndeclaredUniformIsNotDrawn) {
  struct Case {
    const char* why;
    const char* fragment;
    const char* undeclared;  // null: every uniform is declared
  };
  // The extra uniforms take part in the colour, because the linker may drop unused ones and the
  // check would have nothing to find. OpenGL names an active array after its first element,
  // "u_tints[0]", while the message is expected to give the bare name.
  const Case cases[] = {
      {"every uniform declared", kColorFragment, nullptr},
      {"a uniform the pass does not declare", "precision mediump float; uniform vec4 u_color; uniform vec4 u_tint;"
       " void main() { gl_FragColor = u_color * u_tint; }", "u_tint"},
      {"an undeclared array, checked by its name before the bracket",
       "precision mediump float; uniform vec4 u_color; uniform vec4 u_tints[2];"
       " void main() { gl_FragColor = u_color * u_tints[1]; }", "u_tints"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RenderTechniquePtr technique = Load(Technique("", kColorVertex, c.fragment));
    ASSERT_NE(technique, nullptr);
    Shader& shader = *technique->GetPass(0)->shader;
    ASSERT_TRUE(shader.GetDefaultProgram()->IsLinked()) << "the program itself links";
    EXPECT_EQ(shader.GetStatus(), c.undeclared == nullptr ? 1 : 0);
    if (c.undeclared != nullptr) {
      EXPECT_NE(shader.GetLastError().find(std::string("Uniform ") + c.undeclared + " has not been declared"),
                std::string::npos)
          << shader.GetLastError();
    }
    Material material;
    material.SetTechnique(technique);
    material.SetColor(0xFFFF0000u);
    ASSERT_TRUE(driver->BeginFrame());
    driver->PushCamera(nullptr);
    // An undeclared uniform would be drawn with a value nobody set, so the whole pass is refused
    // and the pixel stays at the cleared black.
    EXPECT_EQ(driver->SubmitJob(QuadJob(&material)), c.undeclared == nullptr);
    driver->FlushJobs();
    EXPECT_EQ(PixelAt(32, 32), c.undeclared == nullptr ? 0xFF0000FFu : 0x000000FFu);
    driver->EndFrame();
  }
}

TEST_F(FrameTest, ProgramsWithoutSkinningNeverBindTheSkinningAttributes) {
  // The source declares the skinning attributes itself (skinned programs get them from the
  // injected code). An attribute that the pass declares but the program does not use comes
  // first, so the location the linker picks for an attribute left unbound differs from its index
  // in the pass's list.
  const std::string vertex =
      "attribute highp vec3 a_pos;\n"
      "#ifndef HAS_SKINNING\n"
      "attribute highp vec4 _a_node_indices_; attribute highp vec4 _a_node_weights_;\n"
      "#endif\n"
      "void main() { gl_Position = vec4(a_pos.xyz, 1.0) + (_a_node_indices_ + _a_node_weights_) * 0.001; }";
  RenderTechniquePtr technique = Load(Technique("", vertex, kColorFragment,
                                                "<var name=\"a_unused\" val=\"mesh.uv0\"/>"));
  ASSERT_NE(technique, nullptr);
  Shader& shader = *technique->GetPass(0)->shader;
  ASSERT_EQ(shader.GetStatus(), 1) << shader.GetLastError();
  const ShaderInputs& fixed = technique->GetPass(0)->fixedInputs;
  // These are positions in the pass's list. The programs' attribute arrays are indexed the same
  // way, and a bound attribute has this number as its location.
  const int32_t indicesIndex = fixed.FindAttribute(String("_a_node_indices_"));
  const int32_t weightsIndex = fixed.FindAttribute(String("_a_node_weights_"));
  ASSERT_GE(indicesIndex, 0) << "the pass's inputs are completed for skinning";
  ASSERT_GE(weightsIndex, 0);
  GLStateCache& cache = *GLStateCache::GetCurrent();

  ShaderProgram& plain = *shader.GetDefaultProgram();
  ASSERT_TRUE(plain.IsLinked());
  // Although the plain program uses both attributes, the driver must leave them unbound there, so
  // the linker chooses their locations.
  EXPECT_FALSE(plain.attributes[static_cast<size_t>(indicesIndex)].bound);
  EXPECT_FALSE(plain.attributes[static_cast<size_t>(weightsIndex)].bound);
  EXPECT_NE(glGetAttribLocation(cache, plain.program, "_a_node_indices_"), indicesIndex) << "bound before linking";
  EXPECT_NE(glGetAttribLocation(cache, plain.program, "_a_node_weights_"), weightsIndex) << "bound before linking";

  // Built for two bones, this variant does read the skinning attributes. They must be bound to
  // their list positions before linking, as a binding takes effect only when a program is linked.
  ShaderProgram* skinned = shader.GetProgram(2, nullptr, 0, driver.get(), 0);
  ASSERT_NE(skinned, nullptr);
  ASSERT_TRUE(skinned->IsLinked()) << shader.GetLastError();
  EXPECT_TRUE(skinned->attributes[static_cast<size_t>(indicesIndex)].bound);
  EXPECT_TRUE(skinned->attributes[static_cast<size_t>(weightsIndex)].bound);
  EXPECT_EQ(glGetAttribLocation(cache, skinned->program, "_a_node_indices_"), indicesIndex);
  EXPECT_EQ(glGetAttribLocation(cache, skinned->program, "_a_node_weights_"), weightsIndex);
}

// Automatic matrices and fog read back from the program after one draw.
class AutomaticValuesTest : public FrameTest {
 protected:
  static constexpr int kMatrixFloats = 16;
  // Filled from the program and not from the driver's own data, so the values are those that were
  // really uploaded. A uniform that was not uploaded reads as 0.
  struct Readback {
    float view[kMatrixFloats];
    float texture1[kMatrixFloats];
    float fog[4];
  };

  // A pass with the given number of material samplers, drawn once with a camera whose view holds
  // 1 to 16, into the window's screen or into another target.
  Readback Draw(int samplers, bool intoScreen) {
    // The number of samplers decides how many texture bindings the material gets, and so whether
    // there is a texture matrix 1.
    std::string samplerVars;
    for (int i = 0; i < samplers; ++i) samplerVars += "<var name=\"s_tex" + std::to_string(i) + "\"/>";
    RenderTechniquePtr technique = Load(
        "<technique><pass name=\"p\"><uniforms>"
        "<var name=\"u_view\" type=\"mat4\" val=\"matrix.view\"/>"
        "<var name=\"u_tex1\" type=\"mat4\" val=\"matrix.texture1\"/>"
        "<var name=\"u_fog\" type=\"vec4\" val=\"fog.color\"/></uniforms>"
        "<attributes><var name=\"a_pos\" val=\"mesh.positions\"/></attributes>"
        "<samplers>" + samplerVars + "</samplers>"
        "<renderstate><depthTest val=\"false\"/><culling val=\"false\"/></renderstate>"
        "<shader><vshader><![CDATA[attribute vec4 a_pos; void main() { gl_Position = a_pos; }]]></vshader>"
        "<fshader><![CDATA[precision mediump float; uniform mat4 u_view; uniform mat4 u_tex1; uniform vec4 u_fog;"
        " void main() { gl_FragColor = (u_view[0] + u_tex1[0] + u_fog) * 0.001; }]]></fshader></shader>"
        "</pass></technique>");
    // Zeroed first, so that a technique that fails to load gives defined values to the caller's
    // comparisons.
    Readback result = {};
    EXPECT_NE(technique, nullptr);
    if (technique == nullptr) return result;
    Shader& shader = *technique->GetPass(0)->shader;
    EXPECT_EQ(shader.GetStatus(), 1) << shader.GetLastError();
    Material material;
    material.SetTechnique(technique);
    // Binding 1 exists only with two samplers or more. The translation of 0.5 marks its matrix, so
    // it can be told from an identity matrix.
    if (samplers > 1) material.GetBinding(1).GetMatrix().m[12] = 0.5f;

    RenderTargetPtr other = driver->CreateRenderTarget();
    EXPECT_TRUE(other->Setup(String("other"), String("T8888"), {kSize, kSize})) << other->GetLastError();
    EXPECT_TRUE(driver->BeginFrame());
    CameraSnapshot camera;
    // Sixteen different values, so an element that ends up in the wrong place or with the wrong
    // sign is noticed.
    for (int i = 0; i < kMatrixFloats; ++i) camera.view.m[i] = static_cast<float>(i + 1);
    driver->PushCameraSnapshot(camera);
    // Changed after the frame has begun and before the job is submitted, so that the job belongs
    // to the other target.
    if (!intoScreen) driver->SetRenderTarget(other);
    EXPECT_TRUE(driver->SubmitJob(QuadJob(&material)));
    driver->FlushJobs();
    driver->EndFrame();

    GLStateCache& cache = *GLStateCache::GetCurrent();
    // Uniform values belong to the program and stay until they are set again or the program is
    // relinked, so they can still be read after the frame. The shader uses all three, otherwise
    // the linker could remove them and they would have no location.
    const GLuint program = shader.GetDefaultProgram()->program;
    ::glGetUniformfv(program, glGetUniformLocation(cache, program, "u_view"), result.view);
    ::glGetUniformfv(program, glGetUniformLocation(cache, program, "u_tex1"), result.texture1);
    ::glGetUniformfv(program, glGetUniformLocation(cache, program, "u_fog"), result.fog);
    return result;
  }
};

TEST_F(AutomaticValuesTest, ScreenVariantsTurnTheViewWithTheWindow) {
  // The uploaded view's columns 0 and 1 are sign x the camera's column "from"; columns 2 and 3
  // are the camera's.
  struct Column {
    // Index of the camera's column that the uploaded column is taken from. A quarter turn swaps
    // columns 0 and 1.
    int from;
    float sign;
  };
  struct Case {
    const char* why;
    int orientation;
    bool intoScreen;
    Column column0, column1;
  };
  // For the camera's first row 1, 2, 3, 4 the upload is -1, -2, 3, 4 upside down, -2, 1, 3, 4 for
  // orientation 1 and 2, -1, 3, 4 for orientation 3. The last case uses the same orientation as
  // the second, so only the target makes the difference.
  const Case cases[] = {
      {"screen, upright: the plain view", 0, true, {0, 1}, {1, 1}},
      {"screen, upside down: the first two columns negated", 2, true, {0, -1}, {1, -1}},
      {"screen, a quarter turn", 1, true, {1, -1}, {0, 1}},
      {"screen, the other quarter turn", 3, true, {1, 1}, {0, -1}},
      {"another target ignores the window's orientation", 2, false, {0, 1}, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    window->SetOrientation(c.orientation);
    const Readback values = Draw(0, c.intoScreen);
    // A row is four consecutive elements of the matrix: row 1 of the camera is 5, 6, 7, 8.
    for (int row = 0; row < 4; ++row) {
      const float camera[4] = {static_cast<float>(row * 4 + 1), static_cast<float>(row * 4 + 2),
                               static_cast<float>(row * 4 + 3), static_cast<float>(row * 4 + 4)};
      const float expected[4] = {c.column0.sign * camera[c.column0.from], c.column1.sign * camera[c.column1.from],
                                 camera[2], camera[3]};
      for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(values.view[row * 4 + column], expected[column]) << "row " << row << ", column " << column;
      }
    }
  }
}

TEST_F(AutomaticValuesTest, TextureMatricesOnlyForTheMaterialsBindings) {
  struct Case {
    const char* why;
    int samplers;
    float translation;  // element 12 of the uploaded "matrix.texture1"
    float diagonal;     // element 0
  };
  // Uniforms are 0 after linking. A diagonal of 0 therefore shows that nothing was uploaded, since
  // even an identity matrix would have put 1 there.
  const Case cases[] = {
      {"one binding: texture matrix 1 is never uploaded", 1, 0.0f, 0.0f},
      {"two bindings: binding 1's own matrix", 2, 0.5f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Readback values = Draw(c.samplers, true);
    EXPECT_EQ(values.texture1[12], c.translation);
    EXPECT_EQ(values.texture1[0], c.diagonal);
  }
}

TEST_F(AutomaticValuesTest, DisableFogClearsTheFogColour) {
  const uint32_t colour = 0x80FF4000u;  // alpha 0x80, red 0xFF, green 0x40
  // Set once, outside a frame. The colour has to last through the three draws below, as each of
  // them runs a frame of its own.
  driver->SetFog(&colour, 10.0f, 20.0f);
  struct Case {
    const char* why;
    bool fogOn;
    bool disableFog;
    float red;
    float alpha;
  };
  // Red 0xFF becomes 1 and alpha 0x80 becomes 128 / 255, about 0.502. Without fog the alpha is 0
  // as well, not just the colour.
  const Case cases[] = {
      {"fog on: the driver's colour", true, false, 1.0f, 128.0f / 255.0f},
      {"fog off: no colour", false, false, 0.0f, 0.0f},
      {"\"Disable Fog\" wins over the driver's fog flag", true, true, 0.0f, 0.0f},
  };
  // The option is shared by the whole process, so its earlier value is kept and put back at the
  // end.
  const bool disableFogBefore = GetDriverOptions().disableFog;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    driver->SetFogEnabled(c.fogOn);
    GetDriverOptions().disableFog = c.disableFog;
    const Readback values = Draw(0, true);
    EXPECT_FLOAT_EQ(values.fog[0], c.red);
    EXPECT_FLOAT_EQ(values.fog[3], c.alpha);
  }
  GetDriverOptions().disableFog = disableFogBefore;
}

}  // namespace
}  // namespace kovo::video
