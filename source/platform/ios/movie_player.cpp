/*
 * Carries one movie from its file to its end. Create checks the name, opens the decoder and takes
 * the window's root controller; playMovie fixes the start time; from then on the caller keeps
 * calling Update, which brings the overlay, the pictures and the sound to the same elapsed time
 * and notices the end. Each way of ending passes through End, which acts once. The window gets its
 * former controller back only in freeMovie, not when the movie ends, so an ended player still has
 * to be freed or destroyed.
 */
#include "source/platform/ios/movie_player.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/video/driver.h"
#include "engine/video/window.h"
#include "host/host_log.h"

namespace {

// One flag shared by all players, because isLoading is static. Create sets it and the playback
// notifications clear it.
bool g_movieLoading = false;

constexpr double kSkipActivationSeconds = 8.0;
constexpr double kFadeTickSeconds = 0.05;
constexpr float kFadeStep = 0.05f;
constexpr float kTicksBeforeFade = 20.0f;
// Sound is handed to the output this far ahead of the picture, so the device never runs dry
// between two frames.
constexpr double kSoundLeadSeconds = 0.25;
constexpr char kSkipImage[] = "skip.png";

// The epoch of steady_clock is unspecified, so only the difference of two readings means anything;
// playMovie keeps its first reading for that reason.
class SteadyMovieClock : public MovieClock {
 public:
  double NowSeconds() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  void WaitUntil(double seconds) override {
    const double wait = seconds - NowSeconds();
    if (wait > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
  }
};

// A file that cannot be opened gives the same empty result as an empty one. SetSkipImage refuses
// empty bytes, and the renderer then draws its own box.
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

MovieClock& GetSteadyMovieClock() {
  static SteadyMovieClock clock;
  return clock;
}

const char* GetMovieEndName(MovieEnd end) {
  switch (end) {
    case MovieEnd::Finished: return "finished";
    case MovieEnd::Skipped: return "skipped";
    case MovieEnd::Stopped: return "stopped";
    case MovieEnd::Failed: return "failed";
  }
  return "";
}

bool IsSafeMoviePath(const std::string& path, bool allowEmpty) {
  if (path.empty()) return allowEmpty;
  // A NUL byte is refused because a C file call stops at it and would open a shorter name than the
  // one checked here.
  if (path.front() == '/' || path.find('\\') != std::string::npos || path.find('\0') != std::string::npos) {
    return false;
  }
  size_t start = 0;
  // The "<=" gives a trailing "/" its own turn: for "intro/" start goes from 0 to 6, the part
  // there is empty with end at 6, and it passes. In "a//b" the empty part ends at 2, before the
  // end of the path, and is refused.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    // A trailing "/" is allowed; empty parts inside are not.
    if ((part.empty() && end != path.size()) || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

MoviePlayer* MoviePlayer::initWithFile(ShellWindow& window, kovo::host::Host& host, const std::string& file,
                                       const std::string& directory, bool flipped) {
  MovieSetup setup;
  setup.window = &window;
  setup.resourcesFolder = host.GetResourcesFolder();
  setup.audio = host.OpenAudioOutput(kovo::host::AudioFormat());
  // The caller owns the returned player and must delete it. With no clock or font in this setup,
  // it runs on the steady clock and draws no subtitles.
  return Create(std::move(setup), file, directory, flipped).release();
}

std::unique_ptr<MoviePlayer> MoviePlayer::Create(MovieSetup setup, const std::string& file,
                                                 const std::string& directory, bool flipped) {
  std::string path = setup.resourcesFolder;
  if (!directory.empty()) {
    path += directory;
    if (directory.back() != '/') path += '/';
  }
  path += file;
  // The file is named inside its directory, and neither may leave the data folder.
  if (file.empty() || file.find('/') != std::string::npos || file.find("..") != std::string::npos ||
      !IsSafeMoviePath(directory, true)) {
    kovo::host::LogFormat("movie %s cannot be played: the name leaves the data folder", path.c_str());
    return nullptr;
  }
  std::unique_ptr<MoviePlayer> player(new MoviePlayer());
  // The format has to reach the decoder before Open. Without an open output m_audio stays null,
  // yet the sound is still decoded and still counts towards the movie's length.
  if (setup.audio != nullptr && setup.audio->IsOpen()) {
    player->m_decoder.SetAudioFormat(setup.audio->GetFormat());
    player->m_audio = std::move(setup.audio);
  }
  if (!player->m_decoder.Open(path)) {
    // The decoder said why.
    return nullptr;
  }
  player->m_path = path;
  player->m_clock = setup.clock != nullptr ? setup.clock : &GetSteadyMovieClock();
  player->m_renderer.SetFont(std::move(setup.subtitleFont));
  player->m_renderer.SetSkipImage(ReadWholeFile(setup.resourcesFolder + kSkipImage));
  player->mMoviePlayer = new MoviePlayerViewController();
  g_movieLoading = true;
  player->isMoviePlaying = false;
  player->isMovieLoaded = false;
  // The window is kept as a raw pointer and written to again in freeMovie, so it must outlive the
  // player or at least that call.
  if (ShellWindow* window = setup.window) {
    player->m_window = window;
    player->previousRootViewController = window->rootViewController;
    player->previousRootViewControllerView =
        window->rootViewController != nullptr ? window->rootViewController->view : nullptr;
    window->rootViewController = player->mMoviePlayer;
  }
  player->m_isFlipped = flipped;
  // The file is open and its streams known: the movie is playable at once.
  player->moviePlayBackLoadStateChanged(1);
  return player;
}

MoviePlayer::~MoviePlayer() {
  freeMovie();
}

// A repeated call keeps the start time and the overlay; after the end or after freeMovie it does
// nothing.
void MoviePlayer::playMovie() {
  if (mMoviePlayer == nullptr || m_ended) {
    return;
  }
  isMoviePlaying = true;
  if (!m_started) {
    // The overlay is made as the movie starts; skip waits 8 seconds from here.
    m_started = true;
    m_startSeconds = m_clock->NowSeconds();
    // The fresh overlay drops any subtitle text set before the start and has no player yet, so
    // SetMoviePlayer must follow it.
    m_overlay = substView();
    m_overlay.SetMoviePlayer(this);
  }
  moviePlayBackStateChange(1);
}

void MoviePlayer::stopMovie() {
  if (mMoviePlayer != nullptr) {
    moviePlayBackStateChange(0);
    End(MovieEnd::Stopped);
  }
}

void MoviePlayer::Skip() {
  if (mMoviePlayer != nullptr && !m_ended) {
    moviePlayBackStateChange(0);
    End(MovieEnd::Skipped);
  }
}

bool MoviePlayer::isPlaying() {
  return isMoviePlaying;
}

bool MoviePlayer::isLoading() {
  return g_movieLoading;
}

void MoviePlayer::freeMovie() {
  if (mMoviePlayer == nullptr) {
    return;
  }
  // The window lets go of the movie's controller before that controller is deleted. The null
  // pointer set last makes a second call, such as the destructor's, do nothing.
  if (m_window != nullptr) {
    m_window->rootViewController = previousRootViewController;
    if (previousRootViewController != nullptr) {
      previousRootViewController->view = previousRootViewControllerView;
    }
  }
  if (m_audio != nullptr) {
    m_audio->Clear();
  }
  delete mMoviePlayer;
  mMoviePlayer = nullptr;
}

void MoviePlayer::moviePlayBackDidFinish() {
  isMoviePlaying = false;
}

// State 1 does not set isMoviePlaying; playMovie has done that before sending it. Values outside 0
// to 3 change nothing.
void MoviePlayer::moviePlayBackStateChange(int state) {
  if (state == 0 || state == 2 || state == 3) {
    isMoviePlaying = false;
  } else if (state == 1) {
    g_movieLoading = false;
  }
}

// The load state is a set of bits. Bit 4 counts only when bits 1 and 2 are clear and loading is
// still on: 5 (4 and 1) just ends loading, while 4 alone also stops playing.
void MoviePlayer::moviePlayBackLoadStateChanged(int loadState) {
  if ((loadState & 1) != 0 || (loadState & 2) != 0) {
    g_movieLoading = false;
  } else if (g_movieLoading && (loadState & 4) != 0) {
    g_movieLoading = false;
    isMoviePlaying = false;
  }
}

void MoviePlayer::moviePreloadDidFinish(bool hasError, int errorCode) {
  g_movieLoading = false;
  if (!hasError || errorCode == 0) {
    playMovie();
  } else {
    isMoviePlaying = false;
  }
}

void MoviePlayer::End(MovieEnd how) {
  if (m_ended) return;
  // Set before the callback runs, so a callback that calls stopMovie or Skip does not end the
  // movie twice.
  m_ended = true;
  isMoviePlaying = false;
  // After a normal finish the queued sound is left to play out; any other end cuts it off.
  if (m_audio != nullptr && how != MovieEnd::Finished) m_audio->Clear();
  kovo::host::LogFormat("movie %s %s", m_path.c_str(), GetMovieEndName(how));
  if (m_onEnd) {
    // The callback runs from a local copy, so it can call SetOnEnd without destroying the function
    // being executed.
    std::function<void(MovieEnd)> onEnd = std::move(m_onEnd);
    m_onEnd = nullptr;
    onEnd(how);
  }
}

// Reads one picture ahead into m_next and passes over late ones. At 1.0 seconds with pictures at
// 0.90, 0.95 and 1.05, the first two become current in turn, 0.95 stays, and 1.05 waits for a
// later call.
void MoviePlayer::AdvancePictures() {
  if (!m_decoder.HasVideo()) return;
  for (;;) {
    if (!m_hasNext) {
      m_hasNext = m_decoder.NextVideoFrame(&m_next);
      if (!m_hasNext) return;
    }
    if (m_next.time > m_elapsed && !m_current.rgba.empty()) return;
    // Due (or the very first picture, shown from the start): it becomes the one on screen.
    std::swap(m_current, m_next);
    m_hasNext = false;
    m_pictureChanged = true;
    // The maximum keeps the end from moving back when a later picture ends sooner than an earlier
    // one.
    m_pictureEnd = std::max(m_pictureEnd, m_current.time + m_current.duration);
  }
}

// At 2.0 seconds this decodes up to 2.25. The sound is taken from the decoder even without an
// output, so it does not pile up there, and it is counted as pushed all the same.
void MoviePlayer::FeedSound() {
  if (!m_decoder.HasAudio()) return;
  m_decoder.DecodeAudioUntil(m_elapsed + kSoundLeadSeconds);
  m_sound.clear();
  const size_t frames = m_decoder.TakeAudio(&m_sound);
  if (frames == 0) return;
  if (m_audio != nullptr) m_audio->Push(m_sound.data(), frames);
  m_soundFramesPushed += frames;
}

void MoviePlayer::Update() {
  if (!m_started || m_ended || !isMoviePlaying) return;
  m_elapsed = m_clock->NowSeconds() - m_startSeconds;
  m_overlay.Update(m_elapsed);
  // Pictures are taken before sound because DecodeAudioUntil stops once enough of them wait in the
  // decoder.
  AdvancePictures();
  FeedSound();
  if (m_decoder.HasFailed()) {
    End(MovieEnd::Failed);
    return;
  }
  const double soundEnd = m_decoder.GetAudioDecodedSeconds();
  // The longer track decides: if the last picture ends at 10.0 and the sound at 10.2, the movie
  // finishes at 10.2, with the last picture left standing meanwhile.
  if (m_decoder.IsFinished() && !m_hasNext && m_elapsed >= std::max(m_pictureEnd, soundEnd)) {
    moviePlayBackDidFinish();
    End(MovieEnd::Finished);
  }
}

bool MoviePlayer::Draw(kovo::video::Driver& driver, kovo::video::Window& window) {
  // The picture goes up with the window's context current, just before the frame that shows it.
  if (m_pictureChanged && !m_current.rgba.empty() && driver.SetWindow(&window)) {
    // Cleared before the upload, so a picture that fails is logged once and not retried on each
    // frame. If SetWindow fails, the flag stays set for the next Draw.
    m_pictureChanged = false;
    if (!m_renderer.SetPicture(m_current)) {
      kovo::host::LogFormat("movie %s: the picture cannot be uploaded", m_path.c_str());
    }
  }
  kovo::ios::MovieOverlayLook look;
  look.subtitle = m_overlay.GetText();
  look.subtitleAlpha = m_overlay.GetLabelAlpha();
  look.skipAlpha = m_overlay.GetSkipAlpha();
  return m_renderer.Draw(driver, window, look);
}

void MoviePlayer::OnTouch(kovo::host::TouchPhase phase, int touchId, float x, float y, uint32_t windowWidth,
                          uint32_t windowHeight) {
  if (!m_started || m_ended) return;
  const kovo::ios::MovieLayout layout(windowWidth, windowHeight);
  float screenX = 0.0f;
  float screenY = 0.0f;
  layout.WindowToScreen(x, y, &screenX, &screenY);
  m_overlay.OnTouch(phase, touchId, screenX, screenY);
}

substView::substView() = default;

void substView::SetSubstText(const std::string& text) {
  m_text = text;
}

void substView::HideSubtitle() {
  m_labelAlpha = 0.0f;
}

void substView::BtnTapped_Subtitles() {
  // Comparing with 0 exactly works because the label's alpha is only ever set to 0 or 1.
  m_labelAlpha = m_labelAlpha == 0.0f ? 1.0f : 0.0f;
}

void substView::BtnTapped_Skip() {
  if (m_player != nullptr && m_skipButtonEnabled && m_skipAlpha > 0.0f) {
    m_player->Skip();
  }
}

// One fade tick. After a touch sets 20 ticks, the 20th, 1 second later, takes off the first 0.05,
// and the button is gone after about 2 seconds.
void substView::FadebuttonOnTime() {
  m_btnsTimeBeforeFade -= 1.0f;
  if (m_btnsTimeBeforeFade <= 0.0f) {
    m_skipAlpha -= kFadeStep;
  }
  if (m_skipAlpha <= 0.0f) {
    // Repeated subtraction of 0.05 need not land on 0, and touchesBegan tests for exactly 0.
    m_skipAlpha = 0.0f;
    m_skipButtonEnabled = false;
    m_fadeTimerRunning = false;
  }
}

// Toggles the button: a shown one, even half faded, vanishes at once, and a hidden one returns at
// full strength.
void substView::touchesBegan() {
  if (!m_enableSkip) {
    return;
  }
  if (m_skipAlpha != 0.0f) {
    // The fade timer is left running; its next tick finds the alpha at 0 and stops it.
    m_skipAlpha = 0.0f;
    m_skipButtonEnabled = false;
    return;
  }
  m_btnsTimeBeforeFade = kTicksBeforeFade;
  m_skipAlpha = 1.0f;
  m_skipButtonEnabled = true;
  m_fadeTimerRunning = true;
  // Without this, Update would run a tick for all the time since the last fade and the button
  // would vanish at once.
  m_lastFadeTick = m_now;
}

void substView::OnTouch(kovo::host::TouchPhase phase, int touchId, float screenX, float screenY) {
  using kovo::host::TouchPhase;
  const bool onButton = kovo::ios::MovieLayout::kSkipButton.Contains(screenX, screenY);
  switch (phase) {
    case TouchPhase::Began:
      if (onButton && m_skipAlpha > 0.0f && m_skipButtonEnabled) {
        m_skipTouch = touchId;
      } else {
        touchesBegan();
      }
      break;
    case TouchPhase::Ended:
      if (touchId == m_skipTouch) {
        m_skipTouch = -1;
        // The button may have faded away while the finger was down, so BtnTapped_Skip checks again
        // that it is shown.
        if (onButton) BtnTapped_Skip();
      }
      break;
    case TouchPhase::Cancelled:
      if (touchId == m_skipTouch) m_skipTouch = -1;
      break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary:
      break;
  }
}

void substView::Update(double seconds) {
  m_now = seconds;
  if (!m_enableSkip && seconds >= kSkipActivationSeconds) {
    ActivateSkip();
  }
  // Ticks follow time, not frames: a gap of 0.12 seconds runs two ticks and carries 0.02 over,
  // because the last tick moves by whole steps.
  while (m_fadeTimerRunning && m_now - m_lastFadeTick >= kFadeTickSeconds) {
    m_lastFadeTick += kFadeTickSeconds;
    FadebuttonOnTime();
  }
}
