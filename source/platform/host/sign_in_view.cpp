/*
 * Plays a sign-in page without showing one: Open stores the listener and adds the address to a
 * history that Close leaves alone, and the other methods pass each played event to that listener
 * while a page counts as open.
 */
#include "source/platform/host/sign_in_view.h"

namespace kovo::host {

bool ScriptedSignInView::Open(const std::string& url, const std::string&, Listener listener) {
  m_opened.push_back(url);
  m_listener = std::move(listener);
  m_open = true;
  return true;
}

SignInView::Decision ScriptedSignInView::Navigate(const std::string& url, const std::string& method,
                                                  const std::string& body) {
  if (!m_open || !m_listener.decide) return Decision::kStop;
  if (m_listener.started) m_listener.started(url);
  Listener listener = m_listener;  // the listener may open another page
  return listener.decide(Navigation{url, method, body});
}

void ScriptedSignInView::Finish(const std::string& url) {
  if (m_open && m_listener.finished) m_listener.finished(url);
}

void ScriptedSignInView::Fail(const std::string& error) {
  if (!m_open) return;
  m_open = false;
  // A callback that opens another page overwrites m_listener, so the copy runs instead; m_open is
  // already false, so the new page stays open.
  Listener listener = m_listener;
  if (listener.failed) listener.failed(error);
}

void ScriptedSignInView::CloseByUser() {
  if (!m_open) return;
  m_open = false;
  Listener listener = m_listener;
  if (listener.closedByUser) listener.closedByUser();
}

}  // namespace kovo::host
