// Fuzz target: any bytes read as the HTML text of a field and laid out with the DejaVu face
// (right-to-left spans shaped with HarfBuzz): no crash, leak or hang.

#include <cstddef>
#include <cstdint>
#include <string>

#include "libs/flinta/html_reader.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/player.h"

namespace {

class FontHost : public flinta::HostInterface {
 public:
  bool findFontFile(const FontRequest& request, flinta::String* path) override {
    // Only this one name resolves; another face named by the input gets false and no path.
    if (std::string(request.name) != "DejaVu Sans") return false;
    *path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    return true;
  }
  void log(int, const char*) override {}
};

class Field : public flinta::HtmlTarget {
 public:
  flinta::TextLayout& layout() override { return layout_; }
  flinta::String& plainText() override { return text_; }
  bool hasStyleSheet() const override { return true; }
  // The class name is ignored, so a class attribute of any name brings in right-to-left text,
  // padding and a short-form colour.
  bool styleOfClass(const flinta::String&, flinta::String* properties) override {
    *properties = "font-size: 14; color: #123; direction: rtl; padding-left: 2";
    return true;
  }
  flinta::TextLayout layout_;
  flinta::String text_;
};

flinta::Player* startPlayer() {
  // Static because initialize takes its address and the player outlives the call.
  static FontHost host;
  flinta::initialize(flinta::InitParams{.host = &host});
  static flinta::smart_ptr<flinta::Player> player = new flinta::Player(flinta::playerContext());
  return player.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static flinta::Player* player = startPlayer();
  // The input has no terminating zero and parse gets only a pointer, so the copy supplies one.
  // Text after an embedded zero byte is not reached.
  const std::string source(reinterpret_cast<const char*>(data), size);
  Field field;
  flinta::TextLayoutSettings settings;
  settings.bounds = {0, 300, 0, 200};
  // The reader reaches this layout through Field, so begin comes before parse and finish after it.
  field.layout_.begin(settings);
  flinta::TextAttributes first;
  first.font = new flinta::Font(player);
  first.font->setName("DejaVu Sans");
  first.size = 16;
  flinta::html_reader reader(&field, first);
  reader.parse(source.c_str());
  field.layout_.finish();
  // The byte count serves as the character index, which markup can push past the end of the text.
  field.layout_.charRect(static_cast<int>(size));
  return 0;
}
