// The full-screen movie facility: a movie from the game data takes the window's root controller
// while it plays, with a subtitle overlay and a skip button. This platform decodes no video: a
// movie "plays" for the length its container states, showing its subtitles, until skipped.
#pragma once

#include <cstdint>
#include <string>

#include "source/platform/ios/shell_window.h"

// The movie's controller; touches on it have no effect.
class MoviePlayerViewController : public ShellViewController {
 public:
  int GetInterfaceOrientation() const override { return 3; }
  bool ShouldAutorotate() const override { return true; }
  int SupportedInterfaceOrientations() const override { return 24; }
  bool shouldAutorotateToInterfaceOrientation(int orientation) const { return orientation == 3 || orientation == 4; }
  void touchesChangedWithEvent() {}

  double durationSeconds = 0.0;
};

// The length of an MP4/QuickTime movie from its movie header; false when the file has none.
bool ReadMovieDuration(const std::string& path, double* seconds);

class MoviePlayer {
 public:
  // Null, with the window untouched, when the file is not in the game data or has no length.
  static MoviePlayer* initWithFile(const std::string& file, const std::string& directory, bool flipped);
  ~MoviePlayer();

  void playMovie();
  void stopMovie();
  bool isPlaying();
  static bool isLoading();
  void freeMovie();

  // Media-player notifications.
  void moviePlayBackDidFinish();
  void moviePlayBackStateChange(int state);
  void moviePlayBackLoadStateChanged(int loadState);

 private:
  MoviePlayer() = default;

  MoviePlayerViewController* mMoviePlayer = nullptr;
  bool isMoviePlaying = false;
  bool isMovieLoaded = false;
  bool m_isFlipped = false;
  ShellViewController* previousRootViewController = nullptr;
  EAGLView* previousRootViewControllerView = nullptr;
  ShellWindow* m_window = nullptr;
  double m_startSeconds = 0.0;
};

// The subtitle overlay with its skip button; timers are driven by Update.
class substView {
 public:
  substView();
  void SetSubstText(const std::string& text);
  void HideSubtitle();
  void BtnTapped_Subtitles();
  void BtnTapped_Skip();
  void ActivateSkip() { m_enableSkip = true; }
  void FadebuttonOnTime();
  void touchesBegan();
  // Advances the overlay's timers to the given seconds since its creation.
  void Update(double seconds);
  // The movie a tap on the skip button stops.
  void SetMoviePlayer(MoviePlayer* player) { m_player = player; }

  const std::string& GetText() const { return m_text; }
  float GetSkipAlpha() const { return m_skipAlpha; }
  bool IsSkipEnabled() const { return m_enableSkip; }
  bool IsSkipButtonEnabled() const { return m_skipButtonEnabled; }
  float GetLabelAlpha() const { return m_labelAlpha; }

 private:
  std::string m_text;
  float m_labelAlpha = 1.0f;
  float m_skipAlpha = 0.0f;
  bool m_skipButtonEnabled = true;
  float m_btnsTimeBeforeFade = 0.0f;
  bool m_enableSkip = false;
  bool m_fadeTimerRunning = false;
  double m_lastFadeTick = 0.0;
  double m_now = 0.0;
  MoviePlayer* m_player = nullptr;
};
