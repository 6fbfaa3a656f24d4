/*
 * Runs ExpandIncludes and ExpandIncludesOrError over small shader files in a temporary folder. A
 * test passes its files to Mount, which makes them visible through the process-wide StreamMgr, and
 * then expands a source text that names them. The first function reports failure by its result and
 * fills an output and a set of names; the second returns the text or the word error. Further tests
 * cover the fallback to packages and the limits on depth and size.
 */
#include "engine/stream/include_expander.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/stream/stream_mgr.h"
#include "engine/stream/zip_file_system.h"

namespace kovo {
namespace {

// A temporary folder of shader files mounted in the stream manager for one test.
class IncludeExpanderTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters inside the string itself, so pattern holds the real
    // folder name afterwards.
    std::string pattern = (std::filesystem::path(testing::TempDir()) / "includes-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }

  void TearDown() override {
    // The stream manager outlives the test, so a folder left mounted would answer lookups in later
    // tests. The check covers a test that ends before Mount has set factory_.
    if (factory_) stream::StreamMgr::GetInstance().Unmount(factory_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Writes the files, then mounts the folder (its index is built at mount time).
  void Mount(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [name, text] : files) {
      // The temporary ofstream closes at the end of this statement, so the text is on disk before
      // the folder is mounted.
      std::ofstream(folder_ / name, std::ios::binary) << text;
    }
    factory_ = stream::StreamMgr::GetInstance().Mount(String(folder_.string().c_str()), String());
    ASSERT_TRUE(factory_);
  }

  std::filesystem::path folder_;
  std::shared_ptr<stream::IStreamFactory> factory_;
};

TEST_F(IncludeExpanderTest, ExpandsIncludeLines) {
  Mount({{"x.glsl", "x"},
         {"one.h", "1"},
         {"two.h", "2"},
         {"outer.h", "outer\n#include \"inner.h\"\nafter"},
         {"inner.h", "inner"},
         {"zero.h", std::string("ab\0cd", 5)}});
  // An include line, from #include to its line feed, gives way to the file's text plus one line
  // feed: with x.glsl holding x, the line becomes x and a line feed. For zero.h the text is cut at
  // the zero byte, which lies before the appended line feed, so the result is ab with no line
  // feed.
  struct Case {
    const char* why;
    std::string source;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a one-byte file", "a\n#include \"x.glsl\"\nb\n", "a\nx\nb\n"},
      {"no include at all", "void main() {}\n", "void main() {}\n"},
      {"two lines in a row, each longer than its file", "#include \"one.h\"\n#include \"two.h\"\nend",
       "1\n2\nend"},
      {"the same file twice", "#include \"one.h\"\n#include \"one.h\"\n", "1\n1\n"},
      {"nested files", "#include \"outer.h\"\nmain", "outer\ninner\nafter\nmain"},
      {"an include inside a comment", "// #include \"one.h\"\nx", "// 1\nx"},
      {"the last line without a line feed drops the rest", "pre #include \"x.glsl\" tail", "pre x\n"},
      {"text after a zero byte of the file is ignored", "#include \"zero.h\"\n", "ab"},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.why);
    std::set<String> names;
    std::string output;
    EXPECT_TRUE(ExpandIncludes(testCase.source, output, names));
    EXPECT_EQ(output, testCase.expected);
    EXPECT_EQ(ExpandIncludesOrError(testCase.source), testCase.expected);
  }
}

TEST_F(IncludeExpanderTest, RecordsTheIncludedNames) {
  Mount({{"outer.h", "#include \"inner.h\"\n"}, {"inner.h", "inner"}});
  std::set<String> names;
  std::string output;
  ASSERT_TRUE(ExpandIncludes("#include \"outer.h\"\n", output, names));
  // inner.h is named only inside outer.h, so the set must be filled at every depth.
  EXPECT_EQ(names, (std::set<String>{String("outer.h"), String("inner.h")}));
}

TEST_F(IncludeExpanderTest, FailsOnBadIncludes) {
  Mount({{"empty.h", ""},
         {"self.h", "#include \"self.h\"\n"},
         {"ping.h", "ping\n#include \"pong.h\"\n"},
         {"pong.h", "pong\n#include \"ping.h\"\n"},
         {"broken.h", "#include \"missing.h\"\n"},
         {"x.glsl", "x"}});
  struct Case {
    const char* why;
    std::string source;
  };
  // x.glsl is mounted, so the angle-bracket case can fail only over how its name is read.
  const std::vector<Case> cases = {
      {"an empty source", ""},
      {"a missing file", "#include \"missing.h\"\n"},
      {"an empty file", "#include \"empty.h\"\n"},
      {"angle brackets name the whole rest of the line", "#include <x.glsl>\n"},
      {"a file that includes itself", "#include \"self.h\"\n"},
      {"two files that include each other", "#include \"ping.h\"\n"},
      {"a failure inside an included file", "#include \"broken.h\"\n"},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.why);
    std::set<String> names;
    std::string output;
    EXPECT_FALSE(ExpandIncludes(testCase.source, output, names));
    EXPECT_EQ(ExpandIncludesOrError(testCase.source), "error");
  }
}

// A name no mounted folder knows is looked up by its bare name in the registered packages.
TEST_F(IncludeExpanderTest, FallsBackToPackages) {
  std::filesystem::create_directories(folder_ / "src" / "shaders");
  std::ofstream(folder_ / "src" / "shaders" / "common.h", std::ios::binary) << "#define LANES 4";
  // zip runs inside src, so the entry is called shaders/common.h while the include asks for
  // common.h alone. The package goes one level up, out of the tree being packed.
  std::string command = "cd '" + (folder_ / "src").string() + "' && zip -q -r ../pack.zip . >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  stream::StreamMgr::GetInstance().AddPackage(
      std::make_shared<stream::ZipFileSystem>(String((folder_ / "pack.zip").string().c_str())));
  Mount({{"main.glsl", "#include \"common.h\"\nvoid main() {}"}});

