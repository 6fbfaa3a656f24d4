/*
 * Turns a package's chunks into one VSConfiguration. Parser::Run walks the description chunk by
 * chunk; the directory chunk selects a configuration by name and moves the walk straight to it,
 * and the configuration's records then become sounds, layers and voices. Records refer to one
 * another by id, so segments must be met before the configuration that uses them, sounds before
 * their voices, and layers before RPM voices. A structural error abandons the whole parse, while a
 * record that is well formed but unusable is skipped and the walk goes on.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "libs/wux1.1/Plugins/VehicleSounds/vehicle_sounds.h"
#include "libs/wux1.1/Plugins/VehicleSounds/vs_configuration.h"

namespace wux::vs {

namespace {

constexpr int32_t kChunkCfgs = ChunkId("Cfgs");
constexpr int32_t kChunkSegm = ChunkId("Segm");
constexpr int32_t kChunkConf = ChunkId("Conf");
constexpr int32_t kChunkCfgx = ChunkId("Cfgx");
// 40 bytes: id, 32-byte name and offset.
constexpr int32_t kDirectoryEntryBytes = 4 + kNameSize + 4;
// Seven 32-bit words, read in the order of the fields of VSAudioSegment.
constexpr int32_t kSegmentEntryBytes = 28;
constexpr int32_t kMaxSampleRate = 192000;
// Lengths are counted in samples of the output rate, at most kMaxSampleRate, in 32 bits: a segment
// or a start sound longer than this many seconds cannot be represented.
constexpr double kMaxSeconds = static_cast<double>(INT32_MAX) / kMaxSampleRate;
constexpr double kTwoPi = 6.283185307179586;

// Smallest encodings, for checking counts against the bytes left.
constexpr int64_t kMinSoundRecord = 4;
constexpr int64_t kSoundVoiceRecord = kNameSize + 12;
constexpr int64_t kMinLayerRecord = 4 + kNameSize + 8;
constexpr int64_t kMinEnvelopeRecord = 4 + kNameSize + 12;
constexpr int64_t kPointRecord = 12;
constexpr int64_t kMinProperty = 4;

// Whole numbers stored as floats: 2.95 and 3.0 both give 3.
int32_t WholeFloat(float value) {
  // Adds 0.1 and truncates, so 2.8 still gives 2. The clamp is done in double, where both int32
  // bounds are exact, and keeps the cast defined for huge values.
  return static_cast<int32_t>(std::clamp(static_cast<double>(value) + 0.1, -2147483648.0, 2147483647.0));
}

// Holds the state of a single walk over one package. It binds to the configuration's reader on
// construction, so that reader must already exist and be valid.
class Parser {
 public:
  Parser(VSConfiguration& out, const char* configuration, const BufferOptions* options, const VSTiming& timing,
         uint32_t seed)
      : out_(out), reader_(*out.reader), configuration_(configuration), timing_(timing), seed_(seed) {
    if (options) {
      ringCount_ = options->ringBufferCount;
      ringSize_ = options->ringBufferSize;
    }
  }

  bool Run();

 private:
  // Returns false so that callers can log and leave in one statement.
  bool Fail(const char* what) {
    std::fprintf(stderr, "VehicleSounds: %s: %s\n", reader_.GetName().c_str(), what);
    return false;
  }
  // Reads a record count and refuses one that could not fit even if every record had its smallest
  // size. With 100 bytes left and 44-byte layers at most 2 are accepted, so a corrupt count cannot
  // drive a long loop. Zero and negative counts pass, and the loops that follow then do nothing.
  bool Count(int32_t* count, int64_t minimumRecord) {
    if (!reader_.ReadInt(count)) return false;
    if (*count > 0 && *count > reader_.BytesLeft() / minimumRecord) return Fail("a count exceeds the bytes left");
    return true;
  }
  bool Directory(int64_t chunkStart);
  bool Segments(int64_t chunkEnd);
  bool Configuration();
  bool Sound();
  bool SoundVoice();
  bool Layer();
  bool Envelope(VSLayer& layer);
  bool RpmVoice();
  bool Extra(int64_t chunkEnd);
  const VSAudioSegment* FindSegment(int32_t id) const;
  VoiceDescription Description(const std::string& name, const VSAudioSegment& segment, bool loop, int32_t kind) const;

  VSConfiguration& out_;
  VSPackageReader& reader_;
  std::string configuration_;
  VSTiming timing_;
  uint32_t seed_;
  int32_t ringCount_ = 0;
  int32_t ringSize_ = 0;
  int32_t selectedId_ = -1;
  // Stays -1 until a directory entry matches the requested name; Configuration and Extra test it
  // for that.
  int64_t selectedOffset_ = -1;
  bool parsedConfiguration_ = false;
};

// The cursor starts at 0, so the file header is itself walked as a chunk: its id matches none of
// the known ones and it is passed over by the size in its second word. The loop ends normally when
// fewer than eight bytes remain. Each pass moves forward, by at least the eight header bytes or by
// a jump that Directory has checked to point past its own start, so the walk terminates.
bool Parser::Run() {
  int32_t id = 0;
  int32_t size = 0;
  while (reader_.ReadChunkHeader(&id, &size)) {
    const int64_t chunkStart = reader_.GetPosition() - 8;
    const int64_t payload = reader_.GetPosition();
    const int64_t chunkEnd = payload + static_cast<int64_t>(size);
    if (size < 0 || chunkEnd > reader_.GetDescriptionLength()) return Fail("a chunk leaves the description");
    // Confines the handlers to their chunk: a record that runs over the chunk's end fails instead
    // of reading its neighbour.
    reader_.SetLimit(chunkEnd);
    bool ok = true;
    bool jumped = false;
    if (id == kChunkCfgs) {
      const int64_t before = selectedOffset_;
      ok = Directory(chunkStart);
      // Only a newly selected offset causes a jump. A directory without the name, or one that
      // repeats the same offset, lets the walk continue behind it.
      jumped = ok && selectedOffset_ != before;
    } else if (id == kChunkConf) {
      ok = Configuration();
    } else if (id == kChunkSegm) {
      ok = Segments(chunkEnd);
    } else if (id == kChunkCfgx) {
      ok = Extra(chunkEnd);
    }
    reader_.ClearLimit();
    if (!ok) return false;
    // Every chunk continues at its declared end, except the directory's jump to a configuration.
    if (jumped) {
      // Chunks between the directory and the configuration are passed over, so a segment table
      // lying there is not read.
      reader_.SetPosition(selectedOffset_);
    } else {
      reader_.SetPosition(chunkEnd);
    }
  }
  if (!parsedConfiguration_) return Fail(("no configuration " + configuration_).c_str());
  // Done after the walk because turbo sounds are stored ahead of the layers whose envelopes they
  // need.
  GetTurboDumpEnvelopes(out_.sounds, out_.layers);
  return true;
}

// Looks for the requested name and stops at its first match. A missing name is no error here; Run
// reports it at the end if no configuration was parsed.
bool Parser::Directory(int64_t chunkStart) {
  int32_t count = 0;
  if (!Count(&count, kDirectoryEntryBytes)) return false;
  for (int32_t i = 0; i < count; ++i) {
    int32_t id = 0;
    std::string name;
    int32_t offset = 0;
    if (!reader_.ReadInt(&id) || !reader_.ReadName(&name) || !reader_.ReadInt(&offset)) return Fail("cut directory");
    if (name != configuration_) continue;
    // The configuration's chunk must lie ahead of the directory and be a 'Conf'.
    const int64_t length = reader_.GetDescriptionLength();
    // The eight bytes leave room for the target's chunk header. The sum is formed in 64 bits, so
    // an offset near the int32 maximum cannot wrap.
    if (offset <= chunkStart || static_cast<int64_t>(offset) + 8 > length) return Fail("a directory offset does not point forward");
    const int64_t here = reader_.GetPosition();
    // The target lies outside this chunk, so the limit must be lifted to peek at its id. Run
    // clears the limit anyway once this returns.
    reader_.ClearLimit();
    reader_.SetPosition(offset);
    int32_t target = 0;
    const bool isConf = reader_.ReadInt(&target) && target == kChunkConf;
    reader_.SetPosition(here);
    if (!isConf) return Fail("a directory offset does not point to a configuration");
    selectedId_ = id;
    selectedOffset_ = offset;
    return true;
  }
  return true;
}

// The table has no count; its length follows from the chunk size. A payload of 60 bytes holds two
// 28-byte entries, and the four bytes left over are ignored.
bool Parser::Segments(int64_t chunkEnd) {
  const int64_t entries = (chunkEnd - reader_.GetPosition()) / kSegmentEntryBytes;
  // Segment offsets are relative to the end of the description. In a file of 10000 bytes with a
  // 400-byte description the area holds 9600, so offset 9000 with size 600 fits and size 601 does
  // not.
  const int64_t dataArea = reader_.GetFileSize() - reader_.GetDescriptionLength();
  for (int64_t i = 0; i < entries; ++i) {
    VSAudioSegment s;
    if (!reader_.ReadInt(&s.id) || !reader_.ReadInt(&s.codec) || !reader_.ReadInt(&s.sampleRate) ||
        !reader_.ReadInt(&s.dataOffset) || !reader_.ReadInt(&s.dataSize) || !reader_.ReadInt(&s.sampleCount) ||
        !reader_.ReadInt(&s.mode)) {
      return Fail("cut segment table");
    }
    s.mode = 0;  // every segment starts streamed
    const bool inside = s.dataOffset >= 0 && s.dataSize >= 0 &&
                        static_cast<int64_t>(s.dataOffset) + s.dataSize <= dataArea;
    if (!inside || s.sampleRate < 1 || s.sampleRate > kMaxSampleRate || s.sampleCount < 0) {
      std::fprintf(stderr, "VehicleSounds: %s: segment %d refused (outside the audio data or rate %d)\n",
                   reader_.GetName().c_str(), s.id, s.sampleRate);
      // A refused segment does not fail the package. Its id is simply not found later, and voices
      // that name it are left out.
      continue;
    }
    // kMaxSeconds is about 11184.8, so 100000000 frames at 8000 Hz, which is 12500 seconds, are
    // refused.
    if (static_cast<double>(s.sampleCount) / s.sampleRate > kMaxSeconds) {
      std::fprintf(stderr, "VehicleSounds: %s: segment %d refused (%d frames at %d Hz is too long)\n",
                   reader_.GetName().c_str(), s.id, s.sampleCount, s.sampleRate);
      continue;
    }
    out_.segments.push_back(s);
  }
  return true;
}

// Searches from the back, so the last of several entries with the same id wins. The pointer refers
// into the segments vector and must not be kept across a later push_back.
const VSAudioSegment* Parser::FindSegment(int32_t id) const {
  for (auto s = out_.segments.rbegin(); s != out_.segments.rend(); ++s) {
    if (s->id == id) return &*s;
  }
  return nullptr;
}

// Fills what event voices and RPM voices have in common; RpmVoice adds its window, fade and pitch
// fields afterwards.
VoiceDescription Parser::Description(const std::string& name, const VSAudioSegment& segment, bool loop,
                                     int32_t kind) const {
  VoiceDescription d;
  d.name = name;
  d.segment = segment;
  d.loop = loop;
  d.ownerKind = kind;
  d.reader = out_.reader.get();
  d.ringBufferCount = ringCount_;
  d.ringBufferSize = ringSize_;
  d.timing = timing_;
  return d;
}

// Parses the selected 'Conf' chunk in its fixed order: settings, sounds, sound voices, layers, RPM
// voices. The order matters because each voice looks up its owner among the objects already
// created.
bool Parser::Configuration() {
  if (selectedOffset_ < 0) return Fail(("configuration " + configuration_ + " is not listed").c_str());
  int32_t id = 0;
  if (!reader_.ReadInt(&id)) return Fail("cut configuration");
  // The directory's jump lands on the chosen chunk, so a different id before ours is parsed means
  // that directory and chunk disagree. Later configurations of other ids are harmless.
  if (id != selectedId_) {
    if (!parsedConfiguration_) return Fail("another configuration comes first");
    return true;  // skipped by its size
  }
  if (parsedConfiguration_) return true;  // a second copy of ours is skipped
  out_.id = id;
  float reservedLoad = 0.0f, smoothing = 0.0f, sensitivity = 1.0f;
  if (!reader_.ReadInt(&out_.rpmMinimum) || !reader_.ReadInt(&out_.rpmMaximum) || !reader_.ReadInt(&out_.reservedRpm) ||
      !reader_.ReadInt(&out_.neutralGear) || !reader_.ReadInt(&out_.firstGear) || !reader_.ReadFloat(&reservedLoad) ||
      !reader_.ReadFloat(&smoothing) || !reader_.ReadFloat(&sensitivity)) {
    return Fail("cut configuration");
  }
  if (out_.rpmMaximum < out_.rpmMinimum) return Fail("the RPM maximum is below the minimum");
  out_.reservedLoad = std::clamp(reservedLoad, 0.0f, 1.0f);
  out_.loadSmoothing = std::clamp(smoothing, 0.0f, 1.0f);
  // The stored sensitivity is a multiplier from 1 to 10: 2.5 gives 3500 RPM per second, while 0 is
  // raised to 1 and gives 1400.
  out_.loadSensitivity = std::clamp(sensitivity, 1.0f, 10.0f) * 1400.0f;
  int32_t count = 0;
  if (!Count(&count, kMinSoundRecord)) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (!Sound()) return false;
  }
  if (!Count(&count, kSoundVoiceRecord)) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (!SoundVoice()) return false;
  }
  // A variant sound without a voice for each variant and its spare cannot draw: dropped.
  auto& sounds = out_.sounds;
  sounds.erase(std::remove_if(sounds.begin(), sounds.end(),
                              [this](const std::unique_ptr<VSEventSound>& sound) {
                                // Start sounds are kept even without a voice, as their Update then
                                // returns at once. For that reason hasStartSound below also asks
                                // for IsPlayable.
                                if (sound->GetKind() == 2 || sound->IsPlayable()) return false;
                                std::fprintf(stderr, "VehicleSounds: %s: sound %s has too few voices, dropped\n",
                                             reader_.GetName().c_str(), sound->GetName().c_str());
                                return true;
                              }),
               sounds.end());
  out_.hasTurboDump = false;
  out_.hasStartSound = false;
  for (const auto& sound : sounds) {
    out_.hasTurboDump = out_.hasTurboDump || sound->GetKind() == 1;
    out_.hasStartSound = out_.hasStartSound || (sound->GetKind() == 2 && sound->IsPlayable());
  }
  if (!Count(&count, kMinLayerRecord)) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (!Layer()) return false;
  }
  // 72 bytes, the smallest record: the name and ten words of a "0.0.1" package. The two later
  // versions each add one word.
  if (!Count(&count, kNameSize + 40)) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (!RpmVoice()) return false;
  }
  // Set only after every record was read; until then Run treats the configuration as absent.
  parsedConfiguration_ = true;
  return true;
}

// Reads one sound record and creates its object, still without voices. Records that are refused or
// dropped have been read to their end first, so the next one starts at the right place.
bool Parser::Sound() {
  int32_t kind = 0;
  if (!reader_.ReadInt(&kind)) return Fail("cut sound record");
  // Such a record occupies just four bytes, which is why kMinSoundRecord is 4. The next word is
  // taken as the kind of the following record.
  if (kind < 0 || kind > 2) return true;  // only its kind word
  int32_t id = 0;
  std::string name;
  float gain = 0.0f;
  int32_t properties = 0;
  if (!reader_.ReadInt(&id) || !reader_.ReadName(&name) || !reader_.ReadFloat(&gain)) return Fail("cut sound record");
  // An engine start record's property count stands for nothing: it is read, not checked.
  if (kind == 2 ? !reader_.ReadInt(&properties) : !Count(&properties, kMinProperty)) return Fail("cut sound record");
  if (kind == 2) {
    int32_t key = 0;
    float duration = 0.0f;
    if (!reader_.ReadInt(&key) || !reader_.ReadFloat(&duration)) return Fail("cut start sound");
    if (duration < 0.0f || duration > kMaxSeconds) {
      std::fprintf(stderr, "VehicleSounds: %s: start sound %d refused (a duration of %g s)\n",
                   reader_.GetName().c_str(), id, static_cast<double>(duration));
      return true;
    }
    out_.sounds.push_back(std::make_unique<VSStartSound>(id, name, gain, duration));
    return true;
  }
  int32_t variants = 0, depth = 0, layerId = 0;
  float minimumLevel = 0.0f, minimumDrop = 0.0f;
  std::vector<float> thresholds;
  for (int32_t i = 0; i < properties; ++i) {
    int32_t key = 0;
    if (!reader_.ReadInt(&key)) return Fail("cut property list");
    // Whether a float follows depends on both kind and key: kind 0 has values for keys 1 and 2,
    // kind 1 for keys 1 and 3 to 6. Any other key is a bare word, so adding a key with a value
    // means extending this test, or the rest of the list is read out of step.
    const bool hasValue = kind == 0 ? (key == 1 || key == 2) : (key == 1 || (key >= 3 && key <= 6));
    if (!hasValue) continue;
    float value = 0.0f;
    if (!reader_.ReadFloat(&value)) return Fail("cut property list");
    if (key == 1) {
      variants = WholeFloat(value);
    } else if (kind == 0 && key == 2) {
      depth = WholeFloat(value);
    } else if (key == 3) {
      // Key 3 may repeat and collects thresholds in file order; for the other keys the last value
      // wins.
      thresholds.push_back(value);
    } else if (key == 4) {
      minimumLevel = value;
    } else if (key == 5) {
      minimumDrop = value;
    } else if (key == 6) {
      layerId = WholeFloat(value);
    }
  }
  const auto drop = [&](const char* why) {
    std::fprintf(stderr, "VehicleSounds: %s: sound %s dropped: %s\n", reader_.GetName().c_str(), name.c_str(), why);
    return true;
  };
  if (variants < 1) return drop("no variants");
  if (kind == 0) {
    out_.sounds.push_back(std::make_unique<VSGearShiftSound>(id, name, gain, variants, depth, out_.neutralGear,
                                                             out_.firstGear, seed_));
    return true;
  }
  // Compared in 64 bits because variants may be INT32_MAX, where adding 1 would overflow. Surplus
  // thresholds are cut off below.
  if (static_cast<int64_t>(thresholds.size()) < static_cast<int64_t>(variants) + 1) return drop("too few thresholds");
  thresholds.resize(static_cast<size_t>(variants) + 1);
  // VSTurboDumpSound divides by 1 - minimumLevel, so a level of 1 would divide by zero.
  if (!(minimumLevel < 1.0f)) return drop("a minimum level at or above 1");
  out_.sounds.push_back(std::make_unique<VSTurboDumpSound>(id, name, gain, variants, std::move(thresholds), minimumLevel,
                                                           minimumDrop, layerId));
  return true;
}

// Attaches a voice to the first sound with the given id. A voice whose sound was dropped, or whose
// segment is absent or empty, is ignored without failing the package. Record order decides the
// variant number, since AddSound fills the slots in sequence.
bool Parser::SoundVoice() {
  std::string name;
  int32_t soundId = 0, segmentId = 0, loop = 0;
  if (!reader_.ReadName(&name) || !reader_.ReadInt(&soundId) || !reader_.ReadInt(&segmentId) || !reader_.ReadInt(&loop)) {
    return Fail("cut sound voice record");
  }
  VSEventSound* sound = nullptr;
  for (const auto& s : out_.sounds) {
    if (s->GetId() == soundId) {
      sound = s.get();
      break;
    }
  }
  const VSAudioSegment* segment = FindSegment(segmentId);
  if (!sound || !segment || segment->dataSize == 0) return true;
  sound->AddSound(Description(name, *segment, loop != 0, sound->GetKind()));
  return true;
}

bool Parser::Layer() {
  auto layer = std::make_unique<VSLayer>();
  int32_t envelopes = 0;
  if (!reader_.ReadInt(&layer->id) || !reader_.ReadName(&layer->name) || !reader_.ReadFloat(&layer->gain) ||
      !Count(&envelopes, kMinEnvelopeRecord)) {
    return Fail("cut layer record");
  }
  for (int32_t i = 0; i < envelopes; ++i) {
    if (!Envelope(*layer)) return false;
  }
  out_.layers.push_back(std::move(layer));
  return true;
}

// Unknown inputs, targets and curves are stored as -1 instead of failing. VSLayer::Update skips an
// envelope without a known input, an unknown target affects nothing, and an unknown curve holds
// its start value.
bool Parser::Envelope(VSLayer& layer) {
  VSEnvelope envelope;
  int32_t unused = 0, points = 0;
  if (!reader_.ReadInt(&unused) || !reader_.ReadName(&envelope.name) || !reader_.ReadInt(&envelope.input) ||
      !reader_.ReadInt(&envelope.target) || !Count(&points, kPointRecord)) {
    return Fail("cut envelope record");
  }
  if (envelope.input < 0 || envelope.input >= 2) envelope.input = -1;
  if (envelope.target < 0 || envelope.target >= 2) envelope.target = -1;
  for (int32_t i = 0; i < points; ++i) {
    VSEnvelopePoint point;
    if (!reader_.ReadInt(&point.curve) || !reader_.ReadFloat(&point.x) || !reader_.ReadFloat(&point.y)) {
      return Fail("cut envelope point");
    }
    if (point.curve < 0 || point.curve >= 4) point.curve = -1;
    envelope.points.push_back(point);
  }
  if (envelope.target == kTargetPitch && !envelope.points.empty()) {
    // The rings are sized for the highest pitch the envelope reaches.
    float peak = envelope.points[0].y;
    for (const VSEnvelopePoint& point : envelope.points) peak = std::max(peak, point.y);
    // Factors multiply because VSLayer::Update multiplies the pitch envelopes: peaks of 2 and 1.5
    // give 3. RpmVoice copies the product, so a layer's envelopes must be complete before its
    // voices are created.
    layer.maxPitchFactor *= std::clamp(peak, 0.0625f, 8.0f);
  }
  layer.envelopes.push_back(std::move(envelope));
  return true;
}

// Reads the whole record, whose length depends on the package version, before judging it, so a
// voice that is dropped leaves the reader at the next record.
bool Parser::RpmVoice() {
  std::string name;
  int32_t layerId = 0, segmentId = 0;
  VoiceDescription fields;
  int32_t loop = 0, stop = 0, follows = 0;
  const int32_t version = reader_.GetVersionIndex();
  if (!reader_.ReadName(&name) || !reader_.ReadInt(&layerId) || !reader_.ReadInt(&segmentId) ||
      !reader_.ReadInt(&fields.baseRpm) || !reader_.ReadInt(&fields.windowMinimum) ||
      !reader_.ReadInt(&fields.windowMaximum) || !reader_.ReadInt(&fields.fadeInEnd) ||
      !reader_.ReadInt(&fields.fadeOutStart) || !reader_.ReadInt(&fields.fadeInCurve)) {
    return Fail("cut RPM voice record");
  }
  // Version "0.0.1" stores one curve for both fades, so the fade-out takes the fade-in's curve
  // unless a later version supplies its own.
  fields.fadeOutCurve = fields.fadeInCurve;
  if (version >= 1 && !reader_.ReadInt(&fields.fadeOutCurve)) return Fail("cut RPM voice record");
  if (!reader_.ReadInt(&loop)) return Fail("cut RPM voice record");
  if (version >= 2 && !reader_.ReadInt(&stop)) return Fail("cut RPM voice record");
  if (!reader_.ReadInt(&follows)) return Fail("cut RPM voice record");
  VSLayer* layer = nullptr;
  for (const auto& l : out_.layers) {
    if (l->id == layerId) {
      layer = l.get();
      break;
    }
  }
  const VSAudioSegment* segment = FindSegment(segmentId);
  if (!layer || !segment || segment->dataSize == 0) return true;
  if (fields.baseRpm <= 0) {
    std::fprintf(stderr, "VehicleSounds: %s: RPM voice %s has base RPM %d, dropped\n", reader_.GetName().c_str(),
                 name.c_str(), fields.baseRpm);
    return true;
  }
  VoiceDescription d = Description(name, *segment, loop != 0, kOwnerRpmVoice);
  d.baseRpm = fields.baseRpm;
  d.windowMinimum = fields.windowMinimum;
  d.windowMaximum = fields.windowMaximum;
  d.fadeInEnd = fields.fadeInEnd;
  d.fadeOutStart = fields.fadeOutStart;
  d.fadeInCurve = fields.fadeInCurve;
  d.fadeOutCurve = fields.fadeOutCurve;
  d.stopOutsideWindow = stop != 0;
  d.pitchFollowsRpm = follows != 0;
  d.maxPitchFactor = layer->maxPitchFactor;
  layer->AddSound(d);
  return true;
}

// Applies the extra settings of the selected configuration; a chunk for another id is skipped. Key
// 2 acts on layers that already exist, so it has an effect only after the 'Conf' chunk was parsed.
bool Parser::Extra(int64_t chunkEnd) {
  int32_t id = 0;
  if (!reader_.ReadInt(&id)) return Fail("cut extra settings");
  if (selectedOffset_ < 0 || id != selectedId_) {
    reader_.SetPosition(chunkEnd);
    return true;
  }
  int32_t count = 0;
  if (!Count(&count, kMinProperty)) return false;
  const double ioSeconds = timing_.ioDurationQ14 / 16384.0;
  for (int32_t i = 0; i < count; ++i) {
    int32_t key = 0;
    if (!reader_.ReadInt(&key)) return Fail("cut extra settings");
    // Keys outside 0 to 3 carry no value, so only the key word is consumed.
    if (key < 0 || key > 3) continue;
    float value = 0.0f;
    if (!reader_.ReadFloat(&value)) return Fail("cut extra settings");
    switch (key) {
      case 0:
        out_.hasWobbleStep = true;
        // The value is a frequency in cycles per second, turned into the phase advance of one
        // callback: 5 Hz with callbacks of 0.01 s gives about 0.314 radians.
        out_.wobblePhaseStep = static_cast<float>(value * kTwoPi * ioSeconds);
        break;
      case 1: out_.wobbleDepth = value; break;
      case 2:
        for (const auto& layer : out_.layers) {
          // Every layer with this id is marked, and the key may be repeated to mark several
          // layers.
          if (layer->id == WholeFloat(value)) layer->wobble = true;
        }
        break;
      default:
        out_.hasInitialVolume = true;
        out_.initialVolume = std::clamp(value, 0.0f, 1.0f);
        break;
    }
  }
  return true;
}

}  // namespace

// The reader is created before the parser, which takes a reference to it. On failure the partly
// filled configuration is destroyed together with its reader, which closes the file.
std::unique_ptr<VSConfiguration> ParseSoundPackage(const char* package, const char* configuration,
                                                   const BufferOptions* options, const VSTiming& timing,
                                                   uint32_t seed) {
  auto out = std::make_unique<VSConfiguration>();
  out->reader = std::make_unique<VSPackageReader>(package);
  if (!out->reader->IsValid()) return nullptr;
  Parser parser(*out, configuration ? configuration : "", options, timing, seed);
  if (!parser.Run()) return nullptr;
  return out;
}

}  // namespace wux::vs
