#include "http/print_preparation.hpp"

#include "fetch/logo_download.hpp"

namespace velquor {
namespace {

// A JSON body up to this size is read on the connection's thread; a longer one, or one whose
// logo must be fetched, is prepared on a thread of its own.
constexpr std::size_t READ_IN_PLACE_BYTES = 64 * 1024;

} // namespace

bool reads_in_place(std::span<const HttpHeader> headers, const BodyResult& body) {
    return !body || body->size() <= READ_IN_PLACE_BYTES || !is_json_request(headers);
}

Prepared prepare_print(std::span<const HttpHeader> headers, PrintWork work,
                       ConnectionSet& connections, const ServerLimits& limits) {
    PrintInput input;
    if (auto* body = std::get_if<BodyResult>(&work)) {
        input = read_print_input(headers, std::move(*body));
    } else {
        input = std::move(std::get<PrintInput>(work));
    }
    if (const std::string* url = logo_to_fetch(input)) {
        // The download's socket is one more open file.
        if (!connections.take_slot()) {
            return std::unexpected(TOO_MANY_CONNECTIONS);
        }
        input.logo = download_logo(*url, limits.logo_download, connections.stopping());
        connections.give_back_slot();
    }
    return input;
}

} // namespace velquor
