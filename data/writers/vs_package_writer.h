#pragma once

// Writes ".wxvs" vehicle-sound packages for tests and fuzz seeds: segments, configurations with
// sounds, layers and RPM voices, optional extra settings, in a few chunk orders and versions.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace vs_test {

struct Property {
  int32_t key = 0;
  bool hasValue = true;
  float value = 0.0f;
};

struct Segment {
  int32_t id = 0;
  int32_t codec = 0;
  int32_t sampleRate = 44100;
  std::vector<uint8_t> data;
  int32_t sampleCount = 0;
  int32_t mode = 0;
  // Overrides of the written offset and size (poisoned packages); kNoOverride writes the real ones.
  static constexpr int64_t kNoOverride = INT64_MIN;
  int64_t offsetOverride = kNoOverride;
  int64_t sizeOverride = kNoOverride;
};

struct Sound {
  int32_t kind = 0;  // 0 gear shift, 1 turbo dump, 2 engine start, others: the kind word alone
  int32_t id = 0;
  std::string name = "sound";
  float gain = 1.0f;
  std::vector<Property> properties;
  float duration = 1.0f;  // engine start
  int32_t startPropertyCount = 1;  // engine start: a count nothing reads
};

struct SoundVoice {
  std::string name = "voice";
  int32_t soundId = 0;
  int32_t segmentId = 0;
  int32_t loop = 0;
};

struct Point {
  int32_t curve = 0;
  float x = 0.0f;
  float y = 0.0f;
};

struct Envelope {
  std::string name = "envelope";
  int32_t input = 0;
  int32_t target = 0;
  std::vector<Point> points;
};

struct Layer {
  int32_t id = 0;
  std::string name = "layer";
  float gain = 1.0f;
  std::vector<Envelope> envelopes;
};

struct RpmVoice {
  std::string name = "rpm";
  int32_t layerId = 0;
  int32_t segmentId = 0;
  int32_t baseRpm = 3000;
  int32_t windowMinimum = 0;
  int32_t windowMaximum = 10000;
  int32_t fadeInEnd = 0;
  int32_t fadeOutStart = 10000;
  int32_t fadeInCurve = 0;
  int32_t fadeOutCurve = 0;
  int32_t loop = 1;
  int32_t stopOutsideWindow = 0;
  int32_t pitchFollowsRpm = 1;
};

struct Configuration {
  int32_t id = 1;
  std::string name = "v8";
  int32_t rpmMinimum = 800;
  int32_t rpmMaximum = 7000;
  int32_t reservedRpm = 0;
  int32_t neutralGear = 0;
  int32_t firstGear = 1;
  float reservedLoad = 0.0f;
  float loadSmoothing = 0.5f;
  float loadSensitivity = 1.0f;
  std::vector<Sound> sounds;
  std::vector<SoundVoice> soundVoices;
  std::vector<Layer> layers;
  std::vector<RpmVoice> rpmVoices;
  bool hasExtra = false;
  std::vector<Property> extra;
};

enum class Order {
  kSegmentsDirectoryConfigurations,  // header, Segm, Cfgs, Conf..., Cfgx...
  kUnknownChunksBetween,             // as above with unknown chunks before and between
  kExtraBeforeConfigurations,        // header, Segm, Cfgs, Cfgx..., Conf... (the jump passes the Cfgx)
};

struct Package {
  std::string version = "0.0.3";
  std::vector<Segment> segments;
  std::vector<Configuration> configurations;
  // Listed in the directory (by default every configuration).
  std::vector<std::string> listed;
  bool listAll = true;
  Order order = Order::kSegmentsDirectoryConfigurations;
};

class Bytes {
 public:
  void Int(int64_t value) {
    const uint32_t word = static_cast<uint32_t>(static_cast<int32_t>(value));
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(word >> (8 * i)));
  }
  void Float(float value) {
    uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    Int(static_cast<int32_t>(word));
  }
  void Name(const std::string& name) {
    for (size_t i = 0; i < 32; ++i) data.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
  }
  void Tag(const char* tag) {
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(tag[i]));
  }
  // Byte by byte: gcc 12 warns wrongly about range inserts into a vector that may be empty.
  void Append(const std::vector<uint8_t>& more) {
    data.reserve(data.size() + more.size());
    for (uint8_t byte : more) data.push_back(byte);
  }
  void Chunk(const char* tag, const Bytes& payload) {
    Tag(tag);
    Int(static_cast<int32_t>(payload.data.size()));
    Append(payload.data);
  }
  std::vector<uint8_t> data;
};

