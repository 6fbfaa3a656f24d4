// Text work of the ActionScript 2 built-ins against plain baselines, side by side ("ratio" is
// ours / baseline, see paired.h): string indexOf, split and a charAt loop over a 10 kB UTF-8
// text against std::string_view::find and byte loops; parseFloat against std::from_chars; number
// toString with radix 16 against snprintf("%X"); reading a 100 kB style sheet (MB/s) against a
// scan of the same bytes for "." and "{".

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/common/paired.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/builtin_tables.h"
#include "libs/flinta/player.h"
#include "libs/flinta/style_sheet.h"

namespace {

using namespace flinta;

// Times built-in text functions of the ActionScript 2 runtime against plain C++ loops over the
// same input. Each benchmark declares a Runtime first, so that it is destroyed last, after the
// values and environments that depend on it. The string and number methods go through TableCall,
// parseFloat is fetched from the global object and called by hand, and the style sheet reader is
// called directly. Results are summed or handed to DoNotOptimize so that the work is not dropped.
struct Runtime {
  Runtime() {
    initialize(nullptr);
    player = new Player(playerContext());
  }
  ~Runtime() {
    // Released by hand because the member's own destructor would run only after this body, when
    // shutdown has already been called.
    player = nullptr;
    shutdown();
  }
  smart_ptr<Player> player;
};

// A native of a built-in table called on a primitive value, as a script's method call is.
class TableCall {
 public:
  // The name has to be a function in the table. function_ stays a member beside callee_, which is
  // only a plain pointer taken from it.
  TableCall(Player* player, int table, const char* name) : env_(player) {
    getBuiltinMember(table, StringI(name), &function_);
    callee_ = function_.toFunction();
  }
  // The returned reference is to result_, so the next run overwrites it; read the answer before
  // calling again.
  const ASValue& run(const ASValue& self, const std::vector<ASValue>& args) {
    // Pushed last to first, so the first argument ends on top, where topIndex points: for (a, b)
    // the stack receives b, then a.
    for (int i = static_cast<int>(args.size()) - 1; i >= 0; --i) env_.push(args[i]);
    FunctionCall call(&result_, nullptr, &env_, static_cast<int>(args.size()), env_.topIndex());
    call.thisValue = &self;
    // Without this, a native that sets no result would appear to return the previous call's
    // answer.
    result_.setUndefined();
    callee_->call(call);
    // Takes off exactly what was pushed, or the environment's stack would grow with each timed
    // call.
    env_.drop(static_cast<int>(args.size()));
    return result_;
  }

