/*
 * Works out how a pop-up page is addressed and sized, as pure functions without shared state. The
 * fitted size and the campaign query are made separately and meet in PageUrl.
 */
#include "promo/popup_page.h"

#include "promo/link_encoding.h"

namespace PopUpsLib {

namespace {
constexpr float kWideRatio = 1.5079465f;
constexpr float kTallRatio = 0.66316789f;
constexpr const char* kDefaultWorkingFolder = "popup_lib_wd";
}  // namespace

// Tries heights upward from just over half the view and keeps the last whose rounded width fits. A
// 1024 by 768 view takes the wide ratio: height 679 gives width 1024, 680 gives 1025, so the
// result is 1024 by 679. A square view takes the tall ratio.
PageSize FitPageSize(uint32_t viewWidth, uint32_t viewHeight) {
  const float ratio = viewWidth > viewHeight ? kWideRatio : kTallRatio;
  auto widthFor = [ratio](uint32_t height) {
    return static_cast<uint32_t>(ratio * static_cast<float>(height) + 0.5f);
  };
  uint32_t height = viewHeight / 2 + 1;
  PageSize fitted{widthFor(height), height};
  for (; height <= viewHeight; ++height) {
    const uint32_t width = widthFor(height);
    if (width > viewWidth) break;
    fitted = PageSize{width, height};
  }
  return fitted;
}

std::string PageQuery(const Json::Value& pointcut) {
  std::string query = "dls=appstore";
  // The object test comes first because looking up a key in a JSON array or string is an error.
  if (pointcut.isObject() && pointcut["pointcut_id"].isString()) {
    query += "&campaign=" + promo::PercentEncodeOutside(pointcut["pointcut_id"].asString());
  }
  return query;
}

std::string PageUrl(const std::string& pagePath, PageSize size, const std::string& query) {
  std::string url = "file://" + promo::EscapeOwnValue(pagePath) + "?os=ios&width=" + std::to_string(size.width) +
                    "&height=" + std::to_string(size.height);
  if (!query.empty()) url += "&" + query;
  return url;
}

int ViewOrientation(int code) {
  switch (code) {
    case 0:
      return 1;
    case 1:
      return 2;
    case 3:
      return 4;
    default:
      return 3;
  }
}

std::string WorkingFolderName(const std::string& given) {
  std::string name = given.empty() ? std::string(kDefaultWorkingFolder) : given;
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  if (name.back() != '/') name += '/';
  if (name.front() == '/') name.erase(0, 1);
  return name;
}

}  // namespace PopUpsLib
