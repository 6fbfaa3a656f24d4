// Fuzz target: any bytes read as the CSS text of a style sheet, then every class looked up as
// the HTML reader does: no crash, leak or hang.

#include <cstddef>
#include <cstdint>

#include "libs/flinta/host_interface.h"
#include "libs/flinta/player.h"
#include "libs/flinta/style_sheet.h"

namespace {

class QuietHost : public flinta::HostInterface {
 public:
  void log(int, const char*) override {}
};

flinta::Player* startPlayer() {
  static QuietHost host;
  flinta::initialize(flinta::InitParams{.host = &host});
  static flinta::smart_ptr<flinta::Player> player = new flinta::Player(flinta::playerContext());
  return player.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static flinta::Player* player = startPlayer();
  flinta::smart_ptr<flinta::ASStyleSheet> sheet = new flinta::ASStyleSheet(player);
  flinta::CSSReader::parse(sheet.get(), reinterpret_cast<const char*>(data), static_cast<int>(size));
  for (auto it = sheet->styles().begin(); it != sheet->styles().end(); ++it) {
    flinta::String properties;
    sheet->styleOfClass(it.key(), &properties);
  }
  // The sheet leaves the heap with this input.
  player->unregisterObject(sheet.get());
  return 0;
}
