/*
 * Sorts the glyph and kerning tables and searches them by the same keys, so a table must be sorted
 * before its first lookup; the pointers returned reach into the vector and die when it
 * reallocates.
 */
#include "engine/text/glyph_table.h"

#include <algorithm>

namespace kovo::text {

namespace {

bool KerningLess(const KerningPair& a, const KerningPair& b) {
  return a.first != b.first ? a.first < b.first : a.second < b.second;
}

}  // namespace

void SortGlyphs(std::vector<Glyph>* glyphs) {
  // Stable, so equal codes stay in input order and unique, which keeps the first of each run,
  // drops the later ones.
  std::stable_sort(glyphs->begin(), glyphs->end(), [](const Glyph& a, const Glyph& b) { return a.code < b.code; });
  glyphs->erase(std::unique(glyphs->begin(), glyphs->end(), [](const Glyph& a, const Glyph& b) { return a.code == b.code; }),
                glyphs->end());
}

void SortKerning(std::vector<KerningPair>* pairs) {
  std::stable_sort(pairs->begin(), pairs->end(), KerningLess);
  pairs->erase(std::unique(pairs->begin(), pairs->end(),
                           [](const KerningPair& a, const KerningPair& b) { return a.first == b.first && a.second == b.second; }),
               pairs->end());
}

const Glyph* FindGlyph(const std::vector<Glyph>& glyphs, uint32_t code) {
  auto it = std::lower_bound(glyphs.begin(), glyphs.end(), code, [](const Glyph& g, uint32_t c) { return g.code < c; });
  // With codes 65 and 67, a search for 66 stops at 67, so the code is compared once more.
  return it != glyphs.end() && it->code == code ? &*it : nullptr;
}

const KerningPair* FindKerning(const std::vector<KerningPair>& pairs, uint32_t first, uint32_t second) {
  const KerningPair key{first, second, 0};
  auto it = std::lower_bound(pairs.begin(), pairs.end(), key, KerningLess);
  return it != pairs.end() && it->first == first && it->second == second ? &*it : nullptr;
}

}  // namespace kovo::text
