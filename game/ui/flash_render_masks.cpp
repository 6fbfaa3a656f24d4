// Masks through the stencil buffer: inside the masks in force the stencil holds the mask depth.
// The outermost mask clears the stencil with a full-frame quad; a mask's shapes raise it from
// depth - 1 to depth inside every outer mask; content draws where it equals the depth; disabling
// an inner mask lowers its pixels back with another full-frame quad.

#include "game/ui/flash_render_handler.h"

#include <cstdio>

namespace kovo::ui {

namespace {

constexpr int kStencilDepthLimit = 255;
constexpr uint32_t kStencilMask = 255;
constexpr uint8_t kAllColours = 15;
constexpr int kDebugRenderMode = 2;

void SetStencil(video::RenderState* state, uint8_t func, int depth, uint8_t onFail, uint8_t onDepthFail, uint8_t onPass) {
  state->SetStencilTest(true);
  state->SetStencilFunc(func, depth, kStencilMask);
  state->SetStencilOp(onFail, onDepthFail, onPass);
}

}  // namespace

void FlashRenderHandler::WriteDrawInfoRow(const char* phase) {
  if (!SendDrawInfo()) return;
  if (drawInfo_->IsSubscribed()) {
    char index[16];
    std::snprintf(index, sizeof index, "%d", drawInfoRow_);
    drawInfo_->NewRow().WriteEmpty().WriteCString(index).WriteCString("MASK").WriteCString(phase).WriteCString("")
        .WriteCString("").WriteCString("").WriteCString("");
  }
  ++drawInfoRow_;
}

void FlashRenderHandler::QueueFrameQuad() {
  if (!HasFrame() || !MakeRoom(4, 6)) return;
  const float colour[3] = {1, 1, 1}, none[3] = {0, 0, 0};
  const uint32_t base = vertexCount_;
  for (int corner = 0; corner < 4; ++corner) {
    WriteVertex(frame_[corner & 1], frame_[2 + (corner >> 1)], kAlphaScale, 0, 0, colour, none);
  }
  for (uint32_t index : {0u, 1u, 2u, 1u, 2u, 3u}) WriteIndex(base + index);
}

void FlashRenderHandler::beginSubmitMask() {
  if (renderMode_ == kDebugRenderMode) return;
  WriteDrawInfoRow("begin");
  video::Material material = material_;
  material.SetTechnique(Technique(0));
  if (material.GetPassCount() == 0) return;
  if (maskDepth_ >= kStencilDepthLimit) {
    // The stencil holds no deeper level: the shapes raise nothing and the content stays clipped
    // by the outer masks.
    ++masksBeyondStencil_;
    material.EditRenderState(0).SetColorWriteMask(0);
    SetStencil(&material.EditRenderState(0), video::kCompareEqual, maskDepth_, video::kStencilKeep, video::kStencilKeep,
               video::kStencilKeep);
    SwitchMaterial(material);
    return;
  }
  if (maskDepth_ == 0) {
    material.EditRenderState(0).SetColorWriteMask(0);
    SetStencil(&material.EditRenderState(0), video::kCompareGequal, 0, video::kStencilZero, video::kStencilZero,
               video::kStencilZero);
    SwitchMaterial(material);
    QueueFrameQuad();
  }
  material.EditRenderState(0).SetColorWriteMask(0);
  SetStencil(&material.EditRenderState(0), video::kCompareEqual, maskDepth_, video::kStencilKeep, video::kStencilKeep,
             video::kStencilIncrement);
  ++maskDepth_;
  SwitchMaterial(material);
}

void FlashRenderHandler::endSubmitMask() {
  if (renderMode_ == kDebugRenderMode) return;
  video::Material material = material_;
  material.SetTechnique(Technique(1));
  if (material.GetPassCount() == 0) return;
  material.EditRenderState(0).SetColorWriteMask(kAllColours);
  SetStencil(&material.EditRenderState(0), video::kCompareEqual, maskDepth_, video::kStencilKeep, video::kStencilKeep,
             video::kStencilKeep);
  WriteDrawInfoRow("end");
  SwitchMaterial(material);
}

void FlashRenderHandler::disableMask() {
  if (renderMode_ == kDebugRenderMode) return;
  if (masksBeyondStencil_ > 0) {
    --masksBeyondStencil_;
    return;
  }
  if (maskDepth_ == 0) return;
  --maskDepth_;
  video::Material material = material_;
  if (maskDepth_ == 0) {
    if (material.GetPassCount() == 0) return;
    material.EditRenderState(0).SetColorWriteMask(kAllColours);
    material.EditRenderState(0).SetStencilTest(false);
    SwitchMaterial(material);
    return;
  }
  material.SetTechnique(Technique(0));
  if (material.GetPassCount() == 0) return;
  material.EditRenderState(0).SetColorWriteMask(0);
  SetStencil(&material.EditRenderState(0), video::kCompareEqual, maskDepth_ + 1, video::kStencilKeep, video::kStencilKeep,
             video::kStencilDecrement);
  SwitchMaterial(material);
  QueueFrameQuad();
  endSubmitMask();
}

}  // namespace kovo::ui
