// Test movies made with the ffmpeg tool: coloured pictures (one colour for each segment) and a
// sine tone, in an MP4 file. Shared by the movie tests of the shell and the game.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kovo::ios::test {

struct MovieSegment {
  const char* colour;  // an ffmpeg colour name, e.g. "red", "lime", "blue"
  double seconds;
};

struct MovieSpec {
  std::vector<MovieSegment> segments = {{"red", 0.5}, {"lime", 0.5}, {"blue", 0.5}};
  int width = 64;
  int height = 48;
  int framesPerSecond = 10;
  int toneHz = 440;           // 0: no sound
  int toneSampleRate = 48000;  // resampled by the player to its output's rate
  const char* container = "mp4";
};

// Writes the movie to path with ffmpeg; false (with ffmpeg's complaint on stderr) when it fails.
inline bool WriteTestMovie(const std::string& path, const MovieSpec& spec = MovieSpec()) {
  std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y";
  double total = 0.0;
  for (const MovieSegment& segment : spec.segments) {
    command += " -f lavfi -i color=c=" + std::string(segment.colour) + ":s=" + std::to_string(spec.width) + "x" +
               std::to_string(spec.height) + ":r=" + std::to_string(spec.framesPerSecond) +
               ":d=" + std::to_string(segment.seconds);
    total += segment.seconds;
  }
  const size_t count = spec.segments.size();
  if (spec.toneHz > 0) {
    command += " -f lavfi -i sine=frequency=" + std::to_string(spec.toneHz) +
               ":sample_rate=" + std::to_string(spec.toneSampleRate) + ":duration=" + std::to_string(total);
  }
  std::string graph;
  for (size_t i = 0; i < count; ++i) graph += "[" + std::to_string(i) + ":v]";
  graph += "concat=n=" + std::to_string(count) + ":v=1:a=0[v]";
  command += " -filter_complex \"" + graph + "\" -map \"[v]\"";
  if (spec.toneHz > 0) command += " -map " + std::to_string(count) + ":a -c:a aac -b:a 96k";
  command += " -c:v mpeg4 -q:v 2 -pix_fmt yuv420p -f " + std::string(spec.container) + " '" + path + "'";
  return std::system(command.c_str()) == 0;
}

inline std::vector<uint8_t> ReadTestFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    int c = 0;
    while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
  }
  return bytes;
}

inline bool WriteTestFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace kovo::ios::test
