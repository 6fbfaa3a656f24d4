#pragma once

// The methods of string values (built-in table 4) and the global String conversion. Strings are
// UTF-8: indexes and lengths count characters, except indexOf's start offset, which counts bytes.
// A character cut short at the end of a text is not a character.

#include "libs/flinta/as_value.h"

namespace flinta {

// Adds the string methods to table 4 (its "length" property is the table set-up's).
void fillStringMethodTable();
// The global "String": the text of its one argument, the empty text for any other count.
void stringConstructor(const FunctionCall& call);

}  // namespace flinta
