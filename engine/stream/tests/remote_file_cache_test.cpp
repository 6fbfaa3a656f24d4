/*
 * Runs a cache that listens on a local port and mirrors a connected host's files into a folder,
 * against hosts that behave well, send damaged or misleading replies, stall or vanish. Link holds
 * the mirror, the cache, a scripted FileHost and a sentinel folder that must stay untouched; its
 * Connect polls until the host's catalogue has arrived, after which tests sync, fetch or open
 * files through factories. HandHost drives a bare socket instead, and with CacheClock it makes
 * partial replies and timeouts repeatable. Request numbers show what was asked: 164 for the
 * catalogue, 165 for a batch of files, 162 for one file and 160 for a rescan.
 */
#include "engine/stream/remote_file_cache.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/stream/file_system.h"
#include "engine/stream/mmap_stream.h"
#include "engine/stream/stream_mgr.h"
#include "engine/stream/tests/file_host.h"
#include "engine/stream/tests/stream_test_folder.h"
#include "engine/core/tests/loopback_socket.h"

namespace kovo::stream {
namespace {

using testing::FileHost;
using testing::HostBytes;
using testing::HostFile;
using testing::HostRequest;
using testing::TestFolder;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Modification time in whole seconds, or -1 when the path cannot be examined, so comparing it with
// a real time also proves that the file exists.
int64_t TimeOf(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_mtime) : -1;
}

// A cache mirroring into <test folder>/mirror, with a sentinel folder beside the mirror that no
// host name may reach, and a host connected to it.
struct Link {
  // The order of these members matters: mirror is built from folder and cache from mirror, and
  // they are destroyed in reverse, so the host goes first and the folder last.
  TestFolder folder;
  std::string mirror = folder.File("mirror");
  // The limit of 4096 bounds the unpacked size of one file, and 5.0f is the reply timeout in
  // seconds. The tests of oversized records and of the silent host depend on both.
  RemoteFileCache cache{String(mirror), RemoteFileCache::Limits{1u << 20, 4096, 5.0f}};
  FileHost host;

