/*
 * Runs Flash movies as game menus: opens them, tells them the screen size, passes input and time
 * on, and gives their scripts the game's texts and natives. While OpenMovie runs, a global names
 * the menu being opened, and OpenFlashMenuMovie ties the new movie to it. Menus enter a shared
 * live set on construction, and the calls that reach all of them work on a snapshot, checking that
 * a menu is still live before touching it. Work that may delete a menu goes through
 * RunAfterMenuWalk and waits until no walk is running. None of this shared state is locked.
 */
#include "game/ui/flash_menu.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/core/log.h"
#include "engine/ext/text_mgr.h"
#include "game/app/game.h"
#include "game/app/input_map.h"
#include "game/ui/native_packages.h"
#include "game/ui/utility_classes.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/character.h"
#include "libs/flinta/log.h"
#include "libs/flinta/player.h"
#include "libs/flinta/root.h"

namespace {

constexpr const char* kExtensionsPackage = "zkuic.extensions";
// Must stay four characters long with its dot: MovieFileName puts it in place of the last four
// characters of a name.
constexpr const char* kMovieExtension = ".fws";
constexpr int kViewportMode = 2;

// Built on first use, so a menu constructed during static initialization in another source file
// still finds the set ready.
std::set<FlashMenu*>& LiveSet() {
  static std::set<FlashMenu*> menus;
  return menus;
}

// Set while OpenMovie runs and otherwise null; FlashMenu::Opening hands it to the movie under
// construction.
FlashMenu* g_opening = nullptr;
FlashMenuMovie::PlayerPreparer g_extraPreparer = nullptr;
// Depth of the walks over the live set; work that may delete a menu waits until it is 0.
int g_walkDepth = 0;
std::vector<std::function<void()>>& DeferredWork() {
  static std::vector<std::function<void()>> work;
  return work;
}

// The queue is swapped into a local list first, so an item may queue more work without disturbing
// the loop over it. Outside a walk such new work runs at once: if A, in a batch of A and B, queues
// C, the order is A with C inside it, then B.
void RunDeferredWork() {
  while (g_walkDepth == 0 && !DeferredWork().empty()) {
    std::vector<std::function<void()>> work;
    work.swap(DeferredWork());
    for (std::function<void()>& item : work) item();
  }
}

// Counts a walk over the live set for as long as it lives.
class MenuWalk {
 public:
  // Walks nest: Update inside UpdateAll brings the depth to 2, and the end of Update leaves 1, so
  // queued work waits for UpdateAll to finish.
  MenuWalk() { ++g_walkDepth; }
  ~MenuWalk() {
    // The count must drop before the queue is run, or RunDeferredWork would see a walk and do
    // nothing. The work runs inside a destructor, so an exception escaping from it ends the
    // program.
    --g_walkDepth;
    RunDeferredWork();
  }
  // A copy would lower the depth a second time without having raised it.
  MenuWalk(const MenuWalk&) = delete;
  MenuWalk& operator=(const MenuWalk&) = delete;
};

FlashMenu* HostMenu(const flinta::FunctionCall& call) {
  flinta::Player* player = call.env != nullptr ? call.env->getPlayer() : nullptr;
  return FlashMenu::OfPlayer(player);
}

// Debug.assert(condition, message): the message is read, nothing is reported.
void DebugAssertNative(const flinta::FunctionCall& call) {
  call.result->setUndefined();
  if (call.argCount < 1 || call.arg(0).toBool() || call.argCount < 2) return;
  const flinta::String message = call.arg(1).isString() ? call.arg(1).convertToString() : flinta::String();
  (void)message;
}

// Debug.trace(...): the arguments as texts joined by ", ", one line of the player's log.
void DebugTraceNative(const flinta::FunctionCall& call) {
  // trace(1, "x") writes "1, x", and a call without arguments writes an empty line.
  call.result->setUndefined();
  std::string line;
  for (int i = 0; i < call.argCount; ++i) {
    if (i > 0) line += ", ";
    line += call.arg(i).convertToString().c_str();
  }
  flinta::logMsg("%s\n", line.c_str());
}

// Text.getStringUpper(key) or (table, key).
void TextGetStringUpperNative(const flinta::FunctionCall& call) {
  // Set first so that the early return also leaves a string for the script.
  call.result->setString("");
  FlashMenu* menu = HostMenu(call);
  if (menu == nullptr) return;
  const flinta::String first = call.argCount > 0 ? call.arg(0).convertToString() : flinta::String();
  const flinta::String second = call.argCount > 1 ? call.arg(1).convertToString() : flinta::String();
  // One argument is the key alone, two are table and key; any other count leaves the key null,
  // which GetStringUpper answers with an empty text. The pointers lead into first and second,
  // which must therefore outlive the lookup.
  const char* table = call.argCount == 2 ? first.c_str() : nullptr;
  const char* key = call.argCount == 1 ? first.c_str() : call.argCount == 2 ? second.c_str() : nullptr;
  const char* text = menu->GetStringUpper(table, key);
  call.result->setString(text != nullptr ? text : "");
}

// One native of the extensions package. registerNativeClass compares both names exactly, case
// included, so a new native needs only a row in the table below.
struct MenuNative {
  const char* className;
  const char* method;
  flinta::NativeCallback callback;
};
constexpr MenuNative kMenuNatives[] = {
    {"Debug", "assert", DebugAssertNative},
    {"Debug", "trace", DebugTraceNative},
    {"Text", "getStringUpper", TextGetStringUpperNative},
};

void ReleaseEveryMenusCursors() { FlashMenu::ReleaseAllCursors(); }

}  // namespace

