/*
 * Turns a text field record of a movie into a definition, and each field made from it into
 * laid-out glyph records that it draws. A change of text passes through formatText, which rebuilds
 * the layout and marks the render cache stale; display then replays that cache or draws the
 * records once per filter. The text may be tied to a script variable: refreshFromVariable pulls
 * its value in at construction, on advance and on toString, and setTextAndVariable writes the text
 * out. Hit tests, focus changes and mouse-up events on links bring input to the field.
 */
#include "libs/flinta/as_events.h"
#include "libs/flinta/edit_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as_loader.h"
#include "libs/flinta/bitmap_character_def.h"
#include "libs/flinta/font.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/log.h"
#include "libs/flinta/movie_definition.h"
#include "libs/flinta/player.h"
#include "libs/flinta/render_handler.h"
#include "libs/flinta/root.h"
#include "libs/flinta/standard_members.h"
#include "libs/flinta/stream.h"
#include "libs/flinta/system.h"
#include "libs/flinta/target_path.h"

namespace flinta {

namespace {

// Origin of the text inside the field's bounds.
constexpr float kTextInset = 2.0f;
constexpr float kCaretWidth = 2.0f;
// What the layout keeps free at the right edge of a line.
constexpr float kMirrorInset = 4.0f;

// Submits a line strip through count points (x, y pairs) in the handler's current state, drawn at
// once: the points live on the caller's stack.
void submitLineStrip(RenderHandler* handler, const float* points, int32_t count, const Rect& bounds) {
  DrawRequest line;
  line.kind = DrawRequest::kLineStrip;
  line.immediate = 1;
  line.vertices = points;
  line.vertexCount = count;
  line.bounds = bounds;
  handler->submit(line);
}

}  // namespace

// Definition.

EditTextCharacterDef::EditTextCharacterDef(Player* player, MovieDefinitionSub* movie)
    : CharacterDef(player), movie_(movie) {}

// The flags are read in stream order, and the optional fields after them are present only when
// their flag was set. A read whose value is dropped must therefore stay where it is, or every
// later field shifts.
void EditTextCharacterDef::read(Stream* in) {
  in->readRect(&bounds);
  // The flags start on the byte after the rectangle.
  in->align();
  const bool hasText = in->readBool();
  wordWrap = in->readBool();
  multiline = in->readBool();
  password = in->readBool();
  readOnly = in->readBool();
  const bool hasColor = in->readBool();
  const bool hasMaxLength = in->readBool();
  const bool hasFont = in->readBool();
  in->readBool();  // has font class: the class name is not read by this player
  autoSize = in->readBool();
  const bool hasLayout = in->readBool();
  noSelect = in->readBool();
  border = in->readBool();
  in->readBool();  // was static
  html = in->readBool();
  useOutlines = in->readBool();
  if (hasFont) {
    fontId = in->readU16();
    // Lengths are stored in twentieths of a pixel: 240 gives 12.
    textHeight = in->readU16() / 20.0f;
  }
  if (hasColor) in->readRGBA(&color);
  if (hasMaxLength) maxLength = in->readU16();
  if (hasLayout) {
    alignment = in->readU8();
    leftMargin = in->readU16() / 20.0f;
    rightMargin = in->readU16() / 20.0f;
    // Indent and leading are signed, unlike the margins: -40 gives -2 pixels.
    indent = in->readS16() / 20.0f;
    leading = in->readS16() / 20.0f;
  }
  in->readString(&variableName);
  if (hasText) {
    String text;
    in->readString(&text);
    initialText = extractInitialText(text);
  }
}

bool EditTextCharacterDef::readCsmSettings(Stream* in) {
  readCsmTextSettings(in, &csm);
  return true;
}

// Takes the text between the first closing tag and the nearest '>' before it: "<p><b>Hi</b>
// you</p>" gives "Hi", and "<p></p>" gives an empty string. Text without a closing tag, or with no
// '>' ahead of it, is kept whole. The length limit applies in both cases.
String EditTextCharacterDef::extractInitialText(const String& text) {
  const char* start = text.c_str();
  const char* closing = std::strstr(start, "</");
  String out = text;
  if (closing) {
    const char* open = closing;
    while (open > start && open[-1] != '>') --open;
    if (open > start) out = String(open, static_cast<int>(closing - open));
  }
  if (out.length() > kMaxInitialText) out = String(out.c_str(), kMaxInitialText);
  return out;
}

// The lookup runs on the first call only, so an undefined font is logged once per definition;
// later calls return the same result, which may be null. A font that was set beforehand is kept.
Font* EditTextCharacterDef::resolveFont() {
  if (!fontLooked_) {
    fontLooked_ = true;
    if (fontId >= 0 && !font && movie_) {
      CharacterDef* found = movie_->getFont(fontId);
      if (found && found->is(kClassFont)) {
        font = static_cast<Font*>(found);
      } else {
        logError("error: text style with undefined font; font_id = %d\n", fontId);
      }
    }
  }
  return font.get();
}

Character* EditTextCharacterDef::createCharacterInstance(Character* parent, int id) {
  Player* player = getPlayer();
  if (!player) return nullptr;
  resolveFont();
  return player->createEditTextInstance(this, parent, id);
}

// The character id stands ahead of the record that read parses, so it has to be taken off the
// stream first. The local smart_ptr holds the definition until it has been added.
void defineEditTextLoader(Stream* stream, int tagType, MovieDefinitionSub* definition) {
  (void)tagType;
  const int id = stream->readU16();
  smart_ptr<EditTextCharacterDef> text = new EditTextCharacterDef(definition->getPlayer(), definition);
  text->read(stream);
  definition->addCharacter(id, text.get());
}

// Field.

EditTextCharacter::EditTextCharacter(Player* player, Character* parent, EditTextCharacterDef* definition, int id)
    : Character(player, parent, id, kKindEditText), definition_(definition) {
  // A field created without a definition gets an empty one of its own, so the methods below use
  // definition_ without a null test.
  if (!definition_) definition_ = new EditTextCharacterDef(player, nullptr);
  EditTextCharacterDef& d = *definition_;
  wordWrap_ = d.wordWrap;
  multiline_ = d.multiline;
  password_ = d.password;
  readOnly_ = d.readOnly;
  bounds_ = d.bounds;
  color_ = d.color;
  textHeight_ = d.textHeight;
  font_ = d.resolveFont();
  if (!font_ && !d.movie()) {
    // A field made by script shows a device font of its own.
    font_ = new Font(player);
  }
  alignment_ = d.alignment;
  leftMargin_ = d.leftMargin;
  rightMargin_ = d.rightMargin;
  indent_ = d.indent;
  leading_ = d.leading;
  // The definition's text goes in first, a value already held by the bound variable replaces it,
  // and the outcome is written back. A variable without a value thus starts out with the field's
  // text.
  setText(d.initialText, false);
  refreshFromVariable();
  setTextAndVariable(text_, false);
  // A field bound to a variable has to advance, because advance is where the variable is polled.
  setNeedsAdvance(!d.variableName.empty());
}

EditTextCharacter::~EditTextCharacter() = default;

bool EditTextCharacter::is(int classId) const {
  return classId == kClassTextField || classId == kClassDisplayObject || Character::is(classId);
}

CharacterDef* EditTextCharacter::getDefinition() { return definition_.get(); }

void EditTextCharacter::setGlyphTextureIndex(int index) {
  PlayerContext* context = getPlayer() ? getPlayer()->getContext() : nullptr;
  // Without a glyph provider the count is 1, which leaves index 0 only. With three caches, an
  // index of 5 becomes 2. The inner max keeps the clamp's range valid when the provider reports no
  // cache.
  const int count = context && context->deviceGlyphProvider ? context->deviceGlyphProvider->cacheCount() : 1;
  glyphTextureIndex_ = std::clamp(index, 0, std::max(0, count - 1));
  formatText();
}

void EditTextCharacter::setText(const String& text, bool html) {
  // The same text again changes nothing, not even whether the source is HTML.
  if (!html) {
    if (text_ == text) return;
    sourceText_ = text;
    text_ = text;
  } else {
    // HTML is compared with the source, since text_ is cleared below and does not hold the markup.
    if (sourceText_ == text) return;
    sourceText_ = text;
    text_ = String();
  }
  // Set before formatText, which chooses between the HTML reader and plain runs by this flag.
  sourceIsHtml_ = html;
  formatText();
}

// Splits the variable name into the object that holds it and the member's name. A name with a path
// is looked up from the parent, a bare name is a member of the parent itself. Returns false when
// there is no variable, no parent, or the path leads to no object.
bool EditTextCharacter::resolveVariable(ASObject** target, String* name) {
  const String& variable = definition_->variableName;
  if (variable.empty()) return false;
  ASObject* parent = getParent();
  if (!parent) return false;
  String path;
  String last;
  if (parsePath(variable, &path, &last)) {
    *target = findTarget(parent, path);
    *name = last;
  } else {
    *target = parent;
    *name = variable;
  }
  return *target != nullptr;
}

void EditTextCharacter::setTextAndVariable(const String& text, bool html) {
  // The argument may be text_ itself, as in the constructor, and an HTML setText clears text_; the
  // copy keeps the value for the variable.
  const String copy = text;
  setText(copy, html);
  ASObject* target = nullptr;
  String name;
  if (!resolveVariable(&target, &name)) return;
  // Setting a member may run script, so the target is held until both attempts below are over.
  smart_ptr<ASObject> hold(target);
  const ASValue value(copy.c_str());
  const int id = flinta::getStandardMember(name);
  // A standard member is tried first; a name that is none, or one the target does not accept, is
  // set as an ordinary member.
  if (id >= 0 && target->setStandardMember(id, value)) return;
  target->setMember(StringI(name), value);
}

// Copies the variable's value into the field when it differs from text_. The field keeps its text
// when the variable cannot be resolved or has no value.
void EditTextCharacter::refreshFromVariable() {
  if (refreshing_) return;
  ASObject* target = nullptr;
  String name;
  if (!resolveVariable(&target, &name)) return;
  smart_ptr<ASObject> hold(target);
  ASValue value;
  const int id = flinta::getStandardMember(name);
  if (!(id >= 0 && target->getStandardMember(id, &value)) && !target->getMember(StringI(name), &value)) return;
  // A variable that holds this very field would be converted through toString, which leads back
  // here.
  if (value.toObject() == this) return;
  // The conversion may run script that asks this field for its text; the flag makes that inner
  // call return at once instead of recursing.
  refreshing_ = true;
  const String text = value.convertToString();
  refreshing_ = false;
  if (!(text == text_)) setText(text, false);
}

// Reads the variable first, so a caller sees its current value even between two advances.
String EditTextCharacter::toString() {
  refreshFromVariable();
  return text_;
}

void EditTextCharacter::advance(float seconds) {
  Character::advance(seconds);
  refreshFromVariable();
  // Iterates over a copy, because an object's advance may run script that reformats the field, and
  // formatText clears inlineObjects_.
  const array<smart_ptr<Character>> objects = inlineObjects_;
  for (const smart_ptr<Character>& object : objects) object->advance(seconds);
}

bool EditTextCharacter::styleOfClass(const String& className, String* properties) {
  ASObject* sheet = styleSheet_.get();
  return sheet && sheet->is(kClassStyleSheet) && static_cast<ASStyleSheet*>(sheet)->styleOfClass(className, properties);
}

// An exported bitmap comes first; otherwise a file is tried under the working folder and then at
// the source path as given. Only a loaded file is added to inlineBitmaps_, which holds it until
// the next formatText clears the list. Returns null when neither path loads.
BitmapInfo* EditTextCharacter::findImage(const String& source) {
  if (auto* bitmap = dynamic_cast<BitmapCharacterDef*>(findExportedResource(source))) return bitmap->getBitmapInfo();
  HostInterface* host = hostInterface();
  Player* player = getPlayer();
  if (!host || !getRenderHandler() || !player) return nullptr;
  const String paths[2] = {host->fullPath(player->getWorkingFolder().c_str(), source.c_str()), source};
  for (const String& path : paths) {
    BitmapInfo* bitmap = render::loadImageBitmap(path.c_str());
    if (!bitmap) continue;
    inlineBitmaps_.push_back(smart_ptr<BitmapInfo>(bitmap));
    return bitmap;
  }
  return nullptr;
}

// Resizes the bitmap only if this field loaded it. An exported one belongs to a definition that
// other fields may use as well, so its size is left alone.
void EditTextCharacter::sizeImage(BitmapInfo* bitmap, int width, int height) {
  for (const smart_ptr<BitmapInfo>& own : inlineBitmaps_) {
    if (own.get() == bitmap) bitmap->setSize(width, height);
  }
}

// Rebuilds all that is derived from the text and its format, and has to run after either changes.
// The order is fixed: begin takes the settings, the runs are appended, finish completes the
// layout, and only then are positions read for the caret and the inline objects.
void EditTextCharacter::formatText() {
  textChanged_ = true;
  cacheValid_ = false;
  setBoundsChanged(true);
  invalidateParents();
  TextLayoutSettings settings;
  settings.bounds = bounds_;
  settings.leftMargin = leftMargin_;
  settings.rightMargin = rightMargin_;
  settings.indent = indent_;
  settings.leading = leading_;
  settings.letterSpacing = letterSpacing_;
  settings.password = password_;
  settings.alignment = alignment_;
  settings.textHeight = textHeight_;
  // Without flash layout a field wraps whatever wordWrap_ says; with it, only when wordWrap_ is
  // set.
  settings.wrap = !flashLayout_ || wordWrap_;
  settings.field = this;
  layout_.begin(settings);
  scroll_ = 0;
  // makeInlineObject and findImage append to these lists, so each layout starts with both empty.
  // Leftover objects would be paired with the wrong glyphs in placeInlineObjects.
  inlineObjects_.clear();
  inlineBitmaps_.clear();
  if (!font_) return;

  TextAttributes attributes;
  attributes.font = font_;
  attributes.size = textHeight_;
  attributes.color = color_;
  attributes.alignment = alignment_;
  attributes.glyphTextureIndex = glyphTextureIndex();
  if (sourceIsHtml_ && readOnly_) {
    text_ = String();
    html_reader reader(this, attributes);
    reader.parse(sourceText_.c_str());
  } else {
    array<uint16_t> units;
    decodeUtf16(text_, &units);
    if (ranges_.empty()) {
      if (!units.empty()) layout_.appendRun(units.data(), 0, units.size(), attributes);
    } else {
      // One run per stretch of characters that share a range (the last range over a character wins).
      auto rangeAt = [this](int i) {
        int found = -1;
        for (int r = 0; r < ranges_.size(); ++r) {
          if (ranges_[r].begin <= i && i < ranges_[r].end) found = r;
        }
        return found;
      };
      // Ranges are half-open and count UTF-16 units. With six units and the ranges 0 to 4 and 2 to
      // 3, the runs are units 0-1, unit 2, unit 3 and units 4-5, the last one in the field's own
      // format.
      for (int first = 0; first < units.size();) {
        const int range = rangeAt(first);
        int next = first + 1;
        while (next < units.size() && rangeAt(next) == range) ++next;
        TextAttributes run = attributes;
        if (range >= 0) {
          const FieldFormat& f = ranges_[range].format;
          // A range without a font falls back on the field's, while its size and color are taken
          // as they are.
          run.font = f.font ? f.font : font_;
          run.size = f.size;
          run.color = f.color;
        }
        if (run.font) layout_.appendRun(units.data(), first, next - first, run);
        first = next;
      }
    }
  }
  layout_.finish();

  // Text of a single-line field that still came out as two or more records with glyphs is centred
  // vertically. In a field 40 tall, text 30 tall moves by 20 - 15 = 5. Records are counted here,
  // not lines.
  if (!multiline_ && !flashLayout_) {
    int records = 0;
    for (const TextGlyphRecord& record : layout_.records()) records += !record.glyphs.empty();
    if (records >= 2) {
      const Rect& text = layout_.textBounds();
      layout_.shiftVertically((bounds_.y_max - bounds_.y_min) / 2 - (text.y_max - text.y_min) / 2);
    }
  }
  // Comes after the vertical shift, so that the inline objects land where their glyphs ended up.
  placeInlineObjects();
  if (!readOnly_) {
    const Rect at = layout_.charRect(caretIndex_);
    caret_ = {at.x_min, at.y_min};
  }
  Root* root = getRoot();
  if (root && root->glyphPrePlacement()) preloadGlyphs();
  // Last, because it measures the finished layout and may call formatText once more.
  if (autoSize_ != kAutoSizeNone && flashLayout_) fitToText();
}

void EditTextCharacter::fitToText() {
  // The text plus the 2-pixel gutter on each side; a wrapped field keeps its width.
  const Rect& text = layout_.textBounds();
  Rect fitted = bounds_;
  // With bounds from 0 to 100 and text 36 wide, the width is 40: right-aligned sizing gives 60 to
  // 100, centred 30 to 70, and otherwise 0 to 40.
  if (!wordWrap_) {
    const float width = text.x_max - text.x_min + 2 * kTextInset;
    if (autoSize_ == kAutoSizeRight) {
      fitted.x_min = bounds_.x_max - width;
    } else if (autoSize_ == kAutoSizeCenter) {
      fitted.x_min = (bounds_.x_min + bounds_.x_max) / 2 - width / 2;
    }
    fitted.x_max = fitted.x_min + width;
  }
  // An empty field is one line of its format tall.
  const float textHeight = layout_.records().empty() ? layout_.lineHeightOf(font_.get(), textHeight_) + leading_
                                                     : text.y_max - text.y_min;
  fitted.y_max = fitted.y_min + textHeight + 2 * kTextInset;
  // Bounds that already fit end here, without another change notice or layout pass.
  if (fitted == bounds_) return;
  bounds_ = fitted;
  setBoundsChanged(true);
  invalidateParents();
  // Aligned lines depend on the width they were laid out in: once more in the fitted one.
  if (alignment_ != TextAttributes::kLeft && !fitting_) {
    // The nested formatText ends in fitToText again; the flag limits this to one extra pass even
    // if the bounds change once more.
    fitting_ = true;
    formatText();
    fitting_ = false;
  }
}

void EditTextCharacter::useScriptDefaults() {
  flashLayout_ = true;
  readOnly_ = true;
  // Rect takes both x values before both y values, so this is a square of 100 by 100.
  bounds_ = Rect{0, 100, 0, 100};
  defaultFormat_ = currentFormat();
  formatText();
}

// Creates the display object an inline image source names, or returns null. The source is split at
// its last dot: "a.b.Foo" is class Foo in package a.b, and "Foo" has an empty package.
Character* EditTextCharacter::makeInlineObject(const String& source, const String& id) {
  Player* player = getPlayer();
  if (!player || !player->isAS3()) return nullptr;
  const char* text = source.c_str();
  const char* dot = std::strrchr(text, '.');
  const String package = dot ? String(text, static_cast<int>(dot - text)) : String();
  const String className(dot ? dot + 1 : text);
  smart_ptr<ASObject> made(player->as3Engine().createObject(package, className));
  if (!made || !made->is(kClassCharacter)) {
    // A source that names no display class may be a movie a Loader makes at once.
    made = player->as3Engine().createObject(String("flash.display"), String("Loader"));
    if (!made || !made->is(kClassLoader)) return nullptr;
    auto* loader = static_cast<ASLoader*>(made.get());
    loader->load(source);
    // Only content that is there as soon as load returns counts; otherwise no object is made.
    if (!loader->content()) return nullptr;
  }
  smart_ptr<Character> object(static_cast<Character*>(made.get()));
  // Parent, name and the entry in the list are set before constructAS3, so code run by the
  // construction finds the object already in its field.
  object->setParent(this);
  object->setName(id);
  if (!inlineObjects_.push_back(object)) return nullptr;
  object->constructAS3();
  return object.get();
}

// The width in which right-to-left lines are mirrored: a field 100 wide with a right margin of 6
// gives 90.
float EditTextCharacter::mirrorWidth() const { return bounds_.x_max - bounds_.x_min - rightMargin_ - kMirrorInset; }

void EditTextCharacter::placeInlineObjects() {
  if (inlineObjects_.empty()) return;
  const int x = flinta::getStandardMember(String("_x"));
  const int y = flinta::getStandardMember(String("_y"));
  const int width = flinta::getStandardMember(String("_width"));
  const int height = flinta::getStandardMember(String("_height"));
  const float available = mirrorWidth();
  // Objects carry no glyph index of their own: the first inline glyph in layout order takes the
  // first object, the second the next. Glyphs beyond the end of the list are passed over.
  int next = 0;
  for (const TextGlyphRecord& record : layout_.records()) {
    float at = record.xOffset;
    for (const Glyph& glyph : record.glyphs) {
      if (glyph.kind == Glyph::kInlineObject && next < inlineObjects_.size()) {
        // Held: a script behind a member may drop the field's list.
        smart_ptr<Character> object(inlineObjects_[next++]);
        // A right-to-left record is measured from the other side: with 90 available, a glyph at 10
        // with an advance of 20 has its left edge at 60.
        const float left = record.leftToRight ? at : available - at - glyph.advance;
        object->setStandardMember(x, ASValue(static_cast<double>(left)));
        // The object's bottom edge sits at the record's yOffset, so its top is higher by its own
        // height.
        object->setStandardMember(y, ASValue(static_cast<double>(record.yOffset - (glyph.bounds[3] - glyph.bounds[2]))));
        object->setStandardMember(width, ASValue(static_cast<double>(glyph.bounds[1] - glyph.bounds[0])));
        object->setStandardMember(height, ASValue(static_cast<double>(glyph.bounds[3] - glyph.bounds[2])));
      }
      at += glyph.advance;
    }
  }
}

// Renders the field's glyphs into the glyph cache, once for each filter of its effect and once
// without, so that its first display does not stall on them.
void EditTextCharacter::preloadGlyphs() {
  for (const TextGlyphRecord& record : layout_.records()) {
    if (!record.font) continue;
    array<uint16_t> codes;
    for (const Glyph& glyph : record.glyphs) codes.push_back(glyph.code);
    for (const Filter& filter : getEffect().filters) {
      const uint32_t effect = glyphEffectBits(static_cast<int>(filter.strength), static_cast<int>(filter.blurX),
                                              static_cast<int>(filter.blurY));
      placeGlyphs(codes.data(), codes.size(), false, record.font.get(), record.nominalSize,
                  record.glyphTextureIndex, effect);
    }
    placeGlyphs(codes.data(), codes.size(), false, record.font.get(), record.nominalSize, record.glyphTextureIndex,
                0);
  }
}

void EditTextCharacter::onFocusIn() {
  if (readOnly_ || focused_) return;
  focused_ = true;
  array<uint16_t> units;
  decodeUtf16(text_, &units);
  // The caret goes to the end of the text, in UTF-16 units. It is set before formatText, which
  // turns the index into a position.
  caretIndex_ = units.size();
  formatText();
  if (HostInterface* host = hostInterface()) host->textInput(true, this);
}

void EditTextCharacter::onFocusOut() {
  // Together with the test in onFocusIn this pairs the calls to the host: one that starts text
  // input, then one that ends it.
  if (!focused_) return;
  focused_ = false;
  formatText();
  if (HostInterface* host = hostInterface()) host->textInput(false, this);
}

// Under ActionScript 3 a read-only field takes focus too, although onFocusIn then starts no text
// input.
bool EditTextCharacter::canTakeFocus() const {
  Player* player = getPlayer();
  return (player && player->isAS3()) || !readOnly_;
}

// The point is in the parent's space and is brought into the field's own by the inverse of its
// matrix. The test is against the bounds, edges included, not the glyphs, so an empty field can be
// hit.
Character* EditTextCharacter::hitTestEntity(float x, float y) {
  if (!isVisible()) return nullptr;
  Matrix inverse;
  inverse.setInverse(getMatrix());
  const Point local = inverse.transform(Point{x, y});
  if (local.x < bounds_.x_min || local.x > bounds_.x_max || local.y < bounds_.y_min || local.y > bounds_.y_max) {
    return nullptr;
  }
  return this;
}

Character* EditTextCharacter::getTopmostMouseEntity(float x, float y) {
  if (Character* found = Character::getTopmostMouseEntity(x, y)) return found;
  return hitTestEntity(x, y);
}

bool EditTextCharacter::hitTest(float x, float y) { return hitTestEntity(x, y) != nullptr; }

// Takes a point in the space of the link rectangles and follows the first link that contains it.
// Returns true once a link was hit, even when no host or ActionScript 3 player was there to act on
// it.
bool EditTextCharacter::clickAt(float x, float y) {
  for (const HyperlinkInfo& link : layout_.hyperlinks()) {
    for (const Rect& r : link.rects) {
      if (x < r.x_min || x > r.x_max || y < r.y_min || y > r.y_max) continue;
      // "event:" targets dispatch a "link" text event carrying the rest of the target; others go
      // to the host.
      if (std::strncmp(link.target.c_str(), "event:", 6) != 0) {
        if (HostInterface* host = hostInterface()) host->openLink(link.target.c_str(), this);
      } else if (Player* player = getPlayer(); player && player->isAS3()) {
        if (ASTextEvent* event = player->as3Engine().getTextEvent(String("link"))) {
          // Skips the six characters of the prefix: "event:buy" carries "buy".
          event->text = String(link.target.c_str() + 6);
          ASEventDispatcher::dispatchEvent(this, event);
        }
      }
      return true;
    }
  }
  return false;
}

void EditTextCharacter::handleEvent(ASEvent* event) {
  // The class test has to precede the cast below, which relies on the event being a mouse event.
  if (!event || !event->is(kClassMouseEvent) || !(event->type == String("mouseUp"))) return;
  const auto* mouse = static_cast<const ASMouseEvent*>(event);
  clickAt(mouse->localX, mouse->localY);
}

void EditTextCharacter::getBounds(Rect* out) { *out = bounds_.transformedBounds(getMatrix()); }

void EditTextCharacter::updateWorldMatrix() {
  Character::updateWorldMatrix();
  matrixChanged_ = true;
}

void EditTextCharacter::updateWorldCxForm() {
  Character::updateWorldCxForm();
  cxformChanged_ = true;
}

void EditTextCharacter::drawBorder(RenderHandler* handler) {
  const float corners[10] = {bounds_.x_min, bounds_.y_min, bounds_.x_max, bounds_.y_min, bounds_.x_max,
                             bounds_.y_max, bounds_.x_min, bounds_.y_max, bounds_.x_min, bounds_.y_min};
  // The fill uses the first four corners as two triangles; the fifth repeats the first to close
  // the outline. The outline is submitted second so that it lies over the fill.
  static constexpr uint16_t kFillIndices[6] = {0, 1, 2, 0, 2, 3};
  DrawState& state = handler->state();
  state.matrix = getWorldMatrix();
  state.cxform = getWorldCxForm();
  state.fillBitmap = nullptr;
  state.color = background_;
  DrawRequest fill;
  fill.kind = DrawRequest::kTriangles;
  fill.immediate = 1;
  fill.vertices = corners;
  fill.vertexCount = 4;
  fill.indices = kFillIndices;
  fill.indexCount = 6;
  fill.bounds = bounds_;
  handler->submit(fill);
  state.color = RGBA{0, 0, 0, 255};
  state.lineWidth = 0;
  submitLineStrip(handler, corners, 5, bounds_);
}

void EditTextCharacter::drawCaret(RenderHandler* handler) {
  // caret_ is relative to the text origin, hence the bounds and the inset. With caret_.y at 10,
  // bounds starting at 0 and a text height of 12, the line runs from y 12 to 25.
  const float points[4] = {caret_.x + bounds_.x_min + kTextInset, caret_.y + bounds_.y_min + kTextInset,
                           caret_.x + bounds_.x_min + kTextInset,
                           caret_.y + bounds_.y_min + kTextInset + textHeight_ + 1};
  DrawState& state = handler->state();
  state.matrix = getWorldMatrix();
  state.cxform = getWorldCxForm();
  state.fillBitmap = nullptr;
  state.color = color_;
  state.lineWidth = kCaretWidth;
  submitLineStrip(handler, points, 2, {points[0], points[0], points[1], points[3]});
}

// Draws the text once for each filter that has a visible effect, from the last filter to the
// first, and then plainly on top. A blur pass is itself the text in its own colors, so the plain
// pass is left out after one. With filters disabled only the plain pass remains.
void EditTextCharacter::drawPasses(const GlyphDrawOptions& base) {
  MovieDefinitionSub* movie = definition_->movie();
  PlayerContext* context = getPlayer() ? getPlayer()->getContext() : nullptr;
  bool blurDrewText = false;
  if (!(context && context->filtersDisabled)) {
    const array<Filter>& filters = getEffect().filters;
    for (int i = filters.size() - 1; i >= 0; --i) {
      const Filter& filter = filters[i];
      // The pass moves by the filter's own blur; the amounts reach the atlas as bytes, larger ones
      // taken as the largest.
      const float blurX = std::isfinite(filter.blurX) ? filter.blurX : 0.0f;
      const float blurY = std::isfinite(filter.blurY) ? filter.blurY : 0.0f;
      const float most = static_cast<float>(Filter::kMaxBlurRadius);
      GlyphDrawOptions pass = base;
      pass.blurX = static_cast<int>(std::clamp(blurX, 0.0f, most));
      pass.blurY = static_cast<int>(std::clamp(blurY, 0.0f, most));
      pass.strength = std::clamp(static_cast<int>(filter.strength), 0, 255);
      if (filter.type == Filter::kDropShadow) {
        const float angle = filter.angle;
        // The angle is in radians. With distance 4, angle 0 and a blur of 3 both ways, the pass
        // moves by 1 in x and by -3 in y.
        pass.originX += filter.distance * std::cos(angle) - blurX;
        pass.originY += filter.distance * std::sin(angle) - blurY;
        pass.colorOverride = &filter.color;
      } else if (filter.type == Filter::kGlow) {
        // A glow without blur would not be displaced from the text drawn over it, and a fully
        // transparent one would not show.
        if (!(blurX > 0 || blurY > 0) || filter.color.a == 0) continue;
        pass.originX -= blurX;
        pass.originY -= blurY;
        pass.colorOverride = &filter.color;
      } else if (filter.type == Filter::kBlur) {
        // Skipped before blurDrewText is set, so a blur of zero still leaves the text to the plain
        // pass.
        if (blurX == 0 && blurY == 0) continue;
        pass.originX -= blurX;
        pass.originY -= blurY;
        pass.colorOverride = nullptr;
        pass.strength = 0;
        blurDrewText = true;
      } else {
        continue;
      }
      displayGlyphRecords(this, layout_.records(), movie, pass);
    }
  }
  if (!blurDrewText) displayGlyphRecords(this, layout_.records(), movie, base);
}

void EditTextCharacter::display() {
  if (!isVisible()) return;
  RenderHandler* handler = getRenderHandler();
  if (!handler) return;
  updateMatrices();
  const Matrix& world = getWorldMatrix();
  if (definition_->border) drawBorder(handler);
  PlayerContext* context = getPlayer() ? getPlayer()->getContext() : nullptr;
  if (context && context->textDebugMarks) {
    for (const HyperlinkInfo& link : layout_.hyperlinks()) {
      for (const Rect& r : link.rects) {
        const float points[10] = {r.x_min, r.y_min, r.x_max, r.y_min, r.x_max, r.y_max, r.x_min, r.y_max, r.x_min, r.y_min};
        handler->state().matrix = world;
        handler->state().color = color_;
        handler->state().lineWidth = 1;
        submitLineStrip(handler, points, 5, r);
      }
    }
  }
  // Snapping is a setting of the shared handler, so the old value is kept and put back after the
  // caret. The field turns it on only when its definition asks for grid fitting and the world
  // matrix has next to no rotation or skew.
  const bool savedSnapping = handler->pixelSnapping();
  const bool noSkew = std::fabs(world.m[0][1]) < kSnapSkewLimit && std::fabs(world.m[1][0]) < kSnapSkewLimit;
  handler->setPixelSnapping(definition_->csm.gridFit != 0 && noSkew);

  const bool caching = context && context->renderCaches;
  const bool perCharacter = glyphTransforms_.get() != nullptr;
  // The cache is replayed only under the matrix it was recorded with. Editable fields and fields
  // with per-character transforms are drawn anew each time, and formatText invalidates the cache
  // when the layout changes.
  if (caching && cacheValid_ && readOnly_ && !perCharacter && world == cacheMatrix_) {
    handler->drawRenderCache(&cache_, this);
  } else {
    GlyphDrawOptions options;
    options.originX = bounds_.x_min + kTextInset;
    options.originY = bounds_.y_min + kTextInset;
    options.transforms = glyphTransforms_.get();
    options.mirrorWidth = mirrorWidth();
    if (caching && !perCharacter) {
      // Recording starts from an empty cache, so that nothing from the previous layout or matrix
      // is replayed.
      cache_.clear();
      options.cache = &cache_;
    }
    drawPasses(options);
    if (options.cache) {
      cacheValid_ = true;
      cacheMatrix_ = world;
    }
  }
  textChanged_ = matrixChanged_ = cxformChanged_ = false;
  // The caret shows only while the blink bit of the millisecond clock is set, so no timer is kept.
  // It is drawn outside the cached passes and can blink without a new recording.
  if (focused_ && (tickMilliseconds() & kCaretBlinkBit)) drawCaret(handler);
  handler->setPixelSnapping(savedSnapping);
  // The inline objects over their glyphs, in layout order.
  const array<smart_ptr<Character>> objects = inlineObjects_;
  for (const smart_ptr<Character>& object : objects) {
    // The field passes its transforms on here, right before drawing; its own updateWorldMatrix and
    // updateWorldCxForm do not reach the inline objects.
    object->updateWorldMatrix();
    object->updateWorldCxForm();
    object->display();
  }
}

// Marks the script objects the field refers to, so that a collection keeps them. A new member that
// refers to one needs an entry here.
void EditTextCharacter::markReferences() {
  Character::markReferences();
  if (styleSheet_) styleSheet_->markReachable();
  for (const smart_ptr<Character>& object : inlineObjects_) object->markReachable();
  restrict_.markReachable();
}

// Drops the style sheet and the restrict value when their stamp is older than the given one, which
// means the marking did not reach them.
void EditTextCharacter::clearRefs(int32_t stamp) {
  Character::clearRefs(stamp);
  if (styleSheet_ && styleSheet_->stamp() < stamp) styleSheet_ = nullptr;
  ASObject* restricted = restrict_.toObject();
  if (restricted && restricted->stamp() < stamp) restrict_.setUndefined();
}

}  // namespace flinta
