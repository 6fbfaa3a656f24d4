#include "libs/flinta/movie_controller.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "libs/flinta/log.h"
#include "libs/flinta/movie_def_impl.h"
#include "libs/flinta/player.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"

namespace flinta {
namespace {

// A pointer coordinate in whole pixels; positions off any screen count as 0.
int pixelOf(float coordinate) {
  return std::isfinite(coordinate) && std::fabs(coordinate) < 1e9f ? static_cast<int>(coordinate) : 0;
}

}  // namespace

MovieController::MovieController() = default;

MovieController::~MovieController() { unload(); }

bool MovieController::load(const char* fileName) {
  unload();
  movieName_ = fileName ? fileName : "";
  PlayerContext* context = playerContext();
  if (!context) return false;
  player_ = new Player(context);
  player_->owner = this;
  const char* name = movieName_.c_str();
  const char* slash = std::strrchr(name, '/');
  const char* backslash = std::strrchr(name, '\\');
  const char* last = slash > backslash ? slash : backslash;
  if (last) player_->setWorkingFolder(String(name, static_cast<int>(last - name + 1)).c_str());
  smart_ptr<CharacterDef> definition = player_->createMovie(name);
  MovieDefImpl* movie =
      definition && definition->is(kClassMovieDefImpl) ? static_cast<MovieDefImpl*>(definition.get()) : nullptr;
  if (!movie || movie->getFrameCount() < 1) {
    logError("error: '%s' holds no movie\n", name);
    return false;
  }
  preparePlayer(player_.get());
  root_ = movie->createInstance();
  if (root_ && !root_->getRootMovie()) root_ = nullptr;
  if (!root_) logError("error: can't create movie instance of '%s'\n", name);
  return root_ != nullptr;
}

void MovieController::unload() {
  root_ = nullptr;
  if (player_) {
    if (player_->owner == this) player_->owner = nullptr;
    player_->setRoot(nullptr);
  }
  player_ = nullptr;
  movieName_ = String();
  pointerButtons_ = 0;
}

void MovieController::update(int elapsedMs, bool catchUp) {
  if (!root_) return;
  root_->advance(static_cast<float>(elapsedMs) / 1000.0f, catchUp ? 1 : 0);
  followSuccessor();
}

void MovieController::followSuccessor() {
  while (root_ && root_->successor()) {
    smart_ptr<Root> next(root_->successor());
    root_->setSuccessor(nullptr);
    root_ = next;
    if (player_) player_->setRoot(root_.get());
  }
}

CharacterHandle MovieController::getRoot() {
  followSuccessor();
  return CharacterHandle(root_ ? static_cast<Character*>(root_->getRootMovie()) : nullptr);
}

void MovieController::advance(int steps) {
  if (!root_ || steps <= 0) return;
  root_->advance(root_->frameDuration() * static_cast<float>(steps), 1);
  followSuccessor();
}

void MovieController::render() {
  followSuccessor();
  if (root_) root_->display();
}

bool MovieController::handleInput(const MovieInputEvent& event) {
  if (!root_) return false;
  constexpr int kPress = 0;
  constexpr int kRelease = 2;
  if (event.kind == kPress) pointerButtons_ = 1;
  if (event.kind == kRelease) pointerButtons_ = 0;
  if (event.kind <= kRelease) {
    // Screen pixels to the movie's own coordinates (its viewport may scale and offset it).
    Point point{event.x, event.y};
    root_->screenToMovie(point);
    root_->setPointerState(pixelOf(point.x), pixelOf(point.y), pointerButtons_);
  }
  return false;
}

Vistelle* PlayerMovieOpener::open(const char* path) {
  auto controller = std::make_unique<MovieController>();
  if (!controller->load(path)) return nullptr;
  return controller.release();
}

}  // namespace flinta
