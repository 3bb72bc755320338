/*
 * Collects one logo download from libcurl's callbacks. request_sent marks the connection,
 * take_header_line tracks the status and Location of each head, and take_body appends within
 * max_body. logo_download_result turns that state and curl's code into the body or an error
 * message. A false return from a callback asks the caller to stop the transfer.
 */
#include "fetch/logo_answer.hpp"

#include "core/ascii.hpp"

#include <cctype>
#include <new>

namespace velquor {
namespace {

// Reads up to three digits after the first space: "HTTP/1.1 404 Not Found" gives 404, while a line
// with no space, or a non-digit among those digits, gives 0.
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

} // namespace

std::string download_error(std::string_view url, std::string_view client_error) {
    return "failed to download logo (" + std::string(url) + "): " + std::string(client_error);
}

void request_sent(LogoAnswer& answer) {
    answer.connected = true;
}

bool take_header_line(LogoAnswer& answer, std::string_view line) {
    if (line.starts_with("HTTP/")) {
        answer.status = parse_status(line);
        answer.status_line_seen = true;
        // Each new status line clears has_location, so a Location from an earlier head does not
        // count.
        answer.has_location = false;
    } else if (ascii::starts_with_ignoring_case(line, "location:")) {
        answer.has_location = true;
    } else if (line == "\r\n" || line == "\n") {
        // 304 is excluded, so it falls through and starts the body like a 2xx.
        const bool redirect = answer.status >= 300 && answer.status < 400 && answer.status != 304;
        if (answer.status < 200) {
            // An interim answer; the real head follows on the same connection.
        } else if (redirect && answer.has_location) {
            // libcurl follows it: what comes next belongs to a new request.
            answer.connected = false;
            answer.status_line_seen = false;
        } else if (answer.status >= 400) {
            // The body of a refusal is of no use: stop here.
            answer.status_refused = true;
            return false;
        } else {
            answer.body_started = true;
        }
    }
    return true;
}

bool take_body(LogoAnswer& answer, std::string_view bytes) {
    // Comparing against the room that is left cannot overflow the way body.size() + bytes.size()
    // could.
    if (bytes.size() > answer.max_body - answer.body.size()) {
        answer.too_large = true;
        return false;
    }
    // No exception may cross libcurl's C frames.
    try {
        answer.body.append(bytes);
    } catch (const std::bad_alloc&) {
        answer.out_of_memory = true;
        return false;
    }
    return true;
}

std::expected<std::string, std::string>
logo_download_result(LogoAnswer& answer, int curl_code, std::string details, std::string_view url,
                     std::string_view final_url, const DownloadLimits& limits) {
    if (answer.status_refused) {
        std::string text =
            std::string(final_url) + ": status code " + std::to_string(answer.status);
        // The redirect origin is named only when the final URL differs.
        if (final_url != url) {
            text += " (redirected from " + std::string(url) + ")";
        }
        return std::unexpected(download_error(url, text));
    }
    if (curl_code == 0) {
        return std::move(answer.body);
    }
    while (!details.empty() && (details.back() == '\n' || details.back() == '\r')) {
        details.pop_back();
    }
    // These flags replace curl's text because they record why the callbacks stopped the transfer.
    if (answer.too_large) {
        details = "the answer is larger than " + std::to_string(limits.max_body) + " bytes";
    } else if (answer.out_of_memory) {
        details = "out of memory after " + std::to_string(answer.body.size()) + " bytes";
    }
    // Once the body has started, the failure is worded as a read error and the URL is not given.
    if (answer.body_started) {
        return std::unexpected("failed to read logo response: " + details);
    }
    return std::unexpected(
        download_error(url, std::string(final_url) + ": " +
                                std::string(download_failure_kind(curl_code, answer.connected,
                                                                  answer.status_line_seen)) +
                                ": " + details));
}

} // namespace velquor
