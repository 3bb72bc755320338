// Fuzzes the settings file reader: no crash, every error carries a position within the text,
// whatever is accepted is well-formed JSON, and an accepted record reads back unchanged from the
// file layout, the compact form and the parsed-value reader.
#include "core/settings_json.hpp"
#include "fuzz/fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using velquor::fuzz::check;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto settings = velquor::settings_from_text(text);
    if (!settings) {
        velquor::fuzz::check_position_suffix(settings.error(), text);
        return 0;
    }
    if (const auto value = velquor::fuzz::check_well_formed(text)) {
        const auto parsed = velquor::settings_from_json(*value);
        check(parsed.has_value() && *parsed == *settings, "the parsed-value reader agrees");
    }
    for (const auto& form : {velquor::settings_to_pretty_json(*settings),
                             velquor::settings_to_compact_json(*settings)}) {
        const auto again = velquor::settings_from_text(form);
        check(again.has_value() && *again == *settings, "a record reads back from its JSON");
    }
    return 0;
}
