/*
 * Tests `download_logo` against a loopback HTTP server whose `answer` function maps each request
 * path to a scripted reply. The replies cover success, gzip, redirect chains, error statuses,
 * malformed heads, oversized or endless bodies, gzip bombs, stalls and truncation. The server is
 * created once for the suite, and tests read its recorded requests. A client failure reads "failed
 * to download logo (url): " followed by the URL reached, a kind and libcurl's message. A body
 * problem reads "failed to read logo response: " followed by the reason. The mapping from curl
 * codes to kinds, and the refusal of a self-signed TLS server by the built-in CA bundle, are
 * tested separately.
 */
#include "fetch/ca_bundle.hpp"
#include "fetch/logo_download.hpp"
#include "support/child_process.hpp"
#include "support/hex.hpp"
#include "support/image_fixtures.hpp"
#include "support/loopback_http_server.hpp"
#include "support/scratch_folder.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <memory>

namespace velquor {
namespace {

using namespace std::chrono_literals;
using testing::http_answer;
using testing::HttpConnection;
using testing::HttpRequestHead;
using testing::LoopbackHttpServer;

// A gzip window of 15 + 16 makes zlib write a gzip wrapper rather than a raw zlib stream. The
// output buffer is deflateBound plus 32 bytes of slack, so one Z_FINISH call can write everything,
// and total_out then trims it to the real size.
std::string gzip(std::string_view data) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Two pixels, black then white.
const std::string LOGO_PNG = testing::grey_png(2, 1, {0, 255});

void answer(const HttpRequestHead& request, HttpConnection& c) {
    const std::string& path = request.target;
    if (path == "/logo.png") {
        // The Content-Type is text/plain, yet the first test expects the body back, so the
        // download does not check the declared type.
        c.send(http_answer("200 OK", LOGO_PNG, "Content-Type: text/plain\r\n"));
    } else if (path == "/gzip") {
        // The download must inflate this body itself, since the first test compares the result
        // with the plain PNG.
        c.send(http_answer("200 OK", gzip(LOGO_PNG), "Content-Encoding: gzip\r\n"));
    } else if (path == "/missing") {
        c.send(http_answer("404 Not Found", "no such logo"));
    } else if (path.starts_with("/hop/")) {
        // Each /hop/N replies with a redirect to /hop/N-1 until /hop/0 serves the logo, so /hop/N
        // costs N redirects. For example, /hop/6 runs out at /hop/1 when the limit is five.
        const int left = std::stoi(path.substr(5));
        c.send(left == 0 ? http_answer("200 OK", LOGO_PNG)
                         : http_answer("302 Found", "",
                                       "Location: /hop/" + std::to_string(left - 1) + "\r\n"));
    } else if (path == "/to-missing") {
        c.send(http_answer("301 Moved Permanently", "", "Location: /missing\r\n"));
    } else if (path == "/to-file") {
        // The redirect leaves HTTP for a file URL, which must be refused by scheme, not followed.
        c.send(http_answer("302 Found", "", "Location: file:///etc/hostname\r\n"));
    } else if (path == "/no-status-line") {
        // Without an HTTP status line libcurl sees an HTTP/0.9 reply, which the expected message
        // names.
        c.send("just some text\r\n\r\n");
    } else if (path == "/bad-status") {
        c.send("HTTP/1.1 2x0 OK\r\nContent-Length: 0\r\n\r\n");
    } else if (path == "/bad-header") {
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nthis line has no colon\r\n\r\n");
    } else if (path == "/big") {
        c.send(http_answer("200 OK", std::string(2000, 'b')));
    } else if (path == "/endless") {
        // There is no Content-Length and the connection is closed, so only the body bound can end
        // this answer. The loop keeps sending until the client goes away and `send` fails.
        c.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        const std::string chunk(64 * 1024, 'e');
        while (c.send(chunk)) {
        }
    } else if (path == "/bomb") {
        // The body is 4 MiB of zero bytes that compresses to a few KiB, so only a bound on the
        // inflated size catches it.
        c.send(
            http_answer("200 OK", gzip(std::string(4 << 20, '\0')), "Content-Encoding: gzip\r\n"));
    } else if (path == "/bad-gzip") {
        c.send(http_answer("200 OK", "this is not gzip data", "Content-Encoding: gzip\r\n"));
    } else if (path == "/stall-head") {
        // Nothing is sent at all, so the idle timeout fires while the client waits for the head.
        c.pause(20s);
    } else if (path == "/stall-body") {
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
        c.pause(20s);
    } else if (path == "/trickle") {
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n");
        // The reply sends one byte every 100 ms, so the 1000 promised bytes would take about 100
        // s. The idle bound never fires, but the 2500 ms total bound does.
        while (c.send("t") && c.pause(100ms)) {
        }
    } else if (path == "/truncated") {
        // Only 10 of the 100 promised bytes are sent, which gives curl's "90 bytes remaining"
        // message.
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
    } else {
        // Any other path gets a 500, which the error-status test uses through "/anything-else".
        c.send(http_answer("500 Internal Server Error", ""));
    }
}

// The server is shared by every test of the suite, started before the first test and destroyed
// after the last.
class LogoDownload : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = std::make_unique<LoopbackHttpServer>(answer); }
    static void TearDownTestSuite() { server.reset(); }
    static std::string url(std::string_view path) { return server->url(path); }
    static inline std::unique_ptr<LoopbackHttpServer> server;

