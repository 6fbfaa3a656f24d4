#pragma once

// One instance of the Flash player: the heap of its objects with the incremental collector, the
// global and stage objects, its permanent strings and allocator, the cache of loaded movie
// definitions and its ActionScript 3 engine. PlayerContext is the process-wide part that every
// player is given.
//
// Ownership: the heap holds one strong reference to every registered object until the collector
// removes it or the player goes; objects still held from outside then lose their player.

#include <cstdint>
#include <memory>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as_object.h"
#include "libs/flinta/as_timer.h"
#include "libs/flinta/character_def.h"
#include "libs/flinta/permanent_allocator.h"
#include "libs/flinta/permanent_string_cache.h"
#include "libs/flinta/root.h"

namespace flinta {

class Character;
class GlyphProvider;
class BitmapGlyphProvider;
struct GlyphProviders;
void destroyGlyphProviders(GlyphProviders* providers);
class Sprite;
class EditText;
class EditTextCharacter;
class EditTextCharacterDef;
class MovieDefinitionSub;

class PlayerContext : public RefCounted {
 public:
  explicit PlayerContext(uint32_t startFlags = 0) : startFlags_(startFlags) {}

  GlyphProvider* deviceGlyphProvider = nullptr;
  GlyphProvider* bitmapGlyphProvider = nullptr;
  BitmapGlyphProvider* bitmapFonts = nullptr;
  // Owns the two providers above (made by setUpGlyphProviders).
  std::unique_ptr<GlyphProviders, void (*)(GlyphProviders*)> glyphProviders{nullptr, destroyGlyphProviders};

  // Text drawing switches: read-only fields drawn from their render caches, filter passes of
  // text left out, and the debug marks (glyph boxes and hyperlink rectangles).
  bool renderCaches = false;
  bool filtersDisabled = false;
  bool textDebugMarks = false;

  array<Player*>& players() { return players_; }
  uint32_t startFlags() const { return startFlags_; }

 private:
  array<Player*> players_;
  uint32_t startFlags_;
};

// The stage object of ActionScript 2 movies: width and height come from the current root's movie.
class as_stage : public ASObject {
 public:
  explicit as_stage(Player* player);
  bool is(int classId) const override { return classId == kClassStage || ASObject::is(classId); }
  bool getStandardMember(int memberId, ASValue* out) override;
};

class Player : public RefCounted {
 public:
  enum CollectionState { kIdle = 0, kSweeping = 1, kClearing = 2 };
  // Entries handled between two looks at the clock.
  static constexpr int kCollectionBatch = 1024;
  static constexpr uint64_t kNoDeadline = ~uint64_t{0};

  // Objects register with the player from their constructor, so every object of a player is made
  // with new and held by smart_ptr (the heap takes a reference).
  explicit Player(PlayerContext* context);
  ~Player() override;

  PlayerContext* getContext() const { return context_.get(); }
  ASObject* getGlobal() const { return global_.get(); }
  ASObject* getStage() const { return stage_.get(); }
  Root* getRoot() const { return root_.get(); }
  void setRoot(Root* root) { root_ = root; }
  const String& getWorkingFolder() const { return workingFolder_; }
  void setWorkingFolder(const char* folder) { workingFolder_ = folder ? folder : ""; }
  uint64_t startTime() const { return startTime_; }

  PermanentStringCache& permanentStrings() { return strings_; }
  PermanentAllocator& permanentAllocator() { return allocator_; }
  AS3Engine& as3Engine() { return as3_; }
  // The timers the root's advance walks first (intervals, time-outs, ActionScript 3 timers).
  TimerList& timers() { return timers_; }
  bool isAS3() const { return as3_flag_; }
  void setAS3(bool as3) { as3_flag_ = as3; }
  // Keeps characters alive while a display list calls them (held as their object base).
  array<smart_ptr<ASObject>>& characterStack() { return characterStack_; }

  // The object heap.
  void registerObject(ASObject* object);
  void unregisterObject(ASObject* object);
  bool isRegistered(const ASObject* object) const;
  int heapSize() const { return heap_.size(); }

  // Starts a cycle (finishing one that runs): stamp + 1, state sweeping. The caller then marks
  // the roots (the root movie, the global object, the engine ...).
  void startCollection();
  // Runs the current phase in batches of kCollectionBatch entries until the phase ends or the
  // monotonic clock has passed the deadline (milliseconds; kNoDeadline runs to the end).
  void advanceCollection(uint64_t deadline);
  int32_t collectionStamp() const { return stamp_; }
  CollectionState collectionState() const { return static_cast<CollectionState>(state_); }
  bool cyclesFound() const { return cyclesFound_; }
  // Marks the objects this player always keeps: the global object, the stage and the engine.
  void markRoots();

  // The marking walk's work list (see ASObject::markReachable).
  void queueForMarking(ASObject* object);

