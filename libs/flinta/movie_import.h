#pragma once

// Loading a movie or an image into a clip's place ("loadMovie") and unloading what a clip holds:
// the target is resolved as a path, the address becomes a file path through the host, and the
// file's extension decides what is loaded.

#include "libs/flinta/as_value.h"
#include "libs/flinta/player_string.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {

class ASEnvironment;
class BitmapInfo;
class Character;

enum MovieFileType { kFileOther = 0, kFileSwf = 1, kFileJpeg = 2 };

// By the last four characters, ignoring case: ".swf" 1, ".jpg" 2, else (and for paths of four
// characters or fewer) 0.
int getFileType(const String& path);
// The host's full path of a name in a folder.
String makeFullPath(const char* folder, const char* name);
// The new character in the target's place, or null (also after an unload, an empty address).
Character* loadMovie(ASEnvironment* env, const String& address, const ASValue& target);
// The environment's target when it is a display character, else null.
Character* getTargetCharacter(ASEnvironment* env);
// The target value resolved from the environment's target; null without one.
Character* findTargetCharacter(ASEnvironment* env, const ASValue& target);

}  // namespace flinta
