#pragma once

// The host of one movie: loads it through the installed movie opener, advances, draws and feeds it
// input, and gives its controller to the code that calls the movie's functions. Without a movie
// every operation does nothing.

#include <memory>
#include <string>

#include "libs/flinta/vistelle.h"

namespace flinta {

class FlashMenu {
 public:
  FlashMenu();
  ~FlashMenu();
  FlashMenu(const FlashMenu&) = delete;
  FlashMenu& operator=(const FlashMenu&) = delete;

  // Replaces the movie by the one at path; false (no movie, logged with the path) when it cannot
  // be opened or no opener is installed.
  bool Load(const char* path);
  void Update(int steps);
  void Render();
  bool HandleInput(const MovieInputEvent& event);
  bool HasMovie() const { return movie_ != nullptr; }
  const std::string& GetPath() const { return path_; }
  // The controller of the movie, null without one.
  Vistelle* GetController() const { return movie_.get(); }

 private:
  std::unique_ptr<Vistelle> movie_;
  std::string path_;
};

}  // namespace flinta
