/*
 * Lists the fonts fontconfig knows and copies the raw tables of one of them out through FreeType.
 * Both public functions walk the same pattern loop with a callback, which ends the walk by
 * returning false. The table reader keeps just a file path and a face index from that walk, so
 * fontconfig is already shut down when FreeType opens the file. A failed read leaves no partial
 * tables behind.
 */
#include "host/system_fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cctype>

#include "host/host_log.h"

namespace kovo::host {

namespace {

// Tables larger than this are not font data.
constexpr FT_ULong kMaxTableBytes = 64u * 1024u * 1024u;

// Drops blanks, hyphens and underscores and lowers the rest, so "DejaVu Sans-Bold" and
// "dejavu_sans bold" both give "dejavusansbold". Null gives an empty string.
std::string Folded(const char* text) {
  std::string folded;
  for (; text != nullptr && *text != '\0'; ++text) {
    const unsigned char c = static_cast<unsigned char>(*text);
    if (c != ' ' && c != '-' && c != '_') {
      folded += static_cast<char>(std::tolower(c));
    }
  }
  return folded;
}

// wanted must already be folded. The index steps through all values of the property, since a font
// can carry its name in several languages.
bool PatternHasName(FcPattern* font, const char* object, const std::string& wanted) {
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(font, object, i, &value) == FcResultMatch; ++i) {
    if (Folded(reinterpret_cast<const char*>(value)) == wanted) {
      return true;
    }
  }
  return false;
}

bool FontMatches(FcPattern* font, const char* name) {
  const std::string wanted = Folded(name);
  // Without this, a name of blanks alone would match a font whose own name folds to nothing.
  if (wanted.empty()) {
    return false;
  }
  if (PatternHasName(font, FC_FULLNAME, wanted) || PatternHasName(font, FC_POSTSCRIPT_NAME, wanted)) {
    return true;
  }
  FcChar8* family = nullptr;
  FcChar8* style = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
    const std::string folded = Folded(reinterpret_cast<const char*>(family));
    if (folded == wanted) {
      // A bare family name means its regular face.
      if (FcPatternGetString(font, FC_STYLE, 0, &style) != FcResultMatch) {
        return true;
      }
      const std::string styleName = Folded(reinterpret_cast<const char*>(style));
      if (styleName == "regular" || styleName == "book" || styleName == "roman") {
        return true;
      }
    }
    // Pairs the family with each style: "Noto Sans" and "Bold Italic" match a wanted
    // "notosansbolditalic".
    for (int s = 0; FcPatternGetString(font, FC_STYLE, s, &style) == FcResultMatch; ++s) {
      if (folded + Folded(reinterpret_cast<const char*>(style)) == wanted) {
        return true;
      }
    }
  }
  return false;
}

// Fontconfig's configuration is loaded for one listing and handed back after it: the listings are
// rare (a font export), and nothing of fontconfig stays behind between them.
class FontconfigSession {
 public:
  FontconfigSession() : started_(FcInit() != FcFalse) {}
  ~FontconfigSession() {
    if (started_) {
      FcFini();
    }
  }
  FontconfigSession(const FontconfigSession&) = delete;
  FontconfigSession& operator=(const FontconfigSession&) = delete;

  bool Started() const { return started_; }

 private:
  bool started_;
};

template <typename Visit>
void ForEachFontPattern(Visit&& visit) {
  // Declared first so that it is destroyed last: FcFini runs after the font set, the object set
  // and the pattern are gone.
  const FontconfigSession session;
  if (!session.Started()) {
    return;
  }
  // An empty pattern matches every font. The object set names the properties copied into the
  // results, so a property that a visitor reads has to be listed there.
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_POSTSCRIPT_NAME, FC_FILE, FC_INDEX,
                                          static_cast<char*>(nullptr));
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  if (set != nullptr) {
    for (int i = 0; i < set->nfont; ++i) {
      if (!visit(set->fonts[i])) {
        break;
      }
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
}

}  // namespace

void ForEachSystemFont(const std::function<void(const char* family, const char* name)>& visit) {
  ForEachFontPattern([&](FcPattern* font) {
    FcChar8* family = nullptr;
    FcChar8* name = nullptr;
    FcPatternGetString(font, FC_FAMILY, 0, &family);
    if (FcPatternGetString(font, FC_FULLNAME, 0, &name) != FcResultMatch) {
      name = family;
    }
    // The pointers live only as long as the font set, so a visitor must copy what it keeps.
    visit(family != nullptr ? reinterpret_cast<const char*>(family) : "",
          name != nullptr ? reinterpret_cast<const char*>(name) : "");
    return true;
  });
}

bool ReadSystemFontTables(const char* name, std::vector<FontTable>* tables, std::string* path) {
  tables->clear();
  std::string file;
  int faceIndex = 0;
  ForEachFontPattern([&](FcPattern* font) {
    FcChar8* fontFile = nullptr;
    if (!FontMatches(font, name) || FcPatternGetString(font, FC_FILE, 0, &fontFile) != FcResultMatch) {
      return true;
    }
    // Copied because the string belongs to the pattern, which is destroyed before the walk
    // returns. The first matching font wins.
    file = reinterpret_cast<const char*>(fontFile);
    FcPatternGetInteger(font, FC_INDEX, 0, &faceIndex);
    return false;
  });
  if (file.empty()) {
    return false;
  }
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    return false;
  }
  FT_Face face = nullptr;
  bool ok = FT_New_Face(library, file.c_str(), faceIndex, &face) == 0 && FT_IS_SFNT(face);
  for (FT_UInt index = 0; ok; ++index) {
    FT_ULong tag = 0;
    FT_ULong length = 0;
    if (FT_Sfnt_Table_Info(face, index, &tag, &length) != 0) {
      break;  // past the last table
    }
    if (length > kMaxTableBytes) {
      LogFormat("font %s: table %u of %lu bytes is too large", file.c_str(), index, length);
      ok = false;
      break;
    }
    FontTable table;
    table.tag = static_cast<uint32_t>(tag);
    table.data.resize(length);
    FT_ULong loaded = length;
    // A zero length would ask FreeType for the table's size instead of its data, so an empty table
    // is kept without a load.
    if (length > 0 && FT_Load_Sfnt_Table(face, tag, 0, table.data.data(), &loaded) != 0) {
      ok = false;
      break;
    }
    tables->push_back(std::move(table));
  }
  if (face != nullptr) {
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  if (!ok || tables->empty()) {
    tables->clear();
    return false;
  }
  if (path != nullptr) {
    *path = file;
  }
  return true;
}

}  // namespace kovo::host
