#pragma once

// The queries of the promotion classes, filled from their templates. Each returns the plain
// query; the callers encrypt it (link_encoding.h) where the link is encrypted.
#include <string>

#include "promo/promo_settings.h"

namespace promo {

// The cross-promotion page.
std::string BuildPageQuery(const PromoDevice& device, int languageIndex, const std::string& version);

// Promotion redirects of kinds 0 to 6; false for any other kind ("UNKNOWN redirect type!!!" is
// logged). Kinds 2 and 3 append "&ctg_source=" and a non-empty source.
bool BuildRedirectQuery(int kind, const PromoDevice& device, int languageIndex, const std::string& version,
                        const std::string& gameToBuy, const std::string& source, std::string* query);

// The in-game browser's account values; an empty one leaves its placeholder in the query.
struct BrowserAccounts {
  std::string anonymous;
  std::string facebookId;
  std::string qliveUserName;
  std::string gameCenterId;
};

// The browser pages and news; "&extra_14=" + ban type follows when the ban type is 0 or more.
std::string BuildBrowserQuery(const PromoDevice& device, int languageIndex, const BrowserAccounts& accounts,
                              int banType);
std::string BuildForumQuery(const PromoDevice& device, int languageIndex);

// The store link: the promoted product (the game's own when empty) and category, then
// "&ctg_source=" + source when a pending promotion holds one, else "&t=" + destination.
std::string BuildStoreQuery(const PromoDevice& device, int languageIndex, const std::string& destination,
                            const std::string& category, const std::string& source);
std::string BuildReviewQuery(const PromoDevice& device, int languageIndex, const std::string& destination);
// The plain path and query of the terms ("TERMS") or privacy ("PRIVACY") page.
std::string BuildLegalPath(const PromoDevice& device, int languageIndex, bool privacy);

// Fills a hit link's placeholders in the redirector's order.
std::string ReplaceHitsUrlValues(const std::string& hitTemplate, const PromoDevice& device, int languageIndex);

}  // namespace promo
