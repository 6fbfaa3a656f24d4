/*
 * Draws a movie frame in layers: black over the whole window, the picture fitted into a landscape
 * screen, the subtitle, then the skip button. MovieLayout ties that screen, measured in points, to
 * window pixels, and touches go through its inverse, so what is seen and what is hit agree. The
 * materials, painter and text renderer are built by the first Draw, once the window is set, and
 * kept until Release. SetPicture uploads at once and so needs the window's context current, while
 * SetSkipImage only stores pixels that are uploaded when the button is first drawn.
 */
#include "source/platform/ios/movie_renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/text/font.h"
#include "engine/text/text_renderer.h"
#include "engine/video/driver.h"
#include "engine/video/image_file.h"
#include "engine/video/material.h"
#include "engine/video/painter.h"
#include "engine/video/render_target.h"
#include "engine/video/render_technique.h"
#include "engine/video/shader_generator.h"
#include "engine/video/texture_resource.h"
#include "engine/video/window.h"
#include "host/host_log.h"
#include "source/platform/ios/movie_decoder.h"

namespace kovo::ios {

// The phone's overlay, in landscape points: the label strip along the bottom edge, its shadow
// offset by 2 points, and the skip button in the top left corner.
const MovieRect MovieLayout::kSubtitle = {10.0f, 280.0f, 450.0f, 40.0f};
const MovieRect MovieLayout::kSubtitleShadow = {12.0f, 282.0f, 450.0f, 40.0f};
// The overlay tests taps against this same rectangle, so changing it moves the tap target along
// with the drawing.
const MovieRect MovieLayout::kSkipButton = {5.0f, 5.0f, 70.0f, 40.0f};

namespace {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// WithAlpha scales the alpha a colour already has, so this one would stay invisible alone;
// DrawSkipButton first puts 0xC0 into its top byte.
constexpr uint32_t kSkipBoxColour = 0x00303030u;  // alpha comes from the button's fade
constexpr uint8_t kFilterBilinear = 1;
constexpr int kPainterVertices = 4096;

// Texture times vertex colour, blended by alpha: the picture, the skip image and solid fills
// (on a white texel).
const char* const kPictureTechnique =
    "<technique><pass name=\"main\">"
    "<uniforms><var name=\"u_proj\" type=\"mat4\" val=\"matrix.proj2d\"/></uniforms>"
    "<attributes><var name=\"a_pos\" val=\"mesh.positions\"/><var name=\"a_uv\" val=\"mesh.uv0\"/>"
    "<var name=\"a_color\" val=\"mesh.colors\"/></attributes>"
    "<samplers><var name=\"s_tex\" filter=\"bilinear\" wrapS=\"clamp\" wrapT=\"clamp\"/></samplers>"
    "<renderstate><depthTest val=\"false\"/><depthWrite val=\"false\"/><culling val=\"false\"/>"
    "<blending val=\"true\" src=\"srcAlpha\" dst=\"invSrcAlpha\"/></renderstate>"
    "<shader><vshader><![CDATA[attribute vec3 a_pos; attribute vec2 a_uv; attribute vec4 a_color;"
    " uniform mat4 u_proj; varying vec2 v_uv; varying vec4 v_color;"
    " void main() { v_uv = a_uv; v_color = a_color; gl_Position = u_proj * vec4(a_pos, 1.0); }]]></vshader>"
    "<fshader><![CDATA[precision mediump float; uniform sampler2D s_tex; varying vec2 v_uv; varying vec4 v_color;"
    " void main() { gl_FragColor = texture2D(s_tex, v_uv) * v_color; }]]></fshader>"
    "</shader></pass></technique>";

// Glyph coverage (the page's alpha) in the vertex colour.
const char* const kGlyphTechnique =
    "<technique><pass name=\"main\">"
    "<uniforms><var name=\"u_proj\" type=\"mat4\" val=\"matrix.proj2d\"/></uniforms>"
    "<attributes><var name=\"a_pos\" val=\"mesh.positions\"/><var name=\"a_uv\" val=\"mesh.uv0\"/>"
    "<var name=\"a_color\" val=\"mesh.colors\"/></attributes>"
    "<samplers><var name=\"s_page\" filter=\"bilinear\" wrapS=\"clamp\" wrapT=\"clamp\"/></samplers>"
    "<renderstate><depthTest val=\"false\"/><depthWrite val=\"false\"/><culling val=\"false\"/>"
    "<blending val=\"true\" src=\"srcAlpha\" dst=\"invSrcAlpha\"/></renderstate>"
    "<shader><vshader><![CDATA[attribute vec3 a_pos; attribute vec2 a_uv; attribute vec4 a_color;"
    " uniform mat4 u_proj; varying vec2 v_uv; varying vec4 v_color;"
    " void main() { v_uv = a_uv; v_color = a_color; gl_Position = u_proj * vec4(a_pos, 1.0); }]]></vshader>"
    "<fshader><![CDATA[precision mediump float; uniform sampler2D s_page; varying vec2 v_uv; varying vec4 v_color;"
    " void main() { gl_FragColor = vec4(v_color.rgb, v_color.a * texture2D(s_page, v_uv).a); }]]></fshader>"
    "</shader></pass></technique>";

// Multiplies the colour's own alpha, in the top byte, by the given one: 0xC0303030 at 0.5 gives
// 192 * 0.5 = 96, so 0x60303030. The clamp keeps the result within a byte, which the shift relies
// on.
uint32_t WithAlpha(uint32_t colour, float alpha) {
  const float clamped = std::clamp(alpha, 0.0f, 1.0f);
  const uint32_t a = static_cast<uint32_t>(std::lround(clamped * static_cast<float>(colour >> 24)));
  return (a << 24) | (colour & 0x00FFFFFFu);
}

video::PainterVertex Corner(float x, float y, float u, float v, uint32_t colour) {
  video::PainterVertex vertex;
  vertex.x = x;
  vertex.y = y;
  vertex.u = u;
  vertex.v = v;
  vertex.colour = colour;
  return vertex;
}

// Builds a technique from its text and wraps it in a material, or returns null. Pass 0 is looked
// at only once the pass count is known not to be 0.
std::unique_ptr<video::Material> MakeMaterial(const char* name, const char* xml) {
  auto technique = std::make_shared<video::RenderTechnique>();
  technique->SetName(String(name));
  if (!technique->LoadFromText(xml) || technique->GetPassCount() == 0 ||
      technique->GetPass(0)->shader == nullptr || technique->GetPass(0)->shader->GetStatus() != 1) {
    host::LogFormat("movie: technique %s cannot be built", name);
    return nullptr;
  }
  auto material = std::make_unique<video::Material>();
  material->SetTechnique(technique);
  material->EditRenderState(0).SetColorWrite(true, true, true, true);
  // BindTexture writes to binding 0 alone, so a material with any other number of textures is
  // refused.
  if (material->GetBindingCount() != 1) return nullptr;
  // Textures of one level, sampled directly.
  material->GetBinding(0).mipmapping = 0;
  material->GetBinding(0).filter = kFilterBilinear;
  material->ResetKeys();
  return material;
}

// Changes the texture and resets the keys together. Each caller hands the material to the painter
// again afterwards, even when only the texture differs.
void BindTexture(video::Material* material, const video::TexturePtr& texture) {
  material->GetBinding(0).texture = texture;
  material->ResetKeys();
}

}  // namespace

// An upright window turns the screen a quarter; a square one does not. The smaller of the two
// ratios is the scale, so the whole screen stays visible and the spare space is split evenly
// around it. A window twice the screen's size both ways gives a scale of 2.
MovieLayout::MovieLayout(uint32_t windowWidth, uint32_t windowHeight) {
  const float width = static_cast<float>(windowWidth);
  const float height = static_cast<float>(windowHeight);
  m_turned = height > width;
  const float along = m_turned ? height : width;
  const float across = m_turned ? width : height;
  m_scale = std::min(along / kScreenWidth, across / kScreenHeight);
  m_centreX = width / 2.0f;
  m_centreY = height / 2.0f;
}

// Maps drawing units to window pixels, with unitsPerPoint units to a point. At 2, coordinates come
// in doubled and s is halved, so they land in the same place; the offsets are in window pixels
// already and use m_scale undivided.
video::Matrix4 MovieLayout::GetTransform(float unitsPerPoint) const {
  const float s = m_scale / unitsPerPoint;
  video::Matrix4 matrix;
  if (m_turned) {
    // Screen x runs down the window, screen y from the right edge to the left.
    matrix.m[0] = 0.0f;
    // Screen x feeds window y, and screen y is taken from window x, which is a clockwise quarter
    // turn. The screen's origin therefore lands at the top right of the fitted area, as the
    // offsets below say.
    matrix.m[1] = s;
    matrix.m[4] = -s;
    matrix.m[5] = 0.0f;
    matrix.m[12] = m_centreX + kScreenHeight / 2.0f * m_scale;
    matrix.m[13] = m_centreY - kScreenWidth / 2.0f * m_scale;
  } else {
    matrix.m[0] = s;
    matrix.m[5] = s;
    matrix.m[12] = m_centreX - kScreenWidth / 2.0f * m_scale;
    matrix.m[13] = m_centreY - kScreenHeight / 2.0f * m_scale;
  }
  return matrix;
}

// The exact inverse of GetTransform(1): the window's centre gives the screen's centre. Nothing is
// clamped, so a touch on the bars around the screen yields a point outside it. A change to one
// function needs the matching change here.
void MovieLayout::WindowToScreen(float x, float y, float* screenX, float* screenY) const {
  if (m_turned) {
    *screenX = (y - m_centreY) / m_scale + kScreenWidth / 2.0f;
    *screenY = (m_centreX - x) / m_scale + kScreenHeight / 2.0f;
  } else {
    *screenX = (x - m_centreX) / m_scale + kScreenWidth / 2.0f;
    *screenY = (y - m_centreY) / m_scale + kScreenHeight / 2.0f;
  }
}

// Scales by the smaller ratio, so the picture keeps its shape: one wider in proportion than the
// screen fills the width and leaves equal bars above and below. A side of 0 or less gives an empty
// rectangle instead of a division by zero.
MovieRect MovieLayout::FitPicture(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return {};
  const float scale = std::min(kScreenWidth / static_cast<float>(width), kScreenHeight / static_cast<float>(height));
  const float w = static_cast<float>(width) * scale;
  const float h = static_cast<float>(height) * scale;
  return {(kScreenWidth - w) / 2.0f, (kScreenHeight - h) / 2.0f, w, h};
}

MovieRenderer::MovieRenderer() = default;

MovieRenderer::~MovieRenderer() {
  Release();
}

// The text renderer goes first because it holds a raw pointer to the painter. The font and the
// skip image's pixels are kept, so the next Draw can rebuild everything except the picture, which
// SetPicture has to supply again. Clearing m_resourcesFailed allows that new attempt.
void MovieRenderer::Release() {
  m_text.reset();
  m_painter.reset();
  m_pictureMaterial.reset();
  m_glyphMaterial.reset();
  m_picture.reset();
  m_white.reset();
  m_skip.reset();
  m_pictureWidth = m_pictureHeight = 0;
  m_resourcesFailed = false;
}

// Works before or after the text renderer exists: EnsureResources passes m_font on when it makes
// one. A null font turns off the subtitle and the button's text.
void MovieRenderer::SetFont(std::shared_ptr<text::Font> font) {
  m_font = std::move(font);
  if (m_text) m_text->SetFont(m_font);
}

// Unpacks the image to RGBA without touching the GPU, so it can run before there is a context. A
// refused image returns before anything is stored, and the earlier one stays in use.
bool MovieRenderer::SetSkipImage(const std::vector<uint8_t>& fileBytes) {
  video::DecodedImage image;
  if (fileBytes.empty() || !image.Decode(fileBytes.data(), fileBytes.size())) return false;
  const int32_t components = image.GetComponents();
  if (components < 1 || components > 4) return false;
  m_skipWidth = image.GetWidth();
  m_skipHeight = image.GetHeight();
  const size_t count = static_cast<size_t>(m_skipWidth) * static_cast<size_t>(m_skipHeight);
  // Filled with 0xFF so that images without alpha, those of 1 or 3 components, come out opaque.
  m_skipPixels.assign(count * 4, 0xFF);
  const uint8_t* in = image.GetPixels();
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* pixel = in + i * static_cast<size_t>(components);
    uint8_t* out = &m_skipPixels[i * 4];
    // One or two components are grey, with or without alpha: the pixel (80, 128) becomes (80, 80,
    // 80, 128).
    if (components <= 2) {
      out[0] = out[1] = out[2] = pixel[0];
      if (components == 2) out[3] = pixel[1];
    } else {
      out[0] = pixel[0];
      out[1] = pixel[1];
      out[2] = pixel[2];
      if (components == 4) out[3] = pixel[3];
    }
  }
  // Dropping the old texture makes DrawSkipButton upload the new pixels.
  m_skip.reset();
  return true;
}

