/*
 * Checks the helpers that shape a pop-up page: its size, query, address, view orientation and
 * working folder name. Values go in and results are compared, with no files, threads or server;
 * one test feeds the size and the query into the address.
 */
#include "promo/popup_page.h"

#include <gtest/gtest.h>
#include <json/json.h>

namespace PopUpsLib {
namespace {

TEST(PopUpPageTest, PageSizeKeepsTheDesignRatioInsideTheView) {
  struct Case {
    uint32_t viewWidth, viewHeight, width, height;
  };
  // At 1024x768 the width is the limit: the full height would need a page about 1159 wide, so it
  // gets 1024x679.
  const Case cases[] = {{480, 320, 480, 318}, {320, 480, 318, 480}, {1024, 768, 1024, 679}};
  for (const Case& c : cases) {
    const PageSize size = FitPageSize(c.viewWidth, c.viewHeight);
    EXPECT_EQ(size.width, c.width) << c.viewWidth << "x" << c.viewHeight;
    EXPECT_EQ(size.height, c.height) << c.viewWidth << "x" << c.viewHeight;
  }
}

TEST(PopUpPageTest, QueryAndUrl) {
  Json::Value pointcut;
  EXPECT_EQ(PageQuery(pointcut), "dls=appstore");
  pointcut["pointcut_id"] = 7;
  EXPECT_EQ(PageQuery(pointcut), "dls=appstore") << "only a text id counts";
  pointcut["pointcut_id"] = "c1";
  const std::string url = PageUrl("/docs/popup_lib_wd/p/index.html", FitPageSize(480, 320), PageQuery(pointcut));
  EXPECT_EQ(url, "file:///docs/popup_lib_wd/p/index.html?os=ios&width=480&height=318&dls=appstore&campaign=c1");
  pointcut["pointcut_id"] = "c1&os=android#x";
  EXPECT_EQ(PageQuery(pointcut), "dls=appstore&campaign=c1%26os%3Dandroid%23x") << "server text cannot add parameters";
}

TEST(PopUpPageTest, OrientationCodes) {
  // Codes outside 0 to 3, here 9 and -1, give 3, the same as code 2.
  const int expected[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {9, 3}, {-1, 3}};
  for (const auto& row : expected) EXPECT_EQ(ViewOrientation(row[0]), row[1]) << row[0];
}

TEST(PopUpPageTest, WorkingFolderNames) {
  EXPECT_EQ(WorkingFolderName(""), "popup_lib_wd/");
  // The leading separator is dropped, which keeps the name relative; the others become slashes and
  // one is added at the end.
  EXPECT_EQ(WorkingFolderName("\\a\\b"), "a/b/");
  EXPECT_EQ(WorkingFolderName("wd/"), "wd/");
}

}  // namespace
}  // namespace PopUpsLib
