#include "fetch/logo_download.hpp"

#include "core/identity.hpp"
#include "fetch/ca_bundle.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <new>

namespace velquor {
namespace {

// What the callbacks learn about the hop in progress and the final answer.
struct Transfer {
    std::size_t max_body = 0;
    std::string body;
    long status = 0;
    bool has_location = false;
    bool connected = false;
    bool status_line_seen = false;
    bool body_started = false;
    bool status_refused = false;
    bool too_large = false;
    bool out_of_memory = false;
};

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char lower, char c) {
               return std::tolower(static_cast<unsigned char>(c)) == lower;
           });
}

long parse_status(std::string_view line) {
    const std::size_t space = line.find(' ');
    long code = 0;
    for (std::size_t i = space + 1; space != line.npos && i < line.size() && i <= space + 3; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(line[i]))) {
            return 0;
        }
        code = code * 10 + (line[i] - '0');
    }
    return code;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        t.status = parse_status(line);
        t.status_line_seen = true;
        t.has_location = false;
    } else if (starts_with_nocase(line, "location:")) {
        t.has_location = true;
    } else if (line == "\r\n" || line == "\n") {
        const bool redirect = t.status >= 300 && t.status < 400 && t.status != 304;
        if (t.status < 200) {
            // An interim answer; the real head follows on the same connection.
        } else if (redirect && t.has_location) {
            // libcurl follows it: what comes next belongs to a new request.
            t.connected = false;
            t.status_line_seen = false;
        } else if (t.status >= 400) {
            // The body of a refusal is of no use: stop here.
            t.status_refused = true;
            return 0;
        } else {
            t.body_started = true;
        }
    }
    return line.size();
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (length > t.max_body - t.body.size()) {
        t.too_large = true;
        return CURL_WRITEFUNC_ERROR;
    }
    // No exception may cross libcurl's C frames.
    try {
        t.body.append(data, length);
    } catch (const std::bad_alloc&) {
        t.out_of_memory = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return length;
}

// libcurl calls this about once a second even while nothing arrives.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::stop_token*>(user)->stop_requested() ? 1 : 0;
}

int on_request_ready(void* user, char*, char*, int, int) {
    static_cast<Transfer*>(user)->connected = true;
    return CURL_PREREQFUNC_OK;
}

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

const std::string& user_agent() {
    static const std::string agent = std::string(PRODUCT_NAME) + "/" + std::string(APP_VERSION);
    return agent;
}

std::string download_error(std::string_view url, std::string_view client_error) {
    return "failed to download logo (" + std::string(url) + "): " + std::string(client_error);
}

} // namespace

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

std::expected<std::string, std::string>
download_logo(std::string_view url, const DownloadLimits& limits, std::stop_token stop) {
    init_curl_once();
    const std::string url_text(url);

    // Parsed here so that a URL without a scheme is refused instead of guessed.
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!parsed || !curl) {
        return std::unexpected(download_error(url, "Network Error: out of memory"));
    }
    if (url_text.find('\0') != std::string::npos) {
        return std::unexpected(download_error(url, "Bad URL: URL holds a NUL byte"));
    }
    if (CURLUcode rc =
            curl_url_set(parsed.get(), CURLUPART_URL, url_text.c_str(), CURLU_NON_SUPPORT_SCHEME);
        rc != CURLUE_OK) {
        return std::unexpected(
            download_error(url, std::string("Bad URL: ") + curl_url_strerror(rc)));
    }

    Transfer t;
    t.max_body = limits.max_body;
    char error_buffer[CURL_ERROR_SIZE] = {};
    curl_blob certificates{const_cast<char*>(ca_bundle_pem().data()), ca_bundle_pem().size(),
                           CURL_BLOB_NOCOPY};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_CURLU, parsed.get());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, LOGO_MAX_REDIRECTS);
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(limits.connect_timeout.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total_timeout.count()));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.idle_timeout.count()));
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(c, CURLOPT_USERAGENT, user_agent().c_str());
    curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &certificates);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, on_request_ready);
    curl_easy_setopt(c, CURLOPT_PREREQDATA, &t);
    if (stop.stop_possible()) {
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &stop);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode rc = curl_easy_perform(c);

    long redirects = 0;
    char* effective = nullptr;
    curl_easy_getinfo(c, CURLINFO_REDIRECT_COUNT, &redirects);
    curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
    const std::string final_url = (redirects > 0 && effective) ? effective : url_text;

    if (t.status_refused) {
        std::string text = final_url + ": status code " + std::to_string(t.status);
        if (final_url != url_text) {
            text += " (redirected from " + url_text + ")";
        }
        return std::unexpected(download_error(url, text));
    }
    if (rc == CURLE_OK) {
        return std::move(t.body);
    }
    std::string details = error_buffer[0] ? error_buffer : curl_easy_strerror(rc);
    while (!details.empty() && (details.back() == '\n' || details.back() == '\r')) {
        details.pop_back();
    }
    if (t.too_large) {
        details = "the answer is larger than " + std::to_string(limits.max_body) + " bytes";
    } else if (t.out_of_memory) {
        details = "out of memory after " + std::to_string(t.body.size()) + " bytes";
    }
    if (t.body_started) {
        return std::unexpected("failed to read logo response: " + details);
    }
    return std::unexpected(download_error(
        url, final_url + ": " +
                 std::string(download_failure_kind(rc, t.connected, t.status_line_seen)) + ": " +
                 details));
}

} // namespace velquor
