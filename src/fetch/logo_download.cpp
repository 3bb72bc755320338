/*
 * Downloads one logo URL with libcurl's easy interface and turns the outcome into a body or an
 * error text. download_logo checks and parses the URL, sets up a handle, and points the header,
 * body and pre-request callbacks at one LogoAnswer, plus the progress callback at the stop token.
 * It then runs curl_easy_perform once and hands the result code, libcurl's detail text and the
 * final URL to logo_download_result. download_failure_kind names the kind of failure for a result
 * code, using what the LogoAnswer recorded about the current hop.
 */
#include "fetch/logo_download.hpp"

#include "fetch/ca_bundle.hpp"
#include "fetch/logo_answer.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace velquor {
namespace {

// Any return other than the line's length makes libcurl abort the transfer, so 0 is how
// take_header_line's refusal stops it.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    const std::size_t length = size * count;
    return take_header_line(*static_cast<LogoAnswer*>(user), {data, length}) ? length : 0;
}

// CURL_WRITEFUNC_ERROR ends the transfer as a write error when take_body refuses the piece, for
// example past max_body.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    const std::size_t length = size * count;
    return take_body(*static_cast<LogoAnswer*>(user), {data, length}) ? length
                                                                      : CURL_WRITEFUNC_ERROR;
}

// libcurl calls this about once a second even while nothing arrives.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return aborts the transfer. Because libcurl keeps calling this while the peer is
    // silent, a stop is noticed within about a second.
    return static_cast<const std::stop_token*>(user)->stop_requested() ? 1 : 0;
}

// Runs before each hop's request goes out, redirects included, so the answer can reset what it
// knows of the current hop. Returning OK lets the request proceed.
int on_request_ready(void* user, char*, char*, int, int) {
    request_sent(*static_cast<LogoAnswer*>(user));
    return CURL_PREREQFUNC_OK;
}

// curl_global_init must run once per process before any handle is made; call_once guards it
// against threads downloading at the same time.
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

} // namespace

// Any code not listed is reported as "Network Error". For example, CURLE_OPERATION_TIMEDOUT before
// the request went out is "Connection Failed", and after it is "Network Error".
std::string_view download_failure_kind(int curl_code, bool connected, bool status_line_seen) {
    switch (static_cast<CURLcode>(curl_code)) {
    case CURLE_URL_MALFORMAT:
        return "Bad URL";
    case CURLE_UNSUPPORTED_PROTOCOL:
        // Before any request it is the scheme; from a server it is an answer with no status line.
        return connected ? "Bad Status" : "Unknown Scheme";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "Dns Failed";
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return "Connection Failed";
    case CURLE_OPERATION_TIMEDOUT:
        return connected ? "Network Error" : "Connection Failed";
    case CURLE_TOO_MANY_REDIRECTS:
        return "Too Many Redirects";
    case CURLE_WEIRD_SERVER_REPLY:
        return status_line_seen ? "Bad Header" : "Bad Status";
    default:
        return "Network Error";
    }
}

LogoDownload download_logo(std::string_view url, const DownloadLimits& limits,
                           std::stop_token stop) {
    init_curl_once();
    const std::string url_text(url);

    // Parsed here so that a URL without a scheme is refused instead of guessed.
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    // Either allocation failing ends the download before the URL is even looked at.
    if (!parsed || !curl) {
        return std::unexpected(download_error(url, "Network Error: out of memory"));
    }
    // c_str() would cut the text at its first NUL, so libcurl would fetch a shorter URL than the
    // one given.
    if (url_text.find('\0') != std::string::npos) {
        return std::unexpected(download_error(url, "Bad URL: URL holds a NUL byte"));
    }
    // CURLU_NON_SUPPORT_SCHEME lets a URL with any scheme parse. A scheme other than http or https
    // is then refused by the protocol options below, reported as "Unknown Scheme".
    if (CURLUcode rc =
            curl_url_set(parsed.get(), CURLUPART_URL, url_text.c_str(), CURLU_NON_SUPPORT_SCHEME);
        rc != CURLUE_OK) {
        return std::unexpected(
            download_error(url, std::string("Bad URL: ") + curl_url_strerror(rc)));
    }

    LogoAnswer answer;
    answer.max_body = limits.max_body;
    char error_buffer[CURL_ERROR_SIZE] = {};
    // CURL_BLOB_NOCOPY makes libcurl read the bundle in place, so its bytes must stay valid until
    // curl_easy_perform returns. The const_cast only fits curl_blob's non-const pointer field.
    curl_blob certificates{const_cast<char*>(ca_bundle_pem().data()), ca_bundle_pem().size(),
                           CURL_BLOB_NOCOPY};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_CURLU, parsed.get());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    // Keeps libcurl from using signals for its timeouts, which matters when downloads run on
    // threads of their own.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, LOGO_MAX_REDIRECTS);
    // An empty proxy together with "*" for NOPROXY keeps libcurl from using any proxy, including
    // one named in the environment.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(limits.connect_timeout.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total_timeout.count()));
    // A transfer slower than 1 byte per second for idle_timeout seconds is aborted, which makes
    // that limit the idle timeout.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.idle_timeout.count()));
    // libcurl inflates a gzip body before on_body sees it, so max_body bounds the inflated size.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip");
    // Clearing the default CA file and path leaves the bundled blob as the only set of trusted
    // roots.
    curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &certificates);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    // The header, body and pre-request callbacks all receive the same LogoAnswer.
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &answer);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, on_request_ready);
    curl_easy_setopt(c, CURLOPT_PREREQDATA, &answer);
    // The progress callback is only wanted when a stop can come. NOPROGRESS 0 is what makes
    // libcurl call it at all.
    if (stop.stop_possible()) {
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &stop);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode rc = curl_easy_perform(c);

    // A URL is only reported as having changed when at least one redirect happened and libcurl
    // could give the effective URL; otherwise the text as given is used.
    long redirects = 0;
    char* effective = nullptr;
    curl_easy_getinfo(c, CURLINFO_REDIRECT_COUNT, &redirects);
    curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
    const std::string final_url = (redirects > 0 && effective) ? effective : url_text;

    // The buffer starts zeroed and libcurl writes a detailed message into it on failure; when it
    // stays empty, the generic text for the code is used.
    const std::string details = error_buffer[0] ? error_buffer : curl_easy_strerror(rc);
    return logo_download_result(answer, rc, details, url, final_url, limits);
}

} // namespace velquor