// Reuses the texture while the size stays the same, so a movie's pictures normally go through a
// single one. The caller must supply width * height * 4 bytes, since no length is passed. If a new
// texture cannot be created, the old one is let go as well.
bool MovieRenderer::UploadRgba(video::TexturePtr* texture, const char* name, int32_t width, int32_t height,
                               const uint8_t* rgba) {
  // An empty pointer casts to null, so the first upload takes the path that creates the texture.
  auto* resource = dynamic_cast<video::TextureResource*>(texture->get());
  if (resource == nullptr || resource->GetWidth() != width || resource->GetHeight() != height) {
    video::TexturePtr made = video::CreateTexture();
    resource = dynamic_cast<video::TextureResource*>(made.get());
    if (resource == nullptr || !resource->Create(String(name), video::kTexRGBA8888, width, height)) {
      texture->reset();
      return false;
    }
    *texture = made;
  }
  return resource->UploadLevel(0, rgba);
}

bool MovieRenderer::SetPicture(const MovieFrame& frame) {
  // The upload is given no length, so the byte count must match exactly: a 2 by 2 picture needs
  // 16. Widening to size_t before multiplying keeps large sides from overflowing int32_t.
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.rgba.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 4u) {
    return false;
  }
  if (!UploadRgba(&m_picture, "movie picture", frame.width, frame.height, frame.rgba.data())) {
    // The texture may still exist after a failed upload; with a size of 0, FitPicture gives it an
    // empty rectangle.
    m_pictureWidth = m_pictureHeight = 0;
    return false;
  }
  m_pictureWidth = frame.width;
  m_pictureHeight = frame.height;
  return true;
}

