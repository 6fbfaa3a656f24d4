// The methods of string values and the global String.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/flinta/as_array.h"
#include "libs/flinta/tests/as2_call_support.h"
#include "libs/flinta/tests/movie_test_support.h"

namespace flinta {
namespace {

using testing::num;
using testing::show;
using testing::str;

// The fixture turns a call's result into one line of text, so an expectation states kind and value
// together: 'abc' in quotes is a string, a bare 2 a number, [a|b] an array.
class AS2StringsTest : public testing::MovieTest {
 protected:
  std::string call(const char* self, const char* method, const std::vector<ASValue>& args) {
    ASValue result = testing::callPrimitive(player.get(), kBuiltinString, str(self), method, args);
    // The class check has to come before the static_cast, which checks nothing itself. Objects of
    // other classes go on to show().
    if (ASObject* o = result.toObject(); o && o->is(kClassArray)) {
      auto* a = static_cast<ASArray*>(o);
      std::string out = "[";
      // The separator goes before each element but the first, so empty elements stay visible:
      // "a,b," split at "," prints [a|b|]. Wrapping the element in std::string is what makes +
      // join texts, since two char pointers cannot be added.
      for (int i = 0; i < a->size(); ++i) out += (i ? "|" : "") + std::string(a->elements()[i].toCStr());
      return out + "]";
    }
    return show(result);
  }
};

TEST_F(AS2StringsTest, MethodsCountCharacters) {
  struct Case {
    const char* why;
    const char* self;
    const char* method;
    std::vector<ASValue> args;
    std::string expected;
  };
  // The table keeps only the pointer from cut.c_str(), so this string has to outlive the loop over
  // the cases.
  const std::string cut = "h\xC3";  // é cut after its first byte
  // "h\xC3\xA9llo" is six bytes but five characters: its first l is at byte 3 and character 2, and
  // indexOf must answer 2. A hex escape takes in all hex digits after it, so a letter from a to f
  // straight after \xA9 would need a split literal. For split, a limit of 2 drops the c of
  // "a,b,c", yet "a," at limit 1 still ends with an empty element.
  const std::vector<Case> cases = {
      {"a two-byte character", "h\xC3\xA9llo", "charAt", {num(1)}, "'\xC3\xA9'"},
      {"past the end", "abc", "charAt", {num(3)}, "undefined"},
      {"a negative index", "abc", "charAt", {num(-1)}, "undefined"},
      {"character index of a search", "h\xC3\xA9llo", "indexOf", {str("l")}, "2"},
      {"a start inside a character", "h\xC3\xA9llo", "indexOf", {str("l"), num(2)}, "2"},
      {"a negative start is the start", "abc", "indexOf", {str("a"), num(-5)}, "0"},
      {"a start past the end", "abc", "indexOf", {str("a"), num(100)}, "-1"},
      {"no argument", "abc", "indexOf", {}, "-1"},
      {"the last occurrence", "abcabc", "lastIndexOf", {str("b")}, "4"},
      {"a limit in characters", "abcabc", "lastIndexOf", {str("b"), num(3)}, "1"},
      {"the code point", "h\xC3\xA9llo", "charCodeAt", {num(1)}, "233"},
      {"no code past the end", "abc", "charCodeAt", {num(5)}, "NaN"},
      {"negative slice start", "abc", "slice", {num(-2)}, "'bc'"},
      {"slice end before start", "abc", "slice", {num(2), num(1)}, "''"},
      {"negative substr start is 0", "abc", "substr", {num(-2)}, "'abc'"},
      {"an empty substr is undefined", "abc", "substr", {num(3)}, "undefined"},
      {"substr without arguments", "abc", "substr", {}, "undefined"},
      {"substr with a count", "h\xC3\xA9llo", "substr", {num(1), num(2)}, "'\xC3\xA9l'"},
      {"substring swaps its ends", "abc", "substring", {num(2), num(0)}, "'ab'"},
      {"upper case", "abc", "toUpperCase", {}, "'ABC'"},
      {"lower case", "ABC", "toLowerCase", {}, "'abc'"},
      {"concat converts", "a", "concat", {num(1), ASValue(true)}, "'a1true'"},
      {"toString", "abc", "toString", {}, "'abc'"},
      {"a cut character is not one", cut.c_str(), "charAt", {num(1)}, "undefined"},
      {"a cut character has no code", cut.c_str(), "charCodeAt", {num(1)}, "NaN"},
      {"slicing a cut text ends at its last whole character", cut.c_str(), "slice", {num(0), num(5)}, "'h'"},
      {"a cut text splits into whole characters", cut.c_str(), "split", {str("")}, "[h]"},
      {"a trailing delimiter", "a,b,", "split", {str(",")}, "[a|b|]"},
      {"only the delimiter", ",", "split", {str(",")}, "[|]"},
      {"delimiters only", "aaa", "split", {str("a")}, "[|||]"},
      {"a trailing delimiter at the limit", "a,", "split", {str(","), num(1)}, "[a|]"},
      {"the empty delimiter", "abc", "split", {str("")}, "[a|b|c]"},
      {"a limit", "a,b,c", "split", {str(","), num(2)}, "[a|b]"},
      {"limit 0", "a,b,c", "split", {str(","), num(0)}, "[]"},
      {"limit -1", "a,b,c", "split", {str(","), num(-1)}, "[]"},
      {"no delimiter", "a,b", "split", {}, "[a|,|b]"},
      {"a longer delimiter", "a--b", "split", {str("--")}, "[a|b]"},
      {"code points to text", "", "fromCharCode", {num(104), num(233)}, "'h\xC3\xA9'"},
      {"beyond U+10FFFF", "", "fromCharCode", {num(0x110000)}, "'\xEF\xBF\xBD'"},
      {"a surrogate", "", "fromCharCode", {num(0xD800)}, "'\xEF\xBF\xBD'"},
      {"four bytes", "", "fromCharCode", {num(0x1F600)}, "'\xF0\x9F\x98\x80'"},
  };
  for (const Case& c : cases) {
    // Many cases share a method, so a failure is labelled with both the method and the reason.
    SCOPED_TRACE(std::string(c.method) + ": " + c.why);
    EXPECT_EQ(call(c.self, c.method, c.args), c.expected);
  }
}

TEST_F(AS2StringsTest, LengthAndTheGlobalConversion) {
  ASValue length;
  // The name is given in capitals, so the read succeeds only if the lookup ignores case.
  ASSERT_TRUE(str("h\xC3\xA9llo").getMember(StringI("LENGTH"), &length));
  // getMember may hand back a property instead of its value. The getter then has to run before the
  // result can be shown, and its answer replaces the property in the same variable.
  if (length.isProperty()) length.getPropertyValue(&length);
  EXPECT_EQ(show(length), "5");
  EXPECT_EQ(show(testing::callGlobal(player.get(), "String", {num(7)})), "'7'");
  // The number of arguments decides here: none or two give the empty string, while a single
  // undefined is converted and gives 'undefined'.
  EXPECT_EQ(show(testing::callGlobal(player.get(), "String", {})), "''");
  EXPECT_EQ(show(testing::callGlobal(player.get(), "String", {num(1), num(2)})), "''");
  EXPECT_EQ(show(testing::callGlobal(player.get(), "String", {ASValue()})), "'undefined'");
}

}  // namespace
}  // namespace flinta
