// The page files compiled into the executable: each Brotli-compressed, read by exact key with a
// fresh decompression per request, so nothing of the pages comes from disk at run time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velquor {

struct PageFile {
    std::string_view key;               // "/" + path inside the page folder, case-sensitive
    std::span<const std::uint8_t> data; // one complete Brotli stream
};

struct PageAssets {
    std::span<const PageFile> files;
    // "'sha256-…'" of every script file, taken over its LF form; no page carries its own hashes.
    std::span<const std::string_view> script_hashes;
};

// The table the build made from the folder `ui`.
PageAssets embedded_page_assets();

// The decompressed bytes of the file, or none for an unknown key or a stream that does not decode.
std::optional<std::string> read_page_file(const PageAssets& assets, std::string_view key);

// The MIME type the extension of a key names; unknown extensions are served as plain bytes.
std::string_view page_mime_type(std::string_view key);

} // namespace velquor
