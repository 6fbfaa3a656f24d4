#pragma once

// A playing movie clip: a display character with its own display list, a current frame and a
// play state over its definition's timeline. It runs its frames' control tags, jumps forwards and
// backwards, schedules frame scripts, sends its clip events, advances its children only while they
// ask for it, creates, attaches, clones and removes clips, answers the MovieClip members and
// draws its display list (and a mirrored copy when it has a reflection).

#include <cstdint>

#include "libs/flinta/array.h"
#include "libs/flinta/display_object_container.h"
#include "libs/flinta/hash.h"

namespace flinta {

class EditTextCharacter;
class ASGraphics;
class ASTransform;
class MovieDefinitionSub;
struct swf_event;

class Sprite : public ASDisplayObjectContainer {
 public:
  enum PlayState { kPlaying = 0, kStopped = 1 };
  // Placements one thread may have under way inside each other: a clip placed by a frame runs
  // that clip's first frame, which may place further clips. Menus nest a few levels; a clip that
  // places itself, directly or through others, stops here instead of running the stack out.
  static constexpr int kMaxPlacementNesting = 64;

  // What a place tag hands over.
  struct PlaceArgs {
    int id = 0;
    const String* className = nullptr;
    const String* name = nullptr;
    const array<swf_event*>* clipEvents = nullptr;
    int depth = 0;
    bool replace = true;
    const CxForm* cxform = nullptr;
    const Matrix* matrix = nullptr;
    const Effect* effect = nullptr;
    float ratio = 0;
    uint16_t clipDepth = 0;
    bool cacheAsBitmap = false;
  };

  // rootClip null: the clip is a root clip itself.
  Sprite(Player* player, MovieDefinitionSub* definition, Sprite* rootClip, Character* parent, int id);
  ~Sprite() override;

  bool is(int classId) const override;

  // Construction and events.
  void construct() override;
  void constructAS3() override;
  bool onEvent(const EventId& event) override;
  void onMemberSet(const StringI& name, const ASValue& value) override;
  ASEnvironment* getEnvironment() override { return nullptr; }
  // Root clip only: the script initialisers of an ActionScript 3 movie.
  void runEntryScripts();

  // The timeline.
  void advance(float seconds) override;
  void setPlayState(int state) override;
  int getPlayState() override { return playState_; }
  bool gotoLabel(const String& label) override;
  bool gotoFrame(int frame) override;
  // A 1-based frame number as text, else a label.
  bool gotoFrameString(const String& text);
  ExecuteTag* findPlaceTag(int frameCount, int depth, int id) override;
  void executeFrameTags(int frame, bool stateOnly) override;
  void undoFrame(int frame);
  // After the frames past target were undone: gives each depth their tags touched the
  // transforms and ratio that playing up to target leaves there.
  void restoreUndoneDepths(int target, int lastUndone);
  void addFrameScript(int frame, const ASValue& function);
  void scheduleFrameScript(int frame);
  void runCurrentFrameScript();
  int getCurrentFrame() override { return currentFrame_; }
  int getFrameCount() override;
  int frameQuery84() override;
  bool hasKeyPressHandler() override;
  bool hitTest(float x, float y) override { return hitTestEntity(x, y) != nullptr; }
  bool isButtonLike() override;
  bool isEnabled() override;
  void executeActionBuffers(void* list) override;

