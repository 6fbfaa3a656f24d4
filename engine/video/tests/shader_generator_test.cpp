#include "engine/video/shader_generator.h"

#include <gtest/gtest.h>

#include "engine/video/shader_program.h"

namespace kovo::video {
namespace {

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

TEST(ShaderGeneratorText, SkinningGoesAfterTheBraceOfASpacedMain) {
  const ShaderInputs inputs = PositionInputs();
  const std::string source =
      "attribute highp vec3 a_pos;\nattribute vec3 a_posX;\nvoid helper() {}\nvoid  main ( ) {\n"
      "gl_Position = vec4(a_pos.xyz, 1.0) + vec4(a_posX, 0.0);\n}\n";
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

TEST(ShaderGeneratorText, MainWithVoidParameterGetsNoSkinning) {
  const ShaderInputs inputs = PositionInputs();
  const std::string source = "attribute vec3 a_pos;\nvoid main(void) { gl_Position = vec4(a_pos, 1.0); }\n";
  EXPECT_EQ(shadergen::InjectSkinning(source, 1, 10, &inputs, nullptr), source);
}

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

TEST(ShaderGeneratorText, SkinningPrefixFollowsTheVersionLine) {
  const ShaderInputs inputs = PositionInputs();
  const std::string out =
      shadergen::InjectSkinning("#version 100\nattribute vec3 a_pos;\nvoid main() { }\n", 1, 4, &inputs, nullptr);
  EXPECT_EQ(out.rfind("#version 100\nuniform highp vec4 _u_node_transforms_[12];", 0), 0u);
}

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

TEST(ShaderGeneratorText, LodDebugLineGoesBeforeTheLastBrace) {
  const std::string out = shadergen::AddLodDebug("void main() {\n gl_FragColor = vec4(1.0);\n}");
  EXPECT_EQ(out.rfind("uniform lowp vec4 _kovo_debugColor;", 0), 0u);
  EXPECT_NE(out.find("vec4(1.0);\n\n if (_kovo_debugLod != 0)"), std::string::npos);
  EXPECT_EQ(out.back(), '}');
  const std::string noBrace = shadergen::AddLodDebug("precision mediump float;");
  EXPECT_EQ(noBrace, "uniform lowp vec4 _kovo_debugColor;\n uniform mediump int _kovo_debugLod;\nprecision mediump float;");
}

TEST(ShaderGeneratorText, VariantKeysAndPreamble) {
  ShaderFlavour flavour;
  flavour.names = {String("A")};
  flavour.values = {{String("0"), String("1")}};
  EXPECT_EQ(shadergen::VariantKey(0, {1}, flavour), 12u);
  flavour.names.push_back(String("B"));
  flavour.values.push_back({String("x"), String("y"), String("z")});
  EXPECT_EQ(shadergen::VariantKey(0, {1, 0}, flavour), 30u);
  EXPECT_EQ(shadergen::VariantKey(3, {}, flavour), 3u);
  EXPECT_EQ(shadergen::BuildPreamble(2, flavour, {1, -1}, 0), "#define IS_FLAVOR2\n#define DU_A 1\n#define DU_B x\n\n\n\n");
  EXPECT_EQ(shadergen::BuildPreamble(0, flavour, {}, 3), "#define BASE_FLAVOR\t1\n#define IS_FLAVOR 0\n\n\n\n#define HAS_SKINNING 3\n");
}

TEST(ShaderGeneratorText, MaxBonesNeverUnderflows) {
  ShaderInputs inputs;
  ShaderParameter matrices(kUniformMat4, 40, nullptr);
  inputs.AddUniform(String("u_big"), matrices);
  EXPECT_EQ(shadergen::ComputeMaxBones(128, &inputs, nullptr), 0u) << "160 vectors declared of 128";
  EXPECT_EQ(shadergen::ComputeMaxBones(256, &inputs, nullptr), 32u);
}

TEST(ShaderGeneratorText, AttributeTypeLookupSkipsPrecision) {
  const std::string text = "attribute highp vec4 a_tan;\nattribute float a_f;\nvoid main(){}";
  EXPECT_EQ(shadergen::FindAttributeType(text, "a_tan", text.size()), "vec4");
  EXPECT_EQ(shadergen::FindAttributeType(text, "a_f", text.size()), "");
  EXPECT_EQ(shadergen::FindAttributeType(text, "a_f", 20), "") << "a declaration after the limit is not seen";
}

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

}  // namespace
}  // namespace kovo::video
