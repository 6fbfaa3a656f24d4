#pragma once

// Pieces the display tests and benchmarks share: a render handler that records what the base
// replays, a rectangle definition that draws one solid or bitmap quad, and a container that holds
// a display list, the way movie clips do.

#include <algorithm>
#include <string>
#include <vector>

#include "libs/flinta/character_def.h"
#include "libs/flinta/display_list.h"
#include "libs/flinta/generic_character.h"
#include "libs/flinta/player.h"
#include "libs/flinta/render_handler.h"
#include "libs/flinta/root.h"

namespace flinta::testing {

class RecordedBitmap : public BitmapInfo {
 public:
  RecordedBitmap(int width, int height, int kind, const std::string& name, RGBA solid = {})
      : BitmapInfo(width, height), kind(kind), name(name), solid(solid) {}
  int kind;
  std::string name;
  // The one colour a rasterising test handler paints this bitmap in.
  RGBA solid;
};

// Every primitive call as a line ("draw red", "beginSubmitMask" ...), and the draws with the
// state they were made under. A draw is named by the request's extra pointer when it is a label.
class RecordingRenderHandler : public RenderHandler {
 public:
  struct Draw {
    std::string label;
    int kind = 0;
    BitmapInfo* bitmap = nullptr;
    RGBA color;
    Matrix matrix;
    CxForm cxform;
    int blend = 0;
    bool projected = false;
    std::vector<float> vertices;
    Rect clip;
  };

  RecordingRenderHandler() { setRenderHandler(this); }
  ~RecordingRenderHandler() override { setRenderHandler(nullptr); }

  BitmapInfo* createBitmapInfo(const BitmapDescriptor& d) override {
    calls.push_back("createBitmap " + std::to_string(d.kind) + " " + std::to_string(d.width) + "x" +
                    std::to_string(d.height) + (d.name.length() ? " " + std::string(d.name.c_str()) : ""));
    return new RecordedBitmap(d.width, d.height, d.kind, d.name.c_str());
  }
  void beginDisplay(RGBA, int, int, int, int, float, float, float, float) override { calls.push_back("beginDisplay"); }
  void endDisplay() override { calls.push_back("endDisplay"); }
  void setHostMode(int mode) override { calls.push_back("renderMode " + std::to_string(mode)); }
  void setRenderTarget(BitmapInfo* bitmap) override {
    calls.push_back(bitmap ? "setRenderTarget " + std::string(static_cast<RecordedBitmap*>(bitmap)->name) : "setRenderTarget screen");
  }
  void setBlendMode(int mode) override { blend_ = mode; }
  void setMatrix(const Matrix& m) override { matrix_ = m; }
  void setCxForm(const CxForm& cx) override { cxform_ = cx; }
  void setFillColor(int, RGBA color) override {
    color_ = color;
    bitmap_ = nullptr;
  }
  void setFillBitmap(int, BitmapInfo* bitmap, const Matrix&, int) override { bitmap_ = bitmap; }
  void setLineColor(RGBA color) override { color_ = color; }
  void setLineWidth(float) override {}
  void drawRequest(const DrawRequest& request) override {
    ++drawRequests;
    if (!keepRecords) {
      if (drawCalls == 0 || bitmap_ != lastBitmap_ || blend_ != lastBlend_) ++drawCalls;
      lastBitmap_ = bitmap_;
      lastBlend_ = blend_;
      return;
    }
    Draw d;
    d.label = request.extra ? static_cast<const char*>(request.extra) : "?";
    d.kind = request.kind;
    d.bitmap = bitmap_;
    d.color = color_;
    d.matrix = matrix_;
    d.cxform = cxform_;
    d.blend = blend_;
    d.projected = stack3DSize() > 0 && !is2DOnly();
    if (request.vertices) d.vertices.assign(request.vertices, request.vertices + 2 * request.vertexCount);
    d.clip = clipRect();
    draws.push_back(d);
    calls.push_back("draw " + d.label);
    // A state change between draws is what a real handler pays a draw call for.
    if (drawCalls == 0 || bitmap_ != lastBitmap_ || blend_ != lastBlend_) ++drawCalls;
    lastBitmap_ = bitmap_;
    lastBlend_ = blend_;
  }
  void drawMaskedBitmap(const DrawRequest&, BitmapInfo* mask, const Rect&, const Rect&, const Matrix&,
                        const Matrix&) override {
    calls.push_back("drawMaskedBitmap " + std::string(static_cast<RecordedBitmap*>(mask)->name));
  }
  void beginSubmitMask() override { calls.push_back("beginSubmitMask"); }
  void endSubmitMask() override { calls.push_back("endSubmitMask"); }
  void disableMask() override { calls.push_back("disableMask"); }
  void beginCustomDraw() override { calls.push_back("beginCustomDraw"); }
  void endCustomDraw() override { calls.push_back("endCustomDraw"); }
  void startUp() override { calls.push_back("startUp"); }
  void beginFilterPass() override { calls.push_back("beginFilterPass"); }
  void applyFilters(const Effect& effect, const Rect& bounds) override {
    calls.push_back("applyFilters " + std::to_string(effect.filters.size()));
    filteredBounds.push_back(bounds);
  }

