/*
 * Checks ToCamelCaseId against a table of names and the exact ids they must give, which together
 * pin down the rules for spaces, hyphens, punctuation, digits and the first character.
 */
#include "game/app/camel_case_id.h"

#include <gtest/gtest.h>

namespace kovo {
namespace {

TEST(CamelCaseIdTest, NormalisesNames) {
  struct Case {
    const char* text;
    const char* expected;
    const char* why;
  };
  // In "(Big) car" the opening bracket stays because it comes first, the closing one is dropped,
  // and the space raises the c.
  const Case cases[] = {
      {"Red Fox GT-2", "redFoxGT2", "spaces and hyphen dropped, first letter lowered"},
      {"metallic red", "metallicRed", "letter after a space raised"},
      {"super-fast car", "superFastCar", "letter after a hyphen raised"},
      {"Car (100%), new\nline", "car100Newline", "punctuation and line feed dropped; no raise after a line feed"},
      {"Nitro Boost (20%)", "nitroBoost20", "a perk's name"},
      {"  lead", " Lead", "the first character stays, a blank too; the letter after the blanks raised"},
      {"(Big) car", "(BigCar", "the first character is never dropped"},
      {"", "", "empty"},
      {"x y2", "xY2", "single letters"},
      {"a 1b", "a1b", "only a letter right after the space is raised"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToCamelCaseId(c.text), c.expected) << c.why;
}

}  // namespace
}  // namespace kovo
