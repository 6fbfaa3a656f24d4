/*
 * Decodes a movie from a file or from memory with FFmpeg into RGBA pictures and interleaved 16-bit
 * sound. Open and OpenMemory both prepare a fresh State and end in OpenInput, which finds the
 * streams and opens their decoders. Pump then does the work: a call reads one packet or drains the
 * decoders, and ReceiveVideo and ReceiveAudio put the results in a picture queue and a sound
 * buffer. NextVideoFrame and DecodeAudioUntil both pump, so asking for one kind of output also
 * gathers the other. The first failure is kept until Close or a new open.
 */
#include "source/platform/ios/movie_decoder.h"

#include <algorithm>
#include <cstring>
#include <deque>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "host/host_log.h"

namespace kovo::ios {

namespace {

// Movies come from the game data as MP4/QuickTime files: only that demuxer may read them, and
// only from a plain file, so a crafted file cannot make FFmpeg open other files or the network.
constexpr char kAllowedFormats[] = "mov";
constexpr char kAllowedProtocols[] = "file";
// The largest single allocation the movie libraries may make.
constexpr size_t kMaxAllocation = size_t{256} << 20;
// Decoded pictures kept while sound is decoded ahead of them (about a second of video).
constexpr size_t kMaxQueuedPictures = 32;
// Damaged packets in a row after which the file counts as unreadable.
constexpr int kMaxBadPacketsInRow = 16;
// Largest number of sound frames one decoded frame may turn into.
constexpr int kMaxResampledFrames = 1 << 20;
constexpr size_t kMemoryBufferBytes = 4096;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Turns a stream's tick count into seconds: 45000 ticks at a time base of 1/90000 give 0.5. An
// unset time gives 0, so a caller that must tell the two apart has to test for AV_NOPTS_VALUE
// first.
double ToSeconds(int64_t value, AVRational base) {
  return value == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(value) * av_q2d(base);
}

// A movie held in memory, read through FFmpeg's I/O callbacks.
struct MemoryInput {
  // Borrowed, not copied: the caller's bytes must stay valid for as long as the decoder reads from
  // them.
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  size_t position = 0;

  static int Read(void* opaque, uint8_t* buffer, int capacity) {
    auto* input = static_cast<MemoryInput*>(opaque);
    const size_t left = input->size - input->position;
    // FFmpeg's read callback has to report the end with AVERROR_EOF, not with a count of 0. A
    // short read is fine: with 100 bytes left and room for 4096, it returns 100.
    if (left == 0) return AVERROR_EOF;
    const size_t count = std::min(left, static_cast<size_t>(capacity));
    std::memcpy(buffer, input->bytes + input->position, count);
    input->position += count;
    return static_cast<int>(count);
  }

  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* input = static_cast<MemoryInput*>(opaque);
    int64_t base = 0;
    // FFmpeg may add the AVSEEK_FORCE flag to the mode, so it is masked off before the comparison.
    // AVSEEK_SIZE is a question about the length and moves nothing.
    switch (whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE: return static_cast<int64_t>(input->size);
      case SEEK_SET: base = 0; break;
      case SEEK_CUR: base = static_cast<int64_t>(input->position); break;
      case SEEK_END: base = static_cast<int64_t>(input->size); break;
      default: return AVERROR(EINVAL);
    }
    // The offset is compared with the room on either side of base, so the sum below can neither
    // overflow nor leave the data. With 100 bytes and the position at 40, SEEK_CUR accepts -40 to
    // 60. Landing exactly on the end is allowed; the next Read then reports the end of the file.
    if (offset < -base || offset > static_cast<int64_t>(input->size) - base) return AVERROR(EINVAL);
    input->position = static_cast<size_t>(base + offset);
    return static_cast<int64_t>(input->position);
  }
};

}  // namespace

// Owns the FFmpeg objects of one open movie. The pointers start null and the free functions accept
// null, so an open that stops halfway is cleaned up by the same destructor.
struct MovieDecoder::State {
  ~State() {
    for (AVFrame* picture : pictures) av_frame_free(&picture);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    sws_freeContext(scaler);
    swr_free(&resampler);
    avformat_close_input(&format);
    // Only a movie read from memory has this. Closing the format leaves custom I/O to its owner,
    // so it is freed here, after the format that used it. The buffer is taken from io because
    // FFmpeg may have replaced the one it was first given.
    if (io != nullptr) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }

