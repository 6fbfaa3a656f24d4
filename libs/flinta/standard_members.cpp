/*
 * Maps member names to small ids through a hash table filled from a constant list.
 * fillStandardMembers must run before lookups can succeed, and clearStandardMembers drops the
 * table again. A lookup on a permanent string also leaves its result in the string as a mark, so
 * later lookups of that string skip the table.
 */
#include "libs/flinta/standard_members.h"

#include <new>

#include "libs/flinta/array.h"
#include "libs/flinta/hash.h"
#include "libs/flinta/memory.h"

namespace flinta {
namespace {

// Several names may share an id, such as "_x" and "x" for 0, so both spellings reach the same
// member. The array size is fixed by kStandardMemberNameCount: a surplus entry does not compile,
// while a missing one leaves a null name at the end for fillStandardMembers to read. Change the
// count together with the list.
const StandardMemberEntry kEntries[kStandardMemberNameCount] = {
    {"_x", 0},
    {"x", 0},
    {"_y", 1},
    {"y", 1},
    {"_xscale", 2},
    {"scaleX", 2},
    {"_yscale", 3},
    {"scaleY", 3},
    {"_currentframe", 4},
    {"currentFrame", 4},
    {"_totalframes", 5},
    {"totalFrames", 5},
    {"_alpha", 6},
    {"alpha", 6},
    {"_visible", 7},
    {"visible", 7},
    {"_width", 8},
    {"width", 8},
    {"_height", 9},
    {"height", 9},
    {"_rotation", 10},
    {"_zrotation", 10},
    {"rotation", 10},
    {"rotationZ", 10},
    {"_target", 11},
    {"_framesloaded", 12},
    {"_name", 13},
    {"name", 13},
    {"_droptarget", 14},
    {"_url", 15},
    {"url", 15},
    {"_highquality", 16},
    {"_focusrect", 17},
    {"_soundbuftime", 18},
    {"_xmouse", 19},
    {"mouseX", 19},
    {"_ymouse", 20},
    {"mouseY", 20},
    {"_parent", 21},
    {"parent", 21},
    {"text", 22},
    {"htmlText", 23},
    {"textWidth", 24},
    {"textHeight", 25},
    {"textColor", 26},
    {"border", 27},
    {"multiline", 28},
    {"wordWrap", 29},
    {"leading", 30},
    {"type", 31},
    {"backgroundColor", 32},
    {"_this", 33},
    {"this", 34},
    {"_root", 35},
    {"root", 35},
    {".", 36},
    {"..", 37},
    {"_level0", 38},
    {"_global", 39},
    {"stage", 40},
    {"enabled", 41},
    {"transform", 42},
    {"matrix", 43},
    {"concatenatedMatrix", 44},
    {"colorTransform", 45},
    {"concatenatedColorTransform", 46},
    {"length", 47},
    {"prototype", 48},
    {"graphics", 49},
    {"filters", 50},
    {"blurX", 51},
    {"blurY", 52},
    {"currentLabel", 53},
    {"currentLabels", 54},
    {"currentFrameLabel", 55},
    {"styleSheet", 56},
    {"maxChars", 57},
    {"displayAsPassword", 58},
    {"restrict", 59},
    {"numLines", 60},
    {"numChildren", 61},
    {"mouseEnabled", 62},
    {"mouseChildren", 63},
    {"stageWidth", 64},
    {"stageHeight", 65},
    {"scaleMode", 66},
    {"align", 67},
    {"left", 68},
    {"right", 69},
    {"top", 70},
    {"bottom", 71},
    {"target", 72},
    {"currentTarget", 73},
    {"eventPhase", 74},
    {"buttonDown", 75},
    {"localX", 76},
    {"localY", 77},
    {"stageX", 78},
    {"stageY", 79},
    {"componentX", 80},
    {"componentY", 81},
    {"mapBitmap", 82},
    {"mapPoint", 83},
    {"bitmapData", 84},
    {"contentLoaderInfo", 85},
    {"content", 86},
    {"parameters", 87},
    {"loaderInfo", 88},
    {"loader", 89},
    {"frame", 90},
    {"message", 91},
    {"charCode", 92},
    {"keyCode", 93},
    {"altKey", 94},
    {"ctrlKey", 95},
    {"shiftKey", 96},
    {"mask", 97},
    {"cacheAsBitmap", 98},
    {"relatedObject", 99},
    {"focus", 100},
    {"matrix3D", 101},
    {"angle", 102},
    {"distance", 103},
    {"inner", 104},
    {"strength", 105},
    {"_z", 106},
    {"z", 106},
    {"scaleZ", 107},
    {"_xrotation", 108},
    {"rotationX", 108},
    {"_yrotation", 109},
    {"rotationY", 109},
    {"_fov", 110},
    {"_cameraDistanceSort", 111},
    {"_reflectionDistance", 112},
    {"_reflectionAlpha", 113},
    {"mapScaleX", 114},
    {"mapScaleY", 115},
    {"controllerID", 116},
};

struct Table {
  hash<String, int, string_hash_functor<String>> ids;
  // Holds the names in the order of kEntries, aliases included, so a position here is not an id.
  array<String> names;
};

// Null before filling and after clearing; the functions below use that to tell whether the table
// exists.
Table* table = nullptr;

// The largest id a string's seven mark bits hold (id + 2 at most 127).
constexpr int kMaxMarkedId = 125;
// The highest id is 116, whose mark is 118, so it fits in seven bits.
static_assert(kStandardMemberIdCount - 1 <= kMaxMarkedId, "every standard member id fits a string's mark");

}  // namespace

const StandardMemberEntry* standardMemberEntries() { return kEntries; }

// The mark is the id plus 2, which leaves 0 for "not looked up yet" and 1 for "not a standard
// member". For "_x" the id 0 is stored as 2 and read back as 2 - 2 = 0; an unknown name stores 1
// and reads back as -1.
int getStandardMember(const String& name) {
  // Member names of scripts are permanent strings: each is looked up once, then answered from
  // the mark the string carries, without hashing or comparing its text again.
  const bool permanent = name.isPermanent();
  if (permanent) {
    const uint32_t mark = name.standardMemberMark();
    if (mark != 0) return static_cast<int>(mark) - 2;
  }
  // Returns before any mark is set, so a name asked for too early is not remembered as unknown and
  // can still be found after filling.
  if (!table) return -1;
  int id = -1;
  if (!table->ids.get(name, &id)) id = -1;
  // Misses are marked too, which spares ordinary member names a second hash lookup.
  if (permanent && id < kMaxMarkedId) name.setStandardMemberMark(static_cast<uint32_t>(id + 2));
  return id;
}

// Calling it again while the table exists does nothing.
void fillStandardMembers() {
  if (table) return;
  // Storage comes from allocObject and the object is built in place, so it must be released by an
  // explicit destructor call and freeMemory, not by delete.
  table = new (allocObject(sizeof(Table))) Table();
  table->ids.set_capacity(kStandardMemberIdCount);
  for (const StandardMemberEntry& entry : kEntries) {
    const String name(entry.name);
    table->names.push_back(name);
    table->ids.set(name, entry.id);
  }
}

void clearStandardMembers() {
  if (!table) return;
  Table* dying = table;
  // The pointer is reset before destruction, so a lookup made while the table is being torn down
  // finds no table instead of a half-destroyed one. Marks already set on strings are left alone;
  // they stay correct after a refill because kEntries is constant.
  table = nullptr;
  dying->~Table();
  freeMemory(dying);
}

// Counts names rather than ids: "_x" and "x" add two.
int standardMemberCount() { return table ? table->ids.size() : 0; }

}  // namespace flinta
