// The raw PCM decoder's debug description: its members, which the field mask picks, in a fixed order.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "libs/wux1.1/src/wux_decoder_raw.h"
#include "libs/wux1.1/src/wux_json_writer.h"
#include "libs/wux1.1/src/wux_stream.h"
#include "libs/wux1.1/src/wux_stream_memorybuffer.h"

namespace wux {
namespace {

TEST(WuxRawDecoder, DebugDescriptionFollowsTheMask) {
  struct Case {
    const char* why;
    uint64_t flags;
    const char* expected;
  };
  const Case cases[] = {
      {"no field: the type alone", 0, R"({"type":"RAW"})"},
      {"every field, in order", kDebugCompression | kDebugChannel | kDebugSampleRate | kDebugSampleCount | kDebugBitsPerSample,
       R"({"type":"RAW","compression":"none","channel":2,"sample_rate":22050,"sample_count":6,"bit_per_sample":16})"},
      {"channel and frames only", kDebugChannel | kDebugSampleCount, R"({"type":"RAW","channel":2,"sample_count":6})"},
      {"bits that are not fields", ~(kDebugCompression | kDebugChannel | kDebugSampleRate | kDebugSampleCount |
                                     kDebugBitsPerSample),
       R"({"type":"RAW"})"},
  };
  const std::string bytes(24, '\0');
  MemoryBufferDescriptor descriptor{bytes.data(), static_cast<int32_t>(bytes.size()), false, false};
  StreamMemoryBuffer stream(descriptor);
  const AudioFormat format{2, 22050, 16, 6};
  DecoderRawFactory decoder(&format);
  StreamCursorInterface* source = stream.CreateNewCursor();
  DecoderCursorInterface* cursor = decoder.CreateNewCursor(source);
  ASSERT_NE(cursor, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::ostringstream text;
    JsonWriter writer(text);
    EXPECT_EQ(cursor->GetDebugInfo(writer, c.flags), 0);
    EXPECT_EQ(text.str(), c.expected);
    EXPECT_EQ(writer.Depth(), 0);
  }
  decoder.DestroyCursor(cursor);
  stream.DestroyCursor(source);
}

// Inside a caller's array the description is one more element after a comma.
TEST(WuxRawDecoder, DebugDescriptionNestsInAnArray) {
  const std::string bytes(4, '\0');
  MemoryBufferDescriptor descriptor{bytes.data(), 4, false, false};
  StreamMemoryBuffer stream(descriptor);
  DecoderRawFactory decoder(nullptr);  // an unusable cursor still describes itself
  StreamCursorInterface* source = stream.CreateNewCursor();
  DecoderCursorInterface* cursor = decoder.CreateNewCursor(source);
  std::ostringstream text;
  JsonWriter writer(text);
  writer.BeginArray();
  writer.BeginObject();
  writer.End();
  cursor->GetDebugInfo(writer, kDebugChannel | kDebugCompression);
  writer.End();
  EXPECT_EQ(text.str(), R"([{},{"type":"RAW","compression":"none","channel":0}])");
  decoder.DestroyCursor(cursor);
  stream.DestroyCursor(source);
}

}  // namespace
}  // namespace wux

namespace wux {
namespace {

// A stream that is not a whole number of frames gives whole frames only, both by copy and in
// place: a voice reads whole frames and would read past the last partial one.
TEST(WuxRawDecoder, DeliversWholeFramesOnly) {
  const std::string bytes(11, '\x01');  // two stereo 16-bit frames and three bytes
  MemoryBufferDescriptor descriptor{bytes.data(), static_cast<int32_t>(bytes.size()), false, false};
  StreamMemoryBuffer stream(descriptor);
  const AudioFormat format{2, 22050, 16, 2};
  DecoderRawFactory decoder(&format);
  StreamCursorInterface* source = stream.CreateNewCursor();
  DecoderCursorInterface* cursor = decoder.CreateNewCursor(source);
  ASSERT_NE(cursor, nullptr);
  char out[16] = {};
  EXPECT_EQ(cursor->Decode(out, 6), 4) << "a request rounds down to whole frames";
  EXPECT_EQ(cursor->Decode(out, 16), 4) << "the partial frame at the end is dropped";
  ASSERT_EQ(cursor->Seek(0), 0);
  void* in = out;
  EXPECT_EQ(cursor->DecodeRef(&in, 16), 8) << "in place as well";
  decoder.DestroyCursor(cursor);
  stream.DestroyCursor(source);
}

}  // namespace
}  // namespace wux

namespace wux {
namespace {

// Seeking to the frame count is to the end: allowed, and nothing follows; one frame further is refused.
TEST(WuxRawDecoder, SeeksUpToTheEndAndNotPastIt) {
  const std::string bytes(8, '\x01');  // two stereo 16-bit frames
  MemoryBufferDescriptor descriptor{bytes.data(), static_cast<int32_t>(bytes.size()), false, false};
  StreamMemoryBuffer stream(descriptor);
  const AudioFormat format{2, 22050, 16, 2};
  DecoderRawFactory decoder(&format);
  StreamCursorInterface* source = stream.CreateNewCursor();
  DecoderCursorInterface* cursor = decoder.CreateNewCursor(source);
  ASSERT_NE(cursor, nullptr);
  char out[8] = {};
  EXPECT_EQ(cursor->Seek(2), 0) << "the frame count itself";
  EXPECT_EQ(cursor->Decode(out, 8), 0);
  EXPECT_EQ(cursor->Seek(3), -1);
  EXPECT_EQ(cursor->Seek(-1), -1);
  EXPECT_EQ(cursor->Seek(1), 0);
  EXPECT_EQ(cursor->Decode(out, 8), 4) << "the last frame";
  decoder.DestroyCursor(cursor);
  stream.DestroyCursor(source);
}

// A looping stream shorter than one frame gives nothing and returns, where each pass added no
// frame and the loop went on for ever; a looping stream of whole frames fills the request.
TEST(WuxRawDecoder, ALoopShorterThanAFrameEnds) {
  struct Case {
    const char* why;
    int32_t size;
    int32_t expected;
  } cases[] = {{"three bytes of a four-byte frame", 3, 0}, {"one frame, repeated", 4, 64}, {"a frame and a half", 6, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string bytes(static_cast<size_t>(c.size), '\x01');
    MemoryBufferDescriptor descriptor{bytes.data(), c.size, false, false};
    StreamMemoryBuffer stream(descriptor);
    const AudioFormat format{2, 22050, 16, 16};
    DecoderRawFactory decoder(&format);
    StreamCursorInterface* source = stream.CreateNewCursor();
    DecoderCursorInterface* cursor = decoder.CreateNewCursor(source);
    ASSERT_NE(cursor, nullptr);
    cursor->SetLoop(true);
    char out[64];
    EXPECT_EQ(cursor->Decode(out, sizeof out), c.expected);
    decoder.DestroyCursor(cursor);
    stream.DestroyCursor(source);
  }
}

}  // namespace
}  // namespace wux