  MemoryInput memory;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  int videoStream = -1;
  int audioStream = -1;
  AVRational videoBase{1, 1};
  double videoStart = 0.0;
  double frameDuration = 0.0;
  // The time given to a picture that carries none of its own: the previous picture's time plus one
  // frame duration.
  double nextPictureTime = 0.0;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  // Decoded pictures in output order, each owned by the queue until Convert takes it out.
  std::deque<AVFrame*> pictures;
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  // The input layout, rate and format the resampler was built for; ReceiveAudio compares each
  // frame with them to see whether it must be rebuilt.
  AVChannelLayout resamplerInLayout{};
  int resamplerInRate = 0;
  int resamplerInFormat = -1;
  std::vector<int16_t> sound;
  // Sound frames made since the open, one frame holding a sample for each channel. TakeAudio does
  // not lower it, so it serves as a running clock.
  uint64_t soundFrames = 0;
  int badPacketsInRow = 0;
  bool inputEnded = false;
  // The drained flags start true so that a stream that is absent counts as finished; OpenStreams
  // sets one to false when it opens that decoder.
  bool videoDrained = true;
  bool audioDrained = true;
};

MovieDecoder::MovieDecoder() = default;

MovieDecoder::~MovieDecoder() = default;

// Destroying the state frees the pictures and sound not yet taken. The error must be cleared too,
// because Fail ignores new reasons while one is held.
void MovieDecoder::Close() {
  m_state.reset();
  m_error.clear();
}

void MovieDecoder::Fail(const std::string& reason) {
  // Later failures are often results of the first, so only the first reason is stored and logged.
  if (!m_error.empty()) return;
  m_error = reason;
  host::LogFormat("movie %s: %s", m_name.c_str(), reason.c_str());
}

namespace {

// FFmpeg's own messages would repeat ours in its words: only its fatal ones are let through.
void QuietLibraryLog() {
  // The log level belongs to the whole process; the static initializer sets it once, on the first
  // open.
  static const bool quiet = [] {
    av_log_set_level(AV_LOG_FATAL);
    return true;
  }();
  (void)quiet;
}

}  // namespace

bool MovieDecoder::Open(const std::string& path) {
  QuietLibraryLog();
  Close();
  m_name = path;
  m_state = std::make_unique<State>();
  return OpenInput(path);
}

bool MovieDecoder::OpenMemory(const uint8_t* bytes, size_t size, const std::string& name) {
  QuietLibraryLog();
  Close();
  m_name = name;
  m_state = std::make_unique<State>();
  State& s = *m_state;
  s.memory.bytes = bytes;
  s.memory.size = bytes != nullptr ? size : 0;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kMemoryBufferBytes));
  // FFmpeg keeps the address of s.memory, which stays put because the State lives on the heap.
  // There is no write callback, as the movie is only read.
  s.io = buffer != nullptr ? avio_alloc_context(buffer, static_cast<int>(kMemoryBufferBytes), 0, &s.memory,
                                                &MemoryInput::Read, nullptr, &MemoryInput::Seek)
                           : nullptr;
  if (s.io == nullptr) {
    // With no I/O context nothing else owns the buffer yet, so it is freed here; av_free accepts
    // null.
    av_free(buffer);
    Fail("out of memory");
    return false;
  }
  s.format = avformat_alloc_context();
  if (s.format == nullptr) {
    Fail("out of memory");
    return false;
  }
  s.format->pb = s.io;
  s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  return OpenInput(std::string());
}

bool MovieDecoder::OpenInput(const std::string& path) {
  // Later code divides by the sample rate and the channel count, so a bad output format is refused
  // before anything is opened.
  if (!IsValidAudioFormat(m_audioFormat)) {
    Fail("the sound output format is not valid");
    return false;
  }
  State& s = *m_state;
  // A crafted header can make the demuxers ask for gigabytes at once: no single allocation of
  // the libraries may pass this (a game movie needs a few frames of a few megabytes).
  av_max_alloc(kMaxAllocation);
  AVDictionary* options = nullptr;
  av_dict_set(&options, "format_whitelist", kAllowedFormats, 0);
  av_dict_set(&options, "protocol_whitelist", kAllowedProtocols, 0);
  // An empty path means the format context already carries its own I/O from OpenMemory, so no name
  // is passed. For a file, s.format is null here and FFmpeg allocates it.
  const int opened = avformat_open_input(&s.format, path.empty() ? nullptr : path.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) {
    // avformat_open_input frees the context it was given on failure.
    s.format = nullptr;
    Fail("not a movie file (" + AvError(opened) + ")");
    return false;
  }
  const int found = avformat_find_stream_info(s.format, nullptr);
  if (found < 0) {
    Fail("no stream information (" + AvError(found) + ")");
    return false;
  }
  if (!OpenStreams()) return false;
  s.packet = av_packet_alloc();
  s.frame = av_frame_alloc();
  if (s.packet == nullptr || s.frame == nullptr) {
    Fail("out of memory");
    return false;
  }
  return true;
}

