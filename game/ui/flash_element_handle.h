#pragma once

// A handle on a display element of a running movie, found by a path such as
// "Tutorial:Main/ingame/dialogue": the menu's name, ':', the root component, then one part per
// level. A part without '.' is the controller's search for that instance name at any depth below
// the element found so far; a part with '.' (a loaded movie such as "UpperBar.swf") is matched
// exactly among the children and grandchildren, the last match winning. A part that is not found
// leaves the handle empty, so the next part searches from the root clip again. Menus: "MainMenu"
// (the main menu state when it is on top), "Tutorial" and "HUD". An empty handle does nothing.

#include "game/ui/flash_callback.h"
#include "libs/flinta/vistelle.h"

class FlashMenu;

class FlashElementHandle {
 public:
  FlashElementHandle() = default;
  explicit FlashElementHandle(const char* path);
  explicit FlashElementHandle(flinta::Character* character);
  explicit FlashElementHandle(const flinta::CharacterHandle& handle) : handle_(handle) {}
  virtual ~FlashElementHandle() = default;
  FlashElementHandle(const FlashElementHandle&) = default;
  FlashElementHandle& operator=(const FlashElementHandle&) = default;

  // The menu a path's name designates; null when it has none now.
  static FlashMenu* FindMenu(const char* name, size_t length);

  bool IsValid() const { return handle_.getCharacter() != nullptr; }
  flinta::CharacterHandle& Get() { return handle_; }
  const flinta::CharacterHandle& Get() const { return handle_; }

  // Wraps the callback into a function object of the element's player that owns it, replaces the
  // listener of the same bound object and registers it; the function object, or null (the
  // callback deleted) for an empty handle.
  FlashCallbackFunction* AddEventListener(const flinta::String& type, FlashCallback* callback, bool useCapture = false,
                                          int priority = 0);
  void RemoveEventListener(const flinta::String& type, FlashCallbackFunction* function, bool useCapture = false);
  // Draws the render handler's queued batches at once.
  void FlushDraws();

 private:
  void Resolve(const char* path);

  flinta::CharacterHandle handle_;
};
