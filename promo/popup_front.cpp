#include "promo/popup_front.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "libs/zkotv3/src/event_value.h"
#include "libs/zkotv3/src/tracking_manager.h"
#include "promo/popup_online_assets.h"
#include "host/main_queue.h"
#include "host/system_info.h"
#include "host/system_url.h"

namespace PopUpsLib {

namespace {

// The front and what the next Init gives it. The front is made and released on the main thread;
// other threads reach it only through the instance they were given (the server) or by a task
// posted to the main thread.
PopUps* gFront = nullptr;
PopUpAssetSource* gAssetSource = nullptr;
PopUps::TrackingSource gTrackingSource;
PopUps::UrlOpener gUrlOpener;

std::unique_ptr<PopUpsViewCore> gViewCore;
void* gParentView = nullptr;
float gScreenWidth = 480.0f;
float gScreenHeight = 320.0f;
PopUpsViewCore::WebViewFactory gWebViewFactory;

PopUpAssetSource& DefaultAssetSource() {
  static OstrumPopUpAssets online;
  return online;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

std::string MemberText(const Json::Value& record, const char* name) {
  if (!record.isObject()) return std::string();
  const Json::Value& value = record[name];
  return value.isString() ? value.asString() : std::string();
}

}  // namespace

// The library's helpers.

bool FileExists(const std::string& path) {
  struct stat info {};
  return path.empty() || stat(path.c_str(), &info) == 0;
}

std::string AddTrailingSlash(const std::string& text) {
  if (text.empty() || text.back() == '/' || text.back() == '\\') return text;
  return text + "/";
}

std::string NormalizeSlashes(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

std::vector<std::string> Split(const std::string& text, const std::string& delimiters) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : text) {
    if (delimiters.find(c) != std::string::npos) {
      if (!piece.empty()) pieces.push_back(piece);
      piece.clear();
    } else {
      piece.push_back(c);
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

bool MakeDirectories(const std::string& base, const std::string& relativePath) {
  std::vector<std::string> pieces = Split(relativePath, "/");
  if (!relativePath.empty() && relativePath.back() != '/' && !pieces.empty()) pieces.pop_back();
  std::string folder = AddTrailingSlash(base);
  for (const std::string& piece : pieces) {
    // A piece of ".." would climb out of the base folder.
    if (piece == "..") return false;
    folder += piece + "/";
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return true;
}

std::string GetDocumentsPath() { return AddTrailingSlash(kovo::platform::GetDocumentsPath()); }

// The front.

bool PopUps::Init(const std::string& folderName) {
  Release();
  const std::string name = WorkingFolderName(folderName);
  const std::string documents = GetDocumentsPath();
  if (!MakeDirectories(documents, name)) {
    std::printf("PopUps: the working folder %s%s could not be made\n", documents.c_str(), name.c_str());
  }
  PopUpAssetSource& source = gAssetSource != nullptr ? *gAssetSource : DefaultAssetSource();
  gFront = new PopUps(documents + name, source, gTrackingSource, gUrlOpener);
  return gFront != nullptr && gFront->server_ != nullptr;
}

void PopUps::Release() {
  if (gFront == nullptr) return;
  PopUps* front = gFront;
  gFront = nullptr;
  front->server_.reset();
  if (front->started_) front->Stop();
  delete front;
}

PopUps* PopUps::GetInstance() { return gFront; }
void PopUps::SetAssetSource(PopUpAssetSource* source) { gAssetSource = source; }
void PopUps::SetTrackingSource(TrackingSource source) { gTrackingSource = std::move(source); }
void PopUps::SetUrlOpener(UrlOpener opener) { gUrlOpener = std::move(opener); }

PopUps::PopUps(std::string workingFolder, PopUpAssetSource& source, TrackingSource tracking, UrlOpener opener)
    : workingFolder_(std::move(workingFolder)),
      tracking_(tracking != nullptr ? std::move(tracking) : TrackingSource(&zkotv3::TrackingManager::GetInstance)),
      opener_(opener != nullptr ? std::move(opener)
                                : UrlOpener([](const std::string& url) { return kovo::host::OpenSystemUrl(url); })) {
  server_ = std::make_unique<PopUpsServer>(workingFolder_, source, *this);
}

PopUps::~PopUps() { server_.reset(); }

bool PopUps::Start() {
  if (server_ == nullptr || !server_->Start()) return false;
  started_ = PlatformIsAvailable() == 1;
  return started_;
}

void PopUps::Stop() {
  PlatformRelease();
  if (server_ != nullptr) server_->Stop();
  started_ = false;
}

int32_t PopUps::ShowPopUp(const std::string& name, const Json::Value& pointcut) {
  if (!IsSafeAssetName(name)) return kNotQueued;
  {
    zkwebtools::MutexLock lock(mutex_);
    if (!state_.currentPopUp.empty()) return kShown;
  }
  const std::string page = workingFolder_ + name + "/" + GetIndexFileName();
  if (!FileExists(page)) return server_ != nullptr && server_->AddJob(name) ? kDownloadQueued : kNotQueued;
  {
    // Recorded before the view runs: a page that fails while it is being shown reports the hidden
    // state from inside the show, and that report must find the pop-up to forget.
    zkwebtools::MutexLock lock(mutex_);
    if (!state_.currentPopUp.empty()) return kShown;
    state_.currentPopUp = name;
    state_.pointcut = pointcut;
  }
  const int32_t result = PlatformShow(page, PageQuery(pointcut));
  if (result != kShown) {
    zkwebtools::MutexLock lock(mutex_);
    if (state_.currentPopUp == name) {
      state_.currentPopUp.clear();
      state_.pointcut = Json::Value();
    }
  }
  return result;
}

bool PopUps::IsShowingPopUp() {
  zkwebtools::MutexLock lock(mutex_);
  return !state_.currentPopUp.empty();
}

bool PopUps::IsCurrentPopUp(const std::string& name) {
  zkwebtools::MutexLock lock(mutex_);
  return name == state_.currentPopUp;
}

bool PopUps::IsPopUpReady(const std::string& name) {
  if (!IsSafeAssetName(name)) return false;
  struct stat info {};
  return stat((workingFolder_ + name + "/" + GetIndexFileName()).c_str(), &info) == 0;
}

void PopUps::HidePopUp() {
  {
    zkwebtools::MutexLock lock(mutex_);
    state_.pointcut = Json::Value();
    state_.currentPopUp.clear();
  }
  if (kovo::host::IsMainThread()) {
    PlatformHide();
  } else {
    kovo::host::PostToMainThread([] { PlatformHide(); });
  }
}

bool PopUps::DownloadPopUp(const std::string& name) { return server_ != nullptr && server_->AddJob(name); }

void PopUps::SetCommandCallback(CommandCallback callback, bool stripGoto) {
  zkwebtools::MutexLock lock(mutex_);
  state_.callback = std::move(callback);
  state_.stripGoto = stripGoto;
}

void PopUps::SetScreenSize(uint32_t width, uint32_t height) {
  const PageSize size = FitPageSize(width, height);
  PlatformSetScreenSize(size.width, size.height);
}

void PopUps::SetOrientation(int code) { PlatformSetOrientation(code); }

void PopUps::OnViewState(int state) {
  if (state == kViewShown) return;
  zkwebtools::MutexLock lock(mutex_);
  state_.pointcut = Json::Value();
  state_.currentPopUp.clear();
}

void PopUps::OnLinkCommand(const std::string& text) {
  std::string popUp;
  Json::Value pointcut;
  CommandCallback callback;
  bool strip = false;
  {
    zkwebtools::MutexLock lock(mutex_);
    popUp = state_.currentPopUp;
    pointcut = state_.pointcut;
    callback = state_.callback;
    strip = state_.stripGoto;
  }
  std::string command = text;
  int32_t clickType = kClickOther;
  if (StartsWith(text, "exit:")) {
    clickType = kClickExit;
  } else if (StartsWith(text, "goto:")) {
    clickType = kClickGoto;
    if (strip) command = text.substr(5);
  }
  if (const std::shared_ptr<zkotv3::TrackingManager> tracking = tracking_()) {
    tracking->AddEvent(kClickEventType, zkotv3::EventValue(clickType), zkotv3::EventValue(text),
                       zkotv3::EventValue(MemberText(pointcut, "pointcut_arguments")),
                       zkotv3::EventValue(MemberText(pointcut, "pointcut_id")), zkotv3::EventValue(popUp));
  }
  if (callback != nullptr) callback(command, pointcut);
}

bool PopUps::OpenWithSystem(const std::string& url) { return opener_(url); }

// The view.

PopUpsViewCore::PopUpsViewCore(float screenWidth, float screenHeight)
    : screenWidth_(screenWidth),
      screenHeight_(screenHeight),
      pageWidth_(static_cast<uint32_t>(screenWidth * screenScale_)),
      pageHeight_(static_cast<uint32_t>(screenHeight * screenScale_)) {}

PopUpsViewCore::~PopUpsViewCore() {
  if (webView_ != nullptr) webView_->SetDelegate(nullptr);
}

void PopUpsViewCore::SetWebViewFactory(WebViewFactory factory) { gWebViewFactory = std::move(factory); }

int PopUpsViewCore::showPopUpsOnView(void* baseView, const char* assetPath, const char* customQueryString) {
  if (baseView == nullptr || assetPath == nullptr) return kNoView;
  if (!FileExists(assetPath) || assetPath[0] == '\0') return kNoPageFile;
  retiredWebView_.reset();
  const std::string query = customQueryString != nullptr ? customQueryString : "";
  lastUrl_ = PageUrl(assetPath, PageSize{pageWidth_, pageHeight_}, query);
  isLoading_ = true;
  baseView_ = baseView;
  webView_ = gWebViewFactory != nullptr ? gWebViewFactory() : kovo::host::CreatePlatformWebView();
  if (webView_ == nullptr) {
    isLoading_ = false;
    return kNoView;
  }
  kovo::host::WebViewLayout layout;
  layout.width = static_cast<float>(pageWidth_);
  layout.height = static_cast<float>(pageHeight_);
  layout.opaque = false;
  webView_->SetLayout(layout);
  webView_->SetDelegate(this);
  Layout();
  kovo::host::WebRequest request;
  request.url = lastUrl_;
  webView_->LoadRequest(request);
  // A view that fails the page at once has already hidden it and reported so.
  if (!isLoading_) return kShown;
  isInPopUps_ = true;
  viewState_ = kViewShown;
  ReportViewState(kViewShown);
  setOrientation(orientation_);
  return kShown;
}

void PopUpsViewCore::DropWebView() {
  if (webView_ != nullptr) {
    webView_->StopLoading();
    webView_->SetDelegate(nullptr);
    retiredWebView_ = std::move(webView_);
  }
  isLoading_ = false;
  isInPopUps_ = false;
  viewState_ = kViewHidden;
}

void PopUpsViewCore::hidePopUpsView() {
  DropWebView();
  ReportViewState(kViewHidden);
}

void PopUpsViewCore::Layout() {
  placement_.width = static_cast<float>(pageWidth_);
  placement_.height = static_cast<float>(pageHeight_);
  constexpr float kPi = 3.14159265358979f;
  switch (orientation_) {
    case 4: placement_.rotation = -kPi / 2; break;
    case 2: placement_.rotation = kPi; break;
    case 1: placement_.rotation = 0; break;
    default: placement_.rotation = kPi / 2; break;
  }
  placement_.centerX = screenWidth_ / 2;
  placement_.centerY = screenHeight_ / 2;
}

void PopUpsViewCore::setOrientation(int orientation) {
  orientation_ = orientation;
  if (isInPopUps_ && webView_ != nullptr) Layout();
}

void PopUpsViewCore::setPopUpsViewScreenSize(uint32_t width, uint32_t height) {
  pageWidth_ = static_cast<uint32_t>(static_cast<float>(width) * screenScale_);
  pageHeight_ = static_cast<uint32_t>(static_cast<float>(height) * screenScale_);
}

bool PopUpsViewCore::deletePopUpsWithAssetId(const std::string& path) {
  std::error_code error;
  return std::filesystem::remove_all(path, error) > 0 && !error;
}

bool PopUpsViewCore::ShouldStartLoad(kovo::host::WebView&, const kovo::host::WebRequest& request,
                                     kovo::host::WebNavigationType) {
  if (!isLoading_ && !isInPopUps_) return true;
  const std::string& url = request.url;
  if (StartsWith(url, "file")) return true;
  ReportLinkCommand(url.c_str());
  PopUps* front = PopUps::GetInstance();
  quitAdUI();
  if (StartsWith(url, "exit:")) return false;
  if (StartsWith(url, "xpromo:")) {
    if (front != nullptr) front->OpenWithSystem(url.substr(7));
  } else if (!StartsWith(url, "goto:") && StartsWith(url, "http:")) {
    if (front != nullptr) front->OpenWithSystem(url);
  }
  return false;
}

void PopUpsViewCore::DidFinishLoad(kovo::host::WebView&) {
  if (isLoading_) isInPopUps_ = true;
}

void PopUpsViewCore::DidFailLoad(kovo::host::WebView&, const std::string& domain, int code,
                                 const std::string& description) {
  if (!isLoading_) return;
  std::printf("PopUps: the page failed (%s %d: %s)\n", domain.c_str(), code, description.c_str());
  DropWebView();
  ReportViewState(kViewHidden);
}

// The holder.

bool PopUpsManager::createInstance() {
  if (gViewCore == nullptr) gViewCore = std::make_unique<PopUpsViewCore>(gScreenWidth, gScreenHeight);
  return gViewCore != nullptr;
}

void PopUpsManager::releaseInstance() { gViewCore.reset(); }

PopUpsViewCore* PopUpsManager::getPopUpsViewCoreInstance() { return gViewCore.get(); }

void PopUpsManager::SetScreenSize(float width, float height) {
  gScreenWidth = width;
  gScreenHeight = height;
}

// The platform functions.

void PlatformInit(void* parentView) {
  PopUpsManager::createInstance();
  gParentView = parentView;
}

void PlatformRelease() { PopUpsManager::releaseInstance(); }

int PlatformIsAvailable() { return 1; }

int PlatformShow(const std::string& pagePath, const std::string& query) {
  PopUpsViewCore* view = PopUpsManager::getPopUpsViewCoreInstance();
  if (view == nullptr || gParentView == nullptr) return kNoView;
  return view->showPopUpsOnView(gParentView, pagePath.c_str(), query.c_str());
}

void PlatformHide() {
  if (PopUpsViewCore* view = PopUpsManager::getPopUpsViewCoreInstance()) view->hidePopUpsView();
}

void PlatformSetOrientation(int code) {
  if (PopUpsViewCore* view = PopUpsManager::getPopUpsViewCoreInstance()) view->setOrientation(ViewOrientation(code));
}

bool PlatformDeleteAsset(const std::string& path) {
  PopUpsViewCore* view = PopUpsManager::getPopUpsViewCoreInstance();
  return view == nullptr || view->deletePopUpsWithAssetId(path);
}

void PlatformSetScreenSize(uint32_t width, uint32_t height) {
  if (PopUpsViewCore* view = PopUpsManager::getPopUpsViewCoreInstance()) view->setPopUpsViewScreenSize(width, height);
}

bool StartPopUpsOnLaunch(void* gameView, float viewWidth, float viewHeight, int orientationCode,
                         PopUps::CommandCallback onCommand) {
  PlatformInit(gameView);
  if (!PopUps::Init("") || PopUps::GetInstance() == nullptr) return false;
  PopUps* front = PopUps::GetInstance();
  front->Start();
  front->SetCommandCallback(std::move(onCommand), false);
  front->SetScreenSize(static_cast<uint32_t>(viewWidth), static_cast<uint32_t>(viewHeight));
  front->SetOrientation(orientationCode);
  return true;
}

void ReportViewState(int state) {
  if (PopUps* front = PopUps::GetInstance()) front->OnViewState(state);
}

void ReportLinkCommand(const char* text) {
  if (PopUps* front = PopUps::GetInstance()) front->OnLinkCommand(text != nullptr ? std::string(text) : std::string());
}

}  // namespace PopUpsLib
