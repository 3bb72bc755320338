// What the logo download makes of the answers libcurl hands over, hop by hop: each header line,
// then the body, then the outcome. Apart from libcurl's calls, so that any answer can be driven
// through it byte by byte.
#pragma once

#include "fetch/logo_download.hpp"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace velquor {

struct LogoAnswer {
    std::size_t max_body = 0;
    std::string body;
    long status = 0;
    bool has_location = false;
    bool connected = false;        // the current hop's request went out
    bool status_line_seen = false; // the current hop's answer has begun
    bool body_started = false;     // the final answer's body is being read
    bool status_refused = false;
    bool too_large = false;
    bool out_of_memory = false;
};

// "failed to download logo ({url}): {client_error}"
std::string download_error(std::string_view url, std::string_view client_error);

// The current hop's request is about to go out.
void request_sent(LogoAnswer& answer);

// One header line, its line end included; false stops the transfer.
bool take_header_line(LogoAnswer& answer, std::string_view line);

// A piece of the body; false stops the transfer.
bool take_body(LogoAnswer& answer, std::string_view bytes);

// The download's result once libcurl has finished with `curl_code`: the body, or the error text.
// `details` is libcurl's own description of a failure; `final_url` the URL of the last hop.
std::expected<std::string, std::string>
logo_download_result(LogoAnswer& answer, int curl_code, std::string details, std::string_view url,
                     std::string_view final_url, const DownloadLimits& limits);

} // namespace velquor
