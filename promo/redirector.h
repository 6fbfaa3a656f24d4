#pragma once

// Follows redirect links, whose answer is the final URL opened with the system, and fires hit
// links, whose answer is dropped.
#include <string>

namespace promo {

class OpenURLRedirector {
 public:
  static OpenURLRedirector& sharedOpenURLRedirector();
  // A later link replaces an earlier one still running: only its final URL is opened.
  void openURLRedirector(const std::string& link);
  void openURLForHit(const std::string& link);
  bool IsRedirecting() const { return m_current != 0; }
  // The id of the bridge's last alert without buttons, which replaces the one kept before; nothing
  // answers or dismisses such an alert.
  void setAlertView(int alertId) { m_alertView = alertId; }
  int alertView() const { return m_alertView; }

 private:
  OpenURLRedirector() = default;
  int m_current = 0;
  int m_alertView = 0;
};

}  // namespace promo
