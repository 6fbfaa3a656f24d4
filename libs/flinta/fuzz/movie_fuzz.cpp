// Fuzz target: any bytes read as a movie into its definition through every registered tag
// loader, then played (frames advanced, gotos back and forth over the control tags) and
// destroyed, must end without a crash, leak or hang.

#include <cstddef>
#include <cstdint>

#include "libs/flinta/file.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/movie_def_impl.h"
#include "libs/flinta/player.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/sound.h"
#include "libs/flinta/tag_loaders.h"

namespace {

// Imports open no file: every movie name maps to nothing.
class ClosedHost : public flinta::HostInterface {
 public:
  flinta::String mapMovieFileName(const char*) override { return flinta::String(); }
};

class SilentSounds : public flinta::SoundHandler {
 public:
  int createSound(const void*, int, int, int, int, bool) override { return 0; }
  void appendSound(int, const void*, int) override {}
  void playSound(int, int) override {}
  void stopSound(int) override {}
  void deleteSound(int) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ClosedHost host;
  static SilentSounds sounds;
  static const bool started = [] {
    flinta::initialize(flinta::InitParams{.host = &host});
    flinta::setSoundHandler(&sounds);
    flinta::registerTagLoaders();
    return true;
  }();
  (void)started;
  if (size > (1u << 22)) return 0;
  flinta::smart_ptr<flinta::Player> player = new flinta::Player(flinta::playerContext());
  {
    flinta::smart_ptr<flinta::MovieDefImpl> definition = new flinta::MovieDefImpl(player.get(), false, false, "fuzz.swf");
    definition->read(flinta::createMemoryFile(data, static_cast<int>(size)));
    definition->getFrameLabels();
    flinta::smart_ptr<flinta::Root> root(definition->createInstance());
    if (flinta::Sprite* clip = root ? root->getRootMovie() : nullptr) {
      for (int i = 0; i < 3; ++i) root->advance(1.0f / 30, 0);
      const int last = clip->getFrameCount() - 1;
      clip->gotoFrame(last);
      clip->gotoFrame(0);
      clip->gotoFrame(last / 2);
      root->advance(1.0f, 1);
    }
  }
  return 0;
}
