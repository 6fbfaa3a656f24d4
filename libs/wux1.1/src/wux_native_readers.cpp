// The segment readers of interactive music, one per payload format. All layers read the cursor's
// one stream, so every read first positions the stream where its layer needs it.

#include <algorithm>
#include <cstring>
#include <map>

#include "libs/wux1.1/src/wux_decoder_mpc8.h"
#include "libs/wux1.1/src/wux_decoder_mswav.h"
#include "libs/wux1.1/src/wux_native_music.h"
#include "libs/wux1.1/src/wux_stream.h"
#include "libs/wux1.1/src/wux_stream_native_segment.h"

namespace wux {
namespace {

// 16-bit PCM, read straight from the stream into the output.
class WuxNativeSubDecoderPCM final : public WuxNativeSubDecoder {
 public:
  using WuxNativeSubDecoder::WuxNativeSubDecoder;

 protected:
  int32_t ReadFrames(NativeSegmentLayer& layer, int16_t* out, int32_t frames) override {
    const NativeSegmentInfo& segment = tables_.segments[layer.segment];
    const int64_t left = segment.size - layer.bytePosition;
    const int64_t want = std::min<int64_t>(int64_t{frames} * blockAlign_, left) / blockAlign_ * blockAlign_;
    if (want <= 0 || !SeekStream(SegmentStart(layer.segment) + layer.bytePosition)) return 0;
    const int32_t got = std::max(0, stream_->Read(out, static_cast<int32_t>(want)));
    const int32_t whole = got / blockAlign_;
    layer.bytePosition += int64_t{whole} * blockAlign_;
    return whole;
  }

  void Resync(NativeSegmentLayer& layer) override { layer.bytePosition = int64_t{layer.position} * blockAlign_; }
};

// IMA and Microsoft ADPCM: each layer decodes whole blocks into one of three buffer slots, so a
// layer that moves from current to outgoing keeps its buffered frames.
class WuxNativeSubDecoderADPCM final : public WuxNativeSubDecoder {
 public:
  WuxNativeSubDecoderADPCM(StreamCursorInterface* stream, const NativeTables& tables, NativePlaylistsManager* playlists)
      : WuxNativeSubDecoder(stream, tables, playlists), ima_(tables.format.tag == kNativeImaAdpcm) {
    framesPerBlock_ = ima_ ? ImaFramesPerBlock(blockAlign_, channels_) : tables.msExtension.framesPerBlock;
    block_.assign(blockAlign_, 0);
    for (Slot& slot : slots_) slot.frames.assign(static_cast<size_t>(framesPerBlock_) * channels_, 0);
  }

 protected:
  bool UsesSlots() const override { return true; }

  void EmptySlot(int32_t index) override {
    slots_[index].held = 0;
    slots_[index].readIndex = 0;
  }

  int32_t ReadFrames(NativeSegmentLayer& layer, int16_t* out, int32_t frames) override {
    if (layer.slot < 0) layer.slot = AllocateSlot();
    if (layer.slot < 0) return 0;
    Slot& slot = slots_[layer.slot];
    if (slot.readIndex >= slot.held) {
      slot.held = ReadBlock(layer, slot);
      slot.readIndex = 0;
      if (slot.held == 0) return 0;
    }
    const int32_t take = std::min(frames, slot.held - slot.readIndex);
    std::memcpy(out, slot.frames.data() + int64_t{slot.readIndex} * channels_,
                static_cast<size_t>(take) * channels_ * 2);
    slot.readIndex += take;
    return take;
  }

  void Resync(NativeSegmentLayer& layer) override {
    if (layer.slot < 0) layer.slot = AllocateSlot();
    if (layer.slot < 0 || layer.segment < 0) return;
    Slot& slot = slots_[layer.slot];
    const int64_t block = layer.position / framesPerBlock_;
    layer.bytePosition = block * blockAlign_;
    slot.held = ReadBlock(layer, slot);
    slot.readIndex = static_cast<int32_t>(std::min<int64_t>(layer.position - block * framesPerBlock_, slot.held));
  }

 private:
  struct Slot {
    std::vector<int16_t> frames;
    int32_t held = 0;
    int32_t readIndex = 0;
  };

