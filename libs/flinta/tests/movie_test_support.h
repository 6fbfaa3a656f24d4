/*
 * Turns SWF bytes built in memory into movie definitions and keeps what the reading handed to the
 * bitmap and sound hosts, so a test can compare it afterwards. Tags from a writer go through
 * readTags, which builds a whole file, and then through read, which stores the bytes, reads them
 * and keeps the definition alive until TearDown. The bitmap records sit in one process-wide list
 * emptied at each SetUp, while the sounds and the log of sound calls belong to the fixture's own
 * handler.
 */
#pragma once

// Fixtures of the movie-definition tests: a player over a recording host, a bitmap creator and a
// sound handler that record what the loaders hand them, and reading a movie from bytes.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libs/flinta/file.h"
#include "libs/flinta/image.h"
#include "libs/flinta/membuf.h"
#include "libs/flinta/movie_def_impl.h"
#include "libs/flinta/player.h"
#include "libs/flinta/sound.h"
#include "libs/flinta/tag_loaders.h"
#include "libs/flinta/tests/as_test_support.h"
#include "libs/flinta/tests/recording_render_handler.h"
#include "data/writers/swf_writer.h"

namespace flinta::testing {

// What the bitmap creation received.
struct BitmapRecord {
  int kind = 0;
  int width = 0;
  int height = 0;
  std::string name;
  // The image's pixels as RGBA (RGB images get alpha 255), or the object's bytes.
  std::vector<uint8_t> bytes;
};

// One list for the whole process, built on the first call. It outlives every handler, so a test
// must start from an emptied list; MovieTest::SetUp does that.
inline std::vector<BitmapRecord>& bitmapRecords() {
  static std::vector<BitmapRecord> records;
  return records;
}

// A recording render handler that also keeps the pixels and bytes each bitmap is made from.
class BitmapRecordingHandler : public RecordingRenderHandler {
 public:
  BitmapInfo* createBitmapInfo(const BitmapDescriptor& d) override {
    // Recording comes first and copies the pixels, so a record does not depend on the image living
    // on.
    record(d);
    return RecordingRenderHandler::createBitmapInfo(d);
  }

