#pragma once

// A web view that tests script: each request it loads is fetched from the test service through a
// promotion connection (the wire stays real) and finishes or fails with its outcome; a file URL is
// read. The test raises navigations and clicks, gives script answers and reads what was loaded.
#include <map>
#include <string>
#include <vector>

#include "host/web_view.h"

namespace promo {

class ScriptedWebView : public kovo::host::WebView {
 public:
  ~ScriptedWebView() override;

  void LoadRequest(const kovo::host::WebRequest& request) override;
  void LoadFileUrl(const std::string& path) override;
  void StopLoading() override;
  std::string EvaluateScript(const std::string& script) override;
  // Loads the request loaded last again, as a reload navigation.
  void Reload() override;

  // A navigation of the page (a click, a script's location change): the delegate's decision, and
  // the load when it answers yes.
  bool RaiseNavigation(const std::string& url, kovo::host::WebNavigationType type);
  void SetScriptAnswer(const std::string& script, const std::string& answer) { m_answers[script] = answer; }

  const std::vector<kovo::host::WebRequest>& GetLoads() const { return m_loads; }
  // Every script run in the view, in order.
  const std::vector<std::string>& GetScripts() const { return m_scripts; }
  // The text of the page loaded last (a fetched body or a file).
  const std::string& GetPage() const { return m_page; }
  bool IsLoading() const { return m_connection != 0; }

 private:
  void Fetch(const kovo::host::WebRequest& request);
  std::vector<kovo::host::WebRequest> m_loads;
  std::vector<std::string> m_scripts;
  std::map<std::string, std::string> m_answers;
  std::string m_page;
  int m_connection = 0;
};

}  // namespace promo
