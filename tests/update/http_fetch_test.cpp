// The HTTP fetch against the real weather-service on 127.0.0.1.
#include "update/http_fetch.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <thread>

#include "tests/support/temp_device.h"
#include "tests/support/weather_service.h"

namespace cirrodex {
namespace {

using testing::WeatherServiceProcess;

// ---- the URL splitter ------------------------------------------------------------------------

struct SplitCase {
  const wchar_t* url;
  const char* host;
  int port;
  const char* path;
};

class SplitsUrl : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitsUrl, IntoHostPortAndPath) {
  const SplitCase& c = GetParam();
  HttpUrl parts;
  ASSERT_TRUE(SplitHttpUrl(c.url, parts));
  EXPECT_EQ(parts.host, c.host);
  EXPECT_EQ(parts.port, c.port);
  EXPECT_EQ(parts.path, c.path);
}

INSTANTIATE_TEST_SUITE_P(
    HttpFetch, SplitsUrl,
    ::testing::Values(SplitCase{L"http://127.0.0.1:8611/m/chnk/d/weather_d_src.asp?acid=UKXX0085",
                                "127.0.0.1", 8611, "/m/chnk/d/weather_d_src.asp?acid=UKXX0085"},
                      SplitCase{L"HTTP://Example.COM", "Example.COM", 80, "/"},
                      SplitCase{L"http://host?x=1", "host", 80, "/?x=1"},
                      SplitCase{L"http://host/a#fragment", "host", 80, "/a"},
                      // The line end a "Location: " value keeps is not part of the URL.
                      SplitCase{L"http://host:81/next\r", "host", 81, "/next"},
                      SplitCase{L"  http://host/x \t", "host", 80, "/x"},
                      SplitCase{L"http://user:secret@host/x", "host", 80, "/x"},
                      SplitCase{L"http://[::1]:8080/v6", "[::1]", 8080, "/v6"},
                      SplitCase{L"http://host/a b", "host", 80, "/a%20b"},
                      SplitCase{L"http://host/caf\u00e9", "host", 80, "/caf%C3%A9"}));

TEST(HttpFetch, RefusesToSplitWhatIsNotAPlainHttpUrl) {
  for (const wchar_t* url :
       {L"https://127.0.0.1/x", L"ftp://127.0.0.1/x", L"127.0.0.1/x", L"", L"http://",
        L"http:///path", L"http://host:0/", L"http://host:65536/", L"http://host:8a/",
        L"http://host:/", L"http://ho st/", L"http://host/a\r\nX-Injected: 1", L"http://host/a\tb",
        L"http://h\u00f6st/", L"http:/host/", L"mailto:a@b"}) {
    HttpUrl parts;
    EXPECT_FALSE(SplitHttpUrl(url, parts)) << ::testing::PrintToString(std::wstring(url));
  }
}

// ---- the "Location: " header ------------------------------------------------------------------

TEST(HttpFetch, FindsTheFirstLocationUpToItsLineFeed) {
  struct Case {
    const char* raw;
    bool found;
    const wchar_t* url;
  } cases[] = {
      {"HTTP/1.1 302 Found\r\nLocation: http://a/x\r\nLocation: http://b/\r\n\r\n", true,
       L"http://a/x\r"},
      {"HTTP/1.1 302 Found\nLocation: http://a/\r\r\n\n", true, L"http://a/\r\r"},
      {"HTTP/1.1 302 Found\r\nLocation: http://a/end", true, L"http://a/end"},
      {"HTTP/1.1 302 Found\r\nLocation: \xe9\r\n", true, L"\u00e9\r"},
      {"HTTP/1.1 302 Found\r\nlocation: http://a/\r\n", false, L""},
      {"HTTP/1.1 302 Found\r\nLocation:http://a/\r\n", false, L""},
  };
  for (const Case& c : cases) {
    std::wstring url = L"untouched";
    ASSERT_EQ(FindLocation(c.raw, url), c.found) << c.raw;
    EXPECT_EQ(url, c.found ? c.url : L"untouched") << c.raw;
  }
}

// ---- fetching --------------------------------------------------------------------------------

class HttpFetchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_ = new testing::TempDevice();
    std::filesystem::create_directories(data_->root() / "feeds");
    std::ofstream(data_->root() / "feeds" / "TEST0001.txt", std::ios::binary) << kFeed;
    service_ = new WeatherServiceProcess({"--data", data_->root().string(), "--faults"});
  }
  static void TearDownTestSuite() {
    delete service_;
    delete data_;
  }
  void SetUp() override {
    ASSERT_TRUE(service_->running());
    saved_ = GetHttpTimeouts();
  }
  void TearDown() override { SetHttpTimeouts(saved_); }

  static std::wstring Url(const std::string& pathAndQuery) {
    return service_->WideUrl(pathAndQuery);
  }
  static std::string FeedPath(const std::string& query) {
    return "/m/chnk/d/weather_d_src.asp?acid=TEST0001" + query;
  }

  static constexpr char kFeed[] = "var swCity = \"Testville\";\nvar swTemp = \"61\";\n";
  static testing::TempDevice* data_;
  static WeatherServiceProcess* service_;
  HttpTimeouts saved_;
};

