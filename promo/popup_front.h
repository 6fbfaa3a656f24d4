#pragma once

// The pop-up library's front: the working folder, the pop-up shown with its pointcut record, the
// links its page sends (a click event each, and a command for the game), over the platform's view
// of a web page. The front's state is shared with the server's thread and kept under its mutex,
// never held while the view layer or the callback runs; the view belongs to the main thread.

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "libs/zkwebtools/thread.h"
#include "promo/popup_page.h"
#include "promo/popup_server.h"
#include "host/web_view.h"

namespace zkotv3 {
class TrackingManager;
}  // namespace zkotv3

namespace PopUpsLib {

inline constexpr int32_t kClickEventType = 51854;
inline constexpr int32_t kClickExit = 52455;
inline constexpr int32_t kClickGoto = 52453;
inline constexpr int32_t kClickOther = 52454;

// ShowPopUp results.
enum ShowResult : int32_t {
  kShown = 0,
  kNoPageFile = 1,
  kDownloadQueued = 2,
  kNotQueued = 3,
  kNoView = 6,
};

// View states reported back.
inline constexpr int kViewHidden = 1;
inline constexpr int kViewShown = 2;

class PopUps : public PopUpShowing {
 public:
  using CommandCallback = std::function<void(const std::string& command, const Json::Value& pointcut)>;
  using TrackingSource = std::function<std::shared_ptr<zkotv3::TrackingManager>()>;
  using UrlOpener = std::function<bool(const std::string& url)>;

  static const char* GetIndexFileName() { return "index.html"; }

  // Replaces any front: makes the working folder below the documents folder, the front and its
  // server. True when both exist.
  static bool Init(const std::string& folderName);
  static void Release();
  static PopUps* GetInstance();
  // The asset source the next Init's server uses (null: the online client's asset service);
  // it outlives the front.
  static void SetAssetSource(PopUpAssetSource* source);
  // Where click events go (null: the tracking library's instance) and how links are opened with
  // the system (null: by the system-browser rule); for the next Init.
  static void SetTrackingSource(TrackingSource source);
  static void SetUrlOpener(UrlOpener opener);

  ~PopUps() override;

  bool Start();
  void Stop();
  bool IsStarted() const { return started_; }

  // 0 shown (or another one is), 1 no page file, 2 download queued, 3 not queued, 6 no view.
  // Unsafe names give 3.
  int32_t ShowPopUp(const std::string& name, const Json::Value& pointcut);
  bool IsShowingPopUp();
  bool IsCurrentPopUp(const std::string& name) override;
  bool IsPopUpReady(const std::string& name);
  // Forgets the shown pop-up at once, from any thread; the view hides on the main thread (posted
  // there from any other).
  void HidePopUp() override;
  bool DownloadPopUp(const std::string& name);
  void SetCommandCallback(CommandCallback callback, bool stripGoto);
  // The game view's size in points; the page takes the design ratio's fit.
  void SetScreenSize(uint32_t width, uint32_t height);
  void SetOrientation(int code);

  // From the view: any state but 2 forgets the shown pop-up.
  void OnViewState(int state);
  // A link the page sent: the click event, then the command callback.
  void OnLinkCommand(const std::string& text);
  // The system opens a link (xpromo: and http: links), by the rule of the links and pages.
  bool OpenWithSystem(const std::string& url);

  const std::string& GetWorkingFolder() const { return workingFolder_; }
  PopUpsServer* GetServer() { return server_.get(); }

 private:
  PopUps(std::string workingFolder, PopUpAssetSource& source, TrackingSource tracking, UrlOpener opener);

  struct State {
    std::string currentPopUp;
    Json::Value pointcut;
    CommandCallback callback;
    bool stripGoto = false;
  };

  bool started_ = false;
  std::string workingFolder_;
  zkwebtools::Mutex mutex_;
  State state_;
  TrackingSource tracking_;
  UrlOpener opener_;
  std::unique_ptr<PopUpsServer> server_;
};

// The platform's view of the pop-up: one web page over the game view, its size, orientation and
// link decisions. Main thread only.
class PopUpsViewCore : public kovo::host::WebViewDelegate {
 public:
  using WebViewFactory = std::function<std::unique_ptr<kovo::host::WebView>()>;
  // Where the page lies on the game view, for tests and the layout.
  struct Placement {
    float centerX = 0, centerY = 0;
    float width = 0, height = 0;
    float rotation = 0;  // radians
  };

