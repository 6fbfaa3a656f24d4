/*
 * Drives the render handler's queue and compares what reaches the recording handler with what was
 * submitted. A request is queued with the drawing state of that moment, may be joined with others
 * into a batch, and is replayed through the recorder when the queue is flushed. A mask ending or
 * an immediate request can draw it earlier. The tests read the recorded labels, vertices and
 * state, so the order of the labels is the order of drawing. Bitmap creation and the vertex cache
 * for text runs are tested on their own at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "libs/flinta/render_cache.h"
#include "libs/flinta/tests/display_test_support.h"

namespace flinta {
namespace {

using testing::DisplayTest;
using testing::RecordedBitmap;
using testing::RecordingRenderHandler;

// Corners run (x_min, y_min), (x_max, y_min), (x_min, y_max), (x_max, y_max); the two triangles
// share the edge between corners 1 and 2.
const uint16_t kQuadIndices[6] = {0, 1, 2, 1, 3, 2};

// Quads whose vertices live as long as the test.
struct QuadStore {
  // When the outer vector grows, the inner ones are moved and keep their heap blocks, so vertex
  // pointers handed out earlier stay valid.
  std::vector<std::vector<float>> vertices;
  // Rect lists x_min, x_max, y_min, y_max: {100, 110, 0, 10} is ten wide and starts at x 100. The
  // label is kept as a bare pointer and must outlive the draw.
  DrawRequest quad(Rect r, const char* label) {
    vertices.push_back({r.x_min, r.y_min, r.x_max, r.y_min, r.x_min, r.y_max, r.x_max, r.y_max});
    DrawRequest request;
    request.vertices = vertices.back().data();
    request.indices = kQuadIndices;
    request.vertexCount = 4;
    request.indexCount = 6;
    request.bounds = r;
    request.extra = label;
    return request;
  }
};

// Draws through deferred requests, like text fields: one covering request while the queue is
// built, its real geometry when the flush calls it back; a child of the same kind is submitted
// as a deferred request in the middle of its own geometry.
class DeferredCharacter : public Character {
 public:
  // The two labels are stored as members because the requests point into their characters.
  DeferredCharacter(Player* player, const char* label, Rect bounds) : Character(player, nullptr, -1, 5), label_(label), bounds_(bounds) {
    first_ = label_ + "1";
    second_ = label_ + "2";
  }
  void display() override {
    RenderHandler* handler = getRenderHandler();
    // First pass, from the caller: queue a single request that stands for the whole character. The
    // flush calls display() again with the flag set, and only then are the quads submitted.
    if (!handler->deferredDrawing()) {
      DrawRequest request;
      request.kind = DrawRequest::kDeferredCharacter;
      request.character = this;
      request.bounds = bounds_;
      handler->submit(request);
      return;
    }
    handler->submit(store.quad(bounds_, first_.c_str()));
    if (child) {
      // Submitted while the flag is set, so the child's own display() goes straight to its quads,
      // between the two quads of this character.
      DrawRequest nested;
      nested.kind = DrawRequest::kDeferredCharacter;
      nested.character = child.get();
      nested.bounds = bounds_;
      handler->submit(nested);
    }
    // A text field decides by the flag what it draws: it must still be set after the child.
    if (!handler->deferredDrawing()) return;
    // If the child had cleared the flag, this quad would be absent from the labels, which is how
    // the test notices.
    handler->submit(store.quad(bounds_, second_.c_str()));
  }
  smart_ptr<DeferredCharacter> child;
  QuadStore store;

 private:
  std::string label_, first_, second_;
  Rect bounds_;
};

class RenderHandlerTest;
void submitAfter(RenderHandlerTest& t);

class RenderHandlerTest : public DisplayTest {
 public:
  // Draws under the current state apart from the fill bitmap, which is set for this request and
  // cleared again. Clearing it at once works only because the queued request keeps its own copy of
  // the state.
  void submitWith(BitmapInfo* bitmap, Rect r, const char* label) {
    handler.state().fillBitmap = bitmap;
    handler.submit(store.quad(r, label));
    handler.state().fillBitmap = nullptr;
  }
  // Its constructor installs it as the current render handler, so making the fixture is enough.
  RecordingRenderHandler handler;
  QuadStore store;
  smart_ptr<BitmapInfo> x{new RecordedBitmap(4, 4, 1, "x")};
  smart_ptr<BitmapInfo> y{new RecordedBitmap(4, 4, 1, "y")};
};

// Block addresses of the queue, kept only to be compared with later ones.
struct QueueEntryBlock {
  const RenderHandler::QueueEntry* entries;
  const Batch* batches;
};

void submitAfter(RenderHandlerTest& t) { t.submitWith(nullptr, {50, 60, 50, 60}, "after"); }

// Each row submits its requests and names the labels expected in drawing order. All rows share one
// handler, so a row that sets a root or the 2D-only flag puts it back before it returns.
TEST_F(RenderHandlerTest, SubmissionsToDrawCalls) {
  struct Case {
    const char* why;
    std::function<void(RenderHandlerTest&)> submit;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"same-bitmap requests around an unrelated one are drawn next to each other",
       [](RenderHandlerTest& t) {
         // x1 meets nothing that lies between it and x2, so it is drawn after y, next to x2. The
         // swap of x1 and x2 cannot be seen, as they do not overlap.
         t.submitWith(t.x.get(), {0, 10, 0, 10}, "x1");
         t.submitWith(t.y.get(), {100, 110, 0, 10}, "y");
         t.submitWith(t.x.get(), {200, 210, 0, 10}, "x2");
       },
       {"y", "x2", "x1"}},
      {"a middle request overlapping the first keeps the submission order",
       [](RenderHandlerTest& t) {
         // x1 covers x 0 to 10 and y covers 5 to 15, so x1 may not move behind y. x2 is not
         // brought forward to x1 either, though it overlaps neither.
         t.submitWith(t.x.get(), {0, 10, 0, 10}, "x1");
         t.submitWith(t.y.get(), {5, 15, 0, 10}, "y");
         t.submitWith(t.x.get(), {200, 210, 0, 10}, "x2");
       },
       {"x1", "y", "x2"}},
      {"touching bounds count as overlapping",
       [](RenderHandlerTest& t) {
         // The two share only the edge at x 10, and that is enough to hold the order.
         t.submitWith(t.x.get(), {0, 10, 0, 10}, "x1");
         t.submitWith(t.y.get(), {10, 20, 0, 10}, "y");
         t.submitWith(t.x.get(), {200, 210, 0, 10}, "x2");
       },
       {"x1", "y", "x2"}},
      {"consecutive requests of one key share a batch",
       [](RenderHandlerTest& t) {
         // These two overlap, so their order inside the batch matters as well.
         t.submitWith(t.x.get(), {0, 10, 0, 10}, "x1");
         t.submitWith(t.x.get(), {0, 10, 0, 10}, "x2");
         EXPECT_EQ(t.handler.mainQueue().batches.size(), 1);
       },
       {"x1", "x2"}},
      {"a request wholly outside the clip rectangle is dropped",
       [](RenderHandlerTest& t) {
         // The first quad starts at x 200, beyond the clip. The second starts exactly on its edge
         // at 100 and is kept.
         t.handler.setClipRect({0, 100, 0, 100});
         t.submitWith(nullptr, {200, 300, 0, 10}, "outside");
         t.submitWith(nullptr, {100, 300, 0, 10}, "touching");
       },
       {"touching"}},
      {"deferred characters never share a batch and draw their geometry at the flush",
       [](RenderHandlerTest& t) {
         // Same kind, same state and same bounds: everything that would let ordinary requests
         // join.
         smart_ptr<DeferredCharacter> a(new DeferredCharacter(t.player.get(), "a", {0, 10, 0, 10}));
         smart_ptr<DeferredCharacter> b(new DeferredCharacter(t.player.get(), "b", {0, 10, 0, 10}));
         a->display();
         b->display();
         EXPECT_EQ(t.handler.mainQueue().batches.size(), 2);
         // Flushed while both characters are still in scope; the flush after the row then finds
         // nothing left to draw.
         t.handler.flush();
       },
       {"a1", "a2", "b1", "b2"}},
      {"a deferred character drawing a deferred child: every request drawn, in order",
       [](RenderHandlerTest& t) {
         // The flush draws outer1, then enters the child for inner1 and inner2, and comes back for
         // outer2. The row returns without flushing, so it also relies on the queue to keep the
         // submitted character alive.
         smart_ptr<DeferredCharacter> outer(new DeferredCharacter(t.player.get(), "outer", {0, 10, 0, 10}));
         outer->child = new DeferredCharacter(t.player.get(), "inner", {0, 10, 0, 10});
         outer->display();
         submitAfter(t);
       },
       {"outer1", "inner1", "inner2", "outer2", "after"}},
      {"deferred characters go to the plane queue while the root asks, drawn after the main queue",
       [](RenderHandlerTest& t) {
         smart_ptr<Root> root(new Root());
         root->setPlaneQueue(true);
         t.handler.setCurrentRoot(root.get());
         // Submitted before "main" and at the same place, yet drawn over it: the plane queue
         // ignores the submission order between the two queues.
         smart_ptr<DeferredCharacter> plane(new DeferredCharacter(t.player.get(), "plane", {0, 10, 0, 10}));
         plane->display();
         t.submitWith(nullptr, {0, 10, 0, 10}, "main");
         t.handler.flush();
         // The root dies when the row returns, so the handler must not keep pointing at it.
         t.handler.setCurrentRoot(nullptr);
       },
       {"main", "plane1", "plane2"}},
      {"endMask over an empty queue clips to nothing",
       [](RenderHandlerTest& t) {
         // With no shapes the mask has no bounds, and the clip becomes empty: "masked" is dropped.
         // endMasked brings back the earlier clip, under which "free" is drawn.
         t.handler.beginMask();
         t.handler.endMask();
         t.submitWith(nullptr, {0, 10, 0, 10}, "masked");
         t.handler.endMasked();
         t.submitWith(nullptr, {0, 10, 0, 10}, "free");
       },
       {"free"}},
      {"an unbalanced endMasked keeps the last clip rectangle",
       [](RenderHandlerTest& t) {
         t.handler.setClipRect({0, 100, 0, 100});
         // No mask was begun, so both calls lack a partner. The stack of clip rectangles stays at
         // depth 1 instead of running empty.
         t.handler.endMasked();
         t.handler.endMasked();
         EXPECT_EQ(t.handler.clipDepth(), 1);
         EXPECT_EQ(t.handler.clipRect(), (Rect{0, 100, 0, 100}));
         t.submitWith(nullptr, {0, 10, 0, 10}, "drawn");
       },
       {"drawn"}},
      {"an immediate request draws at once, over what was queued before it",
       [](RenderHandlerTest& t) {
         t.submitWith(nullptr, {0, 10, 0, 10}, "queued");
         DrawRequest now = t.store.quad({0, 10, 0, 10}, "now");
         now.immediate = 1;
         // All three quads cover the same place, so "queued" has to be drawn out before "now" for
         // the picture to be right.
         t.handler.submit(now);
         EXPECT_TRUE(t.handler.mainQueue().entries.empty());
         t.submitWith(nullptr, {0, 10, 0, 10}, "later");
       },
       {"queued", "now", "later"}},
      {"the queue drawn for a draw of the handler's own keeps the 2D-only flag and the state",
       [](RenderHandlerTest& t) {
         t.handler.set2DOnly(true);
         t.handler.state().color = RGBA{1, 2, 3, 4};
         t.submitWith(nullptr, {0, 10, 0, 10}, "queued");
         // Replaying the queue sets the state of each request in turn, so the caller's colour and
         // flag have to be put back afterwards.
         t.handler.drawPendingRequests();
         EXPECT_TRUE(t.handler.is2DOnly());
         EXPECT_EQ(t.handler.state().color, (RGBA{1, 2, 3, 4}));
         t.handler.set2DOnly(false);
       },
       {"queued"}},
      {"the plane queue waits for the flush: it draws over everything",
       [](RenderHandlerTest& t) {
         smart_ptr<Root> root(new Root());
         root->setPlaneQueue(true);
         t.handler.setCurrentRoot(root.get());
         smart_ptr<DeferredCharacter> plane(new DeferredCharacter(t.player.get(), "plane", {0, 10, 0, 10}));
         plane->display();
         t.submitWith(nullptr, {0, 10, 0, 10}, "main");
         DrawRequest now = t.store.quad({0, 10, 0, 10}, "now");
         now.immediate = 1;
         // Draws the main queue first and then itself. The plane character was submitted earlier
         // than both but stays queued until the flush.
         t.handler.submit(now);
         t.handler.flush();
         t.handler.setCurrentRoot(nullptr);
       },
       {"main", "now", "plane1", "plane2"}},
      {"an immediate request among a mask's shapes leaves them queued: their bounds make the clip",
       [](RenderHandlerTest& t) {
         t.handler.beginMask();
         t.submitWith(nullptr, {0, 10, 0, 10}, "mask");
         DrawRequest now = t.store.quad({0, 10, 0, 10}, "now");
         now.immediate = 1;
         t.handler.submit(now);
         // Has no effect on the mask's shape either: were it drawn out here, endMask would find an
         // empty queue and clip everything away.
         t.handler.drawPendingRequests();
         t.handler.endMask();
         EXPECT_EQ(t.handler.clipRect(), (Rect{0, 10, 0, 10}));
         // Starts at x 20, outside the clip of 0 to 10 made by the mask, so it is missing from the
         // labels.
         t.submitWith(nullptr, {20, 30, 0, 10}, "outside");
         t.submitWith(nullptr, {2, 4, 2, 4}, "inside");
         t.handler.endMasked();
       },
       {"now", "mask", "inside"}},
      {"a request above 65535 vertices is refused",
       [](RenderHandlerTest& t) {
         DrawRequest big = t.store.quad({0, 10, 0, 10}, "big");
         // More vertices than 65535, the largest number a 16-bit index can hold. The store has
         // only four, so the refusal must come before the vertices are read.
         big.vertexCount = 70000;
         EXPECT_FALSE(t.handler.submit(big));
         ASSERT_EQ(t.logHost().lines.size(), 1u);
         EXPECT_EQ(t.logHost().lines[0].text, "RenderHandler::submit: refusing a request of 70000 vertices and 6 indices\n");
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    handler.draws.clear();
    handler.calls.clear();
    // Rows leave clip rectangles behind, and a narrow one would drop quads of the next row. This
    // one is wide enough for every quad used here.
    handler.setClipRect({-1e9f, 1e9f, -1e9f, 1e9f});
    logHost().lines.clear();
    c.submit(*this);
    handler.flush();
    EXPECT_EQ(handler.drawLabels(), c.expected);
  }
}

TEST_F(RenderHandlerTest, BatchingSavesDrawCallsWithoutChangingTheOrderOfOverlaps) {
  // Alternating bitmaps: pairs of the same place overlap, different places do not.
  for (int i = 0; i < 8; ++i) {
    // Integer division puts two quads at each of four places: i 0 and 1 at x 0, i 2 and 3 at x 20,
    // up to i 6 and 7 at x 60. The even one uses bitmap x and the odd one y.
    const float left = (i / 2) * 20.0f;
    submitWith(i % 2 ? y.get() : x.get(), {left, left + 10, 0, 10}, i % 2 ? "y" : "x");
  }
  handler.flush();
  ASSERT_EQ(handler.draws.size(), 8u);
  // Drawn as submitted, the bitmap would change with each of the eight quads and cost eight draw
  // calls.
  EXPECT_EQ(handler.drawCalls, 2) << "all x, then all y";
  // Every overlapping pair (same place) keeps x before y.
  for (size_t i = 0; i < handler.draws.size(); ++i) {
    for (size_t j = i + 1; j < handler.draws.size(); ++j) {
      // The first vertex value is x_min, which tells the places apart.
      const bool samePlace = handler.draws[i].vertices[0] == handler.draws[j].vertices[0];
      if (samePlace) {
        EXPECT_EQ(handler.draws[i].label, "x");
      }
    }
  }
}

TEST_F(RenderHandlerTest, TheQueueKeepsItsStorageFromFrameToFrame) {
  auto frame = [this] {
    for (int i = 0; i < 300; ++i) {
      const float left = (i % 30) * 20.0f;
      const float top = (i / 30) * 20.0f;
      // Columns are 20 apart, but every odd quad is 25 wide and reaches into the next column: i 1
      // covers x 20 to 45 and i 2 starts at 40. The frame thus mixes overlapping and free quads,
      // with a third of them on bitmap x.
      submitWith(i % 3 ? y.get() : x.get(), {left, left + 10 + (i % 2) * 15, top, top + 10}, i % 3 ? "y" : "x");
    }
  };
  frame();
  handler.flush();
  const std::vector<std::string> first = handler.drawLabels();
  const int firstCalls = handler.drawCalls;
  ASSERT_EQ(first.size(), 300u);
  EXPECT_TRUE(handler.mainQueue().entries.empty());
  EXPECT_GE(handler.mainQueue().entries.capacity(), 300) << "the flushed queue keeps its block";
  const QueueEntryBlock kept{handler.mainQueue().entries.data(), handler.mainQueue().batches.data()};

  handler.draws.clear();
  // A count of zero also makes the recorder count the first draw of this frame, as it did for the
  // first frame.
  handler.drawCalls = 0;
  frame();
  // Compared after the second frame is queued: growing would have moved the block.
  EXPECT_EQ(handler.mainQueue().entries.data(), kept.entries) << "the next frame fills the same block";
  EXPECT_EQ(handler.mainQueue().batches.data(), kept.batches);
  handler.flush();
  EXPECT_EQ(handler.drawLabels(), first) << "and draws the same";
  EXPECT_EQ(handler.drawCalls, firstCalls);
}

TEST_F(RenderHandlerTest, AQueueOfOneFullBatchIsDrawnBeforeTheNextRequestJoinsIt) {
  constexpr int kLimit = RenderHandler::kQueueDrawLimit;
  handler.setClipRect({-1e9f, 1e9f, -1e9f, 1e9f});
  // Each request at a place of its own, 100 to a row.
  auto place = [](int i) {
    const float left = (i % 100) * 20.0f;
    const float top = (i / 100) * 20.0f;
    return Rect{left, left + 10, top, top + 10};
  };
  for (int i = 0; i < kLimit; ++i) submitWith(x.get(), place(i), "x");
  EXPECT_TRUE(handler.draws.empty());
  EXPECT_EQ(handler.mainQueue().entries.size(), kLimit);
  // One request past the limit: the full batch is drawn, and then this one is queued alone.
  submitWith(x.get(), place(kLimit), "last");
  ASSERT_EQ(handler.draws.size(), static_cast<size_t>(kLimit)) << "the full batch drew first";
  EXPECT_EQ(handler.mainQueue().entries.size(), 1);
  handler.flush();
  ASSERT_EQ(handler.draws.size(), static_cast<size_t>(kLimit) + 1);
  EXPECT_EQ(handler.draws.back().label, "last");
  EXPECT_EQ(handler.drawCalls, 1) << "one bitmap throughout";

  struct Case {
    const char* why;
    std::function<void(RenderHandlerTest&)> submit;
  };
  const Case waits[] = {
      {"a queue of more batches keeps them for the flush, which orders them all",
       [&](RenderHandlerTest& t) {
         // Two bitmaps alternate, so the queue holds more than one batch when it passes the limit,
         // and nothing is drawn early.
         for (int i = 0; i <= kLimit; ++i) t.submitWith(i % 2 ? t.y.get() : t.x.get(), place(i), "xy");
         EXPECT_TRUE(t.handler.draws.empty());
         t.handler.flush();
         EXPECT_EQ(t.handler.draws.size(), static_cast<size_t>(kLimit) + 1);
       }},
      {"a mask's shapes stay queued: together their bounds make the clip",
       [&](RenderHandlerTest& t) {
         t.handler.beginMask();
         for (int i = 0; i <= kLimit; ++i) t.submitWith(t.x.get(), place(i), "mask");
         EXPECT_TRUE(t.handler.draws.empty());
         t.handler.endMask();
         // Column 99 ends at 1980 + 10 = 1990, and row 10 ends at 200 + 10 = 210. The last index
         // is kLimit, so these numbers fit a limit from 1000 to 1099.
         EXPECT_EQ(t.handler.clipRect(), (Rect{0, 1990, 0, 210}));
         t.handler.endMasked();
       }},
  };
  for (const Case& c : waits) {
    SCOPED_TRACE(c.why);
    handler.draws.clear();
    c.submit(*this);
    handler.flush();
  }
}

TEST_F(RenderHandlerTest, LargeQuadUnderARectangularMaskIsReducedToTheClip) {
  handler.beginMask();
  submitWith(nullptr, {10, 20, 10, 20}, "mask");
  handler.endMask();
  // Set after the mask is closed, so only the big quad is scaled. It covers 0 to 200 on screen,
  // and the clip of 10 to 20 is 5 to 10 in its own coordinates.
  handler.state().matrix = scale(2, 2);
  submitWith(nullptr, {0, 100, 0, 100}, "big");
  handler.state().matrix = Matrix();
  handler.endMasked();
  // The mask's own quad comes first. No flush is needed, since endMasked has drawn the queue.
  ASSERT_EQ(handler.draws.size(), 2u);
  EXPECT_EQ(handler.draws[1].vertices, (std::vector<float>{5, 5, 10, 5, 5, 10, 10, 10}))
      << "the clip rectangle mapped back through the matrix";
  // A rotated quad that misses the clip rectangle though its bounds reach it is drawn as it is.
  handler.draws.clear();
  handler.beginMask();
  submitWith(nullptr, {0, 10, 0, 10}, "mask");
  handler.endMask();
  Matrix turned;
  // Turned by 45 degrees and moved, the quad's corners lie near (60, -10.7), (130.7, 60), (-10.7,
  // 60) and (60, 130.7). Its bounds contain the clip of 0 to 10, but its nearest edge runs along x
  // + y = 49.3, while the clip reaches only 20. Cutting it to the clip would leave nothing
  // sensible to draw.
  turned.setScaleRotation(1, 1, static_cast<float>(M_PI / 4));
  turned.m[0][2] = 60;
  turned.m[1][2] = -10.71f;
  handler.state().matrix = turned;
  submitWith(nullptr, {0, 100, 0, 100}, "corner");
  handler.state().matrix = Matrix();
  handler.endMasked();
  ASSERT_EQ(handler.draws.size(), 2u);
  EXPECT_EQ(handler.draws[1].vertices, (std::vector<float>{0, 0, 100, 0, 0, 100, 100, 100}));
}

// Records with each draw the fill matrix and wrap mode it was made with and the 3D matrix on top
// of the stack.
class FillRecordingHandler : public RecordingRenderHandler {
 public:
  struct Seen {
    Matrix fillMatrix;
    int wrap = 0;
    Matrix4 top;
  };
  void setFillBitmap(int layer, BitmapInfo* bitmap, const Matrix& matrix, int wrap) override {
    RecordingRenderHandler::setFillBitmap(layer, bitmap, matrix, wrap);
    fill_ = {matrix, wrap, {}};
  }
  void setFillColor(int layer, RGBA color) override {
    RecordingRenderHandler::setFillColor(layer, color);
    // A colour fill has no matrix or wrap mode, so those of an earlier bitmap must not be reported
    // for it.
    fill_ = {};
  }
  void drawRequest(const DrawRequest& request) override {
    // The base adds its record and this class adds one of its own for the same request, which
    // keeps seenAt(i) in step with draws[i].
    RecordingRenderHandler::drawRequest(request);
    Seen seen = fill_;
    getCompositeTransform(&seen.top);
    seen_.push_back(seen);
  }
  const Seen& seenAt(size_t draw) const { return seen_[draw]; }

 private:
  Seen fill_;
  std::vector<Seen> seen_;
};

class QueuedStateTest : public DisplayTest {
 public:
  FillRecordingHandler handler;
  QuadStore store;
  smart_ptr<BitmapInfo> x{new RecordedBitmap(4, 4, 1, "x")};
  smart_ptr<BitmapInfo> y{new RecordedBitmap(4, 4, 1, "y")};
};

// Each queued request keeps only what its state does not leave at the default: every one must
// still draw under its own state, in whatever order the batches are drawn, and a plain request
// after a projected one is drawn flat.
TEST_F(QueuedStateTest, EachQueuedRequestDrawsUnderItsOwnState) {
  smart_ptr<Root> root(new Root());
  root->setFrameRect({0, 400, 0, 100});
  root->setFocalLength(100);
  handler.setCurrentRoot(root.get());
  handler.set2DOnly(false);
  Matrix4 away;
  away.translate(0, 0, 100);
  Matrix moved;
  moved.m[0][2] = 3;
  moved.m[1][2] = 4;
  Matrix doubled;
  doubled.m[0][0] = 2;
  doubled.m[1][1] = 2;
  CxForm tint;
  tint.m[3][0] = 0.5f;
  tint.m[0][1] = 10;
  // The state a request is submitted under and, read again after the flush, the state its draw
  // must show.
  struct Row {
    const char* label;
    Matrix matrix;
    CxForm cxform;
    RGBA color;
    BitmapInfo* bitmap;
    Matrix fillMatrix;
    int wrap;
    int blend;
    bool projected;
    bool deferred;
  };
  const Row rows[] = {
      {"plain", Matrix(), CxForm(), {200, 0, 0, 255}, nullptr, Matrix(), 0, 0, false, false},
      {"tinted", moved, tint, {0, 200, 0, 255}, nullptr, Matrix(), 0, 0, false, false},
      {"bitmap", Matrix(), CxForm(), {}, x.get(), doubled, 1, 3, false, false},
      {"projected", moved, tint, {}, y.get(), doubled, 1, 0, true, false},
      {"flat after projected", Matrix(), CxForm(), {0, 0, 200, 255}, nullptr, Matrix(), 0, 0, false, false},
      {"bitmap again", moved, CxForm(), {}, x.get(), moved, 1, 3, false, false},
      {"deferred", moved, tint, {}, y.get(), doubled, 1, 0, true, true},
      {"last", doubled, CxForm(), {9, 9, 9, 255}, nullptr, Matrix(), 0, 0, false, false},
  };
  // Holds the deferred characters until the flush has drawn them.
  std::vector<smart_ptr<DeferredCharacter>> deferred;
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    DrawState& s = handler.state();
    s.matrix = row.matrix;
    s.cxform = row.cxform;
    s.color = row.color;
    s.fillBitmap = row.bitmap;
    s.fillBitmapMatrix = row.fillMatrix;
    s.wrapMode = row.wrap;
    s.blendMode = row.blend;
    // On the stack only around the submission: by the time of the flush it has been popped, so the
    // request must have kept the matrix itself.
    if (row.projected) handler.push3DMatrix(away, nullptr);
    // Apart from one another, so that batches of one key join across the others.
    const float left = static_cast<float>(i) * 20;
    if (row.deferred) {
      deferred.push_back(new DeferredCharacter(player.get(), row.label, {left, left + 10, 0, 10}));
      deferred.back()->display();
    } else {
      handler.submit(store.quad({left, left + 10, 0, 10}, row.label));
    }
    if (row.projected) handler.pop3DMatrix();
    // Wipes the state after every submission, so a correct draw can only come from what was
    // queued.
    handler.state() = DrawState();
  }
  handler.flush();

  ASSERT_EQ(handler.draws.size(), std::size(rows) + 1) << "the deferred character draws two quads";
  // Guards the test itself: if the batches kept their order, the checks below would not show that
  // state follows its request when it moves.
  EXPECT_NE(handler.drawLabels().front(), "plain") << "the batches were reordered";
  for (size_t d = 0; d < handler.draws.size(); ++d) {
    const RecordingRenderHandler::Draw& draw = handler.draws[d];
    SCOPED_TRACE(draw.label);
    const Row* row = nullptr;
    for (const Row& r : rows) {
      // The deferred row draws "deferred1" and "deferred2", so it is matched by its beginning. The
      // others need the full label, as "bitmap again" also begins with "bitmap".
      if (draw.label == r.label || (r.deferred && draw.label.rfind(r.label, 0) == 0)) row = &r;
    }
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(draw.matrix, row->matrix);
    EXPECT_EQ(draw.cxform, row->cxform);
    EXPECT_EQ(draw.bitmap, row->bitmap);
    // A bitmap fill leaves the recorder's colour as it was, so the colour says something only for
    // draws without a bitmap.
    if (!row->bitmap) {
      EXPECT_EQ(draw.color, row->color);
    }
    EXPECT_EQ(draw.blend, row->blend);
    EXPECT_EQ(draw.projected, row->projected);
    const FillRecordingHandler::Seen& seen = handler.seenAt(d);
    EXPECT_EQ(seen.fillMatrix, row->fillMatrix);
    EXPECT_EQ(seen.wrap, row->wrap);
    EXPECT_EQ(seen.top, row->projected ? away : Matrix4());
  }
  EXPECT_EQ(handler.stack3DSize(), 0);
  handler.setCurrentRoot(nullptr);
}

TEST_F(RenderHandlerTest, ProjectionUnderThe3DStack) {
  smart_ptr<Root> root(new Root());
  root->setFrameRect({0, 200, 0, 100});
  root->setFocalLength(100);
  handler.setCurrentRoot(root.get());
  Matrix4 away;
  away.translate(0, 0, 100);
  handler.push3DMatrix(away, nullptr);
  handler.set2DOnly(false);
  // At focal length 100 a plane moved 100 away shrinks by 100 / (100 + 100) = 0.5 about the
  // frame's centre (100, 50): x 0 to 200 becomes 50 to 150, and y 0 to 100 becomes 25 to 75.
  EXPECT_EQ(handler.screenBoundsOf({0, 200, 0, 100}), (Rect{50, 150, 25, 75}));
  submitWith(nullptr, {0, 10, 0, 10}, "projected");
  handler.set2DOnly(true);
  // The 3D matrix is still on the stack; the flag alone makes this request flat, and it is kept
  // with the request until the flush.
  submitWith(nullptr, {0, 10, 0, 10}, "flat");
  handler.set2DOnly(false);
  Matrix4 behind;
  // Taken by itself, a shift of -150 passes the eye, which sits 100 in front of the plane z 0 at
  // this focal length.
  behind.translate(0, 0, -150);
  handler.push3DMatrix(behind, nullptr);
  EXPECT_FALSE(handler.submit(store.quad({0, 10, 0, 10}, "behind"))) << "behind the camera: culled";
  handler.pop3DMatrix();
  handler.flush();
  ASSERT_EQ(handler.drawLabels(), (std::vector<std::string>{"projected", "flat"}));
  EXPECT_TRUE(handler.draws[0].projected);
  EXPECT_FALSE(handler.draws[1].projected);
  Matrix4 top;
  handler.getCompositeTransform(&top);
  EXPECT_EQ(top, away);
  float points[4] = {1, 2, 3, 4};
  // Applies the matrix without the perspective shrinking that halved the bounds above, so a shift
  // in z alone leaves x and y as they are.
  handler.projectPoints(points, 2, 2);
  EXPECT_EQ(std::vector<float>(points, points + 4), (std::vector<float>{1, 2, 3, 4})) << "x and y of a z shift";

  // Fields of view of 0 and 180 degrees are clamped: the focal length stays finite.
  for (float fov : {0.0f, 180.0f, NAN}) {
    handler.setPerspective(fov, 200, 100);
    EXPECT_TRUE(std::isfinite(handler.focalLength())) << fov;
    EXPECT_GT(handler.focalLength(), 0) << fov;
  }
  handler.setPerspective(90, 200, 100);
  EXPECT_NEAR(handler.focalLength(), 200, 1e-3);
  // The first matrix pushed above was never popped: setPerspective empties the stack and also sets
  // the clip to the whole 200 by 100 area.
  EXPECT_EQ(handler.stack3DSize(), 0);
  EXPECT_EQ(handler.clipRect(), (Rect{0, 200, 0, 100}));
  handler.setCurrentRoot(nullptr);
}

TEST_F(RenderHandlerTest, SnapQuadMovesToThePixelGrid) {
  float quad[8] = {10.3f, 5.6f, 20.3f, 5.6f, 10.3f, 15.6f, 20.3f, 15.6f};
  // The quad moves as a whole by the distance its corner needs: 10.3 goes to 10, a shift of -0.3.
  handler.snapQuad(quad, false);
  EXPECT_NEAR(quad[0], 10, 1e-4);
  EXPECT_NEAR(quad[1], 5.6f, 1e-4) << "vertically only with both axes";
  handler.snapQuad(quad, true);
  EXPECT_NEAR(quad[1], 6, 1e-4);
  // The lower edge follows the same shift of 0.4 as the upper one: 5.6 to 6 and 15.6 to 16.
  EXPECT_NEAR(quad[7], 16, 1e-4);
}

TEST_F(RenderHandlerTest, BitmapCreationWithAndWithoutAHandler) {
  handler.calls.clear();  // the glyph atlases made at start-up
  smart_ptr<BitmapInfo> target(render::createRenderTarget(32, 16, String("BitmapData")));
  EXPECT_EQ(target->getWidth(), 32);
  smart_ptr<BitmapInfo> empty(render::createEmptyBitmap(4, 2));
  // Kind, size and then the name, which the empty bitmap does not have.
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"createBitmap 6 32x16 BitmapData", "createBitmap 1 4x2"}));
  setRenderHandler(nullptr);
  smart_ptr<BitmapInfo> dummy(render::createRenderTarget(32, 16, String("BitmapCache")));
  EXPECT_EQ(dummy->getWidth(), 0);
  // Without a handler the caller still gets an object, of width 0, rather than null.
  EXPECT_NE(dynamic_cast<render::DummyBitmapInfo*>(dummy.get()), nullptr);
  smart_ptr<BitmapInfo> file(render::createBitmapFromFile("missing.png"));
  EXPECT_EQ(file->getWidth(), 0);
  // Puts the handler back so that the fixture is torn down with the one it was set up with.
  setRenderHandler(&handler);
}

TEST(RenderCache, AppendJoinsRunsAndRebasesTheirIndices) {
  RenderCache cache;
  testing::RecordedBitmap glyphs(16, 16, 1, "glyphs");
  testing::RecordedBitmap other(16, 16, 1, "other");
  std::vector<RenderCache::Vertex> v(4);
  std::vector<RenderCache::TexCoord> uv(4);
  const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
  ASSERT_TRUE(cache.append(&glyphs, v.data(), uv.data(), 7, 4, indices, 6));
  ASSERT_TRUE(cache.append(&glyphs, v.data(), uv.data(), 7, 4, indices, 6));
  ASSERT_TRUE(cache.append(&other, v.data(), uv.data(), 7, 4, indices, 6));
  // Two runs with the same bitmap in a row share an entry, which then has 4 + 4 vertices and 6 + 6
  // indices; the other bitmap opens a second one.
  ASSERT_EQ(cache.entries().size(), 2);
  EXPECT_EQ(cache.entries()[0].vertexCount, 8);
  EXPECT_EQ(cache.entries()[0].indexCount, 12);
  EXPECT_EQ(cache.indices()[6], 4) << "the second run's indices follow its vertices";
  EXPECT_EQ(cache.entries()[1].firstVertex, 8);
  // Indices count from the first vertex of their entry, not of the cache: the third run starts at
  // vertex 8, yet its first index stays 0.
  EXPECT_EQ(cache.indices()[12], 0) << "a new entry keeps its indices";

  // An entry never passes 65535 vertices: a run that would is opened as a new entry.
  RenderCache big;
  std::vector<RenderCache::Vertex> many(40000);
  std::vector<RenderCache::TexCoord> manyUV(40000);
  ASSERT_TRUE(big.append(&glyphs, many.data(), manyUV.data(), 1, 40000, indices, 6));
  // 40000 + 40000 would be 80000 vertices in one entry, so the same bitmap gets a second entry and
  // its indices are not shifted.
  ASSERT_TRUE(big.append(&glyphs, many.data(), manyUV.data(), 1, 40000, indices, 6));
  ASSERT_EQ(big.entries().size(), 2);
  EXPECT_EQ(big.indices()[6], 0);
  std::vector<RenderCache::Vertex> tooMany(70000);
  std::vector<RenderCache::TexCoord> tooManyUV(70000);
  // A single run this long fits no entry at all, so it is refused rather than split.
  EXPECT_FALSE(big.append(&glyphs, tooMany.data(), tooManyUV.data(), 1, 70000, indices, 6));

  // Stamps: valid only when no stamp changed and the layout is clean.
  array<RenderCache::StampPair> stamps;
  stamps.push_back({1, 1});
  EXPECT_FALSE(cache.isValid(stamps, {0, 0})) << "first look";
  // The layout flag is cleared by hand here; the call above has already stored the stamps, so the
  // next one finds both in order.
  cache.dirty[0] = 0;
  EXPECT_TRUE(cache.isValid(stamps, {0, 0}));
  stamps[0] = {1, 2};
  EXPECT_FALSE(cache.isValid(stamps, {0, 0})) << "a glyph texture changed";
  // The failed check stored the new stamps, so the same question now succeeds. A caller gets the
  // refusal once per change and has to rebuild on it.
  EXPECT_TRUE(cache.isValid(stamps, {0, 0}));
  EXPECT_FALSE(cache.isValid(stamps, {0, 1})) << "the extra stamp changed";
}

}  // namespace
}  // namespace flinta
