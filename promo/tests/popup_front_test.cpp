#include "promo/popup_front.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "libs/zkotv3/src/tests/manager_test_support.h"
#include "host/main_queue.h"
#include "host/system_info.h"

namespace PopUpsLib {
namespace {

using zkotv3::testing::ManagerRig;
using zkotv3::testing::TestFolder;

// The page's view on this machine: records what it is asked and lets the test raise the page's
// navigations; every call is checked to come from the main thread.
class RecordingWebView : public kovo::host::WebView {
 public:
  static std::atomic<int> offMainThreadCalls;
  void LoadRequest(const kovo::host::WebRequest& request) override {
    Check();
    loads.push_back(request.url);
    if (m_delegate != nullptr) m_delegate->ShouldStartLoad(*this, request, kovo::host::WebNavigationType::Other);
    if (failAtOnce && m_delegate != nullptr) m_delegate->DidFailLoad(*this, "kovo", -1, "no embedded web view");
  }
  void LoadFileUrl(const std::string&) override { Check(); }
  void StopLoading() override { Check(); }
  std::string EvaluateScript(const std::string&) override { return std::string(); }
  // A tap on a link: the delegate's decision.
  bool Tap(const std::string& url) {
    kovo::host::WebRequest request;
    request.url = url;
    return m_delegate->ShouldStartLoad(*this, request, kovo::host::WebNavigationType::LinkClicked);
  }
  static void Check() {
    if (!kovo::host::IsMainThread()) ++offMainThreadCalls;
  }

  std::vector<std::string> loads;
  bool failAtOnce = false;
};
std::atomic<int> RecordingWebView::offMainThreadCalls{0};

class ScriptedAssets : public PopUpAssetSource {
 public:
  int32_t GetAssetETag(const std::string&, const std::string&, std::string*) override { return -1; }
  int32_t GetAsset(const std::string&, std::string*) override { return -1; }
};

constexpr char kClickSchema[] = R"({"events":{"51854":{"params":[
  {"k":"click_type","p":"click_type"},{"k":"click_type_redirection","p":"click_type_redirection"},
  {"k":"pointcut_arguments","p":"pointcut_arguments"},{"k":"pointcut_id","p":"pointcut_id"},
  {"k":"popup_id","p":"popup_id"}]}}})";

