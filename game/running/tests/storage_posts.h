#pragma once

// What the online client's loopback storage service received of the profile saves: the posts to
// a path and the object a post carried. Include it after the client's loopback fixtures (they name
// the folder of the services' script).

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <string>
#include <vector>

#include "libs/ostrum/source/tests/auth_fixture.h"

namespace kovo::profile::testing {

// The POST records of the storage service's log to the path, oldest first.
inline std::vector<Json::Value> StoragePosts(const std::string& path) {
  std::vector<Json::Value> posts;
  for (const Json::Value& record : ostrum::testing::OnlineService::Get().StoreLog()) {
    if (record["method"].asString() == "POST" && record["path"].asString() == path) posts.push_back(record);
  }
  return posts;
}

// The object a save sent, as the service decodes its form.
inline Json::Value SentObject(const Json::Value& post) {
  Json::Value object;
  EXPECT_TRUE(Json::Reader().parse(ostrum::testing::FormValue(post["body"].asString(), "object"), object))
      << post["body"].asString();
  return object;
}

}  // namespace kovo::profile::testing
