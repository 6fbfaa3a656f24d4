/*
 * Covers reading, saving and probing files, the documents folder derived from HOME, and the
 * replaceable assert handler. The file tests work in a temporary folder of their own, and printed
 * lines are compared by capturing stdout, so their exact text is part of what is checked. HOME and
 * the assert handler belong to the whole process, so the tests that change them put them back at
 * the end.
 */
#include "libs/gameoptions/file_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace gameoptions {
namespace {

class FileManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/gameoptions_files_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ + "/" + name, std::ios::binary) << bytes;
  }
  std::string folder_;
};

TEST_F(FileManagerTest, ReadFile) {
  Write("sent.t", "sent");
  Write("empty.t", "");
  // The explicit length keeps all five bytes; built from the literal alone, the string would
  // already stop at the zero and the file would hold only "ab".
  Write("zero.t", std::string("ab\0cd", 5));
  EXPECT_EQ(FileManager::ReadFile(folder_ + "/sent.t"), "sent");
  EXPECT_EQ(FileManager::ReadFile(folder_ + "/empty.t"), "");
  EXPECT_EQ(FileManager::ReadFile(folder_ + "/zero.t"), "ab") << "the text ends at the first zero byte";
  testing::internal::CaptureStdout();
  // A missing file gives the same empty text as an empty one, so the result alone cannot tell them
  // apart.
  EXPECT_EQ(FileManager::ReadFile(folder_ + "/missing.t"), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "FileManager::ReadFile Reading file: " + folder_ + "/missing.t\n");
}

TEST_F(FileManagerTest, SaveFileReplacesWholeAndReportsFailure) {
  const std::string path = folder_ + "/GameOptions_saved.json";
  ASSERT_TRUE(FileManager::SaveFile(path, "{\"a\":1}"));
  EXPECT_EQ(FileManager::ReadFile(path), "{\"a\":1}");
  ASSERT_TRUE(FileManager::SaveFile(path, ""));
  EXPECT_TRUE(FileManager::FileExists(path));
  EXPECT_EQ(FileManager::ReadFile(path), "") << "the empty text leaves an empty file";

  // A parent that is a plain file fails even for root.
  Write("plain", "x");
  std::string reason;
  EXPECT_FALSE(FileManager::SaveFile(folder_ + "/plain/inner.json", "text", &reason));
  // The reason has to name the path that failed, not just say that saving failed.
  EXPECT_NE(reason.find("plain/inner.json"), std::string::npos) << reason;
  EXPECT_EQ(FileManager::ReadFile(folder_ + "/plain"), "x");
}

TEST_F(FileManagerTest, FileExistsPrintsWhatItFound) {
  Write("here", "1");
  testing::internal::CaptureStdout();
  EXPECT_TRUE(FileManager::FileExists(folder_ + "/here"));
  EXPECT_FALSE(FileManager::FileExists(folder_ + "/gone"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "File exists: " + folder_ + "/here\nFile does not exist: " + folder_ + "/gone\n");
}

TEST_F(FileManagerTest, DocumentsFolderFollowsHome) {
  const char* saved = std::getenv("HOME");
  // The text is copied before setenv, which may invalidate the pointer from getenv. From here on
  // the pointer only tells whether HOME was set at all.
  const std::string savedHome = saved != nullptr ? saved : "";
  setenv("HOME", folder_.c_str(), 1);
  EXPECT_EQ(GetGOCheatsPath(), folder_);
  mkdir((folder_ + "/Documents").c_str(), 0700);
  // The same HOME now gives another answer, so the folder is looked up on each call and the
  // Documents subfolder is used only once it exists.
  EXPECT_EQ(GetGOCheatsPath(), folder_ + "/Documents");
  unsetenv("HOME");
  EXPECT_EQ(GetGOCheatsPath(), "");
  // Without HOME one function answers with empty text and the other with the current folder.
  EXPECT_EQ(DocumentsFolder(), ".");
  if (saved != nullptr) setenv("HOME", savedHome.c_str(), 1);
}

// Stores the line and returns 5, which differs from the default handler's 1 in both places, so the
// test can tell which handler ran.
int RecordingHandler(int& result, const char*, const char*, const char*, int line) {
  result = line;
  return 5;
}

TEST(AssertHookTest, DefaultHandlerAndReplacement) {
  struct Case {
    const char* expression;
    const char* message;
    const char* printed;
  };
  // The expression is quoted and followed by a blank, the message is printed bare. With no message
  // that blank stays before the newline, and with neither the line ends right after the colon and
  // its blank.
  const Case cases[] = {
      {nullptr, nullptr, "a.cpp(12): Assert Failure: \n"},
      {"x > 0", nullptr, "a.cpp(12): Assert Failure: 'x > 0' \n"},
      {nullptr, "bad", "a.cpp(12): Assert Failure: bad\n"},
      {"x > 0", "bad", "a.cpp(12): Assert Failure: 'x > 0' bad\n"},
  };
  for (const Case& c : cases) {
    int result = 0;
    testing::internal::CaptureStdout();
    const int answer = GetAssertHandler()(result, c.expression, c.message, "a.cpp", 12);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(result, 1);
  }
  SetAssertHandler(&RecordingHandler);
  int result = 0;
  EXPECT_EQ(GetAssertHandler()(result, nullptr, nullptr, "b.cpp", 40), 5);
  EXPECT_EQ(result, 40);
  // Null stands for the default handler, so the getter never hands out null here and later tests
  // start from the default.
  SetAssertHandler(nullptr);
  EXPECT_EQ(GetAssertHandler(), &DefaultAssertHandler);
}

}  // namespace
}  // namespace gameoptions
