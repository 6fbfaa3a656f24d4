// The full-screen movie facility: a movie from the game data takes the window's root controller
// while it plays; its pictures are drawn full screen in the game's window, its sound goes to the
// host's sound output, and a subtitle overlay with a skip button lies over it. The movie ends at
// its last picture, on a skip or a stop, or when its file turns out to be damaged.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/audio_output.h"
#include "host/host.h"
#include "source/platform/ios/movie_decoder.h"
#include "source/platform/ios/movie_renderer.h"
#include "source/platform/ios/shell_window.h"

namespace kovo::text {
class Font;
}
namespace kovo::video {
class Driver;
class Window;
}  // namespace kovo::video

// The movie's controller; touches on it have no effect.
class MoviePlayerViewController : public ShellViewController {
 public:
  int GetInterfaceOrientation() const override { return 3; }
  bool ShouldAutorotate() const override { return true; }
  int SupportedInterfaceOrientations() const override { return 24; }
  bool shouldAutorotateToInterfaceOrientation(int orientation) const { return orientation == 3 || orientation == 4; }
  void touchesChangedWithEvent() {}
};

// Seconds as the movie player counts them. The game's run uses the steady clock; tests step
// their own, so nothing depends on the machine's speed.
class MovieClock {
 public:
  virtual ~MovieClock() = default;
  virtual double NowSeconds() = 0;
  // Returns once NowSeconds has reached the time (the frame's pacing).
  virtual void WaitUntil(double seconds) = 0;
};
MovieClock& GetSteadyMovieClock();

// How a movie ended, as its end callback is told.
enum class MovieEnd { Finished, Skipped, Stopped, Failed };
const char* GetMovieEndName(MovieEnd end);

class MoviePlayer;

// The subtitle overlay with its skip button; its timers run on the seconds Update is given.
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
  // A touch at a point of the landscape screen: a tap (down and up) on the shown skip button is
  // the button's; any other touch going down is the view's (touchesBegan).
  void OnTouch(kovo::host::TouchPhase phase, int touchId, float screenX, float screenY);
  // Advances the overlay's timers to the given seconds since its creation.
  void Update(double seconds);
  // The movie a tap on the skip button skips.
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
  int m_skipTouch = -1;  // the touch pressing the skip button
  MoviePlayer* m_player = nullptr;
};

// What a movie player is handed when it is made.
struct MovieSetup {
  ShellWindow* window = nullptr;  // whose root controller the movie takes while it is shown
  std::string resourcesFolder;    // the game data, with a trailing "/"
  std::unique_ptr<kovo::host::AudioOutput> audio;  // opened; null plays no sound
  MovieClock* clock = nullptr;                     // null: the steady clock
  std::shared_ptr<kovo::text::Font> subtitleFont;  // null: subtitles are not drawn
};

class MoviePlayer {
 public:
  // The player of a movie of the game data in the window, with the host's data folder and sound.
  // Null, with the window untouched, when the name escapes the data folder or the file is not a
  // movie.
  static MoviePlayer* initWithFile(ShellWindow& window, kovo::host::Host& host, const std::string& file,
                                   const std::string& directory, bool flipped);
  // The same with everything it needs handed in.
  static std::unique_ptr<MoviePlayer> Create(MovieSetup setup, const std::string& file, const std::string& directory,
                                             bool flipped);
  ~MoviePlayer();
  MoviePlayer(const MoviePlayer&) = delete;
  MoviePlayer& operator=(const MoviePlayer&) = delete;

  void playMovie();
  void stopMovie();
  bool isPlaying();
  static bool isLoading();
  void freeMovie();

  // Media-player notifications.
  void moviePlayBackDidFinish();
  void moviePlayBackStateChange(int state);
  void moviePlayBackLoadStateChanged(int loadState);
  // The preload notification (the player does not observe it itself): without an error, or with
  // error code 0, loading is over and the movie plays; otherwise it neither loads nor plays.
  void moviePreloadDidFinish(bool hasError, int errorCode);

  // Told once, when the movie ends for whatever reason.
  void SetOnEnd(std::function<void(MovieEnd)> onEnd) { m_onEnd = std::move(onEnd); }
  // The skip button's action: stops the movie as skipped.
  void Skip();
  // Advances the movie to the clock: the picture due, the sound ahead of it, the overlay's timers,
  // and the end.
  void Update();
  // Draws the picture, the subtitle and the skip button into the window; false when it cannot.
  bool Draw(kovo::video::Driver& driver, kovo::video::Window& window);
  // A touch on the window, in window pixels from the top left.
  void OnTouch(kovo::host::TouchPhase phase, int touchId, float x, float y, uint32_t windowWidth,
               uint32_t windowHeight);

  substView& GetOverlay() { return m_overlay; }
  kovo::ios::MovieRenderer& GetRenderer() { return m_renderer; }
  MovieClock& GetClock() { return *m_clock; }
  // The picture on screen (empty before the first) and the sound handed to the output so far.
  const kovo::ios::MovieFrame& GetCurrentFrame() const { return m_current; }
  double GetPlayedSeconds() const { return m_elapsed; }
  uint64_t GetSoundFramesPushed() const { return m_soundFramesPushed; }
  bool HasEnded() const { return m_ended; }
  const std::string& GetPath() const { return m_path; }

 private:
  MoviePlayer() = default;
  void End(MovieEnd how);
  void AdvancePictures();
  void FeedSound();

  MoviePlayerViewController* mMoviePlayer = nullptr;
  bool isMoviePlaying = false;
  bool isMovieLoaded = false;
  bool m_isFlipped = false;
  ShellViewController* previousRootViewController = nullptr;
  EAGLView* previousRootViewControllerView = nullptr;
  ShellWindow* m_window = nullptr;

  std::string m_path;
  MovieClock* m_clock = nullptr;
  kovo::ios::MovieDecoder m_decoder;
  kovo::ios::MovieRenderer m_renderer;
  std::unique_ptr<kovo::host::AudioOutput> m_audio;
  std::vector<int16_t> m_sound;
  substView m_overlay;
  std::function<void(MovieEnd)> m_onEnd;
  kovo::ios::MovieFrame m_current;
  kovo::ios::MovieFrame m_next;
  bool m_hasNext = false;
  bool m_pictureChanged = false;
  bool m_started = false;
  bool m_ended = false;
  double m_startSeconds = 0.0;
  double m_elapsed = 0.0;
  double m_pictureEnd = 0.0;
  uint64_t m_soundFramesPushed = 0;
};

// Whether a movie name stays inside the data folder: a relative path without "." or ".."
// parts, backslashes or empty parts; an empty directory is the data folder itself.
bool IsSafeMoviePath(const std::string& path, bool allowEmpty);