// The painter doubles as the sign that all is built, so it is made only after the steps that can
// fail. A failure is remembered, which keeps the techniques from being rebuilt and logged on every
// frame until Release.
bool MovieRenderer::EnsureResources() {
  if (m_painter) return true;
  if (m_resourcesFailed) return false;
  m_pictureMaterial = MakeMaterial("movie_picture.xml", kPictureTechnique);
  m_glyphMaterial = MakeMaterial("movie_glyphs.xml", kGlyphTechnique);
  const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  if (!m_pictureMaterial || !m_glyphMaterial || !UploadRgba(&m_white, "movie white", 1, 1, white)) {
    m_resourcesFailed = true;
    m_pictureMaterial.reset();
    m_glyphMaterial.reset();
    return false;
  }
  m_painter = std::make_unique<video::Painter>(kPainterVertices, 4, 4);
  m_text = std::make_unique<text::TextRenderer>();
  m_text->SetFont(m_font);
  m_text->SetPainter(m_painter.get());
  return true;
}

// Covers the texture's full height, with its first row at the top. The u range picks a vertical
// slice, which the skip button uses for its three parts.
void MovieRenderer::DrawTexturedRect(const MovieRect& rect, float u0, float u1, uint32_t colour) {
  const float right = rect.x + rect.width;
  const float bottom = rect.y + rect.height;
  m_painter->DrawRect(Corner(rect.x, rect.y, u0, 0.0f, colour), Corner(right, bottom, u1, 1.0f, colour));
}

