/*
 * Finds an element of a running movie from a path and attaches listeners to it. Resolve takes the
 * menu from FindMenu, then walks the path part by part, keeping the element reached so far in
 * handle_ as the start of the next search. The listener methods work on that element and do
 * nothing to the movie when the handle is empty.
 */
#include "game/ui/flash_element_handle.h"

#include <cstring>
#include <string>

#include "game/app/game_state.h"
#include "game/ui/flash_menu.h"
#include "game/ui/ui_links.h"
#include "libs/flinta/array.h"
#include "libs/flinta/character.h"
#include "libs/flinta/render_handler.h"
#include "libs/flinta/root.h"

namespace {

// The name is a slice of a longer path and does not end at length, so the lengths are compared
// first; otherwise "HU" would pass as a prefix of "HUD".
bool NameIs(const char* name, size_t length, const char* expected) {
  return std::strlen(expected) == length && std::strncmp(name, expected, length) == 0;
}

// The exact instance name among the children of start, and for each child that does not match,
// among its own children; the last match wins. Empty when nothing matches.
flinta::CharacterHandle FindLoadedMovie(const flinta::CharacterHandle& start, const std::string& part) {
  flinta::CharacterHandle found;
  flinta::array<flinta::CharacterHandle> children;
  start.getChildren(children);
  for (int i = 0; i < children.size(); ++i) {
    if (std::strcmp(children[i].getName().c_str(), part.c_str()) == 0) {
      found = children[i];
      // A matching child's own children are not searched, but later siblings still are and may
      // replace it.
      continue;
    }
    flinta::array<flinta::CharacterHandle> grandchildren;
    children[i].getChildren(grandchildren);
    for (int j = 0; j < grandchildren.size(); ++j) {
      if (std::strcmp(grandchildren[j].getName().c_str(), part.c_str()) == 0) found = grandchildren[j];
    }
  }
  return found;
}

}  // namespace

FlashElementHandle::FlashElementHandle(const char* path) { Resolve(path); }

FlashElementHandle::FlashElementHandle(flinta::Character* character) {
  if (character != nullptr) handle_ = flinta::CharacterHandle(character);
}

FlashMenu* FlashElementHandle::FindMenu(const char* name, size_t length) {
  if (NameIs(name, length, "MainMenu")) {
    GameState* top = GameStateStack::Get().Top();
    // The name is tested before the cast, so another state on top gives no menu even if it is a
    // FlashMenuState.
    if (top == nullptr || std::strcmp(top->GetName(), kStateMainMenu) != 0) return nullptr;
    auto* owner = dynamic_cast<FlashMenuState*>(top);
    return owner != nullptr ? owner->GetFlashMenu() : nullptr;
  }
  if (NameIs(name, length, "Tutorial")) return UiGameLinks::Get().GetTutorialMenu();
  if (NameIs(name, length, "HUD")) return UiGameLinks::Get().GetHudMenu();
  return nullptr;
}

void FlashElementHandle::Resolve(const char* path) {
  if (path == nullptr) return;
  const char* colon = std::strchr(path, ':');
  if (colon == nullptr) return;
  const char* slash = std::strchr(colon + 1, '/');
  if (slash == nullptr) return;
  FlashMenu* menu = FindMenu(path, static_cast<size_t>(colon - path));
  flinta::Vistelle* controller = menu != nullptr ? menu->GetController() : nullptr;
  if (controller == nullptr) return;
  // The text between ':' and the first '/' is skipped without being checked:
  // "Tutorial:Main/ingame/dialogue" looks up "ingame", then "dialogue".
  const char* part = slash + 1;
  while (true) {
    const char* end = std::strchr(part, '/');
    const std::string name = end != nullptr ? std::string(part, static_cast<size_t>(end - part)) : std::string(part);
    // The handle is empty on the first round, so the search begins at the root clip.
    flinta::CharacterHandle start = handle_.getCharacter() != nullptr ? handle_ : controller->getRoot();
    if (name.find('.') == std::string::npos) {
      flinta::Character* found = start.getCharacter() != nullptr && !name.empty()
                                     ? controller->findCharacter(name.c_str(), start.getCharacter())
                                     : nullptr;
      handle_ = found != nullptr ? flinta::CharacterHandle(found) : flinta::CharacterHandle();
    } else {
      flinta::CharacterHandle found = FindLoadedMovie(start, name);
      // A dotted part that is not found leaves the handle on the element reached so far, while a
      // plain name that is not found empties it.
      if (found.getCharacter() != nullptr) handle_ = found;
    }
    if (end == nullptr) break;
    part = end + 1;
  }
}

FlashCallbackFunction* FlashElementHandle::AddEventListener(const flinta::String& type, FlashCallback* callback,
                                                            bool useCapture, int priority) {
  flinta::Character* character = handle_.getCharacter();
  if (character == nullptr) {
    // The callback belongs to this method from the call on, so it is deleted here too and the
    // caller must not use it after a null result.
    delete callback;
    return nullptr;
  }
  flinta::smart_ptr<FlashCallbackFunction> function = new FlashCallbackFunction(character->getPlayer(), callback);
  const flinta::ASValue listener(static_cast<flinta::ASObject*>(function.get()));
  // The new function serves as the key for removing the old one, as both are bound to the same
  // object. This has to precede the add, or the removal could take out the new listener.
  character->removeEventListener(type, listener, useCapture);
  character->addEventListener(type, listener, useCapture, priority, false);
  // The returned pointer holds no reference of its own; it is valid only while something else
  // keeps the function object alive.
  return function.get();
}

void FlashElementHandle::RemoveEventListener(const flinta::String& type, FlashCallbackFunction* function,
                                             bool useCapture) {
  flinta::Character* character = handle_.getCharacter();
  if (character == nullptr || function == nullptr) return;
  character->removeEventListener(type, flinta::ASValue(static_cast<flinta::ASObject*>(function)), useCapture);
}

void FlashElementHandle::FlushDraws() {
  // The element only decides whether to flush; the flush itself covers the whole render handler.
  if (handle_.getCharacter() == nullptr) return;
  if (flinta::RenderHandler* handler = flinta::getRenderHandler()) handler->flush();
}
