// The HTTP(S) GET of a logo URL: fixed client settings, bounded answers, the error texts of the
// download and of the body read.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <stop_token>
#include <string>
#include <string_view>

namespace velquor {

inline constexpr std::chrono::milliseconds LOGO_CONNECT_TIMEOUT{30'000};
// An answer that sends nothing for this long is given up.
inline constexpr std::chrono::seconds LOGO_IDLE_TIMEOUT{30};
// The whole download, redirects included, ends after this; only its own request waits on it.
inline constexpr std::chrono::milliseconds LOGO_TOTAL_TIMEOUT{120'000};
// A logo body beyond this (after inflating) is refused; reading stops there.
inline constexpr std::size_t MAX_LOGO_BODY = 32u << 20;
inline constexpr long LOGO_MAX_REDIRECTS = 5;

// The answer body of a logo URL, or the download's error text.
using LogoDownload = std::expected<std::string, std::string>;

struct DownloadLimits {
    std::chrono::milliseconds connect_timeout = LOGO_CONNECT_TIMEOUT;
    std::chrono::seconds idle_timeout = LOGO_IDLE_TIMEOUT;
    std::chrono::milliseconds total_timeout = LOGO_TOTAL_TIMEOUT;
    std::size_t max_body = MAX_LOGO_BODY;
};

// The answer body, or "failed to download logo ({url}): …" / "failed to read logo response: …".
// A stop request ends the download within about a second, as a failure.
LogoDownload download_logo(std::string_view url, const DownloadLimits& limits = {},
                           std::stop_token stop = {});

// The kind of failure named for a libcurl result code, given whether the current request had
// reached the server and whether a status line had arrived.
std::string_view download_failure_kind(int curl_code, bool connected, bool status_line_seen);

} // namespace velquor