inline void WriteProperties(Bytes& out, const std::vector<Property>& properties) {
  out.Int(static_cast<int32_t>(properties.size()));
  for (const Property& p : properties) {
    out.Int(p.key);
    if (p.hasValue) out.Float(p.value);
  }
}

inline int VersionIndex(const std::string& version) {
  return version == "0.0.1" ? 0 : (version == "0.0.2" ? 1 : 2);
}

inline Bytes ConfigurationPayload(const Configuration& c, const std::string& version) {
  Bytes b;
  b.Int(c.id);
  b.Int(c.rpmMinimum);
  b.Int(c.rpmMaximum);
  b.Int(c.reservedRpm);
  b.Int(c.neutralGear);
  b.Int(c.firstGear);
  b.Float(c.reservedLoad);
  b.Float(c.loadSmoothing);
  b.Float(c.loadSensitivity);
  b.Int(static_cast<int32_t>(c.sounds.size()));
  for (const Sound& s : c.sounds) {
    b.Int(s.kind);
    if (s.kind < 0 || s.kind > 2) continue;
    b.Int(s.id);
    b.Name(s.name);
    b.Float(s.gain);
    if (s.kind == 2) {
      b.Int(s.startPropertyCount);
      b.Int(0);
      b.Float(s.duration);
    } else {
      WriteProperties(b, s.properties);
    }
  }
  b.Int(static_cast<int32_t>(c.soundVoices.size()));
  for (const SoundVoice& v : c.soundVoices) {
    b.Name(v.name);
    b.Int(v.soundId);
    b.Int(v.segmentId);
    b.Int(v.loop);
  }
  b.Int(static_cast<int32_t>(c.layers.size()));
  for (const Layer& l : c.layers) {
    b.Int(l.id);
    b.Name(l.name);
    b.Float(l.gain);
    b.Int(static_cast<int32_t>(l.envelopes.size()));
    for (const Envelope& e : l.envelopes) {
      b.Int(0);
      b.Name(e.name);
      b.Int(e.input);
      b.Int(e.target);
      b.Int(static_cast<int32_t>(e.points.size()));
      for (const Point& p : e.points) {
        b.Int(p.curve);
        b.Float(p.x);
        b.Float(p.y);
      }
    }
  }
  const int v = VersionIndex(version);
  b.Int(static_cast<int32_t>(c.rpmVoices.size()));
  for (const RpmVoice& r : c.rpmVoices) {
    b.Name(r.name);
    b.Int(r.layerId);
    b.Int(r.segmentId);
    b.Int(r.baseRpm);
    b.Int(r.windowMinimum);
    b.Int(r.windowMaximum);
    b.Int(r.fadeInEnd);
    b.Int(r.fadeOutStart);
    b.Int(r.fadeInCurve);
    if (v >= 1) b.Int(r.fadeOutCurve);
    b.Int(r.loop);
    if (v >= 2) b.Int(r.stopOutsideWindow);
    b.Int(r.pitchFollowsRpm);
  }
  return b;
}

