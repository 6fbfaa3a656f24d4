#pragma once

// What the promotion pages share: the clock of their timers, the web views they are given and the
// frame step that delivers connections and runs the timers.
#include <cstdint>
#include <functional>
#include <memory>

namespace kovo::host {
class WebView;
}

namespace promo {

// Monotonic milliseconds of the page timers; null returns to the system's.
void SetPromoClock(std::function<int64_t()> clock);
int64_t PromoNowMs();

// A one-shot timer read on each frame.
class PageTimer {
 public:
  void Start(int64_t durationMs) { m_deadline = PromoNowMs() + durationMs; }
  void Stop() { m_deadline = -1; }
  bool IsRunning() const { return m_deadline >= 0; }
  // True once when the time has passed (the timer then stops).
  bool Fire() {
    if (m_deadline < 0 || PromoNowMs() < m_deadline) return false;
    m_deadline = -1;
    return true;
  }

 private:
  int64_t m_deadline = -1;
};

// The views the pages open; null returns to the platform's.
void SetWebViewFactory(std::function<std::unique_ptr<kovo::host::WebView>()> factory);
std::unique_ptr<kovo::host::WebView> MakeWebView();

// Keeps a view that a page let go of until the next frame (it may be the view now asking its
// delegate).
void RetireWebView(std::unique_ptr<kovo::host::WebView> view);

// Once a frame on the main thread: connection outcomes, then the pages' timers.
void UpdatePromoFrame();

}  // namespace promo
