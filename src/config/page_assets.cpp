/*
 * Serves the page files compiled into the program. read_page_file finds the entry whose key equals
 * the request exactly and Brotli-decompresses it into a new string on every call. page_mime_type
 * picks a content type from the key's extension.
 */
#include "config/page_assets.hpp"

#include <brotli/decode.h>

namespace velquor {

std::optional<std::string> read_page_file(const PageAssets& assets, std::string_view key) {
    // Only the first entry with a matching key is tried: if it fails to decode, the function
    // returns none rather than moving on to a later entry with the same key.
    for (const PageFile& file : assets.files) {
        if (file.key != key) {
            continue;
        }
        BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
        if (state == nullptr) {
            return std::nullopt;
        }
        // The output starts at the compressed size and, whenever it is full, grows to twice its
        // size plus 256: a 100-byte stream starts with 100 bytes of room, then 456, then 1168.
        std::string out(file.data.size(), '\0');
        std::size_t produced = 0;
        const std::uint8_t* next_in = file.data.data();
        std::size_t avail_in = file.data.size();
        BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
        while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            if (produced == out.size()) {
                out.resize(out.size() * 2 + 256);
            }
            std::size_t avail_out = out.size() - produced;
            auto* next_out = reinterpret_cast<std::uint8_t*>(out.data() + produced);
            result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out,
                                                   &next_out, nullptr);
            // avail_out is the part of the given room the decoder left unused, so the total
            // produced is the buffer size minus that.
            produced = out.size() - avail_out;
        }
        BrotliDecoderDestroyInstance(state);
        // A truncated stream asks for more input that never comes: that is a broken entry too.
        if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) {
            return std::nullopt;
        }
        // Cuts off the unused room left by the last growth.
        out.resize(produced);
        return out;
    }
    return std::nullopt;
}

std::string_view page_mime_type(std::string_view key) {
    // Suffixes compare case-sensitively, so "/Index.HTML" is served as application/octet-stream.
    if (key.ends_with(".html")) {
        return "text/html";
    }
    if (key.ends_with(".css")) {
        return "text/css";
    }
    if (key.ends_with(".js")) {
        return "text/javascript";
    }
    return "application/octet-stream";
}

} // namespace velquor
