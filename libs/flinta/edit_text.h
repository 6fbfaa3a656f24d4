#pragma once

// Edit text fields: the definition a movie's DefineEditText gives (or an empty one for fields
// made by script) and the field instance, the only text scripts can change. A field keeps its
// plain and source text, lays them out (plain text as one run, HTML through the HTML reader)
// after every change, follows and writes its bound variable, takes focus with a caret, opens its
// hyperlinks on "mouseUp" and draws its border, filter passes, glyphs and caret.

#include <cstdint>

#include "libs/flinta/character.h"
#include "libs/flinta/character_def.h"
#include "libs/flinta/html_reader.h"
#include "libs/flinta/render_cache.h"
#include "libs/flinta/static_text.h"
#include "libs/flinta/style_sheet.h"
#include "libs/flinta/text_format.h"
#include "libs/flinta/text_layout.h"

namespace flinta {

class Font;
class MovieDefinitionSub;
class Stream;

// Class ids of the text objects (the `is` answers).
inline constexpr int kClassEditTextCharacterDef = 25;
inline constexpr int kClassTextField = 36;

class EditTextCharacterDef : public CharacterDef {
 public:
  // Initial texts are cut to this many bytes.
  static constexpr int kMaxInitialText = 1023;

  EditTextCharacterDef(Player* player, MovieDefinitionSub* movie);

  bool is(int classId) const override {
    return classId == kClassEditTextCharacterDef || CharacterDef::is(classId);
  }
  // A DefineEditText body after the character id.
  void read(Stream* in);
  bool readCsmSettings(Stream* in) override;
  Character* createCharacterInstance(Character* parent, int id) override;
  void getBound(Rect* bound) override { *bound = bounds; }

  // The text between the first closing tag and the nearest ">" before it (the content of the
  // innermost element it closes), cut to kMaxInitialText bytes.
  static String extractInitialText(const String& text);

  MovieDefinitionSub* movie() const { return movie_; }
  // The font of fontId, looked up once (null when the movie has none of that id).
  Font* resolveFont();

  Rect bounds;
  bool wordWrap = false;
  bool multiline = false;
  bool password = false;
  bool readOnly = false;
  bool autoSize = false;
  bool noSelect = false;
  bool border = false;
  bool html = false;
  bool useOutlines = false;
  int32_t fontId = -1;
  smart_ptr<Font> font;
  float textHeight = 12;
  RGBA color{0, 0, 0, 255};
  int32_t maxLength = 0;
  int32_t alignment = 0;
  float leftMargin = 0;
  float rightMargin = 0;
  float indent = 0;
  float leading = 0;
  String variableName;
  String initialText;
  CsmTextSettings csm;

 private:
  MovieDefinitionSub* movie_;
  bool fontLooked_ = false;
};

class EditTextCharacter : public Character, public HtmlTarget {
 public:
  // The caret shows while this bit of the millisecond clock is set.
  static constexpr uint64_t kCaretBlinkBit = 1u << 9;
  // A matrix term below this counts as no rotation or skew (pixel snapping allowed).
  static constexpr float kSnapSkewLimit = 0.001f;

  EditTextCharacter(Player* player, Character* parent, EditTextCharacterDef* definition, int id);
  ~EditTextCharacter() override;

  bool is(int classId) const override;
  String toString() override;
  bool getMember(const StringI& name, ASValue* out) override;
  // "defaultTextFormat" and "autoSize" (flash.text.TextField's), then the object's own members.
  bool setMember(const StringI& name, const ASValue& value) override;
  bool setStandardMember(int memberId, const ASValue& value) override;
  bool getStandardMember(int memberId, ASValue* out) override;
  // None for width and height, which a text field stores as its own box.
  const StandardAccessor* standardAccessor(int memberId) const override;
  void advance(float seconds) override;
  void markReferences() override;
  void clearRefs(int32_t stamp) override;

  void handleEvent(ASEvent* event) override;
  Character* hitTestEntity(float x, float y) override;
  Character* getTopmostMouseEntity(float x, float y) override;
  bool hitTest(float x, float y) override;
  void setFocus() override { onFocusIn(); }
  void killFocus() override { onFocusOut(); }
  bool acceptsFocus() override { return canTakeFocus(); }
  void display() override;
  void getBounds(Rect* out) override;
  void updateWorldMatrix() override;
  void updateWorldCxForm() override;
  CharacterDef* getDefinition() override;

