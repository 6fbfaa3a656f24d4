/*
 * Finds and masks listed words, using a dirty and a white list per language. ContainsWords tests
 * both the text and a folded copy of it and lets white entries excuse a find; ReplaceWords works
 * on the text alone, with the dirty lists. Both search a cased copy from SearchedCopy, whose
 * offset maps lead a find back to the original bytes. Lists are loaded on first use by Entries and
 * kept under a lock. The keep-case flag is shared state set during a call, so calls on one filter
 * must not overlap, nor may SetListSource run during one.
 */
#include "game/online/words_filter.h"

#include <cstdio>
#include <memory>

#include "engine/core/interned_string.h"
#include "engine/core/log.h"
#include "engine/ext/data_paths.h"
#include "engine/ext/text_mgr.h"
#include "engine/stream/stream.h"

namespace kovo::online {
namespace {

// Each variant of a vowel, in table order, folded onto its lower-case base letter.
struct VowelTable {
  char base;
  // Separated by commas, so a comma itself cannot be a variant.
  const char* variants;
};
constexpr VowelTable kVowelTables[] = {
    {'a', "À,Á,Â,Ã,Ä,Å,à,á,â,ã,ä,å,Ā,ā,Ă,ă,Ą,ą,Ǎ,ǎ,Ǟ,ǟ,Ǡ,ǡ,Ǻ,ǻ,Ȁ,ȁ,Ȃ,ȃ,Ȧ,ȧ,Ⱥ,Ά,Α,ά,α"},
    {'e', "E,e,È,É,Ê,Ë,è,é,ê,ë,Ē,ē,Ĕ,ĕ,Ė,ė,Ę,ę,Ě,ě,Ȅ,ȅ,Ȇ,ȇ,Ȩ,ȩ,Ɇ,ɇ,Έ,Ε,έ,ε,ξ,ϵ,Ѐ,Ё,Є"},
    {'i', "I,Ì,Í,Î,Ï,ì,í,î,ï,Ĩ,ĩ,Ī,ī,Ĭ,ĭ,Į,į,İ,ı,ĺ,Ǐ,ǐ,Ȉ,ȉ,Ȋ,ȋ,ɨ,ɩ,ɪ,ΐ,Ι,Ϊ,ί,ι,ϊ,І,Ї"},
    {'o', "@,0,O,o,Ò,Ó,Ô,Õ,Ö,Ø,ò,ó,ô,õ,ö,ø,Ō,ō,Ŏ,ŏ,Ő,ő,ƍ,Ɵ,Ơ,ơ,Ǒ,ǒ,Ǫ,ǫ,Ǭ,ǭ,Ǿ,ǿ,Ȍ,ȍ,Ȏ,ȏ,Ȫ,ȫ,Ȭ,ȭ,Ȯ,ȯ,Ȱ,ȱ,ɵ,ʘ,Ό,Θ,Ο,Φ,δ,θ,"
          "ο,σ,ό,Ϙ,ϙ,ϴ"},
    {'u', "U,u,µ,Ù,Ú,Û,Ü,ù,ú,û,ü,Ũ,ũ,Ū,ū,Ŭ,ŭ,Ů,ů,Ű,ű,Ų,ų,Ư,ư,Ʊ,Ʋ,Ǔ,ǔ,Ǖ,ǖ,Ǘ,ǘ,Ǚ,ǚ,Ǜ,ǜ,Ȕ,ȕ,Ȗ,ȗ,Ʉ,ʉ,ʊ,ʋ,ʮ,ʯ,ΰ,μ,υ,ϋ,ύ"},
};

// Removed from the folded copy, each a whole character.
constexpr std::string_view kSeparators[] = {".", ",", ";", "-", "_", "\xC2\xB7", "|", "\\", "/", "'", "`", "\xC2\xB4",
                                            ":", " "};

// The length of the UTF-8 character at the position and its code point; a byte that starts no
// well-formed character stands alone (kept as it is).
size_t CharAt(const std::string& text, size_t at, uint32_t* code) {
  // The cast keeps bytes from 0x80 up from turning negative where char is signed, which would
  // spoil the shifts below.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  // The lead byte's top bits give the length: 0xC4 is 110xxxxx, so two bytes. A continuation byte
  // such as 0xB0 matches no pattern and gives 0, the mark for malformed.
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || at + length > text.size()) length = 0;
  uint32_t value = length == 1 ? lead : length == 2 ? lead & 0x1Fu : length == 3 ? lead & 0x0Fu : lead & 0x07u;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      length = 0;
      break;
    }
    // Adds six bits per following byte: C4 B0 gives 4, then 4 * 64 + 0x30 = 0x130.
    value = (value << 6) | (byte(at + i) & 0x3Fu);
  }
  // The smallest code point that needs each length, indexed by length. It refuses overlong forms:
  // C0 80 decodes to 0, below 0x80.
  constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (length == 0 || value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    *code = 0xFFFFFFFFu;
    // One byte, not zero, so that the loops over a text move on past a malformed byte.
    return 1;
  }
  *code = value;
  return length;
}

