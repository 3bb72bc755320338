/*
 * Binds each PrintRequest member to its JSON key and hands that table to the shared record reader,
 * so read_print_request holds no parsing logic of its own.
 */
#include "core/print_request.hpp"

#include "core/json/record.hpp"

#include <array>

namespace velquor {

namespace {

using json::field;

// Twelve entries, one per PrintRequest member, matching the count named in expecting_elements.
constexpr std::array fields = {
    field<&PrintRequest::printer>("printer"), field<&PrintRequest::data>("data"),
    field<&PrintRequest::text>("text"),       field<&PrintRequest::base64>("base64"),
    field<&PrintRequest::cut>("cut"),         field<&PrintRequest::drawer>("drawer"),
    field<&PrintRequest::feed>("feed"),       field<&PrintRequest::formfeed>("formfeed"),
    field<&PrintRequest::qr>("qr"),           field<&PrintRequest::qr_size>("qr_size"),
    field<&PrintRequest::logo>("logo"),       field<&PrintRequest::logo_width>("logo_width"),
};

// With required_elements at 0 no member must be given, so an empty record reads as the struct's
// defaults.
constexpr json::RecordShape<PrintRequest> shape = {
    .expecting = "struct PrintRequest",
    .expecting_elements = "struct PrintRequest with 12 elements",
    .fields = fields,
    .required_elements = 0,
};

} // namespace

std::expected<PrintRequest, std::string> read_print_request(std::string_view body) {
    return json::read_record(body, shape);
}

} // namespace velquor
