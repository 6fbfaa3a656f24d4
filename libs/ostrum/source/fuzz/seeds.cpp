// Seeds of the client's fuzz targets, made with the client's own writers.

#include <string>

#include "cmake/fuzz_seeds.h"
#if defined(OSTRUM_SEEDS_IDENTITY)
#include "libs/ostrum/source/vexmoor_id.h"
#include "host/keychain.h"
#endif
#if defined(OSTRUM_SEEDS_CONFIG_CACHE)
#include "libs/ostrum/source/tests/config_record_writer.h"
#endif
#if defined(OSTRUM_SEEDS_TOKEN_STORE)
#include "libs/ostrum/source/tolvek.h"
#endif

namespace kovo::fuzz {

void WriteSeeds(SeedFolder& folder) {
#if defined(OSTRUM_SEEDS_IDENTITY)
  const std::string identifier = "0123456789abcdef";
  folder.Write("identity.txt", ostrum::EncodeIdentityText(identifier));
  folder.Write("password.txt", ostrum::EncodeIdentityText("abcd    "));
  folder.Write("plist.txt", ostrum::ToPropertyListData(identifier));
  folder.Write("field.txt", kovo::host::EscapeRecordField("a\tb%c\nd"));
#elif defined(OSTRUM_SEEDS_GLOBAL_ID)
  folder.Write("object.json", R"({"gdid":"GDID-1"})");
  folder.Write("array.json", R"([{"gdid":"GDID-2"},{"gdid":3}])");
  folder.Write("number.json", R"({"gdid":5})");
  folder.Write("null.json", "null");
  folder.Write("deep.json", std::string(300, '['));
#elif defined(OSTRUM_SEEDS_CONFIG_CACHE)
  folder.Write("index.dat", ostrum::testing::WriteConfigRecord(
                                R"([{"key":"3600","fileName":"config3600","etag":"\"e1\"","UTC":0,"monotonic":0.0},)"
                                R"({"key":"2145938400","fileName":"config2145938400","etag":"","UTC":7,"monotonic":1.5}])"));
  folder.Write("empty_index.dat", ostrum::testing::WriteConfigRecord("[]\n"));
  folder.Write("bad_names.dat", ostrum::testing::WriteConfigRecord(
                                    R"([{"key":"1","fileName":"../x"},{"key":"x","fileName":"config1"},7,{"UTC":-5}])"));
  folder.Write("config.dat", ostrum::testing::WriteConfigRecord(R"({"expiry":null,"offline_store":{}})"));
  folder.Write("empty_text.dat", ostrum::testing::WriteConfigRecord(""));
  folder.Write("short.dat", std::string("12345"));
#elif defined(OSTRUM_SEEDS_CRM_CONFIG)
  folder.Write("campaigns.json",
               R"({"tags":["a",5,"b"],"fatigue_groups":[{"name":"g","limit":[{"max":3,"interval":86400}]}],)"
               R"("pointcut_actions":[{"id":"p","type":"popup","popup_id":"w","frequency":1,"priority":2,)"
               R"("pointcuts":[{"name":"level_up","conditions":["level > 4"]}],"fatigue_group":"g"},)"
               R"({"id":"g","type":"give_object","item":"cash","quantity":5,"frequency":0.5,)"
               R"("limit":[{"max":1,"interval":60}],"pointcuts":[{"name":"launch"}]},)"
               R"({"id":"t","type":"ad_non_game_popups","tags":["x",1,[2]],"frequency":1,)"
               R"("pointcuts":[{"name":"enter_section","conditions":["section == shop","a b"]}]}]})");
  folder.Write("bad_quantity.json", R"({"pointcut_actions":[{"id":"g","type":"give_object","item":"i","quantity":-5,"frequency":1}]})");
  folder.Write("deep.json", "{\"pointcut_actions\":" + std::string(300, '['));
