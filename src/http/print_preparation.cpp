#include "http/print_preparation.hpp"

#include "fetch/logo_download.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace velquor {
namespace {

// A JSON body up to this size is read on the connection's thread; a longer one, or one whose
// logo must be fetched, is prepared on a thread of its own.
constexpr std::size_t READ_IN_PLACE_BYTES = 64 * 1024;

// A download's body grows by doubling: at its bound, the old buffer and the new one are held at
// once for a moment.
std::size_t download_bytes(const DownloadLimits& limits) {
    return limits.max_body + limits.max_body / 2;
}

// Rasters the downloaded image in its turn, holding its pixels, from the header on, until the
// raster is made.
std::expected<PreparedLogo, std::string_view>
raster_in_turn(const std::string& image, std::optional<std::uint32_t> width, HeldBytes& held,
               ConnectionSet& connections, const ServerLimits& limits) {
    const auto pixels = raster_bytes(image, width);
    if (!pixels) {
        return PreparedLogo(std::unexpected(pixels.error()));
    }
    const std::size_t holding = held.count();
    const std::size_t room = connections.max_bytes() - std::min(holding, connections.max_bytes());
    if (*pixels > room) {
        // No wait would ever make room for it.
        return PreparedLogo(std::unexpected(
            "failed to decode logo image: the decoded image would take " + std::to_string(*pixels) +
            " bytes (at most " + std::to_string(room) + ")"));
    }
    DecodeTurns& turns = connections.decode_turns();
    if (!turns.wait(limits.decode_wait, connections.stopping())) {
        return std::unexpected(TOO_MANY_DECODES);
    }
    if (!held.grow_to(holding + *pixels)) {
        turns.done();
        return std::unexpected(TOO_MANY_BYTES);
    }
    PreparedLogo logo = raster_logo(image, width);
    turns.done();
    held.shrink_to(holding);
    return logo;
}

} // namespace

PrintWork receive_print(std::span<const HttpHeader> headers, BodyResult body, HeldBytes held) {
    if (body && body->size() > READ_IN_PLACE_BYTES && is_json_request(headers)) {
        return UnreadBody{std::move(body), std::move(held)};
    }
    PrintInput input = read_print_input(headers, std::move(body));
    input.held = std::move(held);
    return input;
}

PrintInput* ready_for_queue(PrintWork& work) {
    auto* input = std::get_if<PrintInput>(&work);
    return input != nullptr && logo_to_fetch(*input) == nullptr ? input : nullptr;
}

Prepared prepare_print(std::span<const HttpHeader> headers, PrintWork work,
                       ConnectionSet& connections, const ServerLimits& limits) {
    PrintInput input;
    if (auto* unread = std::get_if<UnreadBody>(&work)) {
        input = read_print_input(headers, std::move(unread->body));
        input.held = std::move(unread->held);
    } else {
        input = std::move(std::get<PrintInput>(work));
    }
    const std::string* url = logo_to_fetch(input);
    if (url == nullptr) {
        return input;
    }
    // The request stands for its body's bytes from here on.
    const std::size_t request_bytes = input.held.count();
    if (!input.held.grow_to(request_bytes + download_bytes(limits.logo_download))) {
        return std::unexpected(TOO_MANY_BYTES);
    }
    // The download's socket is one more open file.
    if (!connections.take_slot()) {
        return std::unexpected(TOO_MANY_CONNECTIONS);
    }
    auto image = download_logo(*url, limits.logo_download, connections.stopping());
    connections.give_back_slot();
    if (!image) {
        input.held.shrink_to(request_bytes);
        input.logo = std::unexpected(std::move(image.error()));
        return input;
    }
    input.held.shrink_to(request_bytes + image->capacity());
    auto rastered =
        raster_in_turn(*image, input.request->logo_width, input.held, connections, limits);
    if (!rastered) {
        return std::unexpected(rastered.error());
    }
    input.logo = std::move(*rastered);
    // The image goes; the raster stays with the request.
    *image = std::string();
    input.held.shrink_to(request_bytes + (*input.logo ? input.logo->value().bits.capacity() : 0));
    return input;
}

} // namespace velquor
