/*
 * Keeps one movie opener for all menus and lets each menu own at most one movie made by it, so an
 * opener has to be installed before a load can succeed.
 */
#include "libs/flinta/flash_menu.h"

#include "libs/flinta/log.h"

namespace flinta {

namespace {
MovieOpener* g_opener = nullptr;
}  // namespace

void setMovieOpener(MovieOpener* opener) { g_opener = opener; }
MovieOpener* movieOpener() { return g_opener; }

FlashMenu::FlashMenu() = default;
FlashMenu::~FlashMenu() = default;

bool FlashMenu::Load(const char* path) {
  // The old movie goes first, so a failed load leaves the menu without one.
  movie_.reset();
  path_ = path != nullptr ? path : "";
  if (g_opener != nullptr && path != nullptr) movie_.reset(g_opener->open(path));
  if (movie_ == nullptr) logError("FlashMenu: cannot open the movie %s\n", path_.c_str());
  return movie_ != nullptr;
}

void FlashMenu::Update(int steps) {
  if (movie_ != nullptr) movie_->advance(steps);
}

void FlashMenu::Render() {
  if (movie_ != nullptr) movie_->render();
}

bool FlashMenu::HandleInput(const MovieInputEvent& event) { return movie_ != nullptr && movie_->handleInput(event); }

}  // namespace flinta