  Link() {
    std::filesystem::create_directories(mirror);
    std::filesystem::create_directories(folder.File("sentinel"));
    folder.Write("sentinel/x", "keep");
  }
  // Listens, connects the host and polls until the catalogue has been asked for.
  bool Connect(FileHost& which) {
    // Port 0 lets the system choose a free one, which GetBoundPort then reports. A cache that lost
    // its host listens again here, so one Link can take several hosts in turn.
    if (!cache.IsConnected() && !cache.Listen(0)) return false;
    if (!which.Connect(cache.GetBoundPort())) return false;
    // The cache moves forward only inside Poll, so the wait has to keep calling it. 500 rounds
    // with 2 ms of sleep limit the wait to roughly a second when no host gets through.
    for (int attempt = 0; attempt < 500 && !cache.IsConnected(); ++attempt) {
      cache.Poll();
      if (!cache.IsConnected()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return cache.IsConnected();
  }
  bool Connect() { return Connect(host); }
  // Checks the content and also that the folder has exactly one entry, so a new file placed beside
  // x is noticed as well as an overwritten x.
  bool SentinelIntact() {
    return folder.ReadText("sentinel/x") == "keep" && TimeOf(folder.File("sentinel/x")) >= 0 &&
           std::distance(std::filesystem::directory_iterator(folder.File("sentinel")),
                         std::filesystem::directory_iterator()) == 1;
  }
  // A local copy in the mirror, with its time.
  void Put(const std::string& relative, const std::string& text, int32_t time) {
    std::filesystem::create_directories(std::filesystem::path(mirror + "/" + relative).parent_path());
    folder.Write("mirror/" + relative, text);
    // The time is set after the text, because writing the file would move it to the present.
    EXPECT_TRUE(SetFileTime(String(mirror + "/" + relative), time));
  }
  std::string Mirrored(const std::string& relative) { return folder.ReadText("mirror/" + relative); }
};

TEST(RemoteFileCache, ListensOnLoopbackOnly) {
  // The mirror plays no part here, so a bare cache over the test folder is enough.
  TestFolder folder;
  RemoteFileCache cache{String(folder.Path())};
  ASSERT_TRUE(cache.Listen(0));
  // The bound address through the listener's own socket.
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(probe, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(cache.GetBoundPort()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  sockaddr_in peer = {};
  socklen_t size = sizeof(peer);
  ASSERT_EQ(::getpeername(probe, reinterpret_cast<sockaddr*>(&peer), &size), 0);
  EXPECT_EQ(ntohl(peer.sin_addr.s_addr), INADDR_LOOPBACK);
  ::close(probe);
}

TEST(RemoteFileCache, SyncMirrorsFilesWithTheHostsTimesAndThenTransfersNothing) {
  // All three files travel in a single 165 request. A copy counts as up to date by its time, which
  // is why the host's times must be put on the mirrored files: without them the second Sync would
  // ask again.
  Link link;
  link.host.SetFolders({{"data/", {{"a.txt", {Bytes("alpha"), 1600000000}}, {"sub/b.bin", {Bytes("beta"), 1600000123}}}},
                        {"empty/", {{"none", {{}, 1500000000}}}}});
  ASSERT_TRUE(link.Connect());
  EXPECT_EQ(link.host.CountRequests(164), 1u);
  ASSERT_EQ(link.cache.GetCatalogue().size(), 2u);

  link.cache.Sync();
  EXPECT_EQ(link.host.CountRequests(165), 1u);
  EXPECT_EQ(link.Mirrored("data/a.txt"), "alpha");
  EXPECT_EQ(link.Mirrored("data/sub/b.bin"), "beta");
  EXPECT_EQ(TimeOf(link.mirror + "/data/a.txt"), 1600000000);
  EXPECT_EQ(TimeOf(link.mirror + "/data/sub/b.bin"), 1600000123);
  EXPECT_EQ(link.Mirrored("empty/none"), "") << "an empty record makes an empty file";
  // The time settles that the empty file was really created, since TimeOf gives -1 for a missing
  // one.
  EXPECT_EQ(TimeOf(link.mirror + "/empty/none"), 1500000000);

  link.cache.Sync();
  EXPECT_EQ(link.host.CountRequests(165), 1u) << "up-to-date copies are not asked for again";
}

TEST(RemoteFileCache, SyncAsksInBatchesOfTenAndSkipsTexturesWin32) {
  // Waiting for every batch, and over the game's polls, one batch in flight at a time.
  for (const bool polled : {false, true}) {
  SCOPED_TRACE(polled ? "polled" : "waited for");
  Link link;
  FileHost::Folders folders;
  // 23 names must go out as batches of 10, 10 and 3, in both ways of syncing.
  for (int i = 0; i < 23; ++i) folders["f/"]["file" + std::to_string(i)] = {Bytes("x"), 1000};
  folders["TEXTURES_WIN32"]["t.pvr"] = {Bytes("t"), 1000};
  link.host.SetFolders(folders);
  ASSERT_TRUE(link.Connect());
  if (polled) {
    // StartSync only begins the work, and each Poll carries it on until IsBusy turns false. The
    // limit of 2000 rounds keeps a stuck sync from hanging the test.
    link.cache.StartSync();
    for (int attempt = 0; attempt < 2000 && link.cache.IsBusy(); ++attempt) {
      link.cache.Poll();
      if (link.cache.IsBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(link.cache.IsBusy());
  } else {
    link.cache.Sync();
  }
  EXPECT_EQ(link.Mirrored("f/file22"), "x");
  std::vector<size_t> batches;
  for (const HostRequest& request : link.host.Requests()) {
    // The catalogue request is in the list too, so other types are passed over.
    if (request.type != 165) continue;
    batches.push_back(request.Strings().size());
    for (const std::string& name : request.Strings()) EXPECT_EQ(name.find("TEXTURES"), std::string::npos);
  }
  EXPECT_EQ(batches, (std::vector<size_t>{10, 10, 3}));
  EXPECT_FALSE(std::filesystem::exists(link.mirror + "/TEXTURES_WIN32"));
  }
}

TEST(RemoteFileCache, FactoryOpensUpToDateCopiesWithoutAMessageAndFetchesStaleOnes) {
  Link link;
  link.host.SetFolders({{"data", {{"a.txt", {Bytes("new"), 2000}}, {"b.txt", {Bytes("bee"), 3000}}}}});
  ASSERT_TRUE(link.Connect());
  // The local copy has the time the catalogue gives for a.txt, while b.txt is absent from the
  // mirror. Only the second may cause a request.
  link.Put("data/a.txt", "new", 2000);

  auto factory = link.cache.CreateFactory(String("data"), String(link.mirror), String("*"));
  EXPECT_EQ(factory->GetCount(), 2u);
  const size_t before = link.host.Requests().size();
  std::unique_ptr<IStream> same(factory->CreateStream(String("a.txt")));
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(link.host.Requests().size(), before) << "equal time: no message";

  std::unique_ptr<IStream> fetched(factory->CreateStream(String("b.txt")));
  ASSERT_NE(fetched, nullptr);
  // Opening a single file uses its own request, 162, and not the batch request of Sync.
  EXPECT_EQ(link.host.CountRequests(162), 1u);
  ASSERT_GT(fetched->Open(), 0);
  char text[3];
  EXPECT_EQ(fetched->Read(text, 3), 3);
  fetched->Close();
  EXPECT_EQ(std::string(text, 3), "bee");
  EXPECT_EQ(TimeOf(link.mirror + "/data/b.txt"), 3000);

  // A folder the host does not have still gives a factory, but an empty one, so callers get null
  // streams and not a null factory.
  auto unknown = link.cache.CreateFactory(String("nowhere"), String(link.mirror), String("*"));
  EXPECT_EQ(unknown->GetCount(), 0u);
  EXPECT_FALSE(unknown->Exists(String("a.txt")));
  EXPECT_EQ(unknown->CreateStream(String("a.txt")), nullptr);

  auto texts = link.cache.CreateFactory(String("data"), String(link.mirror), String("TXT"));
  EXPECT_EQ(texts->List(String("*")).size(), 2u) << "the pattern ignores letter case";
}

// A rescan must replace the list and not add to it, or the second one would show each file twice.
// Each Rescan sends one 160 request, and creating the factory sends none.
TEST(RemoteFileCache, RescanTwiceGivesTheSameList) {
  Link link;
  link.host.SetFolders({{"data", {{"a.lua", {Bytes("1"), 1}}, {"b.txt", {Bytes("2"), 2}}}}});
  ASSERT_TRUE(link.Connect());
  auto factory = link.cache.CreateFactory(String("data"), String(link.mirror), String("*"));
  factory->Rescan();
  const std::vector<String> first = factory->List(String("*"));
  factory->Rescan();
  EXPECT_EQ(factory->List(String("*")), first);
  EXPECT_EQ(first.size(), 2u);
  EXPECT_EQ(factory->List(String("lua")).size(), 1u);
  EXPECT_EQ(link.host.CountRequests(160), 2u);
}

TEST(RemoteFileCache, ANewCatalogueReplacesTheOld) {
  Link link;
  link.host.SetFolders({{"data", {{"a", {Bytes("1"), 1}}}}});
  ASSERT_TRUE(link.Connect());
  // The host's folders change while it is connected, and the cache learns of it only by fetching
  // the catalogue again. File a must then show time 2, which proves that its old entry is gone.
  link.host.SetFolders({{"data", {{"a", {Bytes("2"), 2}}, {"b", {Bytes("3"), 3}}}}});
  ASSERT_TRUE(link.cache.FetchCatalogue());
  const auto catalogue = link.cache.GetCatalogue();
  ASSERT_EQ(catalogue.size(), 1u);
  ASSERT_EQ(catalogue[0].files.size(), 2u);
  EXPECT_EQ(catalogue[0].files[0].time, 2);
}

// Names a host may send in a 165 reply: only names asked for that stay inside the mirror are
// written; the rest count as failed and the sentinel beside the mirror stays as it was.
TEST(RemoteFileCache, HostileNamesNeverLeaveTheMirror) {
  const struct {
    const char* why;
    std::string folder;
    std::string file;
  } cases[] = {
      {"parent", "", "../sentinel/x"},
      {"deeper parent", "a/", "../../sentinel/x"},
      {"backslashes", "", "..\\sentinel\\x"},
      {"absolute", "", "ABSOLUTE"},  // the sentinel's own absolute path
      {"zero byte", "a", std::string("\0b", 2)},
      {"joined into a parent", "a/.", "./../sentinel/x"},
      {"control byte", "a/", "x\ny"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.why);
    Link link;
    // The absolute path is known only now, as each round has a test folder of its own.
    const std::string file = test.file == "ABSOLUTE" ? link.folder.File("sentinel/x") : test.file;
    link.host.SetFolders({{test.folder, {{file, {Bytes("evil"), 5}}}}, {"ok/", {{"good", {Bytes("good"), 6}}}}});
    ASSERT_TRUE(link.Connect());
    link.cache.Sync();
    EXPECT_TRUE(link.SentinelIntact());
    EXPECT_EQ(link.Mirrored("ok/good"), "good") << "the sound file is still written";
    // The same name is then asked for directly, so the refusal must hold outside Sync as well.
    EXPECT_FALSE(link.cache.FetchFiles({String(test.folder + file)}));
    EXPECT_TRUE(link.SentinelIntact());
  }
}

TEST(RemoteFileCache, AReplyNamingAFileNotAskedForIsSkipped) {
  Link link;
  link.host.SetFolders({{"ok/", {{"good", {Bytes("good"), 6}}}}});
  ASSERT_TRUE(link.Connect());
  link.host.SetAnswer([](const HostRequest& request) -> std::optional<std::vector<uint8_t>> {
    if (request.type != 165) return std::nullopt;
    HostBytes body;
    // Two names were asked for and two records come back, so the count is right and only the names
    // can give the reply away. The message is well formed, which is why the connection survives.
    body.U32(2).Text("ok/other").Record(7, Bytes("evil")).Text("../sentinel/x").Record(7, Bytes("evil"));
    return body.Message(165);
  });
  EXPECT_FALSE(link.cache.FetchFiles({String("ok/good"), String("ok/x")}));
  EXPECT_FALSE(std::filesystem::exists(link.mirror + "/ok/other"));
  EXPECT_TRUE(link.SentinelIntact());
  EXPECT_TRUE(link.cache.IsConnected());
}

TEST(RemoteFileCache, AReplyCountingOtherThanTheNamesAskedForFails) {
  Link link;
  link.host.SetFolders({{"ok/", {{"good", {Bytes("good"), 6}}}}});
  ASSERT_TRUE(link.Connect());
  link.host.SetAnswer([](const HostRequest& request) -> std::optional<std::vector<uint8_t>> {
    if (request.type != 165) return std::nullopt;
    HostBytes body;
    body.U32(2).Text("ok/good").Record(6, Bytes("good"));  // announces two files, sends the one asked for
    return body.Message(165);
  });
  EXPECT_FALSE(link.cache.FetchFiles({String("ok/good")}));
  EXPECT_EQ(link.Mirrored("ok/good"), "good") << "the file that came is still written";
}

// Sizes and counts a host may send for the one file asked for: nothing is written, the old copy
// and its time stay, and the next sync asks for it again.
TEST(RemoteFileCache, DamagedRecordsKeepTheOldCopy) {
  // A record is the name with its length, a 64-bit time, the packed size, the unpacked size and
  // the packed bytes. The text fresh unpacks to 5 bytes, so the cases below that claim 6 or 4
  // contradict the data.
  const std::vector<uint8_t> good = HostBytes::Compress(Bytes("fresh"));
  std::vector<uint8_t> corrupt = good;
  corrupt[corrupt.size() / 2] ^= 0x55;
  corrupt.back() ^= 0x55;
  const struct {
    const char* why;
    HostBytes body;
    bool closes;  // the reply is out of step: the connection goes
  } cases[] = {
      {"file count of 2^32 - 1", HostBytes().U32(0xFFFFFFFFu), false},
      {"name past its end", HostBytes().U32(1).U32(1000).Raw(Bytes("f/a")), true},
      {"packed size past the payload",
       HostBytes().U32(1).Text("f/a").U64(9).U32(1000).U32(5).Raw(good), true},
      {"size over the cap", HostBytes().U32(1).Text("f/a").U64(9).U32(static_cast<uint32_t>(good.size())).U32(5000).Raw(good),
       false},
      {"packed 0 with size 5", HostBytes().U32(1).Text("f/a").U64(9).U32(0).U32(5), false},
      {"inflates short", HostBytes().U32(1).Text("f/a").U64(9).U32(static_cast<uint32_t>(good.size())).U32(6).Raw(good),
       false},
      {"inflates long", HostBytes().U32(1).Text("f/a").U64(9).U32(static_cast<uint32_t>(good.size())).U32(4).Raw(good),
       false},
      {"corrupt data",
       HostBytes().U32(1).Text("f/a").U64(9).U32(static_cast<uint32_t>(corrupt.size())).U32(5).Raw(corrupt), false},
      {"record cut short", HostBytes().U32(1).Text("f/a").U64(9), true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.why);
    Link link;
    link.Put("f/a", "old", 1234);
    link.host.SetFolders({{"f/", {{"a", {Bytes("fresh"), 9}}}}});
    ASSERT_TRUE(link.Connect());
    const std::vector<uint8_t> reply = test.body.Message(165);
    link.host.SetAnswer([&reply](const HostRequest& request) -> std::optional<std::vector<uint8_t>> {
      if (request.type != 165) return std::nullopt;
      return reply;
    });
    link.cache.Sync();
    EXPECT_EQ(link.Mirrored("f/a"), "old");
    // The old time matters as much as the old text: had it become 9, the next sync would take the
    // damaged copy for current.
    EXPECT_EQ(TimeOf(link.mirror + "/f/a"), 1234);
    // No temporary file may stay behind after a refused record either.
    EXPECT_FALSE(std::filesystem::exists(link.mirror + "/f/a_tmp"));
    EXPECT_EQ(link.cache.IsConnected(), !test.closes);
    if (test.closes) continue;
    // With the scripted reply removed, the host serves its own folders again. The first sync made
    // one 165 request and this one makes the second.
    link.host.SetAnswer(nullptr);
    link.cache.Sync();
    EXPECT_EQ(link.host.CountRequests(165), 2u) << "asked again";
    EXPECT_EQ(link.Mirrored("f/a"), "fresh");
    EXPECT_EQ(TimeOf(link.mirror + "/f/a"), 9);
  }
}

// The new content must arrive as a new file put in place of the old. Rewriting the old file where
// it lies could change or cut off bytes that a reader still has mapped.
TEST(RemoteFileCache, AMappedReaderOfAReplacedFileReadsTheOldBytes) {
  Link link;
  link.Put("f/a", "old bytes", 1);
  link.host.SetFolders({{"f/", {{"a", {Bytes("new content here"), 77}}}}});
  ASSERT_TRUE(link.Connect());
  MMapStream reader{String(link.mirror + "/f/a")};
  ASSERT_GT(reader.Open(), 0);
  const char* mapped = static_cast<const char*>(reader.Lock(0));
  ASSERT_NE(mapped, nullptr);
  link.cache.Sync();
  EXPECT_EQ(link.Mirrored("f/a"), "new content here");
  EXPECT_EQ(std::string(mapped, 9), "old bytes");
  reader.Unlock();
  reader.Close();
}

TEST(RemoteFileCache, AHostThatStopsMidReplyIsDroppedAndTheNextOneAccepted) {
  Link link;
  link.host.SetFolders({{"f/", {{"a", {Bytes("x"), 1}}}}});
  ASSERT_TRUE(link.Connect());
  link.host.SetAnswer(
      [](const HostRequest&) -> std::optional<std::vector<uint8_t>> {
        std::vector<uint8_t> cut = HostBytes().U32(1).Text("f/a").Record(1, Bytes("x")).Message(165);
        // The message announces its full size but ends three bytes early, so the cache must give
        // up on it instead of treating the part it has as a file.
        cut.resize(cut.size() - 3);
        return cut;
      },
      true);
  EXPECT_FALSE(link.cache.FetchFiles({String("f/a")}));
  EXPECT_FALSE(link.cache.IsConnected());
  // With the host gone its catalogue goes too, so a factory made now finds nothing until another
  // host connects.
  auto factory = link.cache.CreateFactory(String("f/"), String(link.mirror), String("*"));
  EXPECT_FALSE(factory->Exists(String("a")));

  FileHost second;
  second.SetFolders({{"g/", {{"b", {Bytes("second"), 2}}}}});
  ASSERT_TRUE(link.Connect(second));
  EXPECT_EQ(second.CountRequests(164), 1u);
  link.cache.Sync();
  EXPECT_EQ(link.Mirrored("g/b"), "second");
}

// A host played by the test itself on a plain socket, so that each byte goes out exactly when the
// test says: between two polls.
class HandHost {
 public:
  // Closes the socket even when a failed assertion ends the test early.
  ~HandHost() {
    if (socket_ >= 0) ::close(socket_);
  }
  bool Connect(uint32_t port) {
    socket_ = kovo::testing::ConnectLoopback(port);
    return socket_ >= 0;
  }
  // The type of the next request, waiting for it up to two seconds.
  uint32_t NextRequestType() {
    uint8_t header[8];
    size_t have = 0;
    while (have < sizeof(header)) {
      pollfd ready = {socket_, POLLIN, 0};
      if (::poll(&ready, 1, 2000) <= 0) return 0;
      const ssize_t got = ::recv(socket_, header + have, sizeof(header) - have, 0);
      if (got <= 0) return 0;
      have += static_cast<size_t>(got);
    }
    return header[4] | header[5] << 8 | header[6] << 16 | static_cast<uint32_t>(header[7]) << 24;
  }
  void Send(const std::vector<uint8_t>& bytes) {
    // MSG_NOSIGNAL turns a send to a closed connection into an error the assertion can report;
    // without it SIGPIPE could end the whole test program.
    ASSERT_EQ(::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }

 private:
  int socket_ = -1;
};

// Accepts the hand host: polls until it has been asked for its catalogue.
bool AcceptHandHost(Link& link, HandHost& host) {
  if (!link.cache.Listen(0) || !host.Connect(link.cache.GetBoundPort())) return false;
  // The wait is for IsBusy and not IsConnected: the host has not answered yet, and the cache
  // counts as connected only once the catalogue is whole.
  for (int attempt = 0; attempt < 500 && !link.cache.IsBusy(); ++attempt) {
    link.cache.Poll();
    if (!link.cache.IsBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return host.NextRequestType() == kRemoteCatalogueMessage;
}

// The cache takes its clock as a plain function, so the time lives in a global that tests move by
// hand. It counts microseconds: 50 steps of 100000 make the 5 seconds of the reply timeout.
uint64_t g_cacheTime = 0;
uint64_t CacheClock() { return g_cacheTime; }

// A host that sends its catalogue a few bytes between polls: no poll waits for the rest (the test
// sends it only after the poll returned), and the catalogue counts once it is whole.
TEST(RemoteFileCache, ACatalogueTrickledOverPollsIsTakenOnceWhole) {
  Link link;
  link.cache.SetClock(&CacheClock);
  HandHost host;
  ASSERT_TRUE(AcceptHandHost(link, host));
  FileHost::Folders folders = {{"data", {{"a", {Bytes("x"), 7}}}}};
  const std::vector<uint8_t> reply = FileHost::Catalogue(folders);
  // Three bytes go out per round, and the checks run before each send, so they also cover the
  // state just before the last piece. std::min shortens that piece when the reply's length is not
  // a multiple of 3.
  for (size_t at = 0; at < reply.size(); at += 3) {
    EXPECT_FALSE(link.cache.IsConnected()) << "not before the catalogue is whole";
    EXPECT_TRUE(link.cache.IsBusy());
    host.Send(std::vector<uint8_t>(reply.begin() + at, reply.begin() + std::min(reply.size(), at + 3)));
    link.cache.Poll();
    g_cacheTime += 100000;
  }
  ASSERT_TRUE(link.cache.IsConnected());
  EXPECT_FALSE(link.cache.IsBusy());
  auto factory = link.cache.CreateFactory(String("data"), String(link.mirror), String("*"));
  EXPECT_TRUE(factory->Exists(String("a")));
}

// A host that accepts and never answers is dropped at the reply timeout of its request, while
// every poll returns; a host that answers is served after it.
TEST(RemoteFileCache, ASilentHostIsDroppedAtItsDeadlineAndTheNextServed) {
  Link link;  // a reply timeout of 5 seconds
  // An earlier test may have moved the clock, so it is set back before the request goes out and
  // the deadline falls at exactly 5000000.
  g_cacheTime = 0;
  link.cache.SetClock(&CacheClock);
  HandHost silent;
  ASSERT_TRUE(AcceptHandHost(link, silent));
  // 49 steps reach 4.9 seconds, just inside the deadline, and the step after the loop lands on
  // 5.0, which already counts as too late.
  for (int poll = 0; poll < 49; ++poll) {
    g_cacheTime += 100000;
    link.cache.Poll();
  }
  EXPECT_TRUE(link.cache.IsBusy()) << "still inside the deadline";
  g_cacheTime += 100000;
  link.cache.Poll();
  EXPECT_FALSE(link.cache.IsBusy()) << "dropped at the deadline";
  EXPECT_FALSE(link.cache.IsConnected());

  // The clock stands still from here on, so the timeout cannot strike while the next host is being
  // served.
  FileHost next;
  next.SetFolders({{"g/", {{"b", {Bytes("next"), 2}}}}});
  ASSERT_TRUE(link.Connect(next));
  link.cache.Sync();
  EXPECT_EQ(link.Mirrored("g/b"), "next");
}

// A link inside the mirror is never followed: a file of a folder that is a link is not written.
TEST(RemoteFileCache, MirrorWritesNeverFollowALinkedFolder) {
  Link link;
  std::filesystem::create_directories(link.mirror + "/real");
  // These names contain no parent step and look harmless as text, so only examining the folders on
  // disk can show that they lead out of the mirror. One link is a top folder and the other lies
  // inside a real one. The file x would overwrite the sentinel and new would add to it, and
  // SentinelIntact notices both.
  std::filesystem::create_directory_symlink(link.folder.File("sentinel"), link.mirror + "/out");
  std::filesystem::create_directory_symlink(link.folder.File("sentinel"), link.mirror + "/real/deeper");
  link.host.SetFolders({{"out/", {{"x", {Bytes("evil"), 5}}, {"new", {Bytes("evil"), 5}}}},
                        {"real/", {{"deeper/x", {Bytes("evil"), 5}}, {"fine", {Bytes("fine"), 6}}}}});
  ASSERT_TRUE(link.Connect());
  link.cache.Sync();
  EXPECT_TRUE(link.SentinelIntact());
  EXPECT_EQ(link.Mirrored("real/fine"), "fine") << "a real folder of the mirror is written";
  auto factory = link.cache.CreateFactory(String("out/"), String(link.mirror), String("*"));
  EXPECT_FALSE(factory->FetchFile(String("x"))) << "a file opened through the mount is refused too";
  EXPECT_TRUE(link.SentinelIntact());
}

TEST(RemoteFileCache, DisconnectLeavesFactoriesWithoutAHost) {
  Link link;
  link.host.SetFolders({{"data", {{"a", {Bytes("1"), 1}}}}});
  ASSERT_TRUE(link.Connect());
  // The factory is made while the host is connected and outlives the connection. It must then
  // answer as if empty and not from an old list, which shows that it follows the cache's present
  // state.
  auto factory = link.cache.CreateFactory(String("data"), String(link.mirror), String("*"));
  EXPECT_TRUE(factory->Exists(String("a")));
  link.cache.Disconnect();
  EXPECT_FALSE(link.cache.IsConnected());
  EXPECT_FALSE(factory->Exists(String("a")));
  EXPECT_EQ(factory->CreateStream(String("a")), nullptr);
}

}  // namespace
}  // namespace kovo::stream