  // The movie definition of a file, read once and cached by file name (case-insensitive) while
  // the cache is enabled. Files that do not open by their name are tried in the working folder.
  // Null when the file cannot be opened, or when it is still being read (a movie importing
  // itself through others).
  smart_ptr<CharacterDef> createMovie(const char* fileName);
  CharacterDef* findCachedDefinition(const char* fileName) const;
  bool cacheDefinition(const char* fileName, CharacterDef* definition);
  static void setDefinitionsCacheEnabled(bool enabled);
  static bool definitionsCacheEnabled();

  // Factories of the display classes; null until those classes exist.
  Root* createRoot(const char* fileName);
  // Under ActionScript 3, the stage object becomes a new stage clip: the display root that the
  // root clip joins on its first frame. Nothing under ActionScript 2.
  void installStageClip();
  Sprite* createSpriteInstance();
  // A clip of a timeline definition; rootClip null makes it a root clip.
  Sprite* createSpriteInstance(MovieDefinitionSub* definition, Sprite* rootClip, Character* parent, int id);
  Character* createGenericCharacter(CharacterDef* definition, Character* parent, int id);
  // A text field of a definition; without one (fields made by script) an empty definition.
  EditTextCharacter* createEditTextInstance();
  EditTextCharacter* createEditTextInstance(EditTextCharacterDef* definition, Character* parent, int id);

  void* owner = nullptr;
  // Numbers the movie definitions made for this player.
  uint32_t definitionCounter = 0;

 private:
  void setUpGlobal();
  void finalizeHeap();
  void reportDefinitionLeaks();
  // The sweep and clear phases over at most one batch; false once the phase has ended.
  bool sweepBatch();
  bool clearBatch();

  // Held strongly, so that a player never outlives its context's list.
  smart_ptr<PlayerContext> context_;
  array<smart_ptr<ASObject>> heap_;
  array<smart_ptr<ASObject>> characterStack_;
  PermanentStringCache strings_;
  PermanentAllocator allocator_;
  int32_t stamp_ = 1;
  int32_t state_ = kIdle;
  int32_t cursor_ = -1;
  bool cyclesFound_ = false;
  smart_ptr<ASObject> global_;
  smart_ptr<ASObject> stage_;
  uint64_t startTime_ = 0;
  weak_ptr<Root> root_;
  String workingFolder_;
  hash<StringI, smart_ptr<CharacterDef>, stringi_hash_functor<StringI>> definitions_;
  String unusedString_;
  ASValue plainObjectValue_;
  ASValue movieClipConstructor_;
  array<int> blendModes_;
  bool as3_flag_ = false;
  AS3Engine as3_;
  TimerList timers_;
  array<ASObject*> markQueue_;
  // The files whose definitions are being read, innermost last.
  array<StringI> moviesBeingRead_;
  bool marking_ = false;
  bool finalizing_ = false;
};

class HostInterface;
class RenderHandler;
using RenderHandlerFactory = RenderHandler* (*)();

// What the game hands to initialize.
struct InitParams {
  // Kept in the player context (its start flags).
  uint32_t options = 0;
  HostInterface* host = nullptr;
  // The first glyph atlas, used when both sides are 0 or more.
  int glyphTextureWidth = 512;
  int glyphTextureHeight = 512;
  // Further glyph atlases: count (width, height) pairs.
  const int (*moreGlyphTextureSizes)[2] = nullptr;
  int moreGlyphTextureSizeCount = 0;
  // The bitmap fonts' atlas (the game passes 64 x 64); none unless both are positive.
  int bitmapGlyphTextureWidth = 512;
  int bitmapGlyphTextureHeight = 512;
  // The vector glyph provider's rasterising scale.
  float glyphScale = 1.0f;
  // Makes the render handler; null starts the player without one (tests that draw nothing).
  RenderHandlerFactory createRenderHandler = nullptr;
};

// The process-wide start of the player: stores the host interface, makes the render handler
// through the factory (when given) and starts it, fills the built-in tables, the standard
// members and the event names, and makes the player context with its glyph providers. False when
// it had started already (nothing changes), and false, logged, with nothing started when the
// factory makes no render handler.
bool initialize(const InitParams& params);
bool initialize(HostInterface* host, uint32_t startFlags = 0, RenderHandlerFactory createRenderHandler = nullptr);
// Drops the player context (players still alive keep it until they go), the render handler and
// everything else initialize made, the host interface too.
void shutdown();
PlayerContext* playerContext();
inline PlayerContext* getPlayerContext() { return playerContext(); }
HostInterface* getHostInterface();
// The platform name movies are told: "IPHONE".
const char* getPlatformName();
// Hands the number to the render handler's host mode (the game's debug option: 2 on, 0 off).
void setRenderHandlerMode(int mode);
// Empties every glyph atlas of both providers (null: the started context), keeping the textures.
void clearGlyphTextureCaches(PlayerContext* context = nullptr);
// Uploads and unlocks every glyph atlas that was written since its last upload (null: the
// started context); the render handler calls it before drawing.
void unlockGlyphTextureCaches(PlayerContext* context = nullptr);

}  // namespace flinta
