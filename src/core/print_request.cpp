#include "core/print_request.hpp"

#include "core/json/json_reader.hpp"

#include <array>

namespace velquor {

namespace {

constexpr std::array<std::string_view, 12> fields = {
    "printer", "data",     "text", "base64",  "cut",  "drawer",
    "feed",    "formfeed", "qr",   "qr_size", "logo", "logo_width",
};

constexpr json::RecordShape shape = {
    .expecting = "struct PrintRequest",
    .expecting_elements = "struct PrintRequest with 12 elements",
    .fields = fields,
    .required_elements = 0,
};

json::Read<void> read_field(json::Reader& reader, PrintRequest& request, std::size_t index) {
    switch (index) {
    case 0:
        return json::read_member(reader, request.printer);
    case 1:
        return json::read_member(reader, request.data);
    case 2:
        return json::read_member(reader, request.text);
    case 3:
        return json::read_member(reader, request.base64);
    case 4:
        return json::read_member(reader, request.cut);
    case 5:
        return json::read_member(reader, request.drawer);
    case 6:
        return json::read_member(reader, request.feed);
    case 7:
        return json::read_member(reader, request.formfeed);
    case 8:
        return json::read_member(reader, request.qr);
    case 9:
        return json::read_member(reader, request.qr_size);
    case 10:
        return json::read_member(reader, request.logo);
    default:
        return json::read_member(reader, request.logo_width);
    }
}

} // namespace

std::string_view print_request_expecting() {
    return shape.expecting;
}

std::expected<PrintRequest, std::string> read_print_request(std::string_view body) {
    PrintRequest request;
    auto read = json::read_record(body, shape, [&](json::Reader& reader, std::size_t index) {
        return read_field(reader, request, index);
    });
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    return request;
}

} // namespace velquor