testing::TempDevice* HttpFetchTest::data_ = nullptr;
WeatherServiceProcess* HttpFetchTest::service_ = nullptr;

std::wstring Text(const std::unique_ptr<wchar_t[]>& body) { return body ? body.get() : L""; }

// Percent-encodes a query value.
std::string Encode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

struct Fetched {
  bool ok = false;
  std::unique_ptr<wchar_t[]> body;
  uint32_t length = 12345;  // to see whether the fetch touched it
  uint32_t result = 0;
};

Fetched Fetch(const std::wstring& url) {
  Fetched f;
  f.ok = HttpFetch(url.c_str(), f.body, f.length, &f.result);
  return f;
}

TEST_F(HttpFetchTest, FetchesADocumentAsWideCharacters) {
  std::unique_ptr<wchar_t[]> body;
  uint32_t length = 77;
  uint32_t result = 0;
  EXPECT_TRUE(HttpFetch(Url(FeedPath("")).c_str(), body, length, &result));
  EXPECT_EQ(result, kResultOk);
  const std::string feed = kFeed;
  EXPECT_EQ(length, feed.size());
  EXPECT_EQ(Text(body), std::wstring(feed.begin(), feed.end()));
}

TEST_F(HttpFetchTest, WorksWithoutAResultVariable) {
  std::unique_ptr<wchar_t[]> body;
  uint32_t length = 0;
  EXPECT_TRUE(HttpFetch(Url(FeedPath("")).c_str(), body, length, nullptr));
  EXPECT_FALSE(HttpFetch(Url("/nothing-here").c_str(), body, length, nullptr));
}

TEST_F(HttpFetchTest, FollowsOneRedirectToItsLocation) {
  for (const char* status : {"301", "302", "303"}) {
    const Fetched f = Fetch(Url(std::string("/moved?status=") + status +
                                "&redirect=" + Encode(service_->Url(FeedPath("")))));
    EXPECT_TRUE(f.ok) << status;
    EXPECT_EQ(f.result, kResultOk) << status;
    EXPECT_EQ(f.length, std::string(kFeed).size()) << status;
  }
}

TEST_F(HttpFetchTest, ARedirectThatCannotBeFollowedGivesItsOwnCode) {
  const std::string feed = service_->Url(FeedPath(""));
  for (const std::string& query : {
           std::string("redirect="),                          // no Location
           "redirect=" + Encode("https://127.0.0.1/secure"),  // not HTTP
           "redirect=" + Encode("/relative/path"),            // does not split
           "redirect=" + Encode(service_->Url("/gone")),      // answers 404
           "redirect=" + Encode(service_->Url("/again?redirect=" + Encode(feed))),  // twice
       }) {
    const Fetched f = Fetch(Url("/moved?" + query));
    EXPECT_FALSE(f.ok) << query;
    EXPECT_EQ(f.result, kResultBadRedirect) << query;
    EXPECT_FALSE(f.body) << query;
  }
}