    // The skip in SetUp applies to every test of this fixture, but not to the plain TESTs below.
    void SetUp() override {
#ifdef _WIN32
        // Under wine the scripted server's answers reach curl too late for these tests' one-second
        // bounds; the Windows download is checked against velquor-serve.exe end to end instead.
        GTEST_SKIP() << "the scripted loopback server is too slow under wine";
#endif
    }
};

// Short limits so that the slow answers end quickly.
const DownloadLimits SHORT{
    .connect_timeout = 2000ms, .idle_timeout = 1s, .total_timeout = 2500ms, .max_body = 1000};

// An unexpected success is reported by the EXPECT, and "(no error)" then makes the caller's
// comparison fail too, instead of calling `error()` on a value.
std::string error_of(const std::string& url, const DownloadLimits& limits = SHORT) {
    auto body = download_logo(url, limits);
    EXPECT_FALSE(body.has_value()) << url;
    return body ? std::string("(no error)") : body.error();
}

// The URL given is the one passed to `download_logo`; `client_error` carries the URL reached plus
// the kind and message.
std::string download_error(const std::string& url, const std::string& client_error) {
    return "failed to download logo (" + url + "): " + client_error;
}

// "/gzip" must come back inflated, and "/hop/5" uses exactly the five allowed redirects.
TEST_F(LogoDownload, FetchesWithTheClientsOwnHeadersOnly) {
    for (const char* path : {"/logo.png", "/gzip", "/hop/5"}) {
        auto body = download_logo(url(path), SHORT);
        ASSERT_TRUE(body.has_value()) << path << ": " << body.error();
        EXPECT_EQ(*body, LOGO_PNG) << path;
    }
    // The check reads the first request the server recorded, and this test's first download is
    // "/logo.png".
    const auto requests = server->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().target, "/logo.png");
    // libcurl's defaults, with no user agent of the program's own.
    EXPECT_EQ(requests.front().header_lines,
              (std::vector<std::string>{"Host: 127.0.0.1:" + url("").substr(17), "Accept: */*",
                                        "Accept-Encoding: gzip"}));
}

// After a redirect the message names the final URL and adds "(redirected from ...)" with the URL
// first asked for.
TEST_F(LogoDownload, RefusesAnErrorStatusNamingTheFinalUrl) {
    EXPECT_EQ(error_of(url("/missing")),
              download_error(url("/missing"), url("/missing") + ": status code 404"));
    EXPECT_EQ(error_of(url("/to-missing")),
              download_error(url("/to-missing"), url("/missing") + ": status code 404 " +
                                                     "(redirected from " + url("/to-missing") +
                                                     ")"));
    EXPECT_EQ(error_of(url("/anything-else")),
              download_error(url("/anything-else"), url("/anything-else") + ": status code 500"));
}

