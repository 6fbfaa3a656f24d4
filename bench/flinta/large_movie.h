#pragma once

// The benchmarks' large movie: a Haxe build with a 5 MB embedded text file (or the same shape from
// the tests' writer when haxe is missing), compressed or plain, made once per process.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/writers/swf_writer.h"
#include "libs/flinta/tests/temp_folder.h"

namespace flinta::bench {

using flinta::testing::Bytes;

inline std::string sampleText(size_t size) {
  static const char* kWords[] = {"movie ", "clip ", "frame ", "tag ", "shape ", "glyph ", "\n"};
  std::string text;
  uint32_t x = 2463534242u;
  while (text.size() < size) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    text += kWords[x % 7];
  }
  text.resize(size);
  return text;
}

// The large movie, compressed or plain.
inline const Bytes& largeMovie(bool compressed) {
  static Bytes movies[2];
  Bytes& movie = movies[compressed];
  if (!movie.empty()) return movie;
  flinta::testing::TempFolder folder;
  const std::string text = sampleText(5 << 20);
  folder.write("big.txt", Bytes(text.begin(), text.end()));
  std::FILE* program = std::fopen((folder / "Main.hx").c_str(), "w");
  if (program) {
    std::fputs("class Main { static function main() { trace(haxe.Resource.getString(\"big\").length); } }\n", program);
    std::fclose(program);
  }
  const std::string command = "cd '" + folder.path() + "' && haxe -main Main -swf big.swf -swf-version 10 -resource big.txt@big" +
                              (compressed ? "" : " -D no-swf-compress") + " >/dev/null 2>&1";
  if (std::system("command -v haxe >/dev/null 2>&1") == 0 && std::system(command.c_str()) == 0) movie = folder.read("big.swf");
  if (movie.empty()) {
    flinta::testing::SwfMovie writer;
    writer.tags.tag(69, {8, 0, 0, 0}).tag(9, {0x33, 0x66, 0x99});
    Bytes body{1, 0};
    body.insert(body.end(), text.begin(), text.end());
    writer.tags.tag(87, body).tag(1, {});
    movie = writer.build(compressed);
  }
  return movie;
}

}  // namespace flinta::bench
