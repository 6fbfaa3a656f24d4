// Writes the seed inputs of one fuzz target into the folder named by the argument, with the
// writers the tests use.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "libs/zksociallib_development/tests/sns_test_writers.h"

namespace {

// Binary mode keeps the bytes as given, which matters for seeds whose first byte is a selector. A
// file that can't be opened is skipped without a message. The attribute is there because a build
// with none of the seed macros has no call to this function.
[[maybe_unused]] void Write(const std::string& folder, const std::string& name, const std::string& bytes) {
  FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
  if (file == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

}  // namespace

// The macro set at build time chooses one group of seeds, so each fuzz target needs its own build
// of this program. It returns 1 without a folder argument or when the folder can't be made.
int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string folder = argv[1];
  // With -p an existing folder is no error, so the program can be run again over its earlier
  // output.
  std::string command = "mkdir -p '" + folder + "'";
  if (std::system(command.c_str()) != 0) return 1;
#if defined(ZKSOCIALLIB_SEEDS_CONFIG)
  using sociallib::testing::SnsConfigText;
  Write(folder, "full", SnsConfigText({{"iPhone", {{"Facebook", {}}, {"GameCenter", {}}, {"VK", {{"appID", "1"}}},
                                                   {"Twitter", {{"apiKey", "a"}}}, {"Renren", {{"appID", "r"}}}}},
                                       {"Android", {{"GameAPI", {}}}}}));
  Write(folder, "comments", "// networks\n{\"snsConfig\": {/* here */ \"iPhone\": {\"Test\": {}}}}");
  // Valid JSON with the wrong kinds of value: an object where appID expects text, and an array and
  // a number where a network's settings belong.
  Write(folder, "types", "{\"snsConfig\": {\"iPhone\": {\"VK\": {\"appID\": {}}, \"Ldap\": [], \"Kakao\": 3}}}");
#elif defined(ZKSOCIALLIB_SEEDS_PARAMS)
  using sociallib::testing::ParamBytes;
  Write(folder, "message", ParamBytes().Count(5).Text("hi").List({"a", "b"}).Text("s").Bool(false).Int(3).bytes);
  Write(folder, "friends", ParamBytes().Count(2).Int(0).List({"1", "2", "3"}).bytes);
  Write(folder, "long_count", ParamBytes().Count(1).List({}).Int(1 << 30).bytes);
#elif defined(ZKSOCIALLIB_SEEDS_ANSWERS)
  Write(folder, "name", std::string("\x00") + R"({"response":[{"uid":1,"first_name":"Ivan","last_name":"Petrov"}]})");
  // The leading byte is the selector of network_answers_fuzz.cpp: 3 picks the row with code 234,
  // user data. The first uid is one more than a signed 32-bit integer holds, and the second is not
  // a number.
  Write(folder, "user_data", std::string("\x03") + R"({"response":[{"uid":2147483648,"sex":1,"photo":"p"},{"uid":"x"}]})");
  Write(folder, "friends", std::string("\x04") + R"({"response":[1,2,{"uid":3}]})");
  Write(folder, "error", std::string("\x00") + R"({"error":{"error_code":5}})");
  Write(folder, "upload", std::string("\x09") + R"({"server":1,"photo":"p","hash":"h"})");
  Write(folder, "save", std::string("\x0a") + R"({"response":[{"id":"photo1_2"}]})");
  // 0x0c is 12, the first value past the twelve VK rows, so it reaches the Twitter user reader;
  // 0x0d below reaches the token reader.
  Write(folder, "twitter_users", std::string("\x0c") + "<users><user><id>1</id><name>A</name></user></users>");
  Write(folder, "token", std::string("\x0d") + "oauth_token=a&oauth_token_secret=b&screen_name=c");
#elif defined(ZKSOCIALLIB_SEEDS_WRK)
  // The first id is 2^53 + 1, which a double can't hold: read through one it would become
  // 9007199254740992. The list also mixes ids given as numbers and as text.
  Write(folder, "weibo_ids", "{\"ids\": [9007199254740993, \"2\", 3], \"next_cursor\": 0}");
  Write(folder, "weibo_users", "{\"users\": [{\"idstr\": \"1\", \"name\": \"A\", \"profile_image_url\": \"\"}]}");
  // The id "007" shows whether ids stay text, since reading it as a number would lose the zeros.
  Write(folder, "renren_friends", "{\"friend_list\": [{\"user_id\": \"007\", \"user_name\": \"B\", \"head_url\": \"\"}]}");
  Write(folder, "kakao_script", "{\"authenticated\": true, \"friends\": {\"friends_info\": []}, \"storyCalls\": 2}");
  // Covers query and fragment with state in both, a good escape (%20), a broken one (%zz), a field
  // with empty name and value, and a name without "=".
  Write(folder, "redirect", "https://x/cb?code=a%20b&state=1#access_token=t&state=%zz&=&x");
#endif
  return 0;
}