  // Decodes the block at the layer's byte position; its frames, cut at the segment's frame count.
  int32_t ReadBlock(NativeSegmentLayer& layer, Slot& slot) {
    const NativeSegmentInfo& segment = tables_.segments[layer.segment];
    const int64_t firstFrame = layer.bytePosition / blockAlign_ * framesPerBlock_;
    const int64_t n = std::min<int64_t>(blockAlign_, segment.size - layer.bytePosition);
    if (n <= 0 || !SeekStream(SegmentStart(layer.segment) + layer.bytePosition)) return 0;
    const int32_t got = stream_->Read(block_.data(), static_cast<int32_t>(n));
    if (got <= 0) return 0;
    layer.bytePosition += got;
    const NativeMsExtension& ms = tables_.msExtension;
    const int32_t decoded = ima_ ? DecodeImaBlock(block_.data(), got, channels_, slot.frames.data())
                                 : DecodeMsAdpcmBlock(block_.data(), got, channels_, ms.coef1, ms.coef2, ms.count,
                                                      slot.frames.data());
    return static_cast<int32_t>(std::clamp<int64_t>(segment.frames - firstFrame, 0, decoded));
  }

  bool ima_;
  int32_t framesPerBlock_ = 1;
  std::vector<uint8_t> block_;
  Slot slots_[3];
};

// Musepack: one decoder per layer role over a window of the cursor's stream. A read decodes the
// whole amount asked for, so a segment can run past its end frame by up to the rest of a request.
class WuxNativeSubDecoderMPC final : public WuxNativeSubDecoder {
 public:
  WuxNativeSubDecoderMPC(StreamCursorInterface* stream, const NativeTables& tables, NativePlaylistsManager* playlists)
      : WuxNativeSubDecoder(stream, tables, playlists), factory_(-1) {}

  ~WuxNativeSubDecoderMPC() override {
    for (auto& [role, record] : decoders_) Destroy(record);
  }

 protected:
  bool ReadsStopAtEnd() const override { return false; }

  int32_t ReadFrames(NativeSegmentLayer& layer, int16_t* out, int32_t frames) override {
    if (layer.needsDecoder && !Build(layer)) {
      state_.playing = false;
      return 0;
    }
    auto found = decoders_.find(layer.role);
    if (found == decoders_.end()) return 0;
    Record& record = found->second;
    if (record.position != layer.position) {
      if (record.cursor->Seek(layer.position) != 0) return 0;
      record.position = layer.position;
    }
    const int32_t got = record.cursor->Decode(out, frames * channels_ * 2) / (channels_ * 2);
    record.position += got;
    return got;
  }

  void Resync(NativeSegmentLayer&) override {}

 private:
  struct Record {
    StreamNativeSegment* segmentStream = nullptr;
    StreamCursorInterface* segmentCursor = nullptr;
    DecoderCursorInterface* cursor = nullptr;
    int64_t position = -1;
  };

  // A decoder for the layer's segment under its role, replacing the one there; false when the
  // segment does not open as a stream of the file's channel count.
  bool Build(NativeSegmentLayer& layer) {
    layer.needsDecoder = false;
    const NativeSegmentInfo& segment = tables_.segments[layer.segment];
    Record record;
    record.segmentStream = new StreamNativeSegment({stream_, static_cast<int32_t>(SegmentStart(layer.segment)), segment.size});
    record.segmentCursor = record.segmentStream->CreateNewCursor();
    if (record.segmentCursor) record.cursor = factory_.CreateNewCursor(record.segmentCursor);
    if (!record.cursor || record.cursor->GetChannels() != channels_) {
      Destroy(record);
      return false;
    }
    auto found = decoders_.find(layer.role);
    if (found != decoders_.end()) Destroy(found->second);
    decoders_[layer.role] = record;
    return true;
  }

  void Destroy(Record& record) {
    if (record.cursor) factory_.DestroyCursor(record.cursor);
    if (record.segmentCursor) record.segmentStream->DestroyCursor(record.segmentCursor);
    delete record.segmentStream;
    record = Record{};
  }

  DecoderMPC8Factory factory_;
  std::map<int32_t, Record> decoders_;
};

}  // namespace

std::unique_ptr<WuxNativeSubDecoder> WuxNativeSubDecoder::Create(StreamCursorInterface* stream,
                                                                 const NativeTables& tables,
                                                                 NativePlaylistsManager* playlists) {
  switch (tables.format.tag) {
    case kNativePcm:
      return std::unique_ptr<WuxNativeSubDecoder>(new WuxNativeSubDecoderPCM(stream, tables, playlists));
    case kNativeMsAdpcm:
    case kNativeImaAdpcm:
      return std::unique_ptr<WuxNativeSubDecoder>(new WuxNativeSubDecoderADPCM(stream, tables, playlists));
    case kNativeMusepack:
      return std::unique_ptr<WuxNativeSubDecoder>(new WuxNativeSubDecoderMPC(stream, tables, playlists));
    default:
      return nullptr;
  }
}

}  // namespace wux