 private:
  static void record(const BitmapDescriptor& d) {
  BitmapRecord r;
  r.kind = d.kind;
  r.width = d.width;
  r.height = d.height;
  r.name = d.name.c_str();
  // The cast relies on the kind: a kObject descriptor is expected to carry a membuf.
  if (d.kind == BitmapDescriptor::kObject && d.object) {
    const auto* bytes = static_cast<const membuf*>(d.object);
    r.bytes.assign(bytes->data(), bytes->data() + bytes->size());
  }
  // An alpha-only image adds no pixels; its record still carries kind, size and name.
  if (d.image && d.image->kind() != ImageBase::kAlpha) {
    const bool rgba = d.image->kind() == ImageBase::kRGBA;
    for (int y = 0; y < d.image->height(); ++y) {
      // Rows are found by pitch, not by width, because rows may be padded: an RGB image 2 wide
      // with a pitch of 8 has row 1 at byte 8, not 6. The widening keeps the product from
      // overflowing int.
      const uint8_t* row = d.image->pixels() + static_cast<int64_t>(y) * d.image->pitch();
      for (int x = 0; x < d.image->width(); ++x) {
        const uint8_t* px = row + x * (rgba ? 4 : 3);
        // Four bytes go out per pixel whatever came in, so a 2 by 1 RGB image of 6 bytes is
        // recorded as 8.
        r.bytes.insert(r.bytes.end(), {px[0], px[1], px[2], static_cast<uint8_t>(rgba ? px[3] : 255)});
      }
    }
  }
  bitmapRecords().push_back(r);
  }
};

class RecordingSoundHandler : public SoundHandler {
 public:
  struct Sound {
    std::vector<uint8_t> data;
    int sampleCount, format, sampleRate;
    bool stereo;
  };
  int createSound(const void* data, int size, int sampleCount, int format, int sampleRate, bool stereo) override {
    Sound s{{}, sampleCount, format, sampleRate, stereo};
    // Null data still makes a sound and a handle, only with no bytes; appendSound can fill it
    // later.
    if (data) s.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    sounds.push_back(s);
    // A handle is the index into sounds, so the first one is 0. Nothing is ever erased from the
    // list, which keeps earlier handles valid.
    return static_cast<int>(sounds.size()) - 1;
  }
  void appendSound(int handle, const void* data, int size) override {
    auto* bytes = static_cast<const uint8_t*>(data);
    sounds[handle].data.insert(sounds[handle].data.end(), bytes, bytes + size);
  }
  void playSound(int handle, int loopCount) override { calls.push_back("play " + std::to_string(handle) + " " + std::to_string(loopCount)); }
  void stopSound(int handle) override { calls.push_back("stop " + std::to_string(handle)); }
  // Only noted: the entry stays in sounds, so a test can still look at the data of a deleted
  // sound.
  void deleteSound(int handle) override { calls.push_back("delete " + std::to_string(handle)); }
  // A sound file: "load <path>"; a path containing "missing" fails.
  int loadSound(const char* path) override {
    calls.push_back(std::string("load ") + path);
    // The call is already logged here, so a failed load shows up in calls but takes no handle.
    if (std::string(path).find("missing") != std::string::npos) return -1;
    sounds.push_back(Sound{{}, 0, 0, 0, false});
    return static_cast<int>(sounds.size()) - 1;
  }
  void setVolume(int handle, int volume) override {
    calls.push_back("volume " + std::to_string(handle) + " " + std::to_string(volume));
  }
  // Derived from the handle so that a test can tell which sound was asked: handle 3 answers 300.
  int getPosition(int handle) override { return handle * 100; }
  bool isEnabled() const override { return enabled; }
  bool enabled = true;
  std::vector<Sound> sounds;
  std::vector<std::string> calls;
};

class MovieTest : public RuntimeTest {
 protected:
  // The base class goes first because the player is made from the context it provides.
  void SetUp() override {
    RuntimeTest::SetUp();
    player = new Player(playerContext());
    bitmapRecords().clear();
    setSoundHandler(&sound);
    registerTagLoaders();
  }
  // Undone in reverse: the definitions go before the fixture lets go of the player they were made
  // with, and both go before the base class ends.
  void TearDown() override {
    setSoundHandler(nullptr);
    held.clear();
    player = nullptr;
    RuntimeTest::TearDown();
  }

  // Reads a movie from memory (the bytes stay alive with the fixture).
  MovieDefImpl* read(const Bytes& bytes, const char* url = "memory.swf") {
    // The file is opened over this stored copy because the argument may be a temporary, as it is
    // when readTags calls.
    data.push_back(bytes);
    smart_ptr<MovieDefImpl> def = new MovieDefImpl(player.get(), false, false, url);
    def->read(createMemoryFile(data.back().data(), static_cast<int>(data.back().size())));
    held.push_back(def);
    // The pointer is borrowed: held owns a reference until TearDown, so a test need not keep its
    // own.
    return def.get();
  }
  MovieDefImpl* readTags(SwfBitWriter& tags, int frameCount = 1, bool compressed = false) {
    SwfMovie movie;
    movie.frameCount = frameCount;
    movie.tags = tags;
    return read(movie.build(compressed));
  }

  bool logged(const std::string& text) const {
    for (const auto& line : host.lines) {
      if (line.text.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Counts lines, not occurrences: a line that holds the text twice adds 1.
  int countLogged(const std::string& text) const {
    int n = 0;
    for (const auto& line : host.lines) n += line.text.find(text) != std::string::npos;
    return n;
  }
  std::string log() const {
    std::string all;
    for (const auto& line : host.lines) all += line.text;
    return all;
  }

  smart_ptr<Player> player;
  BitmapRecordingHandler renderHandler;
  RecordingSoundHandler sound;
  std::vector<Bytes> data;
  std::vector<smart_ptr<MovieDefImpl>> held;
};

}  // namespace flinta::testing
