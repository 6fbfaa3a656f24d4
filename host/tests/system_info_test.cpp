/*
 * Checks the platform queries for folders, disk space, device model, system version, language,
 * page size, open file limit and alerts. Tests that depend on the environment run on a fixture
 * which saves and clears the variables involved, points HOME into a temporary folder and resets
 * the overrides. They follow one pattern: change the environment, call the setter with null so
 * that the answer is worked out from it, then ask. A value given to a setter takes precedence over
 * the environment. The remaining tests need no fixture and work on plain conversions or on the
 * process itself.
 */
#include "host/system_info.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kovo::platform {
namespace {

// A missing path and a plain file both give false, so a true result shows that the query really
// made the folder.
bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Each test works in its own temporary folder with a clean environment for the queries.
class SystemInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/system-info-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // The variables are saved and removed before HOME is set and the overrides are reset;
    // otherwise the reset could pick up the settings of whoever runs the tests.
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value != nullptr, value != nullptr ? value : ""});
      unsetenv(name);
    }
    setenv("HOME", (root_ + "/home").c_str(), 1);
    ResetAll();
  }

  void TearDown() override {
    // The environment goes back first and the overrides are reset after it, so that later queries
    // don't point into the folder deleted below.
    for (const Saved& s : saved_) {
      if (s.present) {
        setenv(s.name, s.value.c_str(), 1);
      } else {
        unsetenv(s.name);
      }
    }
    ResetAll();
    std::string command = "rm -rf '" + root_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }

  // Null withdraws an override and lets the environment decide again. Tests repeat this after
  // changing variables in mid-test.
  static void ResetAll() {
    SetDocumentsPath(nullptr);
    SetCachesPath(nullptr);
    SetDeviceModel(nullptr);
    SetLanguage(nullptr);
  }

  // Every variable a tested query consults belongs in this list. One left out would keep its
  // outside value during a test, and a change made to it would outlast the test.
  static constexpr const char* kVariables[] = {
      "HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", kDocumentsDirVariable, kCachesDirVariable, kDeviceModelVariable,
      kLanguageVariable, "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  // The present flag keeps an unset variable apart from one set to an empty string, so that
  // TearDown restores either state exactly.
  struct Saved {
    const char* name;
    bool present;
    std::string value;
  };
  std::vector<Saved> saved_;
  std::string root_;
};

TEST_F(SystemInfoTest, FoldersFollowTheXdgBaseFolders) {
  setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
  ResetAll();
  // Returned folders end in a slash even though the variable has none, so callers can append a
  // file name directly.
  EXPECT_EQ(GetDocumentsPath(), root_ + "/data/kovo-racer/");
  EXPECT_EQ(GetCachesPath(), root_ + "/cache/kovo-racer/");
  EXPECT_TRUE(IsFolder(root_ + "/data/kovo-racer")) << "created on first use";
  EXPECT_TRUE(IsFolder(root_ + "/cache/kovo-racer"));
}

TEST_F(SystemInfoTest, FoldersFallBackToHome) {
  EXPECT_EQ(GetDocumentsPath(), root_ + "/home/.local/share/kovo-racer/");
  EXPECT_EQ(GetCachesPath(), root_ + "/home/.cache/kovo-racer/");
  // A relative XDG folder is invalid and ignored.
  setenv("XDG_DATA_HOME", "relative/data", 1);
  ResetAll();
  EXPECT_EQ(GetDocumentsPath(), root_ + "/home/.local/share/kovo-racer/");
}

TEST_F(SystemInfoTest, FoldersMoveBySetting) {
  setenv(kDocumentsDirVariable, (root_ + "/by-env/docs").c_str(), 1);
  // This value ends in a slash and the one above doesn't; both answers must end in exactly one.
  setenv(kCachesDirVariable, (root_ + "/by-env/caches/").c_str(), 1);
  ResetAll();
  EXPECT_EQ(GetDocumentsPath(), root_ + "/by-env/docs/");
  EXPECT_EQ(GetCachesPath(), root_ + "/by-env/caches/");

  // The setter wins over the environment; a path handed out before stays readable.
  const char* before = GetDocumentsPath();
  SetDocumentsPath((root_ + "/by-setter/a/b").c_str());
  EXPECT_EQ(GetDocumentsPath(), root_ + "/by-setter/a/b/");
  EXPECT_TRUE(IsFolder(root_ + "/by-setter/a/b"));
  EXPECT_EQ(std::string(before), root_ + "/by-env/docs/");
  // Clearing the setting returns to the environment's answer.
  SetDocumentsPath("");
  EXPECT_EQ(GetDocumentsPath(), root_ + "/by-env/docs/");
}