// The reverse of CharAt for a valid code point: 0x130 is below 0x800 and becomes C4 B0.
void AppendCodePoint(std::string* out, uint32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::optional<std::string> ReadDataList(const std::string& fileName) {
  DataPaths* paths = DataPaths::Get();
  if (paths == nullptr) return std::nullopt;
  std::unique_ptr<stream::IStream> list(paths->OpenFile(String(fileName.c_str())));
  if (list == nullptr || list->Open() == 0) return std::nullopt;
  std::string bytes;
  char chunk[4096];
  while (bytes.size() < WordsFilter::kMaxListBytes) {
    const int32_t read = list->Read(chunk, sizeof(chunk));
    // Ends the list at the end of the file and at a read error alike; what was read so far is
    // used.
    if (read <= 0) break;
    bytes.append(chunk, static_cast<size_t>(read));
  }
  if (bytes.size() > WordsFilter::kMaxListBytes) {
    log::Print("words filter: %s is longer than %zu bytes; the rest is not read\n", fileName.c_str(),
               WordsFilter::kMaxListBytes);
    bytes.resize(WordsFilter::kMaxListBytes);
  }
  list->Close();
  return bytes;
}

uint32_t TextManagerUpper(uint32_t c) {
  // The text manager is looked up per character, so a filter made before it exists starts using it
  // once it does. Until then just a to z are changed.
  if (const TextMgr* texts = TextMgr::GetInstance()) return texts->ToUpperChar(c);
  return c >= 'a' && c <= 'z' ? c - 0x20 : c;
}

}  // namespace

const std::vector<std::string>& WordsFilter::LanguageCodes() {
  // "ar" must stay last: ContainsWords takes the last code as the one searched in its own case,
  // and ReplaceWords keeps the case from "ar" onwards.
  static const std::vector<std::string> codes = {"en", "fr", "sp", "it", "de", "br", "jp", "kr",
                                                 "cn", "ru", "tr", "id", "th", "tc", "ar"};
  return codes;
}

namespace {
WordsFilter* processFilter = nullptr;
}  // namespace

WordsFilter& WordsFilter::GetInstance() {
  if (processFilter == nullptr) {
    processFilter = new WordsFilter();
    std::printf("online: the words filter is made\n");
  }
  return *processFilter;
}

// Null until GetInstance has run; unlike it, this does not make the filter.
WordsFilter* WordsFilter::Find() { return processFilter; }

WordsFilter::WordsFilter() : WordsFilter(ReadDataList, TextManagerUpper) {}

WordsFilter::WordsFilter(ListSource source, UpperChar upper) : m_source(std::move(source)), m_upper(std::move(upper)) {}

// No returned entry is empty, and the searches rely on it: an empty entry would be found at every
// position, and the end offset in ReplaceWithList would be computed from a length of 0.
std::vector<std::string> WordsFilter::ReadEntries(std::string_view bytes) {
  std::vector<std::string> entries;
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t end = bytes.find('\0', at);
    // A last entry without a closing NUL runs to the end of the bytes.
    const size_t stop = end == std::string_view::npos ? bytes.size() : end;
    if (stop == at) break;
    entries.emplace_back(bytes.substr(at, stop - at));
    at = stop + 1;
  }
  return entries;
}

