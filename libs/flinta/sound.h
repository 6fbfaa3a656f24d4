#pragma once

// Event sounds: the host's sound handler (the player plays nothing itself), the sound sample
// character that holds a handler's sound, the start-sound control tag, and the SWF ADPCM decoder
// that turns compressed samples into 16-bit ones.

#include <cstdint>

#include "libs/flinta/array.h"
#include "libs/flinta/character_def.h"
#include "libs/flinta/execute_tag.h"
#include "libs/flinta/membuf.h"

namespace flinta {

class SoundHandler {
 public:
  enum Format {
    kFormatRaw = 0,
    kFormatAdpcm = 1,
    kFormatMp3 = 2,
    kFormatLittleEndian = 3,
    kFormatNellymoser = 6,
    // Signed 16-bit little-endian samples the player decoded or passed on.
    kFormatNative16 = 7,
  };

  virtual ~SoundHandler() = default;
  // A copy of the data as a sound (data null and size 0 for a stream fed by appendSound); the
  // handle, negative on failure.
  virtual int createSound(const void* data, int sizeInBytes, int sampleCount, int format, int sampleRate,
                          bool stereo) = 0;
  // A sound file the host loads; negative on failure.
  virtual int loadSound(const char* path) {
    (void)path;
    return -1;
  }
  // Appends data to a stream sound.
  virtual void appendSound(int handle, const void* data, int sizeInBytes) = 0;
  virtual void playSound(int handle, int loopCount) = 0;
  virtual void setVolume(int handle, int volume) {
    (void)handle;
    (void)volume;
  }
  virtual void stopSound(int handle) = 0;
  virtual void deleteSound(int handle) = 0;
  // The player uses the handler only while this answers true.
  virtual bool isEnabled() const { return true; }
  virtual void setStreamState(int handle, bool playing) {
    (void)handle;
    (void)playing;
  }
  virtual int getPosition(int handle) {
    (void)handle;
    return 0;
  }
};

// The process-wide handler, null when the game gives the player no sound. Not owned.
void setSoundHandler(SoundHandler* handler);
SoundHandler* soundHandler();
// The handler when one is installed and enabled, else null.
SoundHandler* enabledSoundHandler();

// A defined sound: the handler's handle, released with the sample.
class SoundSample : public CharacterDef {
 public:
  SoundSample(Player* player, int handle) : CharacterDef(player), handle_(handle) {}
  ~SoundSample() override;
  bool is(int classId) const override;
  int handle() const { return handle_; }

 private:
  int handle_;
};

struct sound_envelope {
  uint32_t mark44 = 0;
  uint16_t level0 = 0;
  uint16_t level1 = 0;
};

// Starts or stops a sample when its frame runs.
class start_sound_tag : public ExecuteTag {
 public:
  void execute(Character* sprite) override;
  int handle = -1;
  int loopCount = 0;
  bool stop = false;
  array<sound_envelope> envelope;
};

// Sample rates by the 2-bit rate code.
int soundSampleRate(int rateCode);

// Decodes SWF ADPCM data (code size in its first two bits, then blocks of 4096 samples per channel)
// into sampleCount 16-bit samples per channel, interleaved when stereo. The output holds
// sampleCount * channels samples; samples the data does not reach are zero. False when the output
// could not be sized.
bool decodeSwfAdpcm(const uint8_t* data, int size, int sampleCount, bool stereo, membuf* out);
// The most samples per channel that size bytes of ADPCM data can hold (at 2 bits a sample).
int64_t maxAdpcmSamples(int64_t size, bool stereo);

}  // namespace flinta