  std::vector<std::string> drawLabels() const {
    std::vector<std::string> labels;
    for (const Draw& d : draws) labels.push_back(d.label);
    return labels;
  }
  // The calls without the bitmap creations.
  std::vector<std::string> sequence() const {
    std::vector<std::string> out;
    for (const std::string& c : calls) {
      if (c.rfind("createBitmap", 0) != 0) out.push_back(c);
    }
    return out;
  }

  std::vector<std::string> calls;
  std::vector<Draw> draws;
  // The bounds every filter pass reported, in order.
  std::vector<Rect> filteredBounds;
  // Draws that changed bitmap or blend mode from the one before (what a real handler pays for).
  int drawCalls = 0;
  int drawRequests = 0;
  // Off: only the counts are kept (benchmarks).
  bool keepRecords = true;

 protected:
  int blend_ = 0;
  Matrix matrix_;
  CxForm cxform_;
  RGBA color_;
  BitmapInfo* bitmap_ = nullptr;
  BitmapInfo* lastBitmap_ = nullptr;
  int lastBlend_ = -1;
};

// A rectangle in local pixels drawn as one quad of its colour (or its bitmap, mapped 1:1 from
// the rectangle's corner), labelled for the recording handler.
class RectDef : public CharacterDef {
 public:
  RectDef(Player* player, Rect rect, RGBA color, const char* label, BitmapInfo* bitmap = nullptr)
      : CharacterDef(player), rect_(rect), color_(color), label_(label), bitmap_(bitmap) {
    const float v[8] = {rect.x_min, rect.y_min, rect.x_max, rect.y_min, rect.x_min, rect.y_max, rect.x_max, rect.y_max};
    std::copy(v, v + 8, vertices_);
  }
  void display(Character* instance) override {
    RenderHandler* handler = getRenderHandler();
    if (!handler) return;
    static const uint16_t kIndices[6] = {0, 1, 2, 1, 3, 2};
    const DrawState saved = handler->state();
    DrawState& s = handler->state();
    s.matrix = instance->getWorldMatrix();
    s.cxform = instance->getWorldCxForm();
    s.color = color_;
    s.fillBitmap = bitmap_.get();
    if (bitmap_) {
      // Fill matrices map local coordinates to texels: the bitmap's corner at the rectangle's.
      Matrix toTexels;
      toTexels.m[0][2] = -rect_.x_min;
      toTexels.m[1][2] = -rect_.y_min;
      s.fillBitmapMatrix = toTexels;
    }
    DrawRequest request;
    request.kind = DrawRequest::kTriangles;
    request.vertices = vertices_;
    request.indices = kIndices;
    request.vertexCount = 4;
    request.indexCount = 6;
    request.bounds = rect_;
    request.extra = label_;
    request.immediate = immediate() ? 1 : 0;
    handler->submit(request);
    handler->state() = saved;
  }
  // Every rectangle submits its quad to be drawn at once instead of queued.
  static bool& immediate() {
    static bool on = false;
    return on;
  }
  void getBound(Rect* out) override { *out = rect_; }
  bool pointTestLocal(float x, float y) override {
    return x >= rect_.x_min && x <= rect_.x_max && y >= rect_.y_min && y <= rect_.y_max;
  }

 private:
  Rect rect_;
  RGBA color_;
  const char* label_;
  smart_ptr<BitmapInfo> bitmap_;
  float vertices_[8];
};

// A character with children, refreshing them with itself like the movie clips do. It counts
// the world-matrix refreshes of every container.
class TestContainer : public Character {
 public:
  explicit TestContainer(Player* player, Character* parent = nullptr, const char* name = nullptr, int id = -1)
      : Character(player, parent, id, kKindSprite), list(this) {
    if (name) setName(String(name));
  }
  bool is(int classId) const override { return classId == 2 || Character::is(classId); }
  void updateWorldMatrix() override {
    ++refreshes();
    Character::updateWorldMatrix();
    list.updateWorldMatrices();
  }
  void updateWorldCxForm() override {
    Character::updateWorldCxForm();
    list.updateWorldCxForms();
  }
  void display() override {
    if (!isVisible()) return;
    updateMatrices();
    list.display(false, false);
    runDisplayCallback();
  }
  void advance(float seconds) override {
    Character::advance(seconds);
    list.advanceAll(seconds);
  }
  void clearDisplayList() override { list.clear(); }
  void markReferences() override {
    Character::markReferences();
    list.markReachable();
  }
  void getBounds(Rect* out) override {
    Rect all{3.4e38f, -3.4e38f, 3.4e38f, -3.4e38f};
    for (int i = 0; i < list.size(); ++i) {
      Rect r;
      list.at(i)->getBounds(&r);
      if (r.x_max < r.x_min) continue;
      all.x_min = std::min(all.x_min, r.x_min);
      all.x_max = std::max(all.x_max, r.x_max);
      all.y_min = std::min(all.y_min, r.y_min);
      all.y_max = std::max(all.y_max, r.y_max);
    }
    *out = all.x_max < all.x_min ? all : all.transformedBounds(getMatrix());
  }
  bool onEvent(const EventId& event) override {
    events().push_back(std::string(getName().c_str()) + ":" + std::to_string(event.id));
    return true;
  }
  static int& refreshes() {
    static int count = 0;
    return count;
  }
  static std::vector<std::string>& events() {
    static std::vector<std::string> log;
    return log;
  }

  DisplayList list;
};

}  // namespace flinta::testing