 private:
  ASEnvironment env_;
  ASValue function_;
  ASFunction* callee_ = nullptr;
  ASValue result_;
};

// About 10 kB of words with two-byte characters, comma separated.
std::string utf8Text() {
  std::string text;
  while (text.size() < 10000) text += "caf\xC3\xA9 cr\xC3\xA8me,";
  // The repeated piece is 13 bytes but 11 characters. It takes 770 of them to reach 10,010 bytes,
  // so "needle" starts at byte 10,010 and character 8,470.
  return text + "needle";
}

void BM_StringIndexOfAgainstFind(benchmark::State& state) {
  Runtime runtime;
  TableCall indexOf(runtime.player.get(), kBuiltinString, "indexOf");
  const std::string text = utf8Text();
  const ASValue self(text.c_str());
  const std::vector<ASValue> args = {ASValue("needle")};
  double sum = 0;
  size_t baseSum = 0;
  kovo::bench::RunPaired(
      state, 64, kovo::bench::Timed([&] { sum += indexOf.run(self, args).rawNumber(); }),
      kovo::bench::Timed([&] {
        const size_t at = std::string_view(text).find("needle");
        // The character index the method answers: a count of lead bytes before the match.
        size_t chars = 0;
        // UTF-8 continuation bytes have 10 as their top bits and are skipped: of C3 A9 only C3
        // counts.
        for (size_t i = 0; i < at; ++i) chars += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        baseSum += chars;
      }));
  benchmark::DoNotOptimize(sum);
  benchmark::DoNotOptimize(baseSum);
}
BENCHMARK(BM_StringIndexOfAgainstFind)->Repetitions(3);

void BM_StringSplitAgainstByteLoop(benchmark::State& state) {
  Runtime runtime;
  TableCall split(runtime.player.get(), kBuiltinString, "split");
  const std::string text = utf8Text();
  const ASValue self(text.c_str());
  const std::vector<ASValue> args = {ASValue(",")};
  std::vector<std::string_view> pieces;
  kovo::bench::RunPaired(
      state, 8, kovo::bench::Timed([&] { benchmark::DoNotOptimize(split.run(self, args).toObject()); }),
      kovo::bench::Timed([&] {
        // Clearing keeps the capacity, and the pieces are views into text, so after the first pass
        // the baseline neither allocates nor copies characters.
        pieces.clear();
        size_t start = 0;
        // Runs one step past the last byte so that the piece after the final comma is stored too:
        // 770 commas give 771 pieces, the last being "needle".
        for (size_t i = 0; i <= text.size(); ++i) {
          if (i == text.size() || text[i] == ',') {
            pieces.push_back(std::string_view(text).substr(start, i - start));
            start = i + 1;
          }
        }
        benchmark::DoNotOptimize(pieces.data());
      }));
}
BENCHMARK(BM_StringSplitAgainstByteLoop)->Repetitions(3);

// Every character of a 1 kB text by charAt (each call counts from the start, as the method's
// character indexes require) against a walk over the lead bytes.
void BM_StringCharAtLoopAgainstByteLoop(benchmark::State& state) {
  Runtime runtime;
  TableCall charAt(runtime.player.get(), kBuiltinString, "charAt");
  // The first 1,000 bytes are 76 whole pieces (988 bytes) and 12 bytes of the next, which stop
  // just before its comma. No two-byte character is cut, and the text has 846 characters.
  const std::string text = utf8Text().substr(0, 1000);
  const ASValue self(text.c_str());
  const int length = static_cast<int>(utf8CharCount(text.c_str(), nullptr));
  std::vector<ASValue> args(1);
  size_t bytes = 0;
  kovo::bench::RunPaired(
      state, 4,
      kovo::bench::Timed([&] {
        for (int i = 0; i < length; ++i) {
          args[0].setNumber(i);
          bytes += charAt.run(self, args).toString().length();
        }
      }),
      kovo::bench::Timed([&] {
        for (size_t i = 0; i < text.size(); ++i) bytes += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
      }));
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_StringCharAtLoopAgainstByteLoop)->Repetitions(3);

std::vector<std::string> decimalTexts() {
  std::vector<std::string> texts;
  // Gives "0.0", "37.1" and so on; i = 100 gives "3700.3", as 100 % 97 is 3.
  for (int i = 0; i < 1000; ++i) texts.push_back(std::to_string(i * 37) + "." + std::to_string(i % 97));
  return texts;
}

void BM_ParseFloatAgainstFromChars(benchmark::State& state) {
  Runtime runtime;
  ASValue parseFloat;
  runtime.player->getGlobal()->getMember(StringI("parseFloat"), &parseFloat);
  ASFunction* callee = parseFloat.toFunction();
  const std::vector<std::string> texts = decimalTexts();
  std::vector<ASValue> values;
  for (const std::string& t : texts) values.emplace_back(t.c_str());
  ASEnvironment env(runtime.player.get());
  ASValue result;
  double sum = 0;
  kovo::bench::RunPaired(
      state, 16,
      kovo::bench::Timed([&] {
        for (const ASValue& v : values) {
          env.push(v);
          // Built after the push, since topIndex must already point at the argument.
          FunctionCall call(&result, nullptr, &env, 1, env.topIndex());
          callee->call(call);
          env.drop(1);
          sum += result.rawNumber();
        }
      }),
      kovo::bench::Timed([&] {
        for (const std::string& t : texts) {
          double d = 0;
          std::from_chars(t.data(), t.data() + t.size(), d);
          sum += d;
        }
      }));
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_ParseFloatAgainstFromChars)->Repetitions(3);

void BM_NumberToStringRadix16AgainstSnprintf(benchmark::State& state) {
  Runtime runtime;
  TableCall toString(runtime.player.get(), kBuiltinNumber, "toString");
  const std::vector<ASValue> args = {ASValue(16.0)};
  std::vector<ASValue> numbers;
  // The largest product, 999 * 104729 = 104,624,271, fits an int and takes 7 hexadecimal digits,
  // well within the baseline's 16-byte buffer.
  for (int i = 0; i < 1000; ++i) numbers.emplace_back(static_cast<double>(i * 104729));
  size_t bytes = 0;
  char buffer[16];
  kovo::bench::RunPaired(
      state, 16,
      kovo::bench::Timed([&] {
        for (const ASValue& n : numbers) bytes += toString.run(n, args).toString().length();
      }),
      kovo::bench::Timed([&] {
        for (int i = 0; i < 1000; ++i) bytes += std::snprintf(buffer, sizeof buffer, "%X", i * 104729);
      }));
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_NumberToStringRadix16AgainstSnprintf)->Repetitions(3);

void BM_StyleSheetAgainstScan(benchmark::State& state) {
  Runtime runtime;
  std::string css;
  for (int i = 0; css.size() < 100000; ++i) {
    // The digit completes a six-digit colour: rule 37 gets #FF0070.
    css += ".class" + std::to_string(i) + " { color: #FF00" + std::to_string(i % 10) +
           "0; font-size: 12; font-family: Arial }\n";
  }
  smart_ptr<ASStyleSheet> sheet = new ASStyleSheet(runtime.player.get());
  size_t marks = 0;
  // Every call parses into the same sheet, so only the first one starts with it empty.
  kovo::bench::RunPaired(
      state, 1,
      kovo::bench::Timed([&] { CSSReader::parse(sheet.get(), css.data(), static_cast<int>(css.size())); }),
      kovo::bench::Timed([&] {
        for (char c : css) marks += c == '.' || c == '{';
      }));
  benchmark::DoNotOptimize(marks);
  // Bytes per nanosecond times 1000 is MB/s: 100,000 bytes in 1,000,000 ns give 100. It has to
  // follow RunPaired, which provides ours_ns.
  state.counters["ours_MB_per_s"] = css.size() / state.counters["ours_ns"] * 1000.0;
}
BENCHMARK(BM_StyleSheetAgainstScan)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