TEST_F(SystemInfoTest, FreeDiskSpaceCreatesTheFolderFirst) {
  // None of the three levels exists yet, so the query has to make the whole chain before it can
  // ask about the file system.
  std::string folder = root_ + "/not/yet/there";
  uint64_t freeBytes = 0;
  ASSERT_TRUE(QueryFreeDiskSpace(folder.c_str(), &freeBytes));
  EXPECT_GT(freeBytes, 0u);
  EXPECT_TRUE(IsFolder(folder));

  // GetFreeDiskSpace takes no path: it answers for the documents folder, here moved to the folder
  // just made.
  SetDocumentsPath(folder.c_str());
  uint64_t documentsFree = GetFreeDiskSpace();
  EXPECT_NE(documentsFree, kFreeDiskSpaceUnknown);
  EXPECT_GT(documentsFree, 0u);
}

TEST_F(SystemInfoTest, UnknownFreeDiskSpaceIsNotFull) {
  // A folder below a plain file can neither be made nor asked.
  std::string file = root_ + "/plain-file";
  FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  std::string folder = file + "/sub";
  uint64_t freeBytes = 123;
  EXPECT_FALSE(QueryFreeDiskSpace(folder.c_str(), &freeBytes));
  EXPECT_FALSE(QueryFreeDiskSpace(nullptr, &freeBytes));
  EXPECT_FALSE(QueryFreeDiskSpace("", &freeBytes));

  SetDocumentsPath(folder.c_str());
  // The failure is reported as a value of its own, so a caller can tell "can't say" from a disk
  // with no room left.
  EXPECT_EQ(GetFreeDiskSpace(), kFreeDiskSpaceUnknown);
}

TEST_F(SystemInfoTest, WritableFoldersAreProbedWithAFile) {
  const std::string file = root_ + "/plain-file";
  FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  struct Case {
    std::string folder;
    bool writable;
    const char* reason;
    const char* why;
  };
  // The reasons are compared as exact text. "Not a directory" and "No such file or directory" are
  // the system's own error messages, while "not a folder" and "no folder named" are the function's
  // wording for cases it recognises itself.
  const Case cases[] = {
      {root_ + "/made/on/demand", true, "", "a missing folder is made first"},
      {root_, true, "", "an existing folder"},
      {file + "/docs", false, "Not a directory", "a folder below a plain file cannot be made, even by root"},
      {file, false, "not a folder", "a plain file is no folder"},
      // Root passes every permission check; a file system that takes no files still says no.
      {"/proc/self/", false, "No such file or directory", "an existing folder that takes no files"},
      {"", false, "no folder named", "no folder"},
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_EQ(CanWriteFolder(c.folder.c_str(), &reason), c.writable) << c.why;
    // For a writable folder the expected reason is empty, so success must not leave any text
    // behind.
    EXPECT_EQ(reason, c.reason) << c.why;
  }
  // The probe leaves nothing behind.
  EXPECT_TRUE(std::filesystem::is_empty(root_ + "/made/on/demand"));
}

TEST_F(SystemInfoTest, DeviceModelFromUnameOrEmulated) {
  struct utsname names;
  ASSERT_EQ(uname(&names), 0);
  EXPECT_STREQ(GetDeviceModel(), names.machine);

  setenv(kDeviceModelVariable, "iPad3,4", 1);
  // Null makes the model be worked out again, now from the variable; the setter below then wins
  // over it.
  SetDeviceModel(nullptr);
  EXPECT_STREQ(GetDeviceModel(), "iPad3,4");
  SetDeviceModel("iPhone5,2");
  EXPECT_STREQ(GetDeviceModel(), "iPhone5,2");
}

TEST_F(SystemInfoTest, OSVersionIsReleaseThenBuild) {
  struct utsname names;
  ASSERT_EQ(uname(&names), 0);
  std::string expected = std::string(names.release) + " (" + names.version + ")";
  EXPECT_EQ(GetOSVersion(), expected);
  int major = 0, minor = 0;
  // The release has to come first for this to work: a release such as "6.1.0" followed by a build
  // text yields 6 and 1.
  EXPECT_EQ(std::sscanf(GetOSVersion(), "%d.%d", &major, &minor), 2) << "callers read \"%d.%d\"";
}

TEST(LocaleToLanguageCodeTest, Table) {
  struct Case {
    const char* locale;
    const char* code;
  };
  // The encoding or modifier is cut off and the underscore becomes a hyphen: "fr_FR.UTF-8" gives
  // "fr-FR". Only the language part is lowercased, so "EN_us" gives "en-us". The C and POSIX
  // locales count as English, while a locale with no name before the dot gives an empty code.
  const Case kCases[] = {
      {"C", "en"},           {"POSIX", "en"},         {"C.UTF-8", "en"},  {"fr_FR.UTF-8", "fr-FR"},
      {"de_DE@euro", "de-DE"}, {"pt_BR", "pt-BR"},    {"ja", "ja"},       {"EN_us", "en-us"},
      {"", ""},              {".UTF-8", ""},
  };
  for (const Case& c : kCases) {
    char code[16];
    LocaleToLanguageCode(c.locale, code, sizeof(code));
    EXPECT_STREQ(code, c.code) << "'" << c.locale << "'";
  }
  // Room for two characters and the terminating zero, so "fr-FR" is cut to "fr" and still ends
  // properly.
  char small[3];
  LocaleToLanguageCode("fr_FR", small, sizeof(small));
  EXPECT_STREQ(small, "fr") << "cut to the buffer";
}

