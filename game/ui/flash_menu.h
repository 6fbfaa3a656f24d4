#pragma once

// The game's host of one Flash movie: every screen the game shows (menus, loading screens, the race
// HUD, the tutorial overlay) lives in its own FlashMenu. A menu opens its movie under the ".fws"
// name through the process's movie opener, gives its player the game's native packages, tells the
// movie of screen-size and language changes, maps the game's touches onto the controller's four
// cursors, and answers the movie's string requests. Every menu is in the global set of live
// menus while it exists; the game advances that set once per frame. Game thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "libs/flinta/movie_controller.h"
#include "libs/flinta/vistelle_host.h"

struct InputActionEvent;

namespace flinta {
class ASClass;
class Player;
}  // namespace flinta

class FlashMenu {
 public:
  // A movie that never opens is given up after this many tries, each after the data-corruption
  // handler ran.
  static constexpr int kOpenAttempts = 3;
  // Where a released cursor goes so that it is over no character.
  static constexpr float kCursorAway = -10000.0f;

  FlashMenu();
  virtual ~FlashMenu();
  FlashMenu(const FlashMenu&) = delete;
  FlashMenu& operator=(const FlashMenu&) = delete;

  // The file a menu opens for a requested name: the last four characters of a name of five or more
  // become ".fws", and the part from the last '/' is lower-cased. "" for NULL or "".
  static std::string MovieFileName(const char* name);
  // Opens the movie of that name and registers the native packages in its player; false (logged)
  // when the menu is left without a movie (an empty name, or a movie that never opened).
  bool Load(const char* name);
  // Checks the screen size, then advances the movie by the elapsed milliseconds.
  virtual void Update(int elapsedMs);
  virtual void Render();
  // Runs whole frames of the movie at once: an owner's warm-up after Load, so that the movie has
  // played its first frames before it is first drawn (an update of 1 ms would run none).
  void AdvanceFrames(int frames);
  // 1 when the movie took the event, 0 when the game should pass it on. A touch event drives the
  // cursors first.
  virtual int Input(const InputActionEvent& event);
  // Releases every pressed cursor away from all characters and disables the four controllers.
  void ReleaseCursors();
  // Sends "screen_size_change" when the window's size differs from the one seen last.
  void CheckScreenSize();
  // Sends "screen_size_change" with the size seen last (as both the old and the new one): for a
  // movie whose document class listens from its first frame on, after Load's own check (nothing
  // before a size was seen).
  void AnnounceScreenSize();

  // The text of an id for the movie; the table is ignored. The key "language" gives the current
  // language code ("" without one).
  virtual const char* getString(const char* table, const char* key);
  // The text of an id prepared for Flash (upper-cased); "" for a null key.
  virtual const char* GetStringUpper(const char* table, const char* key);
  // The natives of a class a movie declares: those of the controller's host layer, then, for
  // "zkuic.extensions", "Debug"."assert" and "trace" and "Text"."getStringUpper".
  virtual void registerNativeClass(flinta::ASClass* cls);
  // Registers the native packages in a new player of this menu's movie.
  void PreparePlayer(flinta::Player* player);

  bool HasMovie() const { return movie_ != nullptr; }
  const std::string& GetMovieName() const { return movieName_; }
  // The movie's controller, null without a movie.
  flinta::Vistelle* GetController() const { return movie_.get(); }
  // The controller when it is the full player's (cursors, viewport); null otherwise.
  flinta::MovieController* GetMovieController() const;

  // The set of live menus, ordered by address.
  static const std::set<FlashMenu*>& LiveMenus();
  static bool IsLive(const FlashMenu* menu);
  // A menu that is hidden for a while (the tutorial overlay) leaves the set and comes back.
  static void RemoveFromLiveSet(FlashMenu* menu);
  static void AddToLiveSet(FlashMenu* menu);
  // The frame's update of every live menu in set order. A menu deleted during the walk is skipped;
  // the work queued with RunAfterMenuWalk runs once the walk is over.
  static void UpdateAll(int elapsedMs);
  static void ReleaseAllCursors();
  // Every live menu hears "change_language" and then "refresh_current_screen".
  static void NotifyLanguageChanged();
  // Runs work that may delete a menu (state changes) where no menu is inside its own update or
  // input: at once outside them and the walks above, else right after the outermost ends.
  static void RunAfterMenuWalk(std::function<void()> work);
  // The menu whose movie is being opened (its movie's natives reach it from the first frame).
  static FlashMenu* Opening();
  // The menu whose movie owns the player, null when none.
  static FlashMenu* OfPlayer(flinta::Player* player);

 private:
  void OpenMovie();
  void DispatchScreenSize(int32_t previousWidth, int32_t previousHeight, int32_t width, int32_t height);

  std::unique_ptr<flinta::Vistelle> movie_;
  std::string movieName_;
  int32_t previousWidth_ = 0;
  int32_t previousHeight_ = 0;
  bool packagesRegistered_ = false;
};

// The movie of a menu as the Flash player plays it: the host layer of the controller, whose host
// slots (strings, native classes) go to its menu and whose new player gets the menu's packages.
class FlashMenuMovie : public flinta::VistelleHost {
 public:
  explicit FlashMenuMovie(FlashMenu* menu);
  FlashMenu* GetMenu() const { return menu_; }
  const char* getString(const char* table, const char* id) override;
  // A menu's language choice is the game's: the player's global "setLanguage" shadows the
  // "Settings" class's member of that name, so both come here.
  bool setLanguage(const char* code) override;
  void registerNativeClass(flinta::ASClass* cls) override;
  // Natives a library above the menus adds to every new player after the packages (the HUD's until
  // its package is built). Null is none.
  using PlayerPreparer = void (*)(flinta::Player* player);
  static void SetExtraPreparer(PlayerPreparer preparer);

 protected:
  void preparePlayer(flinta::Player* player) override;

 private:
  FlashMenu* menu_;
};

// Opens a FlashMenuMovie of the menu being loaded through the started Flash player; null (logged)
// when the player has not started or the file holds no movie.
flinta::Vistelle* OpenFlashMenuMovie(const char* path);
