/*
 * Submits draws for render techniques, painters and loaded models ahead of play, so that their
 * first-use cost is paid early. The pass over the techniques can be spread over calls with a
 * cursor and a time budget. Each pass records whether it was whole, the technique count and the
 * model change count, and WarmUpNewRenderTechniques compares that record with the present values
 * to decide on a new full pass.
 */
#include <memory>

#include "engine/core/clock.h"
#include "engine/scene/model_mgr.h"
#include "engine/video/driver.h"
#include "engine/video/material.h"
#include "engine/video/painter.h"
#include "engine/video/render_technique.h"
#include "engine/video/texture_loader.h"
#include "game/app/game.h"
#include "game/app/model_utils.h"

namespace {

// The warm-up painter's capacities and the quad drawn outside the screen.
constexpr int kWarmUpVertices = 5000;
constexpr int kWarmUpQuads = 500;
constexpr int kWarmUpLines = 500;
// The quad covers -100 to -99 on both axes.
constexpr float kOffScreen = -100.0f;

}  // namespace

bool Game::WarmUpRenderTechniques(uint32_t* cursor, uint32_t budgetMs) {
  // A null cursor starts at the first technique; with a budget of 0 the call then covers the whole
  // list.
  uint32_t ownCursor = 0;
  if (cursor == nullptr) cursor = &ownCursor;
  const uint32_t first = *cursor;
  kovo::video::RenderTechniqueMgr& techniques = kovo::video::RenderTechniqueMgr::GetInstance();
  kovo::video::Painter painter(kWarmUpVertices, kWarmUpQuads, kWarmUpLines);
  kovo::video::Material material;
  const uint64_t start = kovo::GetLogicTickMs();
  bool finished = true;
  m_warmedUpTechniques = 0;
  // The count is read again on each turn, so techniques added during the loop are covered too.
  while (*cursor < techniques.GetCount()) {
    kovo::video::RenderTechniquePtr technique = techniques.GetAt(*cursor);
    // Advanced before the null test, so an empty slot cannot stall the loop and a later call
    // resumes at the next technique.
    ++*cursor;
    if (technique == nullptr) continue;
    material.SetTechnique(technique);
    painter.SetMaterial(material);
    kovo::video::PainterVertex topLeft, bottomRight;
    topLeft.x = kOffScreen, topLeft.y = kOffScreen;
    bottomRight.x = kOffScreen + 1.0f, bottomRight.y = kOffScreen + 1.0f;
    painter.DrawRect(topLeft, bottomRight);
    ++m_warmedUpTechniques;
    // Tested after a draw, so even a tiny budget makes progress. With 10 techniques, running out
    // at cursor 7 returns false, while running out at cursor 10 still counts as finished.
    if (budgetMs > 0 && kovo::GetLogicTickMs() - start >= budgetMs && *cursor < techniques.GetCount()) {
      finished = false;
      break;
    }
  }
  // The game's painters draw blended (the fades' white over the frame), a state of its own.
  for (kovo::video::Painter* own : {m_primitivePainter.get(), m_vertexColourPainter.get()}) {
    if (own == nullptr || own->GetMaterial() == nullptr || own->GetMaterial()->GetTechnique() == nullptr) continue;
    painter.SetMaterial(*own->GetMaterial());
    kovo::video::PainterVertex topLeft, bottomRight;
    topLeft.x = kOffScreen, topLeft.y = kOffScreen;
    bottomRight.x = kOffScreen + 1.0f, bottomRight.y = kOffScreen + 1.0f;
    painter.DrawRect(topLeft, bottomRight);
  }
  // Sends the queued quads on before the driver's jobs are flushed below.
  painter.Flush();
  // The loaded models' own draw states: their render states, vertex layouts and textures are
  // part of what the rasteriser builds code for, which a painter's quad does not have; each as
  // loaded and as the race's scenes mark the meshes (blended).
  m_warmedUpModelDraws = 0;
  if (kovo::scene::ModelMgr::HasInstance()) {
    m_warmedUpModelDraws = kovo::scene::ModelMgr::GetInstance().SubmitWarmUpDraws(ModelUtils::BlendDefaultTagPasses);
  }
  if (kovo::video::Driver* driver = kovo::video::GetCurrentDriver()) driver->FlushJobs();
  m_warmedUpFlashBatches = GetHooks().WarmUpFlashBatches();
  // Whole means from the first technique to the last in one call. If one call covers 0 to 7 and
  // the next 7 to 10, the second returns true but leaves this false, so WarmUpNewRenderTechniques
  // still runs a full pass.
  m_warmUpWhole = finished && first == 0;
  m_warmUpTechniqueCount = techniques.GetCount();
  m_warmUpModelChanges = kovo::scene::ModelMgr::HasInstance() ? kovo::scene::ModelMgr::GetInstance().GetChangeCount() : 0;
  return finished;
}

bool Game::WarmUpNewRenderTechniques() {
  const uint64_t modelChanges =
      kovo::scene::ModelMgr::HasInstance() ? kovo::scene::ModelMgr::GetInstance().GetChangeCount() : 0;
  if (m_warmUpWhole && m_warmUpTechniqueCount == kovo::video::RenderTechniqueMgr::GetInstance().GetCount() &&
      m_warmUpModelChanges == modelChanges) {
    return false;
  }
  // No cursor and no budget give a pass that is recorded as whole, so the next call returns false
  // until a count changes.
  WarmUpRenderTechniques(nullptr, 0);
  return true;
}

bool Game::PreloadStreamingTextures(const std::vector<kovo::video::TextureStreamingEntry>& list, size_t* cursor,
                                    uint32_t budgetMs) {
  kovo::video::TextureLoader& loader = kovo::video::TextureLoader::GetInstance();
  // Without a cursor there is no place to resume from, so the whole list is applied now and
  // budgetMs is not used.
  if (cursor == nullptr) {
    loader.ApplyStreamingList(list);
    return true;
  }
  return loader.ApplyStreamingListTimed(list, cursor, budgetMs);
}
