// Fuzz target: any bytes read as the body of a DefineEditText tag (after its id) in a movie with
// the DejaVu font as id 1; the field is placed, laid out (its text plain, then as HTML when it is
// read-only), advanced, focused and drawn into no handler: no crash, leak or hang.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "libs/flinta/edit_text.h"
#include "libs/flinta/file.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/movie_def_impl.h"
#include "libs/flinta/player.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/tag_loaders.h"
#include "data/writers/text_writer.h"

namespace {

class FontHost : public flinta::HostInterface {
 public:
  bool findFontFile(const FontRequest& request, flinta::String* path) override {
    if (std::string(request.name) != "DejaVu Sans") return false;
    *path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    return true;
  }
  flinta::String mapMovieFileName(const char*) override { return flinta::String(); }
  void log(int, const char*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace flinta::testing;
  static FontHost host;
  static const bool started = [] {
    flinta::initialize(flinta::InitParams{.host = &host});
    flinta::registerTagLoaders();
    return true;
  }();
  (void)started;
  // A player of its own each run: its heap, and whatever the run made, go with it.
  flinta::smart_ptr<flinta::Player> player = new flinta::Player(flinta::playerContext());

  SwfMovie movie;
  FontTagFields font;
  font.hasLayout = true;
  movie.tags.tag(75, defineFont2Body(font));
  Bytes body;
  body.push_back(2);
  body.push_back(0);
  body.insert(body.end(), data, data + size);
  movie.tags.tag(37, body, true);
  PlaceTag place;
  place.depth = 1;
  place.characterId = 2;
  place.hasName = true;
  place.name = "field";
  movie.tags.tag(26, placeObjectBody(place)).tag(1, {});
  const Bytes bytes = movie.build(false);

  flinta::smart_ptr<flinta::MovieDefImpl> def = new flinta::MovieDefImpl(player.get(), false, false, "fuzz.swf");
  def->read(flinta::createMemoryFile(bytes.data(), static_cast<int>(bytes.size())));
  flinta::smart_ptr<flinta::Root> root(def->createInstance());
  if (!root || !root->getRootMovie()) return 0;
  player->setRoot(root.get());
  flinta::ASValue value;
  root->getRootMovie()->getMember(flinta::StringI("field"), &value);
  flinta::ASObject* object = value.toObject();
  if (object && object->is(flinta::kClassTextField)) {
    auto* field = static_cast<flinta::EditTextCharacter*>(object);
    const flinta::String initial = field->text();
    field->setText(initial, true);
    field->advance(0.1f);
    field->onFocusIn();
    field->getLineText(0);
    field->display();
    field->onFocusOut();
  }
  root->advance(0.1f, 0);
  player->setRoot(nullptr);
  root = nullptr;
  def = nullptr;
  return 0;
}