  // Children.
  virtual Character* placeDisplayObject(const PlaceArgs& args);
  Character* addDisplayObject(int id, const String* name, int depth, const CxForm* cxform, const Matrix* matrix,
                              const Effect* effect, float ratio, uint16_t clipDepth) override;
  void moveDisplayObject(int depth, const CxForm* cxform, const Matrix* matrix, const Effect* effect,
                         float ratio, uint16_t clipDepth) override;
  void replaceDisplayObject(int id, const String* name, int depth, const CxForm* cxform, const Matrix* matrix,
                            const Effect* effect, float ratio, uint16_t clipDepth) override;
  void replaceDisplayObject(Character* character, const String* name, int depth, const CxForm* cxform,
                            const Matrix* matrix, const Effect* effect, float ratio, uint16_t clipDepth) override;
  void removeDisplayObject(int depth, int id) override;
  void removeDisplayObject(Character* character) override;
  void removeDisplayObjectByName(const String& name) override;
  void clearDisplayList() override;
  int getNextHighestDepth() const { return displayList_.getNextHighestDepth(); }
  Character* replaceWithDefinition(CharacterDef* definition) override;
  Character* replaceWithMovie(CharacterDef* movieDefinition) override;
  Sprite* createEmptyMovieClip(const String& name, int depth);
  // A text field of its own empty definition (width x height), named, at the depth, moved to (x, y).
  EditTextCharacter* createTextField(const String& name, int depth, float x, float y, float width, float height);
  Sprite* attachMovie(const String& exportName, const String& newName, int depth);
  Character* cloneDisplayObject(const String& name, int depth) override;
  CharacterDef* findExportedResource(const String& name) override;
  int getBytesLoaded();
  int getBytesTotal();

  // The ActionScript 3 graphics object, made on first use (its canvas character then joins the
  // list at the next highest depth).
  ASGraphics* graphics();
  // The graphics object when the clip has one (no canvas is made).
  ASGraphics* existingGraphics() const { return graphics_.get(); }
  // Takes the drawing canvas off the display list and releases it with the graphics object.
  void releaseGraphics();
  // The filters array last assigned (null when none).
  ASObject* filters() const { return filters_.get(); }

  // Members.
  bool getMember(const StringI& name, ASValue* out) override;
  void enumerateMembers(array<ASValue>* names) override;
  bool getStandardMember(int memberId, ASValue* out) override;
  bool setStandardMember(int memberId, const ASValue& value) override;

  // Drag and the root's settings.
  void getDragState(DragState* out) override;
  void setDragState(const DragState& state) override;
  void stopDrag() override;
  void setBackgroundColor(const RGBA& color) override;
  float getBackgroundAlpha() override;
  void setFrameRate(float fps);
  void setDisplayCallbackByPath(const String& path, DisplayCallback callback, void* userValue) override;

  // Display.
  void display() override;
  CharacterDef* getDefinition() override;
  CharacterDef* getMovieDefinition() override;
  Character* getRootMovie() override;
  void dump(String* indent) override;

  // Collection.
  void clearRefs(int32_t stamp) override;
  void markReferences() override;

  MovieDefinitionSub* definition() const { return definition_.get(); }
  Sprite* rootClip() const;
  // The root clip of the movie this clip plays in (null: the clip is a root clip itself).
  void setRootClip(Sprite* root) { rootClip_ = root; }
  bool constructed() const { return constructed_; }
  bool advanced() const { return advanced_; }
  bool hasEnterFrameHandler() const { return hasEnterFrameHandler_; }
  const ASValue& currentFrameScript() const { return currentFrameScript_; }
  const ASValue& pendingFrameScript() const { return pendingFrameScript_; }

 private:
  CharacterDef* findDefinition(int id);
  void callFrameScript(ASValue* script);
  Root* root() const;
  // Takes a transform object's matrix, 3D placement and colour transform, and binds it.
  void applyTransform(ASTransform* transform);

  smart_ptr<MovieDefinitionSub> definition_;
  weak_ptr<Sprite> rootClip_;
  // 32 bits: frame counts are 16-bit unsigned, so frames past 32767 stay positive.
  int32_t currentFrame_ = 0;
  int8_t playState_ = kPlaying;
  bool hasEnterFrameHandler_ = false;
  bool enabled_ = true;
  bool constructed_ = false;
  bool advanced_ = false;
  smart_ptr<ASObject> filters_;
  smart_ptr<ASGraphics> graphics_;
  smart_ptr<ASTransform> transform_;
  hash<int, ASValue>* frameScripts_ = nullptr;
  ASValue currentFrameScript_;
  ASValue pendingFrameScript_;
};

}  // namespace flinta
