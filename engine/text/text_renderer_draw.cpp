/*
 * Turns a string into painter quads in two stages. DrawText takes a fresh copy of the painter's
 * material, lets Layout fill m_quads and return the pen position, and then hands the list to Emit.
 * Emit walks the quads in order and changes material only where the page changes.
 */
#include "engine/text/text_renderer.h"

#include "engine/video/material.h"
#include "engine/video/painter.h"

namespace kovo::text {

namespace {

// Differs from real pages (0 and up) and from the -1 used for bars, so the first quad sets a
// material.
constexpr int32_t kNoPage = -2;

void BindPageTexture(video::Material* material, const video::TexturePtr& texture) {
  if (material->GetPassCount() == 0) return;
  const video::MaterialPass& pass = material->GetPass(0);
  if (pass.samplerCount == 0 || pass.firstSampler >= material->GetBindingCount()) return;
  material->GetBinding(pass.firstSampler).texture = texture;
  material->ResetKeys();
}

video::PainterVertex ToPainterVertex(const TextVertex& vertex) {
  video::PainterVertex out;
  out.x = vertex.x;
  out.y = vertex.y;
  out.u = vertex.u;
  out.v = vertex.v;
  out.colour = vertex.colour;
  return out;
}

}  // namespace

TextPoint TextRenderer::DrawText(const char* text, TextPoint position, uint32_t flags) {
  return DrawText(text, position, kNoWrap, flags);
}

TextPoint TextRenderer::DrawText(const char* text, TextPoint position, int32_t maxWidth, uint32_t flags) {
  if (m_painter == nullptr) return position;
  if (!m_glyphMaterial) m_glyphMaterial = std::make_shared<video::Material>();
  *m_glyphMaterial = *m_painter->GetMaterial();
  // The list is a member so its storage is reused between calls.
  m_quads.clear();
  video::Painter* painter = m_painter;
  const TextPoint pen = Layout(text, position, maxWidth, flags, [painter]() { painter->Flush(); }, &m_quads);
  Emit(m_quads);
  return pen;
}

void TextRenderer::Emit(const std::vector<TextQuad>& quads) {
  if (quads.empty()) return;
  const std::vector<video::TexturePtr>& pages = m_font->GetPages();
  int32_t currentPage = kNoPage;
  for (const TextQuad& quad : quads) {
    // Pages 0, 0, -1, 1 cost three material changes: page 0, the bars, page 1.
    if (quad.page >= 0 && quad.page != currentPage) {
      BindPageTexture(m_glyphMaterial.get(), pages[static_cast<size_t>(quad.page)]);
      m_painter->SetMaterial(*m_glyphMaterial);
      currentPage = quad.page;
    } else if (quad.page < 0 && currentPage != -1) {
      // Bars are drawn opaque.
      if (!m_barMaterial) m_barMaterial = std::make_shared<video::Material>();
      *m_barMaterial = *m_glyphMaterial;
      // Blending is turned off on a separate copy, so glyph quads that follow bars still blend.
      if (m_barMaterial->GetPassCount() > 0) m_barMaterial->EditRenderState(0).SetBlending(false);
      m_painter->SetMaterial(*m_barMaterial);
      currentPage = -1;
    }
    m_painter->DrawQuad(ToPainterVertex(quad.corners[0]), ToPainterVertex(quad.corners[1]), ToPainterVertex(quad.corners[2]),
                        ToPainterVertex(quad.corners[3]));
  }
}

}  // namespace kovo::text