  // screenWidth and screenHeight: the main screen in points.
  PopUpsViewCore(float screenWidth, float screenHeight);
  ~PopUpsViewCore() override;

  // The views made from now on (null: the platform's).
  static void SetWebViewFactory(WebViewFactory factory);

  // 6 without a parent view or path, or when no web view is made; 1 without the file; else 0.
  int showPopUpsOnView(void* baseView, const char* assetPath, const char* customQueryString);
  void hidePopUpsView();
  void setOrientation(int orientation);
  void setPopUpsViewScreenSize(uint32_t width, uint32_t height);
  bool deletePopUpsWithAssetId(const std::string& path);
  void quitAdUI() { hidePopUpsView(); }
  int popUpsViewState() const { return viewState_; }

  const std::string& assetPath() const { return assetPath_; }
  void setAssetPath(const std::string& path) { assetPath_ = path; }

  bool IsLoading() const { return isLoading_; }
  bool IsInPopUps() const { return isInPopUps_; }
  int GetOrientation() const { return orientation_; }
  PageSize GetPageSize() const { return {pageWidth_, pageHeight_}; }
  kovo::host::WebView* GetWebView() { return webView_.get(); }
  const Placement& GetPlacement() const { return placement_; }
  // The URL the page was asked with last.
  const std::string& GetLastPageUrl() const { return lastUrl_; }

  bool ShouldStartLoad(kovo::host::WebView& view, const kovo::host::WebRequest& request,
                       kovo::host::WebNavigationType type) override;
  void DidFinishLoad(kovo::host::WebView& view) override;
  void DidFailLoad(kovo::host::WebView& view, const std::string& domain, int code,
                   const std::string& description) override;

 private:
  // Takes the web view off the game view; it is destroyed later, never inside its own callback.
  void DropWebView();
  void Layout();

  void* baseView_ = nullptr;
  float screenWidth_;
  float screenHeight_;
  float screenScale_ = 1.0f;
  bool isLoading_ = false;
  bool isInPopUps_ = false;
  int orientation_ = 3;
  std::unique_ptr<kovo::host::WebView> webView_;
  std::unique_ptr<kovo::host::WebView> retiredWebView_;
  uint32_t pageWidth_;
  uint32_t pageHeight_;
  int viewState_ = 1;
  std::string assetPath_;
  std::string lastUrl_;
  Placement placement_;
};

// Holder of the one view object.
class PopUpsManager {
 public:
  static bool createInstance();
  static void releaseInstance();
  static PopUpsViewCore* getPopUpsViewCoreInstance();
  // The main screen's size in points the next view object reads.
  static void SetScreenSize(float width, float height);
};

// The platform functions the front calls.
void PlatformInit(void* parentView);
void PlatformRelease();
int PlatformIsAvailable();
int PlatformShow(const std::string& pagePath, const std::string& query);
void PlatformHide();
void PlatformSetOrientation(int code);
bool PlatformDeleteAsset(const std::string& path);
void PlatformSetScreenSize(uint32_t width, uint32_t height);

// The launch's pop-up steps: the view object on the game view, the front on "popup_lib_wd"
// started, its commands to the game (the goto: kept), the game view's size and orientation.
// False when no front could be made.
bool StartPopUpsOnLaunch(void* gameView, float viewWidth, float viewHeight, int orientationCode,
                         PopUps::CommandCallback onCommand);

// The view's reports back to the front.
void ReportViewState(int state);
void ReportLinkCommand(const char* text);

// Library helpers shared with the server.
bool FileExists(const std::string& path);
std::string AddTrailingSlash(const std::string& text);
std::string NormalizeSlashes(const std::string& text);
std::vector<std::string> Split(const std::string& text, const std::string& delimiters);
bool MakeDirectories(const std::string& base, const std::string& relativePath);
std::string GetDocumentsPath();

}  // namespace PopUpsLib
