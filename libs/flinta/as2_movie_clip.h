#pragma once

// The methods ActionScript 2 calls on movie clips (built-in table 1) and the global MovieClip
// constructor. Each method works on `this` when it is a clip, else on the environment's current
// target when that is one. Depth arguments are script depths: a clip placed by a script is stored
// at depth + 16384, and a stored depth outside the display list's range is refused.

#include "libs/flinta/as_value.h"

namespace flinta {

// Adds the MovieClip methods to table 1, in their order.
void fillMovieClipMethodTable();
// A free clip of an empty run-time definition whose parent and root clip are the current root's
// movie; null without a current root.
void movieClipConstructor(const FunctionCall& call);

}  // namespace flinta
