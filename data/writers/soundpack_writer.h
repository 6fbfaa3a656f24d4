#pragma once

// Writes sound-pack description files for tests: each section's elements as XML text, wrapped in
// the root element with the section's declared size (the element count unless given).

#include <string>
#include <vector>

namespace wux::testing {

struct SoundPackSection {
  std::vector<std::string> elements;  // e.g. R"(<sound label="a" format="ogg"/>)"
  int declaredSize = -1;              // -1: the number of elements
  bool present = true;
};

struct SoundPackText {
  std::string config = R"(<config apiversion="1.2.3" console="ios" nameofgame="kovo" descriptorversion="7"/>)";
  SoundPackSection groups;
  SoundPackSection banks;
  SoundPackSection sounds;
  SoundPackSection events;
};

inline std::string WriteSoundPack(const SoundPackText& pack) {
  auto section = [](const char* name, const SoundPackSection& s) {
    if (!s.present) return std::string();
    // Appended piece by piece: GCC 12 misreads a literal + temporary string chain (-Wrestrict).
    std::string text = "<";
    text += name;
    text += " size=\"";
    text += std::to_string(s.declaredSize >= 0 ? s.declaredSize : static_cast<int>(s.elements.size()));
    text += "\">";
    for (const std::string& e : s.elements) text += "\n  " + e;
    return text + "\n</" + name + ">\n";
  };
  return "<?xml version=\"1.0\"?>\n<soundpack>\n" + pack.config + "\n" + section("groups", pack.groups) +
         section("banks", pack.banks) + section("sounds", pack.sounds) + section("events", pack.events) + "</soundpack>\n";
}

}  // namespace wux::testing
