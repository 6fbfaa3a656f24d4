// Fuzz target: any bytes read as a movie, then every shape, morph and button it defines built into
// mesh sets (through GLU), drawn into a handler that draws nothing, point-tested and instantiated:
// no crash, leak or hang.

#include <cstddef>
#include <cstdint>

#include "libs/flinta/button.h"
#include "libs/flinta/file.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/mesh_set.h"
#include "libs/flinta/morph_shape.h"
#include "libs/flinta/movie_def_impl.h"
#include "libs/flinta/player.h"
#include "libs/flinta/render_handler.h"
#include "libs/flinta/tag_loaders.h"

namespace {

// A single static instance serves the whole process, because initialize is given its address only
// once.
class ClosedHost : public flinta::HostInterface {
 public:
  flinta::String mapMovieFileName(const char*) override { return flinta::String(); }
};

// Accepts every request and draws nothing.
class NullHandler : public flinta::RenderHandler {
 public:
  flinta::BitmapInfo* createBitmapInfo(const flinta::BitmapDescriptor& d) override {
    return new flinta::BitmapInfo(d.width, d.height);
  }
  void beginDisplay(flinta::RGBA, int, int, int, int, float, float, float, float) override {}
  void endDisplay() override {}
  void setRenderTarget(flinta::BitmapInfo*) override {}
  void setBlendMode(int) override {}
  void setMatrix(const flinta::Matrix&) override {}
  void setCxForm(const flinta::CxForm&) override {}
  void setFillColor(int, flinta::RGBA) override {}
  void setFillBitmap(int, flinta::BitmapInfo*, const flinta::Matrix&, int) override {}
  void setLineColor(flinta::RGBA) override {}
  void setLineWidth(float) override {}
  void drawRequest(const flinta::DrawRequest&) override {}
  void beginSubmitMask() override {}
  void endSubmitMask() override {}
  void disableMask() override {}
};

// The parent of the placed characters: the movie as their dictionary.
class Holder : public flinta::Character {
 public:
  // The movie pointer is not counted, so the movie must outlive the holder. The fuzz run declares
  // the movie first, and locals are destroyed in reverse order.
  Holder(flinta::Player* player, flinta::CharacterDef* movie)
      : Character(player, nullptr, -1, kKindSprite), movie_(movie) {}
  flinta::CharacterDef* getMovieDefinition() override { return movie_; }

 private:
  flinta::CharacterDef* movie_;
};

// Ids 0 to 31 are looked up. A definition with a higher id is still read with the movie but gets
// no instance of its own here.
constexpr int kIdsTried = 32;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ClosedHost host;
  // A local static is initialised once per process, so the player and its tag loaders are set up
  // on the first input and shared by the later ones.
  static const bool started = [] {
    flinta::initialize(flinta::InitParams{.host = &host});
    flinta::registerTagLoaders();
    return true;
  }();
  (void)started;
  static NullHandler handler;
  // Set on each run, because a run that reaches the end sets it back to null.
  flinta::setRenderHandler(&handler);
  if (size > (1u << 16)) return 0;
  flinta::smart_ptr<flinta::Player> player = new flinta::Player(flinta::playerContext());
  {
    // The movie and holder live in an inner block, so these references are gone before the handler
    // is cleared and the retired mesh sets are released. The player, declared outside it, lives
    // until the return.
    flinta::smart_ptr<flinta::MovieDefImpl> movie = new flinta::MovieDefImpl(player.get(), false, false, "fuzz.swf");
    movie->read(flinta::createMemoryFile(data, static_cast<int>(size)));
    flinta::smart_ptr<Holder> holder = new Holder(player.get(), movie.get());
    for (int id = 0; id < kIdsTried; ++id) {
      flinta::CharacterDef* def = movie->getCharacterDef(id);
      if (!def) continue;
      flinta::smart_ptr<flinta::Character> instance = def->createCharacterInstance(holder.get(), id);
      if (!instance) continue;
      // Takes a morph at its start, half way and at its end, drawing each ratio before the next
      // replaces it.
      for (float ratio : {0.0f, 0.5f, 1.0f}) {
        instance->setRatio(ratio);
        instance->display();
      }
      flinta::Matrix large;
      // Only the two scale terms change; skew and translation stay 0 as in the identity.
      large.m[0][0] = large.m[1][1] = 1e6f;
      instance->setMatrix(large);
      instance->display();
      // Tests (-20, -14), (-10, -7), (0, 0), (10, 7) and (20, 14) with the large matrix still set.
      // A generic character divides them by a million, so they all land next to its origin.
      for (int x = -2; x <= 2; ++x) instance->hitTest(x * 10.0f, x * 7.0f);
      flinta::Rect bounds;
      instance->getBounds(&bounds);
      flinta::EventId event;
      for (int e = 1; e <= 8; ++e) {
        event.id = static_cast<uint8_t>(e);
        instance->onEvent(event);
      }
      instance->display();
      // Runs while the instance is still held; its pointer goes at the end of this iteration.
      handler.flush();
    }
  }
  flinta::setRenderHandler(nullptr);
  flinta::releaseRetiredMeshSets();
  return 0;
}