void WordsFilter::SetListSource(ListSource source) {
  std::lock_guard<std::mutex> lock(m_listsLock);
  m_source = std::move(source);
  // Dropped under the same lock as the change of source, so no list of the old source is served
  // afterwards. References handed out by Entries end here.
  m_lists.clear();
}

// The source is called with the lock held, so it must not call back into this filter's lists.
// TestListPair keeps the reference to one list while it asks for the next, so adding a list must
// not move those already kept.
const std::vector<std::string>& WordsFilter::Entries(const std::string& fileName) const {
  std::lock_guard<std::mutex> lock(m_listsLock);
  const auto kept = m_lists.find(fileName);
  if (kept != m_lists.end()) return kept->second;
  // The slot is made before the source is asked, so a list that cannot be opened stays as an empty
  // one and is not asked for again.
  std::vector<std::string>& entries = m_lists[fileName];
  if (m_source) {
    if (const std::optional<std::string> bytes = m_source(fileName)) entries = ReadEntries(*bytes);
  }
  return entries;
}

// For each byte of the copy, `origin` and `originEnd` hold the start and end of the text's
// character it came from. If i at offset 3 becomes a two-byte capital, both bytes map to 3 and 4.
WordsFilter::Searched WordsFilter::SearchedCopy(const std::string& text) const {
  Searched searched;
  searched.text.reserve(text.size());
  bool inMarkup = false;
  for (size_t at = 0; at < text.size();) {
    uint32_t code = 0;
    const size_t length = CharAt(text, at, &code);
    const size_t before = searched.text.size();
    // Markup opens before the case is decided and closes after it, so both brackets count as
    // inside. A '<' with no '>' behind it keeps the case of the rest of the text.
    if (code == '<') inMarkup = true;
    // A malformed byte has no code point to upper-case and is copied as it is.
    const bool keep = m_keepCase || inMarkup || code == 0xFFFFFFFFu || !m_upper;
    if (inMarkup && code == '>') inMarkup = false;
    if (keep) {
      searched.text.append(text, at, length);
    } else {
      AppendCodePoint(&searched.text, m_upper(code));
    }
    for (size_t i = before; i < searched.text.size(); ++i) {
      searched.origin.push_back(at);
      searched.originEnd.push_back(at + length);
    }
    at += length;
  }
  return searched;
}

std::string WordsFilter::StrippedForm(const std::string& text) {
  std::string folded = text;
  for (const VowelTable& table : kVowelTables) {
    std::string_view variants(table.variants);
    while (!variants.empty()) {
      const size_t comma = variants.find(',');
      const std::string_view variant = variants.substr(0, comma);
      variants = comma == std::string_view::npos ? std::string_view() : variants.substr(comma + 1);
      // One occurrence per variant: "f@0" becomes "foo", as @ and 0 are separate variants, but
      // "f@@" becomes "fo@".
      const size_t found = folded.find(variant);
      if (found != std::string::npos) folded.replace(found, variant.size(), 1, table.base);
    }
  }
  std::string stripped;
  stripped.reserve(folded.size());
  for (size_t at = 0; at < folded.size();) {
    uint32_t code = 0;
    // Separators are compared with whole characters, so the byte B7 inside another character, such
    // as the division sign C3 B7, is not mistaken for part of the middle dot.
    const size_t length = CharAt(folded, at, &code);
    const std::string_view character(folded.data() + at, length);
    bool separator = false;
    for (std::string_view candidate : kSeparators) separator = separator || candidate == character;
    if (!separator) stripped.append(character);
    at += length;
  }
  return stripped;
}