struct FrontRig {
  explicit FrontRig(bool failAtOnce = false) : tracking(folder) {
    kovo::host::SetMainThreadToCurrent();
    tracking.manager->OnLaunch(86042, "1.0.2a", kClickSchema);
    tracking.manager->OnResume();
    const auto manager = tracking.manager;
    PopUps::SetAssetSource(&assets);
    PopUps::SetTrackingSource([manager] { return manager; });
    PopUps::SetUrlOpener([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
    PopUpsViewCore::SetWebViewFactory([this, failAtOnce]() -> std::unique_ptr<kovo::host::WebView> {
      if (noWebView) return nullptr;
      auto view = std::make_unique<RecordingWebView>();
      view->failAtOnce = failAtOnce;
      lastView = view.get();
      return view;
    });
    PopUpsManager::SetScreenSize(480, 320);
    PlatformInit(&parentView);
    EXPECT_TRUE(PopUps::Init(""));
    front = PopUps::GetInstance();
    EXPECT_TRUE(front->Start());
    front->SetScreenSize(480, 320);
    front->SetCommandCallback(
        [this](const std::string& command, const Json::Value& pointcut) {
          commands.push_back(command);
          pointcuts.push_back(pointcut);
        },
        false);
  }
  ~FrontRig() {
    PopUps::Release();
    PlatformRelease();
    PopUps::SetAssetSource(nullptr);
    PopUps::SetTrackingSource(nullptr);
    PopUps::SetUrlOpener(nullptr);
    PopUpsViewCore::SetWebViewFactory(nullptr);
    kovo::host::DrainMainThreadQueue();
  }
  void MakeAsset(const std::string& name) {
    std::filesystem::create_directories(front->GetWorkingFolder() + name);
    std::ofstream(front->GetWorkingFolder() + name + "/index.html") << "<html></html>";
  }
  static Json::Value Pointcut(const char* id) {
    Json::Value record(Json::objectValue);
    record["pointcut_id"] = id;
    record["pointcut_arguments"] = "args-1";
    return record;
  }
  PopUpsViewCore& View() { return *PopUpsManager::getPopUpsViewCoreInstance(); }
  std::vector<zkotv3::EventPtr> Clicks() {
    EXPECT_TRUE(tracking.Settle());
    return zkotv3::testing::EventsOfType(tracking.Data("Stream.bin"), kClickEventType);
  }

  TestFolder folder;  // also the documents folder
  ManagerRig tracking;
  ScriptedAssets assets;
  int parentView = 0;
  bool noWebView = false;
  RecordingWebView* lastView = nullptr;
  PopUps* front = nullptr;
  std::vector<std::string> opened;
  std::vector<std::string> commands;
  std::vector<Json::Value> pointcuts;
};

TEST(PopUpsFront, ShowResults) {
  FrontRig rig;
  rig.MakeAsset("promo1");
  rig.MakeAsset("promo2");
  EXPECT_EQ(rig.front->ShowPopUp("missing", Json::Value()), kDownloadQueued);
  EXPECT_EQ(rig.front->ShowPopUp("missing", Json::Value()), kNotQueued) << "already queued";
  for (const char* unsafe : {"../x", "a/b", "", ".h"}) EXPECT_EQ(rig.front->ShowPopUp(unsafe, Json::Value()), kNotQueued);
  EXPECT_EQ(rig.front->ShowPopUp(std::string(300, 'a'), Json::Value()), kNotQueued);
  EXPECT_EQ(rig.front->ShowPopUp("promo1", FrontRig::Pointcut("c1")), kShown);
  EXPECT_TRUE(rig.front->IsShowingPopUp());
  EXPECT_TRUE(rig.front->IsCurrentPopUp("promo1"));
  EXPECT_EQ(rig.front->ShowPopUp("promo2", Json::Value()), kShown) << "another is shown";
  EXPECT_TRUE(rig.front->IsCurrentPopUp("promo1"));
  EXPECT_TRUE(rig.front->IsPopUpReady("promo2"));
  EXPECT_FALSE(rig.front->IsPopUpReady("missing"));
  rig.front->HidePopUp();
  EXPECT_FALSE(rig.front->IsShowingPopUp());
  EXPECT_EQ(rig.View().GetWebView(), nullptr);

  EXPECT_EQ(PlatformShow(rig.front->GetWorkingFolder() + "gone/index.html", "dls=appstore"), kNoPageFile);
  rig.noWebView = true;
  EXPECT_EQ(rig.front->ShowPopUp("promo2", Json::Value()), kNoView);
  EXPECT_FALSE(rig.front->IsShowingPopUp()) << "only result 0 records the pop-up";
  rig.noWebView = false;
  PlatformInit(nullptr);  // no parent view
  EXPECT_EQ(rig.front->ShowPopUp("promo2", Json::Value()), kNoView);
  rig.front->Stop();
  EXPECT_EQ(rig.front->ShowPopUp("elsewhere", Json::Value()), kNotQueued) << "no server running";
}

TEST(PopUpsFront, PageUrlAndSizes) {
  FrontRig rig;
  rig.MakeAsset("promo1");
  ASSERT_EQ(rig.front->ShowPopUp("promo1", FrontRig::Pointcut("c1")), kShown);
  const std::string url = rig.View().GetLastPageUrl();
  EXPECT_EQ(url.rfind("file://", 0), 0u) << url;
  const std::string tail = "popup_lib_wd/promo1/index.html?os=ios&width=480&height=318&dls=appstore&campaign=c1";
  EXPECT_EQ(url.substr(url.size() - tail.size()), tail) << url;
  rig.front->HidePopUp();
  Json::Value noId(Json::objectValue);
  noId["pointcut_id"] = 5;
  ASSERT_EQ(rig.front->ShowPopUp("promo1", noId), kShown);
  EXPECT_NE(rig.View().GetLastPageUrl().find("&height=318&dls=appstore"), std::string::npos);
  EXPECT_EQ(rig.View().GetLastPageUrl().find("campaign"), std::string::npos);
  rig.front->HidePopUp();
  Json::Value odd(Json::objectValue);
  odd["pointcut_id"] = "a&b c";
  ASSERT_EQ(rig.front->ShowPopUp("promo1", odd), kShown);
  EXPECT_NE(rig.View().GetLastPageUrl().find("&campaign=a%26b%20c"), std::string::npos) << "the id is encoded";

  const struct {
    uint32_t w, h, pageW, pageH;
  } sizes[] = {{480, 320, 480, 318}, {320, 480, 318, 480}, {1024, 768, 1024, 679}};
  for (const auto& size : sizes) {
    rig.front->SetScreenSize(size.w, size.h);
    EXPECT_EQ(rig.View().GetPageSize().width, size.pageW) << size.w << "x" << size.h;
    EXPECT_EQ(rig.View().GetPageSize().height, size.pageH) << size.w << "x" << size.h;
  }
}

TEST(PopUpsFront, LinksGiveClickEventsCommandsAndSystemOpens) {
  struct Row {
    const char* link;
    bool strip;
    int32_t clickType;
    const char* command;
    const char* opened;  // null: nothing
  };
  const Row rows[] = {
      {"exit:close", false, kClickExit, "exit:close", nullptr},
      {"goto:shop", false, kClickGoto, "goto:shop", nullptr},
      {"goto:shop", true, kClickGoto, "shop", nullptr},
      {"http://example.com/a", false, kClickOther, "http://example.com/a", "http://example.com/a"},
      {"https://example.com/b", false, kClickOther, "https://example.com/b", nullptr},
      {"xpromo:https://example.com/c", false, kClickOther, "xpromo:https://example.com/c", "https://example.com/c"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.link);
    FrontRig rig;
    rig.MakeAsset("promo1");
    rig.front->SetCommandCallback(
        [&rig](const std::string& command, const Json::Value& pointcut) {
          rig.commands.push_back(command);
          rig.pointcuts.push_back(pointcut);
        },
        row.strip);
    ASSERT_EQ(rig.front->ShowPopUp("promo1", FrontRig::Pointcut("c1")), kShown);
    ASSERT_NE(rig.lastView, nullptr);
    EXPECT_TRUE(rig.lastView->Tap("file:///page/next.html")) << "the page's own files load";
    EXPECT_FALSE(rig.lastView->Tap(row.link)) << "declined";
    EXPECT_FALSE(rig.front->IsShowingPopUp()) << "the link hides the pop-up";
    ASSERT_EQ(rig.commands.size(), 1u);
    EXPECT_EQ(rig.commands[0], row.command);
    EXPECT_EQ(rig.pointcuts[0]["pointcut_id"].asString(), "c1");
    if (row.opened != nullptr) {
      ASSERT_EQ(rig.opened.size(), 1u);
      EXPECT_EQ(rig.opened[0], row.opened);
    } else {
      EXPECT_TRUE(rig.opened.empty());
    }
    const std::vector<zkotv3::EventPtr> clicks = rig.Clicks();
    ASSERT_EQ(clicks.size(), 1u);
    const zkotv3::EventPtr& click = clicks[0];
    EXPECT_EQ(click->GetDataUint("click_type"), static_cast<uint32_t>(row.clickType));
    EXPECT_EQ(click->GetDataString("click_type_redirection"), row.link);
    EXPECT_EQ(click->GetDataString("pointcut_id"), "c1");
    EXPECT_EQ(click->GetDataString("pointcut_arguments"), "args-1");
    EXPECT_EQ(click->GetDataString("popup_id"), "promo1");
  }
}

TEST(PopUpsFront, OrientationCodes) {
  FrontRig rig;
  EXPECT_EQ(rig.View().GetOrientation(), 3) << "a new view object";
  const int codes[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {9, 3}};
  for (const auto& code : codes) {
    rig.front->SetOrientation(code[0]);
    EXPECT_EQ(rig.View().GetOrientation(), code[1]) << code[0];
  }
  rig.MakeAsset("promo1");
  rig.front->SetOrientation(3);
  ASSERT_EQ(rig.front->ShowPopUp("promo1", Json::Value()), kShown);
  EXPECT_FLOAT_EQ(rig.View().GetPlacement().rotation, -3.14159265f / 2) << "applied at the show";
  EXPECT_FLOAT_EQ(rig.View().GetPlacement().centerX, 240.0f);
  EXPECT_FLOAT_EQ(rig.View().GetPlacement().centerY, 160.0f);
}

TEST(PopUpsFront, WorkingFolderNames) {
  const struct {
    const char* name;
    const char* folder;
  } rows[] = {{"", "popup_lib_wd/"}, {"\\a\\b", "a/b/"}, {"/x/", "x/"}};
  for (const auto& row : rows) {
    TestFolder folder;
    ASSERT_TRUE(PopUps::Init(row.name));
    const std::string expected = GetDocumentsPath() + row.folder;
    EXPECT_EQ(PopUps::GetInstance()->GetWorkingFolder(), expected);
    EXPECT_TRUE(std::filesystem::is_directory(expected)) << expected;
    PopUps::Release();
    EXPECT_EQ(PopUps::GetInstance(), nullptr);
  }
}

// A page that fails at once (the platform's view on this machine) ends the pop-up through the
// view's failure report, and the front can show another.
TEST(PopUpsFront, FailedLoadForgetsThePopUp) {
  FrontRig rig(/*failAtOnce=*/true);
  rig.MakeAsset("promo1");
  EXPECT_EQ(rig.front->ShowPopUp("promo1", FrontRig::Pointcut("c1")), kShown);
  EXPECT_FALSE(rig.front->IsShowingPopUp());
  EXPECT_FALSE(rig.View().IsInPopUps());
  EXPECT_EQ(rig.View().popUpsViewState(), kViewHidden);
}

// The server's thread hides the pop-up it replaces: the front forgets it at once, the view hides
// on the main thread when the main queue drains.
TEST(PopUpsFront, HideFromAnotherThreadRunsOnTheMainThread) {
  FrontRig rig;
  rig.MakeAsset("promo1");
  RecordingWebView::offMainThreadCalls = 0;
  ASSERT_EQ(rig.front->ShowPopUp("promo1", Json::Value()), kShown);
  std::thread worker([&] { rig.front->HidePopUp(); });
  worker.join();
  EXPECT_FALSE(rig.front->IsShowingPopUp());
  EXPECT_NE(rig.View().GetWebView(), nullptr) << "the view waits for the main thread";
  EXPECT_GE(kovo::host::DrainMainThreadQueue(), 1u);
  EXPECT_EQ(rig.View().GetWebView(), nullptr);
  EXPECT_EQ(RecordingWebView::offMainThreadCalls.load(), 0);
}

TEST(PopUpsHelpers, FoldersAndTexts) {
  EXPECT_EQ(AddTrailingSlash(""), "");
  EXPECT_EQ(AddTrailingSlash("a"), "a/");
  EXPECT_EQ(AddTrailingSlash("a\\"), "a\\");
  EXPECT_EQ(NormalizeSlashes("a\\b\\c"), "a/b/c");
  EXPECT_EQ(Split("/a//b,c/", "/,"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(FileExists(""));
  TestFolder folder;
  EXPECT_TRUE(MakeDirectories(folder.Path(), "x/y/file.txt"));
  EXPECT_TRUE(std::filesystem::is_directory(folder.Path() + "/x/y"));
  EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/x/y/file.txt"));
  EXPECT_FALSE(MakeDirectories(folder.Path() + "/x", "../../escape/"));
}

}  // namespace
}  // namespace PopUpsLib