FlashMenu::FlashMenu() {
  // The menu is live before it has a movie, so code that goes through the set must accept a null
  // movie_.
  LiveSet().insert(this);
  // The game's input reset reaches the menus through the input map, which lies below them.
  InputMap::SetMenuCursorReset(&ReleaseEveryMenusCursors);
}

FlashMenu::~FlashMenu() {
  // Leaving the set first keeps the language notice below from reaching this half-destroyed menu;
  // the other live menus still get it. Outside a walk, the end of that notice also runs any
  // deferred work.
  LiveSet().erase(this);
  NotifyLanguageChanged();
  // Destroyed by hand while the menu's other members still exist, because the movie and its
  // natives hold pointers to this menu.
  movie_.reset();
}

std::string FlashMenu::MovieFileName(const char* name) {
  std::string file = name != nullptr ? name : "";
  // The last four characters are replaced without being looked at, so the name must end in a dot
  // and three letters. "Menus/Main.swf" becomes "Menus/main.fws"; names shorter than five
  // characters keep their ending, and names without a slash keep their case.
  if (file.size() >= 5) file.replace(file.size() - 4, 4, kMovieExtension);
  const size_t slash = file.rfind('/');
  if (slash != std::string::npos) {
    for (size_t i = slash; i < file.size(); ++i) {
      if (file[i] >= 'A' && file[i] <= 'Z') file[i] = static_cast<char>(file[i] - 'A' + 'a');
    }
  }
  return file;
}

bool FlashMenu::Load(const char* name) {
  const std::string file = MovieFileName(name);
  if (file.empty()) return false;
  movieName_ = file;
  OpenMovie();
  if (movie_ == nullptr) return false;
  // A FlashMenuMovie calls PreparePlayer through its own preparePlayer, which sets the flag. This
  // covers a movie whose opener did not, without registering the packages twice.
  if (!packagesRegistered_) {
    if (flinta::Player* player = movie_->getPlayer()) PreparePlayer(player);
  }
  if (flinta::MovieController* controller = GetMovieController()) {
    // Controllers 1 and 2 take cursors; 3 does not; 0 follows the first touch.
    controller->setCursorEnabled(1, true);
    controller->setCursorEnabled(2, true);
    controller->setCursorEnabled(3, false);
  }
  CheckScreenSize();
  return true;
}

void FlashMenu::OpenMovie() {
  flinta::MovieOpener* opener = flinta::movieOpener();
  // Opening one movie may open another menu, so the outer value is kept and put back rather than
  // cleared.
  FlashMenu* outer = g_opening;
  g_opening = this;
  packagesRegistered_ = false;
  for (int attempt = 0; attempt < kOpenAttempts && movie_ == nullptr; ++attempt) {
    // The corruption handling runs between tries, not before the first. A null opener goes through
    // the same tries and ends without a movie.
    if (attempt > 0) {
      if (Game* game = Game::Get()) game->OnDataCorrupted();
    }
    // The opener returns a raw pointer, and movie_ becomes its owner.
    if (opener != nullptr) movie_.reset(opener->open(movieName_.c_str()));
  }
  g_opening = outer;
  if (movie_ == nullptr) {
    kovo::log::Print("FlashMenu: %s did not open after %d tries; the menu has no movie", movieName_.c_str(),
                     kOpenAttempts);
    return;
  }
  if (flinta::MovieController* controller = GetMovieController()) {
    // The render handler batches the root's text draws apart from its shapes.
    controller->setRootTextBatching(true);
    // Text laid out in an update places its glyphs in the glyph textures at once, so that the
    // frame's glyph upload, which comes before the frame is drawn, carries them: a glyph first
    // placed while drawing would show a frame late (the HUD's first digits, a new digit).
    if (flinta::Root* root = controller->getRootInstance()) root->setGlyphPrePlacement(true);
    // The texts the movie opened with were laid out before that.
    flinta::array<flinta::CharacterHandle> characters;
    controller->findAll(characters, controller->getRoot(), nullptr, flinta::MovieController::kFindAny);
    for (const flinta::CharacterHandle& character : characters) character.preloadGlyphs();
  }
}