TEST_F(LogoDownload, NamesTheKindOfAClientFailure) {
    const std::string scheme_less = url("/logo.png").substr(7);
    const std::pair<std::string, std::string> cases[] = {
        {"", "Bad URL: Bad scheme"},
        {scheme_less, "Bad URL: Unsupported number of slashes following scheme"},
        {"http://", "Bad URL: No host part in the URL"},
        {"file:///etc/hostname", "file:///etc/hostname: Unknown Scheme: Protocol \"file\" not "
                                 "supported or disabled in libcurl"},
        {"ftp://127.0.0.1/x", "ftp://127.0.0.1/x: Unknown Scheme: Protocol \"ftp\" not supported "
                              "or disabled in libcurl"},
        {url("/to-file"), "file:///etc/hostname: Unknown Scheme: Protocol \"file\" not supported "
                          "or disabled in libcurl"},
        {url("/hop/6"), url("/hop/1") + ": Too Many Redirects: Maximum (5) redirects followed"},
        {url("/no-status-line"),
         url("/no-status-line") + ": Bad Status: Received HTTP/0.9 when not allowed"},
        {url("/bad-status"),
         url("/bad-status") + ": Bad Status: Unsupported response code in HTTP response"},
        {url("/bad-header"), url("/bad-header") + ": Bad Header: Header without colon"},
        {url("/stall-head"), url("/stall-head") +
                                 ": Network Error: Operation too slow. Less "
                                 "than 1 bytes/sec transferred the last 1 seconds"},
    };
    for (const auto& [target, client_error] : cases) {
        EXPECT_EQ(error_of(target), download_error(target, client_error));
    }
    // A port nobody listens on.
    const std::string closed = "http://127.0.0.1:1/logo.png";
    // Nothing listens on port 1, so the connection fails. Only the prefix is compared, because the
    // message after the kind depends on the system.
    EXPECT_TRUE(
        error_of(closed).starts_with(download_error(closed, closed + ": Connection Failed: ")))
        << error_of(closed);
}

TEST_F(LogoDownload, BoundsTheBodyAndTheTimeItTakes) {
    const std::string read_error = "failed to read logo response: ";
    DownloadLimits exact = SHORT;
    exact.max_body = 2000;
    // `max_body` is inclusive: the 2000-byte body passes at 2000 and is refused at 1999.
    EXPECT_TRUE(download_logo(url("/big"), exact).has_value());
    exact.max_body = 1999;
    EXPECT_EQ(error_of(url("/big"), exact), read_error + "the answer is larger than 1999 bytes");
    // The endless stream is cut off at SHORT's 1000-byte bound.
    EXPECT_EQ(error_of(url("/endless")), read_error + "the answer is larger than 1000 bytes");
    // The bound holds for the inflated body: 4 MiB of zeros arrive as a few KiB of gzip.
    DownloadLimits mebibyte = SHORT;
    mebibyte.max_body = 1 << 20;
    EXPECT_EQ(error_of(url("/bomb"), mebibyte),
              read_error + "the answer is larger than 1048576 bytes");

    // Gzip failures surface as body read errors, not as client failures.
    EXPECT_EQ(error_of(url("/bad-gzip")),
              read_error + "Error while processing content unencoding: incorrect header check");
    EXPECT_EQ(error_of(url("/truncated")),
              read_error + "transfer closed with 90 bytes remaining to read");
    // The head arrived, so stalling in the body is a read error, unlike "/stall-head", which is
    // reported as a Network Error.
    EXPECT_EQ(error_of(url("/stall-body")),
              read_error +
                  "Operation too slow. Less than 1 bytes/sec transferred the last 1 seconds");
    // Steady but slow: the whole-download bound ends it.
    EXPECT_TRUE(error_of(url("/trickle")).starts_with(read_error + "Operation timed out after "));
}