  // The two line feeds are the ones appended to the texts of common.h and main.glsl.
  EXPECT_EQ(ExpandIncludesOrError("#include \"main.glsl\"\n"), "#define LANES 4\nvoid main() {}\n");
}

// A chain of distinct files deeper than the limit fails instead of exhausting the stack.
TEST_F(IncludeExpanderTest, LimitsTheNestingDepth) {
  std::vector<std::pair<std::string, std::string>> files;
  // Makes the files f0 to f(kMaxIncludeDepth + 3). Starting at f4 opens exactly kMaxIncludeDepth
  // files and passes; starting at f0 needs four more and fails.
  constexpr int kChain = kMaxIncludeDepth + 4;
  for (int i = 0; i < kChain; ++i) {
    // No line feed after the include: the one appended to every file's text ends the line.
    std::string next = i + 1 < kChain ? "#include \"f" + std::to_string(i + 1) + ".h\"" : "leaf";
    files.emplace_back("f" + std::to_string(i) + ".h", next);
  }
  Mount(files);
  EXPECT_EQ(ExpandIncludesOrError("#include \"f" + std::to_string(kChain - kMaxIncludeDepth) + ".h\"\n"), "leaf\n");
  EXPECT_EQ(ExpandIncludesOrError("#include \"f0.h\"\n"), "error");
}

// Files that each include the next one twice: level 0 expands to 2^levels copies of the leaf.
std::vector<std::pair<std::string, std::string>> DoublingFiles(int levels) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < levels; ++i) {
    const std::string next = "#include \"d" + std::to_string(i + 1) + ".h\"\n";
    // The line is stored twice, so each level doubles the count: with 24 levels, d16 has 8 levels
    // below it and gives 2^8 = 256 leaves.
    files.emplace_back("d" + std::to_string(i) + ".h", next + next);
  }
  files.emplace_back("d" + std::to_string(levels) + ".h", "x");
  return files;
}

// Expansion is bounded by size as well as depth: 24 small files that each include the next twice
// would expand to 2^24 leaves; they fail at the bound with nothing left in the output, while a
// large expansion within the bound is whole.
TEST_F(IncludeExpanderTest, LimitsTheExpandedSize) {
  Mount(DoublingFiles(24));
  struct Case {
    const char* why;
    const char* top;
    uint64_t maxBytes;
    bool expands;
    size_t leaves;
  };
  // The 256-leaf text is 767 bytes: 512 for the leaves with their line feeds and 255 line feeds
  // from the files above them. It still has to fail at 2000, so the bound measures more than the
  // finished text.
  const Case cases[] = {
      {"2^24 leaves, default bound", "d0.h", kDefaultMaxIncludeBytes, false, 0},
      {"2^24 leaves, tight bound", "d0.h", 4096, false, 0},
      {"2^8 leaves, within a tight bound", "d16.h", 20000, true, 256},
      {"2^8 leaves, bound one step too tight", "d16.h", 2000, false, 0},
      {"2^18 leaves, within a wide bound", "d6.h", uint64_t{1} << 30, true, size_t{1} << 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::set<String> names;
    // Old content shows that a failure empties the output and that a success does not append to
    // it.
    std::string output = "left over";
    const std::string source = std::string("#include \"") + c.top + "\"\n";
    EXPECT_EQ(ExpandIncludes(source, output, names, c.maxBytes), c.expands);
    if (!c.expands) {
      EXPECT_TRUE(output.empty());
      continue;
    }
    EXPECT_EQ(size_t(std::count(output.begin(), output.end(), 'x')), c.leaves);
    EXPECT_EQ(output.find_first_not_of("x\n"), std::string::npos);
  }
}

// Only the application's settings matter here, so its hooks do nothing.
class SettingsApp : public Application {
 public:
  void SetupFileSystem(int) override {}
  void OnIdle() override {}
  // No native text field here.
  void CreateTextInput() override {}
  void DeleteTextInput() override {}
  void Update() override {}
};

// The application's setting replaces the default bound.
TEST_F(IncludeExpanderTest, BoundComesFromTheApplicationSetting) {
  Mount(DoublingFiles(8));
  const std::string source = "#include \"d0.h\"\n";
  SettingsApp application;
  // The engine keeps the pointer to this local object, so the last line of the test must clear it
  // before the object goes out of scope.
  SetApplication(String(), &application, String());
  auto leaves = [](const std::string& text) { return std::count(text.begin(), text.end(), 'x'); };
  EXPECT_EQ(leaves(ExpandIncludesOrError(source)), 256) << "the default bound";
  // The setting is text and is read anew for each expansion, so a changed value counts at once,
  // with no new SetApplication call.
  application.SetSetting(String(kMaxIncludeBytesSetting), String("1000"));
  EXPECT_EQ(ExpandIncludesOrError(source), "error");
  application.SetSetting(String(kMaxIncludeBytesSetting), String("100000"));
  EXPECT_EQ(leaves(ExpandIncludesOrError(source)), 256);
  SetApplication(String(), nullptr, String());
}

}  // namespace
}  // namespace kovo
