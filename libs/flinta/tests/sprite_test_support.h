#pragma once

// Fixtures of the timeline tests: a clip that records the display-list operations its tags ask
// for, and movies whose characters are labelled rectangles, read and instanced through the
// player's real classes.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "libs/flinta/movie_def_impl.h"
#include "libs/flinta/place_object.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/tests/movie_test_support.h"
#include "libs/flinta/tests/recording_render_handler.h"

namespace flinta::testing {

inline std::string describeMatrix(const Matrix* m) {
  if (!m) return "none";
  if (m == &Character::identityMatrix()) return "identity";
  char text[64];
  std::snprintf(text, sizeof text, "(%g,%g)", m->m[0][2], m->m[1][2]);
  return text;
}

// Records what the tags ask of it instead of changing its display list.
class RecordingSprite : public Sprite {
 public:
  using Sprite::Sprite;
  using Sprite::replaceDisplayObject;

  Character* placeDisplayObject(const PlaceArgs& a) override {
    calls.push_back("place id=" + std::to_string(a.id) + " depth=" + std::to_string(a.depth) +
                    " replace=" + std::to_string(a.replace) + " matrix=" + describeMatrix(a.matrix) +
                    " name=" + (a.name ? a.name->c_str() : "-"));
    lastCxForm = a.cxform;
    lastMatrix = a.matrix;
    return nullptr;
  }
  void moveDisplayObject(int depth, const CxForm* cxform, const Matrix* matrix, const Effect*, float ratio,
                         uint16_t clipDepth) override {
    calls.push_back("move depth=" + std::to_string(depth) + " matrix=" + describeMatrix(matrix) +
                    " ratio=" + std::to_string(static_cast<int>(ratio * 65535 + 0.5f)) +
                    (clipDepth != 0 ? " clipDepth=" + std::to_string(clipDepth) : std::string()));
    lastCxForm = cxform;
    lastMatrix = matrix;
  }
  void replaceDisplayObject(int id, const String*, int depth, const CxForm* cxform, const Matrix* matrix,
                            const Effect*, float, uint16_t) override {
    calls.push_back("replace id=" + std::to_string(id) + " depth=" + std::to_string(depth) +
                    " matrix=" + describeMatrix(matrix));
    lastCxForm = cxform;
    lastMatrix = matrix;
  }
  void removeDisplayObject(int depth, int id) override {
    calls.push_back("remove depth=" + std::to_string(depth) + " id=" + std::to_string(id));
  }
  void setBackgroundColor(const RGBA& color) override {
    calls.push_back("background " + std::to_string(color.r) + "," + std::to_string(color.g) + "," +
                    std::to_string(color.b) + "," + std::to_string(color.a));
  }
  float getBackgroundAlpha() override { return backgroundAlpha; }

  std::vector<std::string> calls;
  const CxForm* lastCxForm = nullptr;
  const Matrix* lastMatrix = nullptr;
  float backgroundAlpha = 1.0f;
};

// A movie test whose frames are written tag by tag; characters 1 to 9 are labelled rectangles.
class TimelineTest : public MovieTest {
 protected:
  static constexpr int kRectCount = 9;

  // A movie of the given frames (each frame's tags, a ShowFrame is added after each).
  MovieDefImpl* movie(const std::vector<std::vector<std::pair<int, Bytes>>>& frames, int version = 10) {
    SwfMovie m;
    m.version = version;
    m.frameCount = static_cast<int>(frames.size());
    for (const auto& frame : frames) {
      for (const auto& [type, body] : frame) m.tags.tag(type, body);
      m.tags.tag(1, {});
    }
    MovieDefImpl* def = read(m.build(false));
    addRects(def);
    return def;
  }
  void addRects(MovieDefinitionSub* def) {
    for (int id = 1; id <= kRectCount; ++id) {
      const float x = static_cast<float>(id * 10);
      smart_ptr<CharacterDef> rect = new RectDef(player.get(), Rect{x, x + 5, 0, 5}, RGBA{255, 0, 0, 255}, labelOf(id));
      def->addCharacter(id, rect.get());
    }
  }
  const char* labelOf(int id) {
    static const char* const kLabels[] = {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9"};
    return kLabels[id];
  }
  static std::pair<int, Bytes> place(int depth, int id, const std::string& name = "", int type = 26) {
    PlaceTag p;
    p.type = type;
    p.depth = depth;
    p.characterId = id;
    p.hasMatrix = true;
    p.hasName = !name.empty();
    p.name = name;
    return {type, placeObjectBody(p)};
  }
  static std::pair<int, Bytes> moveTo(int depth, int x) {
    PlaceTag p;
    p.move = true;
    p.depth = depth;
    p.hasMatrix = true;
    p.matrix.translateX = x * 20;
    return {26, placeObjectBody(p)};
  }
  static std::pair<int, Bytes> removeAt(int depth) { return {28, removeObjectBody(depth)}; }

  // The children of a clip as "depth:id" in depth order.
  static std::string children(Sprite* clip) {
    std::string out;
    DisplayList& list = clip->displayList();
    for (int i = 0; i < list.size(); ++i) {
      if (!out.empty()) out += " ";
      out += std::to_string(list.at(i)->getDepth()) + ":" + std::to_string(list.at(i)->getId());
    }
    return out;
  }

  // A root of a definition, held by the test.
  Root* instance(MovieDefImpl* def) {
    roots.push_back(smart_ptr<Root>(def->createInstance()));
    return roots.back().get();
  }

  void TearDown() override {
    roots.clear();
    MovieTest::TearDown();
  }

  std::vector<smart_ptr<Root>> roots;
};

}  // namespace flinta::testing