void FlashMenu::PreparePlayer(flinta::Player* player) {
  if (player == nullptr) return;
  flinta::AS3Engine& engine = player->as3Engine();
  RegisterNativePackages(player, [&engine](flinta::ASPackage* package) { engine.addPackage(package); });
  packagesRegistered_ = true;
}

// Null both without a movie and for a movie that is no MovieController, so callers need this one
// test for the two cases.
flinta::MovieController* FlashMenu::GetMovieController() const {
  return dynamic_cast<flinta::MovieController*>(movie_.get());
}

void FlashMenu::Update(int elapsedMs) {
  // Natives of the movie's scripts may ask for state changes; they wait until it is updated.
  MenuWalk inside;
  // Done before the movie advances, so that its scripts have handled a new size when they run for
  // this frame.
  CheckScreenSize();
  if (movie_ == nullptr) return;
  if (flinta::MovieController* controller = GetMovieController()) {
    controller->update(elapsedMs, false);
  } else {
    // A movie without a controller moves one frame per call, whatever time has passed.
    movie_->advance(1);
  }
}

// Opens no walk of its own: work that scripts queue here runs at once, unless the caller is inside
// a walk.
void FlashMenu::AdvanceFrames(int frames) {
  if (movie_ != nullptr && frames > 0) movie_->advance(frames);
}

void FlashMenu::Render() {
  if (movie_ != nullptr) movie_->render();
}

int FlashMenu::Input(const InputActionEvent& event) {
  if (movie_ == nullptr) return 0;
  MenuWalk inside;
  flinta::MovieInputEvent input;
  flinta::MovieTouch touches[TouchSet::kSlotCount];
  if (event.touches != nullptr) {
    // Set even when no slot is active, so the movie can tell a touch event without fingers from an
    // event that is no touch.
    input.touchSet = true;
    for (const TouchSlot& slot : event.touches->slots) {
      if (slot.id == -1 || slot.state == kTouchNone) continue;
      // Active slots are packed together: with slots 0 and 3 in use, the movie gets touches 0 and
      // 1 and a count of 2, without the slot numbers.
      flinta::MovieTouch& touch = touches[input.touchCount++];
      touch.phase = slot.state;
      touch.x = slot.curX;
      touch.y = slot.curY;
    }
    input.touches = touches;
  } else {
    // Not a touch: the cursors stay, only the answer is asked.
    input.kind = 3;
  }
  return movie_->handleInput(input) ? 1 : 0;
}

void FlashMenu::ReleaseCursors() {
  flinta::MovieController* controller = GetMovieController();
  if (controller == nullptr) return;
  for (int i = 0; i < flinta::MovieController::kCursorCount; ++i) {
    const flinta::MovieController::Cursor* cursor = controller->getCursor(i);
    flinta::CursorInput record{cursor->x, cursor->y, cursor->pressed};
    // A held cursor is released at kCursorAway while still enabled, so the release does not land
    // on whatever lay under the finger. Disabling it first would change the state in which the
    // movie gets that release. A cursor not pressed keeps its last position.
    if (cursor->enabled && cursor->pressed) {
      record = flinta::CursorInput{kCursorAway, kCursorAway, false};
      controller->setCursorState(record, i);
    }
    controller->setCursorEnabled(i, false);
    controller->setCursorState(record, i);
  }
}