// The same curl code maps to different kinds depending on whether a connection was made and
// whether a status line arrived. CURLE_UNSUPPORTED_PROTOCOL before connecting is "Unknown Scheme",
// but after it is "Bad Status", the HTTP/0.9 case. A timeout before connecting is "Connection
// Failed", but after it is "Network Error". CURLE_WEIRD_SERVER_REPLY is "Bad Status" without a
// status line and "Bad Header" with one.
TEST(LogoDownloadKinds, MapCurlResultsToTheClientsKinds) {
    struct Case {
        CURLcode code;
        bool connected;
        bool status_line;
        std::string_view kind;
    };
    const Case cases[] = {
        {CURLE_URL_MALFORMAT, false, false, "Bad URL"},
        {CURLE_UNSUPPORTED_PROTOCOL, false, false, "Unknown Scheme"},
        {CURLE_UNSUPPORTED_PROTOCOL, true, false, "Bad Status"},
        {CURLE_COULDNT_RESOLVE_HOST, false, false, "Dns Failed"},
        {CURLE_COULDNT_RESOLVE_PROXY, false, false, "Dns Failed"},
        {CURLE_COULDNT_CONNECT, false, false, "Connection Failed"},
        {CURLE_OPERATION_TIMEDOUT, false, false, "Connection Failed"},
        {CURLE_OPERATION_TIMEDOUT, true, false, "Network Error"},
        {CURLE_SSL_CONNECT_ERROR, false, false, "Connection Failed"},
        {CURLE_PEER_FAILED_VERIFICATION, false, false, "Connection Failed"},
        {CURLE_TOO_MANY_REDIRECTS, true, true, "Too Many Redirects"},
        {CURLE_WEIRD_SERVER_REPLY, true, false, "Bad Status"},
        {CURLE_WEIRD_SERVER_REPLY, true, true, "Bad Header"},
        {CURLE_GOT_NOTHING, true, false, "Network Error"},
        {CURLE_RECV_ERROR, true, true, "Network Error"},
        {CURLE_SEND_ERROR, true, false, "Network Error"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(download_failure_kind(c.code, c.connected, c.status_line), c.kind)
            << curl_easy_strerror(c.code) << " " << c.connected << c.status_line;
    }
}

// The bundle must be PEM text made of whole certificates. The TLS part then shows that a
// certificate outside it is refused.
TEST(LogoDownloadTls, TrustsOnlyTheBuiltInRootCertificates) {
    const std::string_view pem = ca_bundle_pem();
    EXPECT_TRUE(pem.starts_with("-----BEGIN CERTIFICATE-----")) << pem.substr(0, 40);
    EXPECT_TRUE(pem.ends_with("-----END CERTIFICATE-----\n"));
#ifdef _WIN32
    GTEST_SKIP() << "the TLS peer is the host's openssl, which a Windows program cannot start";
#endif

    // A TLS server on loopback with a self-signed certificate is refused.
    const testing::ScratchFolder dir;
    const std::string key = (dir.path() / "key.pem").string();
    const std::string cert = (dir.path() / "cert.pem").string();
    {
        testing::ChildProcess make_cert("openssl",
                                        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days",
                                         "1", "-subj", "/CN=127.0.0.1", "-keyout", key, "-out",
                                         cert},
                                        dir.path() / "req.txt");
        // The inner block ends `make_cert` before the certificate is used.
        ASSERT_EQ(make_cert.wait_for_exit(60s), 0) << make_cert.output();
    }
    const std::string port = LoopbackHttpServer([](auto&, auto&) {}).url("").substr(17);
    // With `-www`, s_server answers HTTP requests over TLS, so the download reaches the
    // certificate check.
    testing::ChildProcess server(
        "openssl",
        {"s_server", "-quiet", "-www", "-accept", "127.0.0.1:" + port, "-cert", cert, "-key", key},
        dir.path() / "s_server.txt");
    ASSERT_TRUE(server.started());
    const std::string target = "https://127.0.0.1:" + port + "/logo.png";
    std::string error;
    // A handshake with a server that has just started takes long on a loaded machine.
    DownloadLimits handshake = SHORT;
    handshake.connect_timeout = 20s;
    handshake.total_timeout = 25s;
    // Wait for the server to listen: until then the connection is refused.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Up to 100 attempts 50 ms apart give s_server about five seconds to start listening. Any
        // error other than a refused connection ends the loop.
        auto body = download_logo(target, handshake);
        error = body ? "" : body.error();
        if (error.find("Couldn't connect") == std::string::npos) {
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    // The server is stopped before the comparison, so a failed expectation does not leave it
    // running.
    server.request_termination();
    server.wait_for_exit(10s);
    EXPECT_EQ(error, download_error(target, target + ": Connection Failed: SSL certificate "
                                                     "problem: self-signed certificate"));
}

} // namespace
} // namespace velquor
