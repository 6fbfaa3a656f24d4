// Writes the seed bodies of the DefineEditText fuzz target (the tag after its id) with the tests'
// text writer.

#include "cmake/fuzz_seeds.h"
#include "data/writers/text_writer.h"

namespace kovo::fuzz {

namespace {

// The body without its two id bytes.
std::string bodyOf(const flinta::testing::EditTextFields& fields) {
  const flinta::testing::Bytes body = flinta::testing::defineEditTextBody(fields);
  return std::string(body.begin() + 2, body.end());
}

}  // namespace

void WriteSeeds(SeedFolder& folder) {
  using namespace flinta::testing;
  EditTextFields plain;
  folder.Write("plain.bin", bodyOf(plain));
  EditTextFields html;
  html.html = true;
  html.multiline = true;
  html.hasLayout = true;
  html.align = 3;
  html.leftMargin = 40;
  html.indent = -20;
  html.text = "<p align=\"justify\"><font size=\"+2\">AV WA</font> <a href=\"event:go\">link</a></p><p>two</p>";
  folder.Write("html.bin", bodyOf(html));
  EditTextFields input;
  input.readOnly = false;
  input.password = true;
  input.maxLength = 8;
  input.variable = "_root.menu:score";
  input.text = "WAVE";
  folder.Write("input.bin", bodyOf(input));
  EditTextFields bare;
  bare.fontId = 9;
  bare.hasColor = false;
  bare.hasText = false;
  folder.Write("bare.bin", bodyOf(bare));
}

}  // namespace kovo::fuzz
