/*
 * Checks how shader sources are rewritten before they reach OpenGL. The first tests feed short
 * texts to the generator functions and compare the returned strings, so they need no GL context
 * and no outside tool. The later tests chain the same functions: alpha texture calls are
 * rewritten, a preamble is built from the chosen values, skinning or LOD debug code is put in, and
 * the parts are joined. The result is compiled by glslangValidator from files in a temporary
 * folder. ShaderInputs tells the rewriting steps which attributes, samplers and uniforms the
 * program has.
 */
#include "engine/video/shader_generator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/video/shader_program.h"

namespace kovo::video {
namespace {

namespace fs = std::filesystem;

// Describes a program with a bound a_pos and, when type is not null, a bound a_normal as well. The
// pointer is tested only for null, so its text has no influence on the result.
ShaderInputs PositionInputs(const char* type = nullptr) {
  ShaderInputs inputs;
  AttributeInput position;
  position.bound = true;
  position.semantic = kSemanticPositions;
  inputs.AddAttribute(String("a_pos"), position);
  if (type != nullptr) {
    AttributeInput normal;
    normal.bound = true;
    normal.semantic = kSemanticNormals;
    inputs.AddAttribute(String("a_normal"), normal);
  }
  return inputs;
}

// The odd spacing in "void  main ( ) {" shows that main is found by its tokens and not by one
// fixed spelling. The helper function comes first in the source, so taking the first brace of the
// text would put the skinning code into the wrong function.
TEST(ShaderGeneratorText, SkinningGoesAfterTheBraceOfASpacedMain) {
  const ShaderInputs inputs = PositionInputs();
  const std::string source =
      "attribute highp vec3 a_pos;\nattribute vec3 a_posX;\nvoid helper() {}\nvoid  main ( ) {\n"
      "gl_Position = vec4(a_pos.xyz, 1.0) + vec4(a_posX, 0.0);\n}\n";
  // The third argument sizes the uniform array at three vec4 for a bone: 10 gives 30 here, and 4
  // gives 12 in the version line test below.
  const std::string out = shadergen::InjectSkinning(source, 2, 10, &inputs, nullptr);
  EXPECT_NE(out.find("uniform highp vec4 _u_node_transforms_[30];"), std::string::npos);
  EXPECT_NE(out.find("attribute highp vec4 _a_node_weights_;"), std::string::npos);
  EXPECT_NE(out.find("void  main ( ) {\nivec2 _kovo_indices_"), std::string::npos);
  EXPECT_NE(out.find("highp vec3 _kovo_inPos_ = vec3(mul4x3(_kovo_skin_trans_, vec4(a_pos.xyz, 1.0)));"),
            std::string::npos);
  EXPECT_NE(out.find("vec4(_kovo_inPos_.xyz, 1.0) + vec4(a_posX, 0.0)"), std::string::npos)
      << "identifiers that only start with the name stay";
  EXPECT_NE(out.find("attribute highp vec3 a_pos;"), std::string::npos) << "the declaration stays";
}

// A main written with an explicit void parameter is not matched, and the source comes back byte
// for byte. A caller that needs skinning therefore has to look for the injected uniform in the
// result, as the variant test below does.
TEST(ShaderGeneratorText, MainWithVoidParameterGetsNoSkinning) {
  const ShaderInputs inputs = PositionInputs();
  const std::string source = "attribute vec3 a_pos;\nvoid main(void) { gl_Position = vec4(a_pos, 1.0); }\n";
  EXPECT_EQ(shadergen::InjectSkinning(source, 1, 10, &inputs, nullptr), source);
}

// The type that the source declares for a_normal picks the injected line. A vec4 attribute needs
// its result widened with w = 0.0, because later code in main uses the replacement as a vec4; a
// vec3 takes the product of the 3x3 part directly.
TEST(ShaderGeneratorText, NormalTypeChoosesItsLine) {
  const ShaderInputs inputs = PositionInputs("normal");
  const std::string vec4Normal = "attribute vec3 a_pos;\nattribute mediump vec4 a_normal;\nvoid main() { }\n";
  EXPECT_NE(shadergen::InjectSkinning(vec4Normal, 1, 4, &inputs, nullptr)
                .find("highp vec4 _kovo_inNormal_ = vec4(mul3x3(_kovo_skin_trans_, a_normal.xyz), 0.0);"),
            std::string::npos);
  const std::string vec3Normal = "attribute vec3 a_pos;\nattribute vec3 a_normal;\nvoid main() { }\n";
  EXPECT_NE(shadergen::InjectSkinning(vec3Normal, 1, 4, &inputs, nullptr)
                .find("highp vec3 _kovo_inNormal_ = mul3x3(_kovo_skin_trans_, a_normal.xyz);"),
            std::string::npos);
}

// GLSL wants #version ahead of all other code, so the injected uniforms may not simply be put at
// the front of the text.
TEST(ShaderGeneratorText, SkinningPrefixFollowsTheVersionLine) {
  const ShaderInputs inputs = PositionInputs();
  const std::string out =
      shadergen::InjectSkinning("#version 100\nattribute vec3 a_pos;\nvoid main() { }\n", 1, 4, &inputs, nullptr);
  // Searching backwards from position 0 can match only at the start, so a result of 0 is a test
  // for a prefix.
  EXPECT_EQ(out.rfind("#version 100\nuniform highp vec4 _u_node_transforms_[12];", 0), 0u);
}

// The first case drops the blank after the opening bracket but keeps the one before the comma. In
// the second case one driver supplied sampler is enough to leave the whole text as it was,
// including the call on s_diffuse that would be rewritten if it stood alone. A call without a
// comma has no second argument to carry over and stays too.
TEST(ShaderGeneratorText, AlphaTextureRewrite) {
  ShaderInputs material;
  ShaderInputs fixed;
  material.AddSampler(String("s_diffuse"), SamplerInput());
  SamplerInput supplied;
  supplied.driverSupplied = true;
  fixed.AddSampler(String("s_screen"), supplied);
  struct Case {
    const char* name;
    std::string source;
    std::string expected;
  } cases[] = {
      {"material sampler", "x = kovoAlphaTexture2D( s_diffuse , v_uv);", "x = texture2D(s_diffuse , v_uv);"},
      {"driver sampler keeps the whole text", "a = kovoAlphaTexture2D(s_diffuse, v); b = kovoAlphaTexture2D(s_screen, v);",
       "a = kovoAlphaTexture2D(s_diffuse, v); b = kovoAlphaTexture2D(s_screen, v);"},
      {"missing comma", "kovoAlphaTexture2D(s_diffuse)", "kovoAlphaTexture2D(s_diffuse)"},
  };
  for (const Case& c : cases) {
    std::string text = c.source;
    shadergen::RewriteAlphaTexture(&text, &material, &fixed);
    EXPECT_EQ(text, c.expected) << c.name;
  }
}

// The debug code has to run after the colour is written, hence its place before the closing brace
// of main. In the expected text the first line break belongs to the source and the second one
// begins the inserted code. A text with no brace gets the two uniform declarations and nothing
// else.
TEST(ShaderGeneratorText, LodDebugLineGoesBeforeTheLastBrace) {
  const std::string out = shadergen::AddLodDebug("void main() {\n gl_FragColor = vec4(1.0);\n}");
  EXPECT_EQ(out.rfind("uniform lowp vec4 _kovo_debugColor;", 0), 0u);
  EXPECT_NE(out.find("vec4(1.0);\n\n if (_kovo_debugLod != 0)"), std::string::npos);
  EXPECT_EQ(out.back(), '}');
  const std::string noBrace = shadergen::AddLodDebug("precision mediump float;");
  EXPECT_EQ(noBrace, "uniform lowp vec4 _kovo_debugColor;\n uniform mediump int _kovo_debugLod;\nprecision mediump float;");
}

// Values are given as indexes into each name's list of choices, in the order of the names. Giving
// the added B its index 0 moves the key from 12 to 30, and with no values at all the key is the
// plain variant number.
TEST(ShaderGeneratorText, VariantKeysAndPreamble) {
  ShaderFlavour flavour;
  flavour.names = {String("A")};
  flavour.values = {{String("0"), String("1")}};
  EXPECT_EQ(shadergen::VariantKey(0, {1}, flavour), 12u);
  flavour.names.push_back(String("B"));
  flavour.values.push_back({String("x"), String("y"), String("z")});
  EXPECT_EQ(shadergen::VariantKey(0, {1, 0}, flavour), 30u);
  EXPECT_EQ(shadergen::VariantKey(3, {}, flavour), 3u);
  // Index 1 of A selects the text "1", while -1 for B falls back to the first choice, "x". A bone
  // count of 0 writes no HAS_SKINNING line, so sources can test for it with defined().
  EXPECT_EQ(shadergen::BuildPreamble(2, flavour, {1, -1}, 0), "#define IS_FLAVOR2\n#define DU_A 1\n#define DU_B x\n\n\n\n");
  EXPECT_EQ(shadergen::BuildPreamble(0, flavour, {}, 3), "#define BASE_FLAVOR\t1\n#define IS_FLAVOR 0\n\n\n\n#define HAS_SKINNING 3\n");
}

// The 40 matrices take 40 * 4 = 160 vectors. Against a limit of 128 an unsigned subtraction would
// wrap round to a huge bone count, so the answer has to be 0. Against 256 there are 96 vectors
// left, and at three for a bone that makes 32.
TEST(ShaderGeneratorText, MaxBonesNeverUnderflows) {
  ShaderInputs inputs;
  ShaderParameter matrices(kUniformMat4, 40, nullptr);
  inputs.AddUniform(String("u_big"), matrices);
  EXPECT_EQ(shadergen::ComputeMaxBones(128, &inputs, nullptr), 0u) << "160 vectors declared of 128";
  EXPECT_EQ(shadergen::ComputeMaxBones(256, &inputs, nullptr), 32u);
}

// The word highp is stepped over, so a_tan gives "vec4". A float attribute is found in the text as
// well but yields an empty string, the same answer as for no usable type.
TEST(ShaderGeneratorText, AttributeTypeLookupSkipsPrecision) {
  const std::string text = "attribute highp vec4 a_tan;\nattribute float a_f;\nvoid main(){}";
  EXPECT_EQ(shadergen::FindAttributeType(text, "a_tan", text.size()), "vec4");
  EXPECT_EQ(shadergen::FindAttributeType(text, "a_f", text.size()), "");
  EXPECT_EQ(shadergen::FindAttributeType(text, "a_f", 20), "") << "a declaration after the limit is not seen";
}

// The version part keeps its leading blanks and its line break, so the two parts put together give
// the source again. The defines come out in the order of the map's keys, which puts KOVO_IOS ahead
// of MAX_LIGHTS although it was given second, and a name without a value gets no trailing blank.
TEST(ShaderProgramText, DefinesGoAfterTheVersionLine) {
  std::string version;
  std::string rest;
  SplitVersionLine("  #version 100\nvoid main() {}", &version, &rest);
  EXPECT_EQ(version, "  #version 100\n");
  EXPECT_EQ(rest, "void main() {}");
  SplitVersionLine("void main() {}", &version, &rest);
  EXPECT_EQ(version, "");
  std::map<String, String> defines{{String("MAX_LIGHTS"), String("8")}, {String("KOVO_IOS"), String()}};
  EXPECT_EQ(FormatDefines(defines), "#define KOVO_IOS\n#define MAX_LIGHTS 8\n");
}


// The generated sources of several variants, as the driver hands them to OpenGL, checked by the
// reference compiler in its OpenGL ES 100 profile.
class ShaderGeneratorGlslang : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running. It happens before the folder is named, and
  // TearDown relies on that to tell that there is nothing to remove. The process id and test name
  // in the path keep test processes that run side by side out of each other's files.
  void SetUp() override {
    if (std::system("command -v glslangValidator >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "glslangValidator is not installed (Debian glslang-tools)";
    }
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = fs::path(::testing::TempDir()) /
             ("kovo_glslang_" + std::to_string(::getpid()) + "_" + std::string(info->name()));
    fs::remove_all(folder);
    ASSERT_TRUE(fs::create_directories(folder));
  }
  // After a failure the folder stays, so that the written sources and the validator's logs can be
  // looked at.
  void TearDown() override {
    if (!folder.empty() && !HasFailure()) fs::remove_all(folder);
  }

  // Writes the text as <name>.<stage> and validates it; the validator's output on failure.
  bool Validate(const std::string& name, const char* stage, const std::string& text, std::string* output) {
    // The stage doubles as the file extension, and glslangValidator picks the shader stage from
    // it: .vert or .frag.
    const fs::path file = folder / (name + "." + stage);
    const fs::path log = folder / (name + "." + stage + ".log");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the validator opens the file.
    std::ofstream(file, std::ios::binary) << text;
    const std::string command = "glslangValidator --glsl-version 100 \"" + file.string() + "\" > \"" + log.string() + "\" 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(log, std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    *output = read.str() + "\n--- source ---\n" + text;
    return status == 0;
  }

  fs::path folder;
};

// Compiles both stages of seven variants that cover no skinning, one to four bones, texts with and
// without a version line, and the debug code on its own and combined with skinning.
TEST_F(ShaderGeneratorGlslang, GeneratedVariantsCompileAsEs100) {
  const std::string vertex =
      "attribute highp vec3 a_pos;\n"
      "attribute mediump vec3 a_normal;\n"
      "attribute mediump vec4 a_tangent;\n"
      "attribute mediump vec2 a_uv;\n"
      "uniform highp mat4 u_wvp;\n"
      "varying mediump vec2 v_uv;\n"
      "varying mediump vec3 v_normal;\n"
      "varying mediump vec3 v_tangent;\n"
      "void main() {\n"
      "  v_uv = a_uv;\n"
      "  v_normal = a_normal;\n"
      "  v_tangent = a_tangent.xyz;\n"
      "#if defined(HAS_SKINNING) && HAS_SKINNING > 2\n"
      "  v_uv *= 1.0;\n"
      "#endif\n"
      "  gl_Position = u_wvp * vec4(a_pos, 1.0);\n"
      "}\n";
  // kovoAlphaTexture2D is no GLSL function, so this text compiles only after RewriteAlphaTexture
  // has replaced the call. The two conditional blocks are reached by the flavour variants:
  // DU_LIGHT == 1 by flavour1_lit and IS_FLAVOR2 by flavour2_unset_skin2.
  const std::string fragment =
      "precision mediump float;\n"
      "uniform sampler2D s_diffuse;\n"
      "varying mediump vec2 v_uv;\n"
      "varying mediump vec3 v_normal;\n"
      "varying mediump vec3 v_tangent;\n"
      "void main() {\n"
      "  vec4 colour = kovoAlphaTexture2D(s_diffuse, v_uv);\n"
      "#if defined(DU_LIGHT) && DU_LIGHT == 1\n"
      "  colour.rgb *= max(dot(normalize(v_normal), vec3(0.0, 0.0, 1.0)), 0.0);\n"
      "#endif\n"
      "#ifdef IS_FLAVOR2\n"
      "  colour.rgb += v_tangent * 0.0;\n"
      "#endif\n"
      "  gl_FragColor = colour;\n"
      "}\n";

  ShaderInputs inputs;
  const struct {
    const char* name;
    uint32_t semantic;
  } kAttributes[] = {{"a_pos", kSemanticPositions}, {"a_normal", kSemanticNormals}, {"a_tangent", kSemanticTangents0}};
  for (const auto& attribute : kAttributes) {
    AttributeInput input;
    input.bound = true;
    input.semantic = static_cast<decltype(input.semantic)>(attribute.semantic);
    inputs.AddAttribute(String(attribute.name), input);
  }
  inputs.AddSampler(String("s_diffuse"), SamplerInput());
  ShaderParameter wvp(kUniformMat4, 1, nullptr);
  inputs.AddUniform(String("u_wvp"), wvp);
  const uint32_t maxBones = shadergen::ComputeMaxBones(128, &inputs, nullptr);
  ASSERT_GE(maxBones, 4u);

  std::string rewritten = fragment;
  shadergen::RewriteAlphaTexture(&rewritten, &inputs, nullptr);
  ASSERT_EQ(rewritten.find("kovoAlphaTexture2D"), std::string::npos);

  ShaderFlavour flavour;
  flavour.names = {String("LIGHT"), String("MODE")};
  flavour.values = {{String("0"), String("1")}, {String("a"), String("b")}};
  const std::string defines = FormatDefines({{String("MAX_LIGHTS"), String("8")}, {String("KOVO_IOS"), String()}});

  struct Variant {
    const char* name;
    uint32_t variant;
    // Indexes into the choices of LIGHT and MODE. {1, 0} defines DU_LIGHT as 1 and DU_MODE as a;
    // {-1, 1} leaves LIGHT at its first choice, 0, and sets DU_MODE to b.
    std::vector<int32_t> values;
    uint32_t bones;
    bool versioned;
    bool lodDebug;
  };
  const Variant variants[] = {
      {"base", 0, {}, 0, false, false},
      {"skin1", 0, {}, 1, false, false},
      {"skin2", 0, {}, 2, true, false},
      {"skin3", 0, {}, 3, false, true},
      {"skin4", 0, {}, 4, true, false},
      {"flavour1_lit", 1, {1, 0}, 0, false, false},
      {"flavour2_unset_skin2", 2, {-1, 1}, 2, true, true},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    // The version line goes into the stage texts and not into the prefix. The join then has to
    // place the defines behind it, or the versioned variants would not compile.
    const std::string version = v.versioned ? "#version 100\n" : "";
    const std::string prefix = defines + shadergen::BuildPreamble(v.variant, flavour, v.values, v.bones);
    std::string vertexText = version + vertex;
    if (v.bones > 0) {
      vertexText = shadergen::InjectSkinning(vertexText, v.bones, maxBones, &inputs, nullptr);
      // Without this check a source that came back unchanged would still compile, and the variant
      // would pass with no skinning in it.
      ASSERT_NE(vertexText.find(kNodeTransformsUniform), std::string::npos) << "skinning was injected";
    }
    std::string fragmentText = version + rewritten;
    if (v.lodDebug) fragmentText = shadergen::AddLodDebug(fragmentText);
    std::string output;
    EXPECT_TRUE(Validate(v.name, "vert", JoinStageSource(prefix, vertexText), &output)) << output;
    EXPECT_TRUE(Validate(v.name, "frag", JoinStageSource(prefix, fragmentText), &output)) << output;
  }
}

// Controls for the test above: both texts must be refused, which shows that a success there
// carries meaning. The second one is valid in desktop GLSL, so it also shows that the ES rules are
// in force.
TEST_F(ShaderGeneratorGlslang, ValidatorRejectsWhatEs100Rejects) {
  std::string output;
  EXPECT_FALSE(Validate("undeclared", "frag", "precision mediump float;\nvoid main() { gl_FragColor = nothing; }\n",
                        &output))
      << "the check would pass anything: " << output;
  EXPECT_FALSE(Validate("no_precision", "frag", "uniform float f;\nvoid main() { gl_FragColor = vec4(f); }\n", &output))
      << "not the ES profile: a fragment float needs a default precision there: " << output;
}

}  // namespace
}  // namespace kovo::video