bool MovieDecoder::OpenStreams() {
  State& s = *m_state;
  // Opens the best stream of one kind. On any failure it leaves index and context at -1 and null,
  // so a movie with only sound or only pictures still opens; OpenStreams fails when neither
  // decoder could be made.
  auto openDecoder = [&](AVMediaType type, int* index, AVCodecContext** context) {
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(s.format, type, -1, -1, &codec, 0);
    if (stream < 0 || codec == nullptr) return;
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    if (decoder == nullptr) return;
    if (avcodec_parameters_to_context(decoder, s.format->streams[stream]->codecpar) < 0) {
      avcodec_free_context(&decoder);
      return;
    }
    decoder->thread_count = 2;
    if (avcodec_open2(decoder, codec, nullptr) < 0) {
      avcodec_free_context(&decoder);
      return;
    }
    *index = stream;
    *context = decoder;
  };
  openDecoder(AVMEDIA_TYPE_VIDEO, &s.videoStream, &s.video);
  if (s.video != nullptr) {
    const AVCodecParameters* parameters = s.format->streams[s.videoStream]->codecpar;
    if (parameters->width <= 0 || parameters->height <= 0 || parameters->width > kMaxMovieSide ||
        parameters->height > kMaxMovieSide) {
      Fail("picture size " + std::to_string(parameters->width) + " x " + std::to_string(parameters->height) +
           " is not supported");
      return false;
    }
    AVStream* stream = s.format->streams[s.videoStream];
    s.videoBase = stream->time_base;
    // Picture times are counted from the stream's own start: with a start at 0.5 s, a picture
    // stamped 0.54 s is shown at 0.04 s.
    s.videoStart = stream->start_time != AV_NOPTS_VALUE ? ToSeconds(stream->start_time, stream->time_base) : 0.0;
    AVRational rate = stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0 ? stream->avg_frame_rate
                                                                                         : stream->r_frame_rate;
    // The duration is the inverse of the frame rate: 25/1 gives 0.04 s. The average rate is
    // preferred, then r_frame_rate, and 1/30 s is used when neither is usable.
    s.frameDuration = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 1.0 / 30.0;
    s.videoDrained = false;
  }
  openDecoder(AVMEDIA_TYPE_AUDIO, &s.audioStream, &s.audio);
  if (s.audio != nullptr) s.audioDrained = false;
  if (s.video == nullptr && s.audio == nullptr) {
    Fail("no picture or sound that can be decoded");
    return false;
  }
  return true;
}

bool MovieDecoder::HasVideo() const { return m_state != nullptr && m_state->video != nullptr; }
bool MovieDecoder::HasAudio() const { return m_state != nullptr && m_state->audio != nullptr; }

int32_t MovieDecoder::GetWidth() const { return HasVideo() ? m_state->video->width : 0; }
int32_t MovieDecoder::GetHeight() const { return HasVideo() ? m_state->video->height : 0; }

double MovieDecoder::GetDuration() const {
  // FFmpeg counts the duration in AV_TIME_BASE units, a million to the second, so 2500000 gives
  // 2.5. An unknown duration is negative and comes out as 0.
  if (m_state == nullptr || m_state->format == nullptr || m_state->format->duration <= 0) return 0.0;
  return static_cast<double>(m_state->format->duration) / AV_TIME_BASE;
}

// Sound still waiting in the buffer is not considered, so TakeAudio can still return samples after
// this becomes true. A decoder with nothing open also counts as finished.
bool MovieDecoder::IsFinished() const {
  return m_state == nullptr || HasFailed() ||
         (m_state->inputEnded && m_state->videoDrained && m_state->audioDrained && m_state->pictures.empty());
}

double MovieDecoder::GetAudioDecodedSeconds() const {
  return m_state != nullptr ? static_cast<double>(m_state->soundFrames) / m_audioFormat.sampleRate : 0.0;
}

