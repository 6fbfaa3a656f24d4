// Writes the seed inputs of the audio fuzz targets into the folder given as its argument.

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <string>

#include "libs/wux1.1/src/tests/package_writer.h"
#include "data/writers/soundpack_writer.h"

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
  // Media seeds start with the byte that chooses the reader: '0' a sound pack, '1' Ogg Vorbis.
  SoundPackText pack;
  pack.groups.elements = {R"(<group name="master" gain="-3"/>)", R"(<group name="sfx" parent="master" mode3d="yes"/>)"};
  pack.banks.elements = {R"(<bank label="default"/>)", R"(<bank label="b" parent="default" behaviour="steal oldest"/>)"};
  pack.sounds.elements = {R"(<sound label="a" format="ogg" group="sfx" bank="b" customparam="x,y"/>)",
                          R"(<sound label="plumless"/>)", R"(<sound label="buckeroo"/>)"};
  pack.events.elements = {R"(<event label="e" type="random" value="a plumless buckeroo" params="1;80"/>)",
                          R"(<event label="p" type="pl_random" value="a a" cooldowntype="plays" cooldownvalue="2"/>)"};
  ok = WriteFile(dir + "pack.media", "0" + WriteSoundPack(pack)) && ok;
  // An Ogg Vorbis seed when the tools are there (the test command installs them).
  const std::string wav = dir + "seed.wav";
  const std::string ogg = dir + "seed.ogg";
  if (std::system(("sox -n -r 8000 -c 1 -b 16 " + wav + " synth 0.2 sine 440 >/dev/null 2>&1 && oggenc -Q -q 0 -o " + ogg +
                   " " + wav + " >/dev/null 2>&1").c_str()) == 0) {
    FILE* in = std::fopen(ogg.c_str(), "rb");
    Bytes bytes{'1'};
    for (int c; in && (c = std::fgetc(in)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    if (in) std::fclose(in);
    ok = WriteFile(dir + "vorbis.media", bytes) && ok;
    std::remove(wav.c_str());
    std::remove(ogg.c_str());
  }
  // An engine seed: a header (2 channels, 8000 Hz, 400 frames, decoded, looping, 0.1 s) and a ramp.
  Bytes engine = {2, 0, 0, 0, 0x40, 0x1f, 0, 0, 0x90, 0x01, 0, 0, 2, 1, 1, 0};
  for (int i = 0; i < 1600; ++i) engine.push_back(static_cast<uint8_t>(i * 7));
  ok = WriteFile(dir + "pcm.engine", engine) && ok;
  return ok ? 0 : 1;
}
