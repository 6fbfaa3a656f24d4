/*
 * Parses a chunked audio file into NativeTables and refuses it when a chunk or a reference between
 * tables does not hold. ParseNativeFile reads the header and the whole chunk area, then hands the
 * chunks to one Parser in file order. Chunk picks a handler by the four-byte id, and SplitRecords
 * cuts table chunks into equal records. The order in the file matters, because groups and elements
 * need playlists, cues need segments and transitions need states. Finish runs last, since segment,
 * playlist and rule indices may point into tables that come later.
 */
#include "libs/wux1.1/src/wux_native_format.h"

#include <algorithm>
#include <cstring>

#include "libs/wux1.1/src/wux_stream.h"

namespace wux {
namespace {

constexpr int32_t kHeaderBytes = 16;
constexpr int32_t kMaxCoefficients = 256;
constexpr int32_t kStateNameBytes = 28;
constexpr int32_t kMaxImaChannels = 8;

int32_t Le32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
float LeFloat(const uint8_t* p) {
  const int32_t bits = Le32(p);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

// One record of a record chunk, with the defaults of fields past its end.
class Record {
 public:
  Record(const uint8_t* bytes, int64_t length) : bytes_(bytes), length_(length) {}
  // A field counts as present only when its four bytes fit: in an 8-byte record, offset 4 is read
  // and offset 8 gives the fallback.
  int32_t Int(int64_t offset, int32_t fallback) const { return offset + 4 <= length_ ? Le32(bytes_ + offset) : fallback; }
  // Does no bounds check; callers rely on the minimum record length or on Length.
  const uint8_t* Bytes(int64_t offset) const { return bytes_ + offset; }
  int64_t Length() const { return length_; }

 private:
  const uint8_t* bytes_;
  int64_t length_;
};

// The records of a record chunk: a count N of at least 1 and N records of equal length within
// the chunk's bounds for that kind. Records of no bytes are refused: they would let a few bytes
// claim billions of records.
bool SplitRecords(const uint8_t* payload, int64_t size, int64_t minLength, int64_t maxLength, std::vector<Record>* out) {
  if (size < 4) return false;
  const int32_t count = Le32(payload);
  // A 52-byte payload with a count of 2 leaves 48 bytes, so each record has 24; a remainder
  // refuses the chunk.
  if (count < 1 || (size - 4) % count != 0) return false;
  const int64_t length = (size - 4) / count;
  if (length < std::max<int64_t>(minLength, 1) || length > maxLength) return false;
  out->clear();
  for (int64_t i = 0; i < count; ++i) out->emplace_back(payload + 4 + i * length, length);
  return true;
}

bool InRange(int64_t value, size_t count) { return value >= 0 && value < static_cast<int64_t>(count); }

class Parser {
 public:
  Parser(NativeTables* tables, int64_t dataSize) : t_(*tables), dataSize_(dataSize) {}

  // The conditions in front of a handler refuse a repeated table, or one whose prerequisite has
  // not been read yet. Grps, Grpe, Cues and Trsn may occur more than once and add to what is
  // there. The two numbers given to SplitRecords bound the record length; fields past the end of a
  // short record take defaults.
  bool Chunk(const char* id, const uint8_t* p, int64_t size) {
    constexpr int64_t kAny = INT64_MAX;
    std::vector<Record> records;
    if (std::memcmp(id, "Afmt", 4) == 0) return Format(p, size);
    if (std::memcmp(id, "Msae", 4) == 0) return MsExtension(p, size);
    if (std::memcmp(id, "Plst", 4) == 0) return !havePlaylists_ && SplitRecords(p, size, 0, 8, &records) && Playlists(records);
    if (std::memcmp(id, "Grps", 4) == 0) return havePlaylists_ && SplitRecords(p, size, 24, kAny, &records) && Groups(records);
    if (std::memcmp(id, "Grpe", 4) == 0) return havePlaylists_ && SplitRecords(p, size, 32, kAny, &records) && Elements(records);
    if (std::memcmp(id, "Segm", 4) == 0) return t_.segments.empty() && SplitRecords(p, size, 12, kAny, &records) && Segments(records);
    if (std::memcmp(id, "Cues", 4) == 0) return !t_.segments.empty() && SplitRecords(p, size, 0, 12, &records) && Cues(records);
    if (std::memcmp(id, "Stat", 4) == 0) return t_.states.empty() && SplitRecords(p, size, 0, 32, &records) && States(records);
    if (std::memcmp(id, "Trsn", 4) == 0) return !t_.states.empty() && SplitRecords(p, size, 0, 16, &records) && Transitions(records);
    if (std::memcmp(id, "Rule", 4) == 0) return !haveRules_ && SplitRecords(p, size, 32, kAny, &records) && Rules(records);
    return true;  // unknown chunks are skipped
  }

  // The checks that need every table, and the cue lists' completion.
  bool Finish() {
    const NativeFormat& f = t_.format;
    if (!haveFormat_ || f.channels < 1 || f.sampleRate < 1) return false;
    switch (f.tag) {
      case kNativePcm:
        if (f.blockAlign != f.channels * 2) return false;
        break;
      case kNativeImaAdpcm:
        // A block is a 4-byte header per channel plus whole groups of 4 bytes per channel: a
        // stereo block of 2048 leaves 2040, a multiple of 8.
        if (f.channels > kMaxImaChannels || f.blockAlign < 4 * f.channels ||
            (f.blockAlign - 4 * f.channels) % (4 * f.channels) != 0) {
          return false;
        }
        break;
      case kNativeMsAdpcm:
        // Each channel has a 7-byte header that already holds two samples, followed by 4 bits per
        // sample: a stereo block of 1024 gives 2 + 1010 * 2 / 2 = 1012 frames.
        if (!t_.hasMsExtension || f.channels > 2 || f.blockAlign < 7 * f.channels ||
            t_.msExtension.framesPerBlock != 2 + (f.blockAlign - 7 * f.channels) * 2 / f.channels) {
          return false;
        }
        break;
      case kNativeMusepack:
        if (f.channels > 2) return false;
        break;
      default:
        return false;
    }
    if (!havePlaylists_ || t_.segments.empty() || t_.states.empty()) return false;
    for (const NativePlaylistInfo& playlist : t_.playlists) {
      for (const NativeElement& element : playlist.elements) {
        if (!InRange(element.segment, t_.segments.size())) return false;
      }
      for (const NativeGroupInfo& group : playlist.groups) {
        if (!group.random) continue;
        // A draw divides by the total weight.
        int64_t total = 0;
        // Elements created these numbers itself, so they are valid indices here. The 64-bit sum
        // cannot wrap, and a random group without elements totals 0 and is refused.
        for (int32_t e : group.elements) {
          const int32_t weight = playlist.elements[static_cast<size_t>(e)].weight;
          if (weight < 0) return false;
          total += weight;
        }
        if (total <= 0) return false;
      }
    }
    for (const NativeStateInfo& state : t_.states) {
      if (state.playlist != -1 && !InRange(state.playlist, t_.playlists.size())) return false;
    }
    t_.transitions.resize(t_.states.size());
    for (const std::vector<NativeTransition>& list : t_.transitions) {
      if (list.size() > t_.states.size()) return false;
      for (const NativeTransition& transition : list) {
        if (transition.rule != -1 && !InRange(transition.rule, t_.rules.size())) return false;
      }
    }
    for (size_t s = 0; s < t_.segments.size(); ++s) {
      std::vector<int32_t>& list = t_.cues[s];
      const int32_t last = t_.segments[s].frames - 1;
      // Lists begin as a single 0 and may have gained an entry and an exit cue. With 1000 frames,
      // {0} becomes {0, 0, 999, 999}, {0, 200} becomes {0, 200, 999, 999} and {0, 200, 800}
      // becomes {0, 200, 800, 999}, so a finished list has at least four values.
      if (list.size() == 1) list.push_back(0);
      if (list.size() <= 2) list.push_back(last);
      list.push_back(last);
    }
    return true;
  }

 private:
  bool Format(const uint8_t* p, int64_t size) {
    if (size != 12 || haveFormat_) return false;
    t_.format.tag = Le16(p);
    t_.format.channels = Le16(p + 2);
    t_.format.sampleRate = Le32(p + 4);
    t_.format.blockAlign = Le16(p + 8);
    t_.format.bitsPerSample = 16;
    haveFormat_ = true;
    return true;
  }

  bool MsExtension(const uint8_t* p, int64_t size) {
    if (size < 4 || size > UINT16_MAX || t_.hasMsExtension) return false;
    const int32_t count = Le16(p + 2);
    // Seven coefficient pairs need 4 + 28 = 32 bytes; extra bytes are accepted. The cap also
    // bounds the loop that fills the arrays.
    if (count > kMaxCoefficients || 4 + 4 * int64_t{count} > size) return false;
    NativeMsExtension& ext = t_.msExtension;
    ext.size = static_cast<uint16_t>(size);
    ext.framesPerBlock = Le16(p);
    ext.count = static_cast<uint16_t>(count);
    for (int32_t i = 0; i < count; ++i) {
      ext.coef1[i] = static_cast<int16_t>(Le16(p + 4 + 4 * i));
      ext.coef2[i] = static_cast<int16_t>(Le16(p + 6 + 4 * i));
    }
    t_.hasMsExtension = true;
    return true;
  }

  bool Playlists(const std::vector<Record>& records) {
    for (const Record& r : records) t_.playlists.push_back({r.Int(0, 0), r.Int(4, 1), {}, {}});
    havePlaylists_ = true;
    return true;
  }

  bool Groups(const std::vector<Record>& records) {
    for (const Record& r : records) {
      const int32_t playlist = r.Int(0, -1);
      if (!InRange(playlist, t_.playlists.size())) return false;
      // A group's number is its position in this list, which is how Elements finds it; bytes 4 to
      // 7 of the record are not read.
      t_.playlists[static_cast<size_t>(playlist)].groups.push_back({r.Int(8, 0) != 0, r.Int(12, 0), r.Int(16, 0), r.Int(20, 0), {}});
    }
    return true;
  }

  bool Elements(const std::vector<Record>& records) {
    for (const Record& r : records) {
      const int32_t playlist = r.Int(0, -1);
      if (!InRange(playlist, t_.playlists.size())) return false;
      NativePlaylistInfo& list = t_.playlists[static_cast<size_t>(playlist)];
      // The value a group hands out is the element's place in the playlist.
      if (r.Int(4, -1) != static_cast<int64_t>(list.elements.size())) return false;
      const int32_t group = r.Int(8, -1);
      // The group must exist already, so a playlist's groups have to precede its elements in the
      // file.
      if (!InRange(group, list.groups.size())) return false;
      list.groups[static_cast<size_t>(group)].elements.push_back(static_cast<int32_t>(list.elements.size()));
      list.elements.push_back({group, r.Int(12, -1), r.Int(16, 0) == 1, r.Int(20, 0) == 1, r.Int(24, 0), r.Int(28, 0)});
    }
    return true;
  }

  bool Segments(const std::vector<Record>& records) {
    for (const Record& r : records) {
      const NativeSegmentInfo segment{r.Int(0, 0), r.Int(4, 0), r.Int(8, 0)};
      // Inside the audio data, and at least one frame (the cue list ends at frames - 1).
      if (segment.offset < 0 || segment.size < 0 || int64_t{segment.offset} + segment.size > dataSize_ || segment.frames < 1) {
        return false;
      }
      t_.segments.push_back(segment);
      // Kept in step with the segments, so one index serves both. The leading 0 is the base that
      // Cues and Finish add to.
      t_.cues.push_back({0});
    }
    return true;
  }

  bool Cues(const std::vector<Record>& records) {
    for (const Record& r : records) {
      const int32_t kind = r.Int(0, -1);
      const int32_t segment = r.Int(4, -1);
      const int32_t position = r.Int(8, 0);
      if (!InRange(segment, t_.segments.size())) return false;
      if (position < 0 || position >= t_.segments[static_cast<size_t>(segment)].frames) return false;
      std::vector<int32_t>& list = t_.cues[static_cast<size_t>(segment)];
      // The order is entry cue, exit cue, ordinary cues; the exit never lies before the entry.
      if (kind == 2) {
        // More than two values means that the exit cue is already set. When no entry cue was
        // given, 0 is filled in so that the exit lands in third place.
        if (list.size() > 2) return false;
        if (list.size() < 2) list.push_back(0);
        if (position < list[kCueEntry]) return false;
      } else if (list.size() == 2) {
        return false;  // an ordinary cue where the exit cue belongs
      }
      // With one value in the list, a record of a kind other than 2 lands here as the entry cue;
      // with three or more it is an ordinary cue.
      list.push_back(position);
    }
    return true;
  }

  bool States(const std::vector<Record>& records) {
    for (const Record& r : records) {
      NativeStateInfo state;
      state.playlist = r.Int(0, -1);
      const int64_t nameBytes = r.Length() > 4 ? r.Length() - 4 : 0;
      const auto* name = reinterpret_cast<const char*>(r.Bytes(4));
      // The name ends at a zero byte, at the record's end or after 28 bytes, whichever comes
      // first. A record of 4 bytes or fewer gives an empty name without any read.
      state.name.assign(name, strnlen(name, static_cast<size_t>(std::min<int64_t>(nameBytes, kStateNameBytes))));
      // The size before the push is the new state's index, and the name has to be used before the
      // move below takes it away.
      t_.stateByName.emplace(state.name, static_cast<int32_t>(t_.states.size()));
      t_.states.push_back(std::move(state));
    }
    t_.transitions.resize(t_.states.size());
    return true;
  }

  bool Transitions(const std::vector<Record>& records) {
    for (const Record& r : records) {
      const int32_t from = r.Int(0, 0);
      if (!InRange(from, t_.states.size())) return false;
      // Bytes 4 to 7 are not read. The rule index is left for Finish to check, because the rules
      // may follow later in the file.
      t_.transitions[static_cast<size_t>(from)].push_back({r.Int(8, -1), r.Int(12, 0) == 1});
    }
    return true;
  }

  bool Rules(const std::vector<Record>& records) {
    for (const Record& r : records) {
      // The 32-byte minimum set in Chunk covers these unchecked reads, the last of which ends at
      // byte 32.
      t_.rules.push_back({r.Int(0, 0), r.Int(4, 0), r.Int(8, 0) == 1, r.Int(12, 0) == 1, LeFloat(r.Bytes(16)),
                          LeFloat(r.Bytes(20)), LeFloat(r.Bytes(24)), LeFloat(r.Bytes(28))});
    }
    haveRules_ = true;
    return true;
  }

  NativeTables& t_;
  int64_t dataSize_;
  bool haveFormat_ = false;
  bool havePlaylists_ = false;
  bool haveRules_ = false;
};

}  // namespace

bool ParseNativeFile(StreamCursorInterface* stream, NativeTables* tables) {
  *tables = NativeTables{};
  if (!stream || stream->Seek(0, 0) != 0) return false;
  const int64_t fileSize = stream->GetSize();
  uint8_t start[8 + kHeaderBytes];
  if (stream->Read(start, sizeof start) != static_cast<int32_t>(sizeof start)) return false;
  if (std::memcmp(start, "WuxN", 4) != 0 || Le32(start + 4) != kHeaderBytes) return false;
  std::memcpy(tables->header, start + 8, kHeaderBytes);
  const int64_t dataOffset = Le32(start + 20);
  // The 24 bytes read so far and the 8 before the data must fit, and the file size bounds the
  // allocation below. An offset of 132 gives an area of 100 bytes, from byte 24 to byte 123.
  if (dataOffset < 32 || dataOffset > fileSize) return false;
  // The chunk area runs to 8 bytes before the data.
  std::vector<uint8_t> area(static_cast<size_t>(dataOffset - 32));
  if (!area.empty() && stream->Read(area.data(), static_cast<int32_t>(area.size())) != static_cast<int32_t>(area.size())) {
    return false;
  }
  Parser parser(tables, fileSize - dataOffset);
  const auto areaSize = static_cast<int64_t>(area.size());
  int64_t at = 0;
  bool ok = true;
  while (ok && at + 8 <= areaSize) {
    const char* id = reinterpret_cast<const char*>(area.data() + at);
    const int64_t size = Le32(area.data() + at + 4);
    if (size < 0 || size > areaSize - at - 8) {
      ok = false;
      break;
    }
    ok = parser.Chunk(id, area.data() + at + 8, size);
    // Chunks follow one another without padding.
    at += 8 + size;
  }
  // Trailing bytes shorter than a chunk header are refused too: the area is chunks only.
  ok = ok && at == areaSize && parser.Finish();
  // Handlers write straight into the tables, so a refused chunk or a failed Finish has to clear
  // what was filled so far.
  if (!ok) {
    *tables = NativeTables{};
    return false;
  }
  tables->dataOffset = dataOffset;
  tables->dataSize = fileSize - dataOffset;
  return true;
}

}  // namespace wux