  // A field made by flash.text.TextField takes Flash's defaults: 100 by 100 pixels, "dynamic",
  // lines broken only where wordWrap asks, sized to its text under autoSize, never centred
  // vertically (what Haxe-made menus are laid out for).
  void useScriptDefaults();
  enum AutoSize { kAutoSizeNone = 0, kAutoSizeLeft, kAutoSizeRight, kAutoSizeCenter };
  int autoSize() const { return autoSize_; }
  bool flashLayout() const { return flashLayout_; }

  // Sets the plain (html false) or source text; lays out again when it changed.
  void setText(const String& text, bool html);
  // setText, then writes the text to the bound variable.
  void setTextAndVariable(const String& text, bool html);
  // Takes the bound variable's text when it differs from the plain text.
  void refreshFromVariable();
  // Lays the text out anew (after every change of text, format or geometry).
  void formatText();
  // Places the n-th inline object over the n-th laid-out glyph of kind 3.
  void placeInlineObjects();
  // The width right-to-left lines are mirrored in: the field's width less its right margin and 4.
  float mirrorWidth() const;
  // Renders the laid-out glyphs into the glyph cache ahead of their first display.
  void preloadGlyphs() override;
  void onFocusIn();
  void onFocusOut();
  bool canTakeFocus() const;
  bool isEditable() const { return !readOnly_; }
  // Handles a "mouseUp" at a local point: true when a hyperlink took it.
  bool clickAt(float x, float y);

  // The six methods; false when the arguments do not fit (nothing changed). A range of UTF-16
  // characters [begin, end) formats those of a plain text only (font, size and colour: paragraph
  // members apply to the whole field); a range that covers the text formats all of it.
  bool setTextFormat(ASObject* format);
  bool setTextFormat(ASObject* format, int begin, int end);
  // Under Flash's layout the format new text starts from; setting text returns the field to it.
  ASObject* getDefaultTextFormat();
  void setDefaultTextFormat(ASObject* format);
  ASObject* getTextFormat();
  void appendText(const String& text);
  Rect getCharBoundaries(int index) const { return layout_.charRect(index); }
  String getLineText(int line) const;
  Character* getImageReference(const String& id) const;

  // HtmlTarget.
  TextLayout& layout() override { return layout_; }
  String& plainText() override { return text_; }
  bool styleOfClass(const String& className, String* properties) override;
  bool hasStyleSheet() const override { return styleSheet_ != nullptr; }
  // An exported bitmap of the movie, else an image file the host loads (the working folder first).
  BitmapInfo* findImage(const String& source) override;
  // An image file the field loaded takes the size used; an exported bitmap, which shapes and other
  // fields share, keeps its own.
  void sizeImage(BitmapInfo* bitmap, int width, int height) override;
  // Under ActionScript 3 an instance of the class the source names, when it is a display object,
  // else a flash.display.Loader that holds content once asked to load the source (a movie): it
  // joins the field's inline objects, which the layout places and the field draws.
  Character* makeInlineObject(const String& source, const String& id) override;

  const TextLayout& textLayout() const { return layout_; }
  const String& text() const { return text_; }
  const String& sourceText() const { return sourceText_; }
  bool sourceIsHtml() const { return sourceIsHtml_; }
  bool focused() const { return focused_; }
  int caretIndex() const { return caretIndex_; }
  Point caretPosition() const { return caret_; }
  const Rect& fieldBounds() const { return bounds_; }
  Font* font() const { return font_.get(); }
  RGBA textColor() const { return color_; }
  float textHeight() const { return textHeight_; }
  int alignment() const { return alignment_; }
  bool readOnly() const { return readOnly_; }
  bool multiline() const { return multiline_; }
  bool password() const { return password_; }
  int glyphTextureIndex() const { return glyphTextureIndex_ < 0 ? 0 : glyphTextureIndex_; }
  // The host sets which glyph texture the field uses; clamped to the provider's cache count.
  void setGlyphTextureIndex(int index);
  ASObject* glyphTransforms() const { return glyphTransforms_.get(); }
  void setGlyphTransforms(ASObject* transforms) { glyphTransforms_ = transforms; }
  bool missingGlyphs() const { return layout_.missingGlyphs(); }
  RenderCache& renderCache() { return cache_; }
  bool renderCacheValid() const { return cacheValid_; }
  // The milliseconds the caret blink reads; the player's clock unless a test sets one.
  static void setClockForTests(uint64_t (*clock)());

