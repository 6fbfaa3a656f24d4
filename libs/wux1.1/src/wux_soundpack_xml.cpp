/*
 * Loads a sound pack from XML into tables of groups, banks, sounds and events, and answers label
 * lookups and event picks from them. LoadXML reads the sections in a fixed order, because sounds
 * refer to groups and banks by index and events refer to sounds. Labels go into a sorted hash
 * index where collisions are resolved, and the resulting answers into a hash table that serves the
 * lookups. RegisterGroups and RegisterBanks pass the tables to the engine, whose own indices
 * GetSoundInfo then finds by name. Picking from an event changes its cooldown, playlist and repeat
 * state.
 */
#include "libs/wux1.1/src/wux_soundpack_xml.h"

#include <strings.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <pugixml.hpp>

#include "libs/wux1.1/src/wux_filesystem.h"
#include "libs/wux1.1/src/wux_memory.h"
#include "libs/wux1.1/src/wux_random.h"
#include "libs/wux1.1/src/wux_time.h"

namespace wux {
namespace {

constexpr const char* kSource = "libs/wux1.1/src/wux_soundpack_xml";
constexpr int kReadMode = 6;
// The suffix is appended as a single byte, so 255 is the highest value that still gives a distinct
// label.
constexpr int kMaxCollisionSuffix = 255;

// ---- Attribute values

const char* Text(const pugi::xml_node& node, const char* name) {
  // Null means the attribute is absent, while an empty one gives an empty text, so readers can
  // keep a default for the first. The text belongs to the document, which lives only during
  // LoadXML, and has to be copied to be kept.
  const pugi::xml_attribute attribute = node.attribute(name);
  return attribute ? attribute.value() : nullptr;
}

const char* SkipSpaces(const char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
  return text;
}

// A base-10 integer; 0 when unreadable, clamped to 32 bits.
int32_t ParseInt(const char* text) {
  text = SkipSpaces(text);
  // from_chars takes no leading plus sign, so it is skipped by hand.
  if (*text == '+') ++text;
  int64_t value = 0;
  // Parsing stops at the first character that is no digit, so "12abc" reads as 12. ReadConfig
  // relies on this to read "1.2.3" part by part.
  const auto result = std::from_chars(text, text + std::strlen(text), value, 10);
  // On overflow from_chars leaves value untouched, so the sign in the text chooses the limit.
  if (result.ec == std::errc::result_out_of_range) return *text == '-' ? INT32_MIN : INT32_MAX;
  if (result.ec != std::errc()) return 0;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// A floating-point value whatever the locale; 0 when unreadable.
double ParseNumber(const char* text) {
  text = SkipSpaces(text);
  if (*text == '+') ++text;
  double value = 0;
  const auto result = std::from_chars(text, text + std::strlen(text), value);
  // Infinity makes the finite checks in the readers below keep the value they already had.
  if (result.ec == std::errc::result_out_of_range) return std::numeric_limits<double>::infinity();
  return result.ec == std::errc() ? value : 0.0;
}

// The attribute as a finite float: absent, or reading as non-finite, leaves the value.
void ReadFloat(const pugi::xml_node& node, const char* name, float* value) {
  if (const char* text = Text(node, name)) {
    // The check comes after the narrowing, because a double such as 1e39 is finite but turns
    // infinite as a float.
    const float read = static_cast<float>(ParseNumber(text));
    if (std::isfinite(read)) *value = read;
  }
}

// Decibels stored as a linear factor.
void ReadDecibels(const pugi::xml_node& node, const char* name, float* value) {
  if (const char* text = Text(node, name)) {
    const float db = static_cast<float>(ParseNumber(text));
    // 0 dB gives 1.0 and -6 dB about 0.501. Both db and the result are checked, since minus
    // infinity decibels would give a finite 0.
    const float linear = static_cast<float>(std::pow(10.0, static_cast<double>(db / 20.0f)));
    if (std::isfinite(db) && std::isfinite(linear)) *value = linear;
  }
}

// Cents stored as a pitch ratio.
void ReadCents(const pugi::xml_node& node, const char* name, float* value) {
  if (const char* text = Text(node, name)) {
    const float cents = static_cast<float>(ParseNumber(text));
    // 1200 cents are one octave: they give 2.0, -1200 give 0.5 and 0 gives 1.0.
    const float ratio = static_cast<float>(std::pow(2.0, static_cast<double>(cents / 1200.0f)));
    if (std::isfinite(cents) && std::isfinite(ratio)) *value = ratio;
  }
}

// Unlike the numeric readers, this one overwrites the value with an empty text when the attribute
// is absent.
void ReadString(const pugi::xml_node& node, const char* name, std::string* value) {
  const char* text = Text(node, name);
  *value = text ? text : "";
}

bool EqualsIgnoringCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Splits the text in place: each comma becomes a terminator and the pointers lead into the string
// itself, so the text must not be changed, moved or copied away from them afterwards. "a,,b" gives
// three pointers, the second to an empty text, and an empty attribute gives none.
void ReadCustomParameters(const pugi::xml_node& node, CustomParameters* custom) {
  const char* text = Text(node, "customparam");
  custom->pointers.clear();
  custom->text = text ? text : "";
  if (custom->text.empty()) return;
  custom->pointers.push_back(custom->text.data());
  for (char& c : custom->text) {
    if (c != ',') continue;
    c = '\0';
    custom->pointers.push_back(&c + 1);
  }
}

// The records of a section: its first child named `name`, then every following element.
template <typename Record, typename Fill>
void ReadRecords(const pugi::xml_node& section, const char* name, std::vector<Record>& table, Fill fill) {
  size_t index = 0;
  // The table was sized from the section's declared size. Elements beyond it are ignored, and
  // entries without an element keep their defaults.
  for (pugi::xml_node node = section.child(name); node && index < table.size(); node = node.next_sibling()) {
    // Text between the elements takes no table index.
    if (node.type() != pugi::node_element) continue;
    fill(node, table[index], static_cast<int32_t>(index));
    ++index;
  }
}

// The declared "size" of a section, or nothing when it is refused.
std::optional<size_t> SectionSize(const pugi::xml_node& section) {
  // An absent size attribute reads as an empty text and so as 0, which gives an empty table rather
  // than a refusal.
  const int32_t size = ParseInt(section.attribute("size").value());
  // The tables are allocated from this number before any record is counted, so it is bounded here.
  if (size < 0 || size > WuxSoundPackXML::kMaxTableSize) return std::nullopt;
  return static_cast<size_t>(size);
}

// ---- Label hashes

std::string Lowered(const char* label) {
  std::string lowered = label ? label : "";
  for (char& c : lowered) {
    // Only ASCII letters change, whatever the locale. GetLowerCaseHashLabel must follow the same
    // rule, because the answers are stored under this form and looked up under that one.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return lowered;
}

uint32_t Crc32(const std::string& text) {
  return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

// The suffix is a raw byte, not digits: "shot" with suffix 1 is hashed as five bytes, the last of
// value 1.
uint32_t SuffixedCrc32(std::string lowered, int suffix) {
  lowered.push_back(static_cast<char>(suffix));
  return Crc32(lowered);
}

// Stability keeps labels of equal hash in table order at the first sort, so the earliest of them
// is the one that keeps its plain hash.
void SortIndex(std::vector<LabelIndexEntry>& index) {
  std::stable_sort(index.begin(), index.end(),
                   [](const LabelIndexEntry& a, const LabelIndexEntry& b) { return a.hash < b.hash; });
}

// Scans linearly because ResolveCollisions changes hashes while it walks, which leaves the index
// unsorted until the end and rules out a binary search.
bool IndexHolds(const std::vector<LabelIndexEntry>& index, uint32_t hash) {
  return std::any_of(index.begin(), index.end(), [&](const LabelIndexEntry& e) { return e.index >= 0 && e.hash == hash; });
}

// Sorts the index and gives every label that shares a hash with an earlier one a suffixed hash.
template <typename LabelOf>
void ResolveCollisions(std::vector<LabelIndexEntry>& index, LabelOf labelOf) {
  SortIndex(index);
  bool resorted = false;
  // The index size stands for no run seen so far.
  size_t runStart = index.size();
  for (size_t i = 0; i < index.size(); ++i) {
    // A negative index marks a slot without a label, which takes part in no collision.
    if (index[i].index < 0) continue;
    // The first entry of each run of equal hashes keeps its plain hash. Lookup depends on that to
    // reject unknown labels early.
    if (runStart == index.size() || index[runStart].hash != index[i].hash) {
      runStart = i;
      continue;
    }
    const std::string lowered = Lowered(labelOf(index[i].index));
    // Takes the first suffix whose hash is still free. If "shot" appears three times, the second
    // gets suffix 1, and the third finds that hash taken and normally gets suffix 2. Should all
    // 255 be taken, the entry keeps its plain hash.
    for (int k = 1; k <= kMaxCollisionSuffix; ++k) {
      const uint32_t candidate = SuffixedCrc32(lowered, k);
      if (!IndexHolds(index, candidate)) {
        index[i].hash = candidate;
        resorted = true;
        break;
      }
    }
  }
  // Lookup searches by halves, so the changed hashes have to be put back in order.
  if (resorted) SortIndex(index);
}

// The entry for a label: the plain hash, then the suffixed ones, each confirmed by its label.
template <typename LabelOf>
int32_t Lookup(const std::vector<LabelIndexEntry>& index, const std::string& lowered, LabelOf labelOf) {
  auto find = [&](uint32_t hash) -> int32_t {
    auto range = std::equal_range(index.begin(), index.end(), LabelIndexEntry{hash, 0},
                                  [](const LabelIndexEntry& a, const LabelIndexEntry& b) { return a.hash < b.hash; });
    for (auto it = range.first; it != range.second; ++it) {
      // An equal hash is not enough, since different labels can share one; the label itself
      // decides.
      if (it->index >= 0 && strcasecmp(labelOf(it->index), lowered.c_str()) == 0) return it->index;
    }
    return -1;
  };
  // If no entry has the plain hash, the label is not in the pack, because a suffixed entry implies
  // a run whose first entry kept that hash. This spares unknown labels the 255 suffixed searches.
  const uint32_t plain = Crc32(lowered);
  if (!std::binary_search(index.begin(), index.end(), LabelIndexEntry{plain, 0},
                          [](const LabelIndexEntry& a, const LabelIndexEntry& b) { return a.hash < b.hash; })) {
    return -1;
  }
  if (const int32_t found = find(plain); found >= 0) return found;
  // Tries the suffixes in the order in which ResolveCollisions hands them out. A suffix without a
  // match does not end the search, because its hash may have been taken by another label.
  for (int k = 1; k <= kMaxCollisionSuffix; ++k) {
    if (const int32_t found = find(SuffixedCrc32(lowered, k)); found >= 0) return found;
  }
  return -1;
}

// The answers of Lookup for every label of the index, found once.
template <typename LabelOf>
void BuildAnswers(const std::vector<LabelIndexEntry>& index, LabelOf labelOf, LabelAnswers* answers) {
  answers->Clear();
  for (const LabelIndexEntry& entry : index) {
    if (entry.index < 0) continue;
    const std::string lowered = Lowered(labelOf(entry.index));
    if (answers->Holds(lowered)) continue;
    // Stores what Lookup finds, not entry.index. If "shot" stands at 3 and 7, sound 3 keeps the
    // plain hash; the second sort may put 7 first, but the answer is still 3.
    answers->Add(lowered, Lookup(index, lowered, labelOf));
  }
}

// ---- Sections

struct NamedValue {
  const char* text;
  int32_t value;
};

constexpr NamedValue kBehaviours[] = {
    {"steal oldest", kStealOldest},
    {"steal lowest priority", kStealLowestPriority},
    {"steal low. prio. or old. same prio", kStealLowestPriorityThenOldest},
    {"steal quietest", kStealQuietest},
};
// Several names may share one value, as pcm and adpcm do. ReadNamed compares them exactly,
// including case.
constexpr NamedValue kFormats[] = {{"pcm", kFormatWav}, {"adpcm", kFormatWav}, {"ogg", kFormatOgg}, {"mpc8", kFormatMpc},
                                   {"mpc", kFormatMpc}, {"wxn", kFormatWxn},   {"bcwav", kFormatBcwav}};
constexpr NamedValue kLoadingModes[] = {{"none", kLoadStream}, {"load to ram", kLoadToMemory}, {"load and decode", kLoadAndDecode}};
constexpr NamedValue kPolicies[] = {{"random", kPolicyRandom}, {"playlist", kPolicyPlaylist}, {"pl_random", kPolicyPlaylistRandomStart}};
constexpr NamedValue kCooldownKinds[] = {{"time", kCooldownTime}, {"plays", kCooldownPlays}};

// An absent attribute and a text that is not in the table both leave the value as it was.
template <size_t N>
void ReadNamed(const pugi::xml_node& node, const char* name, const NamedValue (&table)[N], int32_t* value) {
  const char* text = Text(node, name);
  if (!text) return;
  for (const NamedValue& entry : table) {
    if (std::strcmp(entry.text, text) == 0) {
      *value = entry.value;
      return;
    }
  }
}

// Null for a format outside the list tells ReadSounds that no file name can be formed from the
// label.
const char* FormatExtension(int32_t format) {
  switch (format) {
    case kFormatWav: return ".wav";
    case kFormatOgg: return ".ogg";
    case kFormatMpc: return ".mpc";
    case kFormatWxn: return ".wxn";
    case kFormatBcwav: return ".bcwav";
    default: return nullptr;
  }
}

void ReadConfig(const pugi::xml_node& config, WuxSoundPackXMLInternalData& data) {
  if (const char* version = Text(config, "apiversion")) {
    // "2.5" sets major to 2 and minor to 5 and leaves the patch number at its default, because the
    // loop ends when no further dot is found.
    int32_t* parts[] = {&data.apiMajor, &data.apiMinor, &data.apiPatch};
    const char* at = version;
    for (int32_t* part : parts) {
      *part = ParseInt(at);
      at = std::strchr(at, '.');
      if (!at) break;
      ++at;
    }
  }
  ReadString(config, "console", &data.consoleName);
  ReadString(config, "nameofgame", &data.gameName);
  ReadString(config, "descriptorversion", &data.descriptorVersion);
  data.configRead = true;
}

bool ReadGroups(const pugi::xml_node& section, WuxSoundPackXMLInternalData& data) {
  const auto size = SectionSize(section);
  if (!size) return false;
  // The table gets its full size before any record is filled, so it does not reallocate while the
  // fill function holds references into it.
  data.groups.assign(*size, SoundPackGroup{});
  ReadRecords(section, "group", data.groups, [&](const pugi::xml_node& node, SoundPackGroup& group, int32_t index) {
    ReadString(node, "name", &group.name);
    ReadString(node, "bus", &group.bus);
    if (const char* parent = Text(node, "parent")) {
      // Only groups before this one are searched, so a parent must be listed first. That rules out
      // cycles and lets RegisterGroups add the groups in table order. A name that is not found
      // leaves the default parent.
      for (int32_t i = 0; i < index; ++i) {
        if (EqualsIgnoringCase(data.groups[i].name, parent)) {
          group.parent = i;
          break;
        }
      }
    }
    const char* mode = Text(node, "mode3d");
    group.mode3d = mode && mode[0] == 'y' ? 1 : mode && mode[0] == 'r' ? 2 : 0;
    // This gain belongs to the group itself and goes to the engine in RegisterGroups. The values
    // from basegain on are defaults that ReadSounds copies into the group's sounds.
    ReadDecibels(node, "gain", &group.gain);
    ReadDecibels(node, "basegain", &group.baseGain);
    ReadDecibels(node, "mingainmod", &group.minGainModifier);
    ReadDecibels(node, "maxgainmod", &group.maxGainModifier);
    ReadCents(node, "basepitch", &group.basePitch);
    // The pitch modifiers stay plain numbers with 0 as neutral, whereas basepitch is turned into a
    // ratio with 1 as neutral.
    ReadFloat(node, "minpitchmod", &group.minPitchModifier);
    ReadFloat(node, "maxpitchmod", &group.maxPitchModifier);
    ReadFloat(node, "refdistance", &group.referenceDistance);
    ReadFloat(node, "maxdistance", &group.maxDistance);
    ReadFloat(node, "rolloff", &group.rolloff);
    ReadFloat(node, "fadeonplay", &group.fadeOnPlay);
    ReadFloat(node, "fadeonstop", &group.fadeOnStop);
    const char* enable = Text(node, "enable");
    // A group is enabled unless the text starts with a lower-case n, so an absent attribute
    // enables it.
    group.enabled = !(enable && enable[0] == 'n');
    if (const char* kill = Text(node, "killonresume")) group.killOnResume = kill[0] != 'n';
  });
  return true;
}

bool ReadBanks(const pugi::xml_node& section, WuxSoundPackXMLInternalData& data) {
  const auto size = SectionSize(section);
  if (!size) return false;
  data.banks.assign(*size, SoundPackBank{});
  ReadRecords(section, "bank", data.banks, [&](const pugi::xml_node& node, SoundPackBank& bank, int32_t index) {
    ReadString(node, "label", &bank.label);
    if (const char* text = Text(node, "maxplaybacks")) bank.maxPlaybacks = ParseInt(text);
    if (const char* text = Text(node, "threshold")) bank.threshold = ParseInt(text);
    if (const char* text = Text(node, "priority")) {
      bank.priority = ParseInt(text);
      // Tells a written priority of 0 apart from no priority at all.
      bank.hasPriority = true;
    }
    ReadNamed(node, "behaviour", kBehaviours, &bank.behaviour);
    if (const char* parent = Text(node, "parent")) {
      // As with groups, the parent has to stand earlier in the table.
      for (int32_t i = 0; i < index; ++i) {
        if (EqualsIgnoringCase(data.banks[i].label, parent)) {
          bank.parent = i;
          break;
        }
      }
    }
  });
  return true;
}

// A sound without a valid group inherits from a default group. That one is static, so the returned
// reference outlives the call.
const SoundPackGroup& GroupOf(const WuxSoundPackXMLInternalData& data, int32_t group) {
  static const SoundPackGroup kDefault{};
  return group >= 0 && group < static_cast<int32_t>(data.groups.size()) ? data.groups[group] : kDefault;
}

// Needs the groups and banks to be read already, because their names are turned into table indices
// here.
bool ReadSounds(const pugi::xml_node& section, WuxSoundPackXMLInternalData& data) {
  const auto size = SectionSize(section);
  if (!size) return false;
  data.sounds.assign(*size, SoundPackSound{});
  data.soundIndex.assign(*size, LabelIndexEntry{});
  ReadRecords(section, "sound", data.sounds, [&](const pugi::xml_node& node, SoundPackSound& sound, int32_t index) {
    if (const char* label = Text(node, "label")) {
      sound.label = label;
      // A sound without a label keeps the default index entry, but still takes its place in the
      // table.
      data.soundIndex[index] = LabelIndexEntry{Crc32(Lowered(label)), index};
    }
    if (const char* bank = Text(node, "bank")) {
      for (size_t i = 0; i < data.banks.size(); ++i) {
        if (EqualsIgnoringCase(data.banks[i].label, bank)) {
          sound.bank = static_cast<int32_t>(i);
          break;
        }
      }
    }
    if (const char* group = Text(node, "group")) {
      for (size_t i = 0; i < data.groups.size(); ++i) {
        if (EqualsIgnoringCase(data.groups[i].name, group)) {
          sound.group = static_cast<int32_t>(i);
          break;
        }
      }
    }
    const SoundPackGroup& group = GroupOf(data, sound.group);
    if (const char* text = Text(node, "priority")) sound.priority = ParseInt(text);
    const char* loop = Text(node, "loop");
    sound.loop = loop && (loop[0] == 'y' || loop[0] == 'Y');
    ReadNamed(node, "format", kFormats, &sound.format);
    ReadNamed(node, "loadingflags", kLoadingModes, &sound.loadingMode);
    if (const char* file = Text(node, "filename")) {
      sound.fileName = file;
      sound.hasFileName = true;
    } else if (const char* extension = FormatExtension(sound.format)) {
      // Without a filename attribute the name comes from the label and the format: "horn" with ogg
      // gives "horn.ogg".
      sound.fileName = sound.label + extension;
      sound.hasFileName = true;
    }
    const char* bus = Text(node, "bus");
    // A bus attribute that is present but empty still replaces the group's bus.
    sound.bus = bus ? bus : group.bus;

    // The group's values are copied first and the sound's own attributes read after them. Since
    // the readers leave a value alone when its attribute is absent, whatever the sound does not
    // state is inherited; the reverse order would wipe the sound's own settings.
    sound.mode3d = group.mode3d;
    sound.referenceDistance = group.referenceDistance;
    sound.maxDistance = group.maxDistance;
    sound.rolloff = group.rolloff;
    sound.baseGain = group.baseGain;
    sound.minGainModifier = group.minGainModifier;
    sound.maxGainModifier = group.maxGainModifier;
    sound.basePitch = group.basePitch;
    sound.minPitchModifier = group.minPitchModifier;
    sound.maxPitchModifier = group.maxPitchModifier;
    sound.killOnResume = group.killOnResume;
    sound.fadeOnPlay = group.fadeOnPlay;
    sound.fadeOnStop = group.fadeOnStop;
    if (const char* mode = Text(node, "mode3d")) {
      // Any other first letter keeps the mode inherited from the group.
      if (mode[0] == 'n') sound.mode3d = 0;
      if (mode[0] == 'r') sound.mode3d = 2;
      if (mode[0] == 'y') sound.mode3d = 1;
    }
    ReadFloat(node, "refdistance", &sound.referenceDistance);
    ReadFloat(node, "maxdistance", &sound.maxDistance);
    ReadFloat(node, "rolloff", &sound.rolloff);
    ReadDecibels(node, "basegain", &sound.baseGain);
    ReadDecibels(node, "mingainmod", &sound.minGainModifier);
    ReadDecibels(node, "maxgainmod", &sound.maxGainModifier);
    ReadCents(node, "basepitch", &sound.basePitch);
    ReadFloat(node, "minpitchmod", &sound.minPitchModifier);
    ReadFloat(node, "maxpitchmod", &sound.maxPitchModifier);
    if (const char* kill = Text(node, "killonresume")) sound.killOnResume = kill[0] != 'n';
    ReadFloat(node, "fadeonplay", &sound.fadeOnPlay);
    ReadFloat(node, "fadeonstop", &sound.fadeOnStop);
    // Neutral is 1 for the gain factors, which is 0 dB, and 0 for the pitch modifiers; one value
    // off neutral switches the variation on.
    sound.gainVariation = sound.minGainModifier != 1.0f || sound.maxGainModifier != 1.0f;
    sound.pitchVariation = sound.minPitchModifier != 0.0f || sound.maxPitchModifier != 0.0f;
    ReadCustomParameters(node, &sound.custom);
  });
  const auto soundLabel = [&](int32_t i) { return data.sounds[i].label.c_str(); };
  // Runs after all sounds are filled, since collisions are settled by comparing labels through the
  // table. The answers have to be built before ReadEvents, which finds its members through
  // GetSoundIndex.
  ResolveCollisions(data.soundIndex, soundLabel);
  BuildAnswers(data.soundIndex, soundLabel, &data.soundAnswers);
  return true;
}

// Splits at any of the separators, dropping empty pieces.
std::vector<std::string> Split(const char* text, const char* separators) {
  std::vector<std::string> pieces;
  std::string piece;
  for (const char* p = text; ; ++p) {
    // The end of the text also closes a piece, so the last one is kept without a separator after
    // it. With " ," as separators, "a, b" gives "a" and "b".
    if (*p == '\0' || std::strchr(separators, *p)) {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
      if (*p == '\0') break;
    } else {
      piece += *p;
    }
  }
  return pieces;
}

bool ReadEvents(const pugi::xml_node& section, WuxSoundPackXMLInternalData& data, WuxSoundPackXML& pack) {
  const auto size = SectionSize(section);
  if (!size) return false;
  data.events.assign(*size, SoundPackEvent{});
  data.eventIndex.assign(*size, LabelIndexEntry{});
  ReadRecords(section, "event", data.events, [&](const pugi::xml_node& node, SoundPackEvent& event, int32_t index) {
    if (const char* label = Text(node, "label")) {
      event.label = label;
      data.eventIndex[index] = LabelIndexEntry{Crc32(Lowered(label)), index};
    }
    // An absent or unknown type leaves kPolicyNone, for which PickEventSound chooses no sound.
    int32_t policy = kPolicyNone;
    ReadNamed(node, "type", kPolicies, &policy);
    event.policy = static_cast<int16_t>(policy);
    if (const char* value = Text(node, "value")) {
      for (const std::string& piece : Split(value, " ,")) {
        // Labels that match no sound are dropped. A label listed twice is kept twice, which makes
        // it more likely in a random pick.
        const int32_t sound = pack.GetSoundIndex(piece.c_str());
        if (sound >= 0) event.members.push_back(sound);
      }
    }
    if (const char* params = Text(node, "params")) {
      const auto pieces = Split(params, " ;");
      // Must follow the reading of the members, since their number limits noRepeat. With three
      // members, "5;80" gives a noRepeat of 3 and a probability of 80.
      const int32_t count = static_cast<int32_t>(event.members.size());
      if (!pieces.empty()) event.noRepeat = static_cast<int16_t>(std::clamp(ParseInt(pieces[0].c_str()), 0, count));
      if (pieces.size() > 1) event.probability = static_cast<int16_t>(std::clamp(ParseInt(pieces[1].c_str()), 0, 100));
    }
    ReadFloat(node, "cooldownvalue", &event.cooldownValue);
    ReadNamed(node, "cooldowntype", kCooldownKinds, &event.cooldownKind);
    ReadCustomParameters(node, &event.custom);
    // The position is kept in 16 bits, so the count is capped to fit. A random start lies in
    // 0..count-1; the other policies start at count, which PickEventSound wraps to the first
    // member.
    const int32_t count = static_cast<int32_t>(std::min<size_t>(event.members.size(), INT16_MAX));
    event.playlistPosition =
        static_cast<int16_t>(event.policy == kPolicyPlaylistRandomStart && count > 0 ? Random() % count : count);
  });
  const auto eventLabel = [&](int32_t i) { return data.events[i].label.c_str(); };
  ResolveCollisions(data.eventIndex, eventLabel);
  BuildAnswers(data.eventIndex, eventLabel, &data.eventAnswers);
  return true;
}

}  // namespace

// ---- Label answers

void LabelAnswers::Clear() {
  slots_.clear();
  labels_.clear();
  count_ = 0;
}

// Eight bytes at a time, each word folded in by a multiply; the length seeds it.
inline uint32_t LabelAnswers::Hash(std::string_view lowered) {
  // The last bytes are padded with zeros below, so texts that differ only in trailing zero bytes
  // give the same words; the length in the seed tells them apart.
  uint64_t h = 0x9E3779B97F4A7C15ull ^ lowered.size();
  size_t i = 0;
  for (; i + 8 <= lowered.size(); i += 8) {
    uint64_t word;
    // Copying the bytes avoids an unaligned read through a cast pointer.
    std::memcpy(&word, lowered.data() + i, 8);
    h = (h ^ word) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  if (i < lowered.size()) {
    uint64_t word = 0;
    for (size_t j = i; j < lowered.size(); ++j) {
      word |= uint64_t{static_cast<unsigned char>(lowered[j])} << (8 * (j - i));
    }
    h = (h ^ word) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  // The upper half of the product is returned because its bits depend on more of the input than
  // the low ones, and SlotOf uses the low bits of the result.
  h *= 0xC4CEB9FE1A85EC53ull;
  return static_cast<uint32_t>(h >> 32);
}

namespace {

// Whether two texts of the same length are equal: words of eight bytes, then the last bytes.
inline bool SameBytes(const char* a, const char* b, size_t length) {
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return false;
  }
  for (; i < length; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

inline size_t LabelAnswers::SlotOf(std::string_view lowered, uint32_t hash) const {
  // The mask works because Add keeps the slot count a power of two. The table must not be empty
  // here, or the mask would wrap round.
  const size_t mask = slots_.size() - 1;
  // Probes slot by slot and wraps at the end: with 16 slots, a hash ending in 15 tries slot 15 and
  // then 0. The loop ends because Add keeps at least half of the slots free.
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const Entry& entry = slots_[slot];
    if (entry.offset == kEmpty) return slot;
    // The hash and the length are compared first, so the bytes are read only for a likely match.
    if (entry.hash == hash && entry.length == lowered.size() &&
        SameBytes(labels_.data() + entry.offset, lowered.data(), lowered.size())) {
      return slot;
    }
  }
}

bool LabelAnswers::Holds(std::string_view lowered) const {
  return !slots_.empty() && slots_[SlotOf(lowered, Hash(lowered))].offset != kEmpty;
}

bool LabelAnswers::Add(std::string_view lowered, int32_t answer) {
  // The first answer stored for a label stays; a second Add changes nothing.
  if (Holds(lowered)) return false;
  // At most half full, so that a probe soon meets a free slot.
  if (2 * (count_ + 1) > slots_.size()) {
    std::vector<Entry> old = std::move(slots_);
    slots_.assign(std::max<size_t>(16, 2 * old.size()), Entry{});
    for (const Entry& entry : old) {
      if (entry.offset == kEmpty) continue;
      // The stored hash saves hashing the text again. Entries hold offsets into labels_, so they
      // stay valid when slots move or labels_ grows.
      slots_[SlotOf(std::string_view(labels_.data() + entry.offset, entry.length), entry.hash)] = entry;
    }
  }
  const uint32_t hash = Hash(lowered);
  // The entry takes the current size of labels_ as its offset, so it has to be written before the
  // text is appended.
  slots_[SlotOf(lowered, hash)] =
      Entry{hash, answer, static_cast<uint32_t>(labels_.size()), static_cast<uint32_t>(lowered.size())};
  labels_.append(lowered);
  ++count_;
  return true;
}

int32_t LabelAnswers::Find(std::string_view lowered) const {
  if (slots_.empty()) return -1;
  const Entry& entry = slots_[SlotOf(lowered, Hash(lowered))];
  return entry.offset == kEmpty ? -1 : entry.answer;
}

// ---- WuxSoundPackXML

WuxSoundPackXML::WuxSoundPackXML(WuxEngine* engine)
    : engine_(engine), now_(&GetTime), data_(std::make_unique<WuxSoundPackXMLInternalData>()) {
  data_->labelBuffer.reserve(64);
}

WuxSoundPackXML::~WuxSoundPackXML() = default;

void WuxSoundPackXML::SetClock(double (*now)()) { now_ = now ? now : &GetTime; }

// The returned text is the shared label buffer, which the next label or event lookup overwrites.
// Null is treated as an empty label.
const char* WuxSoundPackXML::GetLowerCaseHashLabel(const char* label) {
  // Lowered in place: the buffer keeps its storage from call to call.
  std::string& buffer = data_->labelBuffer;
  const size_t length = label ? std::strlen(label) : 0;
  buffer.resize(length);
  char* out = buffer.data();
  for (size_t i = 0; i < length; ++i) {
    const char c = label[i];
    // The cast turns characters below A into large values, so one comparison covers both ends: Z
    // gives 25 and is changed, while @ gives 255 and is not.
    out[i] = static_cast<char>(c + (static_cast<unsigned char>(c - 'A') < 26 ? 32 : 0));
  }
  return buffer.c_str();
}

// Drops the earlier pack before the file is opened, so a failed load does not bring it back, and
// sections read before the failure stay filled. Texts and parameter pointers handed out earlier
// become invalid here.
bool WuxSoundPackXML::LoadXML(const char* path) {
  if (!data_ || !path) return false;
  const std::string labelBuffer = std::move(data_->labelBuffer);
  *data_ = WuxSoundPackXMLInternalData{};
  data_->labelBuffer = labelBuffer;

  FileSystemInterface* fs = WuxNewFileSystem();
  FileInterface* file = fs ? fs->OpenFile(path, kReadMode) : nullptr;
  if (!file) return false;
  const int64_t size = file->Seek(0, 2) == 0 ? file->Tell() : -1;
  if (size < 0 || size > kMaxFileBytes || file->Seek(0, 0) != 0) {
    fs->CloseFile(file);
    return false;
  }
  char* text = static_cast<char*>(HostAlloc(static_cast<size_t>(size) + 1, kSource, "LoadXML"));
  // The whole file is read as one item, so 1 is the only success. An empty file counts as a
  // failure.
  const bool read = text && size > 0 && file->Read(text, static_cast<int>(size), 1) == 1;
  fs->CloseFile(file);
  if (!read) {
    HostFree(text);
    return false;
  }
  text[size] = '\0';
  pugi::xml_document document;
  // load_buffer parses a copy of its own, so the text can be freed at once.
  const pugi::xml_parse_result parsed = document.load_buffer(text, static_cast<size_t>(size));
  HostFree(text);
  if (!parsed) return false;

  const pugi::xml_node root = document.child("soundpack");
  const pugi::xml_node config = root.child("config");
  // A root of another name yields an empty node, whose children are empty too, so that case also
  // ends here.
  if (!config) return false;
  ReadConfig(config, *data_);
  const pugi::xml_node groups = root.child("groups");
  // Each section must be present, though it may declare a size of 0. Later sections resolve names
  // against the earlier tables, so this order has to stay.
  if (!groups || !ReadGroups(groups, *data_)) return false;
  const pugi::xml_node banks = root.child("banks");
  if (!banks || !ReadBanks(banks, *data_)) return false;
  const pugi::xml_node sounds = root.child("sounds");
  if (!sounds || !ReadSounds(sounds, *data_)) return false;
  const pugi::xml_node events = root.child("events");
  if (!events) return false;
  return ReadEvents(events, *data_, *this);
}

bool WuxSoundPackXML::RegisterGroups() {
  if (!data_ || !engine_) return false;
  for (size_t i = 0; i < data_->groups.size(); ++i) {
    const SoundPackGroup& group = data_->groups[i];
    GroupDescription description;
    description.name = group.name.c_str();
    description.parent = i == 0 ? -1 : group.parent;  // the master group has no parent
    description.gain = group.gain;
    description.gainFactor = 1.0f;
    description.enabled = group.enabled ? 1 : 0;
    // Entry 0 replaces the engine's group 0 and the others are added in table order, parents
    // before children. If one is refused, those already added stay registered.
    if (i == 0) {
      engine_->SetGroup(0, description);
    } else if (engine_->AddGroup(description) == -1) {
      return false;
    }
  }
  return true;
}

bool WuxSoundPackXML::RegisterBanks() {
  if (!data_ || !engine_) return false;
  for (size_t i = 0; i < data_->banks.size(); ++i) {
    const SoundPackBank& bank = data_->banks[i];
    PriorityBankDescription description;
    description.label = bank.label.c_str();
    description.threshold = bank.threshold;
    description.maxPlaybacks = bank.maxPlaybacks;
    description.behaviour = bank.behaviour;
    description.parent = i == 0 ? -1 : bank.parent;  // the default bank has no parent
    description.hasPriority = bank.hasPriority ? 1 : 0;
    description.priority = bank.priority;
    // Works as in RegisterGroups: entry 0 replaces the default bank, and a refused bank ends the
    // loop with the earlier ones in place.
    if (i == 0) {
      engine_->SetPriorityBank(0, description);
    } else if (engine_->AddPriorityBank(description) == -1) {
      return false;
    }
  }
  return true;
}

int32_t WuxSoundPackXML::GetSoundCount() const { return data_ ? static_cast<int32_t>(data_->sounds.size()) : 0; }

int32_t WuxSoundPackXML::GetSoundIndex(const char* label) {
  if (!data_ || !label) return -1;
  // Leaves the lowered label in labelBuffer, where the next line reads it.
  GetLowerCaseHashLabel(label);
  return data_->soundAnswers.Find(data_->labelBuffer);
}

int32_t WuxSoundPackXML::GetEventIndex(const char* label) {
  if (!data_ || !label) return -1;
  GetLowerCaseHashLabel(label);
  return data_->eventAnswers.Find(data_->labelBuffer);
}

// The text belongs to the pack and lasts until the next LoadXML or the pack's end.
bool WuxSoundPackXML::GetSoundName(int32_t index, const char** label) const {
  if (!data_ || index < 0 || index >= GetSoundCount() || !label) return false;
  *label = data_->sounds[index].label.c_str();
  return true;
}

bool WuxSoundPackXML::GetSoundLoadInfo(int32_t index, SoundLoadParams* params) const {
  if (!data_ || index < 0 || index >= GetSoundCount() || !params) return false;
  const SoundPackSound& sound = data_->sounds[index];
  params->streamType = 1;
  params->streamParameter = sound.hasFileName ? sound.fileName.c_str() : nullptr;
  params->decoderType = sound.format;
  params->reserved = 0;
  params->loadingMode = sound.loadingMode;
  params->soundIndex = index;
  // This is the index in the pack's own table, whereas GetSoundInfo gives the engine's index for
  // the same group.
  params->groupIndex = sound.group;
  params->customParameterCount = static_cast<int32_t>(sound.custom.pointers.size());
  params->customParameters = sound.custom.pointers.empty() ? nullptr : sound.custom.pointers.data();
  return true;
}

bool WuxSoundPackXML::GetSoundInfo(int32_t index, EmitterParams* params) const {
  if (!data_ || index < 0 || index >= GetSoundCount() || !params) return false;
  const SoundPackSound& sound = data_->sounds[index];
  params->baseGain = sound.baseGain;
  params->minGainModifier = sound.minGainModifier;
  params->maxGainModifier = sound.maxGainModifier;
  params->gainVariation = sound.gainVariation;
  params->basePitch = sound.basePitch;
  params->minPitchModifier = sound.minPitchModifier;
  params->maxPitchModifier = sound.maxPitchModifier;
  params->pitchVariation = sound.pitchVariation;
  params->loop = sound.loop;
  const bool hasGroup = sound.group >= 0 && sound.group < static_cast<int32_t>(data_->groups.size());
  const bool hasBank = sound.bank >= 0 && sound.bank < static_cast<int32_t>(data_->banks.size());
  // The engine may number its groups differently from the pack, so the index is looked up by name.
  // Without an engine or a valid group it is -1.
  params->groupIndex = engine_ && hasGroup ? engine_->GetGroupIndex(data_->groups[sound.group].name.c_str()) : -1;
  params->priorityBankIndex =
      engine_ && hasBank ? engine_->GetPriorityBankIndex(data_->banks[sound.bank].label.c_str()) : -1;
  params->priority = sound.priority;
  // Mode 0 is no 3D, mode 1 is 3D in world space and mode 2 is 3D relative to the listener. The
  // relative flag is set for every mode but 1, so for sounds without 3D as well.
  params->enable3D = sound.mode3d != 0;
  params->listenerRelative = sound.mode3d != 1 ? 1 : 0;
  params->maxDistance = sound.maxDistance;
  params->referenceDistance = sound.referenceDistance;
  params->rolloff = sound.rolloff;
  params->busName = sound.bus.c_str();
  params->killOnResume = sound.killOnResume;
  params->fadeOnPlay = sound.fadeOnPlay;
  params->fadeOnStop = sound.fadeOnStop;
  params->soundIndex = index;
  params->reserved[0] = params->reserved[1] = params->reserved[2] = 0;
  params->customParameterCount = static_cast<int32_t>(sound.custom.pointers.size());
  params->customParameters = sound.custom.pointers.empty() ? nullptr : sound.custom.pointers.data();
  return true;
}

// A sound label wins over an event of the same name. For an event each call counts as a play
// attempt and changes its state. False can also mean that the cooldown or the probability held the
// play back, since the pick then succeeds with -1.
bool WuxSoundPackXML::ResolveEvent(const char* label, EmitterParams* params) {
  const int32_t sound = GetSoundIndex(label);
  if (sound >= 0) return GetSoundInfo(sound, params);
  const int32_t event = GetEventIndex(label);
  int32_t picked = -1;
  if (event < 0 || !PickEventSound(event, &picked) || picked < 0) return false;
  return GetSoundInfo(picked, params);
}

// False means a bad argument or an event without members. True with a sound of -1 means that the
// event is valid but plays nothing this time.
bool WuxSoundPackXML::PickEventSound(int32_t eventIndex, int32_t* sound) {
  if (!data_ || !sound || eventIndex < 0 || eventIndex >= static_cast<int32_t>(data_->events.size())) return false;
  SoundPackEvent& event = data_->events[eventIndex];
  if (event.members.empty()) return false;
  *sound = -1;
  // Counts calls rather than time. With a value of 3 and a state of 0, the first call goes to -1,
  // is raised to 2 and plays; the next two reach 1 and 0 and stay silent, and the fourth plays
  // again.
  if (event.cooldownKind == kCooldownPlays) {
    if (event.cooldownState < 0) event.cooldownState = 0;
    event.cooldownState -= 1;
    if (event.cooldownState > event.cooldownValue) event.cooldownState = event.cooldownValue;
    if (event.cooldownState >= 0) return true;
    event.cooldownState += event.cooldownValue;
  } else {
    const double now = now_();
    float elapsed = static_cast<float>(now - event.cooldownState);
    // If the clock has gone back, the cooldown starts over from the present time instead of
    // waiting for the old one to be reached.
    if (elapsed < 0) {
      event.cooldownState = now;
      elapsed = 0;
    }
    if (elapsed < event.cooldownValue) return true;
    // Set before the probability is drawn, so a play that loses the draw still starts the
    // cooldown.
    event.cooldownState = now;
  }
  // The draw lies in 0..99, so a probability of 100 passes each time, 0 never does, and 30 passes
  // for 0 to 29.
  if (Random() % 100 >= event.probability) return true;
  const int32_t count = static_cast<int32_t>(event.members.size());
  switch (event.policy) {
    case kPolicyPlaylist:
    case kPolicyPlaylistRandomStart:
      // A position equal to count, left by the last member or set at load, wraps to the first one
      // here.
      if (event.playlistPosition < 0 || event.playlistPosition >= count) event.playlistPosition = 0;
      *sound = event.members[event.playlistPosition++];
      return true;
    case kPolicyRandom: {
      const int32_t i = Random() % count;
      *sound = event.members[i];
      event.recent.push_back(*sound);
      // Fills the gap with the last member, which is cheap but changes the order; a random pick
      // does not depend on it.
      event.members[i] = event.members.back();
      event.members.pop_back();
      // Members in recent cannot be picked until they return. With A, B, C and a noRepeat of 1,
      // picking B leaves A and C; picking A then brings B back, so A cannot follow itself. The
      // second condition keeps members from running empty, which the next call needs for its
      // modulo.
      if (static_cast<int32_t>(event.recent.size()) > event.noRepeat || event.members.empty()) {
        event.members.push_back(event.recent.front());
        event.recent.pop_front();
      }
      return true;
    }
    default:
      return true;
  }
}

}  // namespace wux
