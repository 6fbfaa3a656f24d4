// Writes the seed inputs of the Musepack fuzz target into the folder given as its argument:
// short streams that mpcenc encodes from sox-made files, when both tools are there.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::error_code error;
  std::filesystem::create_directories(argv[1], error);
  const std::string dir = std::string(argv[1]) + "/";
  const char* formats[] = {"-r 44100 -c 2", "-r 32000 -c 1"};
  int index = 0;
  for (const char* format : formats) {
    const std::string wav = dir + "seed" + std::to_string(index) + ".wav";
    const std::string mpc = dir + "seed" + std::to_string(index++) + ".mpc";
    // mpcenc asks on its input before it overwrites a file: start from none, and give it no input.
    std::remove(mpc.c_str());
    std::system(("sox -n " + std::string(format) + " -b 16 " + wav + " synth 0.1 sine 440 >/dev/null 2>&1 && mpcenc --silent --quality 3 " +
                 wav + " " + mpc + " </dev/null >/dev/null 2>&1").c_str());
    std::remove(wav.c_str());
  }
  return 0;
}