void FlashMenu::CheckScreenSize() {
  uint32_t width = 0;
  uint32_t height = 0;
  // On failure the remembered size stays, and the next update asks again.
  if (!Game::GetVideo().GetWindowSize(0, &width, &height)) return;
  if (static_cast<int32_t>(width) == previousWidth_ && static_cast<int32_t>(height) == previousHeight_) return;
  if (flinta::MovieController* controller = GetMovieController()) {
    controller->setViewport(0, 0, static_cast<int>(width), static_cast<int>(height), kViewportMode);
  }
  // The remembered size changes after the event, which needs the old one: going from 1280x720 to
  // 1920x1080 sends prev_width 1280, prev_height 720, width 1920 and height 1080. The viewport is
  // set earlier, so handlers already run with the new one.
  DispatchScreenSize(previousWidth_, previousHeight_, static_cast<int32_t>(width), static_cast<int32_t>(height));
  previousWidth_ = static_cast<int32_t>(width);
  previousHeight_ = static_cast<int32_t>(height);
}

// Repeats the known size with equal previous and current values, for a listener that missed the
// change. Before a size is known it sends nothing.
void FlashMenu::AnnounceScreenSize() {
  if (previousWidth_ > 0 && previousHeight_ > 0) {
    DispatchScreenSize(previousWidth_, previousHeight_, previousWidth_, previousHeight_);
  }
}

void FlashMenu::DispatchScreenSize(int32_t previousWidth, int32_t previousHeight, int32_t width, int32_t height) {
  if (movie_ == nullptr) return;
  const flinta::NamedValue values[] = {
      {flinta::String("prev_width"), flinta::ASValue(static_cast<double>(previousWidth))},
      {flinta::String("prev_height"), flinta::ASValue(static_cast<double>(previousHeight))},
      {flinta::String("width"), flinta::ASValue(static_cast<double>(width))},
      {flinta::String("height"), flinta::ASValue(static_cast<double>(height))},
  };
  // The count must match the number of entries in values.
  movie_->getRoot().dispatchEvent(flinta::String("screen_size_change"), values, 4);
}

const char* FlashMenu::getString(const char* table, const char* key) {
  (void)table;
  kovo::TextMgr* texts = kovo::TextMgr::GetInstance();
  if (key == nullptr || texts == nullptr) return "";
  // "language" is a reserved key: it gives the code of the current language, not a text from the
  // table.
  if (std::strcmp(key, "language") == 0) return texts->GetLanguageCode();
  return texts->GetText(kovo::String(key), 0).c_str();
}

// Unlike getString it answers an empty key without a lookup, and it gives "language" no special
// meaning.
const char* FlashMenu::GetStringUpper(const char* table, const char* key) {
  (void)table;
  kovo::TextMgr* texts = kovo::TextMgr::GetInstance();
  if (key == nullptr || *key == '\0' || texts == nullptr) return "";
  return texts->GetTextUpper(kovo::String(key), 0).c_str();
}

// Called with each class the movie registers; classes without a package or from another one are
// left alone. The loop runs through all rows because a class may have several, as Debug has for
// assert and trace.
void FlashMenu::registerNativeClass(flinta::ASClass* cls) {
  if (cls == nullptr || cls->package() == nullptr || std::strcmp(cls->package()->name().c_str(), kExtensionsPackage) != 0) {
    return;
  }
  for (const MenuNative& native : kMenuNatives) {
    if (std::strcmp(cls->name().c_str(), native.className) == 0) {
      cls->replaceStaticMethod(flinta::String(native.method), native.callback, this);
    }
  }
}

const std::set<FlashMenu*>& FlashMenu::LiveMenus() { return LiveSet(); }
// Compares addresses without reading the menu, so it may be asked about one already deleted. A new
// menu at the same address counts as live.
bool FlashMenu::IsLive(const FlashMenu* menu) { return LiveSet().count(const_cast<FlashMenu*>(menu)) != 0; }
// The menu itself is not destroyed; it merely drops out of UpdateAll, the cursor reset and the
// language notice, and OfPlayer no longer returns it.
void FlashMenu::RemoveFromLiveSet(FlashMenu* menu) { LiveSet().erase(menu); }
void FlashMenu::AddToLiveSet(FlashMenu* menu) {
  if (menu != nullptr) LiveSet().insert(menu);
}

// One line whenever the set of live menus changed since the frame it was last written.
static void LogLiveMenus(const std::vector<FlashMenu*>& menus) {
  static std::vector<std::string> logged;
  std::vector<std::string> names;
  for (const FlashMenu* menu : menus) {
    names.push_back(menu->GetMovieName() + (menu->HasMovie() ? "" : " (no movie)"));
  }
  // By name: the set's own order is the menus' addresses, which differ from run to run.
  std::sort(names.begin(), names.end());
  // The remembered list starts empty, so nothing is written until a first menu exists. Two menus
  // with the same movie appear as the name twice, so closing one of them is noticed.
  if (names == logged) return;
  logged = names;
  std::string line;
  for (const std::string& name : names) line += (line.empty() ? "" : ", ") + name;
  kovo::log::Print("live menus: %d%s%s", static_cast<int>(names.size()), names.empty() ? "" : ": ", line.c_str());
}