// Expects the transform in points that Draw has set, and leaves it that way for whatever is drawn
// next.
void MovieRenderer::DrawSkipButton(const MovieLayout& layout, float alpha) {
  if (alpha <= 0.0f) return;
  const MovieRect& button = MovieLayout::kSkipButton;
  // If the texture cannot be created, m_skip stays empty, the plain box is drawn, and the upload
  // is tried again on the next frame.
  if (!m_skip && !m_skipPixels.empty()) {
    UploadRgba(&m_skip, "skip.png", m_skipWidth, m_skipHeight, m_skipPixels.data());
  }
  if (m_skip) {
    // Stretchable: the left cap keeps its width, the column after it stretches, the rest is the
    // right cap.
    const float imageWidth = static_cast<float>(m_skipWidth);
    // Holds back one column for stretching even when the image is narrower than the cap.
    const float cap = std::min(MovieLayout::kSkipCapWidth, imageWidth - 1.0f);
    const float rightCap = std::max(imageWidth - cap - 1.0f, 0.0f);
    // Caps scale with the button's height. Were the image 30 by 80 pixels and the cap 10, a pixel
    // would be 0.5 points: 5 points on the left, 19 pixels or 9.5 points on the right, and 55.5 of
    // the 70 points for the stretched column.
    const float pointsPerPixel = button.height / static_cast<float>(m_skipHeight);
    // The left cap takes at most half of the button and the right cap at most what is left, so the
    // middle never becomes negative.
    float leftWidth = std::min(cap * pointsPerPixel, button.width / 2.0f);
    float rightWidth = std::min(rightCap * pointsPerPixel, button.width - leftWidth);
    const float middle = button.width - leftWidth - rightWidth;
    const uint32_t colour = WithAlpha(kWhite, alpha);
    BindTexture(m_pictureMaterial.get(), m_skip);
    m_painter->SetMaterial(*m_pictureMaterial);
    DrawTexturedRect({button.x, button.y, leftWidth, button.height}, 0.0f, cap / imageWidth, colour);
    DrawTexturedRect({button.x + leftWidth, button.y, middle, button.height}, cap / imageWidth,
                     (cap + 1.0f) / imageWidth, colour);
    DrawTexturedRect({button.x + leftWidth + middle, button.y, rightWidth, button.height},
                     (cap + 1.0f) / imageWidth, 1.0f, colour);
    return;
  }
  // No image in the game data: a dark box that says what it does.
  BindTexture(m_pictureMaterial.get(), m_white);
  m_painter->SetMaterial(*m_pictureMaterial);
  // The box is three quarters opaque at full strength, 0xC0 of 0xFF, and fades from there.
  DrawTexturedRect(button, 0.0f, 1.0f, WithAlpha(kSkipBoxColour | 0xC0000000u, alpha));
  if (m_font && m_text) {
    // Text is placed in font units, so the transform switches to them and the centre is scaled to
    // match: at 2 units per point the button's centre (40, 25) becomes (80, 50).
    const float units = static_cast<float>(m_font->GetSize()) / MovieLayout::kFontPoints;
    m_painter->SetTransform(layout.GetTransform(units));
    m_painter->SetMaterial(*m_glyphMaterial);
    m_text->SetColor(WithAlpha(kWhite, alpha));
    const text::TextPoint centre{static_cast<int32_t>((button.x + button.width / 2.0f) * units),
                                 static_cast<int32_t>((button.y + button.height / 2.0f) * units)};
    m_text->DrawText("SKIP", centre, text::TextRenderer::kAlignCenterX | text::TextRenderer::kAlignCenterY);
    // Back to points; later rectangles would otherwise be drawn at the font's scale.
    m_painter->SetTransform(layout.GetTransform(1.0f));
  }
}