inline std::vector<uint8_t> WritePackage(const Package& package) {
  // Segment data follows the description, in segment order.
  Bytes segm;
  int64_t offset = 0;
  for (const Segment& s : package.segments) {
    segm.Int(s.id);
    segm.Int(s.codec);
    segm.Int(s.sampleRate);
    segm.Int(s.offsetOverride != Segment::kNoOverride ? s.offsetOverride : offset);
    segm.Int(s.sizeOverride != Segment::kNoOverride ? s.sizeOverride : static_cast<int64_t>(s.data.size()));
    segm.Int(s.sampleCount);
    segm.Int(s.mode);
    offset += static_cast<int64_t>(s.data.size());
  }
  std::vector<Bytes> confs;
  std::vector<Bytes> extras;
  for (const Configuration& c : package.configurations) {
    confs.push_back(ConfigurationPayload(c, package.version));
    Bytes x;
    if (c.hasExtra) {
      x.Int(c.id);
      WriteProperties(x, c.extra);
    }
    extras.push_back(x);
  }
  std::vector<const Configuration*> listed;
  for (const Configuration& c : package.configurations) {
    bool list = package.listAll;
    for (const std::string& name : package.listed) list = list || name == c.name;
    if (list) listed.push_back(&c);
  }
  Bytes unknown;
  unknown.Int(0x12345678);
  const bool withUnknown = package.order == Order::kUnknownChunksBetween;
  const int64_t unknownBytes = withUnknown ? 8 + static_cast<int64_t>(unknown.data.size()) : 0;
  const int64_t cfgsBytes = 8 + 4 + 40 * static_cast<int64_t>(listed.size());
  int64_t position = 24 + unknownBytes + 8 + static_cast<int64_t>(segm.data.size()) + unknownBytes + cfgsBytes;
  if (package.order == Order::kExtraBeforeConfigurations) {
    for (const Bytes& x : extras) {
      if (!x.data.empty()) position += 8 + static_cast<int64_t>(x.data.size());
    }
  }
  std::vector<int64_t> confOffsets;
  for (const Bytes& c : confs) {
    confOffsets.push_back(position);
    position += 8 + static_cast<int64_t>(c.data.size()) + unknownBytes;
  }
  Bytes cfgs;
  cfgs.Int(static_cast<int32_t>(listed.size()));
  for (const Configuration* c : listed) {
    cfgs.Int(c->id);
    cfgs.Name(c->name);
    cfgs.Int(confOffsets[static_cast<size_t>(c - package.configurations.data())]);
  }
  Bytes body;
  if (withUnknown) body.Chunk("Junk", unknown);
  body.Chunk("Segm", segm);
  if (withUnknown) body.Chunk("Junk", unknown);
  body.Chunk("Cfgs", cfgs);
  if (package.order == Order::kExtraBeforeConfigurations) {
    for (const Bytes& x : extras) {
      if (!x.data.empty()) body.Chunk("Cfgx", x);
    }
  }
  for (const Bytes& c : confs) {
    body.Chunk("Conf", c);
    if (withUnknown) body.Chunk("Junk", unknown);
  }
  if (package.order != Order::kExtraBeforeConfigurations) {
    for (const Bytes& x : extras) {
      if (!x.data.empty()) body.Chunk("Cfgx", x);
    }
  }
  Bytes file;
  file.Tag("Wxvs");
  file.Int(16);
  for (size_t i = 0; i < 8; ++i) file.data.push_back(i < package.version.size() ? static_cast<uint8_t>(package.version[i]) : 0);
  file.Int(24 + static_cast<int64_t>(body.data.size()));
  file.Int(0);
  file.Append(body.data);
  for (const Segment& s : package.segments) file.Append(s.data);
  return file.data;
}

inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Raw 16-bit mono samples as bytes.
inline std::vector<uint8_t> RawBytes(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes(samples.size() * 2);
  if (!bytes.empty()) std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

inline std::vector<int16_t> Sine(double frequency, int32_t rate, int32_t count, double amplitude = 16000.0) {
  std::vector<int16_t> samples(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    samples[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(amplitude * std::sin(6.283185307179586 * frequency * i / rate)));
  }
  return samples;
}

// A raw segment of these samples.
inline Segment RawSegment(int32_t id, const std::vector<int16_t>& samples, int32_t rate = 44100) {
  Segment s;
  s.id = id;
  s.codec = 0;
  s.sampleRate = rate;
  s.data = RawBytes(samples);
  s.sampleCount = static_cast<int32_t>(samples.size());
  return s;
}

// One configuration with one full-range layer playing segment 1 (raw, looped) at base RPM 3000.
inline Package SimplePackage(const std::vector<int16_t>& samples, int32_t rate = 44100) {
  Package p;
  p.segments.push_back(RawSegment(1, samples, rate));
  Configuration c;
  Layer layer;
  layer.id = 7;
  c.layers.push_back(layer);
  RpmVoice voice;
  voice.layerId = 7;
  voice.segmentId = 1;
  c.rpmVoices.push_back(voice);
  p.configurations.push_back(c);
  return p;
}

}  // namespace vs_test
