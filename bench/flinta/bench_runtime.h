#pragma once

// The player the movie benchmarks run on: started once, movies read from bytes and played at
// once, drawn into a recording handler that keeps no records.

#include <vector>

#include "libs/flinta/file.h"
#include "libs/flinta/movie_def_impl.h"
#include "libs/flinta/root.h"
#include "libs/flinta/tag_loaders.h"
#include "libs/flinta/tests/recording_render_handler.h"
#include "data/writers/swf_writer.h"

namespace flinta::bench {

struct Runtime {
  Runtime() {
    initialize(nullptr);
    registerTagLoaders();
    player = new Player(playerContext());
    handler.keepRecords = false;
  }
  ~Runtime() {
    roots.clear();
    definitions.clear();
    player = nullptr;
    shutdown();
  }
  // A playing root of the movie; character 1 is a rectangle of those bounds (in twips).
  Root* play(const testing::Bytes& bytes, const Rect& rectangle = Rect{0, 8, 0, 8}) {
    data.push_back(bytes);
    smart_ptr<MovieDefImpl> def = new MovieDefImpl(player.get(), false, false, "bench.swf");
    def->read(createMemoryFile(data.back().data(), static_cast<int>(data.back().size())));
    smart_ptr<CharacterDef> rect = new testing::RectDef(player.get(), rectangle, RGBA{200, 10, 10, 255}, "r");
    def->addCharacter(1, rect.get());
    definitions.push_back(def);
    roots.push_back(smart_ptr<Root>(def->createInstance()));
    roots.back()->advance(0, 0);
    return roots.back().get();
  }
  smart_ptr<Player> player;
  testing::RecordingRenderHandler handler;
  std::vector<testing::Bytes> data;
  std::vector<smart_ptr<MovieDefImpl>> definitions;
  std::vector<smart_ptr<Root>> roots;
};

}  // namespace flinta::bench
