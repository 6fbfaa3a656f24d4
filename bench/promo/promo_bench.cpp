// The promotion links and connections against plain baselines run side by side: filling,
// encrypting and encoding the browser query against EVP DES and EVP_EncodeBlock of the same
// bytes; a GET through a promotion connection delivered in the frame, and the ad controller's
// banner request (fill, encrypt, connection, the answer split into its type list), against a
// libcurl easy GET of the same local server.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "promo/ad_view_controller.h"
#include "promo/link_encoding.h"
#include "promo/links.h"
#include "promo/promo_connection.h"
#include "promo/promo_settings.h"
#include "host/host_log.h"

namespace {

constexpr char kKey[] = "K3yT35t!";

promo::PromoDevice BenchDevice() {
  promo::PromoDevice device;
  device.productCode = "QXNP";
  device.country = "FR";
  device.model = "iPhone5,2";
  device.firmware = "6.1";
  device.macAddress = "02:00:00:00:00:00";
  device.idfa = "00000000-0000-0000-0000-000000000000";
  device.idfv = "11111111-2222-3333-4444-555555555555";
  return device;
}

void BM_BrowserLink(benchmark::State& state) {
  const promo::PromoDevice device = BenchDevice();
  promo::BrowserAccounts accounts{"player", "", "", ""};
  std::string envelope;
  for (auto _ : state) {
    std::string query = promo::BuildBrowserQuery(device, 1, accounts, 0);
    promo::MakeEncryptedEnvelope(kKey, query, &envelope);
    benchmark::DoNotOptimize(envelope.data());
  }
}
BENCHMARK(BM_BrowserLink)->Unit(benchmark::kMicrosecond);

// The same bytes through OpenSSL alone: the query is made once.
void BM_BrowserLinkBaseline(benchmark::State& state) {
  const std::string query = promo::BuildBrowserQuery(BenchDevice(), 1, {"player", "", "", ""}, 0);
  OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
  OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(context, "legacy");
  OSSL_PROVIDER* fallback = OSSL_PROVIDER_load(context, "default");
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(context, "DES-ECB", nullptr);
  std::vector<unsigned char> encrypted(query.size() + 8);
  std::vector<unsigned char> text(encrypted.size() * 2 + 4);
  for (auto _ : state) {
    EVP_CIPHER_CTX* cipherContext = EVP_CIPHER_CTX_new();
    int written = 0;
    int finalWritten = 0;
    EVP_EncryptInit_ex2(cipherContext, cipher, reinterpret_cast<const unsigned char*>(kKey), nullptr, nullptr);
    EVP_EncryptUpdate(cipherContext, encrypted.data(), &written, reinterpret_cast<const unsigned char*>(query.data()),
                      static_cast<int>(query.size()));
    EVP_EncryptFinal_ex(cipherContext, encrypted.data() + written, &finalWritten);
    EVP_CIPHER_CTX_free(cipherContext);
    EVP_EncodeBlock(text.data(), encrypted.data(), written + finalWritten);
    benchmark::DoNotOptimize(text.data());
  }
  EVP_CIPHER_free(cipher);
  OSSL_PROVIDER_unload(fallback);
  OSSL_PROVIDER_unload(legacy);
  OSSL_LIB_CTX_free(context);
}
BENCHMARK(BM_BrowserLinkBaseline)->Unit(benchmark::kMicrosecond);

// A loopback HTTP/1.1 server answering every request with a short text and closing.
class LoopbackServer {
 public:
  LoopbackServer() {
    m_socket = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    listen(m_socket, 64);
    m_thread = std::thread([this] { Serve(); });
  }
  ~LoopbackServer() {
    m_stop = true;
    shutdown(m_socket, SHUT_RDWR);
    close(m_socket);
    m_thread.join();
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/redir/ingamenews.php"; }

 private:
  void Serve() {
    static constexpr char kAnswer[] =
        "HTTP/1.1 200 OK\r\nContent-Length: 31\r\nConnection: close\r\n\r\n{\"success\": true, \"unread\": 3}\n";
    while (!m_stop) {
      int client = accept(m_socket, nullptr, nullptr);
      if (client < 0) continue;
      char buffer[4096];
      std::string request;
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t got = read(client, buffer, sizeof(buffer));
        if (got <= 0) break;
        request.append(buffer, static_cast<size_t>(got));
      }
      ssize_t sent = write(client, kAnswer, sizeof(kAnswer) - 1);
      (void)sent;
      close(client);
    }
  }
  int m_socket = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

LoopbackServer& Server() {
  static LoopbackServer* server = new LoopbackServer;
  return *server;
}

// One request and the frames until its answer arrives, each frame pumping the connections.
void BM_PromoConnectionGet(benchmark::State& state) {
  const std::string url = Server().Url();
  for (auto _ : state) {
    bool done = false;
    promo::PromoRequest request;
    request.url = url;
    promo::PromoConnection::Start(request, [&done](const promo::PromoResponse& response) {
      benchmark::DoNotOptimize(response.data.data());
      done = true;
    });
    while (!done) {
      promo::PromoConnection::PumpPromoConnections();
      if (!done) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
}
BENCHMARK(BM_PromoConnectionGet)->Unit(benchmark::kMillisecond);

// A banner request: the query filled, encrypted and encoded, sent through a promotion connection
// and its answer split into the banner type list (the loopback answer names no known type).
void BM_BannerRequest(benchmark::State& state) {
  promo::PromoSettings settings;
  settings.linkKey = kKey;
  settings.serverBase = Server().Base();
  promo::SetPromoSettings(settings);
  kovo::host::SetLogHook([](const char*) {});
  promo::AdViewController& ads = promo::AdViewController::sharedAdViewController();
  for (auto _ : state) {
    ads.showBanner(0, "QXNP", 0, 0, 1, 1);
    while (ads.IsSlotBusy(promo::AdViewController::kBanner)) {
      promo::PromoConnection::PumpPromoConnections();
      if (ads.IsSlotBusy(promo::AdViewController::kBanner)) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  kovo::host::SetLogHook(nullptr);
  promo::SetPromoSettings({});
}
BENCHMARK(BM_BannerRequest)->Unit(benchmark::kMillisecond);

size_t Collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

void BM_CurlEasyGet(benchmark::State& state) {
  const std::string url = Server().Url();
  for (auto _ : state) {
    std::string body;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    benchmark::DoNotOptimize(body.data());
  }
}
BENCHMARK(BM_CurlEasyGet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
