// Fuzzes the logo download's handling of hostile answers: the input is what a server sends,
// handed to our header and body steps the way libcurl hands it over (a header line at a time,
// interim answers and redirects as further heads, then the body in pieces), and the transfer
// ends with the libcurl result the input picks. libcurl's own parsing is not part of this.
// No crash; the status is at most three digits; the body stays within its limit; a result is
// the delivered body only for a finished 2xx-3xx answer; every failure has one of the two texts.
#include "fetch/logo_answer.hpp"
#include "fuzz/fuzz_check.hpp"

#include <curl/curl.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using velquor::fuzz::check;

constexpr std::array<CURLcode, 8> ENDINGS{CURLE_OK,
                                          CURLE_RECV_ERROR,
                                          CURLE_PARTIAL_FILE,
                                          CURLE_WEIRD_SERVER_REPLY,
                                          CURLE_GOT_NOTHING,
                                          CURLE_BAD_CONTENT_ENCODING,
                                          CURLE_OPERATION_TIMEDOUT,
                                          CURLE_UNSUPPORTED_PROTOCOL};

constexpr std::string_view URL = "http://127.0.0.1:9/logo.png";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    CURLcode ending = ENDINGS[data[0] % ENDINGS.size()];
    const std::size_t piece = 1 + data[1];
    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);

    velquor::DownloadLimits limits;
    limits.max_body = 2048;
    velquor::LogoAnswer answer;
    answer.max_body = limits.max_body;
    velquor::request_sent(answer);
    int hops = 0;
    std::string delivered;
    bool stopped = false;
    while (!rest.empty() && !stopped && !answer.body_started) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end == rest.npos ? rest.size() : end + 1);
        rest.remove_prefix(line.size());
        stopped = !velquor::take_header_line(answer, line);
        check(answer.status >= 0 && answer.status <= 999, "a status of at most three digits");
        if (!answer.connected && !stopped) {
            // A redirect that libcurl follows: the rest is the next hop's answer.
            if (++hops > velquor::LOGO_MAX_REDIRECTS) {
                ending = CURLE_TOO_MANY_REDIRECTS;
                break;
            }
            velquor::request_sent(answer);
        }
    }
    while (answer.body_started && !rest.empty() && !stopped) {
        const std::string_view chunk = rest.substr(0, piece);
        rest.remove_prefix(chunk.size());
        stopped = !velquor::take_body(answer, chunk);
        if (!stopped) {
            delivered += chunk;
        }
    }
    if (stopped) {
        ending = CURLE_WRITE_ERROR; // what libcurl makes of a callback that stops it
    }
    check(answer.body.size() <= limits.max_body, "the body stays within its limit");
    check(!answer.body_started || answer.status < 400, "no body is read from a refusal");

    const bool refused = answer.status_refused;
    const long status = answer.status;
    const bool too_large = answer.too_large;
    const bool body_started = answer.body_started;
    const std::string final_url = hops > 0 ? "http://127.0.0.1:9/hop" : std::string(URL);
    const auto result = velquor::logo_download_result(answer, ending, curl_easy_strerror(ending),
                                                      URL, final_url, limits);
    if (result) {
        check(ending == CURLE_OK && !refused, "a body only from a finished answer");
        check(*result == delivered, "the body as delivered");
        return 0;
    }
    const std::string& e = result.error();
    const std::string download_prefix = "failed to download logo (" + std::string(URL) + "): ";
    check(e.starts_with(download_prefix) || e.starts_with("failed to read logo response: "),
          "one of the download's two texts");
    check(!refused || e == download_prefix + final_url + ": status code " + std::to_string(status) +
                               (hops > 0 ? " (redirected from " + std::string(URL) + ")" : ""),
          "a refusal names the final URL and its status");
    check(!too_large || e.ends_with("the answer is larger than 2048 bytes"), "the limit is named");
    check(refused || body_started == e.starts_with("failed to read logo response: "),
          "a failure after the body began is a read failure");
    return 0;
}