bool WordsFilter::TestListPair(const std::string& code, const std::string& text) const {
  const std::vector<std::string>& dirty = Entries(DirtyListName(code));
  // Returns before the white list is asked for, so a language without dirty entries costs one list
  // read.
  if (dirty.empty()) return false;
  const std::vector<std::string>& white = Entries(WhiteListName(code));
  const std::string searched = SearchedCopy(text).text;
  for (const std::string& entry : dirty) {
    // Moves on by one byte, so overlapping occurrences are tested as well.
    for (size_t p = searched.find(entry); p != std::string::npos; p = searched.find(entry, p + 1)) {
      bool excused = false;
      for (const std::string& cover : white) {
        // A cover has to start at or before the find, so the search stops at the first one that
        // starts later.
        for (size_t q = searched.find(cover); !excused && q != std::string::npos && q <= p;
             q = searched.find(cover, q + 1)) {
          // The cover must also reach the find's end. In "A CLASSIC CAR" ASS is at 4 and ends at
          // 7, CLASSIC is at 2 and ends at 9, so it is excused.
          excused = q + cover.size() >= p + entry.size();
        }
        if (excused) break;
      }
      if (!excused) return true;
    }
  }
  return false;
}

bool WordsFilter::ContainsWords(const std::string& text) {
  // Folded from the text in its given case; the upper-casing follows in TestListPair, which turns
  // the lower-case base letters into the form the entries are compared with.
  const std::string stripped = StrippedForm(text);
  m_keepCase = false;
  const std::vector<std::string>& codes = LanguageCodes();
  // Leaves out the last code, which is searched below with the case kept.
  for (size_t i = 0; i + 1 < codes.size(); ++i) {
    if (TestListPair(codes[i], text) || TestListPair(codes[i], stripped)) return true;
  }
  m_keepCase = true;
  const bool arabic = TestListPair(codes.back(), stripped) || TestListPair(codes.back(), text);
  m_keepCase = false;
  return arabic;
}

void WordsFilter::ReplaceWithList(const std::string& code, const std::string& replacement, std::string* text) const {
  // Brought to the same case as the searched text, so that "qx" is recognised as holding the entry
  // QX.
  const std::string searchedReplacement = SearchedCopy(replacement).text;
  for (const std::string& entry : Entries(DirtyListName(code))) {
    // A replacement that holds the entry would bring it back for ever: such an entry is left.
    if (searchedReplacement.find(entry) != std::string::npos) {
      log::Print("words filter: the replacement holds an entry of %s; it is not replaced\n", DirtyListName(code).c_str());
      continue;
    }
    // Occurrences the replacement makes with the text around it use up bytes of the text, so
    // more replacements than the text had bytes cannot be genuine.
    size_t budget = text->size() + 1;
    Searched searched = SearchedCopy(*text);
    // Starts again from the beginning each time, since a replacement can join with the bytes
    // before it to form an earlier occurrence.
    for (size_t p = searched.text.find(entry); p != std::string::npos; p = searched.text.find(entry)) {
      if (budget-- == 0) {
        log::Print("words filter: the replacements of an entry of %s do not end; stopped\n", DirtyListName(code).c_str());
        break;
      }
      // The span of the text behind the found bytes, whole characters (the upper-case form of a
      // character may be longer or shorter than the character).
      const size_t begin = searched.origin[p];
      // Uses the end of the character behind the find's last byte, so a character is replaced
      // whole even where its upper-case form has another length.
      const size_t end = searched.originEnd[p + entry.size() - 1];
      text->replace(begin, end - begin, replacement);
      // The replacement shifts the offsets, so both maps have to be rebuilt before the next find.
      searched = SearchedCopy(*text);
    }
  }
}

std::string WordsFilter::ReplaceWords(const std::string& text, const std::string& replacement) {
  std::string result = text;
  m_keepCase = false;
  for (const std::string& code : LanguageCodes()) {
    if (code == "de") continue;
    if (code == "ar") m_keepCase = true;
    // Each list works on the result of the lists before it, so text put in by one replacement can
    // be matched by a later list.
    ReplaceWithList(code, replacement, &result);
  }
  m_keepCase = false;
  return result;
}

}  // namespace kovo::online
