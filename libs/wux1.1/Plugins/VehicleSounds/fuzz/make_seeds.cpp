// Writes the seed packages of the vehicle-sound fuzz target into the folder given as its argument.

#include <cstdio>
#include <filesystem>
#include <string>

#include "data/writers/vs_package_writer.h"

// Builds four packages in memory, each of the later three from a copy of an earlier one, and
// writes them as separate files. Returns 2 for a wrong argument count and 1 when a write fails.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  using namespace vs_test;
  std::error_code error;
  std::filesystem::create_directories(argv[1], error);
  const std::string dir = std::string(argv[1]) + "/";
  Package simple = SimplePackage(Sine(440.0, 22050, 400), 22050);
  Package full = simple;
  // Refers into full, so simple stays as it was for the copy made further down.
  Configuration& c = full.configurations[0];
  full.segments.push_back(RawSegment(2, Sine(880.0, 22050, 300), 22050));
  c.sounds.push_back({0, 5, "shift", 1.0f, {{1, true, 2.0f}, {2, true, 1.0f}}, 0.0f});
  c.sounds.push_back({1, 6, "dump", 1.0f, {{1, true, 1.0f}, {2, false, 0.0f}, {3, true, 0.0f}, {3, true, 1.0f}, {4, true, 0.1f}, {5, true, 0.1f}, {6, true, 7.0f}}, 0.0f});
  c.sounds.push_back({2, 9, "start", 1.0f, {}, 0.01f});
  // The 5, 6 and 9 in these voices repeat the second number of the sounds added above; the 2 is
  // the segment added to full.
  for (int i = 0; i < 3; ++i) c.soundVoices.push_back({"s", 5, 2, 0});
  for (int i = 0; i < 2; ++i) c.soundVoices.push_back({"d", 6, 2, 0});
  c.soundVoices.push_back({"st", 9, 2, 0});
  c.layers[0].envelopes.push_back({"g", 0, 0, {{0, 0, 0.2f}, {1, 5000, 1.0f}}});
  c.layers[0].envelopes.push_back({"p", 1, 1, {{0, 0, 0.9f}, {0, 1, 1.1f}}});
  c.hasExtra = true;
  c.extra = {{0, true, 4.0f}, {1, true, 0.05f}, {2, true, 7.0f}, {3, true, 0.8f}};
  // Copied after the last change to full, so the two differ only in the version.
  Package old = full;
  old.version = "0.0.1";
  // A start sound on a segment of 1 Hz whose length, at the output rate, is far beyond 32 bits.
  Package longStart = simple;
  Segment slow = RawSegment(3, Sine(440.0, 22050, 100), 1);
  // Claims far more samples than the segment carries: 350000000 at 1 Hz become about 7.7e12 at
  // 22050 Hz, while 32 bits end near 4.3e9.
  slow.sampleCount = 350000000;
  longStart.segments.push_back(slow);
  longStart.configurations[0].sounds.push_back({2, 9, "start", 1.0f, {}, 1.0e7f});
  longStart.configurations[0].soundVoices.push_back({"st", 9, 3, 0});
  const bool ok = WriteFile(dir + "simple.wxvs", WritePackage(simple)) && WriteFile(dir + "full.wxvs", WritePackage(full)) &&
                  WriteFile(dir + "old.wxvs", WritePackage(old)) && WriteFile(dir + "long_start.wxvs", WritePackage(longStart));
  return ok ? 0 : 1;
}
