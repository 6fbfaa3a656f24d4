// Writes the seed texts of the HTML fuzz target.

#include "cmake/fuzz_seeds.h"

namespace kovo::fuzz {

void WriteSeeds(SeedFolder& folder) {
  folder.Write("paragraphs.html", std::string_view("<p align=\"center\">AV <b>bold</b> <i>it</i></p><p>two<br>lines</p>"));
  // Covers a short hex colour, one without its hash sign, a relative size, a percentage and
  // entities.
  folder.Write("fonts.html", std::string_view("<font face=\"DejaVu Sans\" color=\"#F00\" size=\"+2\">A &amp; B &lt;&gt;&nbsp;</font>"
                                              "<font size=\"150%\" color='123'>x</font>"));
  // The eight escaped bytes are four two-byte UTF-8 Arabic letters; the Latin letters after them
  // mix directions within one span.
  folder.Write("rtl.html", std::string_view("<span dir=\"rtl\">\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 abc</span>"));
  folder.Write("images.html", std::string_view("<a href=\"event:go\">link</a><img src=\"a.png\" width=\"20\" height=\"10\" "
                                               "align=\"left\" style=\"padding-left: 3\">text<span class=\"c\">c</span>"));
}

}  // namespace kovo::fuzz
