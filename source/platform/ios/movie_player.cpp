#include "source/platform/ios/movie_player.h"

#include <chrono>
#include <cstdio>

#include "source/platform/host/host_log.h"
#include "source/platform/ios/app_controller.h"

namespace {

bool g_movieLoading = false;

constexpr double kSkipActivationSeconds = 8.0;
constexpr double kFadeTickSeconds = 0.05;
constexpr float kFadeStep = 0.05f;
constexpr float kTicksBeforeFade = 20.0f;
constexpr int kMaxBoxDepth = 4;

double NowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

uint64_t BigEndian(const uint8_t* bytes, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; ++i) {
    value = (value << 8) | bytes[i];
  }
  return value;
}

// Walks the boxes in [start, end) for "moov" then "mvhd"; sizes come from the file and are checked.
bool FindDuration(FILE* file, uint64_t start, uint64_t end, int depth, double* seconds) {
  uint64_t at = start;
  while (depth <= kMaxBoxDepth && at + 8 <= end) {
    uint8_t header[16];
    if (fseeko(file, static_cast<off_t>(at), SEEK_SET) != 0 || std::fread(header, 1, 8, file) != 8) {
      return false;
    }
    uint64_t size = BigEndian(header, 4);
    uint64_t headerSize = 8;
    if (size == 1) {
      if (std::fread(header + 8, 1, 8, file) != 8) {
        return false;
      }
      size = BigEndian(header + 8, 8);
      headerSize = 16;
    } else if (size == 0) {
      size = end - at;
    }
    if (size < headerSize || size > end - at) {
      return false;
    }
    const std::string type(reinterpret_cast<const char*>(header + 4), 4);
    if (type == "moov") {
      return FindDuration(file, at + headerSize, at + size, depth + 1, seconds);
    }
    if (type == "mvhd" && depth > 0) {
      uint8_t body[32];
      const uint64_t bodySize = size - headerSize;
      if (bodySize < 20 || std::fread(body, 1, bodySize < 32 ? bodySize : 32, file) < 20) {
        return false;
      }
      uint64_t timescale = 0;
      uint64_t duration = 0;
      if (body[0] == 1) {
        if (bodySize < 32) {
          return false;
        }
        timescale = BigEndian(body + 20, 4);
        duration = BigEndian(body + 24, 8);
      } else {
        timescale = BigEndian(body + 12, 4);
        duration = BigEndian(body + 16, 4);
      }
      if (timescale == 0) {
        return false;
      }
      *seconds = static_cast<double>(duration) / static_cast<double>(timescale);
      return true;
    }
    at += size;
  }
  return false;
}

}  // namespace

bool ReadMovieDuration(const std::string& path, double* seconds) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return false;
  }
  bool found = false;
  if (fseeko(file, 0, SEEK_END) == 0) {
    const off_t size = ftello(file);
    found = size > 0 && FindDuration(file, 0, static_cast<uint64_t>(size), 0, seconds);
  }
  std::fclose(file);
  return found;
}

MoviePlayer* MoviePlayer::initWithFile(const std::string& file, const std::string& directory, bool flipped) {
  AppController* controller = AppController::sharedInstance();
  if (controller == nullptr) {
    return nullptr;
  }
  std::string path = controller->GetHost().GetResourcesFolder();
  if (!directory.empty()) {
    path += directory + "/";
  }
  path += file;
  double seconds = 0.0;
  if (file.find('/') != std::string::npos || file.find("..") != std::string::npos ||
      !ReadMovieDuration(path, &seconds)) {
    kovo::host::LogFormat("movie %s cannot be played", path.c_str());
    return nullptr;
  }
  MoviePlayer* player = new MoviePlayer();
  player->mMoviePlayer = new MoviePlayerViewController();
  player->mMoviePlayer->durationSeconds = seconds;
  g_movieLoading = true;
  player->isMoviePlaying = false;
  player->isMovieLoaded = false;
  ShellWindow& window = controller->GetMainWindow();
  player->m_window = &window;
  player->previousRootViewController = window.rootViewController;
  player->previousRootViewControllerView = window.rootViewController != nullptr ? window.rootViewController->view
                                                                                : nullptr;
  window.rootViewController = player->mMoviePlayer;
  player->m_isFlipped = flipped;
  // Nothing to load: the movie is playable at once.
  player->moviePlayBackLoadStateChanged(1);
  return player;
}