// Takes one step and returns true while there may be more to do, even if the step yielded no
// picture or sound; callers therefore loop and test their own condition. At the end of the file
// one call notes the end, the next drains the decoders, and the one after that returns false.
bool MovieDecoder::Pump() {
  if (m_state == nullptr || HasFailed() || m_state->format == nullptr) return false;
  State& s = *m_state;
  if (s.inputEnded) {
    if (s.videoDrained && s.audioDrained) return false;
    // Drain: the decoders give up the frames they still hold.
    if (!s.videoDrained) {
      // A null packet tells the decoder that no more input follows, which makes it release the
      // frames it was holding back for reordering.
      avcodec_send_packet(s.video, nullptr);
      ReceiveVideo();
      s.videoDrained = true;
    }
    if (!s.audioDrained) {
      avcodec_send_packet(s.audio, nullptr);
      ReceiveAudio();
      s.audioDrained = true;
    }
    return true;
  }
  const int read = av_read_frame(s.format, s.packet);
  if (read == AVERROR_EOF) {
    s.inputEnded = true;
    return true;
  }
  if (read < 0) {
    Fail("read error (" + AvError(read) + ")");
    return false;
  }
  // Stays null for packets of other streams, such as subtitles, which are read and dropped.
  AVCodecContext* decoder = nullptr;
  if (s.packet->stream_index == s.videoStream) {
    decoder = s.video;
  } else if (s.packet->stream_index == s.audioStream) {
    decoder = s.audio;
  }
  if (decoder != nullptr) {
    const int sent = avcodec_send_packet(decoder, s.packet);
    if (sent < 0 && sent != AVERROR(EAGAIN)) {
      if (++s.badPacketsInRow >= kMaxBadPacketsInRow) Fail("damaged (" + AvError(sent) + ")");
    } else {
      s.badPacketsInRow = 0;
    }
    if (decoder == s.video) {
      ReceiveVideo();
    } else {
      ReceiveAudio();
    }
  }
  // The packet object is reused for each read, so its data has to be released before the next one.
  av_packet_unref(s.packet);
  return !HasFailed();
}

void MovieDecoder::ReceiveVideo() {
  State& s = *m_state;
  while (!HasFailed()) {
    // One packet may yield no frame, one or several, so frames are taken until the decoder asks
    // for more input or reports its end.
    const int received = avcodec_receive_frame(s.video, s.frame);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
    if (received < 0) {
      if (++s.badPacketsInRow >= kMaxBadPacketsInRow) Fail("damaged picture (" + AvError(received) + ")");
      return;
    }
    // The size is checked again for each picture because it can change within a stream, whatever
    // the header said at the open.
    if (s.frame->width <= 0 || s.frame->height <= 0 || s.frame->width > kMaxMovieSide ||
        s.frame->height > kMaxMovieSide) {
      Fail("picture size " + std::to_string(s.frame->width) + " x " + std::to_string(s.frame->height) +
           " is not supported");
      av_frame_unref(s.frame);
      return;
    }
    // The clone refers to the same pixel data without copying it, and keeps that data alive once
    // s.frame is released for the next picture.
    AVFrame* picture = av_frame_clone(s.frame);
    av_frame_unref(s.frame);
    if (picture == nullptr) {
      Fail("out of memory");
      return;
    }
    s.pictures.push_back(picture);
  }
}

void MovieDecoder::ReceiveAudio() {
  State& s = *m_state;
  while (!HasFailed()) {
    const int received = avcodec_receive_frame(s.audio, s.frame);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
    if (received < 0) {
      if (++s.badPacketsInRow >= kMaxBadPacketsInRow) Fail("damaged sound (" + AvError(received) + ")");
      return;
    }
    AVFrame* frame = s.frame;
    // The resampler fits just one input rate, format and channel layout, so it is made on the
    // first frame and again whenever one of them changes mid-stream.
    const bool changed = s.resampler == nullptr || frame->sample_rate != s.resamplerInRate ||
                         frame->format != s.resamplerInFormat ||
                         av_channel_layout_compare(&frame->ch_layout, &s.resamplerInLayout) != 0;
    if (changed) {
      swr_free(&s.resampler);
      av_channel_layout_uninit(&s.resamplerInLayout);
      AVChannelLayout outLayout;
      av_channel_layout_default(&outLayout, m_audioFormat.channels);
      const int made = swr_alloc_set_opts2(&s.resampler, &outLayout, AV_SAMPLE_FMT_S16, m_audioFormat.sampleRate,
                                           &frame->ch_layout, static_cast<AVSampleFormat>(frame->format),
                                           frame->sample_rate, 0, nullptr);
      av_channel_layout_uninit(&outLayout);
      if (made < 0 || frame->sample_rate <= 0 || swr_init(s.resampler) < 0) {
        swr_free(&s.resampler);
        av_frame_unref(frame);
        Fail("sound format cannot be converted");
        return;
      }
      av_channel_layout_copy(&s.resamplerInLayout, &frame->ch_layout);
      s.resamplerInRate = frame->sample_rate;
      s.resamplerInFormat = frame->format;
    }
    // This is an upper bound, since the resampler may hold samples back or release earlier ones.
    // The buffer grows by the bound and is then cut to what was made: in stereo, 100 values in
    // use, a bound of 2100 and 2048 frames made give 4300 values, then 4196.
    const int capacity = swr_get_out_samples(s.resampler, frame->nb_samples);
    if (capacity < 0 || capacity > kMaxResampledFrames) {
      av_frame_unref(frame);
      Fail("sound frame too long");
      return;
    }
    const size_t channels = static_cast<size_t>(m_audioFormat.channels);
    const size_t used = s.sound.size();
    s.sound.resize(used + static_cast<size_t>(capacity) * channels);
    uint8_t* out = reinterpret_cast<uint8_t*>(s.sound.data() + used);
    const int converted = swr_convert(s.resampler, &out, capacity, const_cast<const uint8_t**>(frame->extended_data),
                                      frame->nb_samples);
    av_frame_unref(frame);
    if (converted < 0) {
      // Drops the space added above, so the buffer holds nothing but converted sound.
      s.sound.resize(used);
      Fail("sound cannot be converted");
      return;
    }
    s.sound.resize(used + static_cast<size_t>(converted) * channels);
    s.soundFrames += static_cast<uint64_t>(converted);
  }
}

