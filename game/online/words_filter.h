#pragma once

// The words filter: tests a text for listed offensive words and masks them. The lists are
// per-language files of the game data (a dirty list of words to find and a white list of longer
// words that excuse a find), each read on its first use and kept: the game data do not change
// while the game runs.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kovo::online {

class WordsFilter {
 public:
  // The bytes of a list file by name; none when it cannot be opened (that list finds nothing).
  using ListSource = std::function<std::optional<std::string>(const std::string& fileName)>;
  // The upper-case form of one code point (the text manager's, following the game's language).
  using UpperChar = std::function<uint32_t(uint32_t codePoint)>;

  // Biggest list file read; bytes past it are not read (logged).
  static constexpr size_t kMaxListBytes = 1u << 20;
  // The two-letter codes of the lists, in the order the tests consult them (Arabic last).
  static const std::vector<std::string>& LanguageCodes();

  // The process's filter, made on first use (the online start-up's standard profile step or the
  // menus' first WordsFilter, whichever comes first) and never destroyed.
  static WordsFilter& GetInstance();
  // The process's filter once it was made, else null.
  static WordsFilter* Find();

  // Over the game's data search paths and the text manager's upper-casing.
  WordsFilter();
  WordsFilter(ListSource source, UpperChar upper);
  virtual ~WordsFilter() = default;
  WordsFilter(const WordsFilter&) = delete;
  WordsFilter& operator=(const WordsFilter&) = delete;

  // The start-up's hook; nothing to prepare.
  void Init() {}
  // Where the lists are read from (the data search paths by default); the lists kept are dropped.
  void SetListSource(ListSource source);

  // Whether some dirty list holds an entry found in the text (as given, or with its vowel
  // variants folded and separators removed) that no white-list entry of its language covers.
  bool ContainsWords(const std::string& text);
  // The text with every occurrence of every dirty entry (the German list excepted) replaced.
  std::string ReplaceWords(const std::string& text, const std::string& replacement);

  // The entries of a list file: NUL-ended runs up to the first empty one or the end.
  static std::vector<std::string> ReadEntries(std::string_view bytes);
  // The folded copy ContainsWords searches besides the text: the first occurrence of each vowel
  // variant replaced by its base letter, then the separators removed.
  static std::string StrippedForm(const std::string& text);
  static std::string DirtyListName(const std::string& code) { return "dirty_words_list" + code + ".txt"; }
  static std::string WhiteListName(const std::string& code) { return "white_list_words" + code + ".txt"; }

  // The searched copy of a text: upper-cased outside markup unless the case is kept. origin[i] is
  // the start and originEnd[i] the end, in the text, of the character that byte i belongs to.
  struct Searched {
    std::string text;
    std::vector<size_t> origin;
    std::vector<size_t> originEnd;
  };
  Searched SearchedCopy(const std::string& text) const;

 private:
  // The entries of a list file, read on the first ask and kept (a file that cannot be opened is
  // kept as an empty list).
  const std::vector<std::string>& Entries(const std::string& fileName) const;
  bool TestListPair(const std::string& code, const std::string& text) const;
  void ReplaceWithList(const std::string& code, const std::string& replacement, std::string* text) const;

  ListSource m_source;
  UpperChar m_upper;
  bool m_keepCase = false;
  mutable std::mutex m_listsLock;
  mutable std::map<std::string, std::vector<std::string>> m_lists;
};

}  // namespace kovo::online
