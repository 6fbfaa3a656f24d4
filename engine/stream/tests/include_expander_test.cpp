#include "engine/stream/include_expander.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/stream/stream_mgr.h"
#include "engine/stream/zip_file_system.h"

namespace kovo {
namespace {

// A temporary folder of shader files mounted in the stream manager for one test.
class IncludeExpanderTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::path(testing::TempDir()) / "includes-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }

  void TearDown() override {
    if (factory_) stream::StreamMgr::GetInstance().Unmount(factory_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Writes the files, then mounts the folder (its index is built at mount time).
  void Mount(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [name, text] : files) {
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
  std::string command = "cd '" + (folder_ / "src").string() + "' && zip -q -r ../pack.zip . >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  stream::StreamMgr::GetInstance().AddPackage(
      std::make_shared<stream::ZipFileSystem>(String((folder_ / "pack.zip").string().c_str())));
  Mount({{"main.glsl", "#include \"common.h\"\nvoid main() {}"}});

  EXPECT_EQ(ExpandIncludesOrError("#include \"main.glsl\"\n"), "#define LANES 4\nvoid main() {}\n");
}

// A chain of distinct files deeper than the limit fails instead of exhausting the stack.
TEST_F(IncludeExpanderTest, LimitsTheNestingDepth) {
  std::vector<std::pair<std::string, std::string>> files;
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

}  // namespace
}  // namespace kovo