// The queue must not be empty; NextVideoFrame sees to that. The picture leaves the queue first, so
// this method has to free it on both the failing and the normal path.
bool MovieDecoder::Convert(MovieFrame* out) {
  State& s = *m_state;
  AVFrame* picture = s.pictures.front();
  s.pictures.pop_front();
  const int width = picture->width;
  const int height = picture->height;
  // The scaler is reused while size and format stay the same and replaced when they change. Both
  // sizes are equal, so only the pixel format is converted.
  s.scaler = sws_getCachedContext(s.scaler, width, height, static_cast<AVPixelFormat>(picture->format), width, height,
                                  AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (s.scaler == nullptr) {
    av_frame_free(&picture);
    Fail("picture format cannot be converted");
    return false;
  }
  out->width = width;
  out->height = height;
  // Rows are packed without padding, four bytes to a pixel: 640 x 480 takes 1228800 bytes with a
  // stride of 2560.
  out->rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u);
  uint8_t* planes[4] = {out->rgba.data(), nullptr, nullptr, nullptr};
  int strides[4] = {width * 4, 0, 0, 0};
  sws_scale(s.scaler, picture->data, picture->linesize, 0, height, planes, strides);
  // A picture without a time follows the one before it.
  const int64_t stamp = picture->best_effort_timestamp;
  // At 25 pictures a second, an unstamped picture after one at 1.00 s gets 1.04 s. A picture
  // stamped before the stream's start is moved to 0.
  double time = stamp != AV_NOPTS_VALUE ? ToSeconds(stamp, s.videoBase) - s.videoStart : s.nextPictureTime;
  if (time < 0.0) time = 0.0;
  out->time = time;
  out->duration = s.frameDuration;
  s.nextPictureTime = time + s.frameDuration;
  av_frame_free(&picture);
  return true;
}

bool MovieDecoder::NextVideoFrame(MovieFrame* frame) {
  if (!HasVideo() || HasFailed()) return false;
  // Several packets may be needed before a picture comes out. Sound met on the way is decoded into
  // the buffer and waits for TakeAudio.
  while (m_state->pictures.empty()) {
    if (!Pump()) return false;
  }
  return Convert(frame);
}

void MovieDecoder::DecodeAudioUntil(double seconds) {
  if (!HasAudio()) return;
  // The queue limit bounds memory when sound lies far behind the pictures in the file. Once 32
  // pictures wait, this returns early, and further calls do nothing until NextVideoFrame takes
  // some.
  while (GetAudioDecodedSeconds() < seconds && m_state->pictures.size() < kMaxQueuedPictures) {
    if (!Pump()) return;
  }
}

// Appends to the caller's samples and returns frames, not values: 4196 values in stereo are 2098
// frames.
size_t MovieDecoder::TakeAudio(std::vector<int16_t>* samples) {
  if (m_state == nullptr || m_state->sound.empty()) return 0;
  const size_t frames = m_state->sound.size() / static_cast<size_t>(m_audioFormat.channels);
  samples->insert(samples->end(), m_state->sound.begin(), m_state->sound.end());
  m_state->sound.clear();
  return frames;
}

}  // namespace kovo::ios