TEST_F(HttpFetchTest, OtherStatusesEndTheFetchWithoutABody) {
  // 307 is not one of the redirects the fetch follows.
  for (int status : {201, 204, 307, 401, 403, 404, 500, 503}) {
    std::string query = "/x?status=" + std::to_string(status);
    if (status == 307) query += "&redirect=" + Encode(service_->Url(FeedPath("")));
    const Fetched f = Fetch(Url(query));
    EXPECT_FALSE(f.ok) << status;
    EXPECT_EQ(f.result, static_cast<uint32_t>(status));
    EXPECT_FALSE(f.body) << status;
    EXPECT_EQ(f.length, 12345u) << status;
  }
}

TEST_F(HttpFetchTest, UnknownCityIsNotFound) {
  const Fetched f = Fetch(Url("/m/chnk/d/weather_d_src.asp?acid=NOSUCH99"));
  EXPECT_FALSE(f.ok);
  EXPECT_EQ(f.result, 404u);
  EXPECT_FALSE(f.body);
}

TEST_F(HttpFetchTest, KeepsTheFirst64000BytesOfALongerBody) {
  const Fetched f = Fetch(Url(FeedPath("&size=70000")));
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.result, kResultOk);
  ASSERT_EQ(f.length, kBodyLimit);
  for (uint32_t i = 0; i < kBodyLimit; ++i) {
    ASSERT_EQ(f.body[i], static_cast<wchar_t>('A' + i % 26)) << "at " << i;
  }
  EXPECT_EQ(f.body[kBodyLimit], L'\0');
}

TEST_F(HttpFetchTest, BytesAbove127BecomeTheSameCharacterNumbers) {
  const Fetched f = Fetch(Url(FeedPath("&size=512&binary=1")));
  ASSERT_TRUE(f.ok);
  ASSERT_EQ(f.length, 512u);
  for (uint32_t i = 0; i < 512; ++i) EXPECT_EQ(f.body[i], static_cast<wchar_t>(i % 256)) << i;
  EXPECT_EQ(f.body[512], L'\0');
}

TEST_F(HttpFetchTest, AnEmptyBodyIsAnEmptyText) {
  const Fetched f = Fetch(Url(FeedPath("&size=0")));
  EXPECT_TRUE(f.ok);
  EXPECT_EQ(f.result, kResultOk);
  EXPECT_EQ(f.length, 0u);
  ASSERT_TRUE(f.body);
  EXPECT_EQ(f.body[0], L'\0');
}

TEST_F(HttpFetchTest, ABodySentSlowlyButSteadilyArrivesWhole) {
  SetHttpTimeouts({2000, 2000});
  const Fetched f = Fetch(Url(FeedPath("&size=4096&slow=100")));
  EXPECT_TRUE(f.ok);
  EXPECT_EQ(f.length, 4096u);
}

TEST_F(HttpFetchTest, RefusesUrlsThatAreNotPlainHttp) {
  for (const wchar_t* url : {L"https://127.0.0.1/x", L"ftp://127.0.0.1/x", L"127.0.0.1/x"}) {
    const Fetched f = Fetch(url);
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.result, kResultBadUrl);
    EXPECT_FALSE(f.body);
  }
}

TEST_F(HttpFetchTest, ARefusedConnectionIsCannotConnect) {
  const Fetched f = Fetch(L"http://127.0.0.1:" + std::to_wstring(testing::UnusedPort()) + L"/x");
  EXPECT_FALSE(f.ok);
  EXPECT_EQ(f.result, kResultCannotConnect);
}