 private:
  bool resolveVariable(ASObject** target, String* name);
  void drawBorder(RenderHandler* handler);
  void drawCaret(RenderHandler* handler);
  void drawPasses(const GlyphDrawOptions& base);

  smart_ptr<EditTextCharacterDef> definition_;
  TextLayout layout_;
  RenderCache cache_;
  bool cacheValid_ = false;
  Matrix cacheMatrix_;
  bool textChanged_ = true;
  bool matrixChanged_ = true;
  bool cxformChanged_ = true;
  int32_t glyphTextureIndex_ = -1;
  String text_;
  String sourceText_;
  bool sourceIsHtml_ = false;
  bool focused_ = false;
  int32_t caretIndex_ = 0;
  Point caret_;
  float scroll_ = 0;
  ASValue restrict_;
  int32_t maxChars_ = 0;
  bool wordWrap_ = false;
  bool multiline_ = false;
  bool password_ = false;
  bool readOnly_ = false;
  Rect bounds_;
  RGBA color_;
  float textHeight_ = 12;
  smart_ptr<Font> font_;
  int32_t alignment_ = 0;
  float leftMargin_ = 0;
  float rightMargin_ = 0;
  float indent_ = 0;
  float leading_ = 0;
  float letterSpacing_ = 0;
  RGBA background_{255, 255, 255, 255};
  smart_ptr<ASObject> styleSheet_;
  weak_ptr<ASObject> glyphTransforms_;
  array<smart_ptr<Character>> inlineObjects_;
  // Images loaded from files for the current layout.
  array<smart_ptr<BitmapInfo>> inlineBitmaps_;
  // Set while the field reads its variable: a variable holding a field bound back to this one
  // then converts this field to its plain text instead of refreshing again.
  bool refreshing_ = false;
  // Under autoSize: the bounds follow the laid-out text (after every layout).
  void fitToText();

  // What a text format sets: the whole text's format, the default and character ranges.
  struct FieldFormat {
    smart_ptr<Font> font;
    float size = 12;
    RGBA color;
    int32_t alignment = 0;
    float leftMargin = 0;
    float rightMargin = 0;
    float indent = 0;
    float leading = 0;
    float letterSpacing = 0;
  };
  struct FormatRange {
    int32_t begin = 0;
    int32_t end = 0;
    FieldFormat format;
  };
  FieldFormat currentFormat() const;
  void useFormat(const FieldFormat& format);
  // The members the format object sets (its null members skipped) written into a format.
  void applyFormat(ASObject* format, FieldFormat* to);
  ASObject* formatObject(const FieldFormat& format);
  // Text set by scripts under Flash's layout starts from the default format, without ranges;
  // true when that changed the field's format.
  bool resetToDefaultFormat();
  FieldFormat defaultFormat_;
  // Later ranges win over earlier ones where they overlap.
  array<FormatRange> ranges_;

  bool flashLayout_ = false;
  bool fitting_ = false;
  int32_t autoSize_ = kAutoSizeNone;
};

void defineEditTextLoader(Stream* stream, int tagType, MovieDefinitionSub* definition);
// The text-field methods of built-in table 8.
void registerTextFieldMethods();
// flash.text's TextField (on flash.display's DisplayObject): its objects are edit-text characters
// with a definition of their own.
bool registerTextFieldClass(Player* player);
// flash.text's TextFormat: text format objects (class id 39) whose constructor sets the thirteen
// members in argument order, null when not given; and the constant classes TextFieldAutoSize,
// TextFormatAlign and TextFieldType.
bool registerTextFormatClass(Player* player);

}  // namespace flinta
