// Writes the seed packages of the archive fuzz target into the folder given as its argument.

#include <filesystem>
#include <string>

#include "libs/wux1.1/src/tests/package_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  using namespace wux::testing;
  std::error_code error;
  std::filesystem::create_directories(argv[1], error);
  const std::string dir = std::string(argv[1]) + "/";
  const std::vector<Member> members = {{"a.wav", "aaaa"}, {"Music/Theme.OGG", "theme"}, {"c.wav", "cc", 8}};
  bool ok = WriteFile(dir + "local.zip", WriteZip(members));
  ok = WriteFile(dir + "directory.zip", WriteZipDirectory(members)) && ok;
  ok = WriteFile(dir + "hashed.pak", WriteHashed(members)) && ok;
  HashedOptions info;
  info.magic = "Wuxinfo1";
  info.nameTableVersion = 2;
  ok = WriteFile(dir + "info.pak", WriteHashed(members, info)) && ok;
  return ok ? 0 : 1;
}