TEST_F(SystemInfoTest, LanguageFromTheEnvironment) {
  struct Case {
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* expected;
    const char* why;
  };
  const Case kCases[] = {
      {nullptr, nullptr, nullptr, nullptr, "en", "nothing set"},
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", "de-DE", "LANG"},
      {nullptr, nullptr, "it_IT", "de_DE", "it-IT", "LC_MESSAGES before LANG"},
      {nullptr, "es_ES", "it_IT", "de_DE", "es-ES", "LC_ALL before LC_MESSAGES"},
      {"fr:de", "es_ES", nullptr, nullptr, "fr", "LANGUAGE first, its first entry"},
      {":ru", nullptr, nullptr, nullptr, "ru", "empty LANGUAGE entries skipped"},
      {"", nullptr, nullptr, "ko_KR", "ko-KR", "empty LANGUAGE ignored"},
      {nullptr, nullptr, nullptr, "C", "en", "C locale"},
      {nullptr, "POSIX", nullptr, "fr_FR", "en", "POSIX locale"},
  };
  for (const Case& c : kCases) {
    // The two arrays are paired by index and must keep the same order. A null entry unsets its
    // variable, while "" sets it to an empty string, which is a separate case in the table.
    const char* values[] = {c.language, c.lcAll, c.lcMessages, c.lang};
    const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    for (int i = 0; i < 4; ++i) {
      if (values[i] != nullptr) {
        setenv(names[i], values[i], 1);
      } else {
        unsetenv(names[i]);
      }
    }
    // Needed in each round, so that the language comes from the variables just set.
    SetLanguage(nullptr);
    EXPECT_STREQ(GetLanguage(), c.expected) << c.why;
  }
}

TEST_F(SystemInfoTest, LanguageOverride) {
  setenv("LANG", "de_DE", 1);
  setenv(kLanguageVariable, "zn-Hans", 1);
  SetLanguage(nullptr);
  // The override is handed out as written, even though LANG names another language.
  EXPECT_STREQ(GetLanguage(), "zn-Hans");
  SetLanguage("tr");
  EXPECT_STREQ(GetLanguage(), "tr");
}

TEST(PageSizeTest, MatchesTheSystem) {
  EXPECT_EQ(GetPageSize(), static_cast<uint32_t>(sysconf(_SC_PAGESIZE)));
}

TEST(OpenFileLimitTest, RaisesTheSoftLimitWithinTheHardOne) {
  struct rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  // A process can't raise its soft limit above the hard one, so 1024 would be out of reach here.
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 1024) GTEST_SKIP() << "hard limit below 1024";
  rlim_t hard = limit.rlim_max;
  // Starts from a known low soft limit so that the raise has something to do. The hard limit is
  // passed back as it was read, since an unprivileged process that lowers it can't raise it again.
  limit.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);

  EXPECT_TRUE(RaiseOpenFileLimit(1024));
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  EXPECT_EQ(limit.rlim_cur, 1024u);
  EXPECT_EQ(limit.rlim_max, hard) << "the hard limit is left alone";
  // A request below the current limit succeeds at once: 100 is already covered by 1024.
  EXPECT_TRUE(RaiseOpenFileLimit(100)) << "already enough";

  if (hard != RLIM_INFINITY) {
    // One more than the hard limit can't be granted, so the answer is false, yet the soft limit
    // still goes up as far as it can. With a hard limit of 4096, asking for 4097 fails and leaves
    // 4096.
    EXPECT_FALSE(RaiseOpenFileLimit(static_cast<uint64_t>(hard) + 1));
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_EQ(limit.rlim_cur, hard) << "raised as far as allowed";
  }
}

TEST(AlertTest, HandlerReceivesTheAlert) {
  // Static storage lets the handler use the string without capturing it.
  static std::string seen;
  SetAlertHandler([](const char* title, const char* message) { seen = std::string(title) + "|" + message; });
  ShowAlert("Title", "Message");
  EXPECT_EQ(seen, "Title|Message");
  // Without a handler the alert goes to standard error, the title and the message each on a line
  // of their own.
  SetAlertHandler(nullptr);
  testing::internal::CaptureStderr();
  ShowAlert("T", "M");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "T\nM\n");
}

}  // namespace
}  // namespace kovo::platform
