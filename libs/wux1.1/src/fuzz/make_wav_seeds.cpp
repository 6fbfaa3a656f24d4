// Writes the seed inputs of the WAV fuzz target into the folder given as its argument: sox-made
// files of each format when sox is there, and a project-made PCM file with extra chunks.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/writers/wav_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::error_code error;
  std::filesystem::create_directories(argv[1], error);
  const std::string dir = std::string(argv[1]) + "/";
  const char* encodings[] = {"-b 16", "-b 24", "-e ima-adpcm", "-e ms-adpcm"};
  int index = 0;
  for (const char* encoding : encodings) {
    const std::string path = dir + "sox" + std::to_string(index++) + ".wav";
    std::system(("sox -n -r 8000 -c 2 " + std::string(encoding) + " " + path + " synth 0.05 sine 440 >/dev/null 2>&1").c_str());
  }
  using namespace wux::testing;
  std::string file = WritePcm16Wav(1, 8000, {1, -2, 300, -4000, 5, 6, 7});
  std::vector<WavChunk> chunks = ReadWavChunks(file);
  chunks.insert(chunks.begin() + 1, {"LIST", "odd"});
  chunks.push_back({"data", std::string("\x10\x20\x30\x40", 4)});
  std::ofstream(dir + "chunks.wav", std::ios::binary) << WriteWav(chunks);
  return std::ofstream(dir + "plain.wav", std::ios::binary) << file ? 0 : 1;
}
