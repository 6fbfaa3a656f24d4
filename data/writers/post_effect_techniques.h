#pragma once

// The level's post-effect technique files as tiny techniques: each adds its own tint to the frame
// it reads ("previous"), in every pass, so the frame read back tells which effects ran. The HDR
// files have the twelve passes the frame addresses (0, 1, 2, 9, 11 and the last), the radial blur
// two; each pass takes the parameters the frame sets on it. Written under the lower-case names
// the streams open. Shared by the level's frame tests and the run path's fixture level.

#include <string>
#include <utility>
#include <vector>

namespace post_effect_test {

// A tint as the bytes it adds to the frame's red, green and blue.
struct Tint {
  int red = 0;
  int green = 0;
  int blue = 0;
};

inline constexpr Tint kHdrTint{128, 0, 0};
inline constexpr Tint kPixelatedTint{64, 0, 0};
inline constexpr Tint kRadialBlurTint{0, 128, 0};
inline constexpr Tint kCustomTint{0, 64, 0};
inline constexpr Tint kFxaaTint{0, 0, 128};

inline std::string Component(int byte) { return std::to_string(byte) + ".0 / 255.0"; }

// A technique of passCount passes, each adding tint to the frame it reads. uniforms: the
// parameters each pass declares (name and GLSL type), used so the compiled program keeps them.
inline std::string TintTechnique(Tint tint, int passCount,
                                 const std::vector<std::pair<std::string, std::string>>& uniforms = {}) {
  std::string declared;
  std::string used;
  std::string vars;
  for (const auto& [name, type] : uniforms) {
    vars += "<var name=\"" + name + "\" type=\"" + type + "\"/>";
    declared += " uniform " + type + " " + name + ";";
    // Multiplied by 0: the uniform stays in the program without changing the tint.
    used += type == "float" ? " + 0.0 * " + name : " + 0.0 * " + name + ".x";
  }
  std::string text = "<technique>";
  for (int pass = 0; pass < passCount; ++pass) {
    text += "<pass name=\"p" + std::to_string(pass) + "\"><uniforms>" + vars +
            "</uniforms><attributes><var name=\"a_pos\" val=\"mesh.positions\"/>"
            "<var name=\"a_uv\" val=\"mesh.uv0\"/></attributes>"
            "<samplers><var name=\"s_prev\" val=\"previous\"/></samplers>"
            "<renderstate><depthTest val=\"false\"/><depthWrite val=\"false\"/><culling val=\"false\"/></renderstate>"
            "<shader><vshader><![CDATA[attribute vec4 a_pos; attribute vec2 a_uv; varying vec2 v_uv;"
            " void main() { v_uv = a_uv; gl_Position = a_pos; }]]></vshader>"
            "<fshader><![CDATA[precision mediump float; uniform sampler2D s_prev; varying vec2 v_uv;" +
            declared + " void main() { gl_FragColor = texture2D(s_prev, v_uv) + vec4(" + Component(tint.red) + ", " +
            Component(tint.green) + ", " + Component(tint.blue) + ", 0.0)" + used +
            "; }]]></fshader></shader></pass>";
  }
  return text + "</technique>";
}

inline std::string HdrTechnique() {
  return TintTechnique(kHdrTint, 12,
                       {{"lensdirtMultiplier", "float"}, {"vignetting_params", "vec4"}, {"vignetteColor", "vec4"}});
}
inline std::string RadialBlurTechnique() {
  return TintTechnique(kRadialBlurTint, 2, {{"factor", "float"}, {"mask", "vec4"}});
}
inline std::string FxaaTechnique() { return TintTechnique(kFxaaTint, 1); }
inline std::string PixelatedTechnique() { return TintTechnique(kPixelatedTint, 1); }
inline std::string CustomTechnique() {
  return TintTechnique(kCustomTint, 1, {{"vignetting_params", "vec4"}, {"vignetteColor", "vec4"}});
}

// The shadow pass's full-screen quad: a fixed grey over what is drawn.
inline constexpr int kShadowQuadGrey = 96;
inline std::string ShadowQuadTechnique() {
  return "<technique><pass name=\"p0\"><attributes><var name=\"a_pos\" val=\"mesh.positions\"/></attributes>"
         "<renderstate><depthTest val=\"false\"/><depthWrite val=\"false\"/><culling val=\"false\"/></renderstate>"
         "<shader><vshader><![CDATA[attribute vec4 a_pos; void main() { gl_Position = vec4(a_pos.xy, 0.0, 1.0); }]]>"
         "</vshader><fshader><![CDATA[precision mediump float; void main() { gl_FragColor = vec4(" +
         Component(kShadowQuadGrey) + ", " + Component(kShadowQuadGrey) + ", " + Component(kShadowQuadGrey) +
         ", 1.0); }]]></fshader></shader></pass></technique>";
}

struct TechniqueFile {
  const char* name;
  std::string text;
};

// Every post-effect file the frame loads, under the names the streams open.
inline std::vector<TechniqueFile> PostEffectFiles() {
  return {{"postfx_hdr.xml", HdrTechnique()},
          {"postfx_hdr_directional_lightshafts.xml", HdrTechnique()},
          {"postfx_hdr_radial_lightshafts.xml", HdrTechnique()},
          {"postfx_radialblur.xml", RadialBlurTechnique()},
          {"postfx_fxaa.xml", FxaaTechnique()},
          {"qf_postfx_pixelated.xml", PixelatedTechnique()},
          {"_postfx_shadow.xml", ShadowQuadTechnique()}};
}

}  // namespace post_effect_test
