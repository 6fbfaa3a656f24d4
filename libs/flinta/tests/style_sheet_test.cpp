// Style sheets with their CSS reader, and text formats.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "libs/flinta/style_sheet.h"
#include "libs/flinta/text_format.h"
#include "libs/flinta/tests/as2_call_support.h"
#include "libs/flinta/tests/movie_test_support.h"
#include "libs/flinta/tests/temp_folder.h"

namespace flinta {
namespace {

using testing::str;

// The sheet as "class{name=value|...}" in name order, for comparing.
std::string describe(ASStyleSheet* sheet) {
  std::vector<std::string> classes;
  for (auto it = sheet->styles().begin(); it != sheet->styles().end(); ++it) {
    std::vector<std::string> pairs;
    for (auto p = it.value().begin(); p != it.value().end(); ++p) {
      pairs.push_back(std::string(p.key().c_str()) + "=" + p.value().c_str());
    }
    // Sorting the pairs here and the classes below makes the result independent of the order in
    // which the containers are walked, so it can be compared as plain text.
    std::sort(pairs.begin(), pairs.end());
    std::string text = std::string(it.key().c_str()) + "{";
    for (size_t i = 0; i < pairs.size(); ++i) text += (i ? "|" : "") + pairs[i];
    classes.push_back(text + "}");
  }
  std::sort(classes.begin(), classes.end());
  std::string out;
  for (const std::string& c : classes) out += c;
  return out;
}

// Supplies sheets made the way a script makes them, on the player that the base fixture provides.
class StyleSheetTest : public testing::MovieTest {
 protected:
  // Reads TextField from the global object, takes its StyleSheet member and calls that as a
  // constructor. The class is checked because the static_cast does no check of its own. The
  // returned smart_ptr takes its reference before the local value that holds the sheet is
  // destroyed.
  smart_ptr<ASStyleSheet> made() {
    ASValue textField;
    player->getGlobal()->getMember(StringI("TextField"), &textField);
    ASValue constructor;
    textField.toObject()->getMember(StringI("StyleSheet"), &constructor);
    ASValue sheet = testing::callFunction(player.get(), constructor, nullptr, {});
    EXPECT_TRUE(sheet.toObject() && sheet.toObject()->is(kClassStyleSheet));
    return static_cast<ASStyleSheet*>(sheet.toObject());
  }
};

// A class rule starts at any '.', and its name is everything up to the next '{'. So in "p {
// margin: 0.5em } .c { y: 2 }" the dot of 0.5em starts a rule named "5em } .c". Blanks before a
// value are dropped and those after it are kept, which is why " 12 " is stored as "12 ".
TEST_F(StyleSheetTest, TheReaderTakesClassRules) {
  struct Case {
    const char* why;
    const char* css;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"one rule", ".title { color: #FF0000; font-size: 12 }", "title{color=#FF0000|font-size=12 }"},
      {"a value before the brace has no blank", ".a{color:#00FF00}", "a{color=#00FF00}"},
      {"a body starting with a name", ".a {color:red}", "a{color=red}"},
      {"trailing blanks of the name go", ".big \t\n{ size:3 }", "big{size=3 }"},
      {"element rules are skipped", "p { color: red } .b { x: 1 }", "b{x=1 }"},
      {"a '.' inside a skipped rule starts a class rule", "p { margin: 0.5em } .c { y: 2 }", "5em } .c{y=2 }"},
      {"no braces", ".a color: red", ""},
      {"no closing brace", ".a { color: red", ""},
      {"a later rule of the same name replaces", ".a{x:1}.A{y:2}", "a{y=2}"},
      {"a repeated name replaces", ".a{x:1;x:2}", "a{x=2}"},
      {"a body without ':'", ".a{nothing}", "a{}"},
      {"an empty value", ".a{x:;y:1}", "a{x=|y=1}"},
      {"names after separators", ".a{x:1,y:2;\tz:3}", "a{x=1,y:2|z=3}"},
  };
  // One sheet serves all cases without being cleared in between, so each parse has to drop the
  // earlier styles. The text without braces expects an empty sheet right after a case that filled
  // it.
  smart_ptr<ASStyleSheet> sheet = new ASStyleSheet(player.get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CSSReader::parse(sheet.get(), c.css, static_cast<int>(std::strlen(c.css)));
    EXPECT_EQ(describe(sheet.get()), c.expected);
  }
}

// A body that starts with a name: the name's search stops at the body's first byte (the body lies
// alone in its own heap block, so a read before it is caught).
TEST_F(StyleSheetTest, APropertyNameAtTheBodysStart) {
  const std::vector<std::string> bodies = {"color:red", "x:1;y:2"};
  for (const std::string& text : bodies) {
    SCOPED_TRACE(text);
    // The copy has no closing NUL, so the reader has to go by the given length at the end as well:
    // the last value has no ';' behind it.
    std::vector<char> body(text.begin(), text.end());
    ASStyleSheet::Style style;
    CSSReader::parseStyle(&style, body.data(), static_cast<int>(body.size()));
    String value;
    EXPECT_TRUE(style.get(StringI(text.substr(0, text.find(':')).c_str()), &value));
  }
}

// Follows one sheet through parseCSS, lookup by class and load. A successful load replaces the
// styles, so head is gone once menu.css has been read, while a load that finds no file changes
// nothing.
TEST_F(StyleSheetTest, ScriptsFillSheetsAndFieldsLookUpClasses) {
  smart_ptr<ASStyleSheet> sheet = made();
  array<ASValue> names;
  sheet->enumerateMembers(&names);
  EXPECT_EQ(names.size(), 0) << "load and parseCSS are not enumerated";
  EXPECT_EQ(testing::show(testing::callMember(player.get(), sheet.get(), "parseCSS", {str(".head{color:#123456}")})),
            "true");
  String properties;
  EXPECT_TRUE(sheet->styleOfClass(String("HEAD"), &properties)) << "class names ignore case";
  // The lookup writes the properties back as CSS, each as name, ':', value and ';'.
  EXPECT_STREQ(properties.c_str(), "color:#123456;");
  EXPECT_FALSE(sheet->styleOfClass(String("body"), &properties));
  EXPECT_STREQ(sheet->toString().c_str(), "[object StyleSheet]");

  testing::TempFolder folder;
  const std::string missing = folder.path() + "/missing.css";
  EXPECT_EQ(testing::show(testing::callMember(player.get(), sheet.get(), "load", {str(missing.c_str())})), "false");
  EXPECT_EQ(describe(sheet.get()), "head{color=#123456}") << "a missing file keeps the styles";
  const std::string css = ".item { font-weight: bold }";
  folder.write("menu.css", std::vector<uint8_t>(css.begin(), css.end()));
  const std::string file = folder / "menu.css";
  EXPECT_EQ(testing::show(testing::callMember(player.get(), sheet.get(), "load", {str(file.c_str())})), "true");
  EXPECT_EQ(describe(sheet.get()), "item{font-weight=bold }");
  // A call without an argument, or with one too many, answers false and raises nothing the script
  // would have to handle.
  EXPECT_EQ(testing::show(testing::callMember(player.get(), sheet.get(), "load", {})), "false");
  EXPECT_EQ(testing::show(testing::callMember(player.get(), sheet.get(), "parseCSS", {str("a"), str("b")})), "false");
}

// The player is switched to ActionScript 3 before its engine is asked for the class. Creating the
// object and running its constructor are two steps here, and parseCSS is called only after both.
TEST_F(StyleSheetTest, TheActionScript3ClassMakesTheSameSheet) {
  player->setAS3(true);
  smart_ptr<ASObject> sheet = player->as3Engine().createObject(String("flash.text"), String("StyleSheet"));
  ASSERT_TRUE(sheet && sheet->is(kClassStyleSheet));
  sheet->constructAS3();
  EXPECT_EQ(testing::show(testing::callMember(player.get(), sheet.get(), "parseCSS", {str(".a{b:c}")})), "true");
  String properties;
  EXPECT_TRUE(static_cast<ASStyleSheet*>(sheet.get())->styleOfClass(String("a"), &properties));
  EXPECT_STREQ(properties.c_str(), "b:c;");
}

// Arguments are matched to members by position, and only those passed become members. The count
// together with the check of each name proves that the set is exactly the expected one.
TEST_F(StyleSheetTest, TextFormatsTakeTheirArgumentsInOrder) {
  struct Case {
    const char* why;
    int argCount;
    std::vector<std::string> members;
  };
  // The order is that of the constructor's parameters: a call with two arguments sets the first
  // two names.
  const std::vector<std::string> all = {"font",   "size",  "color",      "bold",        "italic", "underline", "url",
                                        "target", "align", "leftMargin", "rightMargin", "indent", "leading"};
  const std::vector<Case> cases = {
      {"no argument", 0, {}},
      {"a font and a size", 2, {"font", "size"}},
      {"thirteen", 13, all},
      {"a fourteenth is ignored", 14, all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<ASValue> args;
    // The first argument is the font name and the others are 14 + i, so each number tells its
    // position: the size, at index 1, must come out as 15.
    for (int i = 0; i < c.argCount; ++i) args.push_back(i == 0 ? str("Arial") : ASValue(14.0 + i));
    ASValue made = testing::callGlobal(player.get(), "TextFormat", args);
    ASObject* format = made.toObject();
    // The later checks go through this pointer, so a wrong result has to end the test here.
    ASSERT_TRUE(format && format->is(kClassTextFormat));
    EXPECT_EQ(format->memberCount(), static_cast<int>(c.members.size()));
    for (const std::string& name : c.members) EXPECT_TRUE(format->hasOwnMember(StringI(name.c_str()))) << name;
    if (c.argCount >= 2) {
      ASValue size;
      format->getMember(StringI("size"), &size);
      EXPECT_EQ(size.toNumber(), 15);
    }
  }
}

}  // namespace
}  // namespace flinta
