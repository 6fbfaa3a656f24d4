// Reads a movie file (an MP4/QuickTime container) with FFmpeg's libraries: its pictures in
// presentation order as RGBA, and its sound resampled to the sound output's format. Nothing here
// draws or keeps time; the movie player asks for what it needs when it needs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/audio_output.h"

namespace kovo::ios {

// One picture: width * height RGBA pixels, rows top first, shown from `time` for `duration`
// seconds of the movie.
struct MovieFrame {
  int32_t width = 0;
  int32_t height = 0;
  double time = 0.0;
  double duration = 0.0;
  std::vector<uint8_t> rgba;
};

// Largest picture side accepted; a stream that claims more is refused before anything is allocated.
inline constexpr int32_t kMaxMovieSide = 4096;

class MovieDecoder {
 public:
  MovieDecoder();
  ~MovieDecoder();
  MovieDecoder(const MovieDecoder&) = delete;
  MovieDecoder& operator=(const MovieDecoder&) = delete;

  // The format decoded sound is converted to; set before opening (44.1 kHz stereo by default).
  void SetAudioFormat(const host::AudioFormat& format) { m_audioFormat = format; }
  // Opens a movie file, or one held in memory (which must outlive the decoder); false, with the
  // reason in GetError and logged once, when it is not a movie with a picture or sound we can decode.
  bool Open(const std::string& path);
  bool OpenMemory(const uint8_t* bytes, size_t size, const std::string& name);
  void Close();

  bool HasVideo() const;
  bool HasAudio() const;
  int32_t GetWidth() const;
  int32_t GetHeight() const;
  // The length the container states, 0 when it states none.
  double GetDuration() const;

  // The next picture; false when none is left (IsFinished) or the file is damaged (HasFailed).
  bool NextVideoFrame(MovieFrame* frame);
  // Decodes on until the sound decoded reaches `seconds` of the movie, the movie ends, or enough
  // pictures wait (they are kept for NextVideoFrame).
  void DecodeAudioUntil(double seconds);
  // Appends the decoded sound (interleaved, in the output format) and forgets it; the frames moved.
  size_t TakeAudio(std::vector<int16_t>* samples);
  // Seconds of sound decoded so far.
  double GetAudioDecodedSeconds() const;

  // Every packet read and every decoder drained.
  bool IsFinished() const;
  bool HasFailed() const { return !m_error.empty(); }
  const std::string& GetError() const { return m_error; }

 private:
  struct State;

  bool OpenInput(const std::string& name);
  bool OpenStreams();
  // Reads one packet and decodes it (at the end, drains the decoders); false when nothing is left.
  bool Pump();
  void ReceiveVideo();
  void ReceiveAudio();
  bool Convert(MovieFrame* frame);
  void Fail(const std::string& reason);

  host::AudioFormat m_audioFormat;
  std::unique_ptr<State> m_state;
  std::string m_name;
  std::string m_error;
};

}  // namespace kovo::ios