void FlashMenu::UpdateAll(int elapsedMs) {
  MenuWalk walk;
  // Scripts may create or delete menus during the loop, which would upset iteration over the set
  // itself. Menus created meanwhile get their first update in the next call.
  const std::vector<FlashMenu*> snapshot(LiveSet().begin(), LiveSet().end());
  LogLiveMenus(snapshot);
  for (FlashMenu* menu : snapshot) {
    if (IsLive(menu)) menu->Update(elapsedMs);
  }
}

void FlashMenu::ReleaseAllCursors() {
  const std::vector<FlashMenu*> snapshot(LiveSet().begin(), LiveSet().end());
  for (FlashMenu* menu : snapshot) {
    if (IsLive(menu)) menu->ReleaseCursors();
  }
}

void FlashMenu::NotifyLanguageChanged() {
  MenuWalk walk;
  const std::vector<FlashMenu*> snapshot(LiveSet().begin(), LiveSet().end());
  for (FlashMenu* menu : snapshot) {
    if (!IsLive(menu) || menu->movie_ == nullptr) continue;
    menu->movie_->getRoot().dispatchEvent(flinta::String("change_language"), nullptr, 0);
    // The handler of the first event may have removed this menu or its movie, so both are tested
    // again before the second.
    if (!IsLive(menu) || menu->movie_ == nullptr) continue;
    menu->movie_->getRoot().dispatchEvent(flinta::String("refresh_current_screen"), nullptr, 0);
  }
}

// Outside a walk the work has run by the time this returns; inside one it is only queued, so a
// caller must not count on its effect yet.
void FlashMenu::RunAfterMenuWalk(std::function<void()> work) {
  DeferredWork().push_back(std::move(work));
  RunDeferredWork();
}

FlashMenu* FlashMenu::Opening() { return g_opening; }

FlashMenu* FlashMenu::OfPlayer(flinta::Player* player) {
  if (player == nullptr) return nullptr;
  if (player->owner != nullptr) {
    // The owner is an untyped pointer, so it must have been stored as a Vistelle* for this cast to
    // hold. This path also finds a menu that is still opening, whose movie_ is null and which the
    // search below would miss.
    if (auto* movie = dynamic_cast<FlashMenuMovie*>(static_cast<flinta::Vistelle*>(player->owner))) {
      return IsLive(movie->GetMenu()) ? movie->GetMenu() : nullptr;
    }
  }
  for (FlashMenu* menu : LiveSet()) {
    if (menu->movie_ != nullptr && menu->movie_->getPlayer() == player) return menu;
  }
  return nullptr;
}

FlashMenuMovie::FlashMenuMovie(FlashMenu* menu) : menu_(menu) {}

const char* FlashMenuMovie::getString(const char* table, const char* id) {
  return menu_ != nullptr ? menu_->getString(table, id) : nullptr;
}

bool FlashMenuMovie::setLanguage(const char* code) { return ApplyLanguage(code); }

void FlashMenuMovie::registerNativeClass(flinta::ASClass* cls) {
  // The base class goes first, so that the menu's natives replace whatever it has installed.
  VistelleHost::registerNativeClass(cls);
  if (menu_ != nullptr) menu_->registerNativeClass(cls);
}

void FlashMenuMovie::SetExtraPreparer(PlayerPreparer preparer) { g_extraPreparer = preparer; }

void FlashMenuMovie::preparePlayer(flinta::Player* player) {
  if (menu_ != nullptr) menu_->PreparePlayer(player);
  if (g_extraPreparer != nullptr) g_extraPreparer(player);
}

flinta::Vistelle* OpenFlashMenuMovie(const char* path) {
  if (flinta::playerContext() == nullptr || path == nullptr) {
    kovo::log::Print("FlashMenu: the Flash player has not started; %s not opened", path != nullptr ? path : "");
    return nullptr;
  }
  // The menu is null when the movie is opened outside OpenMovie, which is why the movie's methods
  // test menu_.
  auto movie = std::make_unique<FlashMenuMovie>(FlashMenu::Opening());
  if (!movie->load(path)) {
    kovo::log::Print("FlashMenu: %s cannot be played", path);
    return nullptr;
  }
  // Ownership passes to the caller. On a failed load the unique_ptr destroys the movie, and the
  // null result makes OpenMovie try again.
  return movie.release();
}