#elif defined(OSTRUM_SEEDS_CRM_SAVED)
  folder.Write("saved.json", "{\n\t\"data\" : \n\t[\n\t\t{\n\t\t\t\"id\" : \"a\",\n\t\t\t\"impressions\" : [ 5, 6 ]\n"
                             "\t\t}\n\t],\n\t\"fatigue_groups\" : \n\t[\n\t\t{\n\t\t\t\"GroupName\" : \"g\",\n"
                             "\t\t\t\"ImpressionArray\" : [ 5 ]\n\t\t}\n\t],\n\t\"tags\" : \"t\"\n}\n");
  folder.Write("entries.json", R"({"data":[{"impressions":[1,2]},{"id":"b","impressions":[3,"x"]},7],)"
                               R"("fatigue_groups":[{"GroupName":"g","ImpressionArray":[1,"x",-2,4294967295]},5]})");
  folder.Write("deep.json", std::string(300, '['));
#elif defined(OSTRUM_SEEDS_TOKEN_STORE)
  ostrum::Tolvek::TokenEntry entry;
  entry.accountType = 19;
  entry.accessToken = "access";
  entry.refreshToken = "refresh";
  entry.username = "user";
  entry.password = "digest";
  entry.grantedScopes["storage"] = {1699999000, 0};
  entry.deniedScopes["message"] = {1699999900, 0};
  entry.expiredScopes["auth"] = 0;
  folder.Write("store.json", ostrum::Tolvek::WriteTokenStore("00ff", {{19, entry}}));
  folder.Write("future.json", R"({"salt":"a","entries":[{"accountType":2,"granted":{"auth":1900000000}}]})");
  folder.Write("bad_entry.json", R"({"salt":"a","entries":[{"accountType":"2"}]})");
  folder.Write("deep.json", std::string(300, '{'));
#elif defined(OSTRUM_SEEDS_AUTHORIZE_ANSWER)
  folder.Write("answer.json", R"({"access_token":"a","token_type":"bearer","refresh_token":"r","scope":"auth storage"})");
  folder.Write("no_type.json", R"({"access_token":"a","token_type":3})");
  folder.Write("array.json", R"([{"access_token":"a"}])");
  folder.Write("text.txt", "access-token-only");
#elif defined(OSTRUM_SEEDS_STORAGE_ANSWER)
  folder.Write("profile.json", R"({"credential":"me","xp":5,"_account_conflicted":true,"inventory":{"cash":1}})");
  folder.Write("profiles.json", R"([{"xp":1},{"xp":"2"},null])");
  folder.Write("messages.json", R"([{"id":"M-1","payload":"a=b"},{"id":"M-2"}])");
  folder.Write("cut.json", R"([{"id":"M-1",)");
  folder.Write("null.json", "null");
#elif defined(OSTRUM_SEEDS_SERVICE_ANSWER)
  folder.Write("entries.json", R"([{"name":"a","score":30},{"name":"b","score":10}])");
  folder.Write("object.json", R"({"hash":"d41d8cd98f00b204e9800998ecf8427e"})");
  folder.Write("empty.json", "[]");
  folder.Write("null.json", "null");
  folder.Write("number.json", "5");
  folder.Write("comment.json", "[] /* c */");
  folder.Write("two_roots.json", "[1] [2]");
  folder.Write("deep.json", std::string(300, '['));
  // The social service's records and the avatar URLs its answers carry.
  folder.Write("group.json", R"(/* a group */ {"id":"g1","members":[{"credential":"facebook:1"}]})");
  folder.Write("avatar_url.txt", "https://cdn.example/avatars/1.png?s=64");
  folder.Write("avatar_refused.txt", "javascript:alert(1)");
#else
  folder.Write("document.json",
               R"({"tessary":"https://locator.example:20001","status":"optional","storage":"storage.example/v1"})");
  folder.Write("refused.json", R"({"tessary":"http://u@locator.example","auth":"a b"})");
  folder.Write("answer.txt", "auth.example:8443/base");
  folder.Write("date.txt", "Sun, 06 Nov 1994 08:49:37 GMT");
#endif
}

}  // namespace kovo::fuzz
