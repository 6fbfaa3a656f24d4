// Seeds of the library's fuzz targets, chosen by the target's name (the folder's last part).

#include <string>

#include "cmake/fuzz_seeds.h"

namespace kovo::fuzz {

// The build picks one group of seeds through a macro; when none of the three is defined, the
// Base64 and URL texts of the last branch are written.
void WriteSeeds(SeedFolder& folder) {
#if defined(ZKWEBTOOLS_SEEDS_JSON)
  folder.Write("object.json", R"({"a":1,"b":[true,null,2.5,"s"],"c":{"d":-4000000000}})");
  folder.Write("comments.json", "{/* [ */ \"a\": [1, 2] // ]\n}");
  // 300 levels exceed JsonReader::kDefaultMaxNesting (256), so this text takes the refusal path.
  folder.Write("deep.json", std::string(300, '[') + std::string(300, ']'));
  folder.Write("numbers.json", "[4000000000, -2147483649, 1e308, 18446744073709551616]");
#elif defined(ZKWEBTOOLS_SEEDS_EVENTS)
  // The literal is split after \x09 because the e of "event" would otherwise count as a further
  // hex digit. The value 9 makes the target's first piece 8 bytes long, ending just before the
  // first CR.
  folder.Write("events.txt", "\x09" "event: a\r\ndata: 1\r\ndata: 2\r\n\r\n: c\nid: 7\rretry: 10\rdata:x\r\r");
  folder.Write("lf.txt", std::string("\x03") + "data: a\n\ndata: b\n\n");
#elif defined(ZKWEBTOOLS_SEEDS_HEADERS)
  folder.Write("headers.txt",
               "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\nX-Empty:\r\n: lead\r\n"
               "X-Spaces:    v\r\nTransfer-Encoding: chunked\r\n\r\n");
  folder.Write("redirect.txt",
               "HTTP/1.1 307 Temporary Redirect\r\nContent-Length: 99999999999999999999\r\n"
               "Location: //localhost:8443/x\r\nLocation: ../up?q=1\r\nLocation: http://[::1]:80/\r\n\r\n");
#else
  folder.Write("base64.txt", "YWJj\r\nYWI=\r\nYQ==");
  folder.Write("url.txt", "a%2fb+c%zz%4");
#endif
}

}  // namespace kovo::fuzz
