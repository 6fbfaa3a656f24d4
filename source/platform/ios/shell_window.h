// The window of the shell and the controller slot that decides what it shows: the game's view
// controller normally, the movie controller while a movie plays.
#pragma once

class EAGLView;
class EAGLViewController;

// A view controller: the view it shows and its interface orientation (1 portrait).
class ShellViewController {
 public:
  virtual ~ShellViewController() = default;
  virtual int GetInterfaceOrientation() const { return 1; }
  virtual bool ShouldAutorotate() const { return true; }
  virtual int SupportedInterfaceOrientations() const { return 30; }

  EAGLView* view = nullptr;
};

// The full-screen window on the main screen; sizes in points.
struct ShellWindow {
  float width = 0.0f;
  float height = 0.0f;
  bool onMainScreen = true;
  bool visible = false;
  bool key = false;
  ShellViewController* rootViewController = nullptr;
  // The game's view controller, which the touches of the window's view reach (also while a movie
  // controller is the root).
  EAGLViewController* gameViewController = nullptr;
};