// Draws the text twice, centred on each strip: the shadow around (237, 302) and the label around
// (235, 300), in points. Both share one alpha, so they disappear together. Like the button, it
// puts the transform back to points at the end.
void MovieRenderer::DrawSubtitle(const MovieLayout& layout, const MovieOverlayLook& look) {
  if (look.subtitle.empty() || look.subtitleAlpha <= 0.0f || !m_font) return;
  // The text is laid out in the font's pixels so that glyphs land one texel to a pixel.
  const float units = static_cast<float>(m_font->GetSize()) / MovieLayout::kFontPoints;
  m_painter->SetTransform(layout.GetTransform(units));
  m_painter->SetMaterial(*m_glyphMaterial);
  const uint32_t flags = text::TextRenderer::kAlignCenterX | text::TextRenderer::kAlignCenterY;
  struct Pass {
    const MovieRect& rect;
    uint32_t colour;
  };
  // The shadow first, so the label draws over it.
  const Pass passes[] = {{MovieLayout::kSubtitleShadow, kBlack}, {MovieLayout::kSubtitle, kWhite}};
  for (const Pass& pass : passes) {
    m_text->SetColor(WithAlpha(pass.colour, look.subtitleAlpha));
    const text::TextPoint centre{static_cast<int32_t>((pass.rect.x + pass.rect.width / 2.0f) * units),
                                 static_cast<int32_t>((pass.rect.y + pass.rect.height / 2.0f) * units)};
    m_text->DrawText(look.subtitle.c_str(), centre, static_cast<int32_t>(pass.rect.width * units), flags);
  }
  m_painter->SetTransform(layout.GetTransform(1.0f));
}