MoviePlayer::~MoviePlayer() {
  freeMovie();
}

void MoviePlayer::playMovie() {
  if (mMoviePlayer == nullptr) {
    return;
  }
  isMoviePlaying = true;
  m_startSeconds = NowSeconds();
  moviePlayBackStateChange(1);
}

void MoviePlayer::stopMovie() {
  if (mMoviePlayer != nullptr) {
    moviePlayBackStateChange(0);
  }
}

bool MoviePlayer::isPlaying() {
  if (isMoviePlaying && mMoviePlayer != nullptr && NowSeconds() - m_startSeconds >= mMoviePlayer->durationSeconds) {
    moviePlayBackDidFinish();
  }
  return isMoviePlaying;
}

bool MoviePlayer::isLoading() {
  return g_movieLoading;
}

void MoviePlayer::freeMovie() {
  if (mMoviePlayer == nullptr) {
    return;
  }
  if (m_window != nullptr) {
    m_window->rootViewController = previousRootViewController;
    if (previousRootViewController != nullptr) {
      previousRootViewController->view = previousRootViewControllerView;
    }
  }
  delete mMoviePlayer;
  mMoviePlayer = nullptr;
}

void MoviePlayer::moviePlayBackDidFinish() {
  isMoviePlaying = false;
}

void MoviePlayer::moviePlayBackStateChange(int state) {
  if (state == 0 || state == 2 || state == 3) {
    isMoviePlaying = false;
  } else if (state == 1) {
    g_movieLoading = false;
  }
}

void MoviePlayer::moviePlayBackLoadStateChanged(int loadState) {
  if ((loadState & 1) != 0 || (loadState & 2) != 0) {
    g_movieLoading = false;
  } else if (g_movieLoading && (loadState & 4) != 0) {
    g_movieLoading = false;
    isMoviePlaying = false;
  }
}

substView::substView() = default;

void substView::SetSubstText(const std::string& text) {
  m_text = text;
  if (!text.empty()) {
    kovo::host::LogFormat("subtitle: %s", text.c_str());
  }
}

void substView::HideSubtitle() {
  m_labelAlpha = 0.0f;
}

void substView::BtnTapped_Subtitles() {
  m_labelAlpha = m_labelAlpha == 0.0f ? 1.0f : 0.0f;
}

void substView::BtnTapped_Skip() {
  if (m_player != nullptr && m_skipButtonEnabled && m_skipAlpha > 0.0f) {
    m_player->stopMovie();
  }
}

void substView::FadebuttonOnTime() {
  m_btnsTimeBeforeFade -= 1.0f;
  if (m_btnsTimeBeforeFade <= 0.0f) {
    m_skipAlpha -= kFadeStep;
  }
  if (m_skipAlpha <= 0.0f) {
    m_skipAlpha = 0.0f;
    m_skipButtonEnabled = false;
    m_fadeTimerRunning = false;
  }
}

void substView::touchesBegan() {
  if (!m_enableSkip) {
    return;
  }
  if (m_skipAlpha != 0.0f) {
    m_skipAlpha = 0.0f;
    m_skipButtonEnabled = false;
    return;
  }
  m_btnsTimeBeforeFade = kTicksBeforeFade;
  m_skipAlpha = 1.0f;
  m_skipButtonEnabled = true;
  m_fadeTimerRunning = true;
  m_lastFadeTick = m_now;
}

void substView::Update(double seconds) {
  m_now = seconds;
  if (!m_enableSkip && seconds >= kSkipActivationSeconds) {
    ActivateSkip();
  }
  while (m_fadeTimerRunning && m_now - m_lastFadeTick >= kFadeTickSeconds) {
    m_lastFadeTick += kFadeTickSeconds;
    FadebuttonOnTime();
  }
}
