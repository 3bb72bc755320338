// Fuzzes the print request reader: no crash, every error carries a position within the body,
// whatever is accepted is well-formed JSON, and an accepted record reads back unchanged from
// both of its written forms.
#include "core/print_request.hpp"
#include "fuzz/fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace {

template <class T> nlohmann::ordered_json value_of(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// Writes the record positionally as twelve values in a fixed order, absent optionals as null, so
// the reader must map each index back to the same field.
nlohmann::ordered_json as_array(const velquor::PrintRequest& r) {
    return nlohmann::ordered_json::array({value_of(r.printer), value_of(r.data), value_of(r.text),
                                          value_of(r.base64), r.cut, r.drawer, r.feed, r.formfeed,
                                          value_of(r.qr), value_of(r.qr_size), value_of(r.logo),
                                          value_of(r.logo_width)});
}

nlohmann::ordered_json as_object(const velquor::PrintRequest& r) {
    // The keys follow the order of as_array index by index; a key out of place would store a value
    // under the wrong name and the read-back check would fail.
    static constexpr const char* keys[] = {"printer", "data",    "text", "base64",
                                           "cut",     "drawer",  "feed", "formfeed",
                                           "qr",      "qr_size", "logo", "logo_width"};
    const auto array = as_array(r);
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < array.size(); ++i) {
        object[keys[i]] = array[i];
    }
    return object;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using velquor::fuzz::check;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto request = velquor::read_print_request(body);
    if (!request) {
        // A refusal must end with " at line L column C" naming a place inside the body.
        velquor::fuzz::check_position_suffix(request.error(), body);
        return 0;
    }
    // Accepted text must also parse under nlohmann, except for a number beyond a double.
    velquor::fuzz::check_well_formed(body);
    // Each written form is dumped to text and read again; it must give back an equal record.
    for (const auto& form : {as_array(*request), as_object(*request)}) {
        const auto again = velquor::read_print_request(form.dump());
        check(again.has_value() && *again == *request, "a record reads back from its JSON");
    }
    return 0;
}
