#pragma once

// What a run of the game needs before anything starts, checked on its command line: paths made
// absolute, the folders and files it names, and the level, library and quest it plays.

#include <string>

#include "game/running/run_options.h"

namespace kovo::running {

// The command line's paths made absolute against the caller's working folder: the game works in
// its resources folder, so a relative path would otherwise name a file there.
void ResolveCommandLinePaths(Options* options);

// What the run needs around it: 0 to go on, else the exit code with one line said. A folder of
// game data named on the command line must exist (without one the game runs on no data), and the
// player's saves need a documents folder that takes files.
int CheckSurroundings(const Options& options);

// The names of the command line's run that the game data must have, checked before the first
// frame: the level of --level, a library file for --libraries and, offline (where the built-in
// configuration is the only one the quests can come from), the quest of --mission. 0 to go on,
// else 1 with one line said.
int CheckRunNames(const Options& options, const std::string& resources);

// The movie of --movie as the movie player names it: its folder inside the game data folder and
// its file name; false when the file lies outside that folder.
bool MovieInsideData(const std::string& movie, const std::string& resources, std::string* directory,
                     std::string* file);

}  // namespace kovo::running
