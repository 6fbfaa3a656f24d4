// The installed fonts of the machine (fontconfig) and the raw tables of one of them (FreeType),
// from which the native-font export rebuilds a font file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kovo::host {

struct FontTable {
  uint32_t tag = 0;  // four characters, first in the high byte
  std::vector<uint8_t> data;
};

// Calls back with the family and the full name of every installed font.
void ForEachSystemFont(const std::function<void(const char* family, const char* name)>& visit);

// Reads the tables of the installed font named name, in the order the font lists them. The name
// is matched, ignoring case, blanks and hyphens, against the family, full and PostScript names,
// or as "Family-Style". False (and no tables) when no installed font has that name.
bool ReadSystemFontTables(const char* name, std::vector<FontTable>* tables, std::string* path);

}  // namespace kovo::host
