#pragma once

// The pop-up page's address, size, orientation and working folder name.

#include <json/value.h>

#include <cstdint>
#include <string>

namespace PopUpsLib {

struct PageSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

// The largest page of the design ratio (wider than tall for a wide view) inside the view.
PageSize FitPageSize(uint32_t viewWidth, uint32_t viewHeight);
// "dls=appstore", then "&campaign=" and the record's text "pointcut_id" percent-encoded.
std::string PageQuery(const Json::Value& pointcut);
// The file URL of the page, "?os=ios&width=<w>&height=<h>" and "&" + the query when not empty.
std::string PageUrl(const std::string& pagePath, PageSize size, const std::string& query);
// Orientation codes 0 to 3 give the view orientations 1 to 4; any other code gives 3.
int ViewOrientation(int code);
// The working folder name: "popup_lib_wd" when empty, "\" read as "/", one trailing "/", no
// leading "/".
std::string WorkingFolderName(const std::string& name);

}  // namespace PopUpsLib