bool MovieRenderer::Draw(video::Driver& driver, video::Window& window, const MovieOverlayLook& look) {
  if (!driver.SetWindow(&window) || !driver.BeginFrame()) return false;
  if (!EnsureResources()) {
    // BeginFrame has succeeded by now, so this early way out has to close the frame as well.
    driver.EndFrame();
    return false;
  }
  if (const video::RenderTargetPtr& screen = window.GetDefaultRenderTarget()) screen->Bind();
  driver.PushCamera(nullptr);
  uint32_t width = 0;
  uint32_t height = 0;
  window.GetSize(&width, &height);
  const MovieLayout layout(width, height);

  // The whole window black, then the picture on the landscape screen.
  m_painter->SetTransform(video::Matrix4());
  BindTexture(m_pictureMaterial.get(), m_white);
  m_painter->SetMaterial(*m_pictureMaterial);
  // With the identity transform the units are window pixels, so this also blackens the bars that
  // the landscape screen leaves free.
  DrawTexturedRect({0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)}, 0.0f, 1.0f, kBlack);
  m_painter->SetTransform(layout.GetTransform(1.0f));
  if (HasPicture()) {
    BindTexture(m_pictureMaterial.get(), m_picture);
    m_painter->SetMaterial(*m_pictureMaterial);
    // White vertices leave the picture's own colours unchanged, since the shader multiplies the
    // two.
    DrawTexturedRect(MovieLayout::FitPicture(m_pictureWidth, m_pictureHeight), 0.0f, 1.0f, kWhite);
  }
  DrawSubtitle(layout, look);
  DrawSkipButton(layout, look.skipAlpha);
  // The flush comes before EndFrame so that rectangles still held by the painter belong to this
  // frame.
  m_painter->Flush();
  m_painter->SetTransform(video::Matrix4());
  driver.EndFrame();
  return true;
}

}  // namespace kovo::ios
