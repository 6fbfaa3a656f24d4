// The words filter: ContainsWords of a 200-character clean text with the lists kept in memory,
// against std::string::find of every entry of the same lists over the same two forms of the text
// (upper-cased, and folded with its separators removed).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "game/online/tests/word_list_writer.h"
#include "game/online/words_filter.h"

namespace {

using kovo::online::WordsFilter;
using kovo::online::testing::WordList;
using kovo::online::testing::WordListFiles;

uint32_t AsciiUpper(uint32_t c) { return c >= 'a' && c <= 'z' ? c - 0x20 : c; }

// 300 dirty and 100 white entries per language, none of them in the text.
WordListFiles BenchLists() {
  WordListFiles lists;
  for (const std::string& code : WordsFilter::LanguageCodes()) {
    std::vector<std::string> dirty;
    std::vector<std::string> white;
    for (int i = 0; i < 300; ++i) dirty.push_back("QZ" + code + std::to_string(i) + "X");
    for (int i = 0; i < 100; ++i) white.push_back("QZ" + code + std::to_string(i) + "XWHITE");
    lists.files[WordsFilter::DirtyListName(code)] = WordList(dirty);
    lists.files[WordsFilter::WhiteListName(code)] = WordList(white);
  }
  return lists;
}

std::string BenchText() {
  std::string text;
  while (text.size() < 200) text += "a clean race, on the long road by the sea. ";
  text.resize(200);
  return text;
}

void BM_ContainsWordsListsKept(benchmark::State& state) {
  WordsFilter filter(BenchLists(), AsciiUpper);
  const std::string text = BenchText();
  benchmark::DoNotOptimize(filter.ContainsWords(text));  // reads the lists once
  for (auto _ : state) benchmark::DoNotOptimize(filter.ContainsWords(text));
}
BENCHMARK(BM_ContainsWordsListsKept)->Unit(benchmark::kMicrosecond);

void BM_FindEveryEntryOverBothForms(benchmark::State& state) {
  const WordListFiles lists = BenchLists();
  std::vector<std::string> entries;
  for (const std::string& code : WordsFilter::LanguageCodes()) {
    for (const std::string& entry : WordsFilter::ReadEntries(*lists(WordsFilter::DirtyListName(code)))) {
      entries.push_back(entry);
    }
  }
  std::string upper = BenchText();
  for (char& c : upper) c = static_cast<char>(AsciiUpper(static_cast<unsigned char>(c)));
  const std::string stripped = WordsFilter::StrippedForm(upper);
  for (auto _ : state) {
    bool found = false;
    for (const std::string& entry : entries) {
      found = found || upper.find(entry) != std::string::npos || stripped.find(entry) != std::string::npos;
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_FindEveryEntryOverBothForms)->Unit(benchmark::kMicrosecond);

}  // namespace