TEST_F(HttpFetchTest, AnUnknownHostIsNameNotResolved) {
  const Fetched f = Fetch(L"http://no-such-host.invalid/x");
  EXPECT_FALSE(f.ok);
  EXPECT_EQ(f.result, kResultNameNotResolved);
}

TEST_F(HttpFetchTest, AServerThatNeverAnswersTimesOut) {
  SetHttpTimeouts({2000, 500});
  const auto start = std::chrono::steady_clock::now();
  const Fetched f = Fetch(Url(FeedPath("&stall=60")));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(f.ok);
  EXPECT_EQ(f.result, kResultTimeout);
  EXPECT_FALSE(f.body);
  EXPECT_LT(took, std::chrono::seconds(20));  // far below the service's stall
}

TEST_F(HttpFetchTest, ABodyThatStallsTimesOutKeepingWhatCame) {
  SetHttpTimeouts({2000, 500});
  const Fetched f = Fetch(Url(FeedPath("&size=8192&stallbody=60")));
  EXPECT_FALSE(f.ok);
  EXPECT_EQ(f.result, kResultTimeout);
  ASSERT_TRUE(f.body);  // the status was 200, so the buffer is the caller's
  EXPECT_EQ(f.length, 4096u);
}

TEST_F(HttpFetchTest, AConnectionDroppedMidBodyIsAnError) {
  const Fetched f = Fetch(Url(FeedPath("&size=5000&truncate=1000")));
  EXPECT_FALSE(f.ok);
  EXPECT_EQ(f.result, 12030u);
  ASSERT_TRUE(f.body);
  EXPECT_EQ(f.length, 1000u);
}

// A server on 127.0.0.1 that answers every connection with the same raw bytes and closes it.
class RawAnswerServer {
 public:
  explicit RawAnswerServer(std::string answer) : answer_(std::move(answer)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listen(listener_, 4);
    thread_ = std::thread([this] { Serve(); });
  }
  ~RawAnswerServer() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  std::wstring Url() const { return L"http://127.0.0.1:" + std::to_wstring(port_) + L"/feed"; }

 private:
  void Serve() {
    for (int client; (client = accept(listener_, nullptr, nullptr)) >= 0; close(client)) {
      std::string request;
      char chunk[1024];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(client, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        request.append(chunk, static_cast<size_t>(n));
      }
      send(client, answer_.data(), answer_.size(), MSG_NOSIGNAL);
      shutdown(client, SHUT_WR);
      while (recv(client, chunk, sizeof chunk, 0) > 0) {
      }
    }
  }

  std::string answer_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

TEST(HttpFetchRawAnswers, AnAnswerThatIsNotHttpIsAConnectionFailureNotABadUrl) {
  // The last is a status line libcurl reads without a status: it must not leave the result 0.
  for (const char* answer :
       {"HTTP/1.1 2x0 Weird\r\n\r\n", "garbage\r\n\r\n", "\r\n\r\n", "HTTP/20.1 .1:1/9\n\n"}) {
    RawAnswerServer server(answer);
    const Fetched f = Fetch(server.Url());
    EXPECT_FALSE(f.ok) << answer;
    EXPECT_EQ(f.result, 12030u) << answer;
    EXPECT_FALSE(f.body) << answer;
  }
}

TEST(HttpTimeouts, DefaultToAMinuteAndRefuseNonPositiveValues) {
  const HttpTimeouts saved = GetHttpTimeouts();
  SetHttpTimeouts({});
  EXPECT_EQ(GetHttpTimeouts().connectMs, 60000);
  EXPECT_EQ(GetHttpTimeouts().idleMs, 60000);
  SetHttpTimeouts({1500, 0});
  EXPECT_EQ(GetHttpTimeouts().connectMs, 1500);
  EXPECT_EQ(GetHttpTimeouts().idleMs, 60000);
  SetHttpTimeouts(saved);
}

}  // namespace
}  // namespace cirrodex
